/*
 * Routes dialogs through one function that counts them and, in batch mode, answers them without
 * showing anything, writing each to standard error. Two file-scope flags are shared: whether
 * shutdown has begun, and how many dialogs have been shown or answered. Dialogs run here carry a
 * marker property, so the batch safety net skips them. The safety net is an application event
 * filter; any other modal dialog that appears is written out and closed on the next event-loop
 * turn.
 */
#include "framework/messages/DialogGateway.h"

#include "framework/batch/BatchMode.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace kavim::messages {

namespace {
bool g_shuttingDown = false;
int g_dialogs = 0;

// CRLF is replaced first so a Windows line break becomes one space, not two: "a\r\nb" gives "a b".
QString oneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// Marks a dialog that the gateway handles itself, so the safety net leaves it alone.
const char *const kGatewayProperty = "_kavim_gateway";

class BatchSafetyNet : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        // Only modal dialogs that are not already passing through execDialog are handled.
        if (!dialog || !dialog->isModal() || dialog->property(kGatewayProperty).toBool())
            return false;
        QString text;
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text = box->text();
        writeBatchLine(dialog->windowTitle(), text);
        // The dialog is answered on the next event-loop turn, after its show completes; the guard
        // skips it if it was deleted meanwhile.
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(0, dialog, [guard] {
            if (!guard)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(guard.data())) {
                const auto yes = box->button(QMessageBox::Yes);
                const auto no = box->button(QMessageBox::No);
                // A Yes/No box is answered like an execDialog question; any other box gets its
                // default button, else it is rejected.
                if (yes && no) {
                    kavim::batch::noteQuestion();
                    (kavim::batch::answerYes() ? yes : no)->click();
                    return;
                }
                if (auto *def = box->defaultButton()) {
                    def->click();
                    return;
                }
            }
            guard->reject();
        });
        return false;
    }
};
} // namespace

void writeBatchLine(const QString &caption, const QString &text)
{
    // Written and flushed at once, so the line is not lost if the process ends right after.
    const QByteArray line = (oneLine(caption) + QLatin1String(": ") + oneLine(text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    // Counted here, so execDialog's batch path and the safety net both add to dialogCount.
    ++g_dialogs;
    kavim::batch::noteMessage(caption, text);
}

int execDialog(QDialog &dialog, const QString &caption, const QString &text, DialogKind kind,
               const DialogAnswers &answers)
{
    // During shutdown nothing is counted or written: a question gets its no answer, anything else
    // Rejected, whatever okResult is.
    if (g_shuttingDown)
        return kind == DialogKind::Question ? answers.noResult : QDialog::Rejected;
    if (kavim::batch::isBatch()) {
        if (kind == DialogKind::Question)
            kavim::batch::noteQuestion();
        writeBatchLine(caption, text);
        if (kind == DialogKind::Question)
            return kavim::batch::answerYes() ? answers.yesResult : answers.noResult;
        return answers.okResult;
    }
    // Set before exec, so the Show event the safety net sees already carries the marker.
    dialog.setProperty(kGatewayProperty, true);
    ++g_dialogs;
    return dialog.exec();
}

int dialogCount()
{
    return g_dialogs;
}

void setShuttingDown(bool on)
{
    g_shuttingDown = on;
}
bool shuttingDown()
{
    return g_shuttingDown;
}

void installBatchSafetyNet()
{
    // Created once and parented to the application.
    static BatchSafetyNet *net = nullptr;
    if (net || !qApp)
        return;
    net = new BatchSafetyNet(qApp);
    qApp->installEventFilter(net);
}

} // namespace kavim::messages
