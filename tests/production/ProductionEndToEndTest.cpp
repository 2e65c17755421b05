// The production reports end to end: daily operations per operator (31) and tires pending in
// billing or production (37). The real program in batch mode on the tiny sample plant, filters
// entered as a user would, the output read back and compared with plain queries of the
// production database, written here independently of the windows' SQL.

#include "TiresPlant.h"

#include "plantgen/PlantGenerator.h"
#include "platform/report/Prepared.h"
#include "reports/production/ProdOpdiaria.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kavim::test::tires;
namespace report = kavim::report;
namespace daily = kavim::reports::production;

namespace {

class ProductionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

// ---------------------------------------------------------------- daily operations

struct PreparedRun {
    int exit = -1;
    QString err;
    report::PreparedReport prepared;
    bool loaded = false;
};

// The program in batch mode writing the prepared report (fp), read back.
PreparedRun runPrepared(const PlantFolder &plant, int number, const Sets &sets)
{
    PreparedRun r;
    // The file name carries the report number, so runs of different reports do not overwrite each
    // other, and any file left by an earlier run is removed first so that it cannot be read back
    // as this run's output.
    const QString out = QDir(plant.dir).filePath(QStringLiteral("saida%1.fp").arg(number));
    QFile::remove(out);
    // The report number comes first, then the plant folder, then each filter as "--set name=value"
    // in the order given, and last the export target as "fp:" followed by the path.
    QStringList args{QString::number(number), QStringLiteral("--home"), plant.dir};
    for (const auto &s : sets)
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
    args << QStringLiteral("--export") << QStringLiteral("fp:") + out;
    QProcess p;
    p.start(kavim::test::binaryDir() + QStringLiteral("/src/KavimRel"), args);
    // The run is given 240000 ms (four minutes) and is killed if it has not ended by then.
    if (!p.waitForFinished(240000))
        p.kill();
    // A crashed or killed process is reported as -1, so the test's check for exit 0 fails in that
    // case.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    // The load is tried only when the file exists, so a run that wrote nothing leaves loaded
    // false.
    r.loaded = QFile::exists(out) && r.prepared.load(out);
    return r;
}

// A cross table read back from its prepared pages: the count of each data row (the values of
// its row levels, outer to inner) per operation code, each data row's total column, and the
// grand total row per code (code 0: the total column).
struct CrossTable {
    // The row key holds the texts of the row levels, outer to inner, and maps each operation code
    // to the count printed in its column.
    std::map<QStringList, std::map<int, int>> cells;
    std::map<QStringList, int> rowTotals;
    std::map<int, int> grandTotal;
    std::set<int> codes; // the column headers
    QStringList faults;  // what could not be read
};

// The reader works page by page. It groups text items into lines by height, finds the first line
// carrying column headers, and reads every later line as a body row. It splits each row into
// headers, which lie left of the first column, and numbers, which it assigns to the column whose
// header span holds their centre. Columns are found again on every page, so a page whose headers
// are not repeated contributes nothing.
CrossTable readCrossTable(const report::PreparedReport &r, const QString &totalCaption)
{
    // Only exactly three digits count as an operation header, so "150" becomes a column while
    // "1500" or "15" does not.
    static const QRegularExpression code(QStringLiteral("^\\d{3}$"));
    CrossTable t;
    for (const report::PPage &page : r.pages) {
        // The texts of the flow by line.
        std::map<int, std::vector<const report::PItem *>> lines;
        for (const report::PItem &it : page.items)
            if (it.kind == report::PKind::Text && !(it.flags & report::PFlag::PageBand) &&
                !r.text(it).trimmed().isEmpty())
                lines[qRound(it.y * 10)].push_back(&it);
        struct Column {
            float x0, x1;
            int code;
        };
        std::vector<Column> columns;
        auto text = [&r](const report::PItem *it) { return r.text(*it).toString().trimmed(); };
        std::vector<std::vector<const report::PItem *>> body;
        // The map is ordered by key, so lines are read from the top of the page down.
        for (auto &[y, items] : lines) {
            // Sorting by x puts row headers before the cells and leaves the columns found below in
            // left-to-right order.
            std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->x < b->x; });
            // Once the header line has been found, every following line on the page is treated as
            // body.
            if (!columns.empty()) {
                body.push_back(items);
                continue;
            }
            // The column headers: the first line with an operation code or the total column's caption.
            if (std::none_of(items.begin(), items.end(),
                             [&](auto *it) { return code.match(text(it)).hasMatch() || text(it) == totalCaption; }))
                continue;
            // A column spans its header text from x to x + w. The total column's caption gets code
            // 0, which keeps it apart from the three-digit operation codes.
            for (auto *it : items) {
                if (code.match(text(it)).hasMatch()) {
                    columns.push_back({it->x, it->x + it->w, text(it).toInt()});
                    t.codes.insert(text(it).toInt());
                } else if (text(it) == totalCaption) {
                    columns.push_back({it->x, it->x + it->w, 0});
                }
            }
        }
        if (columns.empty())
            continue;
        // Because columns are in x order, the front column is the leftmost one. Anything starting
        // more than half a unit left of it is taken as a row header.
        const float limit = columns.front().x0 - 0.5f;
        // The row levels: the positions of the row headers on this page.
        std::vector<int> levels;
        // Each distinct rounded x of a row header becomes one level. After sorting, the leftmost
        // is level 0: headers at x 10, 40 and 70 become levels 0, 1 and 2.
        for (const auto &items : body)
            for (auto *it : items)
                if (it->x < limit && std::find(levels.begin(), levels.end(), qRound(it->x)) == levels.end())
                    levels.push_back(qRound(it->x));
        std::sort(levels.begin(), levels.end());
        // The carry outlives each line, so a row that prints only its inner header still inherits
        // the outer texts printed on earlier lines.
        QStringList carry(int(levels.size()));
        for (const auto &items : body) {
            int totalLevel = -1;
            std::map<int, int> values;
            for (auto *it : items) {
                if (it->x < limit) {
                    const int level = int(std::find(levels.begin(), levels.end(), qRound(it->x)) - levels.begin());
                    carry[level] = text(it);
                    // A new text at one level clears all deeper levels, so a new operator does not
                    // keep the previous operator's date and weekday.
                    for (int k = level + 1; k < carry.size(); ++k)
                        carry[k].clear();
                    // "Total" at level 0 marks the grand total line. At a deeper level it marks a
                    // subtotal, which falls into neither branch below and is ignored.
                    if (text(it) == u"Total")
                        totalLevel = level;
                    continue;
                }
                // A number is placed by its centre, so a right-aligned figure narrower than its
                // header still lands inside that header's span.
                const float centre = it->x + it->w / 2;
                auto col = std::find_if(columns.begin(), columns.end(),
                                        [&](const Column &c) { return centre >= c.x0 && centre <= c.x1; });
                bool ok = false;
                const int v = text(it).toInt(&ok);
                // A text that lies outside every column span, or that is not an integer, is
                // recorded in faults rather than dropped silently.
                if (col == columns.end() || !ok)
                    t.faults << QStringLiteral("cell \"%1\" outside the columns").arg(text(it));
                else
                    values[col->code] = v;
            }
            if (totalLevel == 0) {
                for (auto [c, v] : values)
                    t.grandTotal[c] = v;
            } else if (totalLevel < 0) {
                // A data row must have a text at every level; otherwise its key would not match
                // the keys built from the queries.
                if (carry.contains(QString()))
                    t.faults << QStringLiteral("row without all its levels: %1").arg(carry.join(u'|'));
                for (auto [c, v] : values) {
                    // Code 0 holds the row total. For any other code, a second value for the same
                    // key and code is reported, which happens when a row is printed twice.
                    if (c == 0)
                        t.rowTotals[carry] = v;
                    else if (!t.cells[carry].emplace(c, v).second)
                        t.faults << QStringLiteral("cell printed twice: %1 %2").arg(carry.join(u'|')).arg(c);
                }
            }
        }
    }
    return t;
}

QString weekday(const QDate &d)
{
    // QDate::dayOfWeek runs from 1 for Monday to 7 for Sunday, so the array starts with Monday.
    static const char *names[] = {"SEG.", "TER.", "QUA.", "QUI.", "SEX.", "SAB.", "DOM."};
    return QString::fromLatin1(names[d.dayOfWeek() - 1]);
}

// The operation records of the period per row key of a view, counted by plain queries of every
// operation table the plant has.
std::map<QStringList, std::map<int, int>> expectedCounts(const PlantFolder &plant, int view, const QString &where,
                                                         const std::set<int> &codes)
{
    // Every operation table the generator lists is counted here, unless a code set is given, in
    // which case only those codes are counted. The left joins keep records whose tire or section
    // is unknown, with null section columns.
    std::map<QStringList, std::map<int, int>> out;
    for (const auto &t : kavim::plantgen::operationTables()) {
        if (!codes.empty() && !codes.count(t.code))
            continue;
        // The period is fixed to March 2025 to match the date filters the test sets. The extra
        // condition in where is appended inside the same where clause.
        const auto rows = production(
            plant, QStringLiteral("select e.nome_usuario, e.cod_usuario, e.data, p.cod_nucleo, n.descricao, count(*) "
                                  "from %1 e left join op_cadpneu p on p.cod_pneu = e.cod_pneu "
                                  "left join nucleos n on n.cod_nucleo = p.cod_nucleo "
                                  "where e.data between '2025-03-01' and '2025-03-31' %2 group by 1, 2, 3, 4, 5")
                       .arg(QLatin1String(t.table), where));
        for (const QStringList &r : rows) {
            const QDate d = QDate::fromString(r[2], Qt::ISODate);
            const QString date = d.toString(QStringLiteral("dd/MM/yyyy"));
            QStringList key;
            // The key must follow the report's row headers, outer to inner. View 0 uses name, date
            // and weekday; view 1 uses user code and name; view 2 uses name, section code, section
            // text, date and weekday.
            if (view == 0)
                key = {r[0], date, weekday(d)};
            else if (view == 1)
                key = {r[1], r[0]};
            else
                key = {r[0], r[3], r[4], date, weekday(d)};
            // The query groups by all five columns, so several query rows can share one key; for
            // example, in view 0 two sections on the same day and operator. This is why the counts
            // are added together.
            out[key][t.code] += r[5].toInt();
        }
    }
    return out;
}

TEST_F(ProductionEndToEnd, DailyOperationsCountWhatTheOperationTablesHold)
{
    // Dates are entered as ddMMyyyy, the way a user types them into the date fields.
    const Sets march = {{"cxdtdtdateini", "01032025"}, {"cxdtdtdatafim", "31032025"}};
    struct Case {
        const char *what;
        int view;
        Sets sets;
        QString where;       // the same choice in the plain queries
        std::set<int> codes; // the operations counted (empty: all)
    };
    const Case cases[] = {
        {"per day and operator", 0, {}, QString(), {}},
        {"per operator, a user range",
         1,
         {{"btnuserini", "5"}, {"btnuserfim", "9"}},
         QStringLiteral("and e.cod_usuario between 5 and 9"),
         {}},
        {"per day and plant section, one section",
         2,
         {{"edtNucIni", "4"}, {"edtNucFim", "4"}},
         QStringLiteral("and p.cod_nucleo = 4"),
         {}},
        {"per operator, one operation", 1, {{"edtoperaini", "150"}, {"edtoperafim", "150"}}, QString(), {150}},
    };
    // Indexed by view: views 0 and 2 share one total-column caption, and view 1 uses another.
    const QString totals[] = {QStringLiteral("Total Diário"), QStringLiteral("Total Usuário"),
                              QStringLiteral("Total Diário")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sets sets = march;
        // The view is chosen through its radio value, which also picks the key shape in
        // expectedCounts and the caption in totals.
        sets << c.sets << qMakePair(QStringLiteral("gRadioTpRel"), QString::number(c.view));
        const PreparedRun run = runPrepared(m_plant, 31, sets);
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
        ASSERT_TRUE(run.loaded);
        // The match is exact, including the two spaces before the end date.
        EXPECT_TRUE(run.prepared.pageTexts(0).contains(QStringLiteral("Período de 01/03/2025 ate  31/03/2025")));
        const CrossTable t = readCrossTable(run.prepared, totals[c.view]);
        EXPECT_TRUE(t.faults.isEmpty()) << t.faults.join(u'\n').toStdString();
        const auto expected = expectedCounts(m_plant, c.view, c.where, c.codes);
        // An empty expectation would make the comparisons below pass without testing anything.
        ASSERT_FALSE(expected.empty());
        // The whole map is compared, so a missing row, an extra row or a wrong count in any column
        // fails.
        EXPECT_EQ(t.cells, expected);
        std::map<int, int> perCode;
        for (const auto &[key, counts] : expected) {
            int sum = 0;
            for (auto [code, n] : counts) {
                perCode[code] += n;
                sum += n;
            }
            // A row total is the sum of its codes. A key with no printed total compares as -1, so
            // a missing total shows up as a mismatch.
            EXPECT_EQ(t.rowTotals.count(key) ? t.rowTotals.at(key) : -1, sum) << key.join(u'|').toStdString();
        }
        // Each grand total must equal that code's count summed over all rows; for example, rows of
        // 3 and 4 for code 150 give 7.
        for (auto [code, n] : perCode)
            EXPECT_EQ(t.grandTotal.count(code) ? t.grandTotal.at(code) : -1, n) << code;
        // With one operation chosen, the header must show only that code, not just have matching
        // cells.
        if (!c.codes.empty()) {
            EXPECT_EQ(t.codes, c.codes);
        }
    }
}

// The statement's shape: the section range inside every member, the user range once on the
// union, table names quoted as identifiers.
TEST(DailyOperationsSql, SectionsActInsideEachMemberUsersOnTheUnion)
{
    daily::DailyOperationsFilter f;
    f.ini = QDate(2025, 3, 1);
    f.fim = QDate(2025, 3, 31);
    f.sections = std::make_pair(2LL, 3LL);
    f.users = std::make_pair(5LL, 9LL);
    // A one-member list yields a plain select with no union. Each tuple holds the code, the name
    // and the table.
    const auto one = daily::dailyOperationsSql({{150, QStringLiteral("Raspa"), QStringLiteral("OP_RASPA")}}, f);
    EXPECT_FALSE(one.text().contains(QStringLiteral("union all")));
    EXPECT_TRUE(one.text().contains(QStringLiteral(" from \"OP_RASPA\" e")));
    // member: section, dates; union: dates, users
    EXPECT_EQ(one.values(), (QVariantList{2LL, 3LL, f.ini, f.fim, f.ini, f.fim, 5LL, 9LL}));

    const auto two = daily::dailyOperationsSql(
        {{150, QStringLiteral("Raspa"), QStringLiteral("OP_RASPA")}, {350, QString(), QStringLiteral("OP_EXAMFIM")}},
        f);
    EXPECT_EQ(two.text().count(QStringLiteral(" union all ")), 1);
    EXPECT_EQ(two.text().count(QStringLiteral("p.cod_nucleo between ? and ?")), 2);
    EXPECT_EQ(two.text().count(QStringLiteral("cod_usuario between ? and ?")), 1);
    // Each of the two members binds four values (two section bounds and two dates), and the union
    // binds four more (two dates and two users), which gives 12.
    EXPECT_EQ(two.values().size(), 4 + 4 + 4);
    // A double quote inside the name is doubled, and the whole name is wrapped in double quotes:
    // A"B becomes "A""B".
    EXPECT_EQ(daily::quotedIdentifier(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
}

TEST_F(ProductionEndToEnd, ARegisteredOperationWithoutItsTableIsToldNotRun)
{
    // The statements change the database, so they run on a copy in a scratch folder rather than on
    // the shared sample plant.
    kavim::test::ScratchDir scratch;
    QString error;
    const PlantFolder plant = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const Sets march = {{"cxdtdtdateini", "01032025"}, {"cxdtdtdatafim", "31032025"}};
    struct Case {
        const char *what;
        QStringList statements;
        QString message;
    };
    const Case cases[] = {
        {"an operation the report knows no table for",
         {QStringLiteral("insert into op_cadoperacao (cod_operacao, descricao) values (999, 'Operação ''nova''')")},
         QStringLiteral("Atenção: A operação 999 - Operação 'nova' do cadastro de operações não tem tabela de "
                        "registros! Informe uma faixa de operações sem ela.")},
        {"an operation whose table the database lacks",
         {QStringLiteral("delete from op_cadoperacao where cod_operacao = 999"),
          QStringLiteral("drop table op_aplic_lig")},
         QStringLiteral("Atenção: A tabela OP_APLIC_LIG da operação 265 - Aplicação de Ligação não existe no banco "
                        "de dados da produção!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(execute(plant, c.statements));
        const BatchResult r = runBatch(plant, 31, march);
        // Both checks stop the run with exit 3, a message on standard error and no rows.
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), c.message);
        EXPECT_TRUE(r.rows.empty());
    }
    // A range without that operation still runs.
    const BatchResult r = runBatch(plant, 31, march + Sets{{"edtoperaini", "150"}, {"edtoperafim", "150"}});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
}

// ---------------------------------------------------------------- pending billing

// The rows of the pending-tires report: each tire with the group headers it stands under.
struct PendingRow {
    QString tire;
    QStringList groups; // the texts of the group headers above it, outer to inner
};

// Header rows keep a stack of the current groups, and each tire row takes a copy of that stack. A
// tire row is one with at least three cells whose first two cells are all digits; the tire code is
// the second cell.
std::vector<PendingRow> pendingRows(const BatchResult &r, int groupLevels)
{
    static const QRegularExpression header(QStringLiteral("^(Coletador|Cliente|Operação|Vendedor): "));
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    std::vector<PendingRow> out;
    QStringList groups;
    for (const QStringList &row : r.rows) {
        if (header.match(row.first()).hasMatch()) {
            const QString kind = row.first().section(u':', 0, 0);
            // a header of an outer group starts it again
            static const QStringList order = {QStringLiteral("Coletador"), QStringLiteral("Vendedor"),
                                              QStringLiteral("Cliente"), QStringLiteral("Operação")};
            // The rank comes from the order list, with Coletador outermost. A header removes every
            // group of equal or lower rank, so a stack of [Coletador: 2, Cliente: 5] that receives
            // Cliente: 7 becomes [Coletador: 2, Cliente: 7].
            while (!groups.isEmpty() && order.indexOf(groups.last().section(u':', 0, 0)) >= order.indexOf(kind))
                groups.removeLast();
            groups << row.first();
        } else if (row.size() >= 3 && number.match(row[0]).hasMatch() && number.match(row[1]).hasMatch()) {
            // Only the first groupLevels headers are kept, matching the number of header columns
            // the test expects for the grouping.
            out.push_back({row[1], groups.mid(0, groupLevels)});
        }
    }
    return out;
}

TEST_F(ProductionEndToEnd, PendingTiresPerKindAndGrouping)
{
    // The tires each kind of pending lists, with their collector, customer, operation and salesman.
    const QString base = QStringLiteral(
        "select p.cod_pneu, sep.codigo_pro || ' - ' || sep.nome_pro, trim(c.codigo_cli) || ' - ' || c.nome_cli, "
        "op.cod_operacao || ' - ' || op.descricao, v.codigo_ven || ' - ' || v.nome_ven "
        "from op_cadpneu p join op_entpneu e on e.cod_entrada = p.cod_entrada "
        "join clientes c on c.codigo_cli = e.cod_cli join op_cadoperacao op on op.cod_operacao = p.operacao "
        "join siestpro sep on sep.codigo_pro = e.cod_repre join vendedor v on v.codigo_ven = e.cod_vendedor "
        "join op_processo pro on pro.cod_processo = p.cod_processo join op_medida m on m.cod_medida = p.cod_medida "
        "join op_desenho d on d.cod_desenho = p.cod_desenho where ");
    // Indexed by the pending-kind radio value (0, 1 or 2) that the run is given.
    const QString kinds[] = {QStringLiteral("p.exp_sai = 'N' and p.operacao in (140, 350)"),
                             QStringLiteral("p.operacao not in (140, 350)"), QStringLiteral("p.exp_sai = 'N'")};
    struct Case {
        const char *what;
        int kind, grouping;
        Sets sets;
        QString where;
    };
    const Case cases[] = {
        {"billing, per collector", 0, 0, {}, QString()},
        {"production, per collector and customer", 1, 1, {}, QString()},
        {"not billed, per operation", 2, 2, {}, QString()},
        {"not billed, per salesman", 2, 3, {}, QString()},
        {"not billed, collectors 2 to 3 and a customer range",
         2,
         0,
         {{"edtColetIni", "2"}, {"edtColetFinal", "3"}, {"edtClienteIni", "2"}, {"edtClienteFim", "14"}},
         QStringLiteral("and cast(sep.codigo_pro as integer) between 2 and 3 "
                        "and cast(trim(c.codigo_cli) as integer) between 2 and 14")},
    };
    // Group headers per grouping: which columns of the expected rows they show.
    const std::vector<int> headers[] = {{1, 3}, {1, 2, 3}, {3}, {4, 3}};
    const QString headerKinds[] = {QStringLiteral("Coletador: "), QStringLiteral("Cliente: "),
                                   QStringLiteral("Operação: "), QStringLiteral("Vendedor: ")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = production(
            m_plant,
            base + kinds[c.kind] + QStringLiteral(" and e.dtentrada between '2020-01-01' and '2026-12-31' ") + c.where);
        ASSERT_FALSE(expected.empty());
        Sets sets = {{"edtDataEntIni", "01012020"},
                     {"edtDataFim", "31122026"},
                     {"gRadioTpPend", QString::number(c.kind)},
                     {"gRadioAgrup", QString::number(c.grouping)}};
        sets << c.sets;
        const BatchResult r = runBatch(m_plant, 37, sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const auto rows = pendingRows(r, int(headers[c.grouping].size()));
        std::map<QString, QStringList> shown;
        for (const PendingRow &p : rows)
            EXPECT_TRUE(shown.emplace(p.tire, p.groups).second) << "tire listed twice: " << p.tire.toStdString();
        std::map<QString, QStringList> want;
        for (const QStringList &e : expected) {
            QStringList groups;
            for (int col : headers[c.grouping])
                groups << headerKinds[col - 1] + e[col];
            want[e[0]] = groups;
        }
        EXPECT_EQ(shown, want);
        // The report's closing total must equal the number of rows the plain query returned.
        EXPECT_TRUE(std::any_of(r.rows.begin(), r.rows.end(), [&](const QStringList &row) {
            return row.contains(QStringLiteral("Total de Pendências do Relatório: %1").arg(expected.size()));
        }));
    }
}

TEST_F(ProductionEndToEnd, EmptyResultsShowTheMessageAndExit3)
{
    struct Case {
        const char *what;
        int number;
        Sets sets;
        QString message;
    };
    // The two reports word their empty-result messages differently, but both exit with 3.
    const Case cases[] = {
        {"daily operations of a period without operations",
         31,
         {{"cxdtdtdateini", "01012001"}, {"cxdtdtdatafim", "31012001"}},
         QStringLiteral("KavimRel: Nenhum Registro Encontrado")},
        {"pending tires of a period without entries",
         37,
         {{"edtDataEntIni", "01012001"}, {"edtDataFim", "31012001"}},
         QStringLiteral("Kavim: Nenhum registro encontrado!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, c.number, c.sets);
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), c.message);
        EXPECT_TRUE(r.rows.empty());
    }
}

} // namespace
