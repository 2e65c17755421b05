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
        "c.nome_cli"
        " from sifichap p inner join clientes c on c.codigo_cli = p.codcli_fic"
        " left join sinf s on s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf"
        " left join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf order by p.codigo_fic")))
        << q.lastError().text().toStdString();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < 8; ++i)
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
    EXPECT_EQ(rows[0][4], rows[1][4]);
    EXPECT_GE(rows[0][5].toString(), QStringLiteral("2024-03-08"));
    EXPECT_GT(rows[0][6].toDouble(), 0.0);
    // 1003 refused: the invoice number production already holds, no service invoice
    EXPECT_EQ(rows[2][4].toLongLong(), 777);
    EXPECT_EQ(rows[2][5].toString(), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(rows[2][6].isNull());
    // 1004 still in work: no invoice
    EXPECT_TRUE(rows[3][4].isNull());
}
