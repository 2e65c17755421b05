#pragma once
// The e-mail export: the report exported in a chosen format and sent as the attachment of a
// message by SMTP (libcurl). The server, port (25), sender and time-out (60 s) come from the
// settings, group [Email] (Servidor, Porta, Remetente, TempoLimite, Usuario, TLS); the
// export's dialog asks for recipient, subject and text. A password is never stored: when a
// user is set the dialog asks for it, and it only travels over TLS.

#include "platform/report/Prepared.h"

#include <QDialog>
#include <QString>

class QSettings;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;

namespace kavim::report::exporters {

struct MailSettings {
    QString server;
    int port = 25;
    QString sender;
    int timeoutSeconds = 60;
    QString user; // empty: no authentication
    bool requireTls = false;
    // Reads group [Email] of `settings`; missing keys keep the defaults above.
    static MailSettings load(QSettings &settings);
    // The settings of the program: group [Email] of the file named by setSettingsFile().
    static MailSettings current();
    // Names the INI file the e-mail export reads its settings from (the program's Kavim.ini).
    static void setSettingsFile(const QString &iniPath);
};

struct MailMessage {
    QString to; // one or more addresses separated by ';' or ','
    QString subject;
    QString text;
    QString attachmentPath;
    QString attachmentName; // the name the recipient sees
};

// Checks an address list; returns the addresses, or an empty list and a message.
QStringList parseAddresses(const QString &list, QString *error);

// Sends the message; returns an empty string on success, else the reason in Portuguese.
QString sendMail(const MailSettings &settings, const MailMessage &message, const QString &password = QString());

// Exports `format` to a temporary file and sends it attached to `message` (whose attachment
// fields are filled here). Empty string on success.
QString mailReport(const PreparedReport &report, const QString &format, const MailSettings &settings,
                   MailMessage message, const QString &password = QString());

// The e-mail export of a preview: the dialog with the program's settings; a missing server
// is said before anything is asked. Returns true when the message was sent.
bool showMailExport(const PreparedReport &report, QWidget *parent = nullptr);

// The export's dialog: recipient, subject, text, format (and password when a user is set).
class MailExportDialog : public QDialog {
    Q_OBJECT
public:
    MailExportDialog(const PreparedReport &report, const MailSettings &settings, QWidget *parent = nullptr);
    // Error of the last attempt (empty after a successful send).
    QString lastError() const { return m_error; }

public slots:
    void accept() override;

private:
    const PreparedReport &m_report;
    MailSettings m_settings;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QComboBox *m_format = nullptr;
    QLineEdit *m_password = nullptr;
    QString m_error;
};

} // namespace kavim::report::exporters
