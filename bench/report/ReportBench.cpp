// Benchmarks of the report engine, as ratios measured in one run:
//  (a) preparing a 6-column listing with one group and zebra rows, against fetching the same
//      rows from an embedded Firebird database into the client dataset (goal <= 1.0);
//  (b) exporting that prepared report to PDF, against a minimal program that paints the same
//      texts at the same positions with QPdfWriter (goal <= 1.3);
//  (c) bytes of the prepared report per printed text object (goal <= 150).
//
//   bench_report [ROWS=100000] [REPEATS=3] [PDF_PAGES=all]
// Needs isql-fb and the embedded engine; ISC_USER defaults to SYSDBA.

#include "platform/firebird/FirebirdScript.h"
#include "platform/report/ClientDataset.h"
#include "platform/report/Export.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavim::report;

namespace {

// The page header holds a title and the page number. A group header repeats whenever GRUPO
// changes. The detail band has six field texts over an empty full-width Zebra text that is shaded
// on even lines. A group footer sums VALOR over MasterData1.
const char *kTemplate = R"({"report": "frxListagem", "datasets": ["Dados"],
  "pages": [{"name": "Page1", "bands": [
    {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 40,
     "objects": [{"type": "text", "name": "Titulo", "rect": [0, 0, 500, 20], "text": "Listagem de teste", "font": {"family": "Arial", "size": 12, "bold": true}},
                 {"type": "text", "name": "Pagina", "rect": [518, 0, 200, 20], "text": "Página: [Page#]", "align": "right"}]},
    {"type": "GroupHeader", "name": "GroupHeader1", "top": 60, "height": 20, "condition": "Dados.\"GRUPO\"",
     "objects": [{"type": "text", "name": "Grupo", "rect": [0, 0, 718, 20], "text": "Grupo: [Dados.\"GRUPO\"]", "fill": "#dde6f0",
                  "font": {"family": "Arial", "size": 9, "bold": true}}]},
    {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 16, "dataset": "Dados",
     "objects": [
       {"type": "text", "name": "Zebra", "rect": [0, 0, 718, 16], "text": "", "highlight": {"condition": "<line> mod 2 = 0", "fill": "#ececec"}},
       {"type": "text", "name": "Cod", "rect": [0, 0, 60, 16], "field": "Dados.\"COD\"", "align": "right", "font": {"family": "Arial", "size": 8}},
       {"type": "text", "name": "Nome", "rect": [70, 0, 250, 16], "field": "Dados.\"NOME\"", "font": {"family": "Arial", "size": 8}},
       {"type": "text", "name": "Data", "rect": [330, 0, 80, 16], "field": "Dados.\"DATA\"", "font": {"family": "Arial", "size": 8}},
       {"type": "text", "name": "Qtde", "rect": [420, 0, 60, 16], "field": "Dados.\"QTDE\"", "align": "right", "font": {"family": "Arial", "size": 8}},
       {"type": "text", "name": "Valor", "rect": [490, 0, 100, 16], "field": "Dados.\"VALOR\"", "format": "%2.2n", "align": "right", "font": {"family": "Arial", "size": 8}},
       {"type": "text", "name": "Situacao", "rect": [600, 0, 118, 16], "field": "Dados.\"SITUACAO\"", "font": {"family": "Arial", "size": 8}}]},
    {"type": "GroupFooter", "name": "GroupFooter1", "top": 140, "height": 20,
     "objects": [{"type": "text", "name": "Soma", "rect": [400, 0, 318, 18], "text": "[SUM(<Dados.\"VALOR\">,MasterData1,1)]", "format": "%2.2n", "align": "right"}]}
  ]}]})";

// Sorts a copy and returns the middle element, the upper middle for an even count. It needs at
// least one element.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// uordblks counts bytes in allocated heap chunks, so the difference of two calls is the heap
// growth between them, including any allocation made in between. The trim first releases free
// memory.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The minimal program: the same texts at the same places, fonts and colours, nothing else.
void minimalPdf(const PreparedReport &r, const QString &path, int pages)
{
    // Writes at 600 dpi. The page size comes from the first page only, so every output page gets
    // that size.
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QSizeF(r.pages[0].widthMm, r.pages[0].heightMm), QPageSize::Millimeter));
    // Zero margins put the painter's origin at the page corner.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    std::vector<QFont> fonts;
    // One font is built per style, in style order, so fonts[it.style] below picks an item's font.
    // Bits 0 and 1 of fontFlags fill the first two flags of makeFont.
    for (const PStyle &s : r.styles)
        fonts.push_back(fonts::makeFont(s.family, s.size, s.fontFlags & 1, s.fontFlags & 2, false, 600));
    // pages must not exceed the number of pages in r; the caller passes the size of part.
    for (int i = 0; i < pages; ++i) {
        // A new page is started before every page but the first, because the writer opens with one
        // page.
        if (i)
            writer.newPage();
        p.save();
        // The scale 600/96 = 6.25 maps item coordinates at 96 units per inch onto the 600 dpi
        // device. save and restore keep the scale from compounding across pages.
        p.scale(600 / 96.0, 600 / 96.0);
        // ~0u matches no style, so the first text item always sets font and pen. Later items
        // change them only when the style differs.
        quint32 style = ~0u;
        for (const PItem &it : r.pages[i].items) {
            // Only non-empty texts are painted, so the empty Zebra items draw nothing here.
            if (it.kind != PKind::Text || !it.length)
                continue;
            if (it.style != style) {
                p.setFont(fonts[it.style]);
                p.setPen(QColor::fromRgba(r.styles[it.style].fontColor));
                style = it.style;
            }
            // Draws at a point 2 right and 12 down from the item origin, with no clipping or
            // alignment. fromRawData wraps length characters of the pool, starting at offset,
            // without copying them.
            p.drawText(QPointF(it.x + 2, it.y + 12),
                       QString::fromRawData(r.pool.constData() + it.offset, int(it.length)));
        }
        p.restore();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Keeps a platform the caller already set, and otherwise uses offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("ISC_USER").isEmpty())
        qputenv("ISC_USER", "SYSDBA");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int repeats = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    // 0 means every page. The value is fixed against the page count in the first repeat.
    int pdfPages = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;

    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.fdb"));
    const QString script = dir.filePath(QStringLiteral("bench.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QStringLiteral("CREATE TABLE LISTA (COD INTEGER NOT NULL, NOME VARCHAR(60), GRUPO VARCHAR(20), DATA "
                               "DATE, QTDE INTEGER,\n"
                               "  VALOR NUMERIC(15,2), SITUACAO VARCHAR(12));\n"
                               "COMMIT;\nSET TERM ^ ;\n"
                               "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                               "  WHILE (I < %1) DO BEGIN\n"
                               "    INSERT INTO LISTA VALUES (:I, 'Cliente número ' || :I, 'Grupo ' || (:I / 400),\n"
                               "      DATEADD(MOD(:I, 700) DAY TO DATE '2024-01-01'), MOD(:I, 17), :I * 1.25,\n"
                               "      IIF(MOD(:I, 3) = 0, 'Aprovado', 'Em produção'));\n"
                               "    I = I + 1;\n"
                               "  END\nEND^\nSET TERM ; ^\nCOMMIT;\n")
                    .arg(rows)
                    .toUtf8());
    }
    // An empty string means success. The QFile closed at the end of the block above has already
    // flushed the script this reads.
    const QString err = kavim::firebird::createDatabase(db, {script});
    if (!err.isEmpty()) {
        std::fprintf(stderr, "creating the database failed: %s\n", qPrintable(err));
        return 1;
    }
    // A named connection, "bench", leaves Qt's default connection untouched.
    QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
    con.setDatabaseName(db);
    con.setUserName(QStringLiteral("SYSDBA"));
    if (!con.open()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(con.lastError().text()));
        return 1;
    }
    fonts::ensureLoaded();
    // Parsed once and shared by every repeat's Report.
    auto tpl = parseTemplate(kTemplate, QStringLiteral("bench"));

    // The second template differs only by [TotalPages#] in the page header; the printout calls
    // this two passes.
    QString twoPassJson = QString::fromUtf8(kTemplate);
    twoPassJson.replace(QStringLiteral("Página: [Page#]"), QStringLiteral("Página: [Page#]/[TotalPages#]"));
    auto twoPassTpl = parseTemplate(twoPassJson.toUtf8(), QStringLiteral("bench-total-pages"));
    std::vector<double> fetch, prepare, pdf, minimal, twoPass;
    ClientDataset data;
    size_t bytes = 0, heapBytes = 0, texts = 0;
    int pageCount = 0;
    for (int r = 0; r < repeats; ++r) {
        // (a) the database side: query and fetch every row into the client dataset.
        QElapsedTimer t;
        t.start();
        {
            QSqlQuery q(con);
            // Forward-only lets the driver hand each row over once instead of keeping rows for
            // backward seeks.
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral(
                    "select COD, NOME, GRUPO, DATA, QTDE, VALOR, SITUACAO from LISTA order by GRUPO, COD"))) {
                std::fprintf(stderr, "query failed: %s\n", qPrintable(q.lastError().text()));
                return 1;
            }
            QString e;
            if (!data.loadFrom(q, &e)) {
                std::fprintf(stderr, "fetch failed: %s\n", qPrintable(e));
                return 1;
            }
        }
        // Fetch time covers executing the query and loading every row into data.
        fetch.push_back(t.nsecsElapsed() / 1e6);
        // (a) the engine side: preparation of the listing.
        Report report(tpl);
        report.bindDataset(QStringLiteral("Dados"), &data);
        // Heap is sampled right around prepare, so the growth reflects the prepared report plus
        // whatever preparation leaves allocated.
        const size_t before = heapInUse();
        t.restart();
        PreparedReport prepared = report.prepare();
        prepare.push_back(t.nsecsElapsed() / 1e6);
        heapBytes = heapInUse() - before;
        // memoryBytes is the report's own count, printed beside the measured heap growth.
        bytes = prepared.memoryBytes();
        texts = 0;
        // Counts every text item on every page, the empty Zebra items included, although
        // minimalPdf skips empty ones.
        for (const PPage &p : prepared.pages)
            for (const PItem &it : p.items)
                texts += it.kind == PKind::Text ? 1 : 0;
        pageCount = prepared.pageCount();
        {
            Report withTotal(twoPassTpl);
            withTotal.bindDataset(QStringLiteral("Dados"), &data);
            t.restart();
            // r2 lives only in this block, so its memory is released before the PDF timings.
            const PreparedReport r2 = withTotal.prepare();
            twoPass.push_back(t.nsecsElapsed() / 1e6);
        }
        // Zero, negative or too large means all pages, e.g. 5000 requested with 2500 pages becomes
        // 2500.
        if (pdfPages <= 0 || pdfPages > pageCount)
            pdfPages = pageCount;
        // (b) PDF export against the minimal program (same pages).
        PreparedReport part;
        // part carries the styles and text pool whole, since items refer to them by index and
        // offset. It takes only the first pdfPages pages, so both exporters paint the same pages.
        part.styles = prepared.styles;
        part.pool = prepared.pool;
        part.pages.assign(prepared.pages.begin(), prepared.pages.begin() + pdfPages);
        t.restart();
        QString e;
        if (!exportPdf(part, dir.filePath(QStringLiteral("engine.pdf")), &e)) {
            std::fprintf(stderr, "pdf failed: %s\n", qPrintable(e));
            return 1;
        }
        pdf.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        minimalPdf(part, dir.filePath(QStringLiteral("minimal.pdf")), pdfPages);
        minimal.push_back(t.nsecsElapsed() / 1e6);
    }
    // Every figure printed below is a median, and each ratio divides two medians, e.g. prepare 120
    // ms over fetch 150 ms prints 0.80.
    const double f = median(fetch), p = median(prepare), d = median(pdf), m = median(minimal);
    std::printf("rows %d, pages %d, printed text objects %zu, repeats %d (medians)\n", rows, pageCount, texts, repeats);
    std::printf("(a) fetch from Firebird into the client dataset: %.1f ms\n", f);
    std::printf("    prepare the listing:                         %.1f ms\n", p);
    std::printf("    ratio prepare / fetch:                       %.2f (goal <= 1.0)\n", p / f);
    std::printf("    with TotalPages# (two passes):               %.1f ms, ratio to fetch %.2f\n", median(twoPass),
                median(twoPass) / f);
    std::printf("(b) PDF export, %d pages:                        %.1f ms\n", pdfPages, d);
    std::printf("    minimal QPdfWriter program, same texts:      %.1f ms\n", m);
    std::printf("    ratio export / minimal:                      %.2f (goal <= 1.3)\n", d / m);
    std::printf("(c) prepared report: %zu bytes counted, %zu bytes of heap growth\n", bytes, heapBytes);
    // Both the counted bytes and the heap growth are divided by the same text count.
    std::printf("    bytes per printed text object:               %.1f counted, %.1f heap (goal <= 150)\n",
                double(bytes) / double(texts), double(heapBytes) / double(texts));
    return 0;
}
