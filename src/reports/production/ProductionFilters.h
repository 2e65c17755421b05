#pragma once
// The filters the production windows (daily operations, pending billing) have beyond the
// kit's own:
//   - a period of the shared date range (first to last day of the month 30 days ago, the
//     range checks on leaving an edit) that takes part only when both edits hold a date;
//   - the operators' code range, whose codes are checked and looked up in the user-control
//     database, where the system's users live, not in the production database.

#include "framework/reportwindow/Filters.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kavim::reports::production {

// Both dates of a period, or invalid dates when either edit holds none.
struct PeriodDates {
    QDate ini, fim;
    bool isSet() const { return ini.isValid() && fim.isValid(); }
};

struct PeriodIfSet {
    const char *ini;
    const char *fim;
    const char *labelIni;
    const char *labelFim;
    const char *condition; // two placeholders, bound as dates; none: the window reads the dates itself

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }

    // The dates of the two edits. An edit whose text is neither empty nor a date is a problem.
    PeriodDates dates(const reportwindow::ReportWindow &w, reportwindow::FilterProblem *problem) const;
};

// The code range of the system's users (UCTABUSERS), checked on the user-control connection.
struct UserRange {
    reportwindow::CodeRange range; // its table is UCTABUSERS

    void create(reportwindow::FilterForm &form) const { range.create(form); }
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const
    {
        return range.addCondition(w, sql, problem);
    }
    QStringList controlNames() const { return range.controlNames(); }
};

// The two codes of a range as whole numbers; false when either edit is blank (no condition).
// A text that is no whole number is a problem naming the edit.
bool numberRange(const reportwindow::ReportWindow &w, const char *ini, const char *fim, const char *labelIni,
                 const char *labelFim, qlonglong *first, qlonglong *last, reportwindow::FilterProblem *problem);

} // namespace kavim::reports::production
