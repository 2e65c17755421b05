#pragma once
// What the report windows' benchmarks share: timing helpers, a statement fetched alone (every
// value of every row read, as the window's load does), and a window's whole run against its
// own statement fetched alone: the window is created as batch mode creates it, the
// settings are applied as a user would, the run button is clicked and the prepared report is
// written as an .fp file (statement, rows loaded, the window's client-side steps, every page
// prepared and written); then the statement of that run, with its bound values, is fetched
// alone, every value of every row read. After one run that warms the database's cache, the
// two sides alternate RUNS times and the best time of each counts.

#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Prepared.h"
#include "platform/report/Report.h"
#include "reports/Registry.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>

namespace kavim::bench {

using Settings = QList<QPair<QString, QString>>;

inline double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of the whole process in ms (the embedded database engine runs in it): on a
// machine shared with other work it measures what the run costs where the wall clock does not.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Reads every value of every row, as the window's load does; -1 after an error (printed).
inline qint64 plainFetch(QSqlDatabase db, const QString &text, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return -1;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return -1;
    }
    qint64 n = 0;
    const int cols = q.record().count();
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            q.value(c);
        ++n;
    }
    return n;
}

inline qint64 plainFetch(QSqlDatabase db, const reportwindow::SqlBuilder &sql)
{
    return plainFetch(db, sql.text(), sql.values());
}

struct WindowRun {
    double ms = 0;
    double cpu = 0;
    qint64 rows = 0;
    int pages = 0;
    reportwindow::SqlBuilder sql;
};

// The window of `number` run as batch mode runs it, the prepared report written to `out`.
inline WindowRun runWindow(int number, const Settings &sets, const QString &out)
{
    WindowRun r;
    const auto *def = reports::definitionForNumber(number);
    batch::Options o;
    o.exportRequest = batch::ExportRequest{QStringLiteral("fp"), out};
    batch::configure(o);
    batch::resetRunState();
    reportwindow::LaunchContext ctx;
    ctx.number = number;
    std::unique_ptr<QDialog> d(reportwindow::createReportWindow(*def, ctx, nullptr));
    auto *w = static_cast<reportwindow::ReportWindow *>(d.get());
    w->show();
    for (const auto &s : sets)
        batch::applySetting(w, s.first, s.second);
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    w->run();
    r.ms = ms(t);
    r.cpu = cpuMs() - cpu0;
    r.rows = w->dataset(0).rowCount();
    if (!batch::wasReportWritten())
        std::fprintf(stderr, "report %d: no report written\n", number);
    report::PreparedReport p;
    r.pages = p.load(out) ? p.pageCount() : 0;
    r.sql = w->lastSql();
    if (qEnvironmentVariableIsSet("KAVIM_BENCH_PHASES")) {
        // Where the run's processor time goes: the rows loaded into the window's dataset (and
        // the window's own steps after the load), the report prepared from them, the prepared
        // report written.
        double at = cpuMs();
        auto lap = [&at] {
            const double now = cpuMs(), d = now - at;
            at = now;
            return d;
        };
        w->load(r.sql);
        const double load = lap();
        if (w->definition().hooks.afterLoad)
            w->definition().hooks.afterLoad(*w);
        const double after = lap();
        if (w->definition().hooks.scripts)
            w->definition().hooks.scripts(*w, w->report(0));
        const report::PreparedReport again = w->report(0).prepare();
        const double prepare = lap();
        again.save(out);
        const double write = lap();
        std::printf("  phases (cpu): load %.1f ms, after the load %.1f ms, prepare %.1f ms, write %.1f ms\n", load,
                    after, prepare, write);
    }
    return r;
}

// Prints the best times of both sides and their ratios (wall clock and processor time);
// returns the processor-time ratio.
inline double compare(QSqlDatabase db, int number, const char *what, const Settings &sets, const QString &out, int runs)
{
    double bestRun = 1e300, bestFetch = 1e300, cpuRun = 1e300, cpuFetch = 1e300;
    qint64 fetched = 0;
    WindowRun last = runWindow(number, sets, out); // warms the cache
    for (int i = 0; i < runs; ++i) {
        last = runWindow(number, sets, out);
        QElapsedTimer t;
        const double cpu0 = cpuMs();
        t.start();
        fetched = plainFetch(db, last.sql);
        bestFetch = std::min(bestFetch, ms(t));
        cpuFetch = std::min(cpuFetch, cpuMs() - cpu0);
        bestRun = std::min(bestRun, last.ms);
        cpuRun = std::min(cpuRun, last.cpu);
    }
    std::printf("report %d, %s: %lld rows, %d pages\n", number, what, last.rows, last.pages);
    std::printf("  its statement fetched alone    %9.1f ms wall %9.1f ms cpu (%lld rows)\n", bestFetch, cpuFetch,
                fetched);
    std::printf(
        "  whole run to a prepared report %9.1f ms wall %9.1f ms cpu   ratio %.2f wall, %.2f cpu (goal <= 1.2)\n",
        bestRun, cpuRun, bestRun / bestFetch, cpuRun / cpuFetch);
    std::fflush(stdout);
    return cpuRun / cpuFetch;
}

} // namespace kavim::bench
