#pragma once
// Pages of a preparation: a page starts with its title (the first time), its page headers and
// the headers of the groups that go on; bands flow down the page body, in the page's columns
// and a data band's columns, until one does not fit; the page ends with its column footers
// and page footers. Objects that grow down the flow (cross tables) continue across pages here.

#include "BandLayout.h"

#include "platform/report/items/CrossTab.h"

namespace kavim::report {

class PageFlow : public BandLayout, private CrossTabOutput {
public:
    using BandLayout::BandLayout;

    // Page state.
    int pageNo = 0;
    PPage *cur = nullptr;
    const RunPage *curPage = nullptr;
    float curY = 0, bodyTop = 0, bottomLimit = 0, leftX = 0;
    bool bodyEmpty = true;
    bool firstOfTemplatePage = true;
    int pageColumn = 0;
    // The line of a data band in columns being filled.
    int colIndex = 0;
    float lineTop = 0, lineHeight = 0;

    CrossTabOutput &flow() override { return *this; }
    PreparedReport &prepared() override { return out; }

protected:
    double pageWidthUnits() const { return curPage->def->paperWidthMm() * kUnitsPerMm; }
    double pageHeightUnits() const { return curPage->def->paperHeightMm() * kUnitsPerMm; }

    void startPage();
    void endPage();
    void newPage() override;
    // Breaks the page (or the page column) when `height` does not fit below.
    void ensureSpace(float height);
    // Makes room for a band already laid out; when it moves to a new page, the objects that
    // print the page number are evaluated again for that page.
    void ensureSpaceFor(BandLayoutResult &lay, float needed);
    // A band in the flow of the page (may move to a new page). `keepWithNext` is the height
    // of what must stay on the same page below it.
    void printFlow(int b, float keepWithNext = 0);
    // A band printed where the page is now, without a page break (headers, titles).
    void printFixed(int b);
    void finishBand(int b);
    // Objects of a band printed at `top` that grow down the flow: each from its place (across
    // pages as needed), the next one below it; the band's space under the last one follows.
    void growObjects(const BandLayoutResult &lay, float top, int b);
    // The line of a data band in columns is complete.
    void flushColumns();
    float bandHeightIfVisible(int b) const;

    PPage &currentPage() override { return *cur; }
    int pageNumber() const override { return pageNo; }
    // After the page headers: the headers of the groups that go on.
    virtual void reprintGroupHeaders() = 0;

private:
    void printColumnFooters();
    void nextColumn();

    // CrossTabOutput
    PPage &page() override { return *cur; }
    float left() const override { return leftX; }
    float right() const override;
    float y() const override { return curY; }
    void setY(float y) override
    {
        curY = y;
        bodyEmpty = false;
    }
    float bottom() const override { return bottomLimit; }
    bool pageEmpty() const override { return bodyEmpty; }
    bool keepTexts() const override { return !counting(); }
};

} // namespace kavim::report
