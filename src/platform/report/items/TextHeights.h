#pragma once
// The heights texts take in their boxes during one preparation. Laying a text out (shaping and
// breaking it into lines) costs more than the rest of a row, and a growing box measures its text
// on every row of both passes; so a text made of characters the font itself holds, on one line
// that plainly fits the box, takes the font's one-line height without a layout, and the heights
// of other texts are kept by font, box width, alignment and text for the rest of the preparation
// (the final pass finds what the counting pass measured).

#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

namespace kavim::report {

class TextHeights {
public:
    // The number of the font `key` names in this preparation (equal keys: one font); `metrics`
    // measures it.
    int font(const QString &key, const QFontMetricsF &metrics);
    // The height `text` takes laid out in a box `width` wide with Qt's alignment and wrap
    // `flags`, as QFontMetricsF::boundingRect gives it.
    qreal height(int font, qreal width, int flags, const QString &text);

private:
    struct Font {
        QFontMetricsF metrics;
        std::array<qreal, 256> advance{}; // per character up to U+00FF; < 0: not on the fast path
        qreal slack = 0;                  // room left for what the line's layout adds to the advances
        QHash<int, qreal> lineHeight;     // one line, by flags
        bool measured = false;
    };
    struct Key {
        int font;
        int flags;
        qreal width;
        QString text;
        bool operator==(const Key &o) const
        {
            return font == o.font && flags == o.flags && width == o.width && text == o.text;
        }
    };
    friend size_t qHash(const Key &k, size_t seed) noexcept
    {
        return qHashMulti(seed, k.font, k.flags, k.width, k.text);
    }
    // Whether the text lies on one line well inside the box (false: it needs a layout).
    bool fitsOneLine(Font &f, qreal width, const QString &text);

    std::vector<Font> m_fonts;
    QHash<QString, int> m_fontIds;
    QHash<Key, qreal> m_known;
    qsizetype m_knownChars = 0;
};

} // namespace kavim::report
