/*
 * Builds a cross table from one data source and lays it out as text boxes across pages. build
 * sends each source row down two header trees, one for the row levels and one for the column
 * levels, accumulates a count or sum in the innermost cell, and then adds every innermost cell
 * into all pairs of its ancestors, which yields every subtotal and grand total. The trees are
 * sorted (nulls, numbers, dates and times, then texts in Brazilian Portuguese collation) and
 * flattened into printed lines, each total line following its group. write measures the widths,
 * cuts the column lines into blocks that fit the page width, starts a page for each further block,
 * and breaks rows over pages, repeating the column header and writing the row headers of each
 * page's segment. printCrossTab returns a message naming a field missing from the dataset, or an
 * empty string.
 */
#include "CrossTab.h"

#include "platform/report/Fonts.h"
#include "platform/report/Format.h"

#include <QCollator>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kavim::report {

namespace {

// A header value as a grouping and sorting key: nulls first, then numbers, then dates and
// times, then texts.
struct Key {
    // The enumerator order is the sort order: compareKeys compares kinds by their numeric value
    // first.
    enum Kind : quint8 { Null, Number, Moment, Text } kind = Null;
    double number = 0; // Number: the value; Moment: milliseconds from the start of Julian day 0
    QString text;
    // Used by the child lookup; Number and Moment keys differ only in their double, Text keys only
    // in their text, which other kinds leave empty.
    bool operator==(const Key &o) const { return kind == o.kind && number == o.number && text == o.text; }
};

// An invalid or null value gives a Null key. Every integer type, the floating types and bool
// become one Number kind, so an int 3 and a double 3.0 land in one node.
Key makeKey(const QVariant &v)
{
    Key k;
    if (!v.isValid() || v.isNull())
        return k;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        k.kind = Key::Number;
        k.number = v.toDouble() + 0.0; // -0 and 0 are one value
        break;
    case QMetaType::QDate:
        k.kind = Key::Moment;
        // A date counts as midnight of its day, so it groups with a date-time at midnight of the
        // same day.
        k.number = double(v.toDate().toJulianDay()) * 86400000.0;
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        k.kind = Key::Moment;
        k.number = double(dt.date().toJulianDay()) * 86400000.0 + dt.time().msecsSinceStartOfDay();
        break;
    }
    case QMetaType::QTime:
        k.kind = Key::Moment;
        // A bare time counts only its milliseconds since midnight: 12:00 gives 43,200,000, below
        // every date from Julian day 1 on.
        k.number = v.toTime().msecsSinceStartOfDay();
        break;
    default:
        // Any other type is grouped and sorted by its string form.
        k.kind = Key::Text;
        k.text = v.toString();
        break;
    }
    return k;
}

int compareKeys(const Key &a, const Key &b, const QCollator &collator)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case Key::Null:
        return 0;
    case Key::Number:
    case Key::Moment:
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case Key::Text:
        // When the collator calls two texts equal, a plain code-unit comparison breaks the tie, so
        // distinct texts never compare equal and the sort order is total.
        if (const int c = collator.compare(a.text, b.text))
            return c;
        return a.text.compare(b.text);
    }
    return 0;
}

// A node is found by its parent together with its key, so one value under two parents makes two
// nodes.
struct ChildKey {
    int parent;
    Key key;
    bool operator==(const ChildKey &o) const { return parent == o.parent && key == o.key; }
};

size_t qHash(const ChildKey &k, size_t seed = 0)
{
    // Hashes the same fields that operator== compares.
    return qHashMulti(seed, k.parent, int(k.key.kind), k.key.number, k.key.text);
}

// One axis of the matrix: a tree of header values, level by level (the root stands for all).
struct Axis {
    struct Node {
        // The root keeps parent -1 and level -1, so its children are level 0 and a node's level is
        // the index of its level in the definition.
        int parent = -1;
        int level = -1;
        Key key;
        QVariant value; // the first value seen, for printing
        std::vector<int> children;
    };
    // Node 0 is the root, present from the start.
    std::vector<Node> nodes{Node()};
    QHash<ChildKey, int> index;

    // Finds or creates the child of `parent` for `value` and returns its id; a later value with an
    // equal key reuses the node and the first value seen stays the one printed.
    int child(int parent, const QVariant &value)
    {
        ChildKey ck{parent, makeKey(value)};
        const auto it = index.constFind(ck);
        if (it != index.constEnd())
            return *it;
        const int id = int(nodes.size());
        Node n;
        n.parent = parent;
        n.level = nodes[parent].level + 1;
        n.key = ck.key;
        n.value = value;
        nodes.push_back(std::move(n));
        nodes[parent].children.push_back(id);
        index.insert(std::move(ck), id);
        return id;
    }

    void sort(const QCollator &collator)
    {
        // Only each node's list of children is reordered; node ids do not move, so cell keys and
        // accumulated values stay valid.
        for (Node &n : nodes)
            std::sort(n.children.begin(), n.children.end(),
                      [&](int a, int b) { return compareKeys(nodes[a].key, nodes[b].key, collator) < 0; });
    }
};

// A printed line of an axis (a row, or a column): a value of the innermost level, or the total
// of level `total` within `node` (the value of the level above, or the root).
struct Line {
    int node = 0;
    // -1 marks a value line; otherwise the index of the level being totalled.
    int total = -1;
};

// Walks depth first: children of the innermost level become value lines, and after a node's
// children comes the total of level `depth` within it when that level has totals. With levels A
// and B both totalled and a1 holding b1, b2, the lines are b1, b2, total {a1, 1}, the lines of the
// other A values, and finally total {root, 0}.
void collectLines(const Axis &axis, int node, size_t depth, const std::vector<CrossTabLevel> &levels,
                  std::vector<Line> &out)
{
    for (int c : axis.nodes[node].children) {
        if (depth + 1 < levels.size())
            collectLines(axis, c, depth + 1, levels, out);
        else
            out.push_back({c, -1});
    }
    if (levels[depth].hasTotal)
        out.push_back({node, int(depth)});
}

// The node of each level that a line belongs to (-1 below a total's level).
std::vector<int> ancestors(const Axis &axis, const std::vector<Line> &lines, int levels)
{
    // A flat table, `levels` entries per line, indexed as line * levels + level.
    std::vector<int> out(lines.size() * size_t(levels), -1);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Stops before the root; a total line of level j holds a node of level j - 1, so its
        // entries from level j on stay -1. For {a1, 1} only entry 0 is set, and for {root, 0} none
        // is.
        for (int n = lines[i].node; n > 0; n = axis.nodes[n].parent)
            out[i * size_t(levels) + size_t(axis.nodes[n].level)] = n;
    }
    return out;
}

struct Acc {
    double sum = 0;
    qint64 count = 0;
    // Set when any source row fell into the cell, even if all its values were null.
    bool rows = false;
    // Stays true only while every summed value had an integer type.
    bool integral = true;
    void add(const Acc &o)
    {
        sum += o.sum;
        count += o.count;
        rows = rows || o.rows;
        integral = integral && o.integral;
    }
};

bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

constexpr float kTextPadding = 6; // the painter's inner margin on both sides, and a little air

// Row id in the high 32 bits and column id in the low 32; the loop over leaves in build splits a
// key back the same way.
quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// Right wins over centre, centre over justify; anything else gives 0, left. The codes match the
// ones makeStyles uses.
quint8 alignCode(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & Qt::AlignJustify)
        return 3;
    return 0;
}

class Writer {
public:
    // Keeps references only: the object, the definition and the output must outlive the writer.
    Writer(const ObjectDef &object, const CrossTabDef &def, CrossTabOutput &out) : m_obj(object), m_def(def), m_out(out)
    {}

    // Resolves the row level fields, then the column level fields, then the cell field, and
    // returns the first name not found, or an empty string once the matrix is built.
    QString build(const DataSource &source)
    {
        std::vector<int> rowCols, colCols;
        auto resolve = [&](const QString &field, std::vector<int> &into) {
            const int c = source.columnIndex(field);
            if (c < 0)
                return false;
            into.push_back(c);
            return true;
        };
        for (const CrossTabLevel &l : m_def.rows)
            if (!resolve(l.field, rowCols))
                return l.field;
        for (const CrossTabLevel &l : m_def.columns)
            if (!resolve(l.field, colCols))
                return l.field;
        // With no cell field each row counts once and nothing is summed.
        int cellCol = -1;
        if (!m_def.cellField.isEmpty()) {
            cellCol = source.columnIndex(m_def.cellField);
            if (cellCol < 0)
                return m_def.cellField;
        }
        // Each source row into its innermost cell; the totals are added up from the cells.
        QHash<quint64, Acc> leaves;
        const int rows = source.rowCount();
        for (int r = 0; r < rows; ++r) {
            // Both start at the root; each level descends one step, creating nodes as needed.
            int rn = 0, cn = 0;
            for (int c : rowCols)
                rn = m_rows.child(rn, source.value(r, c));
            for (int c : colCols)
                cn = m_cols.child(cn, source.value(r, c));
            Acc &a = leaves[cellKey(rn, cn)];
            // Marks the cell as reached, so a cell whose rows all hold null values still prints
            // its count or sum instead of staying blank.
            a.rows = true;
            if (cellCol < 0) {
                ++a.count;
                continue;
            }
            const QVariant v = source.value(r, cellCol);
            // Null values are neither counted nor summed.
            if (v.isNull() || !v.isValid())
                continue;
            ++a.count;
            if (m_def.function == CrossTabFunction::Sum) {
                bool ok = false;
                const double x = v.toDouble(&ok);
                // A value that does not convert to a number is still counted but adds nothing to
                // the sum.
                if (ok)
                    a.sum += x;
                a.integral = a.integral && isIntegerType(v.typeId());
            }
        }
        m_values.reserve(leaves.size() * 2);
        // Each innermost cell is added into every pair of its row ancestors and column ancestors,
        // roots included: a cell at row 5 (path 5, 2, 0) and column 7 (path 7, 0) feeds six
        // entries.
        for (auto it = leaves.cbegin(); it != leaves.cend(); ++it) {
            const int leafRow = int(it.key() >> 32), leafCol = int(it.key() & 0xffffffffu);
            for (int r = leafRow; r >= 0; r = m_rows.nodes[r].parent)
                for (int c = leafCol; c >= 0; c = m_cols.nodes[c].parent)
                    m_values[cellKey(r, c)].add(*it);
        }
        const QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_rows.sort(collator);
        m_cols.sort(collator);
        // With no source rows no lines are collected, and write then prints nothing.
        if (rows > 0) {
            collectLines(m_rows, 0, 0, m_def.rows, m_rowLines);
            collectLines(m_cols, 0, 0, m_def.columns, m_colLines);
        }
        m_rowAnc = ancestors(m_rows, m_rowLines, int(m_def.rows.size()));
        m_colAnc = ancestors(m_cols, m_colLines, int(m_def.columns.size()));
        return QString();
    }

    void write()
    {
        // Nothing is printed when either axis has no lines.
        if (m_rowLines.empty() || m_colLines.empty())
            return;
        makeStyles();
        measure();
        const float h = float(m_def.rowHeight);
        // Each row level's left edge inside the row header area; the sum left in `m_rowHeadW` is
        // the whole area's width.
        for (float w : m_rowW) {
            m_rowX.push_back(m_rowHeadW);
            m_rowHeadW += w;
        }
        const int m = int(m_def.columns.size());
        QStringList captions;
        for (const CrossTabLevel &l : m_def.columns)
            if (!l.caption.isEmpty())
                captions << l.caption;
        m_columnCaption = captions.join(QStringLiteral(" / "));
        // A caption row of one row height appears only when there is a cell header or at least one
        // column caption.
        m_captionH = (!m_def.cellHeader.isEmpty() || !m_columnCaption.isEmpty()) ? h : 0;
        const float headerH = m_captionH + float(m) * h;

        const size_t total = m_colLines.size();
        for (size_t b = 0; b < total;) {
            const float x0 = m_out.left() + float(m_obj.rect.left());
            // The width left of the page right of the row headers; the 0.01 absorbs float
            // rounding.
            const float room = m_out.right() - x0 - m_rowHeadW + 0.01f;
            size_t e = b + 1; // at least one column, even when it is wider than the page
            // `m_colX[e + 1] - m_colX[b]` is the width of columns b through e. With 300 of room
            // and widths 100, 120 and 90, e goes to 2 (220 fits) and stops (310 does not), giving
            // the block [0, 2).
            while (e < total && m_colX[e + 1] - m_colX[b] <= room)
                ++e;
            // A further column block starts a page of its own, so the pages lie side by side.
            if (!m_out.pageEmpty() && (b > 0 || m_out.y() + headerH + h > m_out.bottom() + 0.01f))
                m_out.newPage();
            writeHeader(b, e);
            size_t segment = 0;
            float segmentTop = m_out.y();
            for (size_t i = 0; i < m_rowLines.size(); ++i) {
                // `i > segment` keeps at least one row on each page.
                if (i > segment && m_out.y() + h > m_out.bottom() + 0.01f) {
                    // Row headers are written only once the segment is complete, because a group's
                    // box must span the group's rows on that page.
                    writeRowHeaders(segment, i, segmentTop);
                    m_out.newPage();
                    writeHeader(b, e);
                    segment = i;
                    segmentTop = m_out.y();
                }
                writeCells(i, b, e);
                m_out.setY(m_out.y() + h);
            }
            writeRowHeaders(segment, m_rowLines.size(), segmentTop);
            b = e;
        }
    }

private:
    quint32 style(bool bold, quint8 hAlign, quint8 vAlign, bool wrap, const QColor &fill, quint8 withoutSides = 0)
    {
        // Bold comes from the request, the object's font or the resolved family forcing it; flag
        // bits are 1 bold, 2 italic and 4 underline. `withoutSides` removes frame sides from the
        // object's frame.
        const fonts::Resolved font = fonts::resolve(m_obj.font.family);
        PStyle s;
        s.family = font.family;
        s.size = float(m_obj.font.size);
        s.fontFlags = quint8((bold || m_obj.font.bold || font.forceBold ? 1 : 0) | (m_obj.font.italic ? 2 : 0) |
                             (m_obj.font.underline ? 4 : 0));
        s.frameSides = quint8(m_obj.frame.sides & ~withoutSides);
        s.frameStyle = quint8(m_obj.frame.style);
        s.frameWidth = float(m_obj.frame.width);
        s.frameColor = m_obj.frame.color.rgba();
        // An invalid font colour falls back to opaque black and an invalid fill to 0.
        s.fontColor = m_obj.font.color.isValid() ? m_obj.font.color.rgba() : 0xff000000;
        s.fill = fill.isValid() ? fill.rgba() : 0;
        s.hAlign = hAlign;
        s.vAlign = vAlign;
        s.wordWrap = wrap ? 1 : 0;
        return m_out.prepared().addStyle(s);
    }

    void makeStyles()
    {
        constexpr quint8 left = 0, center = 2, middle = 1;
        const quint8 cellAlign = alignCode(m_def.cellAlign);
        m_corner = style(false, center, middle, true, m_def.headerFill);
        m_rowHeader = style(false, left, middle, false, m_def.headerFill);
        // A spanning row header is two boxes: the first drops its bottom rule and the rest drops
        // its top rule, so they read as one box.
        m_rowHeaderFirst = style(false, left, middle, false, m_def.headerFill, Side::Bottom);
        m_rowHeaderRest = style(false, left, middle, false, m_def.headerFill, Side::Top);
        m_colHeader = style(false, center, middle, true, m_def.headerFill);
        m_rowTotal = style(true, left, middle, true, m_def.totalFill);
        m_colTotal = style(true, center, middle, true, m_def.totalFill);
        m_cell = style(false, cellAlign, middle, false, m_obj.fill);
        // Total cells fall back to the object's fill when no total fill is set.
        m_totalCell = style(true, cellAlign, middle, false, m_def.totalFill.isValid() ? m_def.totalFill : m_obj.fill);
    }

    void box(float x, float y, float w, float h, const QString &text, quint32 style)
    {
        PItem it;
        it.kind = PKind::Text;
        it.x = x;
        it.y = y;
        it.w = w;
        it.h = h;
        it.style = style;
        // Text is stored only when texts are kept, but the item is always pushed, so the layout is
        // the same on every pass.
        if (!m_obj.printable)
            it.flags |= PFlag::NotPrintable;
        if (m_out.keepTexts())
            m_out.prepared().addText(it, text);
        m_out.page().items.push_back(it);
    }

    QString headerText(const Axis &axis, int node, const std::vector<CrossTabLevel> &levels) const
    {
        const Axis::Node &n = axis.nodes[node];
        // The format comes from the level of the node being printed; an empty format uses the
        // default text.
        const QString &format = levels[size_t(n.level)].format;
        return format.isEmpty() ? defaultText(n.value) : formatValue(n.value, format);
    }

    void writeHeader(size_t b, size_t e)
    {
        const float h = float(m_def.rowHeight);
        const float x0 = m_out.left() + float(m_obj.rect.left()), y0 = m_out.y();
        const float xc = x0 + m_rowHeadW;
        const int m = int(m_def.columns.size());
        if (m_captionH > 0) {
            box(x0, y0, m_rowHeadW, m_captionH, m_def.cellHeader, m_corner);
            // The column caption spans the whole width of the current block.
            box(xc, y0, m_colX[e] - m_colX[b], m_captionH, m_columnCaption, m_colHeader);
        }
        const float y1 = y0 + m_captionH;
        for (size_t j = 0; j < m_def.rows.size(); ++j)
            box(x0 + m_rowX[j], y1, m_rowW[j], float(m) * h, m_def.rows[j].caption, m_corner);
        for (int j = 0; j < m; ++j) {
            for (size_t i = b; i < e;) {
                const Line &line = m_colLines[i];
                const float x = xc + m_colX[i] - m_colX[b];
                if (line.total == j) {
                    // A total of level j runs from header row j down to the header's last row, m -
                    // j rows tall.
                    box(x, y1 + float(j) * h, m_colW[i], float(m - j) * h, m_def.columns[size_t(j)].totalCaption,
                        m_colTotal);
                    ++i;
                    continue;
                }
                const int node = m_colAnc[i * size_t(m) + size_t(j)];
                if (node < 0) { // under a total of an outer level
                    ++i;
                    continue;
                }
                size_t k = i + 1;
                // Neighbouring lines with the same ancestor at level j share one box; the scan
                // stops at the block end, so a group split between blocks gets a box in each.
                while (k < e && m_colAnc[k * size_t(m) + size_t(j)] == node)
                    ++k;
                box(x, y1 + float(j) * h, m_colX[k] - m_colX[i], h, headerText(m_cols, node, m_def.columns),
                    m_colHeader);
                i = k;
            }
        }
        m_out.setY(y0 + m_captionH + float(m) * h);
    }

    QString cellText(const Line &r, const Line &c) const
    {
        // A total line carries its group's node, whose accumulated value sits under the same key,
        // so value lines and total lines are looked up alike.
        const auto it = m_values.constFind(cellKey(r.node, c.node));
        if (it == m_values.constEnd() || !it->rows)
            return QString();
        QVariant v;
        if (m_def.function == CrossTabFunction::Count)
            v = it->count;
        else if (it->integral)
            v = qint64(std::llround(it->sum));
        else
            v = it->sum;
        return m_def.cellFormat.isEmpty() ? defaultText(v) : formatValue(v, m_def.cellFormat);
    }

    void writeCells(size_t row, size_t b, size_t e)
    {
        const float x = m_out.left() + float(m_obj.rect.left()) + m_rowHeadW;
        const Line &r = m_rowLines[row];
        for (size_t i = b; i < e; ++i) {
            const Line &c = m_colLines[i];
            box(x + m_colX[i] - m_colX[b], m_out.y(), m_colW[i], float(m_def.rowHeight),
                m_out.keepTexts() ? cellText(r, c) : QString(), r.total >= 0 || c.total >= 0 ? m_totalCell : m_cell);
        }
    }

    // Widths: a row level at least as wide as the template says, a column at least the cell
    // width; both grow to their widest text (values, innermost column headers, total captions).
    void measure()
    {
        const fonts::Resolved font = fonts::resolve(m_obj.font.family);
        // The plain metrics follow the object's own bold, the bold metrics are always bold; both
        // measure at 96 dpi on the reference device.
        const QFontMetricsF plain(fonts::makeFont(font.family, m_obj.font.size, m_obj.font.bold || font.forceBold,
                                                  m_obj.font.italic, m_obj.font.underline, 96),
                                  fonts::referenceDevice());
        const QFontMetricsF bold(
            fonts::makeFont(font.family, m_obj.font.size, true, m_obj.font.italic, m_obj.font.underline, 96),
            fonts::referenceDevice());
        QHash<QString, float> plainCache, boldCache;
        auto width = [&](const QString &text, bool isBold) {
            if (text.isEmpty())
                return 0.0f;
            QHash<QString, float> &cache = isBold ? boldCache : plainCache;
            auto it = cache.constFind(text);
            if (it == cache.constEnd())
                it = cache.insert(text, float((isBold ? bold : plain).horizontalAdvance(text)) + kTextPadding);
            return *it;
        };
        for (const CrossTabLevel &l : m_def.rows)
            m_rowW.push_back(float(l.width));
        // Every node but the root can widen the width of its level.
        for (size_t node = 1; node < m_rows.nodes.size(); ++node) {
            float &w = m_rowW[size_t(m_rows.nodes[node].level)];
            w = std::max(w, width(headerText(m_rows, int(node), m_def.rows), false));
        }
        // `m_colX` gets one entry more than there are column lines, which the block search in
        // write relies on.
        m_colX.push_back(0);
        for (size_t i = 0; i < m_colLines.size(); ++i) {
            const Line &c = m_colLines[i];
            float w = float(m_def.cellWidth);
            if (c.total >= 0)
                w = std::max(w, width(m_def.columns[size_t(c.total)].totalCaption, true));
            else
                w = std::max(w, width(headerText(m_cols, c.node, m_def.columns), false));
            // Each column grows to the widest of its cells in every row line, measured bold for
            // totals.
            for (const Line &r : m_rowLines)
                w = std::max(w, width(cellText(r, c), r.total >= 0 || c.total >= 0));
            m_colW.push_back(w);
            m_colX.push_back(m_colX.back() + w);
        }
    }

    // The row headers of the lines [from, to) printed on one page from `top` down: a value
    // spans the lines of its group on this page, a total's caption spans the inner levels.
    void writeRowHeaders(size_t from, size_t to, float top)
    {
        const float h = float(m_def.rowHeight);
        const float x0 = m_out.left() + float(m_obj.rect.left());
        const size_t n = m_def.rows.size();
        for (size_t j = 0; j < n; ++j) {
            for (size_t i = from; i < to;) {
                const Line &line = m_rowLines[i];
                const float y = top + float(i - from) * h;
                if (line.total == int(j)) {
                    // A total's caption runs from level j to the right edge of the row header
                    // area.
                    box(x0 + m_rowX[j], y, m_rowHeadW - m_rowX[j], h, m_def.rows[j].totalCaption, m_rowTotal);
                    ++i;
                    continue;
                }
                const int node = m_rowAnc[i * n + j];
                // Lines under the total of an outer level have no value at this level.
                if (node < 0) {
                    ++i;
                    continue;
                }
                size_t k = i + 1;
                // The scan stops at `to`, so a group cut by a page break shows its value again on
                // the next page.
                while (k < to && m_rowAnc[k * n + j] == node)
                    ++k;
                // The value stands on the group's first line, level with its cells; the box
                // goes on, without a rule, down the rest of the group.
                const bool spans = k - i > 1;
                box(x0 + m_rowX[j], y, m_rowW[j], h, headerText(m_rows, node, m_def.rows),
                    spans ? m_rowHeaderFirst : m_rowHeader);
                if (spans)
                    box(x0 + m_rowX[j], y + h, m_rowW[j], float(k - i - 1) * h, QString(), m_rowHeaderRest);
                i = k;
            }
        }
    }

    const ObjectDef &m_obj;
    const CrossTabDef &m_def;
    CrossTabOutput &m_out;
    Axis m_rows, m_cols;
    QHash<quint64, Acc> m_values;
    std::vector<Line> m_rowLines, m_colLines;
    std::vector<int> m_rowAnc, m_colAnc;
    std::vector<float> m_rowX;
    float m_rowHeadW = 0;
    float m_captionH = 0;
    QString m_columnCaption;
    std::vector<float> m_rowW, m_colW, m_colX; // m_colX: left edge of each column line from the first, and the end
    quint32 m_rowHeaderFirst = 0, m_rowHeaderRest = 0;
    quint32 m_corner = 0, m_rowHeader = 0, m_colHeader = 0, m_rowTotal = 0, m_colTotal = 0, m_cell = 0, m_totalCell = 0;
};

} // namespace

QString printCrossTab(const ObjectDef &object, const CrossTabDef &def, const DataSource &source, CrossTabOutput &out)
{
    Writer w(object, def, out);
    const QString missing = w.build(source);
    // The message names the missing field and the dataset; nothing is written unless every field
    // was found.
    if (!missing.isEmpty())
        return QStringLiteral("o campo \"%1\" não existe no conjunto de dados \"%2\"").arg(missing, def.dataset);
    w.write();
    return QString();
}

} // namespace kavim::report
