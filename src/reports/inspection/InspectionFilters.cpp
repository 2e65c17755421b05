/*
 * Provides an optional date period filter and a helper that builds a window's SQL with its own
 * leading bound values. The period's two date edits either use the shared date range setup, or
 * start empty with leaving the start edit driving the end edit. The period checks and binds dates
 * only when both edits hold text. The SQL helper binds the caller's values before any filter runs,
 * so they fill the base text's placeholders ahead of the filters'.
 */
#include "reports/inspection/InspectionFilters.h"

#include "framework/filters/FilterFields.h"
#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "framework/reportwindow/SqlBuilder.h"

namespace kavim::reports::inspection {

using reportwindow::FilterForm;
using reportwindow::FilterProblem;
using reportwindow::ReportWindow;
using reportwindow::SqlBuilder;

namespace {

QDate lastDayOfMonth(const QDate &d)
{
    // Goes from the first of the month, forward one month, then back one day. This lands on the
    // correct last day for months of any length, with no table of month lengths.
    return QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1);
}

} // namespace

void OptionalPeriod::create(FilterForm &form) const
{
    auto *a = new filters::DateEdit;
    auto *b = new filters::DateEdit;
    a->setObjectName(QString::fromLatin1(ini));
    b->setObjectName(QString::fromLatin1(fim));
    form.addPair(group, labelIni, a, labelFim, b);
}

void OptionalPeriod::configure(ReportWindow &w) const
{
    filters::DateEdit *a = w.dateEdit(ini);
    filters::DateEdit *b = w.dateEdit(fim);
    if (!a || !b)
        return;
    if (endDate == EndDate::SharedDateRange) {
        filters::configuraEditData(a, b);
        return;
    }
    // Outside the shared range mode, both edits start empty, so the period is left out until the
    // user fills both.
    a->setDate(QDate());
    b->setDate(QDate());
    const bool emptyFollows = endDate == EndDate::FollowsAnyStart;
    // Passing w as the context object ties the connection's lifetime to the window.
    QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b, emptyFollows] {
        // A valid start date sets the end date to the last day of its month. With FollowsAnyStart,
        // a start edit cleared to blank also clears the end date. With FollowsSetStart, a blank
        // start leaves the end date as it was.
        if (a->date().isValid())
            b->setDate(lastDayOfMonth(a->date()));
        else if (emptyFollows && a->text().trimmed().isEmpty())
            b->setDate(QDate());
    });
}

bool OptionalPeriod::isSet(const ReportWindow &w) const
{
    // Tests only that both edits are non-blank. Whether the text is a valid date is checked later,
    // in addCondition.
    return !w.text(ini).trimmed().isEmpty() && !w.text(fim).trimmed().isEmpty();
}

bool OptionalPeriod::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    if (!isSet(w))
        return true; // a period with an empty edit adds nothing
    const char *names[2] = {ini, fim};
    const char *labels[2] = {labelIni, labelFim};
    QDate dates[2];
    for (int k = 0; k < 2; ++k) {
        // Both edits must parse as dd/MM/yyyy. On the first failure, the message names that edit's
        // label without its colon and points the focus at it.
        dates[k] = QDate::fromString(w.text(names[k]).trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!dates[k].isValid()) {
            problem.message =
                QStringLiteral("Informe uma data válida em %1!").arg(reportwindow::labelWithoutColon(labels[k]));
            problem.control = QString::fromLatin1(names[k]);
            return false;
        }
    }
    // Binds the start date and then the end date, matching the two placeholders in the condition
    // in that order.
    sql.addCondition(condition);
    sql.bindDate(dates[0]).bindDate(dates[1]);
    return true;
}

QString OptionalPeriod::text(const ReportWindow &w, const QString &unset) const
{
    return isSet(w) ? w.text(ini) + QStringLiteral(" a ") + w.text(fim) : unset;
}

bool sqlWithLeadingValues(ReportWindow &w, SqlBuilder &sql, const char *base, const QVariantList &leading,
                          const char *closing)
{
    // Works on a local builder, so the caller's sql is replaced only once every filter has
    // succeeded.
    SqlBuilder s(QString::fromUtf8(base));
    // Placeholders are filled by position, so the leading values must be bound before any filter
    // condition adds its own.
    for (const QVariant &v : leading)
        s.bind(v);
    FilterProblem problem;
    // Stops at the first filter that reports a problem: it shows the warning, moves the focus to
    // the named control when it exists, and returns false.
    for (const reportwindow::FilterRef &f : w.definition().filters) {
        if (!f.addCondition(w, s, problem)) {
            exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
            if (auto *c = w.findChild<QWidget *>(problem.control))
                c->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    if (closing)
        s.add(closing);
    sql = s;
    return true;
}

} // namespace kavim::reports::inspection
