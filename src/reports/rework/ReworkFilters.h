#pragma once
// The filters the rework windows share beyond the kit's and the production reports' own:
//   - the examination period in its captioned group: the shared date range (the month 30 days
//     ago, with its checks), taking part only while both edits hold a date;
//   - the tables of the examinations that can send a tire back, from the production
//     operation list.

#include "reports/production/ProductionFilters.h"

#include <QString>

namespace kavim::reports::rework {

struct GroupedPeriod {
    production::PeriodIfSet period;
    const char *group;

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const { period.configure(w); }
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const
    {
        return period.addCondition(w, sql, problem);
    }
    QStringList controlNames() const { return period.controlNames(); }
    // Both dates, or invalid dates when either edit is empty.
    production::PeriodDates dates(const reportwindow::ReportWindow &w) const { return period.dates(w, nullptr); }
};

// The table of an examination operation (OP_EXAMINT1, ..., OP_EXAMFIM) in lower case, from the
// production operation list.
QString examinationTable(int operation);

// The examination operations whose records can send a tire back.
inline constexpr int kExaminations[] = {220, 250, 280, 350};

} // namespace kavim::reports::rework
