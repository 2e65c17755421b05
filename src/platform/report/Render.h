#pragma once
// Painting prepared pages with QPainter: the preview, printing, PDF and images all use it.

#include "Prepared.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <memory>
#include <vector>

class QPaintDevice;

namespace kavim::report {

struct RenderOptions {
    bool output = false;    // printing/exporting: objects with "printable off" are left out
    int highlightItem = -1; // an item to mark (find text)
    int onlyItem = -1;      // paint this item of the page alone (an export's picture of it)
};

class PageRenderer {
public:
    explicit PageRenderer(const PreparedReport &report) : m_report(report) {}
    // Paints page `page` with the painter mapped so that one unit is 1/96 inch; `deviceDpi`
    // is the dpi of the painter's device (fonts are sized for it).
    void paint(QPainter &painter, int page, double deviceDpi, const RenderOptions &options = {});
    // Paints a vector drawing (a chart) with its top left corner at the painter's origin.
    void paintDrawing(QPainter &painter, const PDrawing &drawing, double deviceDpi);

private:
    const QFont &font(quint32 style, double dpi);
    const QFontMetricsF &metrics(quint32 style, double dpi, QPaintDevice *device);
    const PreparedReport &m_report;
    std::vector<QFont> m_fonts;
    std::vector<std::unique_ptr<QFontMetricsF>> m_metrics;
    std::vector<bool> m_fontReady;
    double m_fontDpi = 0;
};

// A page as an image at `dpi` (white background).
QImage renderPageImage(const PreparedReport &report, int page, double dpi);

} // namespace kavim::report
