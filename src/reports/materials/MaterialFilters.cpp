/*
 * Builds and wires the material reports' extra filters: a text that must equal a column, a plain
 * period, and an item code range, plus a helper that reads a trimmed range. Each create gives its
 * edits the objectName that configure and addCondition later look up, so the names must stay in
 * step. configure sets defaults and connects the edits' signals to the window. The two
 * addCondition methods here add their condition and bound values only when their edits are filled,
 * and always return true.
 */
#include "reports/materials/MaterialFilters.h"

#include "framework/clock/Clock.h"
#include "framework/filters/FilterFields.h"
#include "framework/helpers/ValueHelpers.h"
#include "framework/reportwindow/ReportWindow.h"
#include "framework/reportwindow/SqlBuilder.h"
#include "shareddata/Tsdm1.h"

#include <QLineEdit>

namespace kavim::reports::materials {

using namespace kavim::filters;
using reportwindow::FilterForm;
using reportwindow::FilterProblem;
using reportwindow::ReportWindow;
using reportwindow::SqlBuilder;

// Both texts are written out even when the result is false: " 12 " and "" give a="12", b="" and
// false.
bool filledRange(const ReportWindow &w, const char *ini, const char *fim, QString *a, QString *b)
{
    *a = w.text(ini).trimmed();
    *b = w.text(fim).trimmed();
    return !a->isEmpty() && !b->isEmpty();
}

// ---------------------------------------------------------------- text equal to a column

void TextEquals::create(FilterForm &form) const
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    form.addWide(nullptr, e, label);
}

bool TextEquals::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
{
    const auto *e = w.findChild<QLineEdit *>(QString::fromLatin1(name));
    // A missing edit counts as empty, so no condition is added.
    const QString text = e ? e->text().trimmed() : QString();
    if (!text.isEmpty())
        sql.addCondition(condition).bindText(text);
    return true;
}

// ---------------------------------------------------------------- plain period

void PlainPeriod::configure(ReportWindow &w) const
{
    DateEdit *a = w.dateEdit(period.ini);
    DateEdit *b = w.dateEdit(period.fim);
    // The default is the whole month holding the day 30 days back: on 10 March that is 1 February
    // to the last day of February.
    const QDate month = Clock::today().addDays(-30);
    a->setDate(kavim::primeiroDiaMes(month));
    b->setDate(kavim::ultimoDiaMes(month));
    // Only a valid initial date moves the final one, so emptying the initial edit leaves the final
    // date as it was.
    QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] {
        if (a->date().isValid())
            b->setDate(kavim::ultimoDiaMes(a->date()));
    });
}

// ---------------------------------------------------------------- item codes

namespace {

ButtonEdit *itemEdit(const char *name)
{
    auto *e = new ButtonEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->buttonAction()->setVisible(true);
    return e;
}

} // namespace

void ItemRange::create(FilterForm &form) const
{
    form.addPair(nullptr, labelIni, itemEdit(ini), labelFim, itemEdit(fim));
}

void ItemRange::configure(ReportWindow &w) const
{
    ButtonEdit *a = w.edit(ini);
    ButtonEdit *b = w.edit(fim);
    // A fixed length wins over the product code type in sdm1; a configuration is kept only when
    // the call returns one.
    if (fixedLength > 0) {
        if (auto *cfg = configuraPesquisaITEM(a, b, w.lookupQuery(), fixedLength))
            w.codeFilters.push_back(cfg);
        return;
    }
    // Without sdm1, length 0 and a null kind fall through to free codes.
    const int length = sdm1 ? sdm1->vgb_TamItem : 0;
    const QChar kind = sdm1 ? sdm1->vgbTipoItem : QChar();
    if (kind == u'1' || kind == u'4') {
        if (auto *cfg = configuraPesquisaProduto(a, b, w.lookupQuery(), length, kind))
            w.codeFilters.push_back(cfg);
        return;
    }
    // Free codes: the item lookup on the button (or F8), and on leaving a filled edit its code
    // right-aligned in the product code length; the initial code is copied into the final edit.
    for (ButtonEdit *e : {a, b}) {
        e->setClickKey(Qt::Key_F8);
        QObject::connect(e, &widgets::MaskedEdit::buttonClicked, &w, [&w, e] {
            e->setText(evtBtnPesquisa(QStringLiteral("ITEM"), QString(), w.lookupQuery()));
        });
        QObject::connect(e, &widgets::MaskedEdit::exited, &w, [e, length] {
            const QString t = kavim::trim(e->text());
            if (!t.isEmpty())
                e->setText(kavim::alinhaDireita(t, length));
        });
    }
    // This is connected after the loop's exited handler, and Qt runs slots in connection order, so
    // b receives a's text already right-aligned.
    QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] {
        if (!a->text().trimmed().isEmpty())
            b->setText(a->text());
    });
}

bool ItemRange::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
{
    // The codes as the edits hold them: product codes keep their blanks and zeros.
    const QString a = w.text(ini), b = w.text(fim);
    // Both codes are needed; with only one filled, no condition is added.
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return true;
    sql.addCondition(condition).bindText(a).bindText(b);
    return true;
}

} // namespace kavim::reports::materials
