/*
 * Implements the production windows' extra filters: a date period that counts only when both edits
 * hold a date, a users' code range, and numberRange, which reads a pair of code edits as whole
 * numbers. PeriodIfSet builds two date edits, reads their texts as dd/MM/yyyy and turns a text
 * that is no date into a FilterProblem naming the edit. UserRange passes everything to its
 * CodeRange except configure, which looks codes up through a query on the user-control connection
 * that the window owns. Callers tell a blank range from a bad one by whether the problem's message
 * was set.
 */
#include "reports/production/ProductionFilters.h"

#include "framework/filters/FilterFields.h"
#include "framework/reportwindow/ReportWindow.h"
#include "framework/reportwindow/SqlBuilder.h"
#include "shareddata/Tsdm1.h"

#include <QSqlQuery>

namespace kavim::reports::production {

using namespace kavim::filters;
using reportwindow::FilterForm;
using reportwindow::FilterProblem;
using reportwindow::ReportWindow;
using reportwindow::SqlBuilder;

namespace {

// The query of the users' code filter: on the user-control connection, living as long as
// the window (a child of it, destroyed after the edits whose filter uses it).
class UserQuery : public QObject {
public:
    UserQuery(QObject *parent, const QSqlDatabase &db) : QObject(parent), query(db) {}
    QSqlQuery query;
};

} // namespace

// ---------------------------------------------------------------- period

void PeriodIfSet::create(FilterForm &form) const
{
    auto *a = new DateEdit;
    auto *b = new DateEdit;
    a->setObjectName(QString::fromLatin1(ini));
    b->setObjectName(QString::fromLatin1(fim));
    form.addPair(nullptr, labelIni, a, labelFim, b);
}

void PeriodIfSet::configure(ReportWindow &w) const
{
    configuraEditData(w.dateEdit(ini), w.dateEdit(fim));
}

PeriodDates PeriodIfSet::dates(const ReportWindow &w, FilterProblem *problem) const
{
    const char *names[2] = {ini, fim};
    const char *labels[2] = {labelIni, labelFim};
    QDate d[2];
    for (int k = 0; k < 2; ++k) {
        const QString text = w.text(names[k]).trimmed();
        if (text.isEmpty())
            continue;
        d[k] = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
        // A bad text does not stop the loop: when both edits are bad, the end edit's message and
        // control replace the start's. With a null problem the invalid date is returned without
        // notice.
        if (!d[k].isValid() && problem) {
            problem->message =
                QStringLiteral("Informe uma data válida em %1!").arg(reportwindow::labelWithoutColon(labels[k]));
            problem->control = QString::fromLatin1(names[k]);
        }
    }
    return {d[0], d[1]};
}

bool PeriodIfSet::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    // Cleared first, so a problem left by another filter does not count as this one's.
    problem = {};
    const PeriodDates p = dates(w, &problem);
    if (!problem.message.isEmpty())
        return false;
    // Both dates are needed; with a null condition nothing is added and the call still succeeds.
    if (p.isSet() && condition) {
        sql.addCondition(condition);
        sql.bindDate(p.ini).bindDate(p.fim);
    }
    return true;
}

// ---------------------------------------------------------------- users

void UserRange::configure(ReportWindow &w) const
{
    // Without sdm1 the query gets a default QSqlDatabase, which has no connection.
    auto *q = new UserQuery(&w, sdm1 ? sdm1->conUserControl : QSqlDatabase());
    // Only a configuration that configuraPesquisa returns is kept in the window's code filters.
    if (TconfiguraPesquisas *cfg =
            configuraPesquisa(FiltroCodigo::UCTABUSERS, w.edit(range.ini), w.edit(range.fim), &q->query))
        w.codeFilters.push_back(cfg);
}

// ---------------------------------------------------------------- ranges

bool numberRange(const ReportWindow &w, const char *ini, const char *fim, const char *labelIni, const char *labelFim,
                 qlonglong *first, qlonglong *last, FilterProblem *problem)
{
    const QString texts[2] = {w.text(ini).trimmed(), w.text(fim).trimmed()};
    // A blank edit returns false with the problem untouched: no condition, not an error.
    if (texts[0].isEmpty() || texts[1].isEmpty())
        return false;
    const char *names[2] = {ini, fim};
    const char *labels[2] = {labelIni, labelFim};
    qlonglong *out[2] = {first, last};
    for (int k = 0; k < 2; ++k) {
        bool ok = false;
        *out[k] = texts[k].toLongLong(&ok);
        if (!ok) {
            problem->message = QStringLiteral("O valor \"%1\" informado em %2 não é um código numérico válido!")
                                   .arg(texts[k], reportwindow::labelWithoutColon(labels[k]));
            problem->control = QString::fromLatin1(names[k]);
            return false;
        }
    }
    return true;
}

} // namespace kavim::reports::production
