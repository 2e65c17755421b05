// Benchmark of the tire process map (report 21) on a sample plant (the `year` scale is the
// measure), for 2,000 consecutive tires:
//   1. the window's whole run to a prepared report (SQL, dataset, the script per panel, the
//      panels laid out) against a plain fetch of the same rows with the same SQL;
//   2. the PDF of those panels against a bare QPdfWriter program that draws the same boxes
//      (fill and frame), lines and texts at the same places.
// Goals: 1 at most 1.5, 2 at most 1.3. Each figure is the median of RUNS runs (default 3);
// the ratios are measured in one run.
// BENCH_PHASES=N: after the first run, the preparation alone (N times, the first one timed), the
// same without the panel script, and writing the prepared report; BENCH_NOPDF=1 skips part 2.
//
//   bench_processmap PLANT_DIR [RUNS]   (PRODUCAO.FDB as the generator makes it; read only)

#include "WindowRunBench.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Export.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"
#include "reports/Registry.h"
#include "shareddata/Tsdm1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavim;
using bench::ms;
using bench::plainFetch;
using report::PItem;
using report::PKind;
using report::PreparedReport;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Report 21 as batch mode runs it, the prepared report written to `out` (fp).
reportwindow::SqlBuilder runWindow(const QString &from, const QString &to, const QString &out, double *elapsed,
                                   qint64 *rows)
{
    const auto *def = reports::definitionForNumber(21);
    batch::Options o;
    o.exportRequest = batch::ExportRequest{QStringLiteral("fp"), out};
    batch::configure(o);
    batch::resetRunState();
    reportwindow::LaunchContext ctx;
    ctx.number = 21;
    std::unique_ptr<QDialog> d(reportwindow::createReportWindow(*def, ctx, nullptr));
    auto *w = static_cast<reportwindow::ReportWindow *>(d.get());
    w->show();
    batch::applySetting(w, QStringLiteral("edtini"), from);
    batch::applySetting(w, QStringLiteral("edtfim"), to);
    QElapsedTimer t;
    t.start();
    w->run();
    *elapsed = ms(t);
    *rows = w->dataset(0).rowCount();
    if (!batch::wasReportWritten())
        std::fprintf(stderr, "report 21: no report written\n");
    if (qEnvironmentVariableIsSet("BENCH_PHASES")) {
        QElapsedTimer p;
        p.start();
        auto prepared = w->report().prepare();
        std::printf("  phase: prepare %.1f ms\n", ms(p));
        for (int k = 1; k < qEnvironmentVariableIntValue("BENCH_PHASES"); ++k)
            prepared = w->report().prepare();
        w->report().scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [](report::ScriptContext &) {});
        p.restart();
        prepared = w->report().prepare();
        std::printf("  phase: prepare without script %.1f ms\n", ms(p));
        p.restart();
        prepared.save(out + QStringLiteral(".2"));
        std::printf("  phase: save %.1f ms\n", ms(p));
    }
    return w->lastSql();
}

// The bare program: the same rectangles (fill, frame), lines and texts, nothing else.
void barePdf(const PreparedReport &r, const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QSizeF(r.pages[0].widthMm, r.pages[0].heightMm), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    std::vector<QFont> fonts;
    for (const auto &s : r.styles)
        fonts.push_back(report::fonts::makeFont(s.family, s.size, s.fontFlags & 1, s.fontFlags & 2, false, 600));
    for (int i = 0; i < r.pageCount(); ++i) {
        if (i)
            writer.newPage();
        p.save();
        p.scale(600 / 96.0, 600 / 96.0);
        for (const PItem &it : r.pages[size_t(i)].items) {
            const auto &s = r.styles[it.style];
            switch (it.kind) {
            case PKind::Rect:
            case PKind::RoundRect:
                p.setPen(QPen(QColor::fromRgba(s.frameColor), s.frameWidth));
                p.setBrush(qAlpha(s.fill) ? QBrush(QColor::fromRgba(s.fill)) : Qt::NoBrush);
                p.drawRect(QRectF(it.x, it.y, it.w, it.h));
                break;
            case PKind::Line:
                p.setPen(QPen(QColor::fromRgba(s.frameColor), s.frameWidth));
                p.drawLine(QPointF(it.x, it.y), QPointF(it.x + it.w, it.y + it.h));
                break;
            case PKind::Text:
                if (!it.length)
                    break;
                p.setFont(fonts[it.style]);
                p.setPen(QColor::fromRgba(s.fontColor));
                p.drawText(QRectF(it.x, it.y, it.w, it.h), Qt::AlignCenter,
                           QString::fromRawData(r.pool.constData() + it.offset, int(it.length)));
                break;
            default:
                break;
            }
        }
        p.restore();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_processmap PLANT_DIR [RUNS]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;

    // 2,000 consecutive tires from the middle of the plant's codes.
    QSqlQuery q(dm.conLocal);
    q.exec(QStringLiteral("select min(cod_pneu), max(cod_pneu) from op_cadpneu"));
    q.next();
    const qlonglong first = (q.value(0).toLongLong() + q.value(1).toLongLong()) / 2;
    const QString a = QString::number(first), b = QString::number(first + 1999);

    std::vector<double> run, fetch, pdf, bare;
    qint64 rows = 0, fetched = 0;
    PreparedReport prepared;
    for (int i = 0; i < runs; ++i) {
        double runMs = 0;
        const QString fp = tmp.filePath(QStringLiteral("mapa.fp"));
        const auto sql = runWindow(a, b, fp, &runMs, &rows);
        run.push_back(runMs);
        QElapsedTimer t;
        t.start();
        fetched = plainFetch(dm.conLocal, sql.text(), sql.values());
        fetch.push_back(ms(t));
        if (i == 0) {
            QString error;
            if (!prepared.load(fp, &error)) {
                std::fprintf(stderr, "cannot read the prepared report: %s\n", qPrintable(error));
                return 1;
            }
        }
    }
    for (int i = 0; i < (qEnvironmentVariableIsSet("BENCH_NOPDF") ? 0 : runs); ++i) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!report::exportPdf(prepared, tmp.filePath(QStringLiteral("mapa.pdf")), &error)) {
            std::fprintf(stderr, "pdf failed: %s\n", qPrintable(error));
            return 1;
        }
        pdf.push_back(ms(t));
        t.restart();
        barePdf(prepared, tmp.filePath(QStringLiteral("bare.pdf")));
        bare.push_back(ms(t));
    }
    if (pdf.empty())
        return 0;
    const double r = median(run), f = median(fetch), p = median(pdf), m = median(bare);
    std::printf("report 21, tires %s-%s: %lld panels on %d pages (medians of %d runs)\n", qPrintable(a), qPrintable(b),
                rows, prepared.pageCount(), runs);
    std::printf("  plain fetch of the same rows     %9.1f ms (%lld rows)\n", f, fetched);
    std::printf("  whole run to a prepared report   %9.1f ms   ratio %.2f (goal <= 1.5)\n", r, r / f);
    std::printf("  bare QPdfWriter, same items      %9.1f ms\n", m);
    std::printf("  PDF export of the panels         %9.1f ms   ratio %.2f (goal <= 1.3)\n", p, p / m);
    return 0;
}
