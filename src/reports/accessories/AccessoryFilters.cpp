/*
 * Adds the period's condition only when both date edits hold a valid date; otherwise the filter
 * succeeds without touching the SQL or the problem.
 */
#include "reports/accessories/AccessoryFilters.h"

#include "framework/reportwindow/ReportWindow.h"

namespace kavim::reports::accessories {

bool OptionalDateRange::isSet(const reportwindow::ReportWindow &w) const
{
    return w.date(range.ini).isValid() && w.date(range.fim).isValid();
}

bool OptionalDateRange::addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                                     reportwindow::FilterProblem &problem) const
{
    return !isSet(w) || range.addCondition(w, sql, problem);
}

} // namespace kavim::reports::accessories
