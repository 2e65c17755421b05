// The price-table and cost-validity reports end to end: the real program in batch mode on the
// tiny sample plant, filters entered as a user would (or the table code on the command line),
// the exported CSV read back and compared with what the database holds, queried here
// independently of the windows' SQL; and the SQL text and bound values the two windows build.

#include "RegisterPlant.h"
#include "TestSupport.h"

#include "framework/reportwindow/ReportWindow.h"
#include "reports/Registry.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

namespace {

using Sets = QList<QPair<QString, QString>>;

// Every helper reaches the sample plant through this accessor, always passing registerPlant the
// same arguments, so the queries and the batch runs work on the one plant directory and database.
kavim::test::RegisterPlant &plant()
{
    return kavim::test::registerPlant(7, QDate(2026, 3, 18));
}

using Result = kavim::test::BatchRun;

// KavimRel NUMBER [ARGS] --home PLANT --set ... --export csv:FILE
Result runBatch(const QStringList &numberAndArgs, const Sets &sets)
{
    // Every run exports to the same file name in the plant directory, so runs are meant to go one
    // after another, each one read back into its Result before the next one starts.
    return kavim::test::runBatchToCsv(numberAndArgs, plant().dir.path(), sets,
                                      QDir(plant().dir.path()).filePath(QStringLiteral("precos.csv")), 120000);
}

// Rows of an independent query, values as text (trimmed; nulls empty).
std::vector<QStringList> rowsOf(const QString &sql)
{
    // A fresh connection to the plant's database on each call, apart from the program under test,
    // so the expected values never pass through the windows' SQL.
    kavim::test::DbConnection con(QDir(plant().dir.path()).filePath(QStringLiteral("PRODUCAO.FDB")));
    std::vector<QStringList> out;
    QSqlQuery q(con.db());
    // On a bad query this records a non-fatal failure with the SQL and the driver's message, then
    // returns no rows; callers then stop on their size or isEmpty assertions.
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return out;
    }
    while (q.next()) {
        QStringList row;
        // Trimming removes the padding of fixed-width text columns, so right-aligned codes such as
        // "    5" come back as "5" and compare equal to what the export prints.
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString().trimmed();
        out.push_back(row);
    }
    return out;
}

QString brl(double value, bool thousands)
{
    QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    // as the report prints it: the stored decimal (up to four places) rounded half away from zero
    const double cents = std::round(std::round(value * 10000.0) / 100.0);
    QString s = pt.toString(cents / 100.0, 'f', 2);
    // In the pt-BR format '.' is only the group separator and ',' the decimal one, so removing
    // dots turns "1.234,50" into "1234,50", the form the one-column layouts print.
    if (!thousands)
        s.remove(QLatin1Char('.'));
    return s;
}

// Cells must match the text exactly; a cell that only contains the text does not count.
bool anyCell(const std::vector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        if (row.contains(text))
            return true;
    return false;
}

// These are the group headers. printedEntries treats a one-cell row equal to one of them as the
// start of that group.
const QStringList kGroups{QStringLiteral("Recape"), QStringLiteral("Conserto"), QStringLiteral("Manchão")};

// One price line as the one-column layouts print it: table, group, what is priced, price.
QString entry(const QString &table, const QString &group, const QString &what, const QString &price)
{
    // printedEntries and expectedEntries both build their lines here, so the two lists compare
    // string for string.
    return QStringList{table, group, what, price}.join(QStringLiteral(" | "));
}

// The price lines of a one-column export, read by walking its table and group headers.
QStringList printedEntries(const Result &r, const QString &tableCaption)
{
    // A price here has a comma and two decimals and no thousands separator, which is why these
    // layouts are compared with expectedEntries called with thousands false.
    static const QRegularExpression price(QStringLiteral("^-?\\d+,\\d\\d$"));
    QStringList out;
    QString table, group;
    for (const QStringList &row : r.rows) {
        // A row starting with the caption opens a table. The rest of that cell, trimmed, is the
        // table code, so "Código Da Tabela: 2" sets the table to "2".
        if (row.first().startsWith(tableCaption)) {
            table = row.first().mid(tableCaption.size()).trimmed();
            continue;
        }
        // A one-cell row holding a group name switches the group, and every price line after it
        // belongs to that group until the next header.
        if (row.size() == 1 && kGroups.contains(row.first())) {
            group = row.first();
            continue;
        }
        // Only rows of three or more cells whose last cell is a price are price lines, so titles,
        // headers and letter text fall through.
        if (row.size() >= 3 && price.match(row.last()).hasMatch()) {
            // code, "- description", [design code, "- design"], price
            QString what = row[1];
            // A five-cell retread row gives "- size", the design code and "- design", which join
            // as "- size code - design", the same shape expectedEntries builds with "- %1 %2 -
            // %3".
            if (row.size() == 5)
                what += QLatin1Char(' ') + row[2] + QLatin1Char(' ') + row[3];
            out << entry(table, group, what, row.last());
        }
    }
    // Sorting makes the comparison ignore the order the report prints in.
    std::sort(out.begin(), out.end());
    return out;
}

// The same lines from the price registers: retreads per size and design, repairs (items whose
// code sorts before "   10" as text) and patches per item.
QStringList expectedEntries(const QString &tables, bool withZeros, bool thousands = false)
{
    QStringList out;
    // Without zeros each query gets an extra condition dropping prices equal to zero, which
    // matches the window's default price filter.
    const QString zeros = withZeros ? QString() : QStringLiteral(" and p.preco_novo <> 0");
    // Retread prices are per size and design, so the size and design descriptions come from their
    // registers by code.
    for (const QStringList &row :
         rowsOf(QStringLiteral("select p.codcad_tp, m.desc_medida, d.cod_desenho, d.desc_desenho, p.preco_novo "
                               "from sitpcf p join op_medida m on m.cod_medida = p.cod_med "
                               "join op_desenho d on d.cod_desenho = p.cod_des where p.codcad_tp in (%1)%2")
                    .arg(tables, zeros)))
        out << entry(row[0], QStringLiteral("Recape"), QStringLiteral("- %1 %2 - %3").arg(row[1], row[2], row[3]),
                     brl(row[4].toDouble(), thousands));
    // Repair and patch prices are per item. The item code decides which of the two groups a line
    // goes to.
    for (const QStringList &row : rowsOf(QStringLiteral("select p.codcad_tp, i.coditem, i.descricao, p.preco_novo "
                                                        "from sitpger p join item i on i.coditem = p.coditem "
                                                        "where p.codcad_tp in (%1)%2")
                                             .arg(tables, zeros))) {
        // The code is already trimmed, so "    5" gives 5 and counts as a repair, while "   10"
        // gives 10 and counts as a patch. A code that does not parse gives 0 and counts as a
        // repair.
        const bool repair = row[1].toInt() < 10; // codes are right-aligned digits
        out << entry(row[0], repair ? QStringLiteral("Conserto") : QStringLiteral("Manchão"),
                     QStringLiteral("- %1").arg(row[2]), brl(row[3].toDouble(), thousands));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A date as the date edits show it ("30092025" is typed, "30/09/2025" shown).
QString typed(const QString &digits)
{
    // Digits that do not form a valid date give an invalid QDate, and so an empty string.
    return QDate::fromString(digits, QStringLiteral("ddMMyyyy")).toString(QStringLiteral("dd/MM/yyyy"));
}

class PricesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A plant that failed to register fails every test here at setup, and the fatal failure in
        // SetUp keeps the test body from running.
        if (!plant().error.isEmpty())
            GTEST_FAIL() << "sample plant: " << plant().error.toStdString();
    }
};

} // namespace

TEST_F(PricesEndToEnd, PriceTablesInTheOneColumnLayouts)
{
    // A customer whose table is 2, and the tables of the first three customers.
    const auto customer = rowsOf(QStringLiteral("select first 1 codigo_cli, nome_cli, cidade_cli, estado_cli "
                                                "from clientes where codtab_cli = 2 order by codigo_cli"));
    // The customer's table is 2, which is why the proposal case below expects table 2 and reads
    // table 2's note.
    ASSERT_EQ(customer.size(), 1u);
    const QString cli = customer[0][0];
    const auto codes = rowsOf(QStringLiteral("select first 3 codigo_cli from clientes order by codigo_cli"));
    ASSERT_EQ(codes.size(), 3u);
    // These are the first and third codes in text order. The distinct-tables query casts the codes
    // to integer so that it compares the range as numbers.
    const QString low = codes[0][0], high = codes[2][0];
    QStringList rangeTables;
    for (const QStringList &row : rowsOf(QStringLiteral("select distinct codtab_cli from clientes where "
                                                        "cast(codigo_cli as integer) between %1 and %2")
                                             .arg(low, high)))
        rangeTables << row[0];
    ASSERT_FALSE(rangeTables.isEmpty());
    // With fewer than four distinct tables in the range, the range filter has to leave some table
    // out, so a filter that ignored it would show up as a mismatch.
    ASSERT_LT(rangeTables.size(), 4) << "the range must leave out some table";

    struct Case {
        const char *what;
        QStringList args;
        Sets sets;
        // The codes are pasted into an "in (…)" list, so several tables are written with commas,
        // as in "3, 4".
        QString tables; // expected price tables, as an SQL list
        bool withZeros;
        QString tableCaption;
    };
    const QString oneColumn = QStringLiteral("Código Da Tabela:");
    // radiopreco "0" asks for every value including zeros. The table code given as a second
    // argument runs the report directly. The proposal layout prints its caption without the
    // accent.
    const Case cases[] = {
        {"one table, zero prices left out (the window's defaults)",
         {"15"},
         {{"edttabini", "2"}, {"edttabfim", "2"}},
         "2",
         false,
         oneColumn},
        {"every value, tables 3 to 4",
         {"15"},
         {{"edttabini", "3"}, {"edttabfim", "4"}, {"radiopreco", "0"}},
         "3, 4",
         true,
         oneColumn},
        {"the tables the customers of a range are assigned to",
         {"15"},
         {{"edtCliIni", low}, {"edtCliFim", high}},
         rangeTables.join(QStringLiteral(", ")),
         false,
         oneColumn},
        {"run directly with a table code", {"15", "3"}, {}, "3", false, oneColumn},
        {"proposal to a customer",
         {"15"},
         {{"edtCliIni", cli}, {"edtCliFim", cli}, {"radiocoluna", "Proposta"}},
         "2",
         false,
         QStringLiteral("Codigo Da Tabela:")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = runBatch(c.args, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const QStringList printed = printedEntries(r, c.tableCaption);
        const QStringList expected = expectedEntries(c.tables, c.withZeros);
        // An empty expectation would let an empty export pass, so the sample data must hold prices
        // for each case.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(printed, expected);
        // Each run must show all three group headers, so each case needs prices in every group.
        for (const QString &g : kGroups)
            EXPECT_TRUE(anyCell(r.rows, g)) << g.toStdString();
    }

    // The proposal's letter: the plant's city and state, the customer, the table's note.
    const Result r = runBatch({"15"}, {{"edtCliIni", cli}, {"edtCliFim", cli}, {"radiocoluna", "2"}});
    // Here radiocoluna is "2", and the letter checked below shows that it also selects the
    // proposal.
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const auto company = rowsOf(QStringLiteral("select empresa, cidade, uf from dadossis"));
    // The note is read for table 2, the table of the customer the proposal is made to.
    const auto note = rowsOf(QStringLiteral("select obs_tabela from sicadtp where codigo_tp = 2"));
    QString all;
    // All cells are joined with newlines so that one contains call searches the whole export; a
    // phrase split across two cells would not be found.
    for (const QStringList &row : r.rows)
        all += row.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QString &text :
         {QStringLiteral("%1, ( %2 )").arg(company[0][1], company[0][2]), QStringLiteral("Prezados senhores,"),
          QStringLiteral("À"), QStringLiteral("%1, (%2 - %3)").arg(customer[0][1], customer[0][2], customer[0][3]),
          note[0][0], QStringLiteral("Atenciosamente."), company[0][0]})
        EXPECT_TRUE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
}

TEST_F(PricesEndToEnd, ThreeColumnsAndAProposalToEveryCustomerOfATable)
{
    // Three columns: every price of the table once, with the group headers.
    const Result r = runBatch({"15"}, {{"edttabini", "1"}, {"edttabfim", "1"}, {"radiocoluna", "3 Colunas"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // Three-column prices may carry thousands dots, e.g. "1.234,50", so the expectation below is
    // built with thousands set.
    static const QRegularExpression price(QStringLiteral("^\\d{1,3}(\\.\\d{3})*,\\d\\d$"));
    QStringList printed;
    for (const QStringList &row : r.rows)
        for (const QString &cell : row)
            if (price.match(cell).hasMatch())
                printed << cell;
    QStringList expected;
    // Section 3 keeps only the price, so this case checks the prices as a multiset and not which
    // item each price sits next to.
    for (const QString &e : expectedEntries(QStringLiteral("1"), false, true))
        expected << e.section(QStringLiteral(" | "), 3);
    std::sort(printed.begin(), printed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(printed, expected);
    // The three-column caption is "Codigo da Tabela:", which differs from the one-column captions
    // in accent and case.
    EXPECT_TRUE(anyCell(r.rows, QStringLiteral("Codigo da Tabela: 1")));
    for (const QString &g : kGroups)
        EXPECT_TRUE(anyCell(r.rows, g)) << g.toStdString();

    // A proposal by table names every customer assigned to it (the table with most customers).
    const QString table = rowsOf(QStringLiteral("select first 1 codtab_cli from clientes group by codtab_cli "
                                                "order by count(*) desc, codtab_cli"))[0][0];
    const auto customers = rowsOf(QStringLiteral("select nome_cli, cidade_cli, estado_cli from clientes "
                                                 "where codtab_cli = %1 order by codigo_cli")
                                      .arg(table));
    // At least two customers are needed, so a proposal that names only the first customer would
    // fail.
    ASSERT_GE(customers.size(), 2u);
    const Result p = runBatch({"15"}, {{"edttabini", table}, {"edttabfim", table}, {"radiocoluna", "Proposta"}});
    ASSERT_EQ(p.exit, 0) << p.err.toStdString();
    QString all;
    for (const QStringList &row : p.rows)
        all += row.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QStringList &c : customers) {
        // Each customer appears as "name, (city - state)", the same form the one-customer proposal
        // prints.
        const QString text = QStringLiteral("%1, (%2 - %3)").arg(c[0], c[1], c[2]);
        EXPECT_TRUE(all.contains(text)) << text.toStdString();
    }
}

TEST_F(PricesEndToEnd, WrongProposalsAndMissingTablesStopWithTheirMessage)
{
    // Two different codes make a customer range whose ends differ, which the proposal case below
    // rejects.
    const auto codes = rowsOf(QStringLiteral("select first 2 codigo_cli from clientes order by codigo_cli"));
    ASSERT_EQ(codes.size(), 2u);
    struct Case {
        const char *what;
        QStringList args;
        Sets sets;
        QString message;
    };
    // The proposal checks come before any data is read: the customer range is rejected even when
    // one table is given. A table code that is not a number is refused with its own message.
    const Case cases[] = {
        {"proposal without table or customer",
         {"15"},
         {{"radiocoluna", "Proposta"}},
         "Informe o cliente ou a tabela de preços!"},
        {"proposal to a customer range, even with one table",
         {"15"},
         {{"edttabini", "1"},
          {"edttabfim", "1"},
          {"edtCliIni", codes[0][0]},
          {"edtCliFim", codes[1][0]},
          {"radiocoluna", "2"}},
         "Informe o cliente inicial e final iguais para imprimir a proposta!"},
        {"proposal over a table range",
         {"15"},
         {{"edttabini", "1"}, {"edttabfim", "2"}, {"radiocoluna", "2"}},
         "Informe o tabela inicial e final iguais para imprimir a proposta!"},
        {"direct run with a table that does not exist", {"15", "99"}, {}, "Nenhum Arquivo Encontrado"},
        {"direct run with a code that is not a number", {"15", "1 or 1=1"}, {}, "não é um código numérico válido"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = runBatch(c.args, c.sets);
        // Exit code 3 with the message on stderr and no rows is how each of these stops is told
        // apart from a run that succeeds.
        EXPECT_EQ(r.exit, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.rows.empty());
    }
}

// Validities are listed when they overlap the period, both ends included; one without an end
// date is never listed. The date edits take digits only, as typed.
TEST_F(PricesEndToEnd, CostValiditiesOverlappingThePeriod)
{
    struct Case {
        const char *what;
        Sets sets;
        QString where; // the validities expected, over op_cust_prod c join item i
    };
    // Each where clause states the overlap rule: a validity ending on or after the period's start
    // and starting on or before its end. Group digits "0102001" are compared as "01.02.001", and
    // product codes keep their leading zeros and compare as text.
    const Case cases[] = {
        {"a one-day period on which validities end",
         {{"edtDataIni", "30092025"}, {"edtDataFim", "30092025"}},
         "c.data_fim >= '2025-09-30' and c.data_ini <= '2025-09-30'"},
        {"a one-day period on which validities start",
         {{"edtDataIni", "01012026"}, {"edtDataFim", "01012026"}},
         "c.data_fim >= '2026-01-01' and c.data_ini <= '2026-01-01'"},
        {"half a year of the patch group",
         {{"edtDataIni", "15022025"},
          {"edtDataFim", "15082025"},
          {"edtGrupoIni", "0102001"},
          {"edtGrupoFim", "0102001"}},
         "c.data_fim >= '2025-02-15' and c.data_ini <= '2025-08-15' and i.grupo = '01.02.001'"},
        {"a product range given with its leading zeros",
         {{"edtDataIni", "01072025"}, {"edtDataFim", "31122025"}, {"edtProdIni", "00201"}, {"edtProdFim", "00214"}},
         "c.data_fim >= '2025-07-01' and c.data_ini <= '2025-12-31' and i.coditem between '00201' and '00214'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Report 43 is run here, while the price tables above use 15.
        const Result r = runBatch({"43"}, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // Walk the item headers ("code - description") and the validity lines under them.
        static const QRegularExpression date(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"));
        QStringList printed;
        QString item;
        for (const QStringList &row : r.rows) {
            // Item headers are two-cell rows whose first cell holds " - ". The report title also
            // holds " - " in some forms, so rows containing "Relat" are left out.
            if (row.size() == 2 && row[0].contains(QStringLiteral(" - ")) && !row[0].contains(QStringLiteral("Relat")))
                item = row[0].section(QStringLiteral(" - "), 0, 0).trimmed();
            else if (row.size() == 3 && date.match(row[0]).hasMatch())
                printed << QStringList{item, row[0], row[1], row[2]}.join(QLatin1Char(' '));
        }
        QStringList expected;
        // The joined item/validity rows fill the expectation with the same dd/MM/yyyy dates and
        // thousands-grouped costs the report prints.
        for (const QStringList &row :
             rowsOf(QStringLiteral("select i.coditem, c.data_ini, c.data_fim, c.vr_custo from op_cust_prod c "
                                   "join item i on i.tab_cust = c.cod_cus where %1")
                        .arg(c.where)))
            expected << QStringList{row[0], QDate::fromString(row[1], Qt::ISODate).toString("dd/MM/yyyy"),
                                    QDate::fromString(row[2], Qt::ISODate).toString("dd/MM/yyyy"),
                                    brl(row[3].toDouble(), true)}
                            .join(QLatin1Char(' '));
        std::sort(printed.begin(), printed.end());
        std::sort(expected.begin(), expected.end());
        // Each case needs at least one matching validity in the sample data, so an empty report
        // cannot pass.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(printed, expected);
        // Every case puts the start edit first and the end edit second, so sets[0] and sets[1] are
        // the period the title repeats.
        EXPECT_TRUE(anyCell(r.rows, QStringLiteral("Relatório de Vigência de Custos período %1 ate %2")
                                        .arg(typed(c.sets[0].second), typed(c.sets[1].second))));
    }

    // Only the validity entered without its end date reaches into 2028: nothing is listed.
    const Result r = runBatch({"43"}, {{"edtDataIni", "01012028"}, {"edtDataFim", "31122028"}});
    // Nothing ends inside 2028, and the only validity without an end date is never listed, so the
    // run stops with exit code 3.
    EXPECT_EQ(r.exit, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nenhum registro encontrado!"))) << r.err.toStdString();
    // Exactly one validity has no end date, so the empty result above comes from the rule and not
    // from a lack of such data.
    ASSERT_EQ(rowsOf(QStringLiteral("select count(*) from op_cust_prod where data_fim is null"))[0][0], "1");
}

// The SQL the windows build: the price filter before the table and customer ranges, codes bound
// as numbers; product and group codes bound as text, zeros kept; the period never in the SQL.
TEST(PricesSql, ConditionsInOrderWithBoundValues)
{
    using namespace kavim::reportwindow;
    // The windows are built directly from their registry definitions, with no batch run. Each case
    // sets the named edits and checks what buildSql appended to the base text, and the values it
    // bound.
    struct Case {
        const char *windowClass;
        QList<QPair<const char *, QString>> texts;
        QStringList conditions; // the lines after the base text, in order
        QVariantList values;
    };
    // The second case leaves the last table empty, and no table condition and no values follow, so
    // the table range needs both ends. Its price filter is still present, since that is the
    // window's default.
    const Case cases[] = {
        {"TFrmRelCadTabPreco",
         {{"edttabini", "2"}, {"edttabfim", "3"}, {"edtCliIni", "12"}, {"edtCliFim", "14"}},
         {"and ( Preco <> 0 )", "and ( codigo_tp between cast(? as bigint) and cast(? as bigint) )",
          " and ( codigo_tp in (SELECT CODTAB_CLI FROM CLIENTES WHERE CODIGO_CLI between cast(? as bigint) and "
          "cast(? as bigint) ) ) ",
          "order by codigo_tp,codigo,CodDesenho "},
         {qlonglong(2), qlonglong(3), qlonglong(12), qlonglong(14)}},
        {"TFrmRelCadTabPreco",
         {{"edttabini", "2"}, {"edttabfim", ""}},
         {"and ( Preco <> 0 )", "order by codigo_tp,codigo,CodDesenho "},
         {}},
        {"TfrmRelCadVigenciaPreco",
         {{"edtProdIni", "00201"}, {"edtProdFim", "00214"}, {"edtGrupoIni", "01.01.001"}, {"edtGrupoFim", "01.02.001"}},
         {" AND CODITEM BETWEEN ? and ?", " AND codigo_gru BETWEEN ? and ?",
          " ORDER BY c.cod_cus,CODIGO_GRU, DESCRICAO ,DATA_INI "},
         {"00201", "00214", "01.01.001", "01.02.001"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.windowClass);
        const ReportWindowDefinition *def = kavim::reports::definitionForClass(QLatin1String(c.windowClass));
        // A class missing from the registry, or one without an SQL hook, stops that case here.
        ASSERT_TRUE(def && def->hooks.buildSql);
        ReportWindow w(*def, {});
        for (const auto &[name, text] : c.texts)
            w.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
        SqlBuilder sql;
        ASSERT_TRUE(def->hooks.buildSql(w, sql));
        const QString base = QString::fromUtf8(def->baseSql);
        ASSERT_TRUE(sql.text().startsWith(base));
        // The first character after the base text is skipped as the separator, and each later
        // condition is one line. For example, the first case splits into the price filter, the
        // table range, the customer subquery and the order clause, in that order.
        EXPECT_EQ(sql.text().mid(base.size() + 1).split(QLatin1Char('\n')), c.conditions);
        // Table and customer codes are bound as qlonglong, while product and group codes stay
        // strings, so "00201" keeps its zeros.
        EXPECT_EQ(sql.values(), c.values);
    }
}
