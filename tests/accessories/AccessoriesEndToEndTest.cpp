// The accessory reports end to end: the real program in batch mode on the tiny sample plant,
// filters entered as a user would, the exported CSV (or the prepared report, for colours)
// read back and compared with what the production database holds, queried here on its own.

#include "TiresPlant.h"

#include "platform/dbf/CodePage.h"
#include "platform/report/Prepared.h"

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kavim::test;
using namespace kavim::test::tires;

namespace {

// One run of the program: the exit status, the standard error and, depending on the format, either
// the CSV rows or the prepared report.
struct AccessoryRun {
    // Stays -1 when the process crashed or was killed.
    int exit = -1;
    QString err;
    std::vector<QStringList> rows;    // csv: the rows' non-empty cells
    kavim::report::PreparedReport fp; // fp: the prepared report
};

// The program in batch mode; `format` csv or fp; `today` fixes the program's clock's day.
AccessoryRun run(const PlantFolder &plant, int number, const Sets &sets, const char *format = "csv",
             const QString &today = QString())
{
    AccessoryRun r;
    // The output is named by report number and format, e.g. number 16 in csv gives acess16.csv in
    // the plant folder.
    const QString out = QDir(plant.dir).filePath(QStringLiteral("acess%1.%2").arg(number).arg(QLatin1String(format)));
    // Removed first, so a file left by an earlier case is never read back as this run's result.
    QFile::remove(out);
    QStringList args{QString::number(number), QStringLiteral("--home"), plant.dir};
    // Each filter becomes "--set name=value", as a user's entry in the window.
    for (const auto &s : sets)
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
    args << QStringLiteral("--export") << QLatin1String(format) + QLatin1Char(':') + out;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty `today` leaves the program on the machine's clock.
    if (!today.isEmpty())
        env.insert(QStringLiteral("KAVIM_TODAY"), today);
    p.setProcessEnvironment(env);
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), args);
    // After 240 s the process is killed, and its exit status below then reads -1.
    if (!p.waitForFinished(240000))
        p.kill();
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (QLatin1String(format) == QLatin1String("fp")) {
        // With no output file, `fp` stays empty, and the caller's comparisons fail on it.
        if (QFile::exists(out)) {
            QString error;
            EXPECT_TRUE(r.fp.load(out, &error)) << error.toStdString();
        }
        return r;
    }
    QFile f(out);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        // The export is read as Windows-1252 before being split at ';'.
        const QString text = kavim::dbf::CodePage::byName(u"cp1252")->decode(bytes.constData(), size_t(bytes.size()));
        for (const QStringList &line : parseCsv(text, u';')) {
            QStringList cells;
            // Blank cells are dropped, so every index the tests use (row[2], row.last()) counts
            // non-empty cells only.
            for (const QString &c : line)
                if (!c.trimmed().isEmpty())
                    cells << c.trimmed();
            if (!cells.isEmpty())
                r.rows.push_back(cells);
        }
    }
    return r;
}

// Whole-cell equality, after trimming.
bool anyCellIs(const std::vector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        if (row.contains(text))
            return true;
    return false;
}

// Substring match inside any cell.
bool anyCellContains(const std::vector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        for (const QString &c : row)
            if (c.contains(text))
                return true;
    return false;
}

// The accessory codes of the rows that start with "<code> - <description>".
QStringList accessoryHeads(const std::vector<QStringList> &rows)
{
    // One to five digits followed by " - " at the start of the first cell; "90001 - x" yields
    // "90001".
    static const QRegularExpression head(QStringLiteral("^(\\d{1,5}) - "));
    QStringList out;
    for (const QStringList &row : rows) {
        const auto m = head.match(row.first());
        if (m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

// The master rows of the scrapped list: accessory, product, scrapping date, reason, ...
std::vector<QStringList> scrappedRows(const AccessoryRun &r)
{
    // A master row has at least four non-empty cells, and its third one is a dd/mm/yyyy date.
    static const QRegularExpression date(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    std::vector<QStringList> out;
    for (const QStringList &row : r.rows)
        if (row.size() >= 4 && date.match(row[2]).hasMatch())
            out.push_back(row);
    return out;
}

class AccessoriesEndToEnd : public ::testing::Test {
protected:
    // Each test builds its own sample plant, so one test's runs cannot change another's data.
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

} // namespace

// ---------------------------------------------------------------- accessory register (16)

TEST_F(AccessoriesEndToEnd, RegisterListsAccessoriesWithTheirSizes)
{
    // A date range wide enough to keep the dates from filtering out any sample accessory.
    const Sets wide = {{"edtDtIni", "01012020"}, {"edtDtFim", "31122030"}};
    struct Case {
        const char *what;
        Sets sets;
        QString where; // accessories expected, over op_acessorios ac
        bool sizes;    // the fitting sizes are printed (expanded groups)
    };
    const Case cases[] = {
        {"the sample accessories, analytic",
         {{"edtaceini", "90001"}, {"edtacefim", "90008"}, {"radioTipoRelatorio", "0"}},
         QStringLiteral("ac.cod_aces between 90001 and 90008"),
         true},
        {"the same, synthetic: groups collapsed",
         {{"edtaceini", "90001"}, {"edtacefim", "90008"}, {"radioTipoRelatorio", "1"}},
         QStringLiteral("ac.cod_aces between 90001 and 90008"),
         false},
        {"one type in both combos",
         {{"comboTipoAcessorio", "2 - Inerlope"}, {"comboTipoAcessorioFim", "2 - Inerlope"}},
         QStringLiteral("ac.tipo_aces = 2"),
         true},
        {"a type in one combo only adds no condition",
         {{"edtaceini", "90001"}, {"edtacefim", "90004"}, {"comboTipoAcessorio", "3 - Saco de Ar"}},
         QStringLiteral("ac.cod_aces between 90001 and 90004"),
         true},
        {"a product code typed shorter than the item width",
         {{"edtprodini", "303"}, {"edtprodfim", "303"}},
         QStringLiteral("trim(ac.cod_item) = '303'"),
         true},
        {"a size range",
         {{"edtmedini", "1"}, {"edtmedfim", "1"}, {"edtaceini", "90001"}, {"edtacefim", "90008"}},
         QStringLiteral("ac.cod_aces between 90001 and 90008 and exists (select 1 from op_acesxmed x where "
                        "x.cod_aces = ac.cod_aces and x.cod_med = 1)"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AccessoryRun r = run(m_plant, 16, c.sets + wide);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // The expected list applies the case's condition, keeps only accessories that join to an
        // item and a type and have at least one fitting size, and sorts by code. Both the content
        // and the order are compared.
        const QStringList expected = column(production(
            m_plant, QStringLiteral("select ac.cod_aces from op_acessorios ac join item i on i.coditem = ac.cod_item "
                                    "join op_tpacessorio t on t.cod_tpaces = ac.tipo_aces where %1 and exists "
                                    "(select 1 from op_acesxmed x where x.cod_aces = ac.cod_aces) order by 1")
                         .arg(c.where)));
        // Guards against a condition that matches nothing, which would make the comparison pass
        // vacuously.
        ASSERT_FALSE(expected.isEmpty());
        QStringList shown = accessoryHeads(r.rows);
        EXPECT_EQ(shown, expected);
        // The fitting sizes of the first accessory, by description.
        const auto sizes =
            production(m_plant, QStringLiteral("select m.desc_medida from op_acesxmed x join op_medida m "
                                               "on m.cod_medida = x.cod_med where x.cod_aces = %1")
                                    .arg(expected.first()));
        ASSERT_FALSE(sizes.empty());
        // The first expected accessory's first size description appears as a whole cell exactly
        // when the groups are expanded.
        EXPECT_EQ(anyCellIs(r.rows, sizes.front()[0]), c.sizes);
    }
}

TEST_F(AccessoriesEndToEnd, SimplifiedRegisterShowsTheShareOfLifeLeft)
{
    const AccessoryRun r = run(m_plant, 16,
                           {{"edtDtIni", "01012020"},
                            {"edtDtFim", "31122030"},
                            {"edtaceini", "90001"},
                            {"edtacefim", "90007"},
                            {"radioTipoRelatorio", "2"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // (life - passes) / life, two decimals; a life of 0 has no share.
    const std::map<QString, QString> share = {{"90001", "16,67%"}, {"90002", "36,00%"},  {"90003", "25,00%"},
                                              {"90004", "44,44%"}, {"90005", "100,00%"}, {"90006", "65,00%"},
                                              {"90007", "-"}};
    int seen = 0;
    for (const QStringList &row : r.rows) {
        // The code is the first word of the first cell.
        const QString code = row.first().section(QLatin1Char(' '), 0, 0);
        const auto it = share.find(code);
        if (it == share.end())
            continue;
        ++seen;
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(row.last(), it->second) << row.join(QLatin1Char('|')).toStdString();
    }
    // A count above seven would mean a line per fitting size.
    EXPECT_EQ(seen, 7); // one line per accessory, not one per fitting size
    EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Relatório de Acessório (simplificado)")));
    EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Período: 01/01/2020 a 31/12/2030")));
}

// ---------------------------------------------------------------- scrapped accessories (46)

TEST_F(AccessoriesEndToEnd, ScrappedAccessoriesInAPeriod)
{
    const Sets march = {{"cxdtdtdateini", "01032025"}, {"cxdtdtdatefim", "31032025"}};
    struct Case {
        const char *what;
        Sets sets;
        QString where; // over op_acessorios ac
    };
    // "1 = 1" adds no condition, so every type in March is expected.
    const Case cases[] = {
        {"every type, without costs", {}, QStringLiteral("1 = 1")},
        {"envelopes only, with costs",
         {{"edtAcessorio_inicial", "1"}, {"edtAcessorio_Final", "1"}, {"grpCust", "1"}},
         QStringLiteral("ac.tipo_aces = 1")},
        {"an accessory range",
         {{"edtitemini", "90001"}, {"edtitemfim", "90006"}},
         QStringLiteral("ac.cod_aces between 90001 and 90006")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AccessoryRun r = run(m_plant, 46, march + c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // Listed: a known reason, scrapped in the period; by type, date and product.
        const QStringList expected = column(production(
            m_plant, QStringLiteral("select ac.cod_aces from op_acessorios ac join op_mot_sucat s on "
                                    "s.cod_mot_suc = ac.cod_mot_sucat where ac.dt_sucat between '2025-03-01' and "
                                    "'2025-03-31' and %1 order by ac.tipo_aces, ac.dt_sucat, ac.cod_item")
                         .arg(c.where)));
        ASSERT_FALSE(expected.isEmpty());
        QStringList shown;
        for (const QStringList &row : scrappedRows(r))
            shown << row.first().section(QLatin1Char(' '), 0, 0);
        // Ties (same type, day and product) may come in any order.
        QStringList want = expected;
        // Both lists are sorted because rows that tie on type, date and product may come in either
        // order.
        std::sort(shown.begin(), shown.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown, want);
        EXPECT_FALSE(shown.contains(QStringLiteral("90006"))); // its reason is not in the register
        // One count per type group, adding up to the rows listed.
        int counted = 0;
        // Each "Itens Sucateados:" label is followed by its group's count, and the counts must add
        // up to the listed rows.
        for (const QStringList &row : r.rows)
            for (int i = 0; i + 1 < row.size(); ++i)
                if (row[i] == QStringLiteral("Itens Sucateados:"))
                    counted += row[i + 1].toInt();
        EXPECT_EQ(counted, int(expected.size()));
    }
}

TEST_F(AccessoriesEndToEnd, ScrappedAccessoriesWithPassesAndCostPerPass)
{
    const AccessoryRun r = run(m_plant, 46,
                           {{"cxdtdtdateini", "01032025"},
                            {"cxdtdtdatefim", "31032025"},
                            {"edtitemini", "90001"},
                            {"edtitemfim", "90005"},
                            {"grpCust", "Sim"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // Passes (initial and recorded), cost of a pass, cost; no pass: no cost per pass.
    const std::map<QString, QStringList> expected = {{"90001", {"120,00", "10,00", "1.200,00"}},
                                                     {"90002", {"64,00", "7,50", "480,00"}},
                                                     {"90003", {"200,00", "3,25", "650,00"}},
                                                     {"90004", {"60,00", "5,00", "300,00"}},
                                                     {"90005", {"0,00", "-", "1.000,00"}}};
    int seen = 0;
    for (const QStringList &row : scrappedRows(r)) {
        const auto it = expected.find(row.first().section(QLatin1Char(' '), 0, 0));
        if (it == expected.end())
            continue;
        ++seen;
        SCOPED_TRACE(it->first.toStdString());
        // The last three cells are passes, cost per pass and cost.
        EXPECT_EQ(row.mid(row.size() - 3), it->second) << row.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(anyCellContains(r.rows, QStringLiteral("Periodo: 01/03/2025 a 31/03/2025")));
}

TEST_F(AccessoriesEndToEnd, NoRecordsMessages)
{
    // Both reports end with exit status 3 when empty, but word their message differently; the text
    // is compared exactly after trimming.
    struct Case {
        const char *what;
        int number;
        Sets sets;
        QString message; // standard error, exactly
    };
    const Case cases[] = {
        {"register: no accessory in the range",
         16,
         {{"edtaceini", "90008"}, {"edtacefim", "90008"}, {"edtDtIni", "01012020"}, {"edtDtFim", "31122030"}},
         QStringLiteral("Informação: Nenhum registro encontrado")},
        {"scrapped: nothing scrapped in the period",
         46,
         {{"cxdtdtdateini", "01012020"}, {"cxdtdtdatefim", "31012020"}},
         QStringLiteral("KavimRel: Nenhum Registro Encontrado")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AccessoryRun r = run(m_plant, c.number, c.sets);
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), c.message);
    }
}

// ---------------------------------------------------------------- accessories in use (12)

namespace {

// The colour of each tire code's text in the prepared report.
std::map<QString, QRgb> tireColours(const kavim::report::PreparedReport &fp)
{
    // Text items of five or more digits are tire codes. For a code printed twice, the later item's
    // colour is kept.
    static const QRegularExpression code(QStringLiteral("^\\d{5,}$"));
    std::map<QString, QRgb> out;
    for (const auto &page : fp.pages)
        for (const auto &item : page.items) {
            if (item.kind != kavim::report::PKind::Text)
                continue;
            const QString text = fp.text(item).toString().trimmed();
            if (code.match(text).hasMatch())
                out[text] = fp.styles[item.style].fontColor;
        }
    return out;
}

} // namespace

TEST_F(AccessoriesEndToEnd, AccessoriesInUseWithTheOldOnesInRed)
{
    // Tires mounted and not closed, with the day they were mounted.
    const auto open =
        production(m_plant, QStringLiteral("select mv.cod_pneu, mv.data, mv.numsaco from op_montavulca mv "
                                           "where not exists (select 1 from op_encautcla e where "
                                           "e.cod_pneu = mv.cod_pneu and e.reprocesso = mv.reprocesso) order by mv.cod_pneu"));
    ASSERT_GE(open.size(), 3u);
    // The last non-empty air bag in tire-code order; the assert below requires at least one.
    QString saco; // the air bag of the one tire that has one
    for (const QStringList &row : open)
        if (!row[2].isEmpty())
            saco = row[2];
    ASSERT_FALSE(saco.isEmpty());
    // The test machine's date. The program's day comes from KAVIM_TODAY, passed per case.
    const QDate today = QDate::currentDate(); // the plant's "now"
    const Sets wide = {{"edtIni", "01012020"}, {"edtFim", "31122030"}};
    struct Case {
        const char *what;
        Sets sets;
        QDate clock;  // the program's day
        QString only; // the one tire expected, or every open one
    };
    const Case cases[] = {
        {"every open cycle today", {}, today, {}},
        {"two days later every one is old", {}, today.addDays(2), {}},
        {"the air bag's range", {{"edtCodaIni", saco}, {"edtCodaFim", saco}, {"rgTpAces", "Saco de Ar"}}, today, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AccessoryRun r = run(m_plant, 12, c.sets + wide, "fp", c.clock.toString(Qt::ISODate));
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        std::map<QString, QRgb> expected;
        for (const QStringList &row : open) {
            // The air-bag case expects only the tires mounted with that bag; the others expect
            // every open tire.
            if (QLatin1String(c.what).startsWith(QLatin1String("the air bag")) && row[2] != saco)
                continue;
            // Red once more than a day has passed since the mounting day's midnight.
            const bool old = QDate::fromString(row[1], Qt::ISODate).daysTo(c.clock) >= 1;
            expected[row[0]] = old ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
        }
        EXPECT_EQ(tireColours(r.fp), expected);
        bool black = false, red = false;
        // Marks which of the two colours the expected map holds.
        for (const auto &[tire, colour] : expected)
            (colour == qRgb(0, 0, 0) ? black : red) = true;
        EXPECT_TRUE(red);
        if (c.clock == QDate::currentDate() && !QLatin1String(c.what).startsWith(QLatin1String("the air bag")))
            EXPECT_TRUE(black) << "a tire mounted today prints black";
    }
}

TEST_F(AccessoriesEndToEnd, AccessoriesInUseRowsAndTotals)
{
    const AccessoryRun r = run(m_plant, 12, {{"edtIni", "01012020"}, {"edtFim", "31122030"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The left join matches the vulcanisation at the tire's registered rework pass, so cod_auto is
    // empty when there is none.
    const auto open = production(
        m_plant, QStringLiteral("select mv.cod_pneu, v.cod_auto from op_montavulca mv join op_cadpneu p on "
                                "p.cod_pneu = mv.cod_pneu left join op_vulca v on v.cod_pneu = p.cod_pneu and "
                                "v.reprocesso = p.reprocesso where not exists (select 1 from op_encautcla e where "
                                "e.cod_pneu = mv.cod_pneu and e.reprocesso = mv.reprocesso) order by mv.cod_pneu"));
    QStringList shown;
    for (const QStringList &row : r.rows)
        if (QRegularExpression(QStringLiteral("^\\d{5,}$")).match(row.first()).hasMatch()) {
            shown << row.first();
            const auto it =
                std::find_if(open.begin(), open.end(), [&](const QStringList &o) { return o[0] == row.first(); });
            // Every listed tire must be an open one.
            ASSERT_NE(it, open.end());
            // Without a vulcanisation at the tire's pass the autoclave is "Não inserido!".
            EXPECT_EQ(row.contains(QStringLiteral("Não inserido!")), (*it)[1].isEmpty())
                << row.join(u'|').toStdString();
        }
    // Same tires, same order: by tire code.
    EXPECT_EQ(shown, column(open));
    // The grand total counts the open mountings.
    EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Total Geral de Pneus: %1").arg(open.size())));
    // A tire closed at one rework pass and mounted again at the next is in use again.
    const auto reopened = production(
        m_plant, QStringLiteral("select distinct mv.cod_pneu from op_montavulca mv where not exists (select 1 from "
                                "op_encautcla e where e.cod_pneu = mv.cod_pneu and e.reprocesso = mv.reprocesso) "
                                "and exists (select 1 from op_encautcla e where e.cod_pneu = mv.cod_pneu)"));
    ASSERT_FALSE(reopened.empty()) << "the sample plant holds a tire closed at one pass and mounted at the next";
    for (const QStringList &row : reopened)
        EXPECT_TRUE(shown.contains(row[0])) << row[0].toStdString();
}

// ---------------------------------------------------------------- accessory passes (32)

namespace {

// Passes per accessory in March 2025 as the database holds them: mountings whose
// vulcanisation at the same rework pass exists, accessories in service only.
std::map<QString, int> passesInMarch(const PlantFolder &plant)
{
    std::map<QString, int> out;
    // A mounting holds up to four accessories, one per column, and each filled column adds one
    // pass to that accessory.
    for (const char *column : {"numenv", "numiner", "numsaco", "numpro"})
        for (const QStringList &row : production(
                 plant, QStringLiteral("select a.cod_aces, count(*) from op_montavulca m join op_vulca v on "
                                       "v.cod_pneu = m.cod_pneu and v.reprocesso = m.reprocesso join op_acessorios a "
                                       "on a.cod_aces = m.%1 where a.cod_mot_sucat is null and m.data between "
                                       "'2025-03-01' and '2025-03-31' group by a.cod_aces")
                            .arg(QLatin1String(column))))
            out[row[0]] += row[1].toInt();
    return out;
}

} // namespace

TEST_F(AccessoriesEndToEnd, PassesPerAccessoryAndTheAverageDivisor)
{
    const std::map<QString, int> passes = passesInMarch(m_plant);
    ASSERT_FALSE(passes.empty());
    struct Case {
        const char *what;
        const char *ini, *fim;
        int divisor;
    };
    // The whole months between the dates, plus one unless they are exactly 61 days apart.
    const Case cases[] = {{"one month", "01032025", "31032025", 1},
                          {"exactly 61 days", "01022025", "03042025", 2},
                          {"88 days", "01022025", "30042025", 3}};
    // The report prints Brazilian numbers, e.g. "2,50".
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AccessoryRun r =
            run(m_plant, 32, {{"chTodos", "1"}, {"grpValores", "Sim"}, {"dtDtIni", c.ini}, {"dtDtFim", c.fim}});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Dividendo da média: %1").arg(c.divisor)));
        std::map<QString, int> shown;
        int total = 0;
        for (const QStringList &row : r.rows) {
            // The code is the text before " - " in the first cell.
            const QString code = row.first().section(QStringLiteral(" - "), 0, 0);
            // Short rows and accessories without passes in March (headers, totals) are skipped.
            if (row.size() < 5 || !passes.count(code))
                continue;
            // Accessory, life, average, passes, ...: the average is the passes over the divisor,
            // to two decimals as the database divides (cut, not rounded).
            shown[code] = row[3].toInt();
            // The integer division cuts: 5 passes over a divisor of 3 gives 500 / 3 = 166, printed
            // "1,66" where rounding would give "1,67".
            EXPECT_EQ(row[2], br.toString(double(row[3].toInt() * 100 / c.divisor) / 100.0, 'f', 2))
                << row.join(u'|').toStdString();
            total += row[3].toInt();
        }
        // Every accessory with passes is listed with exactly the database's count, and no other
        // accessory is.
        EXPECT_EQ(shown, passes);
        int expectedTotal = 0;
        for (const auto &[code, n] : passes)
            expectedTotal += n;
        EXPECT_EQ(total, expectedTotal);
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Nº de Passadas: %1").arg(expectedTotal)));
    }
}

TEST_F(AccessoriesEndToEnd, PassesSyntheticAndMonthlyViews)
{
    const std::map<QString, int> passes = passesInMarch(m_plant);
    int total = 0;
    for (const auto &[code, n] : passes)
        total += n;
    const Sets march = {{"dtDtIni", "01032025"}, {"dtDtFim", "31032025"}};
    const AccessoryRun synthetic = run(m_plant, 32, Sets{{"chTodos", "1"}, {"grpRadioTpRel", "Sintético"}} + march);
    ASSERT_EQ(synthetic.exit, 0) << synthetic.err.toStdString();
    EXPECT_TRUE(anyCellIs(synthetic.rows, QStringLiteral("Nº de Passadas: %1").arg(total)));
    EXPECT_TRUE(anyCellContains(synthetic.rows, QStringLiteral("Movimentação dos Acessórios Sintético")));

    // The monthly cross table counts every mounting of an accessory in service, vulcanised or not.
    int mountings = 0;
    for (const char *column : {"numenv", "numiner", "numsaco", "numpro"})
        mountings += production(m_plant, QStringLiteral("select count(*) from op_montavulca m join op_acessorios a on "
                                                        "a.cod_aces = m.%1 where a.cod_mot_sucat is null and m.data "
                                                        "between '2025-03-01' and '2025-03-31'")
                                             .arg(QLatin1String(column)))[0][0]
                         .toInt();
    const AccessoryRun monthly = run(m_plant, 32, Sets{{"chTodos", "1"}, {"grpRadioTpRel", "Mensal"}} + march);
    ASSERT_EQ(monthly.exit, 0) << monthly.err.toStdString();
    // The monthly cross table ends in a "Grand Total" row whose last cell is the period's total.
    const auto grand = std::find_if(monthly.rows.begin(), monthly.rows.end(), [](const QStringList &row) {
        return row.first() == QStringLiteral("Grand Total");
    });
    ASSERT_NE(grand, monthly.rows.end());
    EXPECT_EQ(grand->last().toInt(), mountings);
    // March shows up as the column "03-MAR".
    EXPECT_TRUE(anyCellIs(monthly.rows, QStringLiteral("03-MAR")));
}
