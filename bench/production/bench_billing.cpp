// Benchmark of the production reports that cross the production database with the ERP's billed
// tire cards, on a sample plant (the `year` scale is the measure):
//   1. tires by process (42), billed mode over the plant's base year;
//   2. operation inconsistencies (44) over the same year, with the chosen operation boxes.
// Each also prints where the run's time goes: the window's steps run one by one (the ERP's
// cards and the statement, the production rows loaded, the crossing, the report prepared).
// Each whole run (ERP cards through the dBase engine, production query, crossing, prepared
// report written as an .fp file) is set against its baseline: the production rows of the run's
// own statement fetched alone plus a full scan of the ERP's tire cards (SIFICHAP) through the
// dBase engine. Goal: at most 1.5 each. Ratios are measured in one run: after one run that warms
// the caches, the two sides alternate RUNS times and the best time of each counts.
//
//   bench_billing PLANT_DIR [RUNS [BOXES]]   (PRODUCAO.FDB and ERP/ as the generators make them;
//                                             BOXES: the operation codes ticked for 44, comma
//                                             separated, default 150,200,290,350)

#include "WindowRunBench.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/DbfConnection.h"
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
using bench::runWindow;
using bench::WindowRun;

namespace {

// The window's steps one by one, each timed: statement (with the ERP's cards), production rows
// loaded, crossing, report prepared.
void breakdown(int number, const QList<QPair<QString, QString>> &sets)
{
    const auto *def = reports::definitionForNumber(number);
    reportwindow::LaunchContext ctx;
    ctx.number = number;
    std::unique_ptr<QDialog> d(reportwindow::createReportWindow(*def, ctx, nullptr));
    auto *w = static_cast<reportwindow::ReportWindow *>(d.get());
    w->show();
    for (const auto &s : sets)
        batch::applySetting(w, s.first, s.second);
    const auto &h = def->hooks;
    QElapsedTimer t;
    t.start();
    reportwindow::SqlBuilder sql;
    h.buildSql(*w, sql);
    const double sqlMs = ms(t);
    t.restart();
    w->load(sql, 0);
    const double loadMs = ms(t);
    const int loaded = w->dataset(0).rowCount();
    t.restart();
    h.afterLoad(*w);
    const double crossMs = ms(t);
    report::Report &rep = w->report(0);
    if (h.variables)
        h.variables(*w, rep);
    if (h.scripts)
        h.scripts(*w, rep);
    const int page = h.page ? h.page(*w) : 0;
    for (int p = 1; page > 0 && p <= rep.pageCount(); ++p)
        rep.setPageVisible(p, p == page);
    t.restart();
    const report::PreparedReport prepared = rep.prepare();
    const double prepMs = ms(t);
    std::printf("  steps: ERP cards + statement %.1f ms; production rows loaded (%d) %.1f ms; crossing %.1f ms; "
                "report prepared (%d pages) %.1f ms\n",
                sqlMs, loaded, loadMs, crossMs, prepared.pageCount(), prepMs);
    std::fflush(stdout);
}

void measure(const char *what, int number, const QList<QPair<QString, QString>> &sets, int runs, Tsdm1 &dm,
             const QString &out)
{
    WindowRun warm = runWindow(number, sets, out);
    double bestRun = 1e300, bestBase = 1e300;
    qint64 fetched = 0, cards = 0;
    WindowRun last = warm;
    for (int i = 0; i < runs; ++i) {
        last = runWindow(number, sets, out);
        bestRun = std::min(bestRun, last.ms);
        QElapsedTimer t;
        t.start();
        fetched = plainFetch(dm.conLocal, last.sql.text(), last.sql.values());
        dbf::DbfConnection erp;
        erp.open(dm.vgbFirma);
        cards = plainFetch(erp.database(), QStringLiteral("select * from sifichap"), {});
        erp.close();
        bestBase = std::min(bestBase, ms(t));
    }
    std::printf("report %d, %s: %lld rows kept, %d pages\n", number, what, last.rows, last.pages);
    std::printf("  production rows fetched (%lld) + full scan of the tire cards (%lld) %9.1f ms\n", fetched, cards,
                bestBase);
    std::printf("  whole run to a prepared report %9.1f ms   ratio %.2f (goal <= 1.5)\n", bestRun, bestRun / bestBase);
    std::fflush(stdout);
    breakdown(number, sets);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_billing PLANT_DIR [RUNS [BOXES]]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const QStringList boxes =
        QString::fromLocal8Bit(argc > 3 ? argv[3] : "150,200,290,350").split(u',', Qt::SkipEmptyParts);
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.vgbFirma = plant + QStringLiteral("/ERP");
    dm.conDBFlocal.setConnectPath(dm.vgbFirma);
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;

    QSqlQuery q(dm.conLocal);
    q.exec(QStringLiteral("select extract(year from max(data)) from op_examfim where data < '2026-01-01'"));
    q.next();
    const int year = q.value(0).toInt();
    const QString ini = QStringLiteral("0101%1").arg(year), fim = QStringLiteral("3112%1").arg(year);

    measure(qPrintable(QStringLiteral("billed in %1, analytic").arg(year)), 42,
            {{QStringLiteral("edtDtIni"), ini}, {QStringLiteral("edtDtFim"), fim}}, runs, dm,
            tmp.filePath(QStringLiteral("r42.fp")));

    QList<QPair<QString, QString>> sets = {{QStringLiteral("edtDtIni"), ini}, {QStringLiteral("edtDtFim"), fim}};
    for (const QString &b : boxes)
        sets << qMakePair(QStringLiteral("ch") + b.trimmed(), QStringLiteral("1"));
    measure(qPrintable(QStringLiteral("invoices of %1, operations %2").arg(year).arg(boxes.join(u','))), 44, sets, runs,
            dm, tmp.filePath(QStringLiteral("r44.fp")));
    return 0;
}
