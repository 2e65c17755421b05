// Benchmark of the inspection and autoclave windows on a sample plant (the `year` scale is the
// measure): each window over the plant's whole history, the window's whole run (statement
// assembled, rows loaded, the report prepared and written as a prepared report) against the
// same assembled statement fetched alone. Goal for the heaviest: at most 1.2. Ratios are
// measured in one run: after one run that warms the database's cache, the two sides alternate
// RUNS times and the best time of each counts.
//
//   bench_inspection PLANT_DIR [RUNS [NUMBERS]]   (PRODUCAO.FDB and QELZANDUUC.FDB as the
//                                                  generator makes them; NUMBERS: comma-separated
//                                                  report numbers, default 33,29,39)

#include "WindowRunBench.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Prepared.h"
#include "platform/report/Report.h"
#include "reports/Registry.h"
#include "shareddata/Tsdm1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kavim;
using bench::ms;
using bench::plainFetch;

namespace {

// A window as batch mode runs it (the shared runner); the statement of the run, its time,
// rows and pages.
reportwindow::SqlBuilder runWindow(int number, const bench::Settings &sets, const QString &out, double *elapsed,
                                   qint64 *rows, int *pages)
{
    bench::WindowRun r = bench::runWindow(number, sets, out);
    *elapsed = r.ms;
    *rows = r.rows;
    *pages = r.pages;
    return r.sql;
}

struct Case {
    int number;
    const char *what;
    QList<QPair<QString, QString>> sets;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_inspection PLANT_DIR [RUNS [NUMBERS]]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const QStringList chosen = QString::fromLocal8Bit(argc > 3 ? argv[3] : "33,29,39").split(QLatin1Char(','));
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB")) ||
        !dm.connectUserControl(plant + QStringLiteral("/QELZANDUUC.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;

    using S = QList<QPair<QString, QString>>;
    const Case cases[] = {
        {33, "every autoclave cycle", S{}},
        {29, "every tire not closed, whole history", S{{"dtIni", "01011990"}, {"dtFim", "31122099"}}},
        {39, "every tire with observations", S{}},
    };
    for (const Case &c : cases) {
        if (!chosen.contains(QString::number(c.number)))
            continue;
        double bestRun = 1e300, bestFetch = 1e300, warm = 0;
        qint64 rows = 0, fetched = 0;
        int pages = 0;
        const QString out = tmp.filePath(QStringLiteral("r%1.fp").arg(c.number));
        reportwindow::SqlBuilder sql = runWindow(c.number, c.sets, out, &warm, &rows, &pages);
        for (int i = 0; i < runs; ++i) {
            double runMs = 0;
            sql = runWindow(c.number, c.sets, out, &runMs, &rows, &pages);
            QElapsedTimer t;
            t.start();
            fetched = plainFetch(dm.conLocal, sql);
            bestFetch = std::min(bestFetch, ms(t));
            bestRun = std::min(bestRun, runMs);
        }
        std::printf("report %d, %s: %lld rows, %d pages\n", c.number, c.what, rows, pages);
        std::printf("  the assembled statement fetched alone %9.1f ms (%lld rows)\n", bestFetch, fetched);
        std::printf("  whole run to a prepared report        %9.1f ms   ratio %.2f (goal <= 1.2)\n", bestRun,
                    bestRun / bestFetch);
        std::fflush(stdout);
    }
    return 0;
}
