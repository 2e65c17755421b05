#pragma once
// Filters the material windows have beyond the kit's own:
//   - a plain text edit whose text, when filled, must equal a column (the city of the
//     customers), compared without letter case;
//   - a period of two plain date edits, set at creation to the month of the day 30 days ago;
//     leaving a filled initial date moves the final one to the end of its month; either edit
//     may be emptied, and the period then takes no part;
//   - the item code range of the stock windows, whose form follows the system's product code
//     type: a code filter of ITEM for numeric or alphanumeric codes, otherwise free codes with
//     the item lookup, right-aligned in the product code length on leaving the edit (or, for
//     the patch items, always the numeric item code filter with codes of a fixed length).

#include "framework/reportwindow/Filters.h"
#include "reports/production/ProductionFilters.h"

#include <QString>
#include <QStringList>

namespace kavim::reports::materials {

struct TextEquals {
    const char *name;      // objectName of the edit
    const char *label;     // its caption
    const char *condition; // one placeholder, bound as the text typed (trimmed)

    void create(reportwindow::FilterForm &form) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(name)}; }
};

struct PlainPeriod {
    production::PeriodIfSet period; // its condition, when given, is added while both dates are set

    void create(reportwindow::FilterForm &form) const { period.create(form); }
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const
    {
        return period.addCondition(w, sql, problem);
    }
    QStringList controlNames() const { return period.controlNames(); }
    production::PeriodDates dates(const reportwindow::ReportWindow &w, reportwindow::FilterProblem *problem) const
    {
        return period.dates(w, problem);
    }
};

struct ItemRange {
    const char *ini;
    const char *fim;
    const char *labelIni;
    const char *labelFim;
    const char *condition; // two placeholders, bound as the codes' texts
    int fixedLength = 0;   // above 0: always the numeric item code filter with codes of this length

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// The two texts of a range, trimmed; false when either is empty.
bool filledRange(const reportwindow::ReportWindow &w, const char *ini, const char *fim, QString *a, QString *b);

} // namespace kavim::reports::materials
