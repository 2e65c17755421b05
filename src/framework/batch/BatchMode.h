#pragma once
// Batch mode: the program runs one report window without a display, applies the
// control values given on the command line, clicks the window's run button and writes
// the report to a file instead of showing the preview.
//
//   KavimRel NUMBER [ARG2 [ARG3 [ARG4]]] [--home DIR] [--set NAME=VALUE]...
//            [--answer yes|no] --export FORMAT:FILE
//
// Exit status of a batch run (see exitStatus()):
//   0  a report was written
//   1  any other failure
//   2  usage error: unknown number, control, value or format, bad command line
//   3  the run ended without a report (a message was shown)
//   4  the report number is valid but its window is not part of this build

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kavim::batch {

enum ExitStatus : int {
    ExitReportWritten = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitNoReport = 3,
    ExitNotAvailable = 4,
};

struct ExportRequest {
    QString format; // lower case, one of exportFormats()
    QString file;
};

// Everything the command line says.
struct Options {
    QStringList positional;              // NUMBER, ARG2, ARG3, ARG4 (as given, possibly fewer)
    QString home;                        // --home, empty when not given
    QList<QPair<QString, QString>> sets; // --set NAME=VALUE, in order
    bool answerYes = true;               // --answer
    std::optional<ExportRequest> exportRequest;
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

// True when the program runs with --export.
bool isBatch();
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
// Called by the error report (an exception or a database-driver error).
void noteFailure();

// The status a batch run ends with once its run button has been clicked:
// 0 when a report was written, 1 after an error report, 3 when a message ended the run,
// otherwise 1.
int exitStatus();

// Forgets the report and message state of the run (tests).
void resetRunState();

// ---- Setting controls as a user would ------------------------------------------------
//
// applySetting() finds the control named `name` (objectName) below `window`, gives it the
// focus, enters `value` and leaves it again, so that the control's own completion and
// checks run exactly as for a user who types and then presses Tab.
//
//   QLineEdit (and its subclasses)  the text, typed key by key (masks and validators apply)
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
enum class SetOutcome { Applied, UnknownControl, InvalidValue };
struct SetResult {
    SetOutcome outcome = SetOutcome::Applied;
    QString error; // a message for stderr when not applied
};
SetResult applySetting(QWidget *window, const QString &name, const QString &value);

// Applies every --set of `sets` in order; stops at the first one that cannot be applied.
SetResult applySettings(QWidget *window, const QList<QPair<QString, QString>> &sets);

} // namespace kavim::batch
