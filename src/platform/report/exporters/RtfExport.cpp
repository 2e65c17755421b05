// RTF: every report page as a table on a page of its own (what you see is what you get;
// page headers and footers written as text, as printed), fonts, colours, frames and fills
// of the text boxes and the backgrounds behind them; characters outside ASCII as \u escapes.
// Pictures and bar codes as PNG pictures (\pngblip), in a row of their own above the texts
// they precede.

#include "ExportCommon.h"
#include "Exporters.h"
#include "ItemPictures.h"
#include "platform/report/Template.h"

#include <QHash>

#include <limits>

namespace kavim::report::exporters {

using namespace detail;

namespace {

// A page break of its own paragraph after a table: a break written straight before the next
// table's first row is dropped by office suites other than Word. The paragraph's line is
// exactly one twip high, so that it still fits under a table that fills its page (a taller
// one went to a page of its own and left that page blank).
constexpr const char *kPageBreak = "\\pard\\plain\\fs2\\sl-1\\slmult0\\page\\par\n";

// Rounds to the nearest twip, so 10.5 units gives 157.5 and then 158.
int twips(float units)
{
    return qRound(units * 15.0f);
} // 1/96 inch = 15 twips

void appendRtfText(QByteArray &out, const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

// Maps the frame's line style to an RTF border word, and any other style falls back to a single
// line.
QByteArray borderWord(const PStyle &s)
{
    switch (LineStyle(s.frameStyle)) {
    case LineStyle::Double:
        return "\\brdrdb";
    case LineStyle::Dot:
        return "\\brdrdot";
    case LineStyle::Dash:
        return "\\brdrdash";
    case LineStyle::DashDot:
        return "\\brdrdashd";
    case LineStyle::DashDotDot:
        return "\\brdrdashdd";
    default:
        return "\\brdrs";
    }
}

} // namespace

// The font and colour tables fill up while the body is written, but RTF needs them first, so the
// header is assembled last and the body appended to it.
bool exportRtf(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const SheetGrid grid = buildSheetGrid(report);
    QStringList fonts;
    QHash<QString, int> fontIndex;
    QList<QRgb> colors;
    QHash<QRgb, int> colorIndex;
    // Returns the table index of the normalised family, adding it on first use, so each family
    // appears once and keeps its first index.
    auto font = [&](const QString &family) {
        const QString f = documentFontFamily(family);
        auto it = fontIndex.constFind(f);
        if (it != fontIndex.constEnd())
            return *it;
        fonts << f;
        fontIndex.insert(f, int(fonts.size()) - 1);
        return int(fonts.size()) - 1;
    };
    // Alpha is masked off before lookup. Indices start at 1 because \colortbl opens with an empty
    // entry, so the first colour used gets \cf1.
    auto color = [&](QRgb c) {
        c &= 0xffffff;
        auto it = colorIndex.constFind(c);
        if (it != colorIndex.constEnd())
            return *it;
        colors << c;
        colorIndex.insert(c, int(colors.size())); // index 0 is the automatic colour
        return int(colors.size());
    };
    // Registered first so that it becomes \f0, the font \deff0 names as the default.
    font(QStringLiteral("Liberation Sans"));

    // Column right edges, in twips from the table's left.
    std::vector<int> right(size_t(grid.columnCount()));
    float acc = 0;
    // Widths are summed in float before rounding, so rounding errors do not add up. Widths 10 and
    // 20 give right edges of 150 and 450 twips.
    for (int c = 0; c < grid.columnCount(); ++c) {
        acc += slotWidth(grid, c);
        right[size_t(c)] = twips(acc);
    }

    QByteArray body;
    body.reserve(int(grid.rows.size()) * 200);
    const ItemPictures pictures = collectItemPictures(report);
    // Each distinct PNG is hex-encoded only once, on first use, and reused wherever the same
    // picture appears again.
    std::vector<QByteArray> pictureHex(pictures.pngs.size());
    size_t nextPicture = 0;
    // At least one column, so a picture row has a cell even when the grid has none.
    const size_t ncol = size_t(std::max(1, grid.columnCount()));
    // Takes pictures in list order and stops at the first one that is on another page or not above
    // beforeY, leaving it for a later call. Each pass of the outer loop writes one table row.
    auto pictureRows = [&](int page, float beforeY) {
        while (nextPicture < pictures.items.size() && pictures.items[nextPicture].page == page &&
               pictures.items[nextPicture].item->y < beforeY) {
            const float top = pictures.items[nextPicture].item->y;
            std::vector<QByteArray> cells(ncol);
            float height = 0;
            // Pictures whose tops lie within 2 units of the row's first picture share the row.
            // Tops 100, 101.5 and 103 give one row for the first two and a new row for the third.
            while (nextPicture < pictures.items.size() && pictures.items[nextPicture].page == page &&
                   pictures.items[nextPicture].item->y < std::min(beforeY, top + 2)) {
                const ItemPicture &pic = pictures.items[nextPicture++];
                // The column comes from the picture's x, clamped to the last column, and pictures
                // landing in the same column are concatenated into one cell.
                const size_t c = std::min(size_t(columnAt(grid, pic.item->x)), ncol - 1);
                QByteArray &hex = pictureHex[size_t(pic.png)];
                if (hex.isEmpty())
                    hex = pictures.pngs[size_t(pic.png)].toHex();
                const QSize px = pictures.pixels[size_t(pic.png)];
                cells[c] += "{\\pict\\pngblip\\picw" + QByteArray::number(px.width()) + "\\pich" +
                            QByteArray::number(px.height()) + "\\picwgoal" + QByteArray::number(twips(pic.item->w)) +
                            "\\pichgoal" + QByteArray::number(twips(pic.item->h)) + '\n';
                // Hex data is split into lines of 128 characters, since line breaks inside \pict
                // data are ignored by readers.
                for (qsizetype k = 0; k < hex.size(); k += 128)
                    cells[c] += hex.mid(k, 128) + '\n';
                cells[c] += '}';
                height = std::max(height, pic.item->h);
            }
            body += "\\trowd\\trgaph30\\trleft0\\trrh" + QByteArray::number(twips(height) + 60) + '\n';
            QByteArray contents;
            // A filled cell stretches right over the empty cells after it, so the picture has room
            // up to the next picture's column. Empty cells keep a width of one column.
            for (size_t c = 0; c < ncol;) {
                size_t end = c + 1;
                if (!cells[c].isEmpty())
                    while (end < ncol && cells[end].isEmpty())
                        ++end;
                // With no grid columns, ncol is 1 and the single cell reaches the page width.
                body += "\\clvertalt\\cellx" +
                        QByteArray::number(right.empty() ? twips(report.pages[size_t(page)].width) : right[end - 1]) +
                        '\n';
                contents += "\\pard\\intbl\\ql " + cells[c] + "\\cell\n";
                c = end;
            }
            body += contents + "\\row\n";
        }
    };
    int page = -1;
    // Flushes the rest of the current page's pictures, then writes each earlier page that holds
    // only pictures, with a break before it. Calling it with INT_MAX at the end flushes every
    // remaining picture.
    auto endPagesBefore = [&](int next) {
        if (page >= 0)
            pictureRows(page, 1e9f);
        while (nextPicture < pictures.items.size() && pictures.items[nextPicture].page < next) {
            if (page >= 0)
                body += kPageBreak;
            page = pictures.items[nextPicture].page;
            pictureRows(page, 1e9f);
        }
    };
    for (const GridRow &r : grid.rows) {
        // No break is written before the first page, because page is still -1 there.
        if (r.page != page) {
            endPagesBefore(r.page);
            if (page >= 0)
                body += kPageBreak;
            page = r.page;
        }
        // Pictures whose top is above the row's top, allowing half a unit, go before it. A picture
        // at y 99.7 precedes a row at 99.5, since 99.7 < 100.
        pictureRows(page, r.top + 0.5f);
        body += "\\trowd\\trgaph30\\trleft0";
        const int h = twips(r.height);
        // A zero height writes no \trrh and leaves the row at automatic height.
        if (h > 0)
            body += "\\trrh" + QByteArray::number(h);
        body += '\n';
        QByteArray cells;
        for (size_t c = 0; c < r.cells.size(); ++c) {
            const GridCell &cell = r.cells[c];
            // Covered cells lie under an earlier cell's span, and that cell's \cellx at the span's
            // last column already includes them.
            if (cell.covered)
                continue;
            // A cell at column 2 with span 3 ends at column 4 and is written with \cellx right[4].
            const size_t last = c + (cell.kind == GridCell::Empty ? 0 : cell.span - 1);
            if (cell.kind != GridCell::Empty) {
                const PStyle &s = report.styles[cell.style];
                // vAlign 1 is centre and 2 is bottom; anything else is top.
                body += s.vAlign == 1 ? "\\clvertalc" : s.vAlign == 2 ? "\\clvertalb" : "\\clvertalt";
                if (s.frameSides) {
                    // Width is clamped to 5..75 twips, so 0.1 units (2 twips) becomes 5 and 10
                    // units (150) becomes 75.
                    const QByteArray b = borderWord(s) + "\\brdrw" +
                                         QByteArray::number(qBound(5, twips(s.frameWidth), 75)) + "\\brdrcf" +
                                         QByteArray::number(color(s.frameColor));
                    if (s.frameSides & Side::Left)
                        body += "\\clbrdrl" + b;
                    if (s.frameSides & Side::Top)
                        body += "\\clbrdrt" + b;
                    if (s.frameSides & Side::Right)
                        body += "\\clbrdrr" + b;
                    if (s.frameSides & Side::Bottom)
                        body += "\\clbrdrb" + b;
                }
                if (cell.fill)
                    body += "\\clcbpat" + QByteArray::number(color(cellFill(grid, cell)));
                // The low two bits of hAlign select left, right, centre or justified.
                static const char *align[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
                cells += "\\pard\\intbl";
                cells += align[s.hAlign & 3];
                // \fs counts half-points, so size 10 becomes \fs20.
                cells += "{\\f" + QByteArray::number(font(s.family)) + "\\fs" + QByteArray::number(qRound(s.size * 2));
                if (s.fontFlags & 1)
                    cells += "\\b";
                if (s.fontFlags & 2)
                    cells += "\\i";
                if (s.fontFlags & 4)
                    cells += "\\ul";
                // Black text writes no \cf, so it uses the automatic colour and adds no table
                // entry.
                if ((s.fontColor & 0xffffff) != 0)
                    cells += "\\cf" + QByteArray::number(color(s.fontColor));
                cells += ' ';
                appendRtfText(cells, cell.text);
                cells += "}\\cell\n";
            } else {
                if (cell.fill)
                    body += "\\clcbpat" + QByteArray::number(color(cellFill(grid, cell)));
                cells +=
                    "\\pard\\intbl{\\fs2\\cell}\n"; // a small paragraph mark: the row keeps the height of its texts
            }
            // Cell properties must come before \cellx. Every definition precedes the row's
            // paragraphs, which is why the paragraphs collect in cells and are appended after the
            // loop.
            body += "\\cellx" + QByteArray::number(right[last]) + '\n';
        }
        body += cells;
        body += "\\row\n";
    }
    endPagesBefore(std::numeric_limits<int>::max());

    // All pages share one section, so paper size and orientation come from the first page only.
    const PPage &pg = report.pages[0];
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        appendRtfText(out, fonts[i]);
        out += ";}";
    }
    // The leading ';' is colour 0, the automatic one, which is why color() numbers from 1.
    out += "}\n{\\colortbl;";
    for (QRgb c : colors)
        out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
               QByteArray::number(qBlue(c)) + ';';
    out += "}\n{\\info{\\title ";
    appendRtfText(out, report.title);
    out += "}{\\author KavimRel}}\n";
    // Margins use the rounded figure, 10 mm giving 570 twips, while paper size uses the exact
    // factor, so A4's 210 mm gives 11906.
    const int mm = 57; // twips per millimetre, rounded
    out += "\\paperw" + QByteArray::number(qRound(pg.widthMm * 56.6929f)) + "\\paperh" +
           QByteArray::number(qRound(pg.heightMm * 56.6929f));
    out += "\\margl" + QByteArray::number(10 * mm) + "\\margr" + QByteArray::number(10 * mm) + "\\margt" +
           QByteArray::number(10 * mm) + "\\margb" + QByteArray::number(10 * mm);
    if (pg.landscape)
        out += "\\landscape";
    out += "\\sectd\n";
    out += body;
    // A plain paragraph after the last row ends the table, and the final brace closes the {\rtf1
    // group.
    out += "\\pard\\plain\\par}\n";
    return writeWhole(path, out, error);
}

} // namespace kavim::report::exporters
