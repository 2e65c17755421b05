// The rework reports end to end: defects that sent tires back (28), examinations that sent a
// tire back (40) and the operations to redo per tire (47). The real program in batch mode on
// the tiny sample plant (or a copy with a few rows added), filters entered as a user would,
// the exported rows compared with plain queries of the production database written here on
// their own.

#include "TiresPlant.h"

#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Prepared.h"
#include "reports/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kavim::test;
using namespace kavim::test::tires;

// Declared in Qt's namespace so that googletest finds it by argument-dependent lookup and prints a
// QString in failure messages as quoted UTF-8 text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The period goes last: leaving the initial date of the shared date range moves the final one
// to the end of its month, as it does for a user who tabs through it.
const Sets kWhole28 = {{"dtIni", "01012000"}, {"dtFim", "31122099"}};
// Report 47 uses other names for its period edits, but the same whole range.
const Sets kWhole47 = {{"edtDtIni", "01012000"}, {"edtDtFim", "31122099"}};

// Five or more digits and nothing else: rows whose first cell is a tire code pass, while headers,
// group lines and totals do not.
bool isTire(const QString &cell)
{
    static const QRegularExpression code(QStringLiteral("^\\d{5,}$"));
    return code.match(cell).hasMatch();
}

// The rows that start with a tire code, their cells joined by '|'.
QStringList tireRows(const BatchResult &r)
{
    // Takes row.first() of every row, so every exported row is expected to have at least one cell.
    QStringList out;
    for (const QStringList &row : r.rows)
        if (isTire(row.first()))
            out << row.join(u'|');
    return out;
}

// Collects the matching cells of all rows, keeping row order and then cell order.
QStringList cellsStarting(const BatchResult &r, const QString &prefix)
{
    QStringList out;
    for (const QStringList &row : r.rows)
        for (const QString &c : row)
            if (c.startsWith(prefix))
                out << c;
    return out;
}

// Takes the list by value and sorts the copy, which is handy for comparing lists where order does
// not matter.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The values as the report prints them: dates dd/mm/yyyy, times hh:mm.
const char *const kBrDate = "lpad(extract(day from %1), 2, '0') || '/' || lpad(extract(month from %1), 2, '0') || "
                            "'/' || extract(year from %1)";
// arg fills every %1 with the column, then each quoted '/' is replaced by the separator:
// 2025-03-01 gives "01/03/2025", or "01-03-2025" with "-"; day and month are padded to two digits.
QString brDate(const char *column, const char *sep = "/")
{
    return QString::fromLatin1(kBrDate)
        .arg(QLatin1String(column))
        .replace(QStringLiteral("'/'"), QStringLiteral("'%1'").arg(QLatin1String(sep)));
}
// Casts the time to text and keeps its first five characters, hour and minutes as hh:mm.
QString hhmm(const char *column)
{
    return QStringLiteral("substring(cast(%1 as varchar(13)) from 1 for 5)").arg(QLatin1String(column));
}

// Each test gets the shared sample plant; an error in SetUp stops the test before its body runs.
class ReworkEndToEnd : public ::testing::Test {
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

// ---------------------------------------------------------------- defects that sent tires back (28)

TEST_F(ReworkEndToEnd, DefectsOfTheExaminationsPerOperationAndCustomer)
{
    // Every examination record with a first defect, as the report prints its line.
    const QString all =
        QStringLiteral(
            "select x.cod_pneu || '|' || x.cod_defeito || ' - ' || d.desc_def || '|' || %1 || '|' || %2 || '|' || "
            "x.cod_usuario || ' - ' || x.nome_usuario, x.cod_operacao, trim(c.codigo_cli) from ("
            " select cod_pneu, cod_defeito, data, hora, cod_usuario, nome_usuario, cod_operacao from op_examint1"
            " union all select cod_pneu, cod_defeito, data, hora, cod_usuario, nome_usuario, cod_operacao from "
            "op_examint2"
            " union all select cod_pneu, cod_defeito, data, hora, cod_usuario, nome_usuario, cod_operacao from "
            "op_examint3"
            " union all select cod_pneu, cod_defeito, data, hora, cod_usuario, nome_usuario, cod_operacao from "
            "op_examfim"
            ") x join op_defexameinter d on d.cod_defeito = x.cod_defeito join op_cadpneu p on p.cod_pneu = x.cod_pneu "
            "join op_entpneu e on e.cod_entrada = p.cod_entrada join clientes c on c.codigo_cli = e.cod_cli where 1=1 ")
            .arg(brDate("x.data"), hhmm("x.hora"));
    // value(0) gives an empty string when no examination has a defect, which the assertion below
    // turns into a failure.
    const QString user = column(production(m_plant, QStringLiteral("select first 1 cod_usuario from op_examint2 "
                                                                   "where cod_defeito is not null")))
                             .value(0);
    ASSERT_FALSE(user.isEmpty());
    struct Case {
        const char *what;
        Sets sets;
        QString where;
    };
    // The "0" case expects no operation condition at all, and the tire-range case expects the
    // tires' rows of every date, since the period that finds nothing is cleared.
    const Case cases[] = {
        {"the whole plant", kWhole28, QString()},
        {"one examination", Sets{{"edtOperIni", "220"}, {"edtOperFim", "220"}} + kWhole28,
         QStringLiteral("and x.cod_operacao = 220")},
        {"an operation edit holding 0 is emptied: no operation range", Sets{{"edtOperIni", "0"}} + kWhole28, QString()},
        {"one operator", Sets{{"edtUserIni", user}, {"edtUserFim", user}} + kWhole28,
         QStringLiteral("and x.cod_usuario = %1").arg(user)},
        {"one plant section", Sets{{"edtNucleoIni", "1"}, {"edtNucleoFim", "1"}} + kWhole28,
         QStringLiteral("and p.cod_nucleo = 1")},
        {"a period",
         {{"dtIni", "01032025"}, {"dtFim", "10032025"}},
         QStringLiteral("and x.data between '2025-03-01' and '2025-03-10'")},
        {"a tire range clears a period that finds nothing: the tires' whole history",
         {{"dtIni", "01012001"}, {"dtFim", "31012001"}, {"edtCodPIni", "10001"}, {"edtCodPFim", "10030"}},
         QStringLiteral("and x.cod_pneu between 10001 and 10030")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Ordered by operation, then customer, which is the order in which the operation headers
        // must appear.
        const auto expected = production(m_plant, all + c.where + QStringLiteral(" order by 2, 3"));
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(m_plant, 28, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // Sorted on both sides, since the order of lines inside a group is not checked here.
        EXPECT_EQ(sorted(tireRows(r)), sorted(column(expected, 0)));
        // The operations in order, each once.
        QStringList operations;
        // A header is added whenever the operation code changes, and because the rows are ordered
        // by operation, each appears once; the trailing space keeps 22 from matching 220.
        for (const QStringList &e : expected)
            if (operations.isEmpty() || !operations.last().startsWith(QStringLiteral("Operação: ") + e[1] + u' '))
                operations << QStringLiteral("Operação: ") + e[1] + u' ';
        QStringList shown = cellsStarting(r, QStringLiteral("Operação: "));
        for (QString &s : shown)
            s = s.left(s.indexOf(u' ', 10) + 1);
        EXPECT_EQ(shown, operations);
        // Exactly one total cell is expected, counting every expected examination line.
        EXPECT_EQ(cellsStarting(r, QStringLiteral("Totalizador de Pneus: ")),
                  QStringList{QStringLiteral("Totalizador de Pneus: %1").arg(expected.size())});
    }
}

TEST_F(ReworkEndToEnd, AnOperationRangeWithoutExaminationsIsToldApart)
{
    struct Case {
        const char *what;
        Sets sets;
        QString message;
    };
    const Case cases[] = {
        {"a range of other operations", Sets{{"edtOperIni", "150"}, {"edtOperFim", "150"}} + kWhole28,
         QStringLiteral("Kavim: O filtro de operações admite somente as seguintes")},
        {"an examination without rows in the period",
         {{"dtIni", "01012001"}, {"dtFim", "31012001"}, {"edtOperIni", "220"}, {"edtOperFim", "220"}},
         QStringLiteral("Kavim:  Nenhum registro encontrado !")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, 28, c.sets);
        // Exit status 3 stands for a run the window ended with a message; the two cases must give
        // different messages on stderr.
        EXPECT_EQ(r.exit, 3);
        EXPECT_TRUE(r.err.trimmed().startsWith(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.rows.empty());
    }
}

// ---------------------------------------------------------------- examinations that sent a tire back (40)

TEST_F(ReworkEndToEnd, ExaminationsThatSentATireBackByExaminationOrByTire)
{
    // Each examination's verdicts that send a tire back, with up to four defects.
    const char *members[][3] = {{"op_examint1", "'220 - Exame Intermediario 1'", "cod_sitpneu = 2"},
                                {"op_examint2", "'250 - Exame Intermediario 2'", "cod_sitpneu = 2"},
                                {"op_examint3", "'280 - Exame Intermediario 3'", "cod_sitpneu = 2"},
                                {"op_examfim", "'350 - Exame Final'", "cod_sitpneu in (3, 4)"}};
    // Joins the chosen examinations with union all; up to four defects are joined with " - ", and
    // a missing first defect leaves " - ", while the tire's kind is "total" only for verdict 3.
    auto sql = [&](const std::vector<int> &which, const QString &where) {
        QStringList parts;
        for (int i : which)
            parts << QStringLiteral("select x.cod_pneu, x.data, x.hora, %1 exame, "
                                    "iif(x.cod_sitpneu = 3, 'total', 'parcial') tp, "
                                    "coalesce(d1.cod_defeito || ' - ' || d1.desc_def, ' - ') || "
                                    "coalesce(' - ' || d2.cod_defeito || ' - ' || d2.desc_def, '') || "
                                    "coalesce(' - ' || d3.cod_defeito || ' - ' || d3.desc_def, '') || "
                                    "coalesce(' - ' || d4.cod_defeito || ' - ' || d4.desc_def, '') defeito from %2 x "
                                    "left join op_defexameinter d1 on d1.cod_defeito = x.cod_defeito "
                                    "left join op_defexameinter d2 on d2.cod_defeito = x.cod_defeito2 "
                                    "left join op_defexameinter d3 on d3.cod_defeito = x.cod_defeito3 "
                                    "left join op_defexameinter d4 on d4.cod_defeito = x.cod_defeito4 where x.%3")
                         .arg(QLatin1String(members[i][1]), QLatin1String(members[i][0]), QLatin1String(members[i][2]));
        return QStringLiteral("select y.cod_pneu, y.exame, y.defeito, y.tp, c.codigo_cli from (%1) y "
                              "join op_cadpneu p on p.cod_pneu = y.cod_pneu join op_entpneu e on e.cod_entrada = "
                              "p.cod_entrada join clientes c on c.codigo_cli = e.cod_cli where 1=1 %2 "
                              "order by c.codigo_cli, y.cod_pneu, y.data, y.hora")
            .arg(parts.join(QStringLiteral(" union all ")), where);
    };
    // A customer who has a tire sent back by the final examination, trimmed so that it can be
    // typed into the customer edits.
    const QString customer =
        column(production(m_plant, QStringLiteral("select first 1 trim(e.cod_cli) from op_examfim x join op_cadpneu p "
                                                  "on p.cod_pneu = x.cod_pneu join op_entpneu e on e.cod_entrada = "
                                                  "p.cod_entrada where x.cod_sitpneu in (3, 4)")))
            .value(0);
    struct Case {
        const char *what;
        Sets sets;
        std::vector<int> members;
        QString where;
    };
    // Each case's sets start with gRadioOrder; unticking the three intermediate examinations
    // leaves the final one only, as members {3} expects.
    const Case cases[] = {
        {"every examination, by tire", {{"gRadioOrder", "Pneus"}}, {0, 1, 2, 3}, QString()},
        {"the final examination only",
         {{"gRadioOrder", "Pneus"}, {"chExam1", "0"}, {"chExame2", "0"}, {"chExame3", "0"}},
         {3},
         QString()},
        {"one customer",
         {{"gRadioOrder", "Pneus"}, {"edtCliIni", customer}, {"edtCliFim", customer}},
         {0, 1, 2, 3},
         QStringLiteral("and cast(trim(c.codigo_cli) as integer) = %1").arg(customer)},
        {"a tire range",
         {{"gRadioOrder", "Pneus"}, {"edtcodPini", "10001"}, {"edtCodPFim", "10020"}},
         {0, 1, 2, 3},
         QStringLiteral("and p.cod_pneu between 10001 and 10020")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = production(m_plant, sql(c.members, c.where));
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(m_plant, 40, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // By tire: the examination on each line, in the order of customer, tire, date and time.
        QStringList want;
        // Tire, examination, defects and kind; on the report's line these are the first three
        // cells and the last one.
        for (const QStringList &e : expected)
            want << e[0] + u'|' + e[1] + u'|' + e[2] + u'|' + e[3];
        QStringList shown;
        for (const QString &row : tireRows(r)) {
            const QStringList cells = row.split(u'|');
            shown << QStringList{cells[0], cells[1], cells[2], cells.last()}.join(u'|');
        }
        EXPECT_EQ(shown, want);
        // By examination: the same lines, grouped per customer and examination.
        Sets byExam = c.sets;
        // Works only because gRadioOrder is the first entry of every case's sets: its value is
        // swapped to choose the order by examination.
        byExam[0].second = QStringLiteral("Exames");
        const BatchResult e = runBatch(m_plant, 40, byExam);
        ASSERT_EQ(e.exit, 0) << e.err.toStdString();
        EXPECT_EQ(tireRows(e).size(), size_t(expected.size()));
        int total = 0;
        for (const QString &t : cellsStarting(e, QStringLiteral("Total de Pneus: ")))
            total += t.mid(16).toInt();
        EXPECT_EQ(total, int(expected.size()));
    }
}

TEST_F(ReworkEndToEnd, ExaminationsWithoutChoiceOrWithoutRows)
{
    struct Case {
        const char *what;
        Sets sets;
        QString message;
    };
    const Case cases[] = {
        {"no examination ticked",
         {{"chExam1", "0"}, {"chExame2", "0"}, {"chExame3", "0"}, {"chExameFinal", "0"}},
         QStringLiteral("Atenção: Marque ao menos um exame no filtro de exames!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, 40, c.sets);
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), c.message);
        EXPECT_TRUE(r.rows.empty());
    }
    // Tires that were never sent back: the window shows nothing at all (batch mode then says
    // that the run ended without a report and without a message).
    const BatchResult r = runBatch(m_plant, 40, {{"edtcodPini", "10001"}, {"edtCodPFim", "10002"}});
    // Exit status 1 with a single line on stderr is the batch-mode ending for a run that wrote no
    // report and showed no message.
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("KavimRel: nenhum relatório foi exportado"))) << r.err.toStdString();
    EXPECT_TRUE(r.rows.empty());
}

// ---------------------------------------------------------------- operations to redo (47)

TEST_F(ReworkEndToEnd, OperationsToRedoPerTireAndTiresSentBackInFull)
{
    // Each order with the date of its own examination of origin.
    const QString partial =
        QStringLiteral(
            "select o.cod_pneu, o.oper_rep || ' - ' || r.descricao, o.realizada, %1, o.oper_orig from op_operacoes_rep "
            "o "
            "join op_cadoperacao r on r.cod_operacao = o.oper_rep join op_cadpneu p on p.cod_pneu = o.cod_pneu "
            "join op_cadoperacao u on u.cod_operacao = p.operacao left join ("
            " select 220 orig, cod_exam, cod_pneu, data from op_examint1 union all"
            " select 250, cod_exam, cod_pneu, data from op_examint2 union all"
            " select 280, cod_exam, cod_pneu, data from op_examint3 union all"
            " select 350, cod_exam, cod_pneu, data from op_examfim) x on x.orig = o.oper_orig and x.cod_exam = "
            "o.cod_exam and x.cod_pneu = o.cod_pneu where 1=1 ")
            .arg(brDate("x.data", "-"));
    struct Case {
        const char *what;
        Sets sets;
        QString where;
    };
    // No ticked box lists every origin; chExF stands for 350, and chEx1 with chEx2 stand for 220
    // and 250.
    const Case cases[] = {
        {"every origin (no box ticked)", kWhole47, QString()},
        {"the final examination as origin", kWhole47 + Sets{{"chExF", "1"}}, QStringLiteral("and o.oper_orig = 350")},
        {"two origins", kWhole47 + Sets{{"chEx1", "1"}, {"chEx2", "1"}},
         QStringLiteral("and o.oper_orig in (220, 250)")},
        {"a period of the examinations",
         {{"edtDtIni", "01032025"}, {"edtDtFim", "10032025"}},
         QStringLiteral("and x.data between '2025-03-01' and '2025-03-10'")},
        {"a tire range", kWhole47 + Sets{{"edtPneuIni", "10001"}, {"edtPneufim", "10010"}},
         QStringLiteral("and o.cod_pneu between 10001 and 10010")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected =
            production(m_plant, partial + c.where + QStringLiteral(" order by o.cod_pneu, o.oper_orig, o.oper_rep"));
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(m_plant, 47, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // The detail lines (operation to redo, done, date) in order, under their tire's line.
        QStringList shown, want;
        // Detail lines start with a three-digit operation code and " - "; those with at least
        // three cells give operation, done and date.
        for (const QStringList &row : r.rows)
            if (QRegularExpression(QStringLiteral("^\\d{3} - ")).match(row.first()).hasMatch() && row.size() >= 3)
                shown << row[0] + u'|' + row[1] + u'|' + row[2];
        for (const QStringList &e : expected)
            want << e[1] + u'|' + e[2] + u'|' + e[3];
        // (orders of one tire, origin and operation come in any order)
        EXPECT_EQ(sorted(shown), sorted(want));
        QStringList tires = tireRows(r);
        for (QString &t : tires)
            t = t.section(u'|', 0, 0);
        // The query is ordered by tire, so removing duplicates leaves each tire once, in the order
        // its line must appear.
        QStringList wantTires = column(expected);
        wantTires.removeDuplicates();
        EXPECT_EQ(tires, wantTires);
        EXPECT_EQ(cellsStarting(r, QStringLiteral("Total geral de pneus: ")),
                  QStringList{QStringLiteral("Total geral de pneus: %1").arg(wantTires.size())});
    }
    // Sent back in full: one line per tire with how often in the period.
    const auto total = production(m_plant, QStringLiteral("select cod_pneu, count(*) from op_examfim where "
                                                          "cod_sitpneu = 3 group by cod_pneu order by cod_pneu"));
    ASSERT_FALSE(total.empty());
    const BatchResult r = runBatch(m_plant, 47, kWhole47 + Sets{{"rg1", "Reprocesso Total"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    QStringList shown, want;
    for (const QString &row : tireRows(r))
        shown << row.section(u'|', 0, 0) + u'|' + row.section(u'|', -1);
    for (const QStringList &t : total)
        want << t.join(u'|');
    EXPECT_EQ(shown, want);
    EXPECT_EQ(cellsStarting(r, QStringLiteral("Total de Pneus: ")),
              QStringList{QStringLiteral("Total de Pneus: %1").arg(total.size())});
}

TEST_F(ReworkEndToEnd, OrdersTakeTheirOwnExaminationAndPendingOnesPrintRed)
{
    // A copy where one order is not done yet, and where another order's examination number
    // is also held, for the same tire, by a record of another examination.
    ScratchDir scratch;
    QString error;
    const PlantFolder plant = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Picks an order from the final examination whose examination code no record of the first
    // intermediate examination uses yet.
    const auto order = production(plant, QStringLiteral("select first 1 o.cod_pneu, o.cod_exam, o.oper_rep from "
                                                        "op_operacoes_rep o where o.oper_orig = 350 and not exists "
                                                        "(select 1 from op_examint1 i where i.cod_exam = o.cod_exam) "
                                                        "order by o.cod_pneu"));
    ASSERT_EQ(order.size(), 1u);
    const QString tire = order[0][0], exam = order[0][1];
    // Adds a record of the first examination holding the same code for the same tire but a far
    // earlier date, so a join that ignored the origin would print this date; the order is also
    // marked not done.
    ASSERT_TRUE(execute(plant, {QStringLiteral("insert into op_examint1 (cod_exam, cod_pneu, data, hora, reprocesso, "
                                               "cod_usuario, nome_usuario, cod_sitpneu) values (%1, %2, "
                                               "'2001-01-01', '08:00', 9, 1, 'Outro exame', 1)")
                                    .arg(exam, tire),
                                QStringLiteral("update op_operacoes_rep set realizada = 'N' where cod_pneu = %1 and "
                                               "cod_exam = %2 and oper_rep = %3")
                                    .arg(tire, exam, order[0][2])}));
    const QString examDate =
        column(production(
                   plant,
                   QStringLiteral("select %1 from op_examfim x where cod_exam = %2").arg(brDate("x.data", "-"), exam)))
            .value(0);
    const BatchResult r =
        runBatch(plant, 47, kWhole47 + Sets{{"chExF", "1"}, {"edtPneuIni", tire}, {"edtPneufim", tire}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    QStringList dates;
    for (const QStringList &row : r.rows)
        if (QRegularExpression(QStringLiteral("^\\d{3} - ")).match(row.first()).hasMatch() && row.size() >= 3)
            dates << row[2];
    ASSERT_FALSE(dates.isEmpty());
    // Every detail line of that tire must carry the date of its own final examination.
    EXPECT_EQ(dates, QStringList(dates.size(), examDate));

    // The prepared report: the pending order's line red, the others black.
    const QString out = QDir(plant.dir).filePath(QStringLiteral("r47.fp"));
    QStringList args{QStringLiteral("47"), QStringLiteral("--home"), plant.dir};
    for (const auto &s : kWhole47 + Sets{{"edtPneuIni", tire}, {"edtPneufim", tire}})
        args << QStringLiteral("--set") << s.first + u'=' + s.second;
    args << QStringLiteral("--export") << QStringLiteral("fp:") + out;
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), args);
    // Waits up to 240000 ms, four minutes, for the run to end.
    ASSERT_TRUE(p.waitForFinished(240000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    kavim::report::PreparedReport fp;
    ASSERT_TRUE(fp.load(out));
    std::map<QString, std::set<QRgb>> colours; // "S" / "N" of the done column
    for (const auto &page : fp.pages)
        for (const auto &item : page.items)
            if (item.kind == kavim::report::PKind::Text) {
                const QString t = fp.text(item).toString().trimmed();
                if (t == u"S" || t == u"N")
                    colours[t].insert(fp.styles[item.style].fontColor & 0xffffff);
            }
    // The pending order's "N" is printed in red only and every "S" in black only.
    EXPECT_EQ(colours[QStringLiteral("N")], std::set<QRgb>{0xff0000});
    EXPECT_EQ(colours[QStringLiteral("S")], std::set<QRgb>{0x000000});
}

TEST_F(ReworkEndToEnd, OperationsToRedoWithoutRowsShowTheMessage)
{
    // An empty period, once as partial and once with rg1 set to "1", must both end with the same
    // message and status 3.
    for (const Sets &sets : {Sets{{"edtDtIni", "01012001"}, {"edtDtFim", "31012001"}},
                             Sets{{"edtDtIni", "01012001"}, {"edtDtFim", "31012001"}, {"rg1", "1"}}}) {
        const BatchResult r = runBatch(m_plant, 47, sets);
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), QStringLiteral("Kavim: Nenhum registro encontrado!"));
    }
}

TEST_F(ReworkEndToEnd, TheSelectAllButtonIsPressedOnlyWhileTheOriginsCanBeChosen)
{
    // Partial rework: "Todos" ticks the four origins, which lists every origin, as no box does.
    const BatchResult every = runBatch(m_plant, 47, kWhole47);
    ASSERT_EQ(every.exit, 0) << every.err.toStdString();
    // --click presses the button in the window and --run then starts the report, in that order.
    const QStringList clickThenRun{QStringLiteral("--click"), QStringLiteral("btnSelAll"), QStringLiteral("--run")};
    const BatchResult all = runBatch(m_plant, 47, kWhole47, clickThenRun);
    ASSERT_EQ(all.exit, 0) << all.err.toStdString();
    EXPECT_EQ(all.rows, every.rows);
    // Total rework disables the origins and the button: the click is a usage error, no report.
    const BatchResult refused = runBatch(m_plant, 47, kWhole47 + Sets{{"rg1", "Reprocesso Total"}}, clickThenRun);
    // Exit status 2 is a usage error: a click on a disabled button is refused before any report is
    // made.
    EXPECT_EQ(refused.exit, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("btnSelAll está desabilitado"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.rows.empty());
}

// ---------------------------------------------------------------- the window of report 47

TEST(OperationsToRedoWindow, TodosTheKindAndTheTireRangeActOnTheOtherFilters)
{
    const auto *def = kavim::reports::definitionForNumber(47);
    ASSERT_NE(def, nullptr);
    kavim::reportwindow::LaunchContext context;
    context.number = 47;
    // The window is made without a parent and without being shown, and unique_ptr deletes it at
    // the end of the test.
    std::unique_ptr<QDialog> dialog(kavim::reportwindow::createReportWindow(*def, context, nullptr));
    auto &w = *static_cast<kavim::reportwindow::ReportWindow *>(dialog.get());
    QList<QCheckBox *> boxes;
    for (const char *n : {"chEx1", "chEx2", "chEx3", "chExF"})
        boxes << w.findChild<QCheckBox *>(QLatin1String(n));
    auto *all = w.findChild<QPushButton *>(QStringLiteral("btnSelAll"));
    ASSERT_TRUE(all);
    // One character per origin box, in the order chEx1, chEx2, chEx3, chExF.
    auto ticked = [&] {
        QString s;
        for (QCheckBox *b : boxes)
            s += b->isChecked() ? u'1' : u'0';
        return s;
    };
    EXPECT_EQ(ticked(), QStringLiteral("0000"));
    all->click();
    EXPECT_EQ(ticked(), QStringLiteral("1111"));
    all->click(); // pressed twice: all four cleared
    EXPECT_EQ(ticked(), QStringLiteral("0000"));
    boxes[2]->setChecked(true);
    all->click(); // some ticked: all four ticked
    EXPECT_EQ(ticked(), QStringLiteral("1111"));

    // "Reprocesso Total" leaves the origins out; "Reprocesso Parcial" gives them back.
    auto radios = w.findChild<QGroupBox *>(QStringLiteral("rg1"))->findChildren<QRadioButton *>();
    ASSERT_EQ(radios.size(), 2);
    radios[1]->setChecked(true);
    for (QCheckBox *b : boxes)
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(all->isEnabled());
    radios[0]->setChecked(true);
    for (QCheckBox *b : boxes)
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(all->isEnabled());

    // Entering the origins with both tire edits filled clears the period; with one, it stays.
    auto enter = [&] {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(boxes[0], &in);
    };
    w.edit("edtPneuIni")->setText(QStringLiteral("10001"));
    enter();
    // With only the first tire edit filled, the period is kept.
    EXPECT_FALSE(w.text("edtDtIni").isEmpty());
    w.edit("edtPneufim")->setText(QStringLiteral("10009"));
    enter();
    EXPECT_TRUE(w.text("edtDtIni").isEmpty());
    EXPECT_TRUE(w.text("edtDtFim").isEmpty());
}
