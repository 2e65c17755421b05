// The outgoing-invoice synchronisation on a copy of the tiny plant: what it completes, that a
// second pass finds nothing new, that a row the database refuses is reported and skipped while
// the others are written, and that a fault in the middle of the pass leaves the table as it was.

#include "TiresPlant.h"

#include "framework/errors/ErrorReport.h"
#include "platform/dbf/DbfConnection.h"
#include "shareddata/SincronizaNFsaida.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace kavim;
using namespace kavim::test::tires;
using shareddata::FaixasSincronizacao;
using shareddata::ResultadoSincronizacao;
using shareddata::SincronizacaoNFsaida;

namespace {

// Invoice number and date of every refused tire, by tire code.
std::map<QString, QStringList> refusedInvoices(const PlantFolder &plant)
{
    std::map<QString, QStringList> out;
    for (const QStringList &r : production(plant, QStringLiteral("select cod_pneu, no_nf, dtpro_fic from op_cadpneu "
                                                                 "where operacao = 140 order by cod_pneu")))
        out[r[0]] = {r[1], r[2]};
    return out;
}

// What the ERP says of each tire's invoice (number, date), read independently.
std::map<QString, QStringList> erpInvoices(const PlantFolder &plant)
{
    std::map<QString, QStringList> out;
    for (const QStringList &r :
         erp(plant, QStringLiteral("select cast(p.codigo_fic as integer), s.codigo_nf, s.data_nf from sifichap p "
                                   "join sinf s on s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf")))
        out[r[0]] = {r[1], r[2]};
    return out;
}

class InvoiceSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_plant = copyOfTinyPlant(m_scratch, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        m_production = std::make_unique<test::DbConnection>(m_plant.production());
        ASSERT_TRUE(m_production->isOpen()) << m_production->errorText().toStdString();
        ASSERT_TRUE(m_erp.open(m_plant.erp())) << m_erp.lastError().toStdString();
    }
    ResultadoSincronizacao run(const SincronizacaoNFsaida &s, const FaixasSincronizacao &f = {})
    {
        return s.executa(m_production->db(), m_erp.database(), f);
    }

    test::ScratchDir m_scratch;
    PlantFolder m_plant;
    std::unique_ptr<test::DbConnection> m_production;
    dbf::DbfConnection m_erp;
};

} // namespace

TEST_F(InvoiceSync, CompletesRefusedTiresFromTheErpOnceAndLeavesTheRest)
{
    const auto before = refusedInvoices(m_plant);
    const auto invoices = erpInvoices(m_plant);
    std::map<QString, QStringList> expected = before;
    int pending = 0, completable = 0;
    for (auto &[tire, nf] : expected) {
        if (!nf[0].isEmpty() && !nf[1].isEmpty())
            continue;
        ++pending;
        if (auto it = invoices.find(tire); it != invoices.end()) {
            nf = it->second; // both columns rewritten, also a number production already had
            ++completable;
        }
    }
    ASSERT_GE(completable, 2) << "the plant holds tires without number and with the number only";
    ASSERT_GT(pending, completable) << "and a refused tire not yet invoiced";

    SincronizacaoNFsaida s;
    QStringList rejected;
    s.rejeitado = [&](const QString &t) { rejected << t; };
    const ResultadoSincronizacao r = run(s);
    EXPECT_EQ(r.pendentes, pending);
    EXPECT_EQ(r.encontrados, completable);
    EXPECT_EQ(r.gravados, completable);
    EXPECT_TRUE(rejected.isEmpty());
    EXPECT_EQ(refusedInvoices(m_plant), expected);

    // A second pass finds only the tires the ERP has not invoiced, and writes nothing.
    const ResultadoSincronizacao again = run(s);
    EXPECT_EQ(again.pendentes, pending - completable);
    EXPECT_EQ(again.gravados, 0);
    EXPECT_EQ(refusedInvoices(m_plant), expected);
}

TEST_F(InvoiceSync, TireAndCustomerRangesRestrictThePass)
{
    // A refused tire the pass completes, and its customer as the register stores it.
    const auto rows =
        production(m_plant, QStringLiteral("select first 1 p.cod_pneu, e.cod_cli from op_cadpneu p "
                                           "join op_entpneu e on e.cod_entrada = p.cod_entrada "
                                           "where p.operacao = 140 and p.no_nf is null and p.exp_sai = 'S' "
                                           "order by p.cod_pneu"));
    ASSERT_EQ(rows.size(), 1u);
    const qlonglong tire = rows[0][0].toLongLong();
    const QString customer = shareddata::codigoClienteRegistro(rows[0][1]);
    const QString other = shareddata::codigoClienteRegistro(QString::number(rows[0][1].toInt() + 1));
    EXPECT_EQ(customer.size(), 5);
    SincronizacaoNFsaida s;
    s.rejeitado = [](const QString &) {};
    struct Case {
        const char *what;
        FaixasSincronizacao ranges;
        int pending, written;
    };
    const Case cases[] = {
        {"the tire with another customer", {std::make_pair(tire, tire), std::make_pair(other, other)}, 0, 0},
        {"the tire with its customer", {std::make_pair(tire, tire), std::make_pair(customer, customer)}, 1, 1},
        {"the tire again", {std::make_pair(tire, tire), std::nullopt}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ResultadoSincronizacao r = run(s, c.ranges);
        EXPECT_EQ(r.pendentes, c.pending);
        EXPECT_EQ(r.gravados, c.written);
    }
}

TEST_F(InvoiceSync, ARowTheDatabaseRefusesIsReportedAndSkipped)
{
    const auto before = refusedInvoices(m_plant);
    const auto invoices = erpInvoices(m_plant);
    QString refusedTire;
    for (const auto &[tire, nf] : before)
        if ((nf[0].isEmpty() || nf[1].isEmpty()) && invoices.count(tire) && refusedTire.isEmpty())
            refusedTire = tire;
    ASSERT_FALSE(refusedTire.isEmpty());
    ASSERT_TRUE(execute(
        m_plant, {QStringLiteral("create exception e_nota_travada 'Nota de saída travada pela contabilidade'"),
                  QStringLiteral("create trigger t_trava_nota for op_cadpneu before update as begin "
                                 "if (new.cod_pneu = %1 and new.no_nf is not null) then exception e_nota_travada; "
                                 "end")
                      .arg(refusedTire)}));
    // The fixture's own connection sees the new trigger after reconnecting.
    m_production = std::make_unique<test::DbConnection>(m_plant.production());

    SincronizacaoNFsaida s;
    QStringList rejected;
    s.rejeitado = [&](const QString &t) { rejected << t; };
    const ResultadoSincronizacao r = run(s);
    EXPECT_EQ(r.rejeitados, 1);
    EXPECT_EQ(r.gravados, r.encontrados - 1);
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_TRUE(rejected[0].contains(QStringLiteral("Nota de saída travada pela contabilidade")))
        << rejected[0].toStdString();
    const auto after = refusedInvoices(m_plant);
    EXPECT_EQ(after.at(refusedTire), before.at(refusedTire));
    for (const auto &[tire, nf] : before)
        if (tire != refusedTire && (nf[0].isEmpty() || nf[1].isEmpty()) && invoices.count(tire)) {
            EXPECT_EQ(after.at(tire), invoices.at(tire)) << tire.toStdString();
        }
}

TEST_F(InvoiceSync, AFaultInTheMiddleOfThePassLeavesTheTableAsItWas)
{
    const auto before = refusedInvoices(m_plant);
    // The fault comes after the first update was sent (the hook runs after each ERP lookup,
    // then after each update).
    int lookups = 0;
    for (const auto &[tire, nf] : before)
        lookups += nf[0].isEmpty() || nf[1].isEmpty() ? 1 : 0;
    ASSERT_GT(lookups, 1);
    for (const char *phase : {"reading the ERP", "writing"}) {
        SCOPED_TRACE(phase);
        SincronizacaoNFsaida s;
        s.rejeitado = [](const QString &) {};
        int calls = 0;
        const int failAt = QByteArray(phase) == "writing" ? lookups + 2 : 2;
        s.aposLinha = [&] {
            if (++calls == failAt)
                throw std::runtime_error("queda de energia");
        };
        EXPECT_THROW(run(s), std::runtime_error);
        EXPECT_EQ(refusedInvoices(m_plant), before);
    }
    // The next pass completes what was left.
    SincronizacaoNFsaida s;
    s.rejeitado = [](const QString &) {};
    EXPECT_GE(run(s).gravados, 2);
}
