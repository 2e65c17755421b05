#pragma once
// The application's one error report: unhandled exceptions and database-driver errors end
// up in a dialog with the error text (caption "Erro"), never in a silent crash. In batch
// mode the report is written to standard error as "Erro: TEXT".

#include <QApplication>
#include <QSqlError>
#include <QString>

#include <stdexcept>

namespace kavim::errors {

// A database-driver error to be thrown through the report window's code; it carries the
// driver's own text.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QSqlError &error);
    explicit DatabaseError(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The text of a driver error as the report shows it: the driver text, then the database text.
QString driverErrorText(const QSqlError &error);

// Shows the error report.
void reportError(const QString &text);
void reportDriverError(const QSqlError &error);
void reportException(const std::exception &e);

// Installs the handlers for exceptions that escape to the top (std::terminate).
void installTerminateHandler();

// The application object of KavimRel: an exception thrown from an event handler (a click,
// a timer, a key) is caught and shown by the error report; the program goes on.
class KavimApplication : public QApplication {
public:
    KavimApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kavim::errors
