#pragma once
// The filters the tire windows (tire history, tires per customer, refused tires per outgoing
// invoice) have beyond the kit's own: ranges whose initial edit is copied into the final one
// by the window's own rule, with the register's code forms; the tire-code range bound to the
// tire lookup; and the history's optional period with its checks.
//
// Codes reach the SQL as bound values in the form the register stores them, so that a code
// typed without the lookup compares like the one the lookup returns:
//   - customer codes (CLIENTES, text) right-aligned in 5 characters with blanks ("12" ->
//     "   12"), which also keeps a range in numeric order;
//   - seller and collector codes (VENDEDOR, SIESTPRO, text) written with 5 digits and zeros;
//   - numeric codes as numbers (a text that is no whole number is refused with a message).

#include "framework/reportwindow/Filters.h"

#include <QString>
#include <QStringList>

namespace kavim::reportwindow {
class ReportWindow;
class SqlBuilder;
class FilterForm;
struct FilterProblem;
} // namespace kavim::reportwindow

namespace kavim::reports::tires {

// How a range's typed texts are bound.
enum class CodeForm {
    Number,   // whole number
    Customer, // text right-aligned in 5 with blanks
    Zero5,    // text of 5 digits with leading zeros (a text that is no number: as typed)
    Text,     // trimmed text
    Decimal,  // a number with decimals ("240", "240,5" or "240.5")
};

// What leaving the initial edit does to the final one.
enum class CopyRule {
    WhenNotEmpty, // copies a non-empty initial text
    Always,       // copies it, also an empty text
    Never,
};

// The bound form of one typed code; false when a number was required and the text is none.
bool codeValue(CodeForm form, const QString &text, QVariant *value);

struct TireRange {
    // A lookup button without a lookup: it says "Não implementado ...".
    static constexpr const char *kNotImplemented = "-";

    const char *ini;
    const char *fim;
    const char *group;            // group box caption
    const char *condition;        // two placeholders
    const char *lookup = nullptr; // table key of the general lookup (button, F8)
    CodeForm form = CodeForm::Number;
    CopyRule copy = CopyRule::WhenNotEmpty;
    const char *mask = nullptr; // regular-expression mask of both edits
    const char *labelIni = "Inicial:";
    const char *labelFim = "Final:";

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// The tire-code range bound to the tire lookup of production tires (button or F8 opens it;
// leaving an edit checks that the tire exists; the final edit follows the initial one).
// Leaving its group with both edits filled empties the dates of `dates` (a tire's whole
// history); leaving it otherwise sets them to the current month.
struct TireLookupRange {
    const char *ini;
    const char *fim;
    const char *group;
    const char *condition;
    const char *dateIni = nullptr; // the period the group's exit sets
    const char *dateFim = nullptr;

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// A period that applies only when both date edits hold text. With `checks`, leaving the
// initial date sets the final one to the end of its month and leaving the final date checks
// the pair (both or none filled, valid dates, final not before initial) with the window's
// information messages.
struct OptionalPeriod {
    const char *ini;
    const char *fim;
    const char *group;
    const char *condition;
    bool currentMonth = false; // the edits start with the first and last day of the current month
    bool checks = true;

    void create(reportwindow::FilterForm &form) const;
    void configure(reportwindow::ReportWindow &w) const;
    bool addCondition(const reportwindow::ReportWindow &w, reportwindow::SqlBuilder &sql,
                      reportwindow::FilterProblem &problem) const;
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// The report variable periodo of a period's two edits: "'<ini> a <fim>'", or "Não informado"
// when either is empty.
QString periodText(const QString &ini, const QString &fim, bool optional);

} // namespace kavim::reports::tires
