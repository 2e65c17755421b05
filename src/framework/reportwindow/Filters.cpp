/*
 * Builds the filter controls of a report window and turns their values into SQL conditions.
 * FilterForm places each filter's controls in rows of a four-column grid, inside a new group box
 * when the filter names a caption, else in one shared loose grid. After the window creates the
 * controls, configure finds them again by objectName to attach lookups, masks and default dates.
 * At run time addCondition reads the same controls back, checks the values and adds the condition
 * line and its bound values to the SqlBuilder; a refused value fills FilterProblem with a message
 * and the control to focus, and returns false.
 */
#include "framework/reportwindow/Filters.h"

#include "framework/clock/Clock.h"
#include "framework/reportwindow/ReportWindow.h"
#include "framework/reportwindow/SqlBuilder.h"
#include "shareddata/Tsdm1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kavim::reportwindow {

using namespace kavim::filters;

// Trims once, then chops trailing ':' and ';' one at a time, so "Código final:;" becomes "Código
// final".
QString labelWithoutColon(const char *label)
{
    QString r = QString::fromUtf8(label).trimmed();
    while (r.endsWith(QLatin1Char(':')) || r.endsWith(QLatin1Char(';')))
        r.chop(1);
    return r;
}

// ---------------------------------------------------------------- the form

QGridLayout *FilterForm::grid(const char *groupCaption, QWidget **owner)
{
    // Columns 1 and 3 hold the edits of a pair and columns 0 and 2 their labels, so only the edit
    // columns get a minimum width.
    auto prepare = [](QGridLayout *g) {
        g->setColumnMinimumWidth(1, 110);
        g->setColumnMinimumWidth(3, 110);
    };
    // Each call with a caption makes a fresh group box, so two filters naming the same caption end
    // up in two separate boxes.
    if (groupCaption) {
        auto *box = new QGroupBox(QString::fromUtf8(groupCaption), m_window);
        m_root->addWidget(box);
        auto *g = new QGridLayout(box);
        prepare(g);
        *owner = box;
        return g;
    }
    // The loose widget is created and added to the root on first use only; later filters without a
    // group join it there, even when group boxes were added between them.
    if (!m_loose) {
        m_loose = new QWidget(m_window);
        m_root->addWidget(m_loose);
        m_looseGrid = new QGridLayout(m_loose);
        prepare(m_looseGrid);
    }
    *owner = m_loose;
    return m_looseGrid;
}

int FilterForm::nextRow(QGridLayout *grid)
{
    // An empty QGridLayout still reports rowCount 1, so the check for items at (0,0) and (0,1)
    // tells an empty grid (first row 0) from one whose first row is taken (next row 1).
    return grid->rowCount() == 1 && !grid->itemAtPosition(0, 0) && !grid->itemAtPosition(0, 1) ? 0 : grid->rowCount();
}

void FilterForm::addPair(const char *group, const char *labelIni, QWidget *ini, const char *labelFim, QWidget *fim)
{
    QWidget *owner = nullptr;
    QGridLayout *g = grid(group, &owner);
    // Reparenting to the box or loose widget keeps the controls under the window, so the window's
    // findChild still reaches them by objectName.
    ini->setParent(owner);
    fim->setParent(owner);
    auto *lIni = new QLabel(QString::fromUtf8(labelIni), owner);
    auto *lFim = new QLabel(QString::fromUtf8(labelFim), owner);
    // Label names are "lbl" plus the control's objectName; the buddy makes the label's mnemonic
    // focus its edit.
    lIni->setObjectName(QStringLiteral("lbl") + ini->objectName());
    lFim->setObjectName(QStringLiteral("lbl") + fim->objectName());
    lIni->setBuddy(ini);
    lFim->setBuddy(fim);
    const int row = nextRow(g);
    g->addWidget(lIni, row, 0, Qt::AlignRight);
    g->addWidget(ini, row, 1);
    g->addWidget(lFim, row, 2, Qt::AlignRight);
    g->addWidget(fim, row, 3);
}

void FilterForm::addWide(const char *group, QWidget *control, const char *label)
{
    QWidget *owner = nullptr;
    QGridLayout *g = grid(group, &owner);
    control->setParent(owner);
    const int row = nextRow(g);
    if (label) {
        auto *l = new QLabel(QString::fromUtf8(label), owner);
        l->setObjectName(QStringLiteral("lbl") + control->objectName());
        l->setBuddy(control);
        g->addWidget(l, row, 0, Qt::AlignRight);
        // With a label the control spans columns 1 to 3 beside it; without one it spans all four
        // columns from column 0.
        g->addWidget(control, row, 1, 1, 3);
    } else {
        g->addWidget(control, row, 0, 1, 4);
    }
}

// ---------------------------------------------------------------- ranges

namespace {

ButtonEdit *newEdit(const char *name, bool button)
{
    auto *e = new ButtonEdit;
    e->setObjectName(QString::fromLatin1(name));
    // CodeRange always shows the button; PlainRange shows it only when it has a lookup.
    e->buttonAction()->setVisible(button);
    return e;
}

// The two texts of a range: nothing when either is empty or blanks; numbers checked.
bool addRange(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem, const char *ini, const char *fim,
              const char *labelIni, const char *labelFim, Bind bind, const char *condition, const char *first)
{
    // A control that is missing reads as empty text, so its range is skipped like an empty one.
    const QString texts[2] = {w.text(ini), w.text(fim)};
    if (texts[0].trimmed().isEmpty() || texts[1].trimmed().isEmpty())
        return true; // a range with one empty edit adds nothing
    QVariantList values;
    // Number: each trimmed text must parse as a 64-bit integer; the first that does not, e.g.
    // "12a" in the initial edit, stops with a message naming that edit's label and focusing it.
    if (bind == Bind::Number) {
        const char *names[2] = {ini, fim};
        const char *labels[2] = {labelIni, labelFim};
        for (int k = 0; k < 2; ++k) {
            bool ok = false;
            const qlonglong n = texts[k].trimmed().toLongLong(&ok);
            if (!ok) {
                problem.message = QStringLiteral("O valor \"%1\" informado em %2 não é um código numérico válido!")
                                      .arg(texts[k].trimmed(), labelWithoutColon(labels[k]));
                problem.control = QString::fromLatin1(names[k]);
                return false;
            }
            values << n;
        }
    } else {
        values << texts[0] << texts[1]; // as typed: product codes keep their blanks and zeros
    }
    // The condition is added only after both values are accepted, so a refused range leaves the
    // builder unchanged; the values are bound initial first, then final, for the two placeholders.
    sql.addCondition(condition, first);
    for (const QVariant &v : values)
        sql.bind(v);
    return true;
}

} // namespace

void CodeRange::create(FilterForm &form) const
{
    form.addPair(group, labelIni, newEdit(ini, true), labelFim, newEdit(fim, true));
}

void CodeRange::configure(ReportWindow &w) const
{
    ButtonEdit *a = w.edit(ini);
    ButtonEdit *b = w.edit(fim);
    TconfiguraPesquisas *cfg;
    // ITEM ranges use the product lookup with the item length and type from sdm1 (0 and an empty
    // QChar without it); other tables use the generic code filter.
    if (table == FiltroCodigo::ITEM)
        cfg = configuraPesquisaProduto(a, b, w.lookupQuery(), sdm1 ? sdm1->vgb_TamItem : 0,
                                       sdm1 ? sdm1->vgbTipoItem : QChar());
    else
        cfg = configuraPesquisa(table, a, b, w.lookupQuery());
    // Only a configuration that was returned is kept in the window's codeFilters.
    if (cfg)
        w.codeFilters.push_back(cfg);
    // The mask "\d*" accepts digits only, and also an empty edit.
    if (digitsOnly) {
        a->setRegExpMask(QStringLiteral("\\d*"));
        b->setRegExpMask(QStringLiteral("\\d*"));
    }
}

bool CodeRange::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    return addRange(w, sql, problem, ini, fim, labelIni, labelFim, bind, condition, conditionFirst);
}

void PlainRange::create(FilterForm &form) const
{
    form.addPair(group, labelIni, newEdit(ini, lookup != nullptr), labelFim, newEdit(fim, lookup != nullptr));
}

void PlainRange::configure(ReportWindow &w) const
{
    ButtonEdit *a = w.edit(ini);
    ButtonEdit *b = w.edit(fim);
    for (ButtonEdit *e : {a, b}) {
        if (lookup) {
            // The lookup writes its result, even an empty one.
            e->setClickKey(Qt::Key_F8);
            const QString table = QString::fromLatin1(lookup);
            // The lambda keeps its own copy of the table key and runs the lookup on the window's
            // first query.
            QObject::connect(e, &widgets::MaskedEdit::buttonClicked, &w,
                             [&w, e, table] { e->setText(evtBtnPesquisa(table, QString(), &w.query(0))); });
        }
        if (digitsOnly)
            e->setRegExpMask(QStringLiteral("\\d*"));
    }
    // Leaving the initial edit overwrites the final one with its text, so typing 15 gives the
    // range 15 to 15 unless the final edit is changed afterwards.
    QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] { b->setText(a->text()); });
}

bool PlainRange::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    return addRange(w, sql, problem, ini, fim, labelIni, labelFim, bind, condition, conditionFirst);
}

// ---------------------------------------------------------------- dates

void DateRange::create(FilterForm &form) const
{
    auto *a = new DateEdit;
    auto *b = new DateEdit;
    a->setObjectName(QString::fromLatin1(ini));
    b->setObjectName(QString::fromLatin1(fim));
    form.addPair(group, labelIni, a, labelFim, b);
}

void DateRange::configure(ReportWindow &w) const
{
    DateEdit *a = w.dateEdit(ini);
    DateEdit *b = w.dateEdit(fim);
    // The shared date setup handles this period on its own; returning here also skips connecting
    // the end-of-month handler below.
    if (period == DefaultPeriod::MonthBefore30d) {
        configuraEditData(a, b);
        return;
    }
    const QDate today = Clock::today();
    const QDate first(today.year(), today.month(), 1);
    a->setDate(first);
    // One month after the first day, less one day, is the last day of the current month, whichever
    // length the month has.
    b->setDate(first.addMonths(1).addDays(-1));
    QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] {
        const QDate d = a->date();
        // An invalid initial date leaves the final date as it was.
        if (d.isValid())
            b->setDate(QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1));
    });
}

bool DateRange::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
{
    const char *names[2] = {ini, fim};
    const char *labels[2] = {labelIni, labelFim};
    QDate dates[2];
    for (int k = 0; k < 2; ++k) {
        // The dates are parsed from the edit texts as dd/MM/yyyy; empty or partial text is invalid
        // and stops the run, focusing that edit.
        dates[k] = QDate::fromString(w.text(names[k]).trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!dates[k].isValid()) {
            problem.message = QStringLiteral("Informe uma data válida em %1!").arg(labelWithoutColon(labels[k]));
            problem.control = QString::fromLatin1(names[k]);
            return false;
        }
    }
    // Both dates are checked before anything is added, so a bad final date leaves the builder
    // unchanged.
    sql.addCondition(condition, conditionFirst);
    sql.bindDate(dates[0]).bindDate(dates[1]);
    return true;
}

// ---------------------------------------------------------------- options

void CheckOption::create(FilterForm &form) const
{
    auto *c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    form.addWide(group, c);
}

bool CheckOption::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
{
    // A check box that is missing reads as unchecked; a null line for the current state adds
    // nothing.
    const char *line = w.isChecked(name) ? whenChecked : whenUnchecked;
    if (line)
        sql.addCondition(line);
    return true;
}

void RadioOption::create(FilterForm &form) const
{
    auto *box = new QGroupBox(QString::fromUtf8(caption));
    box->setObjectName(QString::fromLatin1(name));
    // The static_cast gives both branches of the conditional a common type.
    QBoxLayout *l = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    for (size_t i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(items[i]), box);
        // The buttons are named "<name>_<index>"; the index of each button matches its position in
        // items and conditions.
        r->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        r->setChecked(int(i) == selected);
        l->addWidget(r);
    }
    // Radio groups go straight into the root layout, never into a group box or the loose grid,
    // below whatever was added to the root before them.
    form.root()->addWidget(box);
}

bool RadioOption::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
{
    const int i = w.radioIndex(name);
    // Index -1 (no button checked or no group found), an index beyond conditions, or a null entry
    // adds no condition.
    if (i >= 0 && size_t(i) < conditions.size() && conditions[size_t(i)])
        sql.addCondition(conditions[size_t(i)]);
    return true;
}

void ComboOption::create(FilterForm &form) const
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    // A fixed list keeps the current index in step with the items and their conditions.
    c->setEditable(false);
    for (const char *item : items)
        c->addItem(QString::fromUtf8(item));
    c->setCurrentIndex(selected);
    form.addWide(group, c, label);
}

bool ComboOption::addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
{
    const int i = w.comboIndex(name);
    // As with the radio group, -1, an index beyond conditions or a null entry adds nothing.
    if (i >= 0 && size_t(i) < conditions.size() && conditions[size_t(i)])
        sql.addCondition(conditions[size_t(i)]);
    return true;
}

} // namespace kavim::reportwindow
