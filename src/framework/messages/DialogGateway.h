#pragma once
// The one road every dialog of the program takes. In a normal run the dialog is shown
// modally. In batch mode (--export) nothing is shown: the dialog is answered at once
// (OK; questions by --answer, default yes) and written to standard error as one line
// "CAPTION: TEXT". While the program is shutting down no dialog is shown any more.

#include <QString>

class QDialog;

namespace kavim::messages {

enum class DialogKind {
    Information, // one way out: answered with okResult
    Question,    // yes or no: answered with yesResult / noResult
};

struct DialogAnswers {
    int okResult = 1;  // QDialog::Accepted
    int yesResult = 1; // QDialog::Accepted
    int noResult = 0;  // QDialog::Rejected
};

// Shows `dialog` modally (exec) and returns its result, or answers it as described above.
// `caption` and `text` are what batch mode writes; line breaks become spaces.
int execDialog(QDialog &dialog, const QString &caption, const QString &text, DialogKind kind = DialogKind::Information,
               const DialogAnswers &answers = {});

// Writes "CAPTION: TEXT" to standard error (one line) and notes the message for the
// batch exit status. Used by execDialog and by the error report.
void writeBatchLine(const QString &caption, const QString &text);

// The number of dialogs shown or answered so far (every mode), so that a caller can tell
// whether the work it called has already told the user.
int dialogCount();

// Set by the shutdown timer: dialogs asked for after this are cancelled, not shown.
void setShuttingDown(bool on);
bool shuttingDown();

// Batch mode only: a modal dialog that is shown without going through execDialog
// (a file dialog, a QMessageBox of a library) is written to stderr and closed at once,
// so that nothing waits for a user who is not there.
void installBatchSafetyNet();

} // namespace kavim::messages
