// Operation inconsistencies (44) end to end on the tiny sample plant: for the ticked operations,
// the billed tires that left production without any record of the operation, in both groupings,
// compared with plain queries of both databases written here.

#include "TiresPlant.h"

#include "plantgen/PlantGenerator.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kavim::test::tires;

namespace {

using Pair = std::pair<QString, int>; // tire, operation

// The invoice period covers every invoice of the sample plant, and it is added to each case's own
// choices.
const Sets kInvoices = {{"edtDtIni", "01012020"}, {"edtDtFim", "31122027"}};

// The tire codes of the cards billed by a service invoice of the period (7 digits).
std::set<QString> billedTires(const PlantFolder &plant, const QString &where = QString())
{
    // The query reads the card codes billed by service invoices in the period, in the text form
    // stored in the other database. An extra condition can be appended through where.
    std::set<QString> out;
    for (const QStringList &r : erp(plant, QStringLiteral("select p.codigo_fic from sifichap p join clientes c on "
                                                          "c.codigo_cli = p.codcli_fic join sinfserv ser on "
                                                          "ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf "
                                                          "where ser.data_nf between '2020-01-01' and '2027-12-31' %1")
                                           .arg(where)))
        out.insert(r[0]);
    return out;
}

// The tires that left production without a record in the operation's table, billed.
std::set<Pair> expectedPairs(const PlantFolder &plant, const std::set<int> &codes, const std::set<QString> &billed)
{
    // For each chosen operation, the query finds the tires marked 'S' in exp_sai that have no row
    // in that operation's table. Each one is kept if it is billed.
    std::set<Pair> out;
    for (const auto &t : kavim::plantgen::operationTables()) {
        if (!codes.count(t.code))
            continue;
        const auto rows = production(plant, QStringLiteral("select p.cod_pneu from op_cadpneu p left join %1 x on "
                                                           "x.cod_pneu = p.cod_pneu where p.exp_sai = 'S' and x.cod_pneu "
                                                           "is null")
                                                .arg(QLatin1String(t.table)));
        for (const QStringList &r : rows)
            if (billed.count(r[0].rightJustified(7, u'0')))
                out.insert({r[0], t.code});
    }
    return out;
}

// The pairs a run printed: page 1 by its operation headers, page 2 by its tire headers.
std::set<Pair> printedPairs(const BatchResult &r, bool perTire, int *lines)
{
    // A first cell of five or more digits counts as a tire row.
    static const QRegularExpression tire(QStringLiteral("^\\d{5,}$"));
    static const QRegularExpression header(QStringLiteral("^Pendentes na operação: (\\d+)$"));
    static const QRegularExpression oper(QStringLiteral("^Oper: (\\d+)$"));
    std::set<Pair> out;
    *lines = 0;
    int current = 0;
    QString currentTire;
    for (const QStringList &row : r.rows) {
        // In the per-operation layout, each header sets the operation, and the tire rows after it
        // are paired with that operation until the next header.
        if (!perTire) {
            const auto h = header.match(row.first());
            if (h.hasMatch())
                current = h.captured(1).toInt();
            else if (tire.match(row.first()).hasMatch()) {
                EXPECT_TRUE(out.insert({row.first(), current}).second) << row.first().toStdString();
                ++*lines;
            }
            continue;
        }
        // In the per-tire layout, a tire row sets the tire, and every "Oper: N" cell, on that row
        // or a later one, is paired with it.
        if (tire.match(row.first()).hasMatch())
            currentTire = row.first();
        for (const QString &cell : row) {
            const auto o = oper.match(cell);
            if (o.hasMatch()) {
                // A pair printed twice fails here, and the count of printed pairs goes to *lines.
                EXPECT_TRUE(out.insert({currentTire, o.captured(1).toInt()}).second) << currentTire.toStdString();
                ++*lines;
            }
        }
    }
    return out;
}

class RelInconProdFat : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

TEST_F(RelInconProdFat, ListsExactlyTheBilledTiresLackingAChosenOperation)
{
    std::set<int> all;
    for (const auto &t : kavim::plantgen::operationTables())
        all.insert(t.code);
    const std::set<QString> billed = billedTires(m_plant);
    ASSERT_FALSE(billed.empty());
    struct Case {
        const char *what;
        Sets sets;
        std::set<int> codes;
        bool perTire;
        std::set<QString> billed;
    };
    // A tire range over the first half of the billed tires.
    const QString lo = QString::number(billed.begin()->toLongLong());
    const QString hi = QString::number(std::next(billed.begin(), qsizetype(billed.size() / 2))->toLongLong());
    std::set<QString> firstHalf;
    // Numeric bounds make the expected half match the report's numeric tire range; the range is
    // inclusive at both ends.
    for (const QString &t : billed)
        if (t.toLongLong() >= lo.toLongLong() && t.toLongLong() <= hi.toLongLong())
            firstHalf.insert(t);
    const Case cases[] = {
        {"grooving, patches and tread preparation, per operation",
         {{"ch160", "1"}, {"ch180", "1"}, {"ch200", "1"}},
         {160, 180, 200},
         false,
         billed},
        {"every operation ('Todos'), per tire", {{"chSelectAll", "1"}, {"gRAgrup", "1"}}, all, true, billed},
        {"label printing alone", {{"ch195", "1"}}, {195}, false, billed},
        {"a tire range", {{"ch160", "1"}, {"ch280", "1"}, {"edtPneiIni", lo}, {"edtPneFim", hi}}, {160, 280}, false,
         firstHalf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's expectation uses its own billed set, so the tire-range case expects only
        // tires from the first half.
        const std::set<Pair> expected = expectedPairs(m_plant, c.codes, c.billed);
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(m_plant, 44, kInvoices + c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        int lines = 0;
        EXPECT_EQ(printedPairs(r, c.perTire, &lines), expected);
        std::set<QString> tires;
        for (const Pair &p : expected)
            tires.insert(p.first);
        // The total counts distinct tires, not pairs: a tire lacking two chosen operations is
        // counted once.
        const QString total = QStringLiteral("Total Geral de Pneus: %1").arg(tires.size());
        EXPECT_TRUE(std::any_of(r.rows.begin(), r.rows.end(), [&](const QStringList &row) { return row.contains(total); }))
            << total.toStdString();
    }
}

TEST_F(RelInconProdFat, TheRunStopsWithItsMessages)
{
    struct Case {
        const char *what;
        Sets sets;
        QString message;
    };
    // With no operation ticked, the run stops on that check before it looks at any invoices; with
    // a ticked operation, an empty period stops with the empty-result message.
    const Case cases[] = {
        {"no operation ticked", kInvoices, QStringLiteral("Kavim: Nenhuma operação Selecionada!")},
        {"a period without invoices", {{"ch160", "1"}, {"edtDtIni", "01012001"}, {"edtDtFim", "31012001"}},
         QStringLiteral("Kavim: Nenhum registro encontrado!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, 44, c.sets);
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), c.message);
        EXPECT_TRUE(r.rows.empty());
    }
}

} // namespace
