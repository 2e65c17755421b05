#pragma once
// Helpers shared by the exporters: whole-file writes, XML escaping, colours, cell looks.

#include "SheetGrid.h"
#include "platform/report/OutputFile.h"
#include "platform/report/Template.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <unordered_map>
#include <utility>

namespace kavim::report::exporters::detail {

inline bool setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The whole file at once, all or nothing (platform/report/OutputFile.h).
inline bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeWholeFile(path, bytes, error);
}

inline void appendXml(QString &out, QStringView text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
                break; // not allowed in XML 1.0
            out += c;
        }
    }
}

inline QString xml(QStringView text)
{
    QString s;
    s.reserve(text.size());
    appendXml(s, text);
    return s;
}

inline QString hexColor(QRgb c)
{
    return QColor::fromRgb(c).name(QColor::HexRgb);
}

// The CSS / OpenDocument name of a frame's line style (both formats use the same words).
inline QString cssLineStyle(const PStyle &s)
{
    switch (LineStyle(s.frameStyle)) {
    case LineStyle::Double:
        return QStringLiteral("double");
    case LineStyle::Dot:
        return QStringLiteral("dotted");
    case LineStyle::Dash:
    case LineStyle::DashDot:
    case LineStyle::DashDotDot:
        return QStringLiteral("dashed");
    default:
        return QStringLiteral("solid");
    }
}

inline bool hasFill(const PStyle &s)
{
    return qAlpha(s.fill) > 0 && s.brush != 0;
}

// The look of a cell: the text box's style, how its value prints and its background. An
// empty cell (a background only) has a look of its own.
inline quint64 lookKey(const GridCell &cell)
{
    quint64 k = cell.kind == GridCell::Empty ? 0 : cell.style;
    k = (k << 2) | (cell.kind == GridCell::Number  ? 1
                    : cell.kind == GridCell::Date  ? 2
                    : cell.kind == GridCell::Empty ? 3
                                                   : 0);
    if (cell.kind == GridCell::Number)
        k = (k << 8) | (quint64(cell.shape.decimals & 0x1f) << 3) | (cell.shape.thousands ? 4 : 0) |
            (cell.shape.currency ? 2 : 0) | (cell.shape.percent ? 1 : 0);
    else
        k <<= 8;
    return k | (quint64(cell.fill) << 42);
}

// Numbers the distinct looks of a document's cells 1, 2, ... in order of first use: the id of
// a look and whether it is new (its style is then written once).
class LookNumbers {
public:
    std::pair<int, bool> number(quint64 key)
    {
        const auto [it, inserted] = m_ids.try_emplace(key, int(m_ids.size()) + 1);
        return {it->second, inserted};
    }

private:
    std::unordered_map<quint64, int> m_ids;
};

// The background of a cell (alpha 0: none).
inline QRgb cellFill(const SheetGrid &g, const GridCell &cell)
{
    return cell.fill < g.fills.size() ? g.fills[cell.fill] : 0;
}

// Width of column c up to the next column's start (the last keeps its own width).
inline float slotWidth(const SheetGrid &g, int c)
{
    if (c + 1 < g.columnCount())
        return std::max(g.columnWidth[size_t(c)], g.columnLeft[size_t(c) + 1] - g.columnLeft[size_t(c)]);
    return g.columnWidth[size_t(c)];
}

inline QString isoDate(double serial)
{
    return QDate(1899, 12, 30).addDays(qint64(serial)).toString(Qt::ISODate);
}

} // namespace kavim::report::exporters::detail
