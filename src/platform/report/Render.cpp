/*
 * Paints prepared pages with QPainter in units of 1/96 inch. PageRenderer::paint walks a page's
 * items in order. It skips items marked not printable when output is set, and every item but
 * onlyItem when one is given. Each kind has its own drawing: text, shapes, lines with arrows,
 * pictures, barcodes, and charts through paintDrawing. Fonts and metrics are cached per style
 * index and rebuilt when the dpi or the style count changes. While painting, the current text font
 * and pen are tracked to skip repeated setFont/setPen calls, and any item that changes them clears
 * the tracking. renderPageImage paints one page onto a white image at a chosen dpi.
 */
#include "Render.h"

#include "Barcode.h"
#include "Fonts.h"
#include "Template.h"

#include <QPainterPath>
#include <QtMath>

namespace kavim::report {

namespace {

// Inset of text from its box edges, in page units, horizontally and vertically.
constexpr float kPadX = 2.0f;
constexpr float kPadY = 1.0f;

// Maps the template's line style to a Qt pen style. Solid, Double and any unknown value draw as a
// solid line.
Qt::PenStyle penStyle(quint8 s)
{
    switch (LineStyle(s)) {
    case LineStyle::Dash:
        return Qt::DashLine;
    case LineStyle::Dot:
        return Qt::DotLine;
    case LineStyle::DashDot:
        return Qt::DashDotLine;
    case LineStyle::DashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

QPen framePen(const PStyle &s)
{
    QPen pen(QColor::fromRgba(s.frameColor));
    // A double frame draws two lines, each half the width but at least 0.5. A width of 3 gives two
    // 1.5 lines.
    pen.setWidthF(s.frameStyle == quint8(LineStyle::Double) ? qMax(0.5f, s.frameWidth / 2) : s.frameWidth);
    pen.setStyle(penStyle(s.frameStyle));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void drawFrame(QPainter &p, const QRectF &r, const PStyle &s)
{
    if (!s.frameSides)
        return;
    p.setPen(framePen(s));
    const bool dbl = s.frameStyle == quint8(LineStyle::Double);
    // The second line of a double frame is shifted inward by at least 1.5 units, or by the frame
    // width when that is larger. Each `inward` vector points into the rectangle from its side.
    const qreal gap = dbl ? qMax(1.5f, s.frameWidth) : 0;
    auto line = [&](QPointF a, QPointF b, QPointF inward) {
        p.drawLine(a, b);
        if (dbl)
            p.drawLine(a + inward * gap, b + inward * gap);
    };
    if (s.frameSides & Side::Left)
        line(r.topLeft(), r.bottomLeft(), {1, 0});
    if (s.frameSides & Side::Top)
        line(r.topLeft(), r.topRight(), {0, 1});
    if (s.frameSides & Side::Right)
        line(r.topRight(), r.bottomRight(), {-1, 0});
    if (s.frameSides & Side::Bottom)
        line(r.bottomLeft(), r.bottomRight(), {0, -1});
}

// Horizontal codes: 0 or unknown is left, 1 right, 2 centre, 3 justify. Vertical codes: 0 or
// unknown is top, 1 centre, 2 bottom.
int textFlags(const PStyle &s)
{
    int f = 0;
    switch (s.hAlign) {
    case 1:
        f |= Qt::AlignRight;
        break;
    case 2:
        f |= Qt::AlignHCenter;
        break;
    case 3:
        f |= Qt::AlignJustify;
        break;
    default:
        f |= Qt::AlignLeft;
        break;
    }
    switch (s.vAlign) {
    case 1:
        f |= Qt::AlignVCenter;
        break;
    case 2:
        f |= Qt::AlignBottom;
        break;
    default:
        f |= Qt::AlignTop;
        break;
    }
    if (s.wordWrap)
        f |= Qt::TextWordWrap;
    return f;
}

} // namespace

const QFont &PageRenderer::font(quint32 style, double dpi)
{
    // The whole cache is dropped when the dpi changes or the report's style count differs, because
    // fonts are sized for the device dpi. `style` must be a valid index into the report's styles.
    if (m_fontDpi != dpi || m_fonts.size() != m_report.styles.size()) {
        m_fonts.assign(m_report.styles.size(), QFont());
        m_fontReady.assign(m_report.styles.size(), false);
        m_metrics.clear();
        m_metrics.resize(m_report.styles.size());
        m_fontDpi = dpi;
    }
    if (!m_fontReady[style]) {
        const PStyle &s = m_report.styles[style];
        // Bits 0, 1 and 2 of fontFlags are passed as makeFont's three boolean arguments.
        m_fonts[style] = fonts::makeFont(s.family, s.size, s.fontFlags & 1, s.fontFlags & 2, s.fontFlags & 4, dpi);
        m_fontReady[style] = true;
    }
    return m_fonts[style];
}

const QFontMetricsF &PageRenderer::metrics(quint32 style, double dpi, QPaintDevice *device)
{
    const QFont &f = font(style, dpi);
    // Metrics are built lazily for the painter's device on first use and live until the font cache
    // is reset.
    if (!m_metrics[style])
        m_metrics[style] = std::make_unique<QFontMetricsF>(f, device);
    return *m_metrics[style];
}

void PageRenderer::paint(QPainter &p, int page, double dpi, const RenderOptions &options)
{
    // A page index outside the report paints nothing.
    if (page < 0 || page >= m_report.pageCount())
        return;
    fonts::ensureLoaded();
    const PPage &pg = m_report.pages[page];
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // ~0u means no text font has been set yet. penSet is false until a text colour has been set,
    // and again after any item changes the pen.
    quint32 currentFont = ~0u;
    QRgb currentPen = 0;
    bool penSet = false;
    int index = -1;
    for (const PItem &it : pg.items) {
        ++index;
        if ((options.output && (it.flags & PFlag::NotPrintable)) ||
            (options.onlyItem >= 0 && index != options.onlyItem))
            continue;
        const QRectF r(it.x, it.y, it.w, it.h);
        switch (it.kind) {
        case PKind::Text: {
            const PStyle &s = m_report.styles[it.style];
            if (qAlpha(s.fill)) {
                // A brush of 0 is taken as pattern 1, so a fill with any alpha always shows.
                p.fillRect(r, QBrush(QColor::fromRgba(s.fill), Qt::BrushStyle(s.brush ? s.brush : 1)));
            }
            // The find highlight goes over the fill and under the text.
            if (index == options.highlightItem)
                p.fillRect(r, QColor(255, 230, 0, 140));
            if (it.length) {
                if (currentFont != it.style) {
                    p.setFont(font(it.style, dpi));
                    currentFont = it.style;
                }
                if (!penSet || currentPen != s.fontColor) {
                    p.setPen(QColor::fromRgba(s.fontColor));
                    currentPen = s.fontColor;
                    penSet = true;
                }
                // The text is read from the report's shared pool without copying, at the item's
                // offset and length.
                const QString text = QString::fromRawData(m_report.pool.constData() + it.offset, int(it.length));
                if (m_report.dotMatrix) {
                    // Character cells: each line on its printer line, the monospace font
                    // stretched to the pitch of the box's styles (condensed, double width).
                    const QFontMetricsF &fm = metrics(it.style, dpi, p.device());
                    const qreal advance = fm.horizontalAdvance(u'M');
                    // The glyph is stretched horizontally to the character pitch. For example, a
                    // pitch of 10 units with an 'M' 8 units wide gives sx 1.25. `base` centres the
                    // font's height in a printer line and puts the baseline at the ascent below
                    // that.
                    const qreal sx = advance > 0 ? charPitchUnits(s.fontFlags) / advance : 1;
                    const qreal base = (kUnitsPerLine - fm.height()) / 2 + fm.ascent();
                    qreal y = it.y;
                    for (QStringView line : QStringView(text).split(u'\n')) {
                        p.save();
                        p.translate(it.x, y + base);
                        p.scale(sx, 1);
                        p.drawText(QPointF(0, 0), line.toString());
                        p.restore();
                        y += kUnitsPerLine;
                    }
                } else if (s.rotation == 90 || s.rotation == 270) {
                    p.save();
                    p.translate(r.center());
                    // 90 turns the text counter-clockwise and 270 clockwise, about the box's
                    // centre. The layout rectangle swaps width and height: a 100×20 box gives rr
                    // 16 wide and 98 high.
                    p.rotate(s.rotation == 90 ? -90 : 90);
                    const QRectF rr(-r.height() / 2 + kPadX, -r.width() / 2 + kPadY, r.height() - 2 * kPadX,
                                    r.width() - 2 * kPadY);
                    p.drawText(rr, textFlags(s), text);
                    p.restore();
                } else {
                    const QRectF inner = r.adjusted(kPadX, kPadY, -kPadX, -kPadY);
                    // One line that fits: placed directly (the common case, and the fast one).
                    const QFontMetricsF &fm = metrics(it.style, dpi, p.device());
                    // Justified or multi-line text is given advance −1 so it always goes through
                    // Qt's layout below. Single-line text is measured once.
                    const qreal advance = s.hAlign == 3 || text.contains(u'\n') ? -1 : fm.horizontalAdvance(text);
                    // The 0.01 tolerance keeps rounding from sending text that just fits to the
                    // slower path. For right alignment, 40-unit text in a box whose inner area
                    // ends at 100 starts at x 60.
                    if (advance >= 0 && advance <= inner.width() + 0.01) {
                        qreal x = inner.left();
                        if (s.hAlign == 1)
                            x = inner.right() - advance;
                        else if (s.hAlign == 2)
                            x = inner.left() + (inner.width() - advance) / 2;
                        qreal y = inner.top();
                        if (s.vAlign == 1)
                            y = inner.top() + (inner.height() - fm.height()) / 2;
                        else if (s.vAlign == 2)
                            y = inner.bottom() - fm.height();
                        p.drawText(QPointF(x, y + fm.ascent()), text);
                    } else {
                        // Qt's own layout handles what does not fit on one line: wrapping,
                        // justification and explicit line breaks.
                        p.drawText(inner, textFlags(s), text);
                    }
                }
            }
            if (s.frameSides) {
                drawFrame(p, r, s);
                // drawFrame replaced the pen, so the next text item must set its font colour
                // again.
                penSet = false;
            }
            break;
        }
        case PKind::Rect:
        case PKind::RoundRect:
        case PKind::Ellipse: {
            const PStyle &s = m_report.styles[it.style];
            if (qAlpha(s.fill))
                p.setBrush(QBrush(QColor::fromRgba(s.fill), Qt::BrushStyle(s.brush ? s.brush : 1)));
            else
                p.setBrush(Qt::NoBrush);
            if (s.frameSides)
                p.setPen(framePen(s));
            else
                p.setPen(Qt::NoPen);
            if (it.kind == PKind::Rect)
                p.drawRect(r);
            else if (it.kind == PKind::Ellipse)
                p.drawEllipse(r);
            else {
                // it.length carries the corner value for a rounded rectangle: 150 gives a radius
                // of 3.0 units on both axes.
                const qreal curve = it.length / 100.0 * 2.0; // the template's corner curve, two units per step
                p.drawRoundedRect(r, curve, curve);
            }
            penSet = false;
            break;
        }
        case PKind::Line: {
            const PStyle &s = m_report.styles[it.style];
            p.setPen(framePen(s));
            const QPointF a(it.x, it.y), b(it.x + it.w, it.y + it.h);
            p.drawLine(a, b);
            if (it.flags & PFlag::Arrow) {
                const qreal angle = qAtan2(b.y() - a.y(), b.x() - a.x());
                // The arrowhead grows with the line width: a width of 1 gives 8 units. Its two
                // back corners lie 0.4 radians to either side of the line's direction, measured
                // back from the end point b.
                const qreal len = 6 + s.frameWidth * 2;
                QPolygonF head;
                head << b << b - QPointF(len * qCos(angle - 0.4), len * qSin(angle - 0.4))
                     << b - QPointF(len * qCos(angle + 0.4), len * qSin(angle + 0.4));
                p.setBrush(QColor::fromRgba(s.frameColor));
                p.drawPolygon(head);
            }
            penSet = false;
            break;
        }
        case PKind::Picture: {
            // An offset outside the picture list skips the item entirely, frame included.
            if (it.offset >= m_report.pictures.size())
                break;
            const QImage &img = m_report.pictures[it.offset];
            QRectF target = r;
            // A non-zero length keeps the picture's aspect ratio, anchored at the box's top left.
            // A 200×100 picture in a 50×50 box is drawn 50×25; otherwise it is stretched to the
            // box.
            if (it.length && !img.isNull()) {
                QSizeF sz = img.size();
                sz.scale(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.topLeft(), sz);
            }
            p.drawImage(target, img);
            const PStyle &s = m_report.styles[it.style];
            if (s.frameSides) {
                drawFrame(p, r, s);
                penSet = false;
            }
            break;
        }
        case PKind::Barcode: {
            const PStyle &s = m_report.styles[it.style];
            // A text that cannot be encoded as Code 128 shows the encoder's error in red, centred
            // in the box. reserved carries a hundredfold factor for paintBarcode: 150 passes 1.5,
            // and 0 passes 1.0.
            const BarcodeSymbol sym = encodeCode128(m_report.text(it).toString());
            if (!sym.ok()) {
                p.setPen(Qt::red);
                p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, sym.error);
            } else {
                const QFont &f = font(it.style, dpi);
                paintBarcode(p, r, sym, s.rotation, (it.flags & PFlag::ShowText) ? &f : nullptr,
                             it.reserved ? it.reserved / 100.0 : 1.0);
            }
            // The barcode drawing may change the painter's font and pen, so both trackers are
            // cleared.
            currentFont = ~0u;
            penSet = false;
            break;
        }
        case PKind::Chart:
            // The chart is drawn with the origin moved to the item's corner and clipped to its
            // box. A missing drawing still gets its frame.
            if (it.offset < m_report.drawings.size()) {
                p.save();
                p.translate(it.x, it.y);
                p.setClipRect(QRectF(0, 0, it.w, it.h));
                paintDrawing(p, m_report.drawings[it.offset], dpi);
                p.restore();
            }
            if (m_report.styles[it.style].frameSides)
                drawFrame(p, r, m_report.styles[it.style]);
            currentFont = ~0u;
            penSet = false;
            break;
        }
    }
    p.restore();
}

void PageRenderer::paintDrawing(QPainter &p, const PDrawing &drawing, double dpi)
{
    fonts::ensureLoaded();
    for (const PDrawItem &e : drawing.items) {
        // An element with no text is a path, filled and outlined only when those colours have
        // alpha. Any other element is text in a style from the report, and is skipped when that
        // style index is out of range.
        if (e.text.isEmpty()) {
            p.setBrush(qAlpha(e.fill) ? QBrush(QColor::fromRgba(e.fill)) : QBrush(Qt::NoBrush));
            if (qAlpha(e.pen)) {
                QPen pen(QColor::fromRgba(e.pen));
                pen.setWidthF(e.penWidth);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
            } else {
                p.setPen(Qt::NoPen);
            }
            p.drawPath(e.path);
            continue;
        }
        if (e.style >= m_report.styles.size())
            continue;
        p.setFont(font(e.style, dpi));
        p.setPen(QColor::fromRgba(m_report.styles[e.style].fontColor));
        // Only rotation 90 is turned, counter-clockwise about the rectangle's centre; other values
        // draw unrotated.
        if (e.rotation == 90) {
            p.save();
            p.translate(e.rect.center());
            p.rotate(-90);
            const QRectF r(-e.rect.height() / 2, -e.rect.width() / 2, e.rect.height(), e.rect.width());
            p.drawText(r, e.align, e.text);
            p.restore();
        } else {
            p.drawText(e.rect, e.align, e.text);
        }
    }
}

QImage renderPageImage(const PreparedReport &report, int page, double dpi)
{
    if (page < 0 || page >= report.pageCount())
        return QImage();
    const PPage &pg = report.pages[page];
    // A 794-unit-wide page at 300 dpi becomes ceil(794 × 3.125) = 2482 pixels wide. The
    // dots-per-metre values store the dpi in the image, and the white fill provides the page
    // background.
    const double scale = dpi / 96.0;
    QImage img(qCeil(pg.width * scale), qCeil(pg.height * scale), QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.scale(scale, scale);
    PageRenderer renderer(report);
    RenderOptions opts;
    opts.output = true;
    renderer.paint(painter, page, dpi, opts);
    return img;
}

} // namespace kavim::report
