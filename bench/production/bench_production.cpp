// Benchmark of the daily operations per operator (report 31) on a sample plant (the `year`
// scale is the measure): each view over the plant's whole base year, the window's whole run
// (the operation register and the database's tables read, the statement assembled, the rows
// loaded, the cross table prepared and written as a prepared report) against the same
// assembled statement fetched alone. Goal: at most 1.2. Ratios are measured in one run: after
// one run that warms the database's cache, the two sides alternate RUNS times and the best
// time of each counts.
//
//   bench_production PLANT_DIR [RUNS [VIEWS]]   (PRODUCAO.FDB and QELZANDUUC.FDB as the generator
//                                                makes them; VIEWS: the views' numbers, default 012)

#include "WindowRunBench.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Prepared.h"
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

// Report 31 as batch mode runs it (settings applied as a user would, the run button clicked,
// the prepared report written as an .fp file). Returns the statement of the run.
reportwindow::SqlBuilder runWindow(const QList<QPair<QString, QString>> &sets, const QString &out, double *elapsed,
                                   qint64 *rows, int *pages)
{
    const auto *def = reports::definitionForNumber(31);
    batch::Options o;
    o.exportRequest = batch::ExportRequest{QStringLiteral("fp"), out};
    batch::configure(o);
    batch::resetRunState();
    reportwindow::LaunchContext ctx;
    ctx.number = 31;
    std::unique_ptr<QDialog> d(reportwindow::createReportWindow(*def, ctx, nullptr));
    auto *w = static_cast<reportwindow::ReportWindow *>(d.get());
    w->show();
    for (const auto &s : sets)
        batch::applySetting(w, s.first, s.second);
    QElapsedTimer t;
    t.start();
    w->run();
    *elapsed = ms(t);
    *rows = w->dataset(0).rowCount();
    if (!batch::wasReportWritten())
        std::fprintf(stderr, "report 31: no report written\n");
    report::PreparedReport p;
    *pages = p.load(out) ? p.pageCount() : 0;
    return w->lastSql();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_production PLANT_DIR [RUNS [VIEWS]]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const QString chosen = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("012");
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB")) ||
        !dm.connectUserControl(plant + QStringLiteral("/QELZANDUUC.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;

    QSqlQuery q(dm.conLocal);
    q.exec(QStringLiteral("select extract(year from max(data)) from op_examini where data < '2026-01-01'"));
    q.next();
    const int year = q.value(0).toInt();
    const QString ini = QStringLiteral("0101%1").arg(year), fim = QStringLiteral("3112%1").arg(year);
    const char *views[] = {"analytic (per day and operator)", "synthetic (per operator)", "detailed by plant section"};
    for (int view = 0; view < 3; ++view) {
        if (!chosen.contains(QString::number(view)))
            continue;
        const QList<QPair<QString, QString>> sets = {{QStringLiteral("cxdtdtdateini"), ini},
                                                     {QStringLiteral("cxdtdtdatafim"), fim},
                                                     {QStringLiteral("gRadioTpRel"), QString::number(view)}};
        double bestRun = 1e300, bestFetch = 1e300;
        qint64 rows = 0, fetched = 0;
        int pages = 0;
        reportwindow::SqlBuilder sql;
        double warm = 0;
        runWindow(sets, tmp.filePath(QStringLiteral("r31.fp")), &warm, &rows, &pages);
        for (int i = 0; i < runs; ++i) {
            double runMs = 0;
            sql = runWindow(sets, tmp.filePath(QStringLiteral("r31.fp")), &runMs, &rows, &pages);
            QElapsedTimer t;
            t.start();
            fetched = plainFetch(dm.conLocal, sql);
            bestFetch = std::min(bestFetch, ms(t));
            bestRun = std::min(bestRun, runMs);
        }
        std::printf("report 31, %s, %d: %lld rows, %d pages\n", views[view], year, rows, pages);
        std::printf("  the assembled statement fetched alone %9.1f ms (%lld rows)\n", bestFetch, fetched);
        std::printf("  whole run to a prepared report        %9.1f ms   ratio %.2f (goal <= 1.2)\n", bestRun,
                    bestRun / bestFetch);
        std::fflush(stdout);
    }
    return 0;
}
