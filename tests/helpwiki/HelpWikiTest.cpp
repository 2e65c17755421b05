// The help wiki window logs in by itself: tried against a small wiki served by the test on
// 127.0.0.1, whose login form records what it receives.

#include "framework/helpwiki/HelpWiki.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLibrary>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A wiki of three pages: the login page (a form with wpName, wpPassword and the button
// wpLoginattempt, posted to /entrar), the help page it returns to, and another page. A refused
// login answers with the login page again.
class LocalWiki : public QObject {
public:
    LocalWiki()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    QList<QUrlQuery> logins; // the posted forms, in order
    int pagesServed = 0;
    bool refuse = false;

private:
    static QByteArray page(const QByteArray &body)
    {
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>QELwiki</title></head><body>" + body +
               "</body></html>";
    }
    void serve(QTcpSocket *s)
    {
        QByteArray &in = m_pending[s];
        in += s->readAll();
        const int end = in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> head = in.left(end).split('\n');
        const QList<QByteArray> request = head.first().trimmed().split(' ');
        int length = 0;
        for (const QByteArray &h : head)
            if (h.toLower().startsWith("content-length:"))
                length = h.mid(15).trimmed().toInt();
        if (in.size() < end + 4 + length)
            return;
        const QByteArray body = in.mid(end + 4, length);
        m_pending.remove(s);
        const QByteArray path = request.value(1);
        QByteArray html;
        const QByteArray loginForm =
            "<form method=\"post\" action=\"/entrar\"><input name=\"wpName\"><input type=\"password\" "
            "name=\"wpPassword\"><button type=\"submit\" name=\"wpLoginattempt\" value=\"1\">Entrar</button></form>";
        if (request.value(0) == "POST" && path == "/entrar") {
            logins << QUrlQuery(QString::fromUtf8(body).replace(u'+', u' '));
            html = refuse ? page("<p>Senha incorreta.</p>" + loginForm) : page("<h1>Funções do grid</h1>");
        } else if (path.startsWith("/login")) {
            html = page(loginForm);
        } else {
            html = page("<h1>Outra página</h1><form><input name=\"busca\"></form>");
        }
        ++pagesServed;
        s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// Lets the event loop run until `done` or the time is up.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The help window as the module creates it (not modal, so that the test can drive it).
std::unique_ptr<QDialog> openWindow(const QString &address, const QString &user, const QString &password, QString *why)
{
    using Create = QDialog *(*)(QWidget *, const QString &, const QString &, const QString &);
    static QLibrary module(kavim::helpwiki::modulePath());
    auto create = reinterpret_cast<Create>(module.resolve("kavim_qelwiki_create"));
    if (!create) {
        *why = module.errorString();
        return {};
    }
    std::unique_ptr<QDialog> w(create(nullptr, address, user, password));
    w->show();
    return w;
}

class HelpWiki : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The browser's sandbox refuses to start under the root account of a build machine.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        if (qEnvironmentVariableIsEmpty("KAVIM_QELWIKI_MODULE"))
            qputenv("KAVIM_QELWIKI_MODULE",
                    (kavim::test::binaryDir() + QStringLiteral("/src/libkavim_qelwiki.so")).toUtf8());
    }
};

TEST_F(HelpWiki, LogsInOncePerLoginPageAndLeavesOtherPagesAlone)
{
    LocalWiki wiki;
    // A password with quotes and script text reaches the form as it is, never as script.
    const QString password = QStringLiteral("s3nh@ 'x\"); alert(1); //ç");
    QString why;
    auto w = openWindow(wiki.url(QStringLiteral("/login?returnto=Fun%C3%A7%C3%B5es_do_grid")),
                        QStringLiteral("suporte"), password, &why);
    ASSERT_TRUE(w) << why.toStdString();
    EXPECT_EQ(w->objectName(), QStringLiteral("TfrmQELwiki"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("QELwiki"));
    if (!waitFor([&] { return wiki.pagesServed > 0; }, 60000))
        GTEST_SKIP() << "the web engine did not load a page on this machine's display";

    ASSERT_TRUE(waitFor([&] { return wiki.logins.size() == 1; }, 30000)) << "no login submitted";
    EXPECT_EQ(wiki.logins[0].queryItemValue(QStringLiteral("wpName"), QUrl::FullyDecoded), QStringLiteral("suporte"));
    EXPECT_EQ(wiki.logins[0].queryItemValue(QStringLiteral("wpPassword"), QUrl::FullyDecoded), password);
    EXPECT_EQ(wiki.logins[0].queryItemValue(QStringLiteral("wpLoginattempt")), QStringLiteral("1"));

    // The help page it lands on, then another page with a form: left alone tick after tick.
    auto *view = w->findChild<QWidget *>(QStringLiteral("wbQELwiki"));
    ASSERT_NE(view, nullptr);
    waitFor([] { return false; }, 3000);
    view->setProperty("url", QUrl(wiki.url(QStringLiteral("/outra"))));
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(wiki.logins.size(), 1);

    // Back on the login page: filled and submitted again. The wiki refuses that one and shows
    // the login page again, which is not submitted in a loop.
    wiki.refuse = true;
    view->setProperty("url", QUrl(wiki.url(QStringLiteral("/login"))));
    ASSERT_TRUE(waitFor([&] { return wiki.logins.size() == 2; }, 30000)) << "the login page was not submitted again";
    waitFor([] { return false; }, 4000);
    EXPECT_EQ(wiki.logins.size(), 2);
}

TEST_F(HelpWiki, SaysWhyInsteadOfAnEmptyWindow)
{
    // A port nobody listens on.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1/login").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char *what;
        kavim::helpwiki::Settings settings;
        QByteArray module; // empty: the built one
        QString message;
    };
    const Case cases[] = {
        {"no address",
         {QString(), QStringLiteral("suporte"), QStringLiteral("x")},
         {},
         QStringLiteral("não está configurada")},
        {"no password", {nowhere, QStringLiteral("suporte"), QString()}, {}, QStringLiteral("não está configurada")},
        {"no module",
         {nowhere, QStringLiteral("suporte"), QStringLiteral("x")},
         "/nao/existe/libkavim_qelwiki.so",
         QStringLiteral("não está disponível")},
        {"wiki out of reach",
         {nowhere, QStringLiteral("suporte"), QStringLiteral("x")},
         {},
         QStringLiteral("Não foi possível abrir a ajuda em ") + nowhere},
    };
    const QByteArray built = qgetenv("KAVIM_QELWIKI_MODULE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.module.isEmpty())
            qputenv("KAVIM_QELWIKI_MODULE", c.module);
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(100);
        // The window that cannot load its page closes by itself; a guard closes it otherwise.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        guard.start(60000);
        kavim::helpwiki::AcessarQELwiki(nullptr, c.settings);
        qputenv("KAVIM_QELWIKI_MODULE", built);
        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].contains(c.message)) << shown[0].toStdString();
    }
}

} // namespace
