// The ERP files of the sample plant tell the production database's story, in the ERP's formats.

#include "DbfTestSupport.h"
#include "TestSupport.h"
#include "erpgen/ErpGenerator.h"
#include "platform/dbf/DbfConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(ErpGenerator, CardsAndInvoicesMatchTheProductionDatabase)
{
    kavim::test::ScratchDir dir;
    const QString db = kavim::test::createProductionDb(
        dir.path(), {kavim::test::sourceDir() + QStringLiteral("/tests/dbf/erpgen_fixture.sql")});
    kavim::erpgen::ErpOptions o;
    o.productionDb = db;
    o.outDir = dir.file(QStringLiteral("erp"));
    const auto r = kavim::erpgen::generateErp(o);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rowCounts.at(QStringLiteral("SIFICHAP")), 4);
    EXPECT_EQ(r.rowCounts.at(QStringLiteral("CLIENTES")), 2);

    auto clientes = kavim::dbf::DbfTable::open(o.outDir + QStringLiteral("/CLIENTES.DBF"));
    EXPECT_EQ(clientes->codePage()->name(), QStringLiteral("cp850"));

    kavim::dbf::DbfConnection erp;
    ASSERT_TRUE(erp.open(o.outDir)) << erp.lastError().toStdString();
    QSqlQuery q(erp.database());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select p.codigo_fic, p.codcli_fic, p.desen_fic, p.medi_fic, p.no_nf, s.data_nf, ser.vrtotal_nf + ser.vr_desc, "
        "c.nome_cli, p.dtpro_fic, p.vrreca_fic + p.qtdm1_fic * p.vrm1_fic + p.qtdm2_fic * p.vrm2_fic"
        " + p.qtdm3_fic * p.vrm3_fic + p.qtdm4_fic * p.vrm4_fic + p.qtdm5_fic * p.vrm5_fic + p.qtdm6_fic * p.vrm6_fic"
        " from sifichap p inner join clientes c on c.codigo_cli = p.codcli_fic"
        " left join sinf s on s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf"
        " left join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf order by p.codigo_fic")))
        << q.lastError().text().toStdString();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < 10; ++i)
            row << q.value(i);
        rows << row;
    }
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("0001001"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("   12"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("    7"));
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("    3"));
    EXPECT_EQ(rows[0][7].toString(), QStringLiteral("Transportes Conceição Ltda"));
    // 1001 and 1002: same customer, same day, one invoice with a service invoice of their values
    // dated the day both left (0 to 2 days after the final examination), worth both cards
    EXPECT_EQ(rows[0][4], rows[1][4]);
    EXPECT_EQ(rows[0][5], rows[0][8]);
    EXPECT_EQ(rows[1][8], rows[0][8]);
    EXPECT_GE(rows[0][8].toDate(), QDate(2024, 3, 8));
    EXPECT_LE(rows[0][8].toDate(), QDate(2024, 3, 10));
    EXPECT_NEAR(rows[0][6].toDouble(), rows[0][9].toDouble() + rows[1][9].toDouble(), 0.005);
    // 1003 refused: the invoice number production already holds, no service invoice
    EXPECT_EQ(rows[2][4].toLongLong(), 777);
    EXPECT_EQ(rows[2][5].toString(), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(rows[2][6].isNull());
    // 1004 still in work: no invoice
    EXPECT_TRUE(rows[3][4].isNull());
}
