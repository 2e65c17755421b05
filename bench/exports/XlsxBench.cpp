// XLSX export of a 100,000-row listing against writing the same cells with libxlsxwriter
// directly (same streaming mode, same typed values, formats and cell backgrounds), in the same run.
// Prints the medians and their ratio (goal: at most 1.5).
//
// Usage: bench_exports_xlsx [ROWS] [RUNS]

#include "ListingFixture.h"

#include "platform/report/exporters/Exporters.h"
#include "platform/report/exporters/SheetGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavim::report;
using namespace kavim::report::exporters;

namespace {

// The baseline: the cells already known, written straight to libxlsxwriter.
// kind: 0 text, 1 number, 2 blank with a background (a zebra row's empty cell).
struct PlainCell {
    // row counts only written rows; value holds numbers and dates; text is UTF-8; format indexes
    // the deduplicated formats vector.
    int row, col;
    int kind;
    double value;
    QByteArray text;
    int format;
};
// A fill with zero alpha means no background; equality lets std::find reuse an existing format
// instead of adding a duplicate.
struct PlainFormat {
    QString number;
    QRgb fill = 0;
    bool operator==(const PlainFormat &o) const { return number == o.number && fill == o.fill; }
};

// Times the whole workbook, including format setup and the final close. constant_memory makes
// libxlsxwriter write row by row, so cells must arrive in row order, as the caller gathers them.
double directWrite(const std::vector<PlainCell> &cells, const std::vector<PlainFormat> &formats, const QString &path)
{
    QElapsedTimer t;
    t.start();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Relatório");
    std::vector<lxw_format *> fmts;
    // Every format gets Arial 10; a number format is set only when given, and a solid background
    // only when the fill has alpha, with the alpha dropped (0xFFEEEEEE becomes 0xEEEEEE).
    for (const PlainFormat &f : formats) {
        lxw_format *x = workbook_add_format(wb);
        format_set_font_name(x, "Arial");
        format_set_font_size(x, 10);
        if (!f.number.isEmpty())
            format_set_num_format(x, f.number.toUtf8().constData());
        if (qAlpha(f.fill)) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, lxw_color_t(f.fill & 0xffffff));
        }
        fmts.push_back(x);
    }
    for (const PlainCell &c : cells) {
        if (c.kind == 1)
            worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.value, fmts[size_t(c.format)]);
        else if (c.kind == 2)
            worksheet_write_blank(ws, lxw_row_t(c.row), lxw_col_t(c.col), fmts[size_t(c.format)]);
        else
            worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.text.constData(), fmts[size_t(c.format)]);
    }
    // A failed close is only reported; its time is still counted.
    if (workbook_close(wb) != LXW_NO_ERROR)
        std::fprintf(stderr, "direct write failed\n");
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes a copy to sort; with an even count it picks the upper middle, e.g. index 2 of four runs.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Row and run counts below 1 become 1; the defaults are 100,000 rows and 3 runs.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QElapsedTimer prep;
    prep.start();
    const PreparedReport report = kavim::test::prepareListing(rows);
    std::printf("prepared %d rows into %d pages in %.0f ms\n", rows, report.pageCount(), double(prep.elapsed()));

    // The same cells as the export writes (backgrounds included), typed the same way, gathered
    // beforehand; the time to rebuild the table from the page is printed on its own.
    QElapsedTimer gridTimer;
    gridTimer.start();
    const SheetGrid grid = buildSheetGrid(report);
    std::printf("table rebuilt from the pages in %.0f ms\n", double(gridTimer.nsecsElapsed()) / 1e6);
    std::vector<PlainCell> cells;
    // Index 0 is the plain format (no number format, no background), so cells that need nothing
    // special share it.
    std::vector<PlainFormat> formats{PlainFormat()};
    int r = 0;
    for (const GridRow &row : grid.rows) {
        // Repeated rows are skipped and do not advance r, so the direct sheet has no gaps.
        if (row.repeated)
            continue;
        for (size_t c = 0; c < row.cells.size(); ++c) {
            const GridCell &cell = row.cells[c];
            // A fill index outside the grid's table counts as no background.
            const QRgb fill = cell.fill < grid.fills.size() ? grid.fills[cell.fill] : 0;
            if (cell.covered || (cell.kind == GridCell::Empty && !qAlpha(fill)))
                continue;
            // Empty maps to 2, Text to 0, and every other kind, dates included, to 1, written as a
            // number.
            const int kind = cell.kind == GridCell::Empty ? 2 : cell.kind == GridCell::Text ? 0 : 1;
            PlainCell p{r, int(c), kind, cell.number, QByteArray(), 0};
            PlainFormat f{QString(), fill};
            if (kind == 0)
                p.text = cell.text.toUtf8();
            else if (kind == 1)
                f.number = cell.kind == GridCell::Date ? QStringLiteral("dd/mm/yyyy") : excelNumberFormat(cell.shape);
            // Linear search over the formats seen so far; a new combination is appended and its
            // position stored in the cell.
            auto it = std::find(formats.begin(), formats.end(), f);
            if (it == formats.end())
                it = formats.insert(formats.end(), f);
            p.format = int(it - formats.begin());
            cells.push_back(std::move(p));
        }
        ++r;
    }
    std::printf("%zu cells in %d rows and %d columns\n", cells.size(), r, grid.columnCount());

    QTemporaryDir dir;
    std::vector<double> ours, direct;
    // Each run writes the direct file first and then the export, overwriting the same two files
    // each time.
    for (int i = 0; i < runs; ++i) {
        direct.push_back(directWrite(cells, formats, dir.filePath(QStringLiteral("direto.xlsx"))));
        QElapsedTimer t;
        t.start();
        QString error;
        if (!exportXlsx(report, dir.filePath(QStringLiteral("export.xlsx")), &error)) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
            return 1;
        }
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        std::printf("run %d: export %.0f ms, direct %.0f ms\n", i + 1, ours.back(), direct.back());
    }
    // The printed ratio is export median over direct median, e.g. 600 ms against 450 ms gives
    // 1.33.
    const double a = median(ours), b = median(direct);
    std::printf("XLSX export of the listing (median of %d): %.0f ms; libxlsxwriter directly: %.0f ms; ratio %.2f (goal "
                "<= 1.5)\n",
                runs, a, b, a / b);
    return 0;
}
