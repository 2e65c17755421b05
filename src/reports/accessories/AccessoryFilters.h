#pragma once
// Filters shared by the accessory windows.

#include "framework/reportwindow/Filters.h"

namespace kavim::reports::accessories {

// A date range whose condition is added only when both edits hold a date (an emptied edit
// leaves the period out); the default period and the checks are the kit's date range. The
// date edits refuse a text that is no date when they are left.
struct OptionalDateRange {
    reportwindow::DateRange range;

    void create(reportwindow::FilterForm &form) const { range.create(form); }
    void configure(reportwindow::ReportWindow &w) const { range.configure(w); }
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return range.controlNames(); }
    // Both dates set (the period applies).
    bool isSet(const reportwindow::ReportWindow &w) const;
};

} // namespace kavim::reports::accessories
