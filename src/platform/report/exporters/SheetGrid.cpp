/*
 * Rebuilds a spreadsheet-style table from the positioned text and rectangle items of a prepared
 * report, and supplies the value parsers and format helpers that the exporters use on its cells.
 * buildSheetGrid runs four passes that share hash tables keyed by a box's rounded horizontal span.
 * The first pass gathers text boxes and filled backdrops per page while counting spans. The next
 * passes pick non-overlapping spans as columns, group boxes into rows and place each box in the
 * column its alignment anchors, and the last marks rows on later pages that repeat the first
 * page's top or bottom rows. Cells are typed through parseBrazilianNumber and parseBrazilianDate,
 * and fills are interned into SheetGrid::fills.
 */
#include "SheetGrid.h"

#include "ExportCommon.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavim::report::exporters {

namespace {

// Accepts ASCII digits only, so other Unicode digits keep a text as text.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}
// Blanks are space, no-break space and tab; line breaks are not trimmed here.
bool isSpace(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == u'\t';
}

// Returns a view into s without copying, so the result lives only as long as the viewed text.
QStringView trimmed(QStringView s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && isSpace(s[a]))
        ++a;
    while (b > a && isSpace(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

} // namespace

// Peels an optional leading minus, an optional "R$" prefix (a minus may also follow it, so "-R$ 5"
// and "R$ -5" both read negative) and a trailing percent sign. It then copies the digits into a C
// string with a point as decimal separator for strtod. Example: "R$ 1.234,50" gives buf "1234.50",
// value 1234.5, and a shape with currency, thousands and two decimals.
bool parseBrazilianNumber(QStringView text, double *value, NumberShape *shape)
{
    QStringView s = trimmed(text);
    // The 40-character cap bounds what is written to buf: a sign, at most 40 characters, a point
    // and the terminator.
    if (s.isEmpty() || s.size() > 40)
        return false;
    NumberShape sh;
    bool negative = false;
    if (s.startsWith(u'-')) {
        negative = true;
        s = s.mid(1);
    }
    if (s.startsWith(u"R$")) {
        sh.currency = true;
        s = trimmed(s.mid(2));
        if (!negative && s.startsWith(u'-')) {
            negative = true;
            s = s.mid(1);
        }
    }
    if (s.endsWith(u'%')) {
        sh.percent = true;
        s = trimmed(s.first(s.size() - 1));
    }
    // Integer part: plain digits or groups of three separated by points.
    char buf[48];
    int n = 0;
    if (negative)
        buf[n++] = '-';
    qsizetype i = 0;
    int digits = 0, groupLen = 0;
    bool grouped = false;
    // Dots must separate groups: the first group has one to three digits and every later one
    // exactly three, so "1.234.567" passes while "12.34" and "1234.567" fail.
    while (i < s.size() && (isDigit(s[i]) || s[i] == u'.')) {
        if (s[i] == u'.') {
            if (groupLen == 0 || (grouped && groupLen != 3) || (!grouped && groupLen > 3))
                return false;
            grouped = true;
            groupLen = 0;
        } else {
            buf[n++] = char(s[i].unicode());
            ++digits;
            ++groupLen;
        }
        ++i;
    }
    if (digits == 0 || (grouped && groupLen != 3))
        return false;
    const int intDigits = digits;
    // A single zero is allowed, so "0,5" parses.
    if (!grouped && intDigits > 1 && s[0] == u'0')
        return false; // a code such as "0123"
    // Anything after the integer part must be a comma followed only by digits; "12," and "12,5x"
    // are rejected.
    if (i < s.size()) {
        if (s[i] != u',' || i + 1 >= s.size())
            return false;
        buf[n++] = '.';
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            buf[n++] = char(s[i].unicode());
            ++digits;
            ++sh.decimals;
            ++i;
        }
        if (i != s.size() || sh.decimals == 0)
            return false;
    }
    // Integer and decimal digits count together: "1234567890123456" (16 digits) stays text.
    if (digits > 15)
        return false;
    buf[n] = 0;
    sh.thousands = grouped;
    double v = std::strtod(buf, nullptr);
    // Percent values are stored as fractions, matching the % format code that multiplies by 100 on
    // display; "12,5%" gives 0.125 with one decimal.
    if (sh.percent)
        v /= 100.0;
    if (value)
        *value = v;
    if (shape)
        *shape = sh;
    return true;
}

// Accepts exactly dd/mm/yyyy after trimming, with digits in fixed positions; QDate then rejects
// impossible days such as a 31st of February.
bool parseBrazilianDate(QStringView text, QDate *date)
{
    const QStringView s = trimmed(text);
    if (s.size() != 10 || s[2] != u'/' || s[5] != u'/')
        return false;
    for (int k : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(s[k]))
            return false;
    auto num = [&](int from, int len) {
        int v = 0;
        for (int k = from; k < from + len; ++k)
            v = v * 10 + (s[k].unicode() - '0');
        return v;
    };
    const QDate d(num(6, 4), num(3, 2), num(0, 2));
    if (!d.isValid())
        return false;
    if (date)
        *date = d;
    return true;
}

QString excelNumberFormat(const NumberShape &shape)
{
    // Currency always uses thousands grouping, even when printed without points.
    QString f = shape.thousands || shape.currency ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (shape.decimals > 0)
        f += u'.' + QString(shape.decimals, u'0');
    if (shape.percent)
        f += u'%';
    // Wraps the pattern in a positive;negative pair with a quoted "R$ " prefix, for example "R$
    // "#,##0.00;\-"R$ "#,##0.00 for two decimals.
    if (shape.currency)
        f = QStringLiteral("\"R$ \"%1;\\-\"R$ \"%1").arg(f);
    return f;
}

// Unknown families pass through unchanged, and an empty one becomes Arial.
QString documentFontFamily(const QString &loadedFamily)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")},
        {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")},
        {QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")},
        {QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")},
    };
    return names.value(loadedFamily, loadedFamily.isEmpty() ? QStringLiteral("Arial") : loadedFamily);
}

namespace {

// Overlap, in page units, that two spans may share and still count as separate columns.
constexpr float kOverlap = 2.0f;

struct Box {
    float x, y, w, h;
    quint32 style;
    quint64 span;
    QString text;
};

// A filled box behind the texts of its row: a box without text (a zebra row, a band
// background), a filled rectangle, or a filled text box wider than its own cell.
struct Backdrop {
    float x, y, w, h;
    QRgb fill;
    quint32 order; // painting order on the page: the last one painted shows
};

// Packs both edges, rounded to half units and offset by 1000000 to stay positive, into one key:
// edges 10.2..50.0 give (20+1000000) in the high half and (100+1000000) in the low half.
quint64 spanKey(float left, float right)
{
    return (quint64(quint32(qRound(left * 2) + 1000000)) << 32) | quint32(qRound(right * 2) + 1000000);
}

// Negative when the intervals are apart, giving the gap as a negative length.
float overlap(float a0, float a1, float b0, float b1)
{
    return std::min(a1, b1) - std::max(a0, b0);
}

// Texts of the same row on two pages: equal, or differing only in the page number
// ("Página: 1/5" on the first page, "Página: 3/5" on the third).
bool samePrintedText(const QString &first, const QString &other, int page)
{
    if (first == other)
        return true;
    const QString pageNo = QString::number(page + 1);
    // Compares whole digit runs. A differing run is allowed only when the first page shows 1 and
    // this page shows its own number, and at least one run must differ. For page index 2, "Página:
    // 1/5" against "Página: 3/5" compares "1" to "3", which is allowed, then "5" to "5".
    qsizetype i = 0, j = 0;
    bool differed = false;
    while (i < first.size() && j < other.size()) {
        if (isDigit(first[i]) && isDigit(other[j])) {
            qsizetype i2 = i, j2 = j;
            while (i2 < first.size() && isDigit(first[i2]))
                ++i2;
            while (j2 < other.size() && isDigit(other[j2]))
                ++j2;
            const QStringView a = QStringView(first).mid(i, i2 - i), b = QStringView(other).mid(j, j2 - j);
            if (a != b) {
                if (a != u"1" || b != pageNo)
                    return false;
                differed = true;
            }
            i = i2;
            j = j2;
        } else {
            if (first[i] != other[j])
                return false;
            ++i;
            ++j;
        }
    }
    return differed && i == first.size() && j == other.size();
}

// Rows match when their heights agree within one unit and the same columns are filled with texts
// that samePrintedText accepts. A row with no filled cell never matches. Cells are paired by
// index, as every row of one grid has ncol cells.
bool sameRow(const GridRow &first, const GridRow &other, int page)
{
    if (std::abs(first.height - other.height) > 1.0f)
        return false;
    bool any = false;
    for (size_t c = 0; c < first.cells.size(); ++c) {
        const GridCell &a = first.cells[c], &b = other.cells[c];
        if ((a.kind == GridCell::Empty) != (b.kind == GridCell::Empty))
            return false;
        if (a.kind == GridCell::Empty)
            continue;
        if (!samePrintedText(a.text, b.text, page))
            return false;
        any = true;
    }
    return any;
}

// The number parse is tried before the date parse; a dd/mm/yyyy text fails the number parse at its
// first slash.
void typeCell(GridCell &cell)
{
    double v = 0;
    NumberShape shape;
    QDate d;
    if (parseBrazilianNumber(cell.text, &v, &shape)) {
        cell.kind = GridCell::Number;
        cell.number = v;
        cell.shape = shape;
    } else if (parseBrazilianDate(cell.text, &d)) {
        cell.kind = GridCell::Date;
        cell.number = double(QDate(1899, 12, 30).daysTo(d));
    } else {
        cell.kind = GridCell::Text;
    }
}

} // namespace

SheetGrid buildSheetGrid(const PreparedReport &report)
{
    SheetGrid grid;
    // 1. The text boxes of every page, and how often each horizontal span occurs.
    std::vector<std::vector<Box>> pages(report.pages.size());
    std::vector<std::vector<Backdrop>> backdrops(report.pages.size());
    QHash<quint64, int> spanCount;
    QHash<quint64, int> flowCount; // of them, texts of the data rows (not page or group headers)
    QHash<quint64, std::pair<float, float>> spanEdges;
    for (size_t p = 0; p < report.pages.size(); ++p) {
        pages[p].reserve(report.pages[p].items.size());
        // order counts every item, skipped ones included, so it follows the painting position in
        // the page's item list.
        quint32 order = 0;
        for (const PItem &it : report.pages[p].items) {
            ++order;
            if ((it.kind != PKind::Text && it.kind != PKind::Rect) || (it.flags & PFlag::NotPrintable))
                continue;
            // The backdrop is recorded before the text is looked at, so a filled box with empty
            // text still colours the row; its colour is made opaque.
            const bool filled = detail::hasFill(report.styles[it.style]) && it.w > 0 && it.h > 0;
            if (filled)
                backdrops[p].push_back({it.x, it.y, it.w, it.h, report.styles[it.style].fill | 0xff000000u, order});
            QString t;
            if (it.kind == PKind::Text && it.length > 0) {
                const QStringView v = report.text(it).trimmed();
                // CRLF and a lone CR both become a single line feed.
                if (v.contains(u'\r')) {
                    t = v.toString();
                    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                    t = t.trimmed();
                } else {
                    t = v.toString();
                }
            }
            if (t.isEmpty())
                continue;
            const quint64 key = spanKey(it.x, it.x + it.w);
            pages[p].push_back({it.x, it.y, it.w, it.h, it.style, key, std::move(t)});
            auto c = spanCount.find(key);
            if (c == spanCount.end()) {
                spanCount.insert(key, 1);
                // spanEdges keeps the unrounded edges of the first box seen with this key.
                spanEdges.insert(key, {it.x, it.x + it.w});
            } else {
                ++*c;
            }
            // Spans never printed in data rows stay absent from flowCount and read as 0 in the
            // sort.
            if (!(it.flags & (PFlag::PageBand | PFlag::GroupHeader)))
                ++flowCount[key];
        }
    }
    // 2. Columns: the spans of the data rows first, the most frequent first, then the others;
    // each one that does not overlap a column taken before. A page or group header text can
    // be as frequent as the data: a band printed in three columns has a third of the lines of
    // the groups' header texts spanning the page, which must not swallow the columns.
    struct Span {
        int flow, count;
        quint64 key;
    };
    std::vector<Span> spans;
    for (auto it = spanCount.cbegin(); it != spanCount.cend(); ++it)
        spans.push_back({flowCount.value(it.key()), it.value(), it.key()});
    // Ties on both counts go to the narrower span, then to the key, so the order does not depend
    // on QHash iteration order.
    std::sort(spans.begin(), spans.end(), [&](const Span &a, const Span &b) {
        if (a.flow != b.flow)
            return a.flow > b.flow;
        if (a.count != b.count)
            return a.count > b.count;
        const auto ea = spanEdges.value(a.key), eb = spanEdges.value(b.key);
        if (ea.second - ea.first != eb.second - eb.first)
            return ea.second - ea.first < eb.second - eb.first;
        return a.key < b.key;
    });
    std::vector<std::pair<float, float>> columns;
    // Greedy: with 100..200 already taken, 198..260 (overlap 2) still becomes a column, while
    // 190..260 (overlap 10) does not.
    for (const Span &s : spans) {
        const auto e = spanEdges.value(s.key);
        bool free = true;
        for (const auto &c : columns)
            if (overlap(e.first, e.second, c.first, c.second) > kOverlap) {
                free = false;
                break;
            }
        if (free)
            columns.push_back(e);
    }
    // Sorting by left edge makes the column indices run left to right.
    std::sort(columns.begin(), columns.end());
    const int ncol = int(columns.size());
    for (const auto &c : columns) {
        grid.columnLeft.push_back(c.first);
        grid.columnWidth.push_back(c.second - c.first);
    }
    // Where each span lands: first and last column it covers, per alignment the anchor.
    struct Place {
        int first = -1, last = -1;
        int anchor[4] = {-1, -1, -1, -1};
    };
    QHash<quint64, Place> places;
    // Every span gets a place, column or not, because each box's span is looked up when rows are
    // built.
    for (auto it = spanEdges.cbegin(); it != spanEdges.cend(); ++it) {
        const float l = it.value().first, r = it.value().second;
        Place pl;
        int nearest = 0;
        float best = -1e9f;
        for (int c = 0; c < ncol; ++c) {
            const float ov = overlap(l, r, columns[c].first, columns[c].second);
            // A column counts as covered when the overlap exceeds kOverlap, or when a narrow span
            // lies wholly inside it (the overlap equals the span's width).
            if (ov > kOverlap || (ov > 0 && ov >= (r - l) - 0.01f)) {
                if (pl.first < 0)
                    pl.first = c;
                pl.last = c;
            }
            // The best overlap may be negative, so a span touching no column falls into the
            // nearest one.
            if (ov > best) {
                best = ov;
                nearest = c;
            }
        }
        if (pl.first < 0)
            pl.first = pl.last = nearest;
        // The alignment value indexes anchor: index 1 puts the box in its last covered column, and
        // the other indexes put it in the first.
        pl.anchor[0] = pl.anchor[3] = pl.first;
        pl.anchor[1] = pl.last;
        pl.anchor[2] = pl.first; // centred across the columns it covers
        places.insert(it.key(), pl);
    }
    QHash<QRgb, quint16> fillIds;
    // Slot 0 of grid.fills means no fill; forcing alpha keeps a real colour from matching that
    // zero entry. Past 65535 entries, new colours fall back to 0.
    auto fillIndex = [&](QRgb c) -> quint16 {
        c |= 0xff000000u;
        auto it = fillIds.constFind(c);
        if (it != fillIds.constEnd())
            return *it;
        if (grid.fills.size() >= 0xffff)
            return 0; // more colours than a sheet's styles can hold anyway
        grid.fills.push_back(c);
        const quint16 id = quint16(grid.fills.size() - 1);
        fillIds.insert(c, id);
        return id;
    };
    // 3. Rows per page.
    std::vector<std::pair<size_t, size_t>> pageRows(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        auto &boxes = pages[p];
        const auto readingOrder = [](const Box &a, const Box &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
        if (!std::is_sorted(boxes.begin(), boxes.end(), readingOrder)) // pages mostly come in order
            std::stable_sort(boxes.begin(), boxes.end(), readingOrder);
        auto &behind = backdrops[p];
        // Sorting backdrops by top allows a binary search per row; tallest bounds how far back a
        // backdrop can still reach a row's middle.
        std::sort(behind.begin(), behind.end(), [](const Backdrop &a, const Backdrop &b) { return a.y < b.y; });
        float tallest = 0;
        for (const Backdrop &b : behind)
            tallest = std::max(tallest, b.h);
        // Per column, the paint order of the backdrop that set its fill in the current row.
        std::vector<quint32> shownOrder(static_cast<size_t>(ncol));
        const size_t firstRow = grid.rows.size();
        size_t i = 0;
        while (i < boxes.size()) {
            const float top = boxes[i].y;
            const float h0 = boxes[i].h;
            float bottom = top + boxes[i].h;
            GridRow row;
            row.page = int(p);
            row.top = top;
            row.pageStart = grid.rows.size() == firstRow;
            row.cells.resize(size_t(ncol));
            struct Pending {
                int anchor, first, last;
            };
            std::vector<Pending> pending;
            // A box joins the row while its top lies less than half the smaller of the two heights
            // (at least half a unit) below the row's first top. With a first box at 100 of height
            // 12, a box at 105 joins and one at 107 starts the next row.
            for (; i < boxes.size() && boxes[i].y < top + 0.5f * std::max(1.0f, std::min(h0, boxes[i].h)); ++i) {
                Box &b = boxes[i];
                const Place &pl = places[b.span];
                const quint8 align = report.styles[b.style].hAlign;
                const int a = pl.anchor[align < 4 ? align : 0];
                GridCell &cell = row.cells[size_t(a)];
                // The first box in a cell sets its text and style and may request a merge; later
                // boxes in the same cell only append their text after a space.
                if (cell.kind == GridCell::Empty) {
                    cell.kind = GridCell::Text;
                    cell.text = std::move(b.text);
                    cell.style = b.style;
                    if (pl.last > pl.first)
                        pending.push_back({a, pl.first, pl.last});
                } else {
                    cell.text += u' ' + b.text;
                }
                bottom = std::max(bottom, b.y + b.h);
            }
            row.height = bottom - top;
            for (GridCell &cell : row.cells)
                if (cell.kind != GridCell::Empty) {
                    typeCell(cell);
                    const PStyle &s = report.styles[cell.style];
                    if (detail::hasFill(s))
                        cell.fill = fillIndex(s.fill);
                }
            // Backgrounds behind the row: boxes covering its middle and most of a column; a
            // cell whose own text box is filled keeps its own.
            const float middle = row.top + row.height / 2;
            std::fill(shownOrder.begin(), shownOrder.end(), 0u);
            // Walks back from the first backdrop starting below the middle. It stops at one
            // starting more than tallest above the middle, since no earlier backdrop can reach
            // down to it.
            auto b = std::upper_bound(behind.begin(), behind.end(), middle,
                                      [](float y, const Backdrop &d) { return y < d.y; });
            while (b != behind.begin()) {
                --b;
                if (b->y < middle - tallest)
                    break;
                if (middle > b->y + b->h)
                    continue;
                for (int c = 0; c < ncol; ++c) {
                    const float left = grid.columnLeft[size_t(c)], width = detail::slotWidth(grid, c);
                    GridCell &cell = row.cells[size_t(c)];
                    // A column takes this backdrop only when it was painted later than any applied
                    // in this row, covers at least half the slot width, and the cell's own style
                    // has no fill.
                    if (b->order > shownOrder[size_t(c)] &&
                        overlap(left, left + width, b->x, b->x + b->w) >= width / 2 &&
                        (cell.kind == GridCell::Empty || !detail::hasFill(report.styles[cell.style]))) {
                        cell.fill = fillIndex(b->fill);
                        shownOrder[size_t(c)] = b->order;
                    }
                }
            }
            // Merges: a box covering neighbour columns that stayed empty in this row.
            for (const Pending &m : pending) {
                if (m.anchor != m.first)
                    continue; // merged cells read from their first column
                // Needs every further column empty and not covered, and the first column not
                // inside a merge already made; pending entries run in box order, so the earlier
                // merge wins.
                bool clear = true;
                for (int c = m.first + 1; c <= m.last && clear; ++c)
                    clear = row.cells[size_t(c)].kind == GridCell::Empty && !row.cells[size_t(c)].covered;
                if (!clear || row.cells[size_t(m.first)].covered)
                    continue;
                // span is a quint8, so merges stop at 255 columns, and the covered marks stop at
                // the same width.
                row.cells[size_t(m.first)].span = quint8(std::min(255, m.last - m.first + 1));
                for (int c = m.first + 1; c <= m.last && c < m.first + 255; ++c)
                    row.cells[size_t(c)].covered = true;
            }
            grid.rows.push_back(std::move(row));
        }
        // Half-open range of this page's rows in grid.rows.
        pageRows[p] = {firstRow, grid.rows.size()};
        boxes.clear();
        boxes.shrink_to_fit();
        backdrops[p].clear();
        backdrops[p].shrink_to_fit();
    }
    // 4. Page headers and footers repeated from the first page. They lie above the first and
    // below the last detail row of a page: a row with the most frequent cell pattern (which
    // columns are filled, in which style) is a detail row and is never dropped, even when it
    // repeats a row of the first page.
    std::vector<quint64> signature(grid.rows.size());
    QHash<quint64, int> patternCount;
    // Each row's signature mixes its filled column indexes with their styles, so rows with the
    // same layout share it whatever their text.
    for (size_t i = 0; i < grid.rows.size(); ++i) {
        quint64 h = 1469598103934665603ull;
        const auto &cells = grid.rows[i].cells;
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].kind != GridCell::Empty)
                h = (h ^ ((quint64(c) << 32) | cells[c].style)) * 1099511628211ull;
        signature[i] = h;
        ++patternCount[h];
    }
    quint64 detail = 0;
    int best = 0;
    for (auto it = patternCount.cbegin(); it != patternCount.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            detail = it.key();
        }
    // A pattern seen only once marks no row as detail.
    auto isDetail = [&](size_t row) { return best > 1 && signature[row] == detail; };
    if (pages.size() > 1) {
        const auto [f0, e0] = pageRows[0];
        for (size_t p = 1; p < pages.size(); ++p) {
            const auto [fp, ep] = pageRows[p];
            size_t topEnd = fp;
            if (fp < ep) {
                // Uses the first row of page 0 that matches this page's first row, then extends
                // the run while rows keep matching at the same vertical offset dy (within one
                // unit) and none is a detail row.
                for (size_t m = f0; m < e0; ++m) {
                    if (isDetail(fp) || !sameRow(grid.rows[m], grid.rows[fp], int(p)))
                        continue;
                    size_t k = 0;
                    const float dy = grid.rows[fp].top - grid.rows[m].top;
                    while (fp + k < ep && m + k < e0 && !isDetail(fp + k) &&
                           std::abs(grid.rows[fp + k].top - grid.rows[m + k].top - dy) < 1.0f &&
                           sameRow(grid.rows[m + k], grid.rows[fp + k], int(p))) {
                        grid.rows[fp + k].repeated = true;
                        ++k;
                    }
                    topEnd = fp + k;
                    // Header and caption counts come only from the second page, and only when its
                    // header starts at the first page's first row.
                    if (p == 1 && m == f0) {
                        grid.headerRows = int(k);
                        // The column captions: the header rows below the last one whose texts
                        // change from page to page (the page counter); without one, the last row.
                        int lastVarying = -1;
                        for (size_t j = 0; j < k; ++j)
                            for (size_t c = 0; c < grid.rows[m + j].cells.size(); ++c)
                                if (grid.rows[m + j].cells[c].text != grid.rows[fp + j].cells[c].text)
                                    lastVarying = int(j);
                        // With three header rows where the second one varies, captionRows is 3 - 1
                        // - 1 = 1. Texts are compared directly here, so a changing page counter
                        // counts as varying.
                        grid.captionRows = k == 0 ? 0 : lastVarying >= 0 ? int(k) - 1 - lastVarying : 1;
                    }
                    break;
                }
            }
            // From the bottom: rows at the same place as the first page's last rows.
            size_t a = e0, b = ep;
            while (a > f0 && b > topEnd && !isDetail(b - 1) &&
                   std::abs(grid.rows[a - 1].top - grid.rows[b - 1].top) < 1.0f &&
                   sameRow(grid.rows[a - 1], grid.rows[b - 1], int(p))) {
                grid.rows[b - 1].repeated = true;
                --a;
                --b;
            }
        }
    }
    return grid;
}

} // namespace kavim::report::exporters
