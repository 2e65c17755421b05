#pragma once
// The table behind the spreadsheet and document exports: rows and columns rebuilt from the
// positioned texts of a prepared report, one cell per text box, typed values.
//
// Columns: every distinct horizontal span (left..right edge) of the text boxes is counted;
// spans are taken as columns from the most frequent in the data rows down (texts of page and
// group headers last, however often they print), each one that does not overlap a column
// taken before. A text box lands in the
// column its alignment points at (left edge, right edge or centre) and, when it covers
// neighbour columns left empty in its row, is merged across them.
//
// Rows: texts whose tops fall within half a text height of the row's first text.
//
// Values: Brazilian formatted numbers ("1.234,50", "R$ 12,00", "-3", "12,5%") become
// numbers with a matching number format, dd/mm/yyyy texts become dates; codes with leading
// zeros and digit strings too long for a double stay texts.
//
// Backgrounds: a cell takes the fill of its own text box; a cell whose text box has none
// (or an empty cell of the row) takes the fill of a filled box behind it (a box without text
// spanning the row as zebra rows have, a filled rectangle, a filled text box wider than its
// own cell), the last one painted winning.
//
// Page headers and footers: rows at the top (and bottom) of a page after the first that
// repeat the first page's rows (the same texts, only the page number may differ) are marked
// `repeated`. Spreadsheets leave them out (the header rows of the first page head the table
// and their column captions are the sheet's print titles); text documents keep every page as
// printed.

#include "platform/report/Prepared.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavim::report::exporters {

// The shape of a number as printed, for the spreadsheet's number format.
struct NumberShape {
    quint8 decimals = 0;
    bool thousands = false;
    bool currency = false; // "R$ "
    bool percent = false;  // value already divided by 100
    bool operator==(const NumberShape &) const = default;
};

// Parses a number printed with Brazilian regional settings. False for anything else
// (including codes with leading zeros and more than 15 significant digits).
bool parseBrazilianNumber(QStringView text, double *value, NumberShape *shape);
// Parses dd/mm/yyyy.
bool parseBrazilianDate(QStringView text, QDate *date);

// Number format codes (the en-US notation spreadsheets store; shown with the reader's locale).
QString excelNumberFormat(const NumberShape &shape);

struct GridCell {
    enum Kind : quint8 { Empty, Text, Number, Date };
    Kind kind = Empty;
    quint8 span = 1;      // columns covered (merged) from this one
    bool covered = false; // inside another cell's merge
    quint16 fill = 0;     // background: index into SheetGrid::fills, 0 none
    quint32 style = 0;    // PStyle of the text box (Empty cells: unused)
    QString text;         // as printed (trimmed; line breaks kept)
    double number = 0;    // Number: the value; Date: days since 1899-12-30
    NumberShape shape;
};

struct GridRow {
    int page = 0;
    float top = 0, height = 0;   // units of 96 per inch on its page
    bool repeated = false;       // a page header/footer repeated from the first page
    bool pageStart = false;      // first row of its page
    std::vector<GridCell> cells; // one per column
};

struct SheetGrid {
    std::vector<float> columnLeft, columnWidth; // units of 96 per inch
    std::vector<GridRow> rows;
    std::vector<QRgb> fills{0}; // cell backgrounds (opaque colours); [0] = no fill
    int headerRows = 0;         // leading rows of the first page that the later pages repeat
    int captionRows = 0;        // the last of them that are column captions (a sheet's print titles)
    int columnCount() const { return int(columnLeft.size()); }
};

SheetGrid buildSheetGrid(const PreparedReport &report);

// The family a spreadsheet reader knows for a family we loaded ("Liberation Sans" -> "Arial").
QString documentFontFamily(const QString &loadedFamily);

} // namespace kavim::report::exporters
