#include "GroupFlow.h"

#include "platform/report/Format.h"

namespace kavim::report {

void GroupFlow::startChain(const Chain &c)
{
    activeChain = &c;
    chainRows = rowsOf(c);
    openLevels = 0;
    groupKeys.assign(c.headers.size(), QVariant());
    groupIds.assign(c.headers.size(), 0);
    groupCollapsed.assign(c.headers.size(), false);
    line = 0;
}

int GroupFlow::rowsOf(const Chain &c) const
{
    const RunBand &b = bands[size_t(c.data)];
    return b.dataset < 0 ? qMax(0, b.def->rowCount) : sources[size_t(b.dataset)]->rowCount();
}

// Headers of the groups that continue on a new page, outer to inner.
void GroupFlow::reprintGroupHeaders()
{
    if (!activeChain)
        return;
    const int savedLimit = ownerLimit;
    for (int level = 0; level < openLevels; ++level) {
        const int hb = activeChain->headers[size_t(level)];
        if (!bands[size_t(hb)].def->reprintOnNewPage || outerCollapsed(level))
            continue;
        ownerLimit = level + 1; // the reprint belongs to the group's own details
        BandLayoutResult lay = layoutBand(hb);
        if (!lay.visible)
            continue;
        if (bands[size_t(hb)].def->drillDown && pass == 1)
            out.drillGroups.push_back({groupIds[size_t(level)], pageNo - 1, leftX, curY,
                                       float(pageWidthUnits() - leftX), lay.height, groupCollapsed[size_t(level)],
                                       drillOwner(level)});
        emitBand(lay, leftX, curY, hb);
        curY += lay.height;
        finishBand(hb);
    }
    ownerLimit = savedLimit;
}

void GroupFlow::processRow(const Chain &c, int row)
{
    const RunBand &data = bands[c.data];
    if (data.dataset >= 0)
        currentRow[data.dataset] = row;
    const int levels = int(c.headers.size());
    int changed = openLevels == 0 ? 0 : levels;
    std::vector<QVariant> keys(levels);
    for (int l = 0; l < levels; ++l) {
        keys[l] = bands[c.headers[l]].def->condition->eval(*this);
        if (l < changed && openLevels > 0 && !sameKey(groupKeys[l], keys[l]))
            changed = l;
    }
    if (openLevels > 0 && changed < levels) {
        // The footers of the groups that end belong to the rows above: they see the
        // group's last row, not the first row of the next group.
        if (data.dataset >= 0 && row > 0)
            currentRow[data.dataset] = row - 1;
        closeGroups(c, changed);
        if (data.dataset >= 0)
            currentRow[data.dataset] = row;
    }
    if (openLevels < levels)
        openGroups(c, openLevels, keys, row);
    ++line;
    bool collapsed = false;
    for (int l = 0; l < levels; ++l)
        collapsed = collapsed || groupCollapsed[l];
    bool printed = false;
    if (!collapsed) {
        // Keep footer: the row goes to the next page with the footers that follow it.
        const float footers = data.def->keepFooter ? closingFooterHeight(c, row) : 0.f;
        printed = printData(c.data, footers);
    } else {
        printed = true; // collapsed rows still count in the group's totals
    }
    accumulate(c.data, printed, *this);
    if (data.def->footerAfterEachRow) {
        flushColumns();
        for (int f : c.footers)
            printFlow(f);
    }
}

// Keys are the same when they print the same. Two texts, whole numbers or dates of one type
// print the same exactly when they are equal, so they are compared without printing them.
bool GroupFlow::sameKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
        case QMetaType::QString:
            return *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return a.toLongLong() == b.toLongLong();
        case QMetaType::QDate:
            return a.toDate() == b.toDate();
        default:
            break;
        }
    }
    return defaultText(a) == defaultText(b);
}

float GroupFlow::closingFooterHeight(const Chain &c, int row)
{
    const int levels = int(c.headers.size());
    int from = levels;
    const bool last = row + 1 >= chainRows;
    const RunBand &data = bands[c.data];
    if (last) {
        from = 0;
    } else if (data.dataset >= 0 && levels > 0) {
        currentRow[data.dataset] = row + 1;
        for (int l = 0; l < levels && from == levels; ++l)
            if (!sameKey(bands[c.headers[l]].def->condition->eval(*this), groupKeys[l]))
                from = l;
        currentRow[data.dataset] = row;
    }
    float h = 0;
    for (int l = from; l < levels; ++l)
        h += bandHeightIfVisible(c.footerOfLevel[l]);
    if (last || data.def->footerAfterEachRow)
        for (int f : c.footers)
            h += bandHeightIfVisible(f);
    return h;
}

bool GroupFlow::outerCollapsed(int level) const
{
    for (int l = 0; l < level; ++l)
        if (groupCollapsed[l])
            return true;
    return false;
}

// The innermost drill-down group among the first `levels` open groups (0 = none).
int GroupFlow::drillOwner(int levels) const
{
    if (!activeChain)
        return 0;
    for (int l = qMin(levels, openLevels) - 1; l >= 0; --l)
        if (bands[activeChain->headers[l]].def->drillDown)
            return groupIds[l];
    return 0;
}

void GroupFlow::openGroups(const Chain &c, int from, const std::vector<QVariant> &keys, int row)
{
    for (int level = from; level < int(c.headers.size()); ++level) {
        const int hb = c.headers[level];
        const BandDef &hd = *bands[hb].def;
        const int id = ++groupCounter;
        const bool toggled = report.toggledGroups().contains(id);
        const bool collapsed = hd.drillDown && (hd.expanded ? toggled : !toggled);
        groupKeys[level] = keys[level];
        groupIds[level] = id;
        groupCollapsed[level] = collapsed;
        // The group counts as open once its header is out: a page break before it reprints
        // only the enclosing groups' headers.
        openLevels = level;
        openGroup(c, level, row, id, collapsed);
        openLevels = level + 1;
    }
}

void GroupFlow::openGroup(const Chain &c, int level, int row, int id, bool collapsed)
{
    const int hb = c.headers[level];
    const BandDef &hd = *bands[hb].def;
    if (outerCollapsed(level))
        return;
    flushColumns();
    if (hd.startNewPage && !bodyEmpty)
        newPage();
    BandLayoutResult lay = layoutBand(hb);
    if (!lay.visible)
        return;
    float needed = lay.height;
    const BandDef &dd = *bands[c.data].def;
    if (dd.keepHeader && !collapsed) // with the headers of the inner groups and the first row
        needed += innerHeadersHeight(c, level + 1) + float(dd.height);
    if (hd.keepTogether) {
        const float group = estimateGroupHeight(c, level, row) + lay.height;
        if (group <= freshBodyHeight(c, level))
            needed = qMax(needed, group);
    }
    ensureSpaceFor(lay, needed);
    const float y = curY;
    if (!hd.outlineText.isEmpty() && pass == 1)
        out.outline.push_back({evalText(hd.outlineText, nullptr), level, pageNo - 1, y});
    const int parent = drillOwner(level);
    if (hd.drillDown && pass == 1)
        out.drillGroups.push_back(
            {id, pageNo - 1, leftX, y, float(pageWidthUnits() - leftX), lay.height, collapsed, parent});
    emitBand(lay, leftX, curY, hb);
    curY += lay.height;
    bodyEmpty = false;
    growObjects(lay, y, hb);
    finishBand(hb);
}

float GroupFlow::innerHeadersHeight(const Chain &c, int from) const
{
    float h = 0;
    for (int l = from; l < int(c.headers.size()); ++l)
        h += bandHeightIfVisible(c.headers[l]);
    return h;
}

// The body of a new page: the page less its headers, footers and the headers reprinted
// above the group at `level`.
float GroupFlow::freshBodyHeight(const Chain &c, int level) const
{
    const PageDef &pd = *curPage->def;
    float h = float(pageHeightUnits() - (pd.topMm + pd.bottomMm) * kUnitsPerMm);
    for (int b : curPage->pageHeaders)
        h -= bandHeightIfVisible(b);
    for (int b : curPage->pageFooters)
        h -= float(bands[b].def->height);
    for (int b : curPage->columnFooters)
        h -= float(bands[b].def->height);
    for (int l = 0; l < level; ++l)
        if (bands[c.headers[l]].def->reprintOnNewPage)
            h -= bandHeightIfVisible(c.headers[l]);
    return h;
}

// Height of the group at `level` that starts at `row`: its rows, the headers and footers of
// its inner groups and its own footers (up to a page's worth).
float GroupFlow::estimateGroupHeight(const Chain &c, int level, int row)
{
    const RunBand &data = bands[c.data];
    if (data.dataset < 0)
        return 0;
    const int levels = int(c.headers.size());
    const int saved = currentRow[data.dataset];
    const float pageBody = float(pageHeightUnits());
    const float rowHeight = float(data.def->height);
    const int columns = qMax(1, data.def->columns);
    std::vector<QVariant> keys(levels);
    for (int l = level; l < levels; ++l)
        keys[l] = bands[c.headers[l]].def->condition->eval(*this);
    float h = innerHeadersHeight(c, level + 1);
    int inLine = 0; // rows on the current line of a multi-column band
    for (int r = row + 1; r <= chainRows && h <= pageBody; ++r) {
        if (inLine == 0)
            h += rowHeight;
        inLine = (inLine + 1) % columns;
        if (r == chainRows)
            break;
        currentRow[data.dataset] = r;
        int changed = levels;
        for (int l = level; l < levels && changed == levels; ++l)
            if (!sameKey(bands[c.headers[l]].def->condition->eval(*this), keys[l]))
                changed = l;
        if (changed == level)
            break;
        if (changed < levels) { // an inner group ends and the next begins
            for (int l = changed; l < levels; ++l) {
                h += bandHeightIfVisible(c.footerOfLevel[l]) + bandHeightIfVisible(c.headers[l]);
                keys[l] = bands[c.headers[l]].def->condition->eval(*this);
            }
            inLine = 0;
        }
    }
    currentRow[data.dataset] = saved;
    for (int l = level; l < levels; ++l)
        h += bandHeightIfVisible(c.footerOfLevel[l]);
    return h;
}

void GroupFlow::closeGroups(const Chain &c, int downTo)
{
    for (int level = openLevels - 1; level >= downTo; --level) {
        const int fb = c.footerOfLevel[level];
        if (fb >= 0) {
            if (!outerCollapsed(level)) {
                flushColumns();
                // A footer moved to a new page is still part of its group (the header is
                // reprinted above it) but not of the group's details.
                ownerLimit = level;
                printFlow(fb);
                ownerLimit = -1;
            } else {
                resetOwned(fb);
            }
        }
        openLevels = level;
    }
    openLevels = qMin(openLevels, downTo);
}

bool GroupFlow::printData(int b, float keepWithNext)
{
    if (bands[b].printsOnce && currentRow[bands[b].dataset] > 0)
        return false; // its cross table took in every row at the first
    const BandDef &d = *bands[b].def;
    if (d.columns <= 1) {
        BandLayoutResult lay = layoutBand(b);
        if (!lay.visible)
            return false;
        ensureSpaceFor(lay, lay.height + keepWithNext);
        const float top = curY;
        emitBand(lay, leftX, curY, b);
        curY += lay.height;
        bodyEmpty = false;
        growObjects(lay, top, b);
        finishBand(b);
        return true;
    }
    BandLayoutResult lay = layoutBand(b);
    if (!lay.visible)
        return false;
    if (colIndex == 0) {
        ensureSpaceFor(lay, lay.height + keepWithNext);
        lineTop = curY;
        lineHeight = 0;
    }
    emitBand(lay, leftX + colIndex * float(d.columnWidth + d.columnGap), lineTop, b);
    lineHeight = qMax(lineHeight, lay.height);
    bodyEmpty = false;
    finishBand(b);
    if (++colIndex >= d.columns)
        flushColumns();
    return true;
}

} // namespace kavim::report
