// The tire reports end to end: the real program in batch mode on the tiny sample plant (with
// its ERP files), filters entered as a user would, the exported CSV read back and compared with
// what the databases hold, queried here independently of the windows' SQL.

#include "TiresPlant.h"

#include "plantgen/PlantGenerator.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kavim::test::tires;

namespace {

// The fixture uses the shared sample plant. The per-invoice test below takes its own copy through
// copyOfTinyPlant instead.
class TiresEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        // A fatal assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

// The list is taken by value, so the caller's list stays as it was; comparing two sorted lists
// ignores order.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// Rows whose first cell starts with `prefix`.
std::vector<QStringList> rowsStarting(const BatchResult &r, const QString &prefix)
{
    // Only the first cell is tested. For example, the prefix "Cód. Pneu:" matches a cell "Cód.
    // Pneu:123".
    std::vector<QStringList> out;
    for (const QStringList &row : r.rows)
        if (row.first().startsWith(prefix))
            out.push_back(row);
    return out;
}

// The event rows of the history (the first cell is "<operation code> - <name>").
std::vector<QStringList> events(const BatchResult &r)
{
    // The pattern asks for exactly three digits followed by " - " at the start of the first cell,
    // and it is static so it is compiled once.
    static const QRegularExpression op(QStringLiteral("^\\d{3} - "));
    std::vector<QStringList> out;
    for (const QStringList &row : r.rows)
        if (op.match(row.first()).hasMatch())
            out.push_back(row);
    return out;
}

// This is a substring test over every cell of every row; it stops at the first hit.
bool anyCellContains(const std::vector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        for (const QString &c : row)
            if (c.contains(text))
                return true;
    return false;
}

// Events a tire has in the database: its entry, its flow events and one per operation row.
int eventCount(const PlantFolder &plant, const QString &tire)
{
    // For example, a tire with 2 flow-history rows and 5 operation rows gives 1 + 2 + 5 = 8
    // events.
    int n =
        1 +
        production(plant, QStringLiteral("select cod_hist from hist_lib_flux where cod_pneu = %1").arg(tire)).size();
    // Each operation table listed by the plant generator adds the tire's rows found in it.
    for (const auto &t : kavim::plantgen::operationTables())
        n += int(
            production(plant,
                       QStringLiteral("select cod_pneu from %1 where cod_pneu = %2").arg(QLatin1String(t.table), tire))
                .size());
    return n;
}

QString firstTire(const PlantFolder &plant, const QString &where)
{
    // `where` is pasted into the SQL as it stands, and the alias p names op_cadpneu.
    const auto rows =
        production(plant, QStringLiteral("select first 1 p.cod_pneu from op_cadpneu p where %1 order by 1").arg(where));
    return rows.empty() ? QString() : rows[0][0];
}

} // namespace

TEST_F(TiresEndToEnd, HistoryListsEveryEventOfTheChosenTires)
{
    struct Case {
        const char *what;
        QString tire;
        QStringList texts; // found in the tire's event rows
    };
    // The cases pick their tires from the plant's data, so each case holds whichever tire comes
    // first by code.
    const Case cases[] = {
        {"a tire with a rework pass",
         firstTire(m_plant, QStringLiteral("p.reprocesso > 0")),
         {QStringLiteral("Nº Coleta: "), QStringLiteral("Nº Raspadeira: "), QStringLiteral("Nº AutoClave : ")}},
        {"a tire whose flow was blocked",
         firstTire(m_plant, QStringLiteral("exists (select 1 from hist_lib_flux h where h.cod_pneu = p.cod_pneu)")),
         {QStringLiteral("997 - Libera/Bloqueia Fluxo"), QStringLiteral("Fluxo Bloqueado pelo usuário: ")}},
        {"a refused tire",
         firstTire(m_plant, QStringLiteral("p.operacao = 140")),
         {QStringLiteral("9 - Recusado"), QStringLiteral("Dano: "), QStringLiteral(" , Origem da 140: ")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.tire.isEmpty());
        // The same tire as start and end of the range restricts the history to that one tire.
        const BatchResult r = runBatch(m_plant, 1, {{"edtPneuInii", c.tire}, {"edtPneuFim", c.tire}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(column(rowsStarting(r, QStringLiteral("Cód. Pneu:"))),
                  QStringList{QStringLiteral("Cód. Pneu:") + c.tire});
        const auto ev = events(r);
        // The report's event rows must match the count taken from the tables one for one.
        EXPECT_EQ(int(ev.size()), eventCount(m_plant, c.tire));
        for (const QString &t : c.texts)
            EXPECT_TRUE(anyCellContains(ev, t)) << t.toStdString();
        EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Total de Operações: %1").arg(ev.size())));
        EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Total de Pneus: 1")));
        // No dates were entered, so the header must say the period is not given.
        EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Período: Não informado")));
    }
}

TEST_F(TiresEndToEnd, HistoryPeriodAndRangesChooseTheTires)
{
    // Customer codes of one and two digits: the range keeps its numeric order.
    const auto customers =
        production(m_plant, QStringLiteral("select distinct cast(trim(cod_cli) as integer) from op_entpneu "
                                           "where dtentrada between '2025-03-01' and '2025-03-31' order by 1"));
    // With at least three customers, `high` (the second to last) leaves the last one outside the
    // range. Casting to integer keeps 9 below 10, where text order would not.
    ASSERT_GE(customers.size(), 3u);
    const QString low = customers.front()[0], high = customers[customers.size() - 2][0];
    struct Case {
        const char *what;
        Sets sets;
        QString where; // the tires expected, over op_cadpneu p join op_entpneu e
    };
    // The windows take dates as dd/MM/yyyy, while the SQL here uses ISO dates.
    const Case cases[] = {
        {"a period of entries",
         {{"edtDtIni", "01/03/2025"}, {"edtDtFim", "10/03/2025"}},
         QStringLiteral("e.dtentrada between '2025-03-01' and '2025-03-10'")},
        {"a customer range across code lengths in a period",
         {{"edtCliIni", low}, {"edtCliFim", high}, {"edtDtIni", "01/03/2025"}, {"edtDtFim", "31/03/2025"}},
         QStringLiteral("e.dtentrada between '2025-03-01' and '2025-03-31' and cast(trim(e.cod_cli) as integer) "
                        "between %1 and %2")
             .arg(low, high)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, 1, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        QStringList shown;
        for (const QString &h : column(rowsStarting(r, QStringLiteral("Cód. Pneu:"))))
            shown << h.mid(10);
        const QStringList expected = column(production(
            m_plant,
            QStringLiteral("select p.cod_pneu from op_cadpneu p join op_entpneu e on e.cod_entrada = p.cod_entrada "
                           "where %1 order by cast(trim(e.cod_cli) as integer), p.cod_pneu")
                .arg(c.where)));
        EXPECT_FALSE(expected.isEmpty());
        // Both sides are sorted, so the report's order does not matter here.
        EXPECT_EQ(sorted(shown), sorted(expected));
        EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Total de Pneus: %1").arg(expected.size())));
    }
}

TEST_F(TiresEndToEnd, TiresPerCustomerInEachMode)
{
    const QString period = QStringLiteral("between '2025-03-01' and '2025-03-15'");
    const QString joins =
        QStringLiteral("from op_cadpneu p join op_entpneu e on e.cod_entrada = p.cod_entrada "
                       "left join op_recexamini rec on rec.cod_pneu = p.cod_pneu and rec.reprocesso = p.reprocesso "
                       "left join op_examfim ef on ef.cod_pneu = p.cod_pneu and ef.reprocesso = p.reprocesso ");
    // The invoiced tires: left production, with a non-cancelled invoice with services in the period.
    QStringList invoiced;
    // The ISO exit date from the ERP is rewritten as dd/MM/yyyy so that a report cell can be
    // compared with it exactly.
    std::map<QString, QString> exitDate;
    for (const QStringList &r :
         erp(m_plant, QStringLiteral("select cast(p.codigo_fic as integer), nf.dt_sai, nf.nf_can "
                                     "from sifichap p join sinf nf on nf.codigo_nf = p.no_nf "
                                     "and nf.serie_nf = p.ser_no_nf join sinfserv s on "
                                     "s.no_nf_reg = p.no_nf and s.serie_nf = p.ser_no_nf "
                                     "where nf.dt_sai between '2025-03-01' and '2025-03-15'"))) {
        // Rows of a cancelled invoice (nf_can = 'S') are left out of the expected list.
        if (r[2] == u"S")
            continue;
        invoiced << r[0];
        exitDate[r[0]] = QDate::fromString(r[1], Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
    }
    const QStringList left =
        column(production(m_plant, QStringLiteral("select cod_pneu from op_cadpneu where exp_sai = 'S'")));
    // The join with the service rows can repeat a tire, so each tire is kept once, and only if
    // production marks it as left (exp_sai = 'S').
    QStringList expectedInvoiced;
    for (const QString &t : invoiced)
        if (left.contains(t) && !expectedInvoiced.contains(t))
            expectedInvoiced << t;
    // The ERP's cancelled invoice of the period, if any, and tires invoiced after the period.
    const QStringList cancelled =
        column(erp(m_plant, QStringLiteral("select cast(p.codigo_fic as integer) from sifichap p "
                                           "join sinf nf on nf.codigo_nf = p.no_nf where nf.nf_can = 'S'")));
    struct Case {
        const char *what;
        int mode;
        QStringList expected;
    };
    // Each mode's expected tires come from its own date column over the same joins and period.
    const Case cases[] = {
        {"all tires by entry date", 0,
         column(production(m_plant, QStringLiteral("select p.cod_pneu %1 where e.dtentrada %2").arg(joins, period)))},
        {"refused tires by refusal date", 1,
         column(production(m_plant,
                           QStringLiteral("select p.cod_pneu %1 where rec.data %2 and rec.cod_recusa1 is not null")
                               .arg(joins, period)))},
        {"produced tires by final-examination date", 2,
         column(production(
             m_plant,
             QStringLiteral("select p.cod_pneu %1 where ef.data %2 and p.operacao = 350").arg(joins, period)))},
        {"invoiced tires by the invoice's exit date", 3, expectedInvoiced},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty expected list would make the comparison hold trivially, so each mode must have
        // tires in the period.
        ASSERT_FALSE(c.expected.isEmpty());
        // grpFiltro takes the mode as the option's index, 0 to 3.
        const BatchResult r = runBatch(
            m_plant, 4,
            {{"edtDtEntIni", "01/03/2025"}, {"edtDtEntFim", "15/03/2025"}, {"grpFiltro", QString::number(c.mode)}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(sorted(tireCodes(r)), sorted(c.expected));
        EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Total Geral de Pneus: %1").arg(c.expected.size())));
        EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("01/03/2025 a 15/03/2025")));
        if (c.mode == 1)
            for (const QStringList &row : r.rows)
                if (c.expected.contains(row.first())) {
                    // In mode 1, every row that starts with a listed tire code must have a cell
                    // containing " - ".
                    EXPECT_TRUE(std::any_of(row.begin(), row.end(),
                                            [](const QString &x) { return x.contains(QLatin1String(" - ")); }));
                }
        if (c.mode == 3) {
            // These invoices are cancelled at any date, so none of their tires may be listed.
            for (const QString &t : cancelled)
                EXPECT_FALSE(tireCodes(r).contains(t)) << "tire " << t.toStdString() << " of a cancelled invoice";
            // the invoice's exit date stands in the production exit column
            for (const QStringList &row : r.rows)
                if (exitDate.count(row.first())) {
                    // QStringList::contains needs a cell equal to the whole date, not just a cell
                    // containing it.
                    EXPECT_TRUE(row.contains(exitDate[row.first()])) << row.join('|').toStdString();
                }
        }
    }
}

TEST_F(TiresEndToEnd, RefusedTiresPerInvoiceCompleteTheirInvoicesThenList)
{
    // The report run below writes to the database, so the test works on its own copy of the plant.
    kavim::test::ScratchDir scratch;
    QString error;
    const PlantFolder plant = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString refused =
        QStringLiteral("select cod_pneu, no_nf, dtpro_fic from op_cadpneu where operacao = 140 order by 1");
    const auto before = production(plant, refused);
    // One tire the database will refuse to complete, with its own message.
    QString locked;
    const QStringList erpTires =
        column(erp(plant, QStringLiteral("select cast(p.codigo_fic as integer) from sifichap p "
                                         "join sinf s on s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf")));
    // The locked tire is the first by code that still lacks a number or a date and that the ERP
    // knows.
    for (const QStringList &r : before)
        if ((r[1].isEmpty() || r[2].isEmpty()) && erpTires.contains(r[0]) && locked.isEmpty())
            locked = r[0];
    ASSERT_FALSE(locked.isEmpty());
    // The trigger raises on any update of that tire, so the report's write for it fails with the
    // exception's message.
    ASSERT_TRUE(execute(plant, {QStringLiteral("create exception e_travada 'Pneu travado pela auditoria'"),
                                QStringLiteral("create trigger t_travada for op_cadpneu before update as begin "
                                               "if (new.cod_pneu = %1) then exception e_travada; end")
                                    .arg(locked)}));

    const Sets sets = {{"edtDtIni", "01/01/2025"}, {"edtDtFim", "31/12/2026"}};
    const BatchResult first = runBatch(plant, 9, sets);
    ASSERT_EQ(first.exit, 0) << first.err.toStdString();
    // The refusal shows up as a warning on standard error, and the run still exits with 0.
    EXPECT_TRUE(first.err.contains(QStringLiteral("Warning: ")) &&
                first.err.contains(QStringLiteral("Pneu travado pela auditoria")))
        << first.err.toStdString();
    const auto after = production(plant, refused);
    int completed = 0;
    // Both lists come from the same query ordered by tire code, so index i is the same tire before
    // and after.
    for (size_t i = 0; i < before.size(); ++i) {
        const bool pending = before[i][1].isEmpty() || before[i][2].isEmpty();
        // A row stays unchanged if its tire is the locked one, was already complete, or is unknown
        // to the ERP.
        if (before[i][0] == locked || !pending || !erpTires.contains(before[i][0])) {
            EXPECT_EQ(after[i], before[i]);
        } else {
            EXPECT_FALSE(after[i][1].isEmpty() || after[i][2].isEmpty()) << before[i][0].toStdString();
            ++completed;
        }
    }
    EXPECT_GE(completed, 1);
    // Listed: the refused tires with an invoice, by invoice.
    const QStringList listed = column(
        production(plant, QStringLiteral("select cod_pneu from op_cadpneu where operacao = 140 "
                                         "and no_nf is not null and dtpro_fic between '2025-01-01' and '2026-12-31'")));
    EXPECT_EQ(sorted(tireCodes(first)), sorted(listed));
    EXPECT_FALSE(rowsStarting(first, QStringLiteral("NF: ")).empty());

    // A second run writes nothing new: the locked tire is refused again, the rest is done.
    const BatchResult second = runBatch(plant, 9, sets);
    EXPECT_EQ(second.exit, 0);
    // The table equals the state after the first run, so the second run wrote nothing.
    EXPECT_EQ(production(plant, refused), after);
    EXPECT_EQ(sorted(tireCodes(second)), sorted(listed));
}

TEST_F(TiresEndToEnd, EmptyResultsShowTheMessageAndExit3)
{
    struct Case {
        const char *what;
        int number;
        Sets sets;
    };
    // A tire with operation 350 gives a range in which report 9 finds no refused tire.
    const QString notRefused = firstTire(m_plant, QStringLiteral("p.operacao = 350"));
    const Case cases[] = {
        {"history of a period without entries", 1, {{"edtDtIni", "01/01/2001"}, {"edtDtFim", "31/01/2001"}}},
        {"invoiced tires of a period without invoices",
         4,
         {{"edtDtEntIni", "01/01/2001"}, {"edtDtEntFim", "31/01/2001"}, {"grpFiltro", "Faturados"}}},
        {"refused tires of a tire that was not refused", 9, {{"edtCodPini", notRefused}, {"edtCodPFim", notRefused}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, c.number, c.sets);
        // Exit code 3 marks an empty result. The program reports the message through standard
        // error and exports no rows.
        EXPECT_EQ(r.exit, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Warning: Nenhum registro encontrado !"))) << r.err.toStdString();
        EXPECT_TRUE(r.rows.empty());
    }
}
