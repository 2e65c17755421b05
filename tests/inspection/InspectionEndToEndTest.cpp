// The inspection registers, the tires with observations of the initial examination, the
// autoclave cycles and the tires not closed in vulcanization, end to end: the real program in
// batch mode on the tiny sample plant, filters entered as a user would, the exported CSV (or the
// prepared report, for colours) read back and compared with what the production database
// holds, queried here on its own.

#include "TiresPlant.h"

#include "platform/report/Prepared.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace kavim::test;
using namespace kavim::test::tires;

namespace {

// The outcome of one batch run. exit holds the program's exit code, or -1 when it did not end
// normally. rows is filled only by csv runs and fp only by fp runs; the other stays empty.
struct InspRun {
    int exit = -1;
    QString err;
    std::vector<QStringList> rows;    // csv: the rows' non-empty cells, trimmed
    kavim::report::PreparedReport fp; // fp: the prepared report
};

// The program in batch mode; `format` csv or fp; `today` (yyyy-mm-dd) fixes the program's day.
InspRun run(const PlantFolder &plant, int number, const Sets &sets, const char *format = "csv",
            const QString &today = QString())
{
    InspRun r;
    // The export is named after report and format, e.g. report 36 as csv gives insp36.csv in the
    // plant folder. It is removed first so a file left by an earlier run is never read back when
    // this run writes nothing.
    const QString out = QDir(plant.dir).filePath(QStringLiteral("insp%1.%2").arg(number).arg(QLatin1String(format)));
    QFile::remove(out);
    QStringList args{QString::number(number), QStringLiteral("--home"), plant.dir};
    // Each filter pair becomes --set name=value, passed in the Sets' order, so a field given twice
    // reaches the program twice, last value last.
    for (const auto &s : sets)
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
    args << QStringLiteral("--export") << QLatin1String(format) + QLatin1Char(':') + out;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KAVIM_TODAY is added only when a day is asked for; otherwise the child gets the environment
    // unchanged.
    if (!today.isEmpty())
        env.insert(QStringLiteral("KAVIM_TODAY"), today);
    p.setProcessEnvironment(env);
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), args);
    // At most four minutes; a run still going then is killed rather than left to hang the suite.
    if (!p.waitForFinished(240000))
        p.kill();
    // Anything but a normal exit maps to -1, which never equals the 0 or 3 the tests expect.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    // For fp the prepared report is loaded only if the program wrote one; a missing file leaves fp
    // empty and the test judges by exit.
    if (QLatin1String(format) == QLatin1String("fp")) {
        QString error;
        if (QFile::exists(out))
            EXPECT_TRUE(r.fp.load(out, &error)) << error.toStdString();
        return r;
    }
    // Blank cells are dropped and the rest trimmed, e.g. a line ",12345,, x ," becomes [12345, x].
    // A line with no text left is dropped, so every kept row has a first cell.
    for (const QStringList &line : readExportedCsv(out)) {
        QStringList cells;
        for (const QString &c : line)
            if (!c.trimmed().isEmpty())
                cells << c.trimmed();
        if (!cells.isEmpty())
            r.rows.push_back(cells);
    }
    return r;
}

// True when some row holds a cell equal to text exactly; a cell that only contains text does not
// count.
bool anyCellIs(const std::vector<QStringList> &rows, const QString &text)
{
    for (const QStringList &row : rows)
        if (row.contains(text))
            return true;
    return false;
}

// The rows whose first cell matches `pattern`.
std::vector<QStringList> rowsStarting(const std::vector<QStringList> &rows, const QString &pattern)
{
    // The pattern is not anchored by this function, so callers write ^ and $ themselves.
    const QRegularExpression re(pattern);
    std::vector<QStringList> out;
    for (const QStringList &row : rows)
        if (re.match(row.first()).hasMatch())
            out.push_back(row);
    return out;
}

// Every cell that starts with `prefix`, in order.
QStringList cellsStarting(const std::vector<QStringList> &rows, const QString &prefix)
{
    // Cells are gathered across all rows in reading order, so a header repeated on a later page
    // appears again.
    QStringList out;
    for (const QStringList &row : rows)
        for (const QString &c : row)
            if (c.startsWith(prefix))
                out << c;
    return out;
}

// The font colour of each tire code's text in a prepared report.
std::map<QString, QRgb> tireColours(const kavim::report::PreparedReport &fp)
{
    // Only texts of five or more digits count as tire codes, so counts, totals and dates are
    // skipped. A code printed twice keeps the colour of its last occurrence.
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

// Turns year-month-day into day/month/year with slashes, the form the program prints and the
// filter fields accept. An unparsable input gives an empty string.
QString br(const QString &isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
}

// Each test gets the sample plant from tinyPlant; a test that deletes rows works on
// copyOfTinyPlant in its own scratch directory instead.
class InspectionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

} // namespace

// ---------------------------------------------------------------- the three register listings

TEST_F(InspectionEndToEnd, RegisterListingsShowTheRangeAsked)
{
    struct Case {
        const char *what;
        int number;
        Sets sets;
        // The query run on the production database; its rows, as text cells, are what the
        // listing's lines must equal.
        QString expectedSql; // the rows as the listing prints them, one text per row
        // When false, the listing has no order of its own, so both sides are sorted before
        // comparing.
        bool ordered;
    };
    const Case cases[] = {
        {"damages, a range",
         36,
         {{"btncodini", "3"}, {"btncodfim", "7"}},
         QStringLiteral(
             "select cod_dano || ' - ' || desc_dano, causa_dano from op_dano where cod_dano between 3 and 7"),
         false},
        {"damages, every one",
         36,
         {},
         QStringLiteral("select cod_dano || ' - ' || desc_dano, causa_dano from op_dano"),
         false},
        {"defects, a range, by code",
         34,
         {{"btncodini", "2"}, {"btncodfim", "5"}},
         QStringLiteral("select cod_defeito || '  -', desc_def from op_defexameinter where cod_defeito between 2 and 5 "
                        "order by cod_defeito"),
         true},
        {"defects, every one, by code",
         34,
         {},
         QStringLiteral("select cod_defeito || '  -', desc_def from op_defexameinter order by cod_defeito"),
         true},
        {"non-conformities, both ranges",
         35,
         {{"btncodini", "1"}, {"btncodfim", "6"}, {"btnopeini", "270"}, {"btnopefim", "290"}},
         QStringLiteral("select n.cod_nconf || ' - ' || n.desc_nconf, n.causa, o.cod_operacao || ' - ' || o.descricao "
                        "from op_nconf n join op_cadoperacao o on o.cod_operacao = n.cod_operacao "
                        "where n.cod_nconf between 1 and 6 and o.cod_operacao between 270 and 290 "
                        "order by n.cod_nconf"),
         true},
        {"non-conformities, codes only",
         35,
         {{"btncodini", "2"}, {"btncodfim", "4"}},
         QStringLiteral("select n.cod_nconf || ' - ' || n.desc_nconf, n.causa, o.cod_operacao || ' - ' || o.descricao "
                        "from op_nconf n join op_cadoperacao o on o.cod_operacao = n.cod_operacao "
                        "where n.cod_nconf between 2 and 4 order by n.cod_nconf"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InspRun r = run(m_plant, c.number, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        std::vector<QStringList> expected = production(m_plant, c.expectedSql);
        ASSERT_FALSE(expected.empty());
        // Listing lines start with a code and a dash, e.g. "3 - ..." or "2  -" with the dash last.
        // Headers, company line and totals do not match.
        std::vector<QStringList> shown = rowsStarting(r.rows, QStringLiteral("^\\d+ +-( |$)"));
        if (!c.ordered) { // no order of its own: the database's
            std::sort(expected.begin(), expected.end());
            std::sort(shown.begin(), shown.end());
        }
        EXPECT_EQ(shown, expected);
        // Every listing carries the company header, whatever the filter.
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Empresa: Reformadora de Pneus São Miguel Ltda.")));
    }
}

TEST_F(InspectionEndToEnd, EmptyRegistersGiveTheirMessages)
{
    // Every code typed is checked against the register, so only an empty register is empty.
    ScratchDir scratch;
    QString error;
    const PlantFolder plant = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Emptying both registers in the copy makes listings 36 and 34 run over tables with no rows.
    ASSERT_TRUE(
        execute(plant, {QStringLiteral("delete from op_dano"), QStringLiteral("delete from op_defexameinter")}));
    const InspRun damages = run(plant, 36, {});
    // Exit 3 is the no-records outcome; the dialog's text goes to standard error and is compared
    // after trimming.
    EXPECT_EQ(damages.exit, 3);
    EXPECT_EQ(damages.err.trimmed(), QStringLiteral("KavimRel: Nennhum Regitro Encontrado"));
    // The defects' listing says nothing and writes nothing.
    const InspRun defects = run(plant, 34, {});
    EXPECT_NE(defects.exit, 0);
    EXPECT_TRUE(defects.rows.empty());
    // The case-insensitive search keeps any no-records message out of the defects' output.
    EXPECT_FALSE(defects.err.contains(QStringLiteral("Registro"), Qt::CaseInsensitive)) << defects.err.toStdString();
}

TEST_F(InspectionEndToEnd, NoRecordsMessages)
{
    // A tire every one of whose vulcanization passes has a closing record. The inner query looks
    // for a pass of the same tire without one, and none may exist. Filtering report 29 to this
    // tire alone must therefore find nothing.
    const auto closed =
        column(production(m_plant, QStringLiteral("select first 1 v.cod_pneu from op_vulca v join op_encautcla e on "
                                                  "e.cod_pneu = v.cod_pneu and e.reprocesso = v.reprocesso "
                                                  "where not exists (select 1 from op_vulca v2 left join op_encautcla "
                                                  "e2 on e2.cod_pneu = v2.cod_pneu and e2.reprocesso = v2.reprocesso "
                                                  "where v2.cod_pneu = v.cod_pneu and e2.cod_pneu is null)")));
    // A tire with none of its three observation codes, so report 39 filtered to it alone is empty.
    const auto noObservation = column(production(
        m_plant, QStringLiteral("select first 1 cod_pneu from op_cadpneu where cod_obs1 is null and cod_obs2 is null "
                                "and cod_obs3 is null")));
    // The sample plant must hold one tire of each kind, or the cases below have nothing to filter
    // on.
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(noObservation.size(), 1u);
    struct Case {
        const char *what;
        int number;
        Sets sets;
        QString message; // standard error: the run's one dialog
    };
    // Each report words its message differently, so each is compared in full.
    const Case cases[] = {
        {"non-conformities of another operation",
         35,
         {{"btncodini", "1"}, {"btncodfim", "1"}, {"btnopeini", "290"}, {"btnopefim", "290"}},
         QStringLiteral("KavimRel: Nenhum Registro Encontrado")},
        {"observations: a tire without any",
         39,
         {{"edtCodPIni", noObservation[0]}, {"edtCodPFim", noObservation[0]}},
         QStringLiteral("KavimRel: Nenum registro encontrado!")},
        {"cycles: none in the period",
         33,
         {{"edtDtRodadaIni", "01012001"}, {"edtDtRodadaFim", "31012001"}},
         QStringLiteral("Kavim: Nenhum registro encontrado!")},
        {"not closed: a tire closed at every pass",
         29,
         {{"edtCodPini", closed[0]}, {"edtCodPfim", closed[0]}, {"dtIni", "01012001"}, {"dtFim", "31122099"}},
         QStringLiteral("Kavim: Nenhum registro encontrado !")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InspRun r = run(m_plant, c.number, c.sets);
        // A no-records run writes no export rows at all.
        EXPECT_TRUE(r.rows.empty());
        EXPECT_EQ(r.exit, 3) << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.message);
    }
}

// ---------------------------------------------------------------- observations at the initial examination (39)

namespace {

// The observations as the report joins them: the first, or "-" when it is missing; then
// " - " and each further one present.
QString joinedObservations(const QStringList &codes, const std::map<QString, QString> &descriptions)
{
    // Worked example: codes ["", "A", "B"] give "- - A : descA - B : descB". The first slot prints
    // "-" when empty; later slots are simply skipped. codes needs three entries, and every
    // non-empty code needs a description, or at() throws.
    QString out =
        codes[0].isEmpty() ? QStringLiteral("-") : codes[0] + QStringLiteral(" : ") + descriptions.at(codes[0]);
    for (int i = 1; i < 3; ++i)
        if (!codes[i].isEmpty())
            out += QStringLiteral(" - ") + codes[i] + QStringLiteral(" : ") + descriptions.at(codes[i]);
    return out;
}

} // namespace

TEST_F(InspectionEndToEnd, TiresWithObservationsPerCustomer)
{
    std::map<QString, QString> descriptions;
    // Observation code to description, for building the joined text the report prints.
    for (const QStringList &row : production(m_plant, QStringLiteral("select cod_obs, desc_obs from op_obsexameini")))
        descriptions[row[0]] = row[1];
    // Tires with at least one observation, ordered by customer then tire, as the report groups
    // them. Columns: tire, customer, entry day, three observation codes, size text, recap number,
    // nucleus text.
    const auto observed = production(
        m_plant, QStringLiteral("select p.cod_pneu, trim(e.cod_cli), e.data, p.cod_obs1, p.cod_obs2, p.cod_obs3, "
                                "p.cod_medida || ' - ' || m.desc_medida, p.numrecape, "
                                "p.cod_nucleo || ' - ' || n.descricao "
                                "from op_cadpneu p join op_entpneu e on e.cod_entrada = p.cod_entrada "
                                "join op_medida m on m.cod_medida = p.cod_medida "
                                "join nucleos n on n.cod_nucleo = p.cod_nucleo "
                                "where coalesce(p.cod_obs1, p.cod_obs2, p.cod_obs3) is not null "
                                "order by e.cod_cli, p.cod_pneu"));
    ASSERT_GE(observed.size(), 3u);
    // The sample plant must cover a missing first observation and a full set, so both branches of
    // joinedObservations are exercised.
    bool onlySecond = false, allThree = false;
    for (const QStringList &t : observed) {
        onlySecond = onlySecond || (t[3].isEmpty() && !t[4].isEmpty());
        allThree = allThree || (!t[3].isEmpty() && !t[4].isEmpty() && !t[5].isEmpty());
    }
    EXPECT_TRUE(onlySecond) << "the sample plant holds a tire with only its second observation";
    EXPECT_TRUE(allThree) << "the sample plant holds a tire with three observations";
    const QStringList &first = observed.front();
    // The entry day in the printed form, used both as filter input and as the expected period
    // text.
    const QString day = br(first[2]);

    struct Case {
        const char *what;
        Sets sets;
        // Which observed tires the filter must leave in the report.
        std::function<bool(const QStringList &)> keep;
        QString period; // the header's period line
    };
    // With no date filter the period line prints only its label and dash.
    const Case cases[] = {
        {"every tire with observations", {}, [](const QStringList &) { return true; }, QStringLiteral("Periodo:  -")},
        {"one customer",
         {{"edtCliIni", first[1]}, {"edtCliFim", first[1]}},
         [&](const QStringList &t) { return t[1] == first[1]; },
         QStringLiteral("Periodo:  -")},
        {"one entry day",
         {{"edtDataIni", day}, {"edtDataFim", day}},
         [&](const QStringList &t) { return t[2] == first[2]; },
         QStringLiteral("Periodo: %1 a %1").arg(day)},
        {"an emptied start date empties the end date and drops the period",
         {{"edtDataIni", day}, {"edtDataIni", ""}},
         [](const QStringList &) { return true; },
         QStringLiteral("Periodo:  -")},
        {"a tire range",
         {{"edtCodPIni", first[0]}, {"edtCodPFim", first[0]}},
         [&](const QStringList &t) { return t[0] == first[0]; },
         QStringLiteral("Periodo:  -")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InspRun r = run(m_plant, 39, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        std::vector<QStringList> expected;
        QStringList customers;
        for (const QStringList &t : observed)
            if (c.keep(t)) {
                // One expected row per kept tire, in the cells the export shows: tire, size, recap
                // number, entry day, joined observations and nucleus.
                expected.push_back({t[0], t[6], t[7], br(t[2]), joinedObservations(t.mid(3, 3), descriptions), t[8]});
                // observed is sorted by customer, so comparing with the last one collected lists
                // each customer once, in print order.
                if (customers.isEmpty() || customers.last() != t[1])
                    customers << t[1];
            }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(rowsStarting(r.rows, QStringLiteral("^\\d{5,}$")), expected);
        // One group per customer, each with its own total, and the grand total.
        QStringList groups = cellsStarting(r.rows, QStringLiteral("Cliente: "));
        // std::unique removes only adjacent repeats, which is exactly a group header reprinted at
        // the top of the next page.
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end()); // headers reprinted on a new page
        ASSERT_EQ(groups.size(), customers.size());
        for (int i = 0; i < customers.size(); ++i)
            EXPECT_TRUE(groups[i].startsWith(QStringLiteral("Cliente: %1 - ").arg(customers[i])))
                << groups[i].toStdString();
        const QStringList totals = cellsStarting(r.rows, QStringLiteral("Total de Pneus: "));
        // One total per customer group plus the grand total, which comes last and counts every
        // tire.
        ASSERT_EQ(totals.size(), customers.size() + 1);
        EXPECT_EQ(totals.last(), QStringLiteral("Total de Pneus: %1").arg(expected.size()));
        EXPECT_TRUE(anyCellIs(r.rows, c.period)) << c.period.toStdString();
    }
}

// ---------------------------------------------------------------- autoclave cycles (33)

TEST_F(InspectionEndToEnd, AutoclaveCyclesWithTheirTires)
{
    // The days that hold cycles, and the cycles of the plant, each with its tires mounted at
    // the vulcanization's own pass.
    const auto days = column(production(m_plant, QStringLiteral("select distinct data from op_iniauto order by 1")));
    // Two cycle days are needed: the last day and the day before it among days with cycles.
    ASSERT_GE(days.size(), 2);
    const QString last = days.last(), before = days[days.size() - 2];
    // Autoclaves that have started at least one cycle, for the autoclave filter.
    const auto autoclaves = column(production(m_plant, QStringLiteral("select distinct cod_auto from op_vulca "
                                                                      "where iniciado is not null order by 1")));
    ASSERT_FALSE(autoclaves.isEmpty());
    struct Case {
        const char *what;
        Sets sets;
        QString where; // over op_vulca v, op_iniauto i
        // Header lines for the round and vulcanization periods; the one not filtered shows its
        // label only.
        QString period, periodV;
    };
    const Case cases[] = {
        {"the last day's cycles",
         {{"edtDtRodadaIni", br(last)}, {"edtDtRodadaFim", br(last)}},
         QStringLiteral("i.data = '%1'").arg(last),
         QStringLiteral("Período da rodada: %1 a %1").arg(br(last)),
         QStringLiteral("Período de vulcanização:")},
        {"vulcanized on the day before, one autoclave",
         {{"edtDtVulcaIni", br(before)},
          {"edtDtVulcaFim", br(before)},
          {"edtAutoIni", autoclaves[0]},
          {"edtAutoFim", autoclaves[0]}},
         QStringLiteral("v.data = '%1' and v.cod_auto = %2").arg(before, autoclaves[0]),
         QStringLiteral("Período da rodada:"),
         QStringLiteral("Período de vulcanização: %1 a %1").arg(br(before))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InspRun r = run(m_plant, 33, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // Tires of the matching cycles, joined to the mounting record of the same pass. The last
        // column counts the cycle's end records, where 0 marks an open cycle. Ordered by cycle,
        // process and order number, the order the report prints.
        const auto tires = production(
            m_plant,
            QStringLiteral("select i.cod_ini, v.cod_pneu, p.cod_processo, v.num_ordem, pr.desc_processo, "
                           "(select count(*) from op_encauto_t t where t.cod_ini = i.cod_ini) "
                           "from op_vulca v join op_iniauto i on i.cod_ini = v.iniciado "
                           "join op_montavulca mv on mv.cod_pneu = v.cod_pneu and mv.reprocesso = v.reprocesso "
                           "join op_cadpneu p on p.cod_pneu = v.cod_pneu "
                           "join op_processo pr on pr.cod_processo = p.cod_processo where %1 "
                           "order by 1, 3, 4")
                .arg(c.where));
        ASSERT_FALSE(tires.empty());
        // The tires in the order printed, under the header of their cycle.
        QStringList expected, shown;
        int recapes = 0;
        QSet<QString> openCycles;
        for (const QStringList &t : tires) {
            expected << t[0] + QLatin1Char('/') + t[1];
            // The comparison adds 1 for each RECAPE tire and 0 otherwise.
            recapes += t[4] == QLatin1String("RECAPE");
            if (t[5] == QLatin1String("0"))
                openCycles << t[0];
        }
        // Only the last day's case is required to include an open cycle.
        if (QLatin1String(c.what) == QLatin1String("the last day's cycles"))
            EXPECT_FALSE(openCycles.isEmpty()) << "the sample plant holds a cycle still open";
        QString cycle;
        static const QRegularExpression head(QStringLiteral("^Nº Rodada: (\\d+)$"));
        for (const QStringList &row : r.rows) {
            const auto m = head.match(row.first());
            if (m.hasMatch()) {
                cycle = m.captured(1);
                // A cycle without its end record has no end date, time or user.
                const bool open = openCycles.contains(cycle);
                // The exact cell "Dt. Fim:" is the bare label with no value after it. It must
                // appear for open cycles and for no closed one.
                EXPECT_EQ(row.contains(QStringLiteral("Dt. Fim:")), open) << row.join(u'|').toStdString();
            } else if (row.first().startsWith(QStringLiteral("Usr. Início:"))) {
                EXPECT_EQ(row.contains(QStringLiteral("Usr. Fim:")), openCycles.contains(cycle))
                    << row.join(u'|').toStdString();
            } else if (QRegularExpression(QStringLiteral("^\\d{5,}$")).match(row.first()).hasMatch()) {
                shown << cycle + QLatin1Char('/') + row.first();
            }
        }
        EXPECT_EQ(shown, expected);
        // Tires of these cycles without a mounting record at their pass are left out.
        for (const QString &tire : column(production(
                 m_plant, QStringLiteral("select v.cod_pneu from op_vulca v join op_iniauto i on i.cod_ini = "
                                         "v.iniciado where %1 and not exists (select 1 from op_montavulca mv where "
                                         "mv.cod_pneu = v.cod_pneu and mv.reprocesso = v.reprocesso)")
                              .arg(c.where))))
            EXPECT_FALSE(anyCellIs(r.rows, tire)) << tire.toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, c.period)) << c.period.toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, c.periodV)) << c.periodV.toStdString();
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Totalizador Geral de Pneus por rodada: %1").arg(tires.size())));
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Total Geral de Recapes: %1").arg(recapes)));
        // Repairs are the rest, e.g. 5 tires of which 2 are RECAPE give 3.
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Total Geral de Consertos: %1").arg(int(tires.size()) - recapes)));
    }
}

TEST_F(InspectionEndToEnd, AutoclaveCyclesPrintRevulcanizedTiresRed)
{
    // A tire vulcanized again at a later pass prints red there; at its first pass, and every
    // tire vulcanized once, black.
    const auto rows = production(
        m_plant, QStringLiteral("select v.cod_pneu, v.reprocesso, (select count(*) from op_vulca x where x.cod_pneu = "
                                "v.cod_pneu), i.data from op_vulca v join op_iniauto i on i.cod_ini = v.iniciado "
                                "join op_montavulca mv on mv.cod_pneu = v.cod_pneu and mv.reprocesso = v.reprocesso "
                                "where v.reprocesso > 0 order by i.data desc"));
    // Passes after rework with a mounting record, newest day first; the newest day is the one run.
    ASSERT_FALSE(rows.empty()) << "the sample plant holds a tire vulcanized again after rework";
    const QString day = rows.front()[3];
    const InspRun r = run(m_plant, 33, {{"edtDtRodadaIni", br(day)}, {"edtDtRodadaFim", br(day)}}, "fp");
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    std::map<QString, QRgb> expected;
    for (const QStringList &t : production(
             m_plant, QStringLiteral("select v.cod_pneu, v.reprocesso, (select count(*) from op_vulca x where "
                                     "x.cod_pneu = v.cod_pneu) from op_vulca v join op_iniauto i on i.cod_ini = "
                                     "v.iniciado join op_montavulca mv on mv.cod_pneu = v.cod_pneu and mv.reprocesso = "
                                     "v.reprocesso where i.data = '%1'")
                          .arg(day)))
        expected[t[0]] = t[1].toInt() > 0 && t[2].toInt() > 1 ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    // The maps must be equal, so no other tire code may print and each colour must match.
    EXPECT_EQ(tireColours(r.fp), expected);
    // The tire that picked the day must itself print red.
    EXPECT_EQ(expected[rows.front()[0]], qRgb(255, 0, 0));
}

// ---------------------------------------------------------------- tires not closed in vulcanization (29)

TEST_F(InspectionEndToEnd, TiresNotClosedWithTheirOpenDays)
{
    // Passes with no closing record for that same pass, ordered by autoclave, tire, date and time,
    // the order the report prints.
    const auto open = production(
        m_plant, QStringLiteral("select v.cod_pneu, v.cod_auto, v.data from op_vulca v where not exists (select 1 "
                                "from op_encautcla e where e.cod_pneu = v.cod_pneu and e.reprocesso = v.reprocesso) "
                                "order by v.cod_auto, v.cod_pneu, v.data, v.hora"));
    ASSERT_GE(open.size(), 2u);
    // A tire closed at one pass and vulcanized again at the next is open until that pass closes.
    const QStringList reopened = column(production(
        m_plant, QStringLiteral("select v.cod_pneu from op_vulca v where not exists (select 1 from op_encautcla e "
                                "where e.cod_pneu = v.cod_pneu and e.reprocesso = v.reprocesso) and exists (select 1 "
                                "from op_encautcla e where e.cod_pneu = v.cod_pneu)")));
    // The sample plant must hold a tire with a closing record at one pass and an open later pass.
    ASSERT_FALSE(reopened.isEmpty()) << "the sample plant holds a tire closed at pass 0 and open at pass 1";
    // A period wide enough that only the day and the autoclave filter decide what prints.
    const Sets wide = {{"dtIni", "01012001"}, {"dtFim", "31122099"}};
    struct Case {
        const char *what;
        Sets sets;
        QDate today;
        QString autoclave; // only this one, or every autoclave
    };
    QDate latest;
    // latest starts invalid, which compares below any valid date, so the first open pass sets it.
    for (const QStringList &t : open)
        latest = std::max(latest, QDate::fromString(t[2], Qt::ISODate));
    // The days open depend on the program's day, fixed through KAVIM_TODAY relative to the latest
    // vulcanization.
    const Case cases[] = {
        {"on the day of the latest vulcanization", wide, latest, {}},
        {"a day later: old and new side by side", wide, latest.addDays(1), {}},
        {"two days later", wide, latest.addDays(2), {}},
        {"one autoclave", Sets{{"edtAutoIni", open.back()[1]}, {"edtAutoFim", open.back()[1]}} + wide, latest,
         open.back()[1]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString today = c.today.toString(Qt::ISODate);
        const InspRun r = run(m_plant, 29, c.sets, "csv", today);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // Colours need the prepared report, so the same filter runs a second time as fp.
        const InspRun colours = run(m_plant, 29, c.sets, "fp", today);
        ASSERT_EQ(colours.exit, 0) << colours.err.toStdString();
        QStringList expected, shown;
        std::map<QString, QRgb> red;
        for (const QStringList &t : open) {
            if (!c.autoclave.isEmpty() && t[1] != c.autoclave)
                continue;
            // Days open run from the vulcanization date to today, e.g. vulcanized on the latest
            // day: today +1 gives 1 (black), +2 gives 2 (red).
            const qint64 days = QDate::fromString(t[2], Qt::ISODate).daysTo(c.today);
            expected << QStringLiteral("%1 %2 %3").arg(t[0], br(t[2])).arg(days);
            red[t[0]] = days > 1 ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
        }
        static const QRegularExpression date(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
        for (const QStringList &row : rowsStarting(r.rows, QStringLiteral("^\\d{5,}$"))) {
            // The date cell is found by its pattern rather than its position; the days count is
            // the row's last cell.
            const auto at =
                std::find_if(row.begin(), row.end(), [](const QString &c) { return date.match(c).hasMatch(); });
            shown << QStringLiteral("%1 %2 %3").arg(row.first(), at == row.end() ? QString() : *at, row.last());
        }
        EXPECT_EQ(shown, expected);
        // Without an autoclave filter, every tire with a later open pass must print, even though
        // an earlier pass of it is closed.
        if (c.autoclave.isEmpty())
            for (const QString &tire : reopened)
                EXPECT_TRUE(anyCellIs(r.rows, tire)) << tire.toStdString();
        EXPECT_EQ(tireColours(colours.fp), red);
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Totalizador de Pneus: %1").arg(expected.size())));
        // The header prints the wide period as entered, in day/month/year form.
        EXPECT_TRUE(anyCellIs(r.rows, QStringLiteral("Periodo: 01/01/2001 a 31/12/2099")));
    }
}
