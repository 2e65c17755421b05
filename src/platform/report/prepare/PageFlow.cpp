/*
 * Lays out the pages of a preparation. startPage adds a page to the output, places the body
 * origin, reserves room at the foot for the page and column footers, then prints titles, page
 * headers and the reprinted group headers. printFlow and growObjects move bands down the body, and
 * ensureSpace breaks first to the next page column and then to a new page. endPage prints the
 * column footers, then the page footers, and drops the page's content in the counting pass. The
 * CrossTabOutput accessors give cross tables the same curY, bottomLimit and bodyEmpty, so their
 * growth moves the shared flow.
 */
#include "PageFlow.h"

namespace kavim::report {

// Estimates use the band's template height, without laying it out; a negative index (no band at
// that level) or a hidden band adds nothing.
float PageFlow::bandHeightIfVisible(int b) const
{
    return b >= 0 && bands[size_t(b)].state.visible() ? float(bands[size_t(b)].def->height) : 0.f;
}

void PageFlow::startPage()
{
    const PageDef &pd = *curPage->def;
    PPage p;
    p.widthMm = float(pd.paperWidthMm());
    p.heightMm = float(pd.paperHeightMm());
    p.width = float(pageWidthUnits());
    p.height = float(pageHeightUnits());
    p.landscape = p.widthMm > p.heightMm;
    out.pages.push_back(std::move(p));
    cur = &out.pages.back();
    ++pageNo;
    leftX = float(pd.leftMm * kUnitsPerMm);
    pageColumn = 0;
    curY = float(pd.topMm * kUnitsPerMm);
    float footers = 0;
    for (int b : curPage->pageFooters)
        footers += bands[size_t(b)].def->height;
    for (int b : curPage->columnFooters)
        footers += bands[size_t(b)].def->height;
    // The reserve uses the footers' template heights, so a footer that turns out hidden still
    // keeps its space free.
    bottomLimit = float(pageHeightUnits() - pd.bottomMm * kUnitsPerMm) - footers;
    for (RunObject &o : objects)
        o.hasLast = false;
    runHandler(pd.onBeforePrint);
    if (firstOfTemplatePage)
        for (int b : curPage->titles)
            printFixed(b);
    firstOfTemplatePage = false;
    for (int b : curPage->pageHeaders)
        printFixed(b);
    // Group headers come after the page headers, and bodyTop is taken after both, so each page
    // column started by nextColumn begins below all of them.
    reprintGroupHeaders();
    bodyTop = curY;
    bodyEmpty = true;
}

// Column footers stand at the foot of the column, above the page footers.
void PageFlow::printColumnFooters()
{
    // Column footers fill the space startPage reserved under bottomLimit, stacking downward.
    float y = bottomLimit;
    for (int b : curPage->columnFooters) {
        BandLayoutResult lay = layoutBand(b);
        if (!lay.visible)
            continue;
        emitBand(lay, leftX, y, b);
        y += lay.height;
        finishBand(b);
    }
}

void PageFlow::nextColumn()
{
    flushColumns();
    printColumnFooters();
    ++pageColumn;
    const PageDef &pd = *curPage->def;
    // For example, with a 10 mm left margin, 90 mm columns and a 10 mm gap, column 1 starts at 10
    // + 1 × 100 = 110 mm.
    leftX = float(pd.leftMm * kUnitsPerMm + pageColumn * (pd.columnWidth + pd.columnGap));
    curY = bodyTop;
    bodyEmpty = true;
}

void PageFlow::endPage()
{
    flushColumns();
    printColumnFooters();
    // Footers are measured upward from the bottom margin by their template heights, then printed
    // downward, so when all are visible the last ends on the margin.
    float y = float(pageHeightUnits() - curPage->def->bottomMm * kUnitsPerMm);
    for (int b : curPage->pageFooters)
        y -= bands[size_t(b)].def->height;
    for (int b : curPage->pageFooters) {
        BandLayoutResult lay = layoutBand(b);
        if (!lay.visible)
            continue;
        emitBand(lay, leftX, y, b);
        y += lay.height;
        finishBand(b);
    }
    runHandler(curPage->def->onAfterPrint);
    // Only the page count of this pass is used, so memory stays flat however long the report is.
    if (counting()) { // the counting pass keeps no content
        cur->items.clear();
        cur->items.shrink_to_fit();
        out.pool.clear();
    }
}

void PageFlow::newPage()
{
    flushColumns();
    endPage();
    startPage();
}

void PageFlow::flushColumns()
{
    if (colIndex > 0) {
        curY = lineTop + lineHeight;
        colIndex = 0;
        lineHeight = 0;
    }
}

void PageFlow::ensureSpace(float height)
{
    // The 0.01 tolerance absorbs float rounding. A band taller than an empty body prints anyway,
    // because another break would leave it just as empty and never end.
    if (curY + height > bottomLimit + 0.01f && !bodyEmpty) {
        if (pageColumn + 1 < curPage->def->columns)
            nextColumn();
        else
            newPage();
    }
}

void PageFlow::ensureSpaceFor(BandLayoutResult &lay, float needed)
{
    const int before = pageNo;
    ensureSpace(needed);
    // pageMoved runs only when a break actually happened, so a band that fits keeps its values
    // unchanged.
    if (pageNo == before)
        return;
    for (Placed &p : lay.placed) {
        RunObject &o = objects[size_t(p.object)];
        o.kind().pageMoved(*this, o, p);
    }
}

void PageFlow::printFlow(int b, float keepWithNext)
{
    flushColumns();
    BandLayoutResult lay = layoutBand(b);
    if (!lay.visible)
        return;
    ensureSpaceFor(lay, lay.height + keepWithNext);
    const float top = curY;
    emitBand(lay, leftX, curY, b);
    curY += lay.height;
    bodyEmpty = false;
    growObjects(lay, top, b);
    finishBand(b);
}

void PageFlow::printFixed(int b)
{
    BandLayoutResult lay = layoutBand(b);
    if (!lay.visible)
        return;
    emitBand(lay, leftX, curY, b);
    curY += lay.height;
    finishBand(b);
}

void PageFlow::finishBand(int b)
{
    runHandler(bands[size_t(b)].def->onAfterPrint);
    resetOwned(b);
}

void PageFlow::growObjects(const BandLayoutResult &lay, float top, int b)
{
    if (!bands[size_t(b)].growing)
        return;
    bool first = true;
    float below = 0;
    for (const Placed &p : lay.placed) {
        RunObject &o = objects[size_t(p.object)];
        if (!o.kind().growsInFlow())
            continue;
        // The flow jumps back to the first growing object's top, since the band was emitted whole
        // but its growing objects continue from their own places.
        if (first)
            curY = top + float(p.rect.top());
        first = false;
        o.kind().growInFlow(*this, o, p);
        bodyEmpty = false;
        // Only the space below the last growing object is added after the growth; the space below
        // earlier ones is covered by the objects that follow.
        below = qMax(0.0f, lay.height - float(p.rect.bottom()));
    }
    if (!first)
        curY += below;
}

float PageFlow::right() const
{
    const PageDef &pd = *curPage->def;
    if (pd.columns > 1)
        return leftX + float(pd.columnWidth);
    return float(pageWidthUnits() - pd.rightMm * kUnitsPerMm);
}

} // namespace kavim::report
