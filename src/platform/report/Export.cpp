/*
 * Writes a prepared report in each export format. PDF paints every page through the page renderer
 * at 600 dpi; plain text lays each page's texts onto a character grid; CSV builds one table whose
 * columns are shared by all pages. The report's own file, the dot-matrix stream and registered
 * exporters are also reachable. Text and CSV choose items the same way: printable text items with
 * content, skipping empty, non-printable and other kinds. exportReport picks the writer from the
 * lower-cased format name, and exportFormats lists the same built-in names followed by the
 * exporters' ones. PDF and text stop between pages when an interruption is requested.
 */
#include "Export.h"

#include "DotMatrix.h"
#include "Fonts.h"
#include "Interruption.h"
#include "OutputFile.h"
#include "Render.h"
#include "platform/dbf/CodePage.h"
#include "exporters/Exporters.h"

#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <map>

namespace kavim::report {

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeWholeFile(path, bytes, error);
}

} // namespace

// Fonts are loaded before anything is painted. The writer draws into the OutputFile's device, and
// every exit after the file is opened goes through commit, with a message when painting failed.
bool exportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pageCount() == 0) {
        if (error)
            *error = QStringLiteral("O relatório não tem páginas");
        return false;
    }
    fonts::ensureLoaded();
    OutputFile out(path);
    if (!out.open(error))
        return false;
    {
        // The writer lives only in this block, so it is destroyed before the final commit.
        QPdfWriter writer(out.device());
        // Page sizes are set in millimetres and do not depend on this resolution; 600 dpi only
        // fixes the device units that the painter works in.
        constexpr int dpi = 600;
        writer.setResolution(dpi);
        writer.setCreator(QStringLiteral("KavimRel"));
        writer.setTitle(report.title);
        auto pageLayout = [&](const PPage &pg) {
            // A page size is kept upright: a page wider than high is that size turned.
            const bool wide = pg.widthMm > pg.heightMm;
            writer.setPageOrientation(wide ? QPageLayout::Landscape : QPageLayout::Portrait);
            // The size is given short side first with ExactMatch, so Qt keeps the exact
            // millimetres instead of snapping to a named size: a 297 x 210 page becomes 210 x 297
            // in landscape.
            writer.setPageSize(QPageSize(QSizeF(std::min(pg.widthMm, pg.heightMm), std::max(pg.widthMm, pg.heightMm)),
                                         QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        };
        // The first page's layout is set before begin, since the painter starts on that page.
        // Later pages change the layout only when their size differs, and the change comes before
        // newPage.
        pageLayout(report.pages[0]);
        QPainter painter;
        if (!painter.begin(&writer))
            return out.commit(error, QStringLiteral("não foi possível criar o PDF"));
        PageRenderer renderer(report);
        RenderOptions opts;
        opts.output = true;
        for (int i = 0; i < report.pageCount(); ++i) {
            if (interruptionRequested())
                break; // commit() below refuses the file
            if (i > 0) {
                const PPage &a = report.pages[i - 1], &b = report.pages[i];
                if (a.widthMm != b.widthMm || a.heightMm != b.heightMm)
                    pageLayout(b);
                writer.newPage();
            }
            painter.save();
            // The renderer draws in units of 1/96 inch, which are scaled by 600/96 = 6.25 to the
            // writer's dots; paint also receives the dpi.
            painter.scale(dpi / 96.0, dpi / 96.0);
            renderer.paint(painter, i, dpi, opts);
            painter.restore();
        }
        if (!painter.end())
            return out.commit(error, QStringLiteral("erro ao gravar o PDF"));
    }
    return out.commit(error);
}

// Works in two passes. First, every page's cells are collected and all their keys pooled, so the
// columns are common to the whole report. Then each page is cut into rows, and each text is
// dropped into its column.
TextGrid buildTextGrid(const PreparedReport &report)
{
    // Column positions: the distinct left edges of the texts (2 units tolerance), each
    // text placed in the column of its left edge; right-aligned texts by their right edge.
    struct Cell {
        float y, x, key;
        QString text;
        bool right;
    };
    std::vector<std::vector<Cell>> pages;
    std::vector<float> keys;
    for (const PPage &pg : report.pages) {
        std::vector<Cell> cells;
        for (const PItem &it : pg.items) {
            if (it.kind != PKind::Text || it.length == 0 || (it.flags & PFlag::NotPrintable))
                continue;
            QString t = report.text(it).toString();
            t.replace(u'\n', u' ').replace(u'\r', u' ');
            if (t.trimmed().isEmpty())
                continue;
            const PStyle &s = report.styles[it.style];
            const bool right = s.hAlign == 1;
            const float key = right ? it.x + it.w : it.x;
            cells.push_back({it.y, it.x, key, t, right});
            keys.push_back(key);
        }
        pages.push_back(std::move(cells));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<float> columns;
    // The keys are merged from left to right: a key starts a new column only when it lies more
    // than 2 units past the last column start, so keys 10, 11.5 and 13 give columns 10 and 13.
    for (float k : keys)
        if (columns.empty() || k - columns.back() > 2.0f)
            columns.push_back(k);
    // Searches for the first column start not below key - 2: key 11.5 searches from 9.5 and lands
    // on column 10.
    auto columnOf = [&](float key) {
        auto it = std::lower_bound(columns.begin(), columns.end(), key - 2.0f);
        return int(it - columns.begin());
    };
    TextGrid grid;
    grid.rightAligned.assign(columns.size(), false);
    std::vector<bool> used(columns.size(), false);
    for (auto &cells : pages) {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell &a, const Cell &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        size_t i = 0;
        while (i < cells.size()) {
            // One row: texts whose tops lie within 3 units of the first.
            const float top = cells[i].y;
            QStringList row;
            // Each row starts with one empty cell per column.
            for (size_t k = 0; k < columns.size(); ++k)
                row << QString();
            for (; i < cells.size() && cells[i].y - top < 3.0f; ++i) {
                const int c = columnOf(cells[i].key);
                used[c] = true;
                // A column counts as right-aligned as soon as any of its texts is.
                grid.rightAligned[c] = grid.rightAligned[c] || cells[i].right;
                // Two texts in the same row and column are joined with a blank, in top-then-left
                // order.
                row[c] = row[c].isEmpty() ? cells[i].text : row[c] + u' ' + cells[i].text;
            }
            grid.rows.push_back(row);
        }
    }
    // Empty columns removed.
    std::vector<int> keep;
    // Columns that no page used are dropped from the flags and from every row.
    for (size_t c = 0; c < columns.size(); ++c)
        if (used[c])
            keep.push_back(int(c));
    TextGrid out;
    for (int c : keep)
        out.rightAligned.push_back(grid.rightAligned[c]);
    for (const QStringList &row : grid.rows) {
        QStringList r;
        for (int c : keep)
            r << row[c];
        out.rows.push_back(r);
    }
    return out;
}

namespace {

// Plain text and CSV are written in the ANSI code page of the plant's Windows programs;
// a character it lacks becomes '?'.
QByteArray ansi(QStringView text)
{
    static const dbf::CodePage *cp1252 = dbf::CodePage::byName(u"cp1252");
    return cp1252->encode(text);
}

} // namespace

// Lays one page's texts on a grid of kTextCharWidth units per character, with the caller's origin
// as column 0. A line is a group of texts whose tops lie within 3 units of each other, placed left
// to right; lines left blank are not returned.
QStringList textPageLines(const PreparedReport &report, int page, float origin)
{
    const PPage &pg = report.pages[size_t(page)];
    struct Cell {
        float y, x, w;
        QString text;
        quint8 align;
    };
    auto printed = [&](const PItem &it) {
        return it.kind == PKind::Text && it.length > 0 && !(it.flags & PFlag::NotPrintable) &&
               !report.text(it).trimmed().isEmpty();
    };
    // A page whose texts are mostly turned (a label read with an edge up) is written as it is
    // read: the texts' boxes are turned back into the reading frame.
    int turned = 0, upright = 0, rotation = 0;
    for (const PItem &it : pg.items) {
        if (!printed(it))
            continue;
        const quint16 r = report.styles[it.style].rotation;
        if (r == 90 || r == 270) {
            ++turned;
            rotation = r;
        } else {
            ++upright;
        }
    }
    // A tie stays upright. A page read turned uses its height as the line width and drops the
    // caller's origin; the origin is then rebuilt from the turned texts' left edges.
    const bool reading = turned > upright;
    float pageWidth = pg.width;
    if (reading) {
        pageWidth = pg.height;
        origin = -1;
    }
    std::vector<Cell> cells;
    for (const PItem &it : pg.items) {
        if (!printed(it))
            continue;
        QString t = report.text(it).toString();
        t.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
        t = t.trimmed();
        float x = it.x, y = it.y, w = it.w;
        if (reading) {
            // With rotation 270, a box at x 50 and w 20 on a page 200 wide gets a reading top of
            // 200 - 70 = 130, and its reading width is its height.
            if (rotation == 270) { // turned clockwise: read with the right edge up
                x = it.y;
                y = pg.width - (it.x + it.w);
            } else { // turned counter-clockwise: read with the left edge up
                x = pg.height - (it.y + it.h);
                y = it.x;
            }
            w = it.h;
            origin = origin < 0 ? x : std::min(origin, x);
        }
        cells.push_back({y, x, w, std::move(t), report.styles[it.style].hAlign});
    }
    origin = std::max(0.0f, origin);
    // The line width in characters is at least 1; the added 0.01 keeps the last column when a
    // whole-character width comes out a hair short in float arithmetic.
    const int width = std::max(1, int((pageWidth - origin) / kTextCharWidth + 0.01f));
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell &a, const Cell &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    QStringList lines;
    size_t i = 0;
    while (i < cells.size()) {
        // One line: texts whose tops lie within 3 units of the first, left to right.
        const float top = cells[i].y;
        size_t end = i;
        while (end < cells.size() && cells[end].y - top < 3.0f)
            ++end;
        std::stable_sort(cells.begin() + qsizetype(i), cells.begin() + qsizetype(end),
                         [](const Cell &a, const Cell &b) { return a.x < b.x; });
        QString line;
        for (; i < end; ++i) {
            const Cell &c = cells[i];
            // The text box's own character cells; the text aligned in them as printed.
            const int from = qRound((c.x - origin) / kTextCharWidth);
            const int to = std::max(from, int(qRound((c.x + c.w - origin) / kTextCharWidth)));
            const int len = int(c.text.size());
            int at = c.align == 1 ? to - len : c.align == 2 ? from + (to - from - len) / 2 : from;
            // Never over the text before it (a longer text moves right), never past the page.
            const int taken = line.trimmed().isEmpty() ? 0 : int(line.size()) + 1;
            at = std::max({at, taken, 0});
            // A text that starts past the width is dropped, and one that starts inside it is cut
            // at the width.
            if (at >= width)
                continue;
            if (line.size() < at)
                line += QString(at - line.size(), u' ');
            line += QStringView(c.text).left(width - at);
        }
        while (line.endsWith(u' '))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

float textOrigin(const PreparedReport &report)
{
    // The left edge of the leftmost text: the page margin is not written as blanks.
    float origin = -1;
    // Uses the same item test as textPageLines. -1 means no text has been found yet, so a report
    // without texts gives 0.
    for (const PPage &pg : report.pages)
        for (const PItem &it : pg.items)
            if (it.kind == PKind::Text && it.length > 0 && !(it.flags & PFlag::NotPrintable) &&
                !report.text(it).trimmed().isEmpty())
                origin = origin < 0 ? it.x : std::min(origin, it.x);
    return std::max(0.0f, origin);
}

// One origin for all pages keeps the columns aligned across pages. Each line ends with CR LF, and
// nothing separates the pages. An interruption stops adding pages, but the text gathered so far is
// still written.
bool exportText(const PreparedReport &report, const QString &path, QString *error)
{
    const float origin = textOrigin(report);
    QString out;
    for (int p = 0; p < report.pageCount() && !interruptionRequested(); ++p)
        for (const QString &line : textPageLines(report, p, origin))
            out += line + QStringLiteral("\r\n");
    return writeFile(path, ansi(out), error);
}

bool exportCsv(const PreparedReport &report, const QString &path, QString *error)
{
    const TextGrid grid = buildTextGrid(report);
    QString out;
    for (const QStringList &row : grid.rows) {
        QStringList cells;
        for (const QString &cell : row) {
            QString t = cell.trimmed();
            // A trimmed cell that holds ';', '"', CR or LF is quoted, with its inner quotes
            // doubled: a"b becomes "a""b".
            if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r')) {
                t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                t = u'"' + t + u'"';
            }
            cells << t;
        }
        out += cells.join(u';') + QStringLiteral("\r\n");
    }
    return writeFile(path, ansi(out), error);
}

QStringList exportFormats()
{
    // The built-in names come first, in the order exportReport tests them, followed by the
    // registered exporters' names.
    return QStringList{QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("fp"),
                       QStringLiteral("prn")} +
           exporters::formatIds();
}

bool exportReport(const PreparedReport &report, const QString &format, const QString &path, QString *error)
{
    // Format names are compared in lower case, so "PDF" also works. The built-in names are tested
    // before the exporters, so an exporter registered under a built-in name is never reached; "fp"
    // saves the prepared report itself.
    const QString f = format.toLower();
    if (f == u"pdf")
        return exportPdf(report, path, error);
    if (f == u"txt")
        return exportText(report, path, error);
    if (f == u"csv")
        return exportCsv(report, path, error);
    if (f == u"fp")
        return report.save(path, error);
    if (f == u"prn")
        return exportPrn(report, path, error);
    if (exporters::handles(f))
        return exporters::write(report, f, path, error);
    if (error)
        *error = QStringLiteral("Formato de exportação não suportado: %1").arg(format);
    return false;
}

} // namespace kavim::report
