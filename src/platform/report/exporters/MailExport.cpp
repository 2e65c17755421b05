/*
 * Sends a prepared report by SMTP as an e-mail attachment. Settings come from the INI group
 * [Email], parseAddresses checks the addresses, and sendMail builds a libcurl MIME message over a
 * libcurl loaded on first use: a quoted-printable UTF-8 text part, plus a base64 attachment when
 * there is one. mailReport and MailExportDialog::accept both export the report into a temporary
 * directory first and then give the file's path to sendMail. The dialog runs the transfer on a
 * worker thread while a local event loop keeps its window painted. The INI path is process-wide
 * state set by setSettingsFile and read again by current on each call.
 */
#include "MailExport.h"

#include "ExportCommon.h"
#include "Exporters.h"
#include "platform/report/Export.h"
#include "platform/report/LibraryOnDemand.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kavim::report::exporters {

MailSettings MailSettings::load(QSettings &s)
{
    MailSettings m;
    // Paired with the endGroup before the return, so the caller's QSettings is left in the group
    // it was in.
    s.beginGroup(QStringLiteral("Email"));
    m.server = s.value(QStringLiteral("Servidor")).toString().trimmed();
    bool ok = false;
    // Porta=abc gives ok false, and Porta=70000 converts but fails the range check; in both cases
    // the port stays 25.
    const int port = s.value(QStringLiteral("Porta")).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        m.port = port;
    m.sender = s.value(QStringLiteral("Remetente")).toString().trimmed();
    // The flag ok is reused here, and toInt sets it again for this key.
    const int timeout = s.value(QStringLiteral("TempoLimite")).toInt(&ok);
    if (ok && timeout > 0)
        m.timeoutSeconds = timeout;
    m.user = s.value(QStringLiteral("Usuario")).toString().trimmed();
    m.requireTls = s.value(QStringLiteral("TLS"), false).toBool();
    s.endGroup();
    return m;
}

namespace {
// Function-local static holding the INI path that setSettingsFile writes and current reads; it is
// empty until setSettingsFile is called.
QString &settingsFile()
{
    static QString path;
    return path;
}
} // namespace

void MailSettings::setSettingsFile(const QString &iniPath)
{
    settingsFile() = iniPath;
}

MailSettings MailSettings::current()
{
    // With no file named, the defaults come back with an empty server, which showMailExport and
    // sendMail both reject.
    if (settingsFile().isEmpty())
        return MailSettings();
    // A fresh QSettings is made on each call, so edits to the INI file are seen by the next send.
    QSettings s(settingsFile(), QSettings::IniFormat);
    return load(s);
}

bool showMailExport(const PreparedReport &report, QWidget *parent)
{
    // The settings are read before the dialog is built, so a missing server or sender is reported
    // before the user types anything.
    const MailSettings settings = MailSettings::current();
    if (settings.server.isEmpty() || settings.sender.isEmpty()) {
        QMessageBox::warning(
            parent, QStringLiteral("Enviar por e-mail"),
            QStringLiteral(
                "Servidor de e-mail não configurado: informe Servidor e Remetente na seção [Email] do Kavim.ini"));
        return false;
    }
    MailExportDialog dialog(report, settings, parent);
    // exec returns Accepted only after MailExportDialog::accept has sent the message; a failed
    // send keeps the dialog open.
    return dialog.exec() == QDialog::Accepted;
}

QStringList parseAddresses(const QString &list, QString *error)
{
    // Local part: any run without white space, '@', angle brackets, quotes or the other listed
    // separators. Domain: letters, digits, dots and hyphens only. Since neither part can hold CR,
    // LF or '>', the addresses can be placed into SMTP commands and headers as they are.
    static const QRegularExpression address(QStringLiteral("^[^\\s@<>,;:\"()\\[\\]\\\\]+@[A-Za-z0-9.-]+$"));
    QStringList out;
    const QStringList parts = list.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
    for (QString p : parts) {
        p = p.trimmed();
        // A piece that is only spaces, such as one after a trailing "; ", is skipped rather than
        // rejected.
        if (p.isEmpty())
            continue;
        if (!address.match(p).hasMatch()) {
            if (error)
                *error = QStringLiteral("Endereço de e-mail inválido: %1").arg(p);
            return {};
        }
        out << p;
    }
    // A list with no addresses at all also yields an error message; on success error is left
    // untouched.
    if (out.isEmpty() && error)
        *error = QStringLiteral("Informe o destinatário do e-mail");
    return out;
}

namespace {

// libcurl is loaded when the first message is sent, not when the program starts: it brings
// some thirty libraries (TLS, Kerberos, LDAP ...) that every start would otherwise pay for.
struct CurlApi {
    // Each pointer has the exact type of the libcurl function it is resolved to, so calls made
    // through it are type-checked against curl.h.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_mime_init) mime_init = nullptr;
    decltype(&curl_mime_addpart) mime_addpart = nullptr;
    decltype(&curl_mime_data) mime_data = nullptr;
    decltype(&curl_mime_filedata) mime_filedata = nullptr;
    decltype(&curl_mime_filename) mime_filename = nullptr;
    decltype(&curl_mime_type) mime_type = nullptr;
    decltype(&curl_mime_encoder) mime_encoder = nullptr;
    decltype(&curl_mime_free) mime_free = nullptr;
    // Non-empty when any symbol failed to resolve; sendMail checks it before using any pointer.
    QString error; // why the library could not be used
};

const CurlApi &curlApi()
{
    // Initialised once, on first use, and kept for the program's lifetime; a library that failed
    // to load is not tried again, and its error is returned on every later send.
    static const CurlApi api = [] {
        CurlApi a;
        LibraryOnDemand lib(QStringLiteral("curl"), 4, QStringLiteral("envio de e-mail (libcurl)"));
        lib.resolve(a.global_init, "curl_global_init");
        lib.resolve(a.easy_init, "curl_easy_init");
        lib.resolve(a.easy_setopt, "curl_easy_setopt");
        lib.resolve(a.easy_perform, "curl_easy_perform");
        lib.resolve(a.easy_strerror, "curl_easy_strerror");
        lib.resolve(a.easy_cleanup, "curl_easy_cleanup");
        lib.resolve(a.slist_append, "curl_slist_append");
        lib.resolve(a.slist_free_all, "curl_slist_free_all");
        lib.resolve(a.mime_init, "curl_mime_init");
        lib.resolve(a.mime_addpart, "curl_mime_addpart");
        lib.resolve(a.mime_data, "curl_mime_data");
        lib.resolve(a.mime_filedata, "curl_mime_filedata");
        lib.resolve(a.mime_filename, "curl_mime_filename");
        lib.resolve(a.mime_type, "curl_mime_type");
        lib.resolve(a.mime_encoder, "curl_mime_encoder");
        lib.resolve(a.mime_free, "curl_mime_free");
        a.error = lib.error();
        // On failure global_init is skipped, so nothing in the library runs when any symbol is
        // missing.
        if (!a.error.isEmpty())
            return a;
        a.global_init(CURL_GLOBAL_DEFAULT); // once, before any other thread may use it
        return a;
    }();
    return api;
}

// RFC 2047 encoded word for a header text outside ASCII.
QByteArray headerText(const QString &text)
{
    // Text made only of ASCII passes through unchanged. Otherwise the whole text becomes one
    // base64 encoded word, so a subject such as "Relatório" is sent as =?UTF-8?B?...?=.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray mimeType(const QString &fileName)
{
    // The lookup uses the lower-cased suffix of the name the recipient sees, so "relatorio.XLSX"
    // finds the xlsx entry. Unknown suffixes fall back to application/octet-stream.
    const QString s = QFileInfo(fileName).suffix().toLower();
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {QStringLiteral("xml"), "application/xml"},
        {QStringLiteral("rtf"), "application/rtf"},
        {QStringLiteral("ods"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("odt"), "application/vnd.oasis.opendocument.text"},
        {QStringLiteral("html"), "text/html"},
        {QStringLiteral("csv"), "text/csv"},
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("tif"), "image/tiff"},
        {QStringLiteral("gif"), "image/gif"},
    };
    return types.value(s, "application/octet-stream");
}

} // namespace

// Checks everything it can before loading libcurl, so bad settings or addresses are reported even
// where the library is absent. Each check returns its own message, and nothing is sent.
QString sendMail(const MailSettings &settings, const MailMessage &message, const QString &password)
{
    if (settings.server.isEmpty())
        return QStringLiteral("Servidor de e-mail (SMTP) não configurado");
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (!host.match(settings.server).hasMatch())
        return QStringLiteral("Servidor de e-mail inválido: %1").arg(settings.server);
    QString error;
    const QStringList from = parseAddresses(settings.sender, &error);
    // Exactly one sender is required, so "a@x; b@y" is rejected as invalid even though both
    // addresses parse.
    if (from.size() != 1)
        return settings.sender.isEmpty() ? QStringLiteral("Remetente do e-mail não configurado")
                                         : QStringLiteral("Remetente do e-mail inválido: %1").arg(settings.sender);
    const QStringList to = parseAddresses(message.to, &error);
    if (to.isEmpty())
        return error;
    // A line break in the subject would start a new header line, so such a subject is refused.
    if (message.subject.contains(u'\r') || message.subject.contains(u'\n'))
        return QStringLiteral("O assunto do e-mail não pode ter quebras de linha");
    // Checked here so that a file missing from disk gives a clear message instead of a transfer
    // error.
    if (!message.attachmentPath.isEmpty() && !QFileInfo::exists(message.attachmentPath))
        return QStringLiteral("Anexo não encontrado: %1").arg(message.attachmentPath);

    const CurlApi &api = curlApi();
    if (!api.error.isEmpty())
        return api.error;
    CURL *curl = api.easy_init();
    if (!curl)
        return QStringLiteral("Não foi possível iniciar o envio de e-mail");
    // libcurl writes its detailed failure text into errbuf. The buffer is local to this function,
    // so it outlives easy_perform.
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(settings.server).arg(settings.port).toUtf8();
    const QByteArray mailFrom = '<' + from.first().toUtf8() + '>';
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    api.easy_setopt(curl, CURLOPT_URL, url.constData());
    api.easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    // The same limit bounds both the connection and the whole transfer.
    api.easy_setopt(curl, CURLOPT_TIMEOUT, long(settings.timeoutSeconds));
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings.timeoutSeconds));
    // Keeps libcurl from using signals, since the dialog runs this transfer on a worker thread.
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Declared at function scope so the buffers given to easy_setopt still exist when easy_perform
    // runs.
    const QByteArray user = settings.user.toUtf8(), pass = password.toUtf8();
    if (!settings.user.isEmpty()) {
        // Credentials never travel in the clear.
        api.easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        api.easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        api.easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    } else {
        // Without a user, TLS is required only when TLS=true in the settings. Otherwise TLS is
        // attempted, and the message is sent without it if the server does not offer it.
        api.easy_setopt(curl, CURLOPT_USE_SSL, long(settings.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    }
    // Envelope recipients, one per address in angle brackets; the To header below shows the same
    // list.
    struct curl_slist *rcpt = nullptr;
    for (const QString &a : to)
        rcpt = api.slist_append(rcpt, ('<' + a.toUtf8() + '>').constData());
    api.easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);

    struct curl_slist *headers = nullptr;
    // Date, From, To and Subject are supplied as custom headers. From and To reuse the checked
    // addresses, and Subject has already been checked for line breaks.
    const QByteArray date = "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
    const QByteArray fromH = "From: " + from.first().toUtf8();
    const QByteArray toH = "To: " + to.join(QStringLiteral(", ")).toUtf8();
    const QByteArray subjectH = "Subject: " + headerText(message.subject);
    for (const QByteArray *h : {&date, &fromH, &toH, &subjectH})
        headers = api.slist_append(headers, h->constData());
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    // The message is multipart. The first part is the text, and a second part, added only when
    // there is an attachment, is the file named by its path.
    curl_mime *mime = api.mime_init(curl);
    curl_mimepart *part = api.mime_addpart(mime);
    const QByteArray body = message.text.toUtf8();
    api.mime_data(part, body.constData(), size_t(body.size()));
    api.mime_type(part, "text/plain; charset=UTF-8");
    // Quoted-printable keeps accented text in 7-bit form on the wire.
    api.mime_encoder(part, "quoted-printable");
    if (!message.attachmentPath.isEmpty()) {
        part = api.mime_addpart(mime);
        // encodeName gives the path in the file-system encoding used to open the file.
        const QByteArray file = QFile::encodeName(message.attachmentPath);
        // The name shown falls back to the file's own name when attachmentName is empty; this name
        // also selects the MIME type.
        const QString shown =
            message.attachmentName.isEmpty() ? QFileInfo(message.attachmentPath).fileName() : message.attachmentName;
        api.mime_filedata(part, file.constData());
        api.mime_filename(part, shown.toUtf8().constData());
        api.mime_type(part, mimeType(shown).constData());
        api.mime_encoder(part, "base64");
    }
    api.easy_setopt(curl, CURLOPT_MIMEPOST, mime);

    // Blocking call. Every option string, list and buffer set above must still exist when it runs.
    const CURLcode rc = api.easy_perform(curl);
    QString result;
    // Uses the detailed errbuf text when libcurl filled it, and the generic text for the code
    // otherwise.
    if (rc != CURLE_OK)
        result = QStringLiteral("Falha ao enviar o e-mail por %1:%2: %3")
                     .arg(settings.server)
                     .arg(settings.port)
                     .arg(QString::fromUtf8(errbuf[0] ? errbuf : api.easy_strerror(rc)));
    // Reached on both success and failure, so the MIME tree, both lists and the handle are
    // released after every transfer.
    api.mime_free(mime);
    api.slist_free_all(headers);
    api.slist_free_all(rcpt);
    api.easy_cleanup(curl);
    return result;
}

// The same steps as the dialog, without a window or a thread. Recipients are checked first, so a
// bad address costs no export. The export goes into a temporary directory, which QTemporaryDir
// removes when this function returns, after sendMail has finished with the file.
QString mailReport(const PreparedReport &report, const QString &format, const MailSettings &settings,
                   MailMessage message, const QString &password)
{
    QString error;
    if (parseAddresses(message.to, &error).isEmpty())
        return error;
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("Não foi possível criar a pasta temporária: %1").arg(dir.errorString());
    // The format id is mapped to its file suffix through formats(); an id with no entry there is
    // used as the suffix itself.
    QString suffix = format.toLower();
    for (const ExportFormat &f : formats())
        if (f.id == suffix)
            suffix = f.suffix;
    const QString name = QStringLiteral("relatorio.") + suffix;
    const QString path = dir.filePath(name);
    if (!exportReport(report, format, path, &error))
        return error;
    message.attachmentPath = path;
    message.attachmentName = name;
    return sendMail(settings, message, password);
}

// Builds a form whose format combo stores each export's id as item data; accept reads that id back
// to choose the exporter.
MailExportDialog::MailExportDialog(const PreparedReport &report, const MailSettings &settings, QWidget *parent)
    : QDialog(parent), m_report(report), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Enviar por e-mail"));
    auto *form = new QFormLayout(this);
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("edtPara"));
    // The subject starts as the report's title.
    m_subject = new QLineEdit(report.title, this);
    m_subject->setObjectName(QStringLiteral("edtAssunto"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("memTexto"));
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cmbFormato"));
    // PDF, CSV and text are added apart from formats(). PDF comes first, so it is the choice shown
    // when the dialog opens.
    m_format->addItem(QStringLiteral("Documento PDF"), QStringLiteral("pdf"));
    for (const ExportFormat &f : formats())
        m_format->addItem(f.caption, f.id);
    m_format->addItem(QStringLiteral("Arquivo CSV"), QStringLiteral("csv"));
    m_format->addItem(QStringLiteral("Arquivo texto"), QStringLiteral("txt"));
    form->addRow(QStringLiteral("Para:"), m_to);
    form->addRow(QStringLiteral("Assunto:"), m_subject);
    form->addRow(QStringLiteral("Texto:"), m_text);
    form->addRow(QStringLiteral("Anexar como:"), m_format);
    // The password field exists only when a user is configured; accept treats a null m_password as
    // an empty password.
    if (!settings.user.isEmpty()) {
        m_password = new QLineEdit(this);
        m_password->setObjectName(QStringLiteral("edtSenha"));
        m_password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Senha de %1:").arg(settings.user), m_password);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Enviar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MailExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Keeps the dialog open on any failure, storing the message in m_error and showing a warning; only
// a successful send reaches QDialog::accept.
void MailExportDialog::accept()
{
    QString error;
    // Recipients are checked before the export, so a mistyped address costs no export.
    if (parseAddresses(m_to->text(), &error).isEmpty()) {
        m_error = error;
        QMessageBox::warning(this, windowTitle(), error);
        m_to->setFocus();
        return;
    }
    MailMessage msg;
    msg.to = m_to->text();
    msg.subject = m_subject->text();
    msg.text = m_text->toPlainText();
    const QString format = m_format->currentData().toString();
    const QString password = m_password ? m_password->text() : QString();
    // The send runs beside the dialog, which stays responsive until it ends or times out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabling the dialog blocks user input, while the nested event loop below still delivers
    // paint and timer events.
    setEnabled(false);
    // Set by the worker and read by the timer on the GUI thread; it is atomic because both threads
    // use it.
    std::atomic<bool> done{false};
    QString result;
    QString exportError;
    // Exporting paints pages, so it stays on this thread; only the transfer moves.
    QTemporaryDir dir;
    QString suffix = format;
    for (const ExportFormat &f : formats())
        if (f.id == format)
            suffix = f.suffix;
    msg.attachmentName = QStringLiteral("relatorio.") + suffix;
    msg.attachmentPath = dir.filePath(msg.attachmentName);
    // When exportError is empty, the temporary-directory message is used.
    if (!dir.isValid() || !exportReport(m_report, format, msg.attachmentPath, &exportError)) {
        result = exportError.isEmpty() ? QStringLiteral("Não foi possível criar a pasta temporária") : exportError;
    } else {
        // The worker captures by reference. msg, password, result, done and m_settings all outlive
        // it, because join runs before this block ends.
        std::thread worker([&] {
            result = sendMail(m_settings, msg, password);
            done = true;
        });
        QEventLoop loop;
        QTimer poll;
        // The timer polls every 50 ms because the worker has no event loop of its own to signal
        // through. The loop quits on the first tick after done is set, at most about 50 ms after
        // the send ends.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(50);
        loop.exec();
        // The loop quits only after done is set, which the worker does as its last step, so join
        // waits no more than the worker's return.
        worker.join();
    }
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Empty on success, so lastError() reads empty after a send that worked.
    m_error = result;
    if (!result.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), result);
        return;
    }
    QDialog::accept();
}

} // namespace kavim::report::exporters
