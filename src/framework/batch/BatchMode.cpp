/*
 * Drives a report window without a user. parseCommandLine turns the arguments into Options
 * (settings, clicks, a run, an answer, an export target), and configure stores them in one
 * process-wide State that the small accessors read. applySetting and press then act on a live
 * window as a user would: focus a control, type or click, then leave it so its exit checks run,
 * with settle pumping events between steps. The note and report functions record what a run
 * produced, and exitStatus or exitStatusAfterClicks turn those flags into an exit code.
 * resetRunState must run between runs in one process, or the flags carry over.
 */
#include "framework/batch/BatchMode.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QValidator>
#include <QWidget>

#include "platform/widgets/MaskedEdit.h"

#include <cstdio>

namespace kavim::batch {

namespace {

// There is one State per process, reached only through state(). The options last until the next
// configure; every other field is a per-run flag that resetRunState clears.
struct State {
    Options options;
    bool reportWritten = false;
    // messages counts noteMessage calls and questions counts noteQuestion calls; statementShown
    // compares the two.
    int messages = 0;
    int questions = 0;
    bool failure = false;
    bool usage = false;
    bool interrupted = false;
};

State &state()
{
    // A function-local static, built on the first call and shared by every later one.
    static State s;
    return s;
}

// "--name value" or "--name=value"; advances i past the value.
bool takeValue(const QStringList &args, int &i, const QString &name, QString *value, QString *error)
{
    // The inline form takes the text after the first '=', so "--set=a=b" yields "a=b" without
    // touching i.
    const QString &a = args.at(i);
    if (a.startsWith(name + QLatin1Char('='))) {
        *value = a.mid(name.size() + 1);
        return true;
    }
    // Otherwise the value is the next argument, and there must be one. For {"--home", "/p"} at i=0
    // this yields "/p" and leaves i at 1, so the caller's ++i moves past both.
    if (i + 1 >= args.size()) {
        *error = QStringLiteral("a opção %1 exige um valor").arg(name);
        return false;
    }
    *value = args.at(++i);
    return true;
}

} // namespace

const QStringList &exportFormats()
{
    static const QStringList formats = {
        QStringLiteral("pdf"),  QStringLiteral("txt"), QStringLiteral("csv"),  QStringLiteral("html"),
        QStringLiteral("xlsx"), QStringLiteral("xml"), QStringLiteral("rtf"),  QStringLiteral("ods"),
        QStringLiteral("odt"),  QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
        QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("prn"),  QStringLiteral("fp"),
    };
    return formats;
}

ParseResult parseCommandLine(const QStringList &args)
{
    ParseResult r;
    bool answerGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        QString value;
        // Matches the option alone or followed by '='. "--setx" is therefore not "--set" and ends
        // in the unknown-option error.
        auto is = [&](const char *opt) {
            const QString o = QLatin1String(opt);
            return a == o || a.startsWith(o + QLatin1Char('='));
        };
        if (is("--home")) {
            if (!takeValue(args, i, QStringLiteral("--home"), &value, &r.error))
                return r;
            // "--home=" and "--home" followed by an empty argument both reach this check.
            if (value.isEmpty()) {
                r.error = QStringLiteral("--home exige uma pasta");
                return r;
            }
            r.options.home = value;
        } else if (is("--set")) {
            if (!takeValue(args, i, QStringLiteral("--set"), &value, &r.error))
                return r;
            const int eq = value.indexOf(QLatin1Char('='));
            // A result of -1 (no '=') or 0 ("=x") is rejected. "edtPneuFim=1999" gives name
            // "edtPneuFim" and value "1999"; "x=" gives an empty value, which is accepted.
            if (eq <= 0) {
                r.error = QStringLiteral("--set exige NOME=VALOR, recebeu \"%1\"").arg(value);
                return r;
            }
            r.options.sets.append({value.left(eq), value.mid(eq + 1)});
            // Every setting goes into both lists, so plan() keeps each --set in its place among
            // the --click and --run steps.
            r.options.steps.append({Step::Set, value.left(eq), value.mid(eq + 1)});
        } else if (is("--click")) {
            if (!takeValue(args, i, QStringLiteral("--click"), &value, &r.error))
                return r;
            if (value.trimmed().isEmpty()) {
                r.error = QStringLiteral("--click exige o nome de um botão");
                return r;
            }
            r.options.steps.append({Step::Click, value.trimmed(), {}});
        } else if (a == QLatin1String("--run")) {
            r.options.steps.append({Step::Run, {}, {}});
        } else if (is("--answer")) {
            if (!takeValue(args, i, QStringLiteral("--answer"), &value, &r.error))
                return r;
            const QString v = value.toLower();
            if (v != QLatin1String("yes") && v != QLatin1String("no")) {
                r.error = QStringLiteral("--answer aceita yes ou no, recebeu \"%1\"").arg(value);
                return r;
            }
            // Each --answer overwrites the previous one, so the last one wins.
            r.options.answerYes = v == QLatin1String("yes");
            answerGiven = true;
        } else if (is("--export")) {
            if (!takeValue(args, i, QStringLiteral("--export"), &value, &r.error))
                return r;
            // The first colon splits. "pdf:C:/out/a.pdf" gives format "pdf" and file
            // "C:/out/a.pdf". "PDF" alone passes the format check as "pdf" and then fails for its
            // empty file.
            const int colon = value.indexOf(QLatin1Char(':'));
            const QString format = colon < 0 ? value.toLower() : value.left(colon).toLower();
            const QString file = colon < 0 ? QString() : value.mid(colon + 1);
            if (!exportFormats().contains(format)) {
                r.error = QStringLiteral("formato de exportação desconhecido \"%1\" (aceitos: %2)")
                              .arg(format, exportFormats().join(QLatin1Char(' ')));
                return r;
            }
            if (file.isEmpty()) {
                r.error = QStringLiteral("--export exige FORMATO:ARQUIVO");
                return r;
            }
            r.options.exportRequest = ExportRequest{format, file};
        } else if (a.startsWith(QLatin1String("--"))) {
            r.error = QStringLiteral("opção desconhecida \"%1\"").arg(a);
            return r;
        } else {
            r.options.positional.append(a);
        }
    }
    // These checks run only after every argument is read, since options may come in any order.
    bool runGiven = false;
    for (const Step &step : r.options.steps)
        runGiven = runGiven || step.kind == Step::Run;
    // At most one of these errors is set, and the --set/--answer one is checked first.
    if (!r.options.exportRequest && !r.options.hasClicks() && (!r.options.sets.isEmpty() || answerGiven))
        r.error = QStringLiteral("--set e --answer só valem com --export ou --click");
    else if (!r.options.exportRequest && runGiven)
        r.error = QStringLiteral("--run exige --export FORMATO:ARQUIVO");
    return r;
}

QList<Step> Options::plan() const
{
    // Explicit steps win whenever there are any. Otherwise the sets become Set steps in their own
    // order, so Options filled only through sets still have a plan.
    if (!steps.isEmpty())
        return steps;
    QList<Step> fromSets;
    for (const auto &set : sets)
        fromSets.append({Step::Set, set.first, set.second});
    return fromSets;
}

bool Options::hasClicks() const
{
    for (const Step &step : steps)
        if (step.kind == Step::Click)
            return true;
    return false;
}

void configure(const Options &options)
{
    // Clearing the run flags here keeps a previous run's written report or messages from counting
    // for a run under the new options.
    state().options = options;
    resetRunState();
}

const Options &options()
{
    return state().options;
}
bool isBatch(const Options &options)
{
    // A single click step makes the run a batch run even without an export.
    return options.exportRequest.has_value() || options.hasClicks();
}
bool isBatch()
{
    return isBatch(state().options);
}
std::optional<ExportRequest> exportRequest()
{
    return state().options.exportRequest;
}
bool answerYes()
{
    return state().options.answerYes;
}
void reportWritten()
{
    state().reportWritten = true;
}
bool wasReportWritten()
{
    return state().reportWritten;
}

void noteMessage(const QString &, const QString &)
{
    ++state().messages;
}
bool messageShown()
{
    return state().messages > 0;
}
int messageCount()
{
    return state().messages;
}
void noteQuestion()
{
    ++state().questions;
}
bool statementShown()
{
    // True only when messages outnumber questions. A run where every noted message was matched by
    // a noteQuestion counts as having shown no statement.
    return state().messages > state().questions;
}
void noteFailure()
{
    state().failure = true;
}

bool failureNoted()
{
    return state().failure;
}
void noteInterrupted()
{
    state().interrupted = true;
}
bool wasInterrupted()
{
    return state().interrupted;
}

void reportWithoutExport()
{
    const QByteArray line = QStringLiteral("KavimRel: o clique levou a um relatório, mas nenhum arquivo foi indicado: "
                                           "use --export FORMATO:ARQUIVO\n")
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    state().usage = true;
}
bool usageFault()
{
    return state().usage;
}

int exitStatus()
{
    // The checks are in priority order, so a written report wins over every other flag. For
    // example, a report written after a message still exits with ExitReportWritten. With nothing
    // noted at all, the result is ExitFailure.
    if (state().reportWritten)
        return ExitReportWritten;
    if (state().interrupted)
        return ExitInterrupted;
    if (state().failure)
        return ExitFailure;
    if (state().usage)
        return ExitUsage;
    if (messageShown())
        return ExitNoReport;
    return ExitFailure;
}

int exitStatusAfterClicks()
{
    if (state().reportWritten)
        return ExitReportWritten;
    if (state().interrupted)
        return ExitInterrupted;
    if (state().failure)
        return ExitFailure;
    if (state().usage)
        return ExitUsage;
    // Unlike exitStatus, this uses messages beyond the questions rather than any message.
    if (statementShown())
        return ExitNoReport;
    // With no flag set and no such statement, clicks end with ExitReportWritten even though
    // nothing was written.
    return ExitReportWritten;
}

void resetRunState()
{
    state().reportWritten = false;
    state().messages = 0;
    state().questions = 0;
    state().failure = false;
    state().usage = false;
    state().interrupted = false;
}

// ---- Setting controls -------------------------------------------------------------------

namespace {

void settle()
{
    // Runs queued events for at most 50 ms, so focus changes, exit checks and validations
    // triggered by the last step finish before the next step starts.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void sendKey(QWidget *target, int key, const QString &text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Press and release are delivered synchronously, and the text carries the character itself.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &release);
}

void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        // For a printable ASCII character the key code is its upper case. 'a' becomes 0x41, which
        // is Qt::Key_A, with text "a". 'ç' keeps Qt::Key_unknown and relies on its text alone.
        int key = Qt::Key_unknown;
        const QChar u = c.toUpper();
        if (u.unicode() >= 0x20 && u.unicode() < 0x7f)
            key = u.unicode();
        sendKey(target, key, QString(c));
    }
}

void focusControl(QWidget *window, QWidget *control)
{
    if (!window->isVisible())
        window->show();
    // Qt gives focus to a widget in an inactive window only when that window becomes active.
    // Activating the window first makes the setFocus below deliver the control's entry behaviour
    // now. TabFocusReason presents the entry as a Tab would.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    settle();
    control->setFocus(Qt::TabFocusReason);
    settle();
}

// Leaves the control as a user who clicks elsewhere does: its focus is taken away, so that
// its exit checks run, and no other control receives it (a Tab would enter the next control
// in the window's order, whose own entry and exit behaviour would then run on a control the
// command line never named: a shared date pair's initial date moving the final one).
void leaveControl(QWidget *control)
{
    QWidget *focused = QApplication::focusWidget();
    (focused ? focused : control)->clearFocus();
    settle();
}

QString plainCaption(QString s)
{
    // "&Faturados " becomes "Faturados". Every '&' is removed, so shortcut markers never block a
    // match.
    s.remove(QLatin1Char('&'));
    return s.trimmed();
}

SetResult invalid(const QString &name, const QString &value, const QString &why)
{
    return {SetOutcome::InvalidValue,
            QStringLiteral("o controle %1 não aceita o valor \"%2\": %3").arg(name, value, why)};
}

std::optional<int> indexValue(const QString &value)
{
    bool ok = false;
    // The value is trimmed first: " 2 " gives 2, while "2a" and "" give nothing.
    const int n = value.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

SetResult chooseRadio(QWidget *window, const QString &name, const QList<QAbstractButton *> &items, const QString &value)
{
    QAbstractButton *target = nullptr;
    // A value that parses as an integer is always taken as an index, so a caption made only of
    // digits cannot be chosen by its text. For example, "3" picks the fourth item.
    if (const auto idx = indexValue(value)) {
        if (*idx < 0 || *idx >= items.size())
            return invalid(name, value, QStringLiteral("o grupo tem %1 itens").arg(items.size()));
        target = items.at(*idx);
    } else {
        for (auto *b : items)
            if (plainCaption(b->text()) == plainCaption(value)) {
                target = b;
                break;
            }
        // An exact caption match is preferred; a case-insensitive match is tried only when none
        // exists.
        if (!target)
            for (auto *b : items)
                if (plainCaption(b->text()).compare(plainCaption(value), Qt::CaseInsensitive) == 0) {
                    target = b;
                    break;
                }
        if (!target)
            return invalid(name, value, QStringLiteral("nenhum item tem esse texto"));
    }
    if (!target->isEnabled())
        return invalid(name, value, QStringLiteral("o item está desabilitado"));
    focusControl(window, target);
    // Clicking only an unchecked item means choosing the current item sends no click.
    if (!target->isChecked())
        target->click();
    settle();
    leaveControl(target);
    return {};
}

QWidget *findControl(QWidget *window, const QString &name)
{
    // Search order: the window itself, an exact name among its descendants, then the first
    // case-insensitive match.
    if (window->objectName() == name)
        return window;
    if (auto *w = window->findChild<QWidget *>(name))
        return w;
    const auto all = window->findChildren<QWidget *>();
    for (auto *w : all)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QButtonGroup *findButtonGroup(QWidget *window, const QString &name)
{
    const auto groups = window->findChildren<QButtonGroup *>();
    for (auto *g : groups)
        if (g->objectName() == name)
            return g;
    for (auto *g : groups)
        if (g->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return g;
    return nullptr;
}

} // namespace

SetResult applySetting(QWidget *window, const QString &name, const QString &value)
{
    if (!window)
        return {SetOutcome::UnknownControl, QStringLiteral("nenhuma janela aberta")};

    // QButtonGroup is not a widget, so findControl could not find it. A group is therefore looked
    // up first and wins over a widget of the same name.
    if (auto *group = findButtonGroup(window, name))
        return chooseRadio(window, name, group->buttons(), value);

    QWidget *control = findControl(window, name);
    if (!control)
        return {SetOutcome::UnknownControl,
                QStringLiteral("a janela %1 não tem o controle %2").arg(window->objectName(), name)};
    if (!control->isEnabled())
        return invalid(name, value, QStringLiteral("o controle está desabilitado"));

    // QDateTimeEdit derives from QAbstractSpinBox, so this test must come before the spin-box
    // branch, or dates would be typed key by key.
    if (auto *date = qobject_cast<QDateTimeEdit *>(control)) {
        QDate d;
        // An empty date is allowed only when the edit shows special value text. Qt shows that text
        // at the minimum date, so minimumDate stands for a blank.
        if (value.trimmed().isEmpty()) {
            if (date->specialValueText().isEmpty())
                return invalid(name, value, QStringLiteral("data vazia"));
            d = date->minimumDate();
        } else {
            // "1/2/2024" fails the first format and parses with the second, giving 1 February
            // 2024.
            d = QDate::fromString(value.trimmed(), QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                d = QDate::fromString(value.trimmed(), QStringLiteral("d/M/yyyy"));
            if (!d.isValid())
                return invalid(name, value, QStringLiteral("data no formato dd/mm/aaaa esperada"));
        }
        focusControl(window, date);
        date->setDate(d);
        settle();
        leaveControl(date);
        return {};
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        focusControl(window, spin);
        // The value is typed over the selection rather than set, so the spin box's own key
        // handling judges each character.
        spin->selectAll();
        typeText(spin, value);
        settle();
        leaveControl(spin);
        return {};
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        if (edit->isReadOnly())
            return invalid(name, value, QStringLiteral("o campo é somente leitura"));
        focusControl(window, edit);
        edit->selectAll();
        // Backspace first, as a user would clear the field, so the edit's key handling sees the
        // removal.
        if (!edit->text().isEmpty())
            sendKey(edit, Qt::Key_Backspace);
        edit->selectAll();
        if (!edit->text().isEmpty())
            edit->clear(); // a mask keeps its literals after Backspace: start from an empty field
        // Entered at once, with the checks of typing it key by key (key filter, mask,
        // validator, maximum length): a key typing would refuse is dropped.
        QString dropped;
        QString entered;
        if (auto *masked = qobject_cast<widgets::MaskedEdit *>(edit)) {
            entered = masked->typedText(value, &dropped);
        } else if (edit->inputMask().isEmpty()) {
            // Each character is tried against the text built so far. With maxLength 3 and value
            // "12345", entered becomes "123" and dropped becomes "45". A validator's Intermediate
            // answer is accepted; only Invalid drops the character.
            for (const QChar c : value) {
                QString next = entered + c;
                int pos = int(next.size());
                if (next.size() > edit->maxLength() ||
                    (edit->validator() && edit->validator()->validate(next, pos) == QValidator::Invalid))
                    dropped += c;
                else
                    entered = std::move(next);
            }
        } else {
            // Qt's own input masks: typed key by key.
            for (const QChar c : value) {
                const QString before = edit->text();
                const int cursor = edit->cursorPosition();
                typeText(edit, QString(c));
                // If neither the text nor the cursor moved, the mask refused the key.
                if (edit->text() == before && edit->cursorPosition() == cursor)
                    dropped += c;
            }
            // The typed result is taken and the field cleared, so the insert below reaches it as
            // one change.
            entered = edit->text();
            edit->clear();
        }
        edit->insert(entered); // one change: textEdited and textChanged as for typing
        settle();
        // Keys dropped while the edit still shows exactly the value given lost nothing: a date
        // typed with its slashes into an edit that puts the slashes in by itself.
        if (!dropped.isEmpty() && edit->text() != value)
            return {SetOutcome::Rejected,
                    QStringLiteral("o controle %1 recusou os caracteres \"%2\" de \"%3\"").arg(name, dropped, value)};
        leaveControl(edit);
        return {};
    }
    if (auto *check = qobject_cast<QCheckBox *>(control)) {
        const QString v = value.trimmed().toLower();
        bool on;
        // Only "1", "true", "0" and "false" are accepted, in any case; "yes" is invalid.
        if (v == QLatin1String("1") || v == QLatin1String("true"))
            on = true;
        else if (v == QLatin1String("0") || v == QLatin1String("false"))
            on = false;
        else
            return invalid(name, value, QStringLiteral("caixa de marcação aceita 0 ou 1"));
        focusControl(window, check);
        // The box is clicked only when its state must change, so toggled and clicked fire as they
        // would for a user.
        if (check->isChecked() != on)
            check->click();
        settle();
        leaveControl(check);
        return {};
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        int idx = combo->findText(value, Qt::MatchExactly);
        if (idx < 0)
            idx = combo->findText(value, Qt::MatchFixedString); // case-insensitive
        if (idx < 0) {
            if (const auto n = indexValue(value); n && *n >= 0 && *n < combo->count())
                idx = *n;
        }
        // An editable combo takes any unmatched text as typed content instead.
        if (idx < 0 && !combo->isEditable())
            return invalid(name, value, QStringLiteral("não é um item nem um índice da lista"));
        focusControl(window, combo);
        if (idx >= 0)
            combo->setCurrentIndex(idx);
        else
            combo->setEditText(value);
        settle();
        leaveControl(combo);
        return {};
    }
    if (auto *radio = qobject_cast<QRadioButton *>(control)) {
        const QString v = value.trimmed();
        // Only an empty value or "1" is accepted: a lone radio button can be turned on, never off.
        if (!v.isEmpty() && v != QLatin1String("1"))
            return invalid(name, value, QStringLiteral("botão de opção aceita 1"));
        // Index 0 of a one-item list is the radio itself.
        return chooseRadio(window, name, {radio}, QStringLiteral("0"));
    }
    // A radio group: a widget that holds radio buttons.
    const auto radios = control->findChildren<QRadioButton *>();
    if (!radios.isEmpty()) {
        QList<QAbstractButton *> items;
        for (auto *r : radios)
            items.append(r);
        return chooseRadio(window, name, items, value);
    }
    return invalid(name, value,
                   QStringLiteral("%1 não recebe valores").arg(QLatin1String(control->metaObject()->className())));
}

SetResult applySettings(QWidget *window, const QList<QPair<QString, QString>> &sets)
{
    for (const auto &s : sets) {
        // A setting that applies but makes the window note a message, such as a refused value,
        // also stops the sequence.
        const int before = messageCount();
        SetResult r = applySetting(window, s.first, s.second);
        if (r.outcome != SetOutcome::Applied)
            return r;
        if (messageCount() > before)
            return {SetOutcome::Rejected,
                    QStringLiteral("a janela recusou o valor \"%2\" de %1 (a mensagem acima)").arg(s.first, s.second)};
    }
    return {};
}

ButtonTarget findButton(QWidget *window, const QString &name)
{
    ButtonTarget t;
    if (!window)
        return t;
    const auto buttons = window->findChildren<QAbstractButton *>();
    const auto actions = window->findChildren<QAction *>();
    // Case-sensitive matching is tried before case-insensitive, and within each pass buttons come
    // before actions. An exact action name therefore beats a case-insensitive button name.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (auto *b : buttons)
            if (b->objectName().compare(name, cs) == 0) {
                t.button = b;
                return t;
            }
        for (auto *a : actions)
            if (a->objectName().compare(name, cs) == 0) {
                t.action = a;
                return t;
            }
    }
    return t;
}

SetResult leaveFocusedControl(QWidget *window, QWidget *button)
{
    QWidget *focused = QApplication::focusWidget();
    // There is nothing to leave when no widget has focus, when the button already has it, or when
    // the focused widget is outside this window.
    if (!focused || focused == button || !window->isAncestorOf(focused))
        return {};
    const int before = messageCount();
    // A click takes the focus to a button that accepts it; otherwise the edit just loses it.
    if (button && button->isEnabled() && button->isVisible() && (button->focusPolicy() & Qt::ClickFocus))
        button->setFocus(Qt::MouseFocusReason);
    // If the focus stayed put, clearing it still runs the edit's exit checks.
    if (QApplication::focusWidget() == focused)
        focused->clearFocus();
    settle();
    // A message noted while leaving means the field refused its value, so the click does not
    // happen.
    if (messageCount() > before)
        return {SetOutcome::Rejected,
                QStringLiteral("a janela recusou o valor de %1 ao sair do campo (a mensagem acima)")
                    .arg(focused->objectName())};
    return {};
}

SetResult press(QWidget *window, const ButtonTarget &target)
{
    if (!target)
        return {SetOutcome::UnknownControl, QStringLiteral("nenhum botão")};
    const QString name = target.button ? target.button->objectName() : target.action->objectName();
    if (target.button) {
        if (!target.button->isEnabled())
            return {SetOutcome::InvalidValue, QStringLiteral("o botão %1 está desabilitado").arg(name)};
        // The test is relative to the window, so a button hidden within it is refused even while
        // the window itself is not shown.
        if (!target.button->isVisibleTo(window))
            return {SetOutcome::InvalidValue, QStringLiteral("o botão %1 está oculto").arg(name)};
    } else {
        if (!target.action->isEnabled())
            return {SetOutcome::InvalidValue, QStringLiteral("a ação %1 está desabilitada").arg(name)};
        if (!target.action->isVisible())
            return {SetOutcome::InvalidValue, QStringLiteral("a ação %1 está oculta").arg(name)};
    }
    SetResult left = leaveFocusedControl(window, target.button);
    if (left.outcome != SetOutcome::Applied)
        return left;
    // The exit check may have changed what the button allows.
    if (target.button ? !target.button->isEnabled() : !target.action->isEnabled())
        return {SetOutcome::InvalidValue, QStringLiteral("o botão %1 ficou desabilitado").arg(name)};
    if (target.button)
        target.button->click();
    else
        target.action->trigger();
    // Events run after the click, but press does not count the messages the click raises; those
    // stay in the state for the exit status.
    settle();
    return {};
}

} // namespace kavim::batch
