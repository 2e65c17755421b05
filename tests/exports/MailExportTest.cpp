// The e-mail export against a small SMTP sink on 127.0.0.1 that this test starts: the
// message arrives with its headers and the export attached; bad input and a silent or
// absent server are reported, never taken for a success.

#include "ListingFixture.h"

#include "TestSupport.h"
#include "platform/report/exporters/MailExport.h"

#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace kavim::report;
using namespace kavim::report::exporters;
using namespace kavim::test;

namespace {

// Accepts one connection and speaks enough SMTP to take one message (or stays silent).
class SmtpSink {
public:
    // Starts the sink thread and blocks until that thread reports the port it bound. A port of 0
    // means listen failed, which callers check before use.
    explicit SmtpSink(bool silent = false)
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        // The promise is moved into the lambda, which makes it mutable, so only the sink thread
        // sets it; run receives it by reference.
        m_thread = std::thread([this, silent, p = std::move(port)]() mutable { run(silent, p); });
        m_port = ready.get();
    }
    // Joining here makes destruction wait until the conversation ends or the 20-second waits
    // inside run expire.
    ~SmtpSink() { m_thread.join(); }
    quint16 port() const { return m_port; }
    // The whole conversation as received (after the thread ends).
    QByteArray received()
    {
        // Joining first makes reading m_received safe once the thread has finished. The empty
        // thread put back gives the destructor's join a joinable thread, because a thread that has
        // already been joined cannot be joined again.
        m_thread.join();
        m_thread = std::thread([] {});
        return m_received;
    }

private:
    void run(bool silent, std::promise<quint16> &port)
    {
        QTcpServer server;
        // Listening on port 0 lets the system pick a free port on the loopback address.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            port.set_value(0);
            return;
        }
        port.set_value(server.serverPort());
        if (!server.waitForNewConnection(20000))
            return;
        QTcpSocket *s = server.nextPendingConnection();
        // The silent sink accepts the connection but never sends the greeting, holding the socket
        // until the client hangs up or 20 seconds pass. The client's own time-out therefore has to
        // end the attempt.
        if (silent) {
            s->waitForDisconnected(20000);
            return;
        }
        auto say = [&](const char *line) {
            s->write(line);
            s->waitForBytesWritten(5000);
        };
        say("220 sink ESMTP\r\n");
        QByteArray buffer;
        bool inData = false;
        // Keeps reading while the peer is connected, and also while bytes remain after the peer
        // has closed.
        while (s->state() == QAbstractSocket::ConnectedState || s->bytesAvailable()) {
            if (!s->bytesAvailable() && !s->waitForReadyRead(20000))
                break;
            buffer += s->readAll();
            while (true) {
                // In DATA mode the message ends at CRLF.CRLF. The stored text keeps the last CRLF
                // and drops the dot line, and the loop continues because a command can follow in
                // the same buffer. For example, "abc\r\n.\r\nQUIT\r\n" gives end 3, stores
                // "abc\r\n" and leaves "QUIT\r\n" to parse.
                if (inData) {
                    const qsizetype end = buffer.indexOf("\r\n.\r\n");
                    if (end < 0)
                        break;
                    m_received += buffer.left(end + 2);
                    buffer.remove(0, end + 5);
                    inData = false;
                    say("250 queued\r\n");
                    continue;
                }
                const qsizetype nl = buffer.indexOf("\r\n");
                if (nl < 0)
                    break;
                const QByteArray line = buffer.left(nl);
                buffer.remove(0, nl + 2);
                m_received += line + "\r\n";
                // Only the first four letters, upper-cased, choose the reply. Every other command,
                // MAIL FROM and RCPT TO included, falls through to 250.
                const QByteArray cmd = line.left(4).toUpper();
                if (cmd == "EHLO" || cmd == "HELO")
                    say("250 sink\r\n");
                else if (cmd == "DATA") {
                    inData = true;
                    say("354 go ahead\r\n");
                } else if (cmd == "QUIT") {
                    say("221 bye\r\n");
                    s->disconnectFromHost();
                    return;
                } else
                    say("250 ok\r\n");
            }
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
    QByteArray m_received;
};

// Points at the local sink with a 10-second time-out. The error cases override the port, the
// time-out or the server as they need.
MailSettings sinkSettings(quint16 port)
{
    MailSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = port;
    s.sender = QStringLiteral("relatorios@recapadora.example");
    s.timeoutSeconds = 10;
    return s;
}

} // namespace

TEST(MailExport, MessageArrivesWithTheExportAttached)
{
    const PreparedReport report = prepareListing(30);
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0);
    MailMessage msg;
    msg.to = QStringLiteral("gerente@recapadora.example; escritorio@recapadora.example");
    msg.subject = QStringLiteral("Listagem de Clientes - março");
    msg.text = QStringLiteral("Segue a listagem.");
    // Success is an empty string; any failure comes back as a message, which the assertion prints.
    const QString error = mailReport(report, QStringLiteral("xlsx"), sinkSettings(sink.port()), msg);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Waits for the sink thread, which ends once the client sends QUIT or the sink's reads time
    // out.
    const QByteArray got = sink.received();
    EXPECT_TRUE(got.contains("MAIL FROM:<relatorios@recapadora.example>")) << got.left(400).toStdString();
    EXPECT_TRUE(got.contains("RCPT TO:<gerente@recapadora.example>"));
    EXPECT_TRUE(got.contains("RCPT TO:<escritorio@recapadora.example>"));
    // A non-ASCII subject must travel as a UTF-8 Base64 encoded word.
    EXPECT_TRUE(got.contains("Subject: =?UTF-8?B?" +
                             QStringLiteral("Listagem de Clientes - março").toUtf8().toBase64() + "?="));
    EXPECT_TRUE(got.contains("filename=\"relatorio.xlsx\""));
    // The attachment decodes to the spreadsheet (a zip holding the worksheet).
    const qsizetype at = got.indexOf("filename=\"relatorio.xlsx\"");
    // The attachment body starts after the blank line that ends its part headers and stops at the
    // next boundary line. The Base64 text between them is then decoded.
    const qsizetype start = got.indexOf("\r\n\r\n", at) + 4;
    const qsizetype end = got.indexOf("\r\n--", start);
    // If no blank line follows, indexOf returns -1 and start becomes 3, which this assertion
    // rejects.
    ASSERT_GT(start, 4);
    ASSERT_GT(end, start);
    const QByteArray attachment = QByteArray::fromBase64(got.mid(start, end - start));
    // Every zip file begins with the local file header signature "PK\x03\x04".
    EXPECT_TRUE(attachment.startsWith("PK\x03\x04"));
    EXPECT_TRUE(attachment.contains("xl/worksheets/sheet1.xml"));
}

TEST(MailExport, BadInputAndDeadServersAreReported)
{
    const PreparedReport report = prepareListing(3);
    MailMessage msg;
    msg.subject = QStringLiteral("Teste");
    msg.to = QStringLiteral("sem-arroba");
    EXPECT_EQ(mailReport(report, QStringLiteral("pdf"), sinkSettings(25), msg),
              QStringLiteral("Endereço de e-mail inválido: sem-arroba"));
    // A recipient that smuggles in CRLF plus an extra SMTP command, and below it a subject that
    // smuggles in a header line, must both be reported as errors instead of being sent.
    msg.to = QStringLiteral("a@b.example>\r\nRCPT TO:<x@y.example");
    EXPECT_FALSE(mailReport(report, QStringLiteral("pdf"), sinkSettings(25), msg).isEmpty());
    msg.to = QStringLiteral("a@b.example");
    msg.subject = QStringLiteral("linha\r\nBcc: x@y.example");
    EXPECT_FALSE(mailReport(report, QStringLiteral("pdf"), sinkSettings(25), msg).isEmpty());
    msg.subject = QStringLiteral("Teste");
    MailSettings none = sinkSettings(25);
    none.server.clear();
    EXPECT_EQ(mailReport(report, QStringLiteral("pdf"), none, msg),
              QStringLiteral("Servidor de e-mail (SMTP) não configurado"));
    {
        // A server that never answers: the time-out ends the attempt with a message.
        SmtpSink silent(true);
        MailSettings s = sinkSettings(silent.port());
        // One second keeps the silent-server case short, while the sink itself would wait 20
        // seconds before giving up.
        s.timeoutSeconds = 1;
        EXPECT_TRUE(
            mailReport(report, QStringLiteral("pdf"), s, msg).startsWith(QStringLiteral("Falha ao enviar o e-mail")));
    }
    {
        // Nobody listening.
        quint16 port;
        {
            // The probe takes a free loopback port and releases it on leaving this scope, so
            // nothing is listening on that port when mailReport connects.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        EXPECT_TRUE(mailReport(report, QStringLiteral("pdf"), sinkSettings(port), msg)
                        .startsWith(QStringLiteral("Falha ao enviar o e-mail")));
    }
}

TEST(MailExport, SettingsDefaultToPort25AndSixtySeconds)
{
    ScratchDir dir;
    const QString ini = dir.file(QStringLiteral("Kavim.ini"));
    {
        // The inner scope destroys the writer, so its values are written to the file before the
        // second QSettings reads them.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Email/Servidor"), QStringLiteral("smtp.recapadora.example"));
        s.setValue(QStringLiteral("Email/Remetente"), QStringLiteral("rel@recapadora.example"));
    }
    QSettings s(ini, QSettings::IniFormat);
    // Only server and sender exist in the file, so port, time-out and user come from the defaults
    // that load applies.
    const MailSettings m = MailSettings::load(s);
    EXPECT_EQ(m.server, QStringLiteral("smtp.recapadora.example"));
    EXPECT_EQ(m.sender, QStringLiteral("rel@recapadora.example"));
    EXPECT_EQ(m.port, 25);
    EXPECT_EQ(m.timeoutSeconds, 60);
    EXPECT_TRUE(m.user.isEmpty());
}
