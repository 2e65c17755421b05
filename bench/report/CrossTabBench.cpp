// Benchmark of the cross table, as a ratio measured in one run: preparing a report whose
// cross table sums ROWS source rows (operators x dates x operation codes, the shape of the
// daily-operations report), against reading the same rows from the dataset and summing them
// per cell in a QHash (goal: well under a second for 100,000 rows; ratio reported).
//
//   bench_crosstab [ROWS=100000] [REPEATS=5]

#include "platform/report/ClientDataset.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace kavim::report;

namespace {

// The row axis nests operator, date and weekday, with totals on the first two. The column axis is
// the operation code, and each cell sums QUANTIDADE. The engine therefore builds the same operator
// x date x code aggregation that the QHash baseline below computes by hand.
const char *kTemplate = R"({"report": "frxCruzada", "datasets": ["dados"],
  "pages": [{"name": "Page1", "orientation": "landscape", "bands": [
    {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "rowCount": 1,
     "objects": [{"type": "crosstab", "name": "Cruzada", "rect": [0, 0, 1000, 20], "dataset": "dados",
       "rows": [{"field": "NOME_USUARIO", "caption": "Operador", "width": 150, "total": "Total"},
                {"field": "DATA", "caption": "DATA", "width": 70, "total": "Total"},
                {"field": "DIA", "caption": "DIA", "width": 40}],
       "columns": [{"field": "cod_operacao", "caption": "Código da Operação", "total": "Total Diário"}],
       "cell": {"field": "QUANTIDADE", "function": "sum", "header": "QUANTIDADE", "width": 45},
       "font": {"family": "Arial", "size": 7}}]}]}]})";

// Sorts a copy and returns the middle element. With an even count it takes the upper of the two
// middles, e.g. index 2 of four sorted times. It needs at least one element.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Arguments go through QString::toInt, so a non-numeric argument yields 0.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int repeats = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    // Indexed by QDate::dayOfWeek() % 7. dayOfWeek runs from 1 (Monday) to 7 (Sunday), so Sunday
    // lands on index 0 and Monday on 1.
    static const char *days[] = {"DOM.", "SEG.", "TER.", "QUA.", "QUI.", "SEX.", "SAB."};

    ClientDataset data;
    const int user = data.addColumn(QStringLiteral("NOME_USUARIO"), QMetaType::QString);
    const int date = data.addColumn(QStringLiteral("DATA"), QMetaType::QDate);
    const int dia = data.addColumn(QStringLiteral("DIA"), QMetaType::QString);
    const int qty = data.addColumn(QStringLiteral("QUANTIDADE"), QMetaType::LongLong);
    const int op = data.addColumn(QStringLiteral("cod_operacao"), QMetaType::LongLong);
    data.reserve(rows);
    // Fixed seed: every run builds the same rows, so timings compare across runs.
    std::mt19937 rng(7);
    const QDate start(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        // Dates spread over 60 consecutive days. With 30 operators and 20 codes, the data has at
        // most 30 x 60 x 20 = 36,000 distinct cells; the weekday adds none because it follows from
        // the date.
        const QDate d = start.addDays(int(rng() % 60));
        // Operator numbers are zero-padded to two digits, e.g. 7 gives "Operador 07". Quantity
        // runs 1..9, and the operation code runs 100..290 in steps of 10.
        data.appendRow({QStringLiteral("Operador %1").arg(rng() % 30, 2, 10, QLatin1Char('0')), d,
                        QString::fromLatin1(days[d.dayOfWeek() % 7]), qint64(1 + rng() % 9),
                        qint64(100 + 10 * (rng() % 20))});
    }

    Report report(parseTemplate(kTemplate, QStringLiteral("cruzada.json")));
    report.bindDataset(QStringLiteral("dados"), &data);
    std::vector<double> prepare, baseline;
    int pages = 0;
    double check = 0;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer t;
        t.start();
        // Only preparation falls inside this first timing; the page count is read after the clock
        // value is taken.
        const PreparedReport p = report.prepare();
        prepare.push_back(t.nsecsElapsed() / 1e6);
        pages = p.pageCount();

        // Restarting the same timer makes the baseline time exclude preparation.
        t.start();
        QHash<QString, double> cells;
        for (int i = 0; i < data.rowCount(); ++i) {
            // Fields are joined with the 0x1f separator so adjacent values cannot run together
            // into one key: "ab"+"c" and "a"+"bc" stay distinct.
            const QString key = data.value(i, user).toString() + u'\x1f' +
                                data.value(i, date).toDate().toString(Qt::ISODate) + u'\x1f' +
                                data.value(i, dia).toString() + u'\x1f' + data.value(i, op).toString();
            // operator[] inserts 0.0 for a new key, so the first row of a cell starts its sum from
            // zero.
            cells[key] += data.value(i, qty).toDouble();
        }
        baseline.push_back(t.nsecsElapsed() / 1e6);
        // Summed over repeats and divided by repeats when printed. Every repeat reads the same
        // data, so the average equals each repeat's cell count.
        check += double(cells.size());
    }
    // Each side takes the median of its repeats, so one slow repeat does not move the result.
    const double p = median(prepare), b = median(baseline);
    std::printf("source rows %d, pages %d, cells %.0f, repeats %d (medians)\n", rows, pages, check / repeats, repeats);
    std::printf("prepare the report with the cross table:       %.1f ms (goal: well under 1000 ms)\n", p);
    std::printf("read and sum the same rows per cell in a QHash: %.1f ms\n", b);
    std::printf("ratio prepare / QHash sum:                      %.2f\n", p / b);
    return 0;
}
