// Excel 2003 XML (SpreadsheetML): one worksheet, typed cells, styles with backgrounds and
// borders, merged cells, a page break where a report page began.

#include "ExportCommon.h"
#include "Exporters.h"
#include "platform/report/Template.h"

#include <unordered_map>

namespace kavim::report::exporters {

using namespace detail;

namespace {

QString borderXml(const PStyle &s)
{
    // Returns an empty string when the frame has no sides, so the style gets no Borders element at
    // all; otherwise each set Side bit (Left 1, Top 2, Right 4, Bottom 8) adds one Border, so
    // Side::All (15) yields all four.
    if (!s.frameSides)
        return QString();
    // Solid and any style without a case below stay Continuous.
    QString line = QStringLiteral("Continuous");
    switch (LineStyle(s.frameStyle)) {
    case LineStyle::Double:
        line = QStringLiteral("Double");
        break;
    case LineStyle::Dot:
        line = QStringLiteral("Dot");
        break;
    case LineStyle::Dash:
        line = QStringLiteral("Dash");
        break;
    case LineStyle::DashDot:
        line = QStringLiteral("DashDot");
        break;
    case LineStyle::DashDotDot:
        line = QStringLiteral("DashDotDot");
        break;
    default:
        break;
    }
    // The shared attributes end in "/>", so appending them closes each Border element. Weight is 2
    // when the frame width is at least 1.5 and 1 otherwise: a width of 1 gives 1, a width of 2
    // gives 2.
    const QString attrs = QStringLiteral(" ss:LineStyle=\"%1\" ss:Weight=\"%2\" ss:Color=\"%3\"/>")
                              .arg(line)
                              .arg(s.frameWidth >= 1.5f ? 2 : 1)
                              .arg(hexColor(s.frameColor));
    QString out = QStringLiteral("<Borders>");
    if (s.frameSides & Side::Left)
        out += QStringLiteral("<Border ss:Position=\"Left\"") + attrs;
    if (s.frameSides & Side::Top)
        out += QStringLiteral("<Border ss:Position=\"Top\"") + attrs;
    if (s.frameSides & Side::Right)
        out += QStringLiteral("<Border ss:Position=\"Right\"") + attrs;
    if (s.frameSides & Side::Bottom)
        out += QStringLiteral("<Border ss:Position=\"Bottom\"") + attrs;
    return out + QStringLiteral("</Borders>");
}

} // namespace

bool exportExcelXml(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const SheetGrid grid = buildSheetGrid(report);
    LookNumbers ids;
    QString styles;
    // Cells with the same lookKey share one style. Only a new number appends a Style element, so
    // each look is written once. The styles string is filled lazily while the rows are built,
    // which is why it is placed into the output only after the row loop.
    auto styleId = [&](const GridCell &cell) {
        const quint64 key = lookKey(cell);
        const auto [id, isNew] = ids.number(key);
        if (!isNew)
            return id;
        const QRgb fill = cellFill(grid, cell);
        // A fill with zero alpha means no background, so the Interior element is left out.
        const QString interior =
            qAlpha(fill) ? QStringLiteral("<Interior ss:Color=\"%1\" ss:Pattern=\"Solid\"/>").arg(hexColor(fill))
                         : QString();
        // Empty cells reach here only when they have a fill (see the row loop), so their style
        // carries just the background.
        if (cell.kind == GridCell::Empty) { // a background only
            styles += QStringLiteral("<Style ss:ID=\"s%1\">%2</Style>\n").arg(id).arg(interior);
            return id;
        }
        const PStyle &s = report.styles[cell.style];
        // hAlign is masked to 0..3 and vAlign is clamped to 2, so both always index inside these
        // tables.
        static const char *h[] = {"Left", "Right", "Center", "Justify"};
        static const char *v[] = {"Top", "Center", "Bottom"};
        styles += QStringLiteral("<Style ss:ID=\"s%1\"><Alignment ss:Horizontal=\"%2\" ss:Vertical=\"%3\"%4/>")
                      .arg(id)
                      .arg(QLatin1String(h[s.hAlign & 3]))
                      .arg(QLatin1String(v[std::min<int>(s.vAlign, 2)]))
                      .arg(cell.text.contains(u'\n') ? QStringLiteral(" ss:WrapText=\"1\"") : QString());
        styles += borderXml(s);
        // fontFlags bit 1 is bold, bit 2 italic and bit 4 underline; the family passes through
        // documentFontFamily and is XML-escaped.
        styles += QStringLiteral("<Font ss:FontName=\"%1\" ss:Size=\"%2\"%3%4%5 ss:Color=\"%6\"/>")
                      .arg(xml(documentFontFamily(s.family)))
                      .arg(double(s.size))
                      .arg(s.fontFlags & 1 ? QStringLiteral(" ss:Bold=\"1\"") : QString())
                      .arg(s.fontFlags & 2 ? QStringLiteral(" ss:Italic=\"1\"") : QString())
                      .arg(s.fontFlags & 4 ? QStringLiteral(" ss:Underline=\"Single\"") : QString())
                      .arg(hexColor(s.fontColor));
        styles += interior;
        // Numbers take a format derived from the cell's shape, while dates always use dd/mm/yyyy.
        if (cell.kind == GridCell::Number)
            styles += QStringLiteral("<NumberFormat ss:Format=\"%1\"/>").arg(xml(excelNumberFormat(cell.shape)));
        else if (cell.kind == GridCell::Date)
            styles += QStringLiteral("<NumberFormat ss:Format=\"dd/mm/yyyy\"/>");
        styles += QStringLiteral("</Style>\n");
        return id;
    };

    QString table;
    table.reserve(int(grid.rows.size()) * 200);
    for (int c = 0; c < grid.columnCount(); ++c)
        table += QStringLiteral("<Column ss:Width=\"%1\"/>\n").arg(double(slotWidth(grid, c) * 0.75f), 0, 'f', 2);
    // Counts only the rows actually written. Repeated rows are skipped, so break positions refer
    // to the sheet's own rows.
    int row = 0;
    QStringList breaks;
    bool pendingBreak = false;
    for (const GridRow &r : grid.rows) {
        // A page start after the first page arms a break. The break survives skipped repeated rows
        // until the next written row, and it is recorded only if rows were already written, using
        // the count written so far.
        if (r.pageStart && r.page > 0)
            pendingBreak = true;
        if (r.repeated)
            continue;
        if (pendingBreak && row > 0)
            breaks << QStringLiteral("<RowBreak><Row>%1</Row></RowBreak>").arg(row);
        pendingBreak = false;
        table += QStringLiteral("<Row>");
        // The column index the next cell would have if the written cells were contiguous; any gap
        // forces an explicit ss:Index.
        int expected = 0;
        for (size_t c = 0; c < r.cells.size(); ++c) {
            const GridCell &cell = r.cells[c];
            // Covered cells lie under a merge to their left. Empty cells without a fill add
            // nothing, so both are omitted.
            if (cell.covered || (cell.kind == GridCell::Empty && cell.fill == 0))
                continue;
            table += QStringLiteral("<Cell");
            // ss:Index is one-based. If cells 0 and 3 are written, cell 3 gets ss:Index="4".
            if (int(c) != expected)
                table += QStringLiteral(" ss:Index=\"%1\"").arg(c + 1);
            // A span of 3 merges across 2 extra columns, and expected then jumps to c+3.
            if (cell.span > 1)
                table += QStringLiteral(" ss:MergeAcross=\"%1\"").arg(cell.span - 1);
            table += QStringLiteral(" ss:StyleID=\"s%1\">").arg(styleId(cell));
            switch (cell.kind) {
            case GridCell::Empty:
                break;
            case GridCell::Number:
                // Up to 15 significant digits keep a double's value without trailing noise.
                table += QStringLiteral("<Data ss:Type=\"Number\">%1</Data>").arg(cell.number, 0, 'g', 15);
                break;
            case GridCell::Date:
                // A date is written as its isoDate at midnight.
                table += QStringLiteral("<Data ss:Type=\"DateTime\">%1T00:00:00.000</Data>").arg(isoDate(cell.number));
                break;
            default:
                table += QStringLiteral("<Data ss:Type=\"String\">");
                appendXml(table, cell.text);
                table += QStringLiteral("</Data>");
            }
            table += QStringLiteral("</Cell>");
            expected = int(c) + cell.span;
        }
        table += QStringLiteral("</Row>\n");
        ++row;
    }

    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n");
    out += QStringLiteral("<DocumentProperties "
                          "xmlns=\"urn:schemas-microsoft-com:office:office\"><Title>%1</Title><Author>KavimRel</"
                          "Author></DocumentProperties>\n")
               .arg(xml(report.title));
    out += QStringLiteral(
        "<Styles>\n<Style ss:ID=\"Default\" ss:Name=\"Normal\"><Font ss:FontName=\"Arial\" ss:Size=\"10\"/></Style>\n");
    out += styles;
    out += QStringLiteral("</Styles>\n<Worksheet ss:Name=\"Relatório\">\n<Table>\n");
    out += table;
    out += QStringLiteral("</Table>\n<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"><PageSetup>");
    // The orientation comes from the first page only, and it applies to the whole sheet.
    if (report.pages[0].landscape)
        out += QStringLiteral("<Layout x:Orientation=\"Landscape\"/>");
    out += QStringLiteral("</PageSetup><Print><PaperSizeIndex>9</PaperSizeIndex></Print></WorksheetOptions>\n");
    // RowBreaks are emitted only when at least one page break was recorded.
    if (!breaks.isEmpty())
        out +=
            QStringLiteral(
                "<PageBreaks xmlns=\"urn:schemas-microsoft-com:office:excel\"><RowBreaks>%1</RowBreaks></PageBreaks>\n")
                .arg(breaks.join(QString()));
    out += QStringLiteral("</Worksheet>\n");
    // The named range goes just before the Worksheet element and makes the first headerRows rows
    // repeat on every printed page; for example, headerRows 2 gives R1:R2.
    if (grid.headerRows > 0)
        out.insert(out.indexOf(QStringLiteral("<Worksheet ")),
                   QStringLiteral(
                       "<Names><NamedRange ss:Name=\"Print_Titles\" ss:RefersTo=\"='Relatório'!R1:R%1\"/></Names>\n")
                       .arg(grid.headerRows));
    out += QStringLiteral("</Workbook>\n");
    // The text is written as UTF-8, matching the encoding declared in the XML prolog.
    return writeWhole(path, out.toUtf8(), error);
}

} // namespace kavim::report::exporters
