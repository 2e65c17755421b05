#include "TextHeights.h"

namespace kavim::report {

namespace {

// What is kept of texts that needed a layout: enough for the descriptions and notes a report
// repeats and for one pass's texts of a long report, bounded so that a run of texts that never
// repeat does not grow without end.
constexpr qsizetype kKeptTexts = 1 << 16;
constexpr qsizetype kKeptChars = 1 << 21;

} // namespace

int TextHeights::font(const QString &key, const QFontMetricsF &metrics)
{
    const auto it = m_fontIds.constFind(key);
    if (it != m_fontIds.constEnd())
        return *it;
    const int id = int(m_fonts.size());
    m_fonts.push_back(Font{metrics});
    m_fontIds.insert(key, id);
    return id;
}

bool TextHeights::fitsOneLine(Font &f, qreal width, const QString &text)
{
    if (!f.measured) {
        f.measured = true;
        for (int c = 0; c < 256; ++c) {
            // Controls break lines or are not drawn; the soft hyphen may add a hyphen at a break.
            const bool plain = (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c != 0xad);
            f.advance[size_t(c)] = plain && f.metrics.inFont(QChar(c)) ? f.metrics.horizontalAdvance(QChar(c)) : -1;
        }
        // A line's layout may break a little before the sum of its advances reaches the width
        // (the last glyph's overhang, rounding; measured at up to a sixth of the font's size in
        // italics): half the line height is left free.
        f.slack = f.metrics.height() / 2;
    }
    const qreal limit = width - f.slack;
    qreal sum = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c > 0xff)
            return false;
        const qreal a = f.advance[c];
        if (a < 0)
            return false;
        sum += a;
        if (sum > limit)
            return false;
    }
    return true;
}

qreal TextHeights::height(int font, qreal width, int flags, const QString &text)
{
    Font &f = m_fonts[size_t(font)];
    if (!text.isEmpty() && fitsOneLine(f, width, text)) {
        auto it = f.lineHeight.constFind(flags);
        if (it == f.lineHeight.constEnd())
            it = f.lineHeight.insert(flags, f.metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), flags, QStringLiteral("X")).height());
        return *it;
    }
    Key key{font, flags, width, text};
    const auto it = m_known.constFind(key);
    if (it != m_known.constEnd())
        return *it;
    const qreal h = f.metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
    if (m_known.size() < kKeptTexts && m_knownChars + text.size() <= kKeptChars) {
        m_knownChars += text.size();
        m_known.insert(std::move(key), h);
    }
    return h;
}

} // namespace kavim::report
