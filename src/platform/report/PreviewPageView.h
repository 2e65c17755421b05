#pragma once
// The preview's page area: the prepared pages one below the other, only those in view painted,
// and a click on a drill-down group's header handed to the preview.

#include "Prepared.h"
#include "Preview.h"
#include "Render.h"

#include <QPointF>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QMouseEvent;
class QPaintEvent;

namespace kavim::report {

class PageView : public QWidget {
public:
    static constexpr int kMargin = 12; // around and between the pages

    explicit PageView(PreviewDialog *owner);
    // Lays the ready pages out again (after a zoom, new pages, another report).
    void updateSize();
    double scale() const;
    int pageCount() const { return int(m_tops.size()) - 1; }
    // Top of page `page` in the widget (pixels).
    int pageTop(int page) const;
    // The page at height y (the last one above it).
    int pageAt(int y) const;
    // Forgets the renderer, so that the next paint reads the prepared report again.
    void resetRenderer();
    int paintedPages = 0;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    // The page under a point and the point in that page's units.
    std::pair<int, QPointF> pagePoint(const QPointF &at) const;

    PreviewDialog *m_owner;
    std::vector<int> m_tops; // page tops, then the end of the last page
    std::unique_ptr<PageRenderer> m_renderer;
    const PreparedReport *m_rendererFor = nullptr;
};

} // namespace kavim::report
