// XLSX through libxlsxwriter, streamed row by row (constant memory), one worksheet (a further
// one per 1,048,576 rows). Numbers and dates are typed cells with a number format. Printed:
// the columns fitted to the paper's width, rows as high as in the report, the column
// captions of the page header repeated on every printed page, a new report page starts a
// printed page.
// Pictures and bar codes float over the cells at their place, as PNG pictures.

#include "ExportCommon.h"
#include "platform/report/Interruption.h"
#include "Exporters.h"
#include "ItemPictures.h"
#include "platform/report/Template.h"

#include <xlsxwriter.h>

#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace kavim::report::exporters {

using namespace detail;

namespace {

// Rows per worksheet: when the next sheet row would reach this count, the sheet is closed and the
// rows go on in a new one.
constexpr lxw_row_t kMaxRows = 1048576;

// Maps the style's frame line to a libxlsxwriter border. Solid or unlisted line styles fall back
// on the frame width: 1.5 or more gives a medium border, anything thinner a thin one.
uint8_t borderStyle(const PStyle &s)
{
    switch (LineStyle(s.frameStyle)) {
    case LineStyle::Double:
        return LXW_BORDER_DOUBLE;
    case LineStyle::Dot:
        return LXW_BORDER_DOTTED;
    case LineStyle::Dash:
        return LXW_BORDER_DASHED;
    case LineStyle::DashDot:
        return LXW_BORDER_DASH_DOT;
    case LineStyle::DashDotDot:
        return LXW_BORDER_DASH_DOT_DOT;
    default:
        return s.frameWidth >= 1.5f ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
    }
}

// Creates and reuses workbook formats for grid cells, so that cells with the same lookKey share
// one lxw_format. The returned pointers come from workbook_add_format on the workbook passed in,
// and they are used only with that workbook.
class Formats {
public:
    Formats(lxw_workbook *wb, const PreparedReport &r, const SheetGrid &g) : m_wb(wb), m_report(r), m_grid(g) {}

    // Returns the format for a cell in the given column. A key that differs from the one
    // remembered for the column goes to lookUp, and the column slot then remembers the new pair.
    lxw_format *get(const GridCell &cell, size_t column)
    {
        const quint64 key = lookKey(cell);
        // Columns mostly repeat the look of the row above: checked before the map.
        if (column >= m_lastInColumn.size())
            m_lastInColumn.resize(column + 1, {~0ull, nullptr});
        auto &last = m_lastInColumn[column];
        if (last.first == key)
            return last.second;
        last = {key, lookUp(cell, key)};
        return last.second;
    }

private:
    // Builds a format only when the key is not in the map and stores it before returning, so each
    // key is built once. A fill with zero alpha gets no pattern, and only the low 24 bits of the
    // fill reach the sheet.
    lxw_format *lookUp(const GridCell &cell, quint64 key)
    {
        auto it = m_cache.find(key);
        if (it != m_cache.end())
            return it->second;
        lxw_format *f = workbook_add_format(m_wb);
        const QRgb fill = cellFill(m_grid, cell);
        if (qAlpha(fill)) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxw_color_t(fill & 0xffffff));
        }
        if (cell.kind == GridCell::Empty) { // a background only
            m_cache.emplace(key, f);
            return f;
        }
        const PStyle &s = m_report.styles[cell.style];
        const QByteArray family = documentFontFamily(s.family).toUtf8();
        format_set_font_name(f, family.constData());
        format_set_font_size(f, s.size);
        // fontFlags bits: 1 is bold, 2 is italic and 4 is single underline.
        if (s.fontFlags & 1)
            format_set_bold(f);
        if (s.fontFlags & 2)
            format_set_italic(f);
        if (s.fontFlags & 4)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // A font colour whose RGB part is 0 is left unset, so the format keeps its default font
        // colour.
        if ((s.fontColor & 0xffffff) != 0)
            format_set_font_color(f, lxw_color_t(s.fontColor & 0xffffff));
        // hAlign 1 is right, 2 is centre and 3 is justify; any other value, 0 included, aligns
        // left.
        switch (s.hAlign) {
        case 1:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case 2:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case 3:
            format_set_align(f, LXW_ALIGN_JUSTIFY);
            break;
        default:
            format_set_align(f, LXW_ALIGN_LEFT);
            break;
        }
        // vAlign 1 is centre, 2 is bottom, and anything else is top.
        format_set_align(f, s.vAlign == 1   ? LXW_ALIGN_VERTICAL_CENTER
                            : s.vAlign == 2 ? LXW_ALIGN_VERTICAL_BOTTOM
                                            : LXW_ALIGN_VERTICAL_TOP);
        // Text wrap is set only for texts that hold a line break.
        if (cell.text.contains(u'\n'))
            format_set_text_wrap(f);
        if (s.frameSides) {
            const uint8_t b = borderStyle(s);
            const lxw_color_t c = lxw_color_t(s.frameColor & 0xffffff);
            if (s.frameSides & Side::Left) {
                format_set_left(f, b);
                format_set_left_color(f, c);
            }
            if (s.frameSides & Side::Top) {
                format_set_top(f, b);
                format_set_top_color(f, c);
            }
            if (s.frameSides & Side::Right) {
                format_set_right(f, b);
                format_set_right_color(f, c);
            }
            if (s.frameSides & Side::Bottom) {
                format_set_bottom(f, b);
                format_set_bottom_color(f, c);
            }
        }
        // Numbers get a format derived from the cell's shape, and all dates share one
        // day/month/year format. These formats are what make the typed values show as numbers and
        // dates.
        if (cell.kind == GridCell::Number)
            format_set_num_format(f, excelNumberFormat(cell.shape).toUtf8().constData());
        else if (cell.kind == GridCell::Date)
            format_set_num_format(f, "dd/mm/yyyy");
        m_cache.emplace(key, f);
        return f;
    }

    lxw_workbook *m_wb;
    const PreparedReport &m_report;
    const SheetGrid &m_grid;
    // One format per look key, for the whole workbook.
    std::unordered_map<quint64, lxw_format *> m_cache;
    // For each column, the last key and format handed out. A key of ~0 marks a slot that has not
    // been used yet.
    std::vector<std::pair<quint64, lxw_format *>> m_lastInColumn;
};

// Texts to UTF-8 in one buffer reused for every cell.
class Utf8 {
public:
    // Returns a NUL-terminated UTF-8 copy of text held in the shared buffer. The pointer is valid
    // only until the next call, so each result must reach libxlsxwriter before another text is
    // converted. requiredSpace gives the largest possible size, and one more byte holds the
    // terminator.
    const char *operator()(const QString &text)
    {
        m_buffer.resize(size_t(m_encoder.requiredSpace(text.size())) + 1);
        char *end = m_encoder.appendToBuffer(m_buffer.data(), text);
        *end = '\0';
        return m_buffer.data();
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    std::vector<char> m_buffer;
};

} // namespace

// Writes the sheet grid to path and returns the result of committing the output file; on failure,
// error receives the message. Each written row gets its height, then its pictures, then its cells.
// An interruption request stops the row loop, but the rows written so far are still closed and
// committed.
bool exportXlsx(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const SheetGrid grid = buildSheetGrid(report);
    OutputFile out(path);
    if (!out.open(error))
        return false;
    out.releaseForPath(); // libxlsxwriter writes the temporary file by its name
    const QByteArray tempName = QFile::encodeName(out.temporaryPath());
    const ItemPictures pictures = collectItemPictures(report);
    lxw_workbook_options options = {};
    // Rows streamed out as they are written (constant memory), unless pictures float over
    // them: placing a picture needs the heights of the rows it covers when the file is closed.
    options.constant_memory = pictures.empty() ? LXW_TRUE : LXW_FALSE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(tempName.constData(), &options);
    if (!wb)
        return out.commit(error, QStringLiteral("não foi possível criar a planilha"), errno);
    // title lives until the end of the function, so props.title stays valid through
    // workbook_close.
    const QByteArray title = report.title.toUtf8();
    lxw_doc_properties props = {};
    props.title = const_cast<char *>(title.constData());
    props.author = const_cast<char *>("KavimRel");
    workbook_set_properties(wb, &props);
    Formats formats(wb, report, grid);
    Utf8 utf8;
    lxw_worksheet *ws = nullptr;
    lxw_row_t row = 0;
    int sheetNo = 0;
    std::vector<lxw_row_t> breaks;
    // Adds the next worksheet and sets it up. Column widths come from the grid's slot widths and
    // are never under 1, and the orientation follows the first report page. It resets row to 0, so
    // the next write goes to the top of the new sheet.
    auto newSheet = [&] {
        ++sheetNo;
        const QByteArray name =
            (sheetNo == 1 ? QStringLiteral("Relatório") : QStringLiteral("Relatório %1").arg(sheetNo)).toUtf8();
        ws = workbook_add_worksheet(wb, name.constData());
        for (int c = 0; c < grid.columnCount(); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(1.0, slotWidth(grid, c) / 7.0), nullptr);
        worksheet_set_paper(ws, 9);
        if (report.pages[0].landscape)
            worksheet_set_landscape(ws);
        worksheet_set_margins(ws, 0.4, 0.4, 0.4, 0.4);
        worksheet_fit_to_pages(ws, 1, 0); // the columns on the paper's width, as many pages as needed
        // The caption rows are the last captionRows of the header rows. With headerRows 5 and
        // captionRows 2, sheet rows 3 and 4 repeat, and only on the first sheet.
        if (grid.captionRows > 0 && sheetNo == 1)
            worksheet_repeat_rows(ws, lxw_row_t(grid.headerRows - grid.captionRows), lxw_row_t(grid.headerRows - 1));
        row = 0;
    };
    // Passes the collected breaks to the sheet. libxlsxwriter reads a zero-terminated array, which
    // is why a 0 is pushed after the cap. The list is then emptied for the next sheet, and a sheet
    // with no breaks is left as it is.
    auto closeSheet = [&] {
        if (!breaks.empty()) {
            if (breaks.size() > 1023)
                breaks.resize(1023); // the spreadsheet's limit of page breaks per sheet
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(ws, breaks.data());
            breaks.clear();
        }
    };
    // anchors is indexed like pictures.items, and roomForPictures like grid.rows. picturesAt
    // leaves out the anchors marked skip.
    const std::vector<SheetAnchor> anchors = anchorInSheet(grid, pictures);
    const std::vector<float> roomForPictures = pictureRowHeights(grid, pictures, anchors);
    std::unordered_multimap<int, size_t> picturesAt; // grid row -> pictures anchored there
    for (size_t k = 0; k < anchors.size(); ++k)
        if (!anchors[k].skip)
            picturesAt.emplace(anchors[k].row, k);
    lxw_error pictureError = LXW_NO_ERROR;
    // Inserts every picture anchored at gridRow into sheet row at, offset inside its anchor cell.
    // Only the first failing return code is kept.
    auto insertPictures = [&](int gridRow, lxw_row_t at) {
        auto [from, to] = picturesAt.equal_range(gridRow);
        for (auto p = from; p != to; ++p) {
            const ItemPicture &pic = pictures.items[p->second];
            const SheetAnchor &a = anchors[p->second];
            const QByteArray &png = pictures.pngs[size_t(pic.png)];
            const QSize px = pictures.pixels[size_t(pic.png)];
            lxw_image_options opt = {};
            opt.x_offset = qRound(a.dx);
            opt.y_offset = qRound(a.dy);
            // The PNG records its resolution: the sheet shows it at its physical size; the
            // scale corrects the rounding to whole pixels.
            opt.x_scale = double(pic.item->w) / (px.width() * 96.0 / kItemPictureDpi);
            // Example: a PNG 2·kItemPictureDpi pixels high spans 192 units at scale 1, so an item
            // 96 high gets a y_scale of 0.5.
            opt.y_scale = double(pic.item->h) / (px.height() * 96.0 / kItemPictureDpi);
            opt.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
            opt.description = const_cast<char *>("");
            const lxw_error rc = worksheet_insert_image_buffer_opt(
                ws, at, lxw_col_t(a.column), reinterpret_cast<const unsigned char *>(png.constData()),
                size_t(png.size()), &opt);
            if (rc != LXW_NO_ERROR && pictureError == LXW_NO_ERROR)
                pictureError = rc;
        }
    };

    newSheet();
    // Pictures anchored at row -1, before the first grid row, go on the first sheet row.
    insertPictures(-1, 0);
    bool pendingBreak = false;
    // A page start waits in pendingBreak until the next written row, because the starting row may
    // be a repeated row that is skipped. The break then goes before that written row, and never
    // before the first row of a sheet.
    for (size_t gridRow = 0; gridRow < grid.rows.size() && !interruptionRequested(); ++gridRow) {
        const GridRow &r = grid.rows[gridRow];
        if (r.pageStart && r.page > 0)
            pendingBreak = true;
        if (r.repeated)
            continue;
        // A full sheet moves on to a new one. A waiting break is dropped, since the new sheet
        // begins at its own top.
        if (row >= kMaxRows) {
            closeSheet();
            newSheet();
            pendingBreak = false;
        }
        if (pendingBreak && row > 0)
            breaks.push_back(row);
        pendingBreak = false;
        // The row is made tall enough for its pictures, then scaled by 0.75 and clamped to 1..409:
        // a height of 20 gives 15.
        const float height = std::max(r.height, roomForPictures[gridRow]);
        worksheet_set_row(ws, row, std::clamp(height * 0.75, 1.0, 409.0), nullptr); // points, as printed
        insertPictures(int(gridRow), row);
        for (size_t c = 0; c < r.cells.size(); ++c) {
            const GridCell &cell = r.cells[c];
            // Cells covered by a neighbour's span, and empty cells with no fill, write nothing.
            if (cell.covered || (cell.kind == GridCell::Empty && cell.fill == 0))
                continue;
            lxw_format *f = formats.get(cell, c);
            const lxw_col_t col = lxw_col_t(c);
            if (cell.kind == GridCell::Empty) {
                worksheet_write_blank(ws, row, col, f);
            } else if (cell.span > 1) {
                // Number and date cells are merged with an empty string, and their value is then
                // written into the first cell, so the merged cell stays a typed number.
                worksheet_merge_range(ws, row, col, row, lxw_col_t(c + cell.span - 1),
                                      cell.kind == GridCell::Text ? utf8(cell.text) : "", f);
                if (cell.kind != GridCell::Text)
                    worksheet_write_number(ws, row, col, cell.number, f);
            } else if (cell.kind == GridCell::Text) {
                worksheet_write_string(ws, row, col, utf8(cell.text), f);
            } else {
                worksheet_write_number(ws, row, col, cell.number, f);
            }
        }
        ++row;
    }
    closeSheet();
    // errno is cleared first, so a value read after workbook_close can only have been set during
    // the close.
    errno = 0;
    lxw_error rc = workbook_close(wb);
    const int closeErrno = errno; // the system's reason of a failed write, when it left one
    // A close error takes precedence; a picture error is reported only when the close succeeded.
    if (rc == LXW_NO_ERROR)
        rc = pictureError;
    if (rc != LXW_NO_ERROR)
        return out.commit(error, QStringLiteral("erro ao gravar a planilha: %1").arg(QString::fromUtf8(lxw_strerror(rc))),
                          closeErrno);
    return out.commit(error);
}

} // namespace kavim::report::exporters
