// Benchmark of the material cost per tire (report 38) on a sample plant (the `year` scale is
// the measure): the window's whole run over the plant's base year (the production rows loaded,
// completed from the ERP's billed tire cards through the dBase engine, the rows outside the
// invoice period dropped, the report prepared and written as a prepared report) against its
// baseline: the same production statement fetched alone plus a full scan of the ERP's tire
// cards (every value of every card read through the dBase engine). Goal: at most 1.5. After one
// run that warms the caches, the two sides alternate RUNS times and the best time of each counts.
//
//   bench_materials PLANT_DIR [RUNS]   (PRODUCAO.FDB, QELZANDUUC.FDB and ERP/ as the generators
//                                       make them)

#include "WindowRunBench.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/SqlDialect.h"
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

// Report 38 as batch mode runs it. Returns the production statement of the run.
reportwindow::SqlBuilder runWindow(const QList<QPair<QString, QString>> &sets, const QString &out, double *elapsed,
                                   qint64 *rows, int *pages)
{
    const auto *def = reports::definitionForNumber(38);
    batch::Options o;
    o.exportRequest = batch::ExportRequest{QStringLiteral("fp"), out};
    batch::configure(o);
    batch::resetRunState();
    reportwindow::LaunchContext ctx;
    ctx.number = 38;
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
        std::fprintf(stderr, "report 38: no report written\n");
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
        std::fprintf(stderr, "usage: bench_materials PLANT_DIR [RUNS]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB")) ||
        !dm.connectUserControl(plant + QStringLiteral("/QELZANDUUC.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.lerConfiguracoesGlobais();
    dm.conDBFlocal.setConnectPath(plant + QStringLiteral("/ERP"));
    if (!dm.conDBFlocal.connect()) {
        std::fprintf(stderr, "cannot open the ERP files: %s\n", qPrintable(dm.conDBFlocal.lastError()));
        return 1;
    }
    QTemporaryDir tmp;

    QSqlQuery q(dm.conLocal);
    q.exec(QStringLiteral("select extract(year from max(data)) from op_examfim where data < '2026-01-01'"));
    q.next();
    const int year = q.value(0).toInt();
    const QList<QPair<QString, QString>> sets = {{QStringLiteral("edtDtIni"), QStringLiteral("0101%1").arg(year)},
                                                 {QStringLiteral("edtDtFim"), QStringLiteral("3112%1").arg(year)}};
    const QString scan = QStringLiteral("select * from sifichap");
    // what the window reads of the ERP: the cards with their product invoice (for the record)
    const QString billed = QStringLiteral("SELECT CODIGO_FIC,NO_NF,VRRECA_FIC,DATA_NF FROM SIFICHAP P INNER JOIN SINF S "
                                          "ON P.NO_NF=S.CODIGO_NF AND S.CODCLI_NF=P.CODCLI_FIC and S.NF_CAN<>'S' and "
                                          "s.serie_nf = p.ser_no_nf and p.no_nf is not null order by codigo_fic");
    double bestRun = 1e300, bestFetch = 1e300, bestScan = 1e300, bestBilled = 1e300;
    qint64 rows = 0, fetched = 0, cards = 0, billedCards = 0;
    int pages = 0;
    double warm = 0;
    runWindow(sets, tmp.filePath(QStringLiteral("r38.fp")), &warm, &rows, &pages);
    for (int i = 0; i < runs; ++i) {
        double runMs = 0;
        const reportwindow::SqlBuilder sql = runWindow(sets, tmp.filePath(QStringLiteral("r38.fp")), &runMs, &rows, &pages);
        QElapsedTimer t;
        t.start();
        fetched = plainFetch(dm.conLocal, sql.text(), sql.values());
        bestFetch = std::min(bestFetch, ms(t));
        t.restart();
        cards = plainFetch(dm.conDBFlocal.database(), dbf::translateErpSql(scan), {});
        bestScan = std::min(bestScan, ms(t));
        t.restart();
        billedCards = plainFetch(dm.conDBFlocal.database(), dbf::translateErpSql(billed), {});
        bestBilled = std::min(bestBilled, ms(t));
        bestRun = std::min(bestRun, runMs);
    }
    std::printf("report 38, analytic, invoices of %d: %lld rows, %d pages\n", year, rows, pages);
    std::printf("  production statement fetched alone     %9.1f ms (%lld rows)\n", bestFetch, fetched);
    std::printf("  full scan of the ERP tire cards        %9.1f ms (%lld cards)\n", bestScan, cards);
    std::printf("  (the billed cards the window reads     %9.1f ms (%lld cards), not in the baseline)\n", bestBilled,
                billedCards);
    std::printf("  whole run to a prepared report         %9.1f ms   ratio %.2f (goal <= 1.5)\n", bestRun,
                bestRun / (bestFetch + bestScan));
    std::fflush(stdout);
    return 0;
}
