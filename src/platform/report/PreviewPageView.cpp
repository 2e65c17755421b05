/*
 * PageView is the scrolled widget that stacks the owner's ready pages one below another, maps
 * scroll positions and mouse points to pages and page units, and paints only the pages crossing
 * the repainted area. updateSize fills m_tops, the pixel top of each page plus one end entry,
 * which pageTop and pageAt read. Painting goes through a PageRenderer made lazily for the current
 * report; mouse presses and moves go back to the owner's drill-down groups.
 */
#include "PreviewPageView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace kavim::report {

PageView::PageView(PreviewDialog *owner) : QWidget(owner), m_owner(owner)
{
    // Declared opaque because paintEvent fills its whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets the cursor change over groups without a button held.
    setMouseTracking(true);
}

void PageView::updateSize()
{
    const PreparedReport &r = m_owner->prepared();
    // Only pages both ready and in the report are laid out.
    const int count = std::min(m_owner->readyPageCount(), r.pageCount());
    const double s = scale();
    m_tops.assign(size_t(count) + 1, 0);
    // The width is at least 400 pixels, and at least the widest page plus a margin on each side.
    double y = kMargin, width = 400;
    for (int i = 0; i < count; ++i) {
        m_tops[size_t(i)] = int(y);
        y += r.pages[size_t(i)].height * s + kMargin;
        width = std::max(width, r.pages[size_t(i)].width * s + 2 * kMargin);
    }
    m_tops[size_t(count)] = int(y);
    // A widget is at most 16777215 pixels high: beyond that the last pages are reached
    // through the page number box.
    resize(int(width), count == 0 ? 300 : int(std::min(y, 16777000.0)));
    update();
}

double PageView::scale() const
{
    return m_owner->m_zoom * logicalDpiX() / 96.0;
}

int PageView::pageTop(int page) const
{
    // Out-of-range pages are clamped, so a page past the end gives the end entry.
    return m_tops.empty() ? 0 : m_tops[size_t(qBound(0, page, int(m_tops.size()) - 1))];
}

int PageView::pageAt(int y) const
{
    if (pageCount() <= 0)
        return 0;
    // The end entry is left out, so the result is the last page whose top is at or above y +
    // kMargin/2, clamped to the laid-out pages.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y + kMargin / 2);
    return qBound(0, int(it - m_tops.begin()) - 1, pageCount() - 1);
}

void PageView::resetRenderer()
{
    // The next paint builds a renderer for whatever prepared() returns then.
    m_renderer.reset();
    m_rendererFor = nullptr;
}

void PageView::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(e->rect(), palette().color(QPalette::Dark));
    const PreparedReport &r = m_owner->prepared();
    if (pageCount() <= 0) {
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(rect(), Qt::AlignCenter,
                   m_owner->preparing() ? QStringLiteral("Preparando o relatório…") : QStringLiteral("Nenhuma página"));
        return;
    }
    // A renderer is rebuilt whenever the report object shown is a different one.
    if (!m_renderer || m_rendererFor != &r) {
        m_renderer = std::make_unique<PageRenderer>(r);
        m_rendererFor = &r;
    }
    const double s = scale();
    // Starts at the page at the top of the repainted area and stops once a page begins below it.
    for (int page = pageAt(e->rect().top()); page < pageCount() && pageTop(page) <= e->rect().bottom(); ++page) {
        const PPage &pg = r.pages[size_t(page)];
        const QRectF paper((width() - pg.width * s) / 2, pageTop(page), pg.width * s, pg.height * s);
        // A translucent shadow offset by 3 pixels.
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(paper, Qt::white);
        p.save();
        p.setClipRect(paper);
        p.translate(paper.topLeft());
        // The renderer draws in page units; the painter scales them to pixels.
        p.scale(s, s);
        RenderOptions opts;
        // The item last found is highlighted, on its page only.
        opts.highlightItem = page == m_owner->m_findPage ? m_owner->m_findItem : -1;
        m_renderer->paint(p, page, logicalDpiY(), opts);
        p.restore();
        ++paintedPages;
    }
}

std::pair<int, QPointF> PageView::pagePoint(const QPointF &at) const
{
    const int page = pageAt(int(at.y()));
    const PreparedReport &r = m_owner->prepared();
    // A point past the pages gets (-1, -1), which lies inside no group.
    if (page >= r.pageCount())
        return {page, QPointF(-1, -1)};
    const double s = scale();
    const double left = (width() - r.pages[size_t(page)].width * s) / 2;
    return {page, QPointF((at.x() - left) / s, (at.y() - pageTop(page)) / s)};
}

void PageView::mousePressEvent(QMouseEvent *e)
{
    const auto [page, pos] = pagePoint(e->position());
    m_owner->toggleGroupAt(page, pos);
}

void PageView::mouseMoveEvent(QMouseEvent *e)
{
    const auto [page, pos] = pagePoint(e->position());
    bool over = false;
    // The hand cursor shows over any group that a click would collapse or expand.
    for (const PDrillGroup &g : m_owner->prepared().drillGroups)
        if (g.page == page && QRectF(g.x, g.y, g.w, g.h).contains(pos) && m_owner->canToggle(g))
            over = true;
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace kavim::report
