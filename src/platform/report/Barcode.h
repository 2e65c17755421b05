#pragma once
// Code 128 bar codes through zint (subset C for digit strings: an odd count of digits gets a
// leading zero). The symbol is returned as bars in module units, painted to fit a box.

#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

namespace kavim::report {

struct BarcodeSymbol {
    std::vector<QRectF> bars; // in module units, height 1
    double width = 0;         // modules
    QString text;             // the encoded data (human-readable text)
    QString error;            // zint's message when encoding failed
    bool ok() const { return error.isEmpty() && !bars.empty(); }
};

BarcodeSymbol encodeCode128(const QString &data);

// Paints the bars (and the human-readable text below them when `textFont` is given) into
// `box`, rotated by `rotation` (0, 90, 270) degrees. Modules are `module` units wide, narrower
// when the box is too short for the symbol; the rest of the box stays blank (quiet zone).
void paintBarcode(QPainter &painter, const QRectF &box, const BarcodeSymbol &symbol, int rotation,
                  const QFont *textFont, double module = 1.0);

} // namespace kavim::report
