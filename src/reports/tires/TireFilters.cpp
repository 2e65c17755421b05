/*
 * Filter kinds for tire reports: each builds its edits (create), wires lookups, copying and date
 * checks to them (configure), and appends a parameterised "between" with two bound values
 * (addCondition). Ranges share one path, addBoundRange, which converts each bound through
 * codeValue. A blank bound skips the condition silently. A bound that cannot be converted fills
 * FilterProblem with a message and the edit's name and returns false, so the window can warn and
 * focus it. codeValue is also used by RelPneuCliA to shape its ERP ranges.
 */
#include "reports/tires/TireFilters.h"

#include "framework/clock/Clock.h"
#include "framework/filters/FilterFields.h"
#include "framework/helpers/ValueHelpers.h"
#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "framework/reportwindow/SqlBuilder.h"
#include "lookups/PesquisaKavim.h"
#include "shareddata/Tsdm1.h"

#include <QApplication>
#include <QGroupBox>
#include <QPointer>

namespace kavim::reports::tires {

using namespace kavim::filters;
using reportwindow::FilterForm;
using reportwindow::FilterProblem;
using reportwindow::ReportWindow;
using reportwindow::SqlBuilder;

namespace {

// The lookup button is shown only when `button` is set; the edit is always created.
ButtonEdit *newEdit(const char *name, bool button)
{
    auto *e = new ButtonEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->buttonAction()->setVisible(button);
    return e;
}

// Takes the first of the month, adds a month and steps back a day. A February day in a leap year
// gives the 29th, and a December day the 31st.
QDate lastDayOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1);
}

// Whether `w` is `box` or lies inside it.
bool inside(const QWidget *w, const QWidget *box)
{
    // Walks up the parent chain. A null `w` gives false.
    for (; w; w = w->parentWidget())
        if (w == box)
            return true;
    return false;
}

} // namespace

// Returns false only when a Number or Decimal text does not parse, and then leaves *value
// unchanged. Every other form always succeeds. Examples: Zero5 "42" becomes "00042", while "-3" or
// "ab" stay as typed; Decimal "12,5" becomes 12.5.
bool codeValue(CodeForm form, const QString &text, QVariant *value)
{
    const QString t = trim(text);
    bool ok = false;
    switch (form) {
    case CodeForm::Number: {
        const qlonglong n = t.toLongLong(&ok);
        if (ok)
            *value = n;
        return ok;
    }
    case CodeForm::Customer:
        *value = alinhaDireita(t, 5);
        return true;
    case CodeForm::Zero5: {
        const qlonglong n = t.toLongLong(&ok);
        *value = ok && n >= 0 ? QString::number(n).rightJustified(5, u'0') : t;
        return true;
    }
    case CodeForm::Text:
        *value = t;
        return true;
    case CodeForm::Decimal: {
        QString d = t;
        d.replace(u',', u'.');
        const double x = d.toDouble(&ok);
        if (ok)
            *value = x;
        return ok;
    }
    }
    // Reached only for a value outside the listed forms.
    return false;
}

// Returns "Não informado" only when optional is set and either edit is blank; otherwise the texts
// are joined as they are.
QString periodText(const QString &ini, const QString &fim, bool optional)
{
    if (optional && (ini.trimmed().isEmpty() || fim.trimmed().isEmpty()))
        return QStringLiteral("Não informado");
    return ini + QStringLiteral(" a ") + fim;
}

// ---------------------------------------------------------------- ranges

namespace {

// If either edit is blank the range is skipped and true is returned, so a half-filled range
// filters nothing. The error text says "numeric code" even for the Decimal form.
bool addBoundRange(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem, const char *ini, const char *fim,
                   const char *group, CodeForm form, const char *condition)
{
    const QString texts[2] = {w.text(ini), w.text(fim)};
    if (texts[0].trimmed().isEmpty() || texts[1].trimmed().isEmpty())
        return true; // a range adds its condition only when both edits hold text
    QVariant values[2];
    const char *names[2] = {ini, fim};
    for (int k = 0; k < 2; ++k) {
        if (!codeValue(form, texts[k], &values[k])) {
            problem.message = QStringLiteral("O valor \"%1\" informado em %2 não é um código numérico válido!")
                                  .arg(texts[k].trimmed(), reportwindow::labelWithoutColon(group));
            problem.control = QString::fromLatin1(names[k]);
            return false;
        }
    }
    // The condition is added only after both bounds convert, so its two placeholders always
    // receive exactly two values.
    sql.addCondition(condition);
    sql.bind(values[0]).bind(values[1]);
    return true;
}

} // namespace

void TireRange::create(FilterForm &f) const
{
    // Any non-null lookup, kNotImplemented included, shows the buttons.
    f.addPair(group, labelIni, newEdit(ini, lookup != nullptr), labelFim, newEdit(fim, lookup != nullptr));
}

void TireRange::configure(ReportWindow &w) const
{
    ButtonEdit *a = w.edit(ini);
    ButtonEdit *b = w.edit(fim);
    for (ButtonEdit *e : {a, b}) {
        // kNotImplemented is matched by its text, not by pointer.
        if (lookup && QLatin1String(lookup) == QLatin1String(kNotImplemented)) {
            QObject::connect(e, &widgets::MaskedEdit::buttonClicked, &w, [] {
                exibeMensagem(QStringLiteral("Não implementado ..."), tmInformacao, QMessageBox::Ok);
            });
        } else if (lookup) {
            e->setClickKey(Qt::Key_F8);
            const QString table = QString::fromLatin1(lookup);
            // A cancelled lookup (empty code) leaves the edit's text as it was.
            QObject::connect(e, &widgets::MaskedEdit::buttonClicked, &w, [&w, e, table] {
                const QString code = evtBtnPesquisa(table, QString(), w.lookupQuery());
                if (!code.isEmpty())
                    e->setText(code);
            });
        }
        if (mask)
            e->setRegExpMask(QString::fromLatin1(mask));
    }
    // Leaving the start edit copies it to the end edit. Always copies even a blank start; the
    // remaining rules besides Never copy only a non-blank start. Never wires nothing.
    const CopyRule rule = copy;
    if (rule != CopyRule::Never)
        QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b, rule] {
            if (rule == CopyRule::Always || !a->text().trimmed().isEmpty())
                b->setText(a->text());
        });
}

bool TireRange::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    return addBoundRange(w, sql, problem, ini, fim, group, form, condition);
}

void TireLookupRange::create(FilterForm &f) const
{
    f.addPair(group, "Inicial:", newEdit(ini, true), "Final:", newEdit(fim, true));
}

void TireLookupRange::configure(ReportWindow &w) const
{
    ButtonEdit *a = w.edit(ini);
    ButtonEdit *b = w.edit(fim);
    // Without sdm1 the helper receives a default QSqlDatabase.
    configuraEdtBotaoPesquisa(a, b, sdm1 ? sdm1->conLocal : QSqlDatabase(), QLatin1Char('N'),
                              QStringLiteral("op_cadpneu"));
    // The date coupling is wired only when both date edit names are set.
    if (!dateIni || !dateFim)
        return;
    // Leaving the group: a tire range shows the tire's whole history, else the current month.
    QPointer<QWidget> box = a->parentWidget();
    // focusChanged is application-wide, so every widget is held through QPointer and the handler
    // does nothing once any of them is gone.
    QPointer<DateEdit> di = w.dateEdit(dateIni);
    QPointer<DateEdit> df = w.dateEdit(dateFim);
    QPointer<ButtonEdit> pa = a, pb = b;
    QObject::connect(qApp, &QApplication::focusChanged, &w, [box, di, df, pa, pb](QWidget *old, QWidget *now) {
        // Acts only on a move from inside the group to outside it.
        if (!box || !di || !df || !pa || !pb || !old || !now || !inside(old, box) || inside(now, box))
            return;
        if (!inside(now, box->window()))
            return; // the focus left the window (a message box, the lookup): not the group
        // Both tire bounds filled: the dates are cleared, so the period filter is skipped.
        // Otherwise the period is reset to the current month.
        if (!pa->text().trimmed().isEmpty() && !pb->text().trimmed().isEmpty()) {
            di->clear();
            df->clear();
        } else {
            const QDate today = Clock::today();
            di->setDate(QDate(today.year(), today.month(), 1));
            df->setDate(lastDayOfMonth(today));
        }
    });
}

bool TireLookupRange::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    return addBoundRange(w, sql, problem, ini, fim, group, CodeForm::Number, condition);
}

// ---------------------------------------------------------------- the optional period

void OptionalPeriod::create(FilterForm &f) const
{
    auto *a = new DateEdit;
    auto *b = new DateEdit;
    a->setObjectName(QString::fromLatin1(ini));
    b->setObjectName(QString::fromLatin1(fim));
    // Both edits accept the slash key while typing.
    a->setSlashKeyAllowed(true);
    b->setSlashKeyAllowed(true);
    f.addPair(group, "Inicial:", a, "Final:", b);
}

void OptionalPeriod::configure(ReportWindow &w) const
{
    DateEdit *a = w.dateEdit(ini);
    DateEdit *b = w.dateEdit(fim);
    // Pre-filled once, at configure time, with the first and last day of the current month.
    if (currentMonth) {
        const QDate today = Clock::today();
        a->setDate(QDate(today.year(), today.month(), 1));
        b->setDate(lastDayOfMonth(today));
    }
    if (!checks)
        return;
    // Leaving a valid start date sets the end date to the last day of that month.
    QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] {
        const QDate d = a->date();
        if (!a->text().trimmed().isEmpty() && d.isValid())
            b->setDate(lastDayOfMonth(d));
    });
    // The checks run on leaving the end date and are skipped when both edits are blank. The first
    // failing check shows its message and moves the focus.
    QObject::connect(b, &widgets::MaskedEdit::exited, &w, [a, b] {
        const bool hasA = !a->text().trimmed().isEmpty(), hasB = !b->text().trimmed().isEmpty();
        if (!hasA && !hasB)
            return;
        auto info = [](const char *text) { exibeMensagem(QString::fromUtf8(text), tmInformacao, QMessageBox::Ok); };
        if (hasA != hasB) {
            info("É necessário preencher as Datas [Inicial] e [Final] para fazer o filtro por Data!");
            widgets::MaskedEdit::redirectFocus(a);
        } else if (!a->date().isValid()) {
            info("Data [Inicial] inválida!");
            widgets::MaskedEdit::redirectFocus(a);
        } else if (!b->date().isValid()) {
            info("Data [Final] inválida!");
            widgets::MaskedEdit::redirectFocus(b);
        } else if (b->date() < a->date()) {
            info("A Data [Final] deve ser maior ou igual que a [Inicial]!");
            // A reversed period is repaired by pulling the start back to the end date.
            a->setDate(b->date());
            widgets::MaskedEdit::redirectFocus(b);
        }
    });
}

// Dates must match dd/MM/yyyy strictly; a day that does not exist, such as 31 February, is
// reported against its edit. As with ranges, a blank edit skips the filter.
bool OptionalPeriod::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    const QString texts[2] = {w.text(ini), w.text(fim)};
    if (texts[0].trimmed().isEmpty() || texts[1].trimmed().isEmpty())
        return true;
    const char *names[2] = {ini, fim};
    QDate dates[2];
    for (int k = 0; k < 2; ++k) {
        dates[k] = QDate::fromString(texts[k].trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!dates[k].isValid()) {
            problem.message = QString::fromUtf8(k == 0 ? "Data [Inicial] inválida!" : "Data [Final] inválida!");
            problem.control = QString::fromLatin1(names[k]);
            return false;
        }
    }
    sql.addCondition(condition);
    // Binds the parsed dates, not the edit texts, in start-then-end order to match the condition's
    // placeholders.
    sql.bindDate(dates[0]).bindDate(dates[1]);
    return true;
}

} // namespace kavim::reports::tires
