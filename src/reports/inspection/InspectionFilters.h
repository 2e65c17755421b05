#pragma once
// What the inspection and autoclave windows share beyond the kit's filters:
//   - an optional period: two date edits that take part in the SQL only when both hold a
//     date (the edits may start empty, or with the shared date range's default month);
//   - the SQL of a window whose base text holds placeholders of its own before the filters'
//     conditions (the day the tires' open days are counted to).

#include "framework/reportwindow/Filters.h"

#include <QDate>
#include <QString>
#include <QVariantList>

namespace kavim::reportwindow {
class SqlBuilder;
}

namespace kavim::reports::inspection {

// What leaving the initial date does to the final one.
enum class EndDate {
    FollowsSetStart, // a start date that is set moves the end date to the last day of its month
    FollowsAnyStart, // the same, and an empty start date empties the end date
    SharedDateRange, // the kit's shared date range (default month, its own checks)
};

struct OptionalPeriod {
    const char *ini;
    const char *fim;
    const char *labelIni;
    const char *labelFim;
    const char *condition; // two placeholders, bound as dates
    EndDate endDate = EndDate::FollowsSetStart;
    const char *group = nullptr;

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }

    // Both edits hold a date: the period applies.
    bool isSet(const reportwindow::ReportWindow &w) const;
    // "<initial text> a <final text>" when set, else `unset`.
    QString text(const reportwindow::ReportWindow &w, const QString &unset) const;
};

// The run's SQL: `base` with `leading` bound to its own placeholders, then each filter's
// condition, then `closing`. A value that cannot be used is shown as the kit shows it (the
// message, the focus on its control) and the run stops (false).
bool sqlWithLeadingValues(reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql, const char *base,
                          const QVariantList &leading, const char *closing);

} // namespace kavim::reports::inspection
