/*
 * Turns driver errors and exceptions into one error text and reports it. Each report first marks
 * the batch run as failed. It is then written as a batch line when running in batch mode or
 * without a widget application, and otherwise shown in a modal critical box. The terminate handler
 * and the application's notify override send escaped exceptions through the same path; the
 * terminate handler then ends the process with the failure status.
 */
#include "framework/errors/ErrorReport.h"

#include "framework/batch/BatchMode.h"
#include "framework/messages/DialogGateway.h"

#include <QMessageBox>

#include <exception>

namespace kavim::errors {

DatabaseError::DatabaseError(const QSqlError &error) : DatabaseError(driverErrorText(error)) {}

DatabaseError::DatabaseError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}

QString driverErrorText(const QSqlError &error)
{
    const QString driver = error.driverText().trimmed();
    const QString database = error.databaseText().trimmed();
    // Either text may be empty; for example, driver text "X (code 1)" with database text "X" gives
    // only the driver text, while two unrelated texts are joined on two lines.
    if (driver.isEmpty())
        return database.isEmpty() ? error.text() : database;
    if (database.isEmpty() || driver.contains(database))
        return driver;
    return driver + QLatin1Char('\n') + database;
}

void reportError(const QString &text)
{
    const QString caption = QStringLiteral("Erro");
    kavim::batch::noteFailure();
    // qobject_cast rejects a core-only application, where no message box can be built.
    if (kavim::batch::isBatch() || !qApp || !qobject_cast<QApplication *>(qApp)) {
        kavim::messages::writeBatchLine(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    kavim::messages::execDialog(box, caption, text);
}

void reportDriverError(const QSqlError &error)
{
    reportError(driverErrorText(error));
}

void reportException(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        reportError(db->text());
    else
        reportError(QString::fromLocal8Bit(e.what()));
}

namespace {
[[noreturn]] void onTerminate()
{
    QString text = QStringLiteral("Erro interno do programa.");
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const DatabaseError &e) {
            text = e.text();
        } catch (const std::exception &e) {
            text = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
    }
    kavim::messages::setShuttingDown(false);
    reportError(text);
    // std::_Exit skips static destructors and atexit handlers, since terminate can run with the
    // program in any state.
    std::_Exit(kavim::batch::ExitFailure);
}
} // namespace

void installTerminateHandler()
{
    std::set_terminate(&onTerminate);
}

KavimApplication::KavimApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KavimApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportException(e);
    } catch (...) {
        reportError(QStringLiteral("Erro interno do programa."));
    }
    // Reached only after a report; the event counts as unhandled and the event loop goes on.
    return false;
}

} // namespace kavim::errors
