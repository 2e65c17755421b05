#pragma once
// Batch mode: the program runs one report window without a display, applies the
// control values given on the command line, presses the window's buttons and writes
// the report to a file instead of showing the preview.
//
//   KavimRel NUMBER [ARG2 [ARG3 [ARG4]]] [--home DIR] [--set NAME=VALUE]... [--click NAME]...
//            [--run] [--answer yes|no] [--export FORMAT:FILE]
//
// --set and --click are carried out in the order given. The run button is pressed at the
// end when no --click was given; with clicks, only where --run stands.
//
// Exit status of a batch run:
//   0  a report was written (or, for clicks, the buttons did their work without a message)
//   1  any other failure
//   2  usage error: unknown number, control, button, value or format, a bad command line,
//      a value the window rejected or changed with a message, a disabled or hidden button
//   3  the run ended with the window's message and no report
//   4  the report number is valid but its window is not part of this build
//   5  interrupted: a signal (SIGTERM, SIGINT, SIGHUP) or the system's shutdown marker ended
//      the program before a report was written

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QAction;
class QWidget;

namespace kavim::batch {

enum ExitStatus : int {
    ExitReportWritten = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitNoReport = 3,
    ExitNotAvailable = 4,
    ExitInterrupted = 5,
};

struct ExportRequest {
    QString format; // lower case, one of exportFormats()
    QString file;
};

// One --set, --click or --run, in command-line order.
struct Step {
    enum Kind { Set, Click, Run } kind = Set;
    QString name;  // control or button (empty for Run)
    QString value; // Set only
};

// Everything the command line says.
struct Options {
    QStringList positional;              // NUMBER, ARG2, ARG3, ARG4 (as given, possibly fewer)
    QString home;                        // --home, empty when not given
    QList<QPair<QString, QString>> sets; // --set NAME=VALUE, in order
    QList<Step> steps;                   // every --set, --click and --run in order (empty: the sets)
    bool answerYes = true;               // --answer
    std::optional<ExportRequest> exportRequest;

    // The steps to carry out: `steps`, or the sets followed by nothing when only `sets`
    // was filled (options built by code).
    QList<Step> plan() const;
    bool hasClicks() const;
};

struct ParseResult {
    Options options;
    QString error; // empty when the command line is valid
};

// Parses the arguments (without the program name). Options may appear anywhere;
// "--opt value" and "--opt=value" are both accepted.
ParseResult parseCommandLine(const QStringList &arguments);

// The formats --export accepts.
const QStringList &exportFormats();

// Installs the options of this run (called once by the launcher; tests may call it again).
void configure(const Options &options);
const Options &options();

// True when the program runs without a display: with --export or --click.
bool isBatch();
bool isBatch(const Options &options);
// The --export request, set when the program runs with --export FORMAT:FILE.
std::optional<ExportRequest> exportRequest();
// The answer to questions (--answer, default yes).
bool answerYes();

// Called by the report run after it has written the export file.
void reportWritten();
bool wasReportWritten();

// Called by the message gateway for every dialog answered in batch mode.
void noteMessage(const QString &caption, const QString &text);
bool messageShown();
// The number of dialogs answered so far in this run, and how many of them were questions.
int messageCount();
// Called by the message gateway for a question (Yes/No) it answered.
void noteQuestion();
// True when a dialog other than an answered question was shown.
bool statementShown();
// Called by the error report (an exception or a database-driver error).
void noteFailure();
bool failureNoted();
// Called when a stop request (a signal, the shutdown marker) ended the run.
void noteInterrupted();
bool wasInterrupted();
// Called by the report run when a report is ready but the command line names no
// --export file (a --click led to a report): written on stderr, the run ends with 2.
void reportWithoutExport();
bool usageFault();

// The status a batch run ends with once its run button has been clicked:
// 0 when a report was written, 5 when it was interrupted, 1 after an error report, 3 when a
// message ended the run, otherwise 1.
int exitStatus();

// The status after the steps of a run with --click and no --run: 0 when the buttons did
// their work (a report written, or nothing but answered questions), 1 after an error
// report, 2 after a usage fault, 3 when a message ended it.
int exitStatusAfterClicks();

// Forgets the report and message state of the run (tests).
void resetRunState();

// ---- Setting controls as a user would ------------------------------------------------
//
// applySetting() finds the control named `name` (objectName) below `window`, gives it the
// focus, enters `value` and leaves it again, so that the control's own completion and
// checks run exactly as for a user who types and then leaves the control; the focus goes to
// no other control, so only the controls named run their entry and exit behaviour.
//
//   QLineEdit (and its subclasses)  the text, entered at once with the checks typing it key by
//                                  key would make (key filter, mask, validator, length)
//   QDateEdit / QDateTimeEdit      dd/mm/yyyy
//   QAbstractSpinBox (others)      the text, typed
//   QCheckBox                      0 or 1 (also "true"/"false")
//   QComboBox                      an item text, else an item index from 0
//   QRadioButton                   1 (or empty) checks it
//   radio group                    an item index from 0, or an item caption
//
// A "radio group" is a QGroupBox, or any QWidget, whose objectName is NAME and which
// holds QRadioButton children; its items are those radio buttons in the order they
// were created (child order). A QButtonGroup with objectName NAME is also a radio
// group; its items are its buttons in the order they were added.
// Window authors: give the group box of a radio group the group's name (rgOrder,
// gRadio1) and create its buttons in item order.
//
// A value the control takes only in part is refused: characters that the control's key
// filter, mask or validator dropped while it was typed (Rejected).
enum class SetOutcome { Applied, UnknownControl, InvalidValue, Rejected };
struct SetResult {
    SetOutcome outcome = SetOutcome::Applied;
    QString error; // a message for stderr when not applied
};
SetResult applySetting(QWidget *window, const QString &name, const QString &value);

// Applies every --set of `sets` in order; stops at the first one that cannot be applied.
// A value that made the window show a message (a code not found, a final code below the
// initial one, an invalid date) is Rejected: the window's message is already on stderr.
SetResult applySettings(QWidget *window, const QList<QPair<QString, QString>> &sets);

// ---- Pressing buttons ------------------------------------------------------------------
//
// The button (QAbstractButton) or action (QAction) named `name` below `window`.
struct ButtonTarget {
    QAbstractButton *button = nullptr;
    QAction *action = nullptr;
    explicit operator bool() const { return button || action; }
};
ButtonTarget findButton(QWidget *window, const QString &name);

// Presses `target` as a user's click would: the focused edit is left first, so that its
// checks run (a message then refuses the click: Rejected); a disabled or hidden button is
// refused (InvalidValue). Returns Applied once the click's work has run.
SetResult press(QWidget *window, const ButtonTarget &target);

// Leaves the focused control of `window` as a click on `button` would (its exit checks
// run). Rejected when that showed a message.
SetResult leaveFocusedControl(QWidget *window, QWidget *button);

} // namespace kavim::batch
