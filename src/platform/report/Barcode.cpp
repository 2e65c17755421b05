/*
 * Encodes text as a Code 128 symbol with zint and turns the vector output into bars measured in
 * modules with unit height; paintBarcode then scales those bars into a possibly rotated box.
 * encodeCode128 trims the input, pads digit strings of odd length, and reports empty input or zint
 * failures through BarcodeSymbol::error. paintBarcode draws nothing when ok() is false.
 */
#include "Barcode.h"

#include <zint.h>

namespace kavim::report {

BarcodeSymbol encodeCode128(const QString &input)
{
    BarcodeSymbol s;
    QString data = input.trimmed();
    // Starts false for empty data, so an empty string is never padded; "123" becomes "0123".
    bool digits = !data.isEmpty();
    for (QChar c : data)
        digits = digits && c.isDigit();
    if (digits && data.size() % 2 == 1)
        data.prepend(u'0');
    s.text = data;
    if (data.isEmpty()) {
        s.error = QStringLiteral("código de barras sem dados");
        return s;
    }
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        s.error = QStringLiteral("memória insuficiente");
        return s;
    }
    sym->symbology = BARCODE_CODE128;
    sym->show_hrt = 0;
    sym->whitespace_width = 0;
    sym->height = 50;
    // Characters beyond Latin-1 are replaced by toLatin1 before zint sees them.
    const QByteArray bytes = data.toLatin1();
    int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    // Results below ZINT_ERROR (warnings) still go on to build the vector output.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(sym, 0);
    if (rc >= ZINT_ERROR) {
        s.error = QString::fromLatin1(sym->errtxt);
        ZBarcode_Delete(sym);
        return s;
    }
    // Bounding box of all rectangles, in zint's vector units.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next) {
        minX = std::min<double>(minX, r->x);
        maxX = std::max<double>(maxX, r->x + r->width);
        minY = std::min<double>(minY, r->y);
        maxY = std::max<double>(maxY, r->y + r->height);
    }
    const double modules = sym->width > 0 ? sym->width : (maxX - minX);
    // For bars spanning 200 vector units with sym->width 100 modules, scaleX is 0.5; the zero
    // guards avoid division by zero for degenerate output.
    const double scaleX = (maxX - minX) > 0 ? modules / (maxX - minX) : 1;
    // Heights are normalized to 1 so painting can stretch the bars to any box height.
    const double height = maxY - minY > 0 ? maxY - minY : 1;
    for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        s.bars.emplace_back((r->x - minX) * scaleX, (r->y - minY) / height, r->width * scaleX, r->height / height);
    s.width = modules;
    ZBarcode_Delete(sym);
    return s;
}

void paintBarcode(QPainter &p, const QRectF &box, const BarcodeSymbol &s, int rotation, const QFont *textFont,
                  double moduleWidth)
{
    if (!s.ok())
        return;
    p.save();
    // Work in an upright box, then rotate onto the real one.
    QRectF r(0, 0, rotation == 0 ? box.width() : box.height(), rotation == 0 ? box.height() : box.width());
    p.translate(box.topLeft());
    if (rotation == 90) {
        p.translate(0, box.height());
        p.rotate(-90);
    } else if (rotation == 270) {
        p.translate(box.width(), 0);
        p.rotate(90);
    }
    double textHeight = 0;
    if (textFont) {
        p.setFont(*textFont);
        textHeight = QFontMetricsF(*textFont, p.device()).height();
        // The text may take at most half the box, leaving the rest for the bars.
        if (textHeight > r.height() / 2)
            textHeight = r.height() / 2;
    }
    const double barsHeight = r.height() - textHeight;
    // A 100-module symbol in a box 80 wide with module 1.0 gets 0.8 per module.
    const double module = qMin(moduleWidth, r.width() / s.width);
    const double symbolWidth = module * s.width;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &b : s.bars)
        p.drawRect(QRectF(b.x() * module, b.y() * barsHeight, b.width() * module, b.height() * barsHeight));
    if (textFont) {
        p.setPen(Qt::black);
        // TextDontClip lets text wider than the symbol run past its edges.
        p.drawText(QRectF(0, barsHeight, symbolWidth, textHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                   s.text);
    }
    p.restore();
}

} // namespace kavim::report
