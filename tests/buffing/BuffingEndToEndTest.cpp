// The buffing and tread reports end to end: buffing records per day (25), buffed tires with
// their perimeter against the plant's limits (27) and treads whose weight lies outside the
// plant's limits (49). The real program in batch mode on the tiny sample plant, filters
// entered as a user would, the exported rows compared with plain queries of the production
// database written here on their own.

#include "TiresPlant.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace kavim::test;
using namespace kavim::test::tires;

// QString has no stream operator that gtest knows, so failure messages would show raw bytes. This
// overload prints it as quoted text and is found by argument-dependent lookup alongside QString.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Dates are typed as ddMMyyyy, the way a user fills the fields, and span 2000 to 2099 so every
// sample record falls inside. Report 25 names its fields edtdateini/edtdatefim and report 27 names
// them edtdataini/edtdatafim, hence two sets.
const Sets kWholePlant25 = {{"edtdateini", "01012000"}, {"edtdatefim", "31122099"}};
const Sets kWholePlant27 = {{"edtdataini", "01012000"}, {"edtdatafim", "31122099"}};

bool isTire(const QString &cell)
{
    // A tire code is a whole cell of five or more digits. For example, "10001" matches while
    // "1000" and "Data: 01/02/2005" do not, so headers and totals never count as tire rows.
    static const QRegularExpression code(QStringLiteral("^\\d{5,}$"));
    return code.match(cell).hasMatch();
}

// The cells of the rows that start with a tire code.
std::vector<QStringList> tireRows(const BatchResult &r)
{
    // Rows keep the export's order, so row i can be compared with row i of a query ordered the
    // same way.
    std::vector<QStringList> out;
    for (const QStringList &row : r.rows)
        if (isTire(row.first()))
            out.push_back(row);
    return out;
}

// Every cell that starts with `prefix`, in order.
QStringList cellsStarting(const BatchResult &r, const QString &prefix)
{
    // Cells are collected row by row and then cell by cell, so group headers and totals come out
    // in the order the report prints them.
    QStringList out;
    for (const QStringList &row : r.rows)
        for (const QString &c : row)
            if (c.startsWith(prefix))
                out << c;
    return out;
}

QString brDate(const QString &iso)
{
    // Turns a query date such as "2005-03-07" into the printed "07/03/2005". An unparseable string
    // gives an invalid date and therefore an empty string.
    return QDate::fromString(iso, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
}

class BuffingEndToEnd : public ::testing::Test {
protected:
    // Each test gets the sample plant from tinyPlant. The test that updates records works on its
    // own copy instead, so m_plant stays as built.
    void SetUp() override
    {
        QString error;
        m_plant = tinyPlant(&error);
        // A fatal assertion in SetUp stops gtest from running the test body, so no test runs
        // against a plant that failed to load.
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

} // namespace

// ---------------------------------------------------------------- buffing records per day (25)

TEST_F(BuffingEndToEnd, BuffingRecordsPerDayFollowTheFiltersInOneGroupPerDay)
{
    // `where` is appended after "where 1=1", so an empty fragment gives the unfiltered query. Each
    // fragment must select what the matching `sets` filter selects.
    struct Case {
        const char *what;
        Sets sets;
        QString where; // over op_raspa ra, op_cadpneu p
    };
    // The emptied-dates case expects the same rows as the whole plant: blank date fields drop the
    // period restriction instead of matching nothing.
    const Case cases[] = {
        {"the whole plant", kWholePlant25, QString()},
        {"emptied dates leave the period out", {{"edtdateini", ""}, {"edtdatefim", ""}}, QString()},
        {"a tire range", kWholePlant25 + Sets{{"edtpneuini", "10001"}, {"edtpneufim", "10020"}},
         QStringLiteral("and ra.cod_pneu between 10001 and 10020")},
        {"one buffing machine", kWholePlant25 + Sets{{"edtrasini", "1"}, {"edtrasfim", "1"}},
         QStringLiteral("and ra.maqraspa = 1")},
        {"a tread range", kWholePlant25 + Sets{{"edtpreini", "1"}, {"edtprefim", "7"}},
         QStringLiteral("and ra.cod_premold between 1 and 7")},
        {"one plant section", kWholePlant25 + Sets{{"edtNucleoIni", "1"}, {"edtNucleoFim", "1"}},
         QStringLiteral("and p.cod_nucleo = 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The columns are tire, date, machine, tread and design, ordered by date and then tire.
        // The inner joins drop buffing records without a tread, which is what the next test checks
        // the report does too.
        const auto expected = production(
            m_plant, QStringLiteral("select ra.cod_pneu, ra.data, mr.desc_maq, pr.desc_premold, de.desc_desenho "
                                    "from op_raspa ra join op_maqraspa mr on mr.cod_maq = ra.maqraspa "
                                    "join op_premold pr on pr.cod_premold = ra.cod_premold "
                                    "join op_desenho de on de.cod_desenho = pr.cod_des "
                                    "join op_cadpneu p on p.cod_pneu = ra.cod_pneu where 1=1 %1 "
                                    "order by ra.data, ra.cod_pneu")
                         .arg(c.where));
        // An empty expectation would match an empty export and prove nothing, so every case must
        // select at least one record.
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(m_plant, 25, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const auto rows = tireRows(r);
        // Comparing the sizes first keeps the indexed loop below from reading past either list.
        ASSERT_EQ(rows.size(), expected.size());
        std::map<QString, int> perDay;
        QStringList days;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first(), expected[i][0]);
            // Machine, tread and design are only required to appear somewhere in the row, not at a
            // fixed column.
            EXPECT_TRUE(rows[i].contains(expected[i][2])) << "machine of " << expected[i][0].toStdString();
            EXPECT_TRUE(rows[i].contains(expected[i][3])) << "tread of " << expected[i][0].toStdString();
            EXPECT_TRUE(rows[i].contains(expected[i][4])) << "design of " << expected[i][0].toStdString();
            // The first record of each date adds that date's group header. Because rows come
            // ordered by date, headers come out in date order. For example, dates A, A, B give
            // headers A, B and counts {A: 2, B: 1}.
            if (perDay[expected[i][1]]++ == 0)
                days << QStringLiteral("Data: ") + brDate(expected[i][1]);
        }
        // One group per day, each with its own count, then the grand total.
        // (the page header's "Data: " is the day of the run)
        QStringList groups = cellsStarting(r, QStringLiteral("Data: "));
        // The page header shows the run date with the same prefix, so it is removed before
        // comparing with the groups.
        groups.removeAll(QStringLiteral("Data: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(groups, days);
        QStringList totals;
        // std::map walks the dates in key order, and ISO dates sort chronologically, so the
        // per-day totals line up with the groups. With {A: 2, B: 1} and three rows, the expected
        // totals are 2, 1 and then the grand total 3.
        for (const auto &d : perDay)
            totals << QStringLiteral("Total e pneus: %1").arg(d.second);
        totals << QStringLiteral("Total e pneus: %1").arg(expected.size());
        EXPECT_EQ(cellsStarting(r, QStringLiteral("Total e pneus: ")), totals);
    }
}

TEST_F(BuffingEndToEnd, ABuffingRecordWithoutTreadIsNotListed)
{
    // Only tires none of whose buffing records has a tread are picked. A tire with another record
    // that has a tread may rightly appear through that record.
    const QStringList withoutTread =
        column(production(m_plant, QStringLiteral("select cod_pneu from op_raspa ra where cod_premold is null and "
                                                  "not exists (select 1 from op_raspa o where o.cod_pneu = "
                                                  "ra.cod_pneu and o.cod_premold is not null)")));
    ASSERT_FALSE(withoutTread.isEmpty()) << "the sample plant holds a tire buffed without a tread";
    const BatchResult r = runBatch(m_plant, 25, kWholePlant25);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    for (const QString &t : withoutTread)
        EXPECT_FALSE(tireCodes(r).contains(t)) << t.toStdString();
}

// ---------------------------------------------------------------- perimeter outside the limits (27)

TEST_F(BuffingEndToEnd, BuffedTiresByOperatorWithThePerimeterOutsideTheLimits)
{
    // A copy whose buffing records hold perimeters on both limits and just below the lower one.
    ScratchDir scratch;
    QString error;
    // The updates below change buffing records, so they run on a copy in a scratch directory that
    // is removed afterwards.
    const PlantFolder plant = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // (tires buffed once, so that no other record of theirs decides whether they are listed)
    const QStringList keys = column(production(
        plant, QStringLiteral("select first 3 cod_raspa from op_raspa r where perimetro between 1950 and 3300 and not "
                              "exists (select 1 from op_raspa o where o.cod_pneu = r.cod_pneu and o.cod_raspa <> "
                              "r.cod_raspa) order by cod_raspa")));
    ASSERT_EQ(keys.size(), 3);
    // keys[0] and keys[1] get the two limit values and keys[2] a value 0.1 under the lower one;
    // the checks after the loop depend on this order.
    ASSERT_TRUE(
        execute(plant, {QStringLiteral("update op_raspa set perimetro = 1900 where cod_raspa = %1").arg(keys[0]),
                        QStringLiteral("update op_raspa set perimetro = 3400 where cod_raspa = %1").arg(keys[1]),
                        QStringLiteral("update op_raspa set perimetro = 1899.9 where cod_raspa = %1").arg(keys[2])}));
    // Gives the tire of a buffing record, or an empty string when the record has no row, because
    // value(0) on an empty list returns a default QString.
    auto tireOf = [&](const QString &key) {
        return column(production(plant, QStringLiteral("select cod_pneu from op_raspa where cod_raspa = %1").arg(key)))
            .value(0);
    };
    struct Case {
        const char *what;
        Sets sets;
        QString where;
    };
    // The first case compares strictly with the op_param limits, so a perimeter equal to a limit
    // counts as inside and is not listed.
    const Case cases[] = {
        {"only those outside (the box ticked at start)", kWholePlant27,
         QStringLiteral("and (r.perimetro < pa.perimetro_ini or r.perimetro > pa.perimetro_fim)")},
        {"the box cleared: every buffed tire", kWholePlant27 + Sets{{"chkPerimetroMax_Min", "0"}}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected =
            production(plant, QStringLiteral("select r.cod_pneu, r.perimetro, r.nome_usuario from op_raspa r "
                                             "join op_cadpneu p on p.cod_pneu = r.cod_pneu, op_param pa "
                                             "where 1=1 %1 order by r.nome_usuario, r.cod_pneu")
                                  .arg(c.where));
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(plant, 27, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const auto rows = tireRows(r);
        ASSERT_EQ(rows.size(), expected.size());
        std::map<QString, int> perOperator;
        QStringList operators;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first(), expected[i][0]);
            // The report prints the perimeter with one decimal and a comma, for example 1899.9 as
            // "1899,9" and 3400 as "3400,0". It is expected in the row's last cell.
            const QString perimeter = QString::number(expected[i][1].toDouble(), 'f', 1).replace(u'.', u',');
            EXPECT_EQ(rows[i].last(), perimeter) << expected[i][0].toStdString();
            // Operators are recorded in order of first appearance, which is name order because the
            // query sorts by nome_usuario.
            if (perOperator[expected[i][2]]++ == 0)
                operators << QStringLiteral("Raspador .: ") + expected[i][2];
        }
        EXPECT_EQ(cellsStarting(r, QStringLiteral("Raspador .: ")), operators);
        QStringList counts;
        for (const QString &o : operators)
            counts << QStringLiteral("Nº Pneus %1").arg(perOperator[o.mid(12)]);
        EXPECT_EQ(cellsStarting(r, QStringLiteral("Nº Pneus ")), counts);
    }
    // On the limits: inside; just below the lower one: outside.
    const BatchResult r = runBatch(plant, 27, kWholePlant27);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QStringList listed = tireCodes(r);
    EXPECT_FALSE(listed.contains(tireOf(keys[0])));
    EXPECT_FALSE(listed.contains(tireOf(keys[1])));
    EXPECT_TRUE(listed.contains(tireOf(keys[2])));
    // The period header repeats the filter dates in dd/MM/yyyy form.
    EXPECT_EQ(cellsStarting(r, QStringLiteral("Período ")),
              QStringList{QStringLiteral("Período 01/01/2000 a 31/12/2099")});
}

// ---------------------------------------------------------------- tread weight outside the limits (49)

TEST_F(BuffingEndToEnd, TreadsWhoseWeightLiesOutsideTheLimits)
{
    // The sample plant's treads: 4 above the upper limit, 11 below the lower one, 13 on it.
    ASSERT_EQ(column(production(m_plant, QStringLiteral("select 1 from op_premold, op_param where cod_premold = 13 "
                                                        "and pesobanda = peso_band_ini"))),
              QStringList{QStringLiteral("1")});
    // `treads` holds the expected "code - description" cells in report order. `weights` holds the
    // matching weight cells, printed with a comma as the decimal separator.
    struct Case {
        const char *what;
        Sets sets;
        QStringList treads; // "code - description" cells
        QStringList weights;
    };
    // Builds the label with the same "code - description" form the report prints, so cells can be
    // compared as whole strings.
    auto tread = [&](int code) {
        return column(production(m_plant, QStringLiteral("select cod_premold || ' - ' || desc_premold from "
                                                         "op_premold where cod_premold = %1")
                                              .arg(code)))
            .value(0);
    };
    // Treads 4 and 11 are expected, while 13, which sits on the lower limit, is not, so the limits
    // are inclusive. The range 5 to 14 keeps 11 and drops 4.
    const Case cases[] = {
        {"every tread", {}, {tread(4), tread(11)}, {QStringLiteral("0,00612"), QStringLiteral("0,00255")}},
        {"a tread range", {{"edtPremoldIni", "5"}, {"edtPreMoldFIm", "14"}}, {tread(11)}, {QStringLiteral("0,00255")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, 49, c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        QStringList treads, weights;
        // A tread row is recognised by having exactly two cells, the first starting with digits
        // followed by " - ".
        for (const QStringList &row : r.rows)
            if (row.size() == 2 && QRegularExpression(QStringLiteral("^\\d+ - ")).match(row[0]).hasMatch()) {
                treads << row[0];
                weights << row[1];
            }
        EXPECT_EQ(treads, c.treads);
        EXPECT_EQ(weights, c.weights);
        // The total must equal the number of treads listed, one line per run.
        EXPECT_EQ(cellsStarting(r, QStringLiteral("Total de bandas: ")),
                  QStringList{QStringLiteral("Total de bandas: %1").arg(c.treads.size())});
    }
}

// ---------------------------------------------------------------- no rows

TEST_F(BuffingEndToEnd, EmptyResultsShowTheirMessageAndExit3)
{
    struct Case {
        const char *what;
        // `number` is the report run in batch mode, as passed to runBatch.
        int number;
        Sets sets;
        QString message;
    };
    // Each case's filters select nothing. The three reports word their empty-result message
    // differently, so each message is matched exactly after trimming.
    const Case cases[] = {
        {"buffing records of a month without buffing",
         25,
         {{"edtdateini", "01012001"}, {"edtdatefim", "31012001"}},
         QStringLiteral("Erro: Nenhum Registro Localizado")},
        {"perimeters of a month without buffing",
         27,
         {{"edtdataini", "01012001"}, {"edtdatafim", "31012001"}},
         QStringLiteral("Atenção: Nenhum Registro Encontrado!")},
        {"treads inside the limits only",
         49,
         {{"edtPremoldIni", "5"}, {"edtPreMoldFIm", "10"}},
         QStringLiteral("Kavim: Nenhum registro encontrado!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, c.number, c.sets);
        // Exit code 3 marks an empty result, as distinct from 0 for a run that exported rows.
        EXPECT_EQ(r.exit, 3);
        EXPECT_EQ(r.err.trimmed(), c.message);
        EXPECT_TRUE(r.rows.empty());
    }
}
