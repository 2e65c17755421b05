/*
 * Builds a table of report entries from the registry's window definitions. Each definition gives
 * one entry for its own number and one more per extra number, and all of them share its window
 * class, caption and run button. The table is sorted by number and built once, on first use, into
 * a function-local static, so the span and the pointers handed out stay valid for the whole run.
 */
#include "launcher/ReportTable.h"

#include "reports/Registry.h"

#include <algorithm>
#include <vector>

namespace kavim::launcher {

namespace {
using A = ReportAction;

// Modal is also the result for any launch value that the switch does not name.
ReportAction actionOf(reportwindow::Launch launch)
{
    switch (launch) {
    case reportwindow::Launch::HiddenClick:
        return A::HiddenClick;
    case reportwindow::Launch::PriceTable:
        return A::PriceTable;
    case reportwindow::Launch::Modal:
        break;
    }
    return A::Modal;
}

std::vector<ReportEntry> buildTable()
{
    std::vector<ReportEntry> table;
    for (const auto *def : reports::reportWindowDefinitions()) {
        const QString caption = QString::fromUtf8(def->caption);
        table.push_back({def->number, def->windowClass, caption, actionOf(def->launch), def->runButton, def->param});
        for (const auto &more : def->moreNumbers)
            table.push_back(
                {more.number, def->windowClass, caption, actionOf(more.launch), def->runButton, more.param});
    }
    std::sort(table.begin(), table.end(),
              [](const ReportEntry &a, const ReportEntry &b) { return a.number < b.number; });
    return table;
}

const std::vector<ReportEntry> &table()
{
    static const std::vector<ReportEntry> t = buildTable();
    return t;
}

} // namespace

std::span<const ReportEntry> reportTable()
{
    return table();
}

// A linear scan of the sorted table; when two entries share a number, the first one found is
// returned.
const ReportEntry *findReport(int number)
{
    for (const ReportEntry &e : table())
        if (e.number == number)
            return &e;
    return nullptr;
}

} // namespace kavim::launcher
