#pragma once
// Data rows and their groups: each row of a data band opens the groups whose condition
// changed (after closing the ones that ended, with their footers), then prints; group headers
// keep together with their first row or with the whole group as the template asks, start new
// pages, are reprinted on the pages their group continues on, and record drill-down groups
// and outline entries; a row keeps with the footers that follow it.

#include "PageFlow.h"

namespace kavim::report {

class GroupFlow : public PageFlow {
public:
    using PageFlow::PageFlow;

    // The chain being printed and its open groups.
    const Chain *activeChain = nullptr;
    int chainRows = 0;
    std::vector<QVariant> groupKeys;
    std::vector<int> groupIds;
    std::vector<bool> groupCollapsed;
    int openLevels = 0;
    int ownerLimit = -1; // >= 0: the open levels whose drill-down groups own the band being printed
    int groupCounter = 0;
    int line = 0;

protected:
    // The chain starts: no group open.
    void startChain(const Chain &c);
    void processRow(const Chain &c, int row);
    // Closes the open groups from the innermost down to `downTo`, printing their footers.
    void closeGroups(const Chain &c, int downTo);
    int rowsOf(const Chain &c) const;
    float innerHeadersHeight(const Chain &c, int from) const;

    int lineNumber() const override { return line; }
    int detailOwner() const override { return drillOwner(ownerLimit >= 0 ? ownerLimit : openLevels); }
    void reprintGroupHeaders() override;

private:
    static bool sameKey(const QVariant &a, const QVariant &b);
    float closingFooterHeight(const Chain &c, int row);
    bool outerCollapsed(int level) const;
    int drillOwner(int levels) const;
    void openGroups(const Chain &c, int from, const std::vector<QVariant> &keys, int row);
    void openGroup(const Chain &c, int level, int row, int id, bool collapsed);
    float freshBodyHeight(const Chain &c, int level) const;
    float estimateGroupHeight(const Chain &c, int level, int row);
    bool printData(int b, float keepWithNext = 0);
};

} // namespace kavim::report
