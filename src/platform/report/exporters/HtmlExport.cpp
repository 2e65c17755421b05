// HTML: fixed width (every report page a table with the columns' widths), no background,
// not centred, empty lines kept, pictures as PNG (embedded as data: addresses, so the
// export stays one file). Numbers carry their value for spreadsheet readers that open
// HTML tables (sdval/sdnum and x:num attributes).

#include "ExportCommon.h"
#include "Exporters.h"
#include "ItemPictures.h"
#include "platform/report/Template.h"

#include <QBuffer>

#include <unordered_map>

namespace kavim::report::exporters {

using namespace detail;

namespace {

QString cssBorder(const PStyle &s)
{
    const QString style = cssLineStyle(s);
    const double w = s.frameStyle == quint8(LineStyle::Double) ? 3 : std::max(1.0, double(s.frameWidth));
    return QStringLiteral("%1px %2 %3").arg(w).arg(style, hexColor(s.frameColor));
}

// True when the text has at least one digit and no letter: "0012" and "12/03" pass, while "R$ 10"
// (letters) and "" or "-" (no digit) fail.
bool looksNumeric(const QString &text)
{
    bool digit = false;
    for (QChar c : text) {
        if (c.isLetter())
            return false;
        digit = digit || c.isDigit();
    }
    return digit;
}

// An image more than twice its box on either side is scaled down to fit 2w by 2h, keeping its
// aspect ratio. For example, 2000×1000 in a 100×50 box becomes 200×100. A box under 1 unit on
// either side leaves the image as it is.
QString pngDataUri(const QImage &image, float w, float h)
{
    QImage img = image;
    if (w >= 1 && h >= 1 && (img.width() > 2 * w || img.height() > 2 * h))
        img = img.scaled(qRound(w * 2), qRound(h * 2), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

bool exportHtml(const PreparedReport &report, const QString &path, QString *error)
{
    // A report without pages fails here, before any file is opened.
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const SheetGrid grid = buildSheetGrid(report);
    LookNumbers ids;
    QString css;
    // Gives the CSS class number of a cell. The key is the fill index shifted past bit 32 plus the
    // style index, so number shapes do not split classes the way lookKey does. Bit 32 marks an
    // empty cell, keeping it apart from every style index below 2^32. A look's rule goes into css
    // only on first use. css is placed in the head after the body is built, so each class used in
    // the body has its rule.
    auto cls = [&](const GridCell &cell) {
        const quint64 key =
            (quint64(cell.fill) << 33) | (cell.kind == GridCell::Empty ? 1ull << 32 : quint64(cell.style));
        const auto [id, isNew] = ids.number(key);
        if (!isNew)
            return id;
        const QRgb fill = cellFill(grid, cell);
        if (cell.kind == GridCell::Empty) { // a background only
            css += QStringLiteral(".s%1{background-color:%2}\n").arg(id).arg(hexColor(fill));
            return id;
        }
        const PStyle &s = report.styles[cell.style];
        // The low two bits of hAlign pick the alignment: 0 left, 1 right, 2 center, 3 justify.
        // vAlign 1 is middle, 2 is bottom and any other value is top.
        static const char *align[] = {"left", "right", "center", "justify"};
        css += QStringLiteral(
                   ".s%1{font-family:'%2','%3',sans-serif;font-size:%4pt;color:%5;text-align:%6;vertical-align:%7")
                   .arg(id)
                   .arg(xml(documentFontFamily(s.family)), xml(s.family))
                   .arg(double(s.size))
                   .arg(hexColor(s.fontColor), QLatin1String(align[s.hAlign & 3]),
                        s.vAlign == 1   ? QStringLiteral("middle")
                        : s.vAlign == 2 ? QStringLiteral("bottom")
                                        : QStringLiteral("top"));
        // fontFlags bits: 1 bold, 2 italic, 4 underline.
        if (s.fontFlags & 1)
            css += QStringLiteral(";font-weight:bold");
        if (s.fontFlags & 2)
            css += QStringLiteral(";font-style:italic");
        if (s.fontFlags & 4)
            css += QStringLiteral(";text-decoration:underline");
        if (qAlpha(fill))
            css += QStringLiteral(";background-color:%1").arg(hexColor(fill));
        // Each framed side gets the same border, built from the style's single frame width, style
        // and colour.
        if (s.frameSides & Side::Left)
            css += QStringLiteral(";border-left:") + cssBorder(s);
        if (s.frameSides & Side::Top)
            css += QStringLiteral(";border-top:") + cssBorder(s);
        if (s.frameSides & Side::Right)
            css += QStringLiteral(";border-right:") + cssBorder(s);
        if (s.frameSides & Side::Bottom)
            css += QStringLiteral(";border-bottom:") + cssBorder(s);
        css += QStringLiteral("}\n");
        return id;
    };

    // tableWidth adds the unrounded slot widths, while each col rounds its own. The table width
    // can therefore differ by a pixel or so from the sum of the cols.
    float tableWidth = 0;
    QString cols = QStringLiteral("<colgroup>");
    for (int c = 0; c < grid.columnCount(); ++c) {
        tableWidth += slotWidth(grid, c);
        cols += QStringLiteral("<col style=\"width:%1px\">").arg(qRound(slotWidth(grid, c)));
    }
    cols += QStringLiteral("</colgroup>\n");
    // The table's left margin follows the first column's position on the page; below, it is
    // clamped at zero.
    const float left = grid.columnCount() ? grid.columnLeft[0] : 0;

    // Pictures and bar codes of each page, in reading order: a picture as its own image, a bar
    // code painted as in the preview.
    const ItemPictures painted = collectItemPictures(report);
    // Pictures grouped by page. collectItemPictures sorts each page's items by y and then x, and
    // flushPictures relies on that order to write pictures among the rows in reading order.
    std::vector<std::vector<const ItemPicture *>> pictures(report.pages.size());
    for (const ItemPicture &pic : painted.items)
        pictures[size_t(pic.page)].push_back(&pic);
    // Data URIs are made lazily: once per source picture and once per painted PNG. A picture
    // repeated on many pages is therefore encoded only once, though each place still writes the
    // full URI.
    std::vector<QString> pictureUri(report.pictures.size()), paintedUri(painted.pngs.size());
    // A picture gets a row of its own: an empty cell spans the columns left of it, then one cell
    // spanning the rest holds the image at the item's size. With 6 columns and a picture in column
    // 2, that is colspan 2 and then colspan 4. A Picture item uses the report's own image, scaled
    // down; other kinds use the PNG that collectItemPictures painted.
    auto pictureRow = [&](const ItemPicture &pic) {
        const PItem &it = *pic.item;
        QString *uri;
        if (it.kind == PKind::Picture) {
            uri = &pictureUri[it.offset];
            if (uri->isEmpty())
                *uri = pngDataUri(report.pictures[it.offset], it.w, it.h);
        } else {
            uri = &paintedUri[size_t(pic.png)];
            if (uri->isEmpty())
                *uri = QStringLiteral("data:image/png;base64,") +
                       QString::fromLatin1(painted.pngs[size_t(pic.png)].toBase64());
        }
        const int col = columnAt(grid, it.x);
        QString row = QStringLiteral("<tr>");
        if (col > 0)
            row += QStringLiteral("<td colspan=\"%1\"></td>").arg(col);
        row += QStringLiteral("<td colspan=\"%1\"><img src=\"%2\" width=\"%3\" height=\"%4\" alt=\"\"></td></tr>\n")
                   .arg(std::max(1, grid.columnCount() - col))
                   .arg(*uri)
                   .arg(qRound(it.w))
                   .arg(qRound(it.h));
        return row;
    };

    QString body;
    body.reserve(int(grid.rows.size()) * 160);
    // -1 means no page table is open yet.
    int page = -1;
    size_t nextPicture = 0;
    // Writes the current page's pictures whose top lies above beforeY. nextPicture only moves
    // forward, so each picture is written once per page.
    auto flushPictures = [&](float beforeY) {
        if (page < 0)
            return;
        auto &list = pictures[size_t(page)];
        while (nextPicture < list.size() && list[nextPicture]->item->y < beforeY)
            body += pictureRow(*list[nextPicture++]);
    };
    auto closePage = [&] {
        // A y beyond any page flushes every picture left on the page below its last row.
        flushPictures(1e9f);
        body += QStringLiteral("</table>\n");
    };
    for (const GridRow &r : grid.rows) {
        // A change of page closes the previous table, with its remaining pictures, and opens a new
        // one. Only pages after the first get the "pb" class that forces a page break, giving
        // class="page pb".
        if (r.page != page) {
            if (page >= 0)
                closePage();
            page = r.page;
            nextPicture = 0;
            body += QStringLiteral("<table class=\"page%1\" style=\"width:%2px;margin-left:%3px\">\n")
                        .arg(page > 0 ? QStringLiteral(" pb") : QString())
                        .arg(qRound(tableWidth))
                        .arg(qRound(std::max(0.0f, left)));
            body += cols;
        }
        // The half-unit allowance puts a picture whose top meets the row's top before that row.
        flushPictures(r.top + 0.5f);
        body += QStringLiteral("<tr style=\"height:%1px\">").arg(qRound(r.height));
        for (const GridCell &cell : r.cells) {
            // A covered cell lies under another cell's colspan, so it writes no td.
            if (cell.covered)
                continue;
            if (cell.kind == GridCell::Empty) {
                // An empty cell with fill index 0 writes a bare cell; any other fill gets its
                // class and a bgcolor.
                body += cell.fill ? QStringLiteral("<td class=\"s%1\" bgcolor=\"%2\"></td>")
                                        .arg(cls(cell))
                                        .arg(hexColor(cellFill(grid, cell)))
                                  : QStringLiteral("<td></td>");
                continue;
            }
            body += QStringLiteral("<td class=\"s%1\"").arg(cls(cell));
            if (cell.fill) // for spreadsheets that open the page and read no style sheet
                body += QStringLiteral(" bgcolor=\"%1\"").arg(hexColor(cellFill(grid, cell)));
            if (cell.span > 1)
                body += QStringLiteral(" colspan=\"%1\"").arg(cell.span);
            if (cell.kind == GridCell::Number) {
                // 15 significant digits, e.g. 1234.5 gives "1234.5". sdval and x:num carry the
                // same value, and sdnum adds locale 1033 and the Excel number format.
                const QString v = QString::number(cell.number, 'g', 15);
                body += QStringLiteral(" sdval=\"%1\" sdnum=\"1033;1033;%2\" x:num=\"%1\"")
                            .arg(v, xml(excelNumberFormat(cell.shape)));
            } else if (cell.kind == GridCell::Text && looksNumeric(cell.text)) {
                // A code such as "0012" stays text in a spreadsheet that opens the page.
                body += QStringLiteral(" sdnum=\"1033;1033;@\" style=\"mso-number-format:'\\@'\"");
            }
            body += u'>';
            // The text is escaped first, so the inserted <br> tags stay markup.
            QString t = xml(cell.text);
            t.replace(u'\n', QStringLiteral("<br>"));
            body += t;
            body += QStringLiteral("</td>");
        }
        body += QStringLiteral("</tr>\n");
    }
    // Closes the last page's table and writes its remaining pictures.
    if (page >= 0)
        closePage();
    // Pages without texts (a page of pictures only).
    for (size_t p = 0; p < report.pages.size(); ++p) {
        // Pages that have pictures but no grid row get a table of picture rows only. These tables
        // come after all other pages rather than at their own page's place, and they have no left
        // margin.
        bool hasRows = false;
        for (const GridRow &r : grid.rows)
            if (r.page == int(p)) {
                hasRows = true;
                break;
            }
        if (!hasRows && !pictures[p].empty()) {
            body += QStringLiteral("<table class=\"page pb\" style=\"width:%1px\">\n").arg(qRound(tableWidth)) + cols;
            for (const ItemPicture *pic : pictures[p])
                body += pictureRow(*pic);
            body += QStringLiteral("</table>\n");
        }
    }

    // The x namespace declares the x:num attribute. table-layout:fixed makes the browser keep the
    // col widths whatever the cell contents.
    QString out =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\" "
                       "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"KavimRel\">\n<title>%1</title>\n<style>\n"
                       "body{margin:0;padding:8px}\n"
                       "table.page{border-collapse:collapse;table-layout:fixed;margin-bottom:16px}\n"
                       "table.page td{padding:1px 2px;overflow:hidden;white-space:pre-wrap}\n"
                       ".pb{page-break-before:always}\n")
            .arg(xml(report.title));
    out += css;
    out += QStringLiteral("</style>\n</head>\n<body>\n");
    out += body;
    out += QStringLiteral("</body>\n</html>\n");
    // Written in one go as UTF-8, matching the declared charset.
    return writeWhole(path, out.toUtf8(), error);
}

} // namespace kavim::report::exporters
