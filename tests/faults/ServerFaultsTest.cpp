// Faults of a Firebird server in the middle of a run, with a server of the test's own on
// 127.0.0.1 (its own port, lock folder, configuration and security database; stopped by its
// process id): killed or frozen while the rows are fetched, restarted while a window is open.
// Every fault ends the run with a clear message and a failure, never a shortened report or
// "no records"; a restarted server is connected to again by the next run.
#include "TestSupport.h"

#include "framework/batch/BatchMode.h"
#include "framework/reportrun/ReportRun.h"
#include "platform/firebird/EmbeddedEngine.h"
#include "platform/firebird/FirebirdDriver.h"
#include "platform/firebird/FirebirdScript.h"
#include "platform/report/ClientDataset.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace batch = kavim::batch;
namespace reportrun = kavim::reportrun;
using namespace kavim::report;

namespace {

const char *kServer = "/usr/sbin/firebird";

// One Firebird server process of the test's own.
class TestServer {
public:
    // Holds the folder under which the server's root copy, lock folder and security database are
    // made; no process runs until setUp or start.
    explicit TestServer(const QString &dir) : m_dir(dir) {}
    // Stopping here means a failed assertion never leaves the server process behind.
    ~TestServer() { stop(); }

    // Builds the server's folder and starts it; false with the reason.
    bool setUp(QString *why)
    {
        // An empty root means no installed engine: the reason is set and nothing is built.
        // Otherwise the steps are: copy the engine, pick a port, write firebird.conf, create the
        // security database with isql, then start the server. isql and the server both get
        // environment(), so both read this copy.
        const QString sys = kavim::firebird::systemRoot();
        if (sys.isEmpty()) {
            *why = "the installed Firebird engine (firebird.msg)";
            return false;
        }
        // The engine's files (a copy: the server refuses links that lead out of its folder).
        QDirIterator it(sys, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString rel = QDir(sys).relativeFilePath(from);
            // Headers are not needed, and the installed .conf files are replaced: firebird.conf is
            // written below, and databases.conf and plugins.conf are created empty.
            if (rel.startsWith("include/") || rel.endsWith(".conf"))
                continue;
            QDir().mkpath(QFileInfo(root() + '/' + rel).path());
            // Copies from the resolved path, so the copy is made from the file a link leads to.
            QFile::copy(QFileInfo(from).canonicalFilePath(), root() + '/' + rel);
        }
        QDir().mkpath(m_dir + "/lock");
        // Listening on port 0 lets the system choose a free port, which is read and released at
        // once so the server can bind it.
        QTcpServer probe; // a free port
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QFile conf(root() + "/firebird.conf");
        if (!conf.open(QIODevice::WriteOnly)) {
            *why = conf.errorString();
            return false;
        }
        // Only loopback and this port are served, with Srp accounts kept in the security database
        // of this folder.
        conf.write(QString("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nServerMode = Super\n"
                           "SecurityDatabase = %2\nAuthServer = Srp\nUserManager = Srp\n")
                       .arg(m_port)
                       .arg(m_dir + "/security.fdb")
                       .toUtf8());
        conf.close();
        // Each temporary QFile truncates or creates its file and closes it when it goes out of
        // scope, which leaves both files empty.
        QFile(root() + "/databases.conf").open(QIODevice::WriteOnly);
        QFile(root() + "/plugins.conf").open(QIODevice::WriteOnly);
        // The account: a password of this run only.
        m_password = QString::number(QRandomGenerator::global()->generate64(), 36);
        QProcess isql;
        isql.setProcessEnvironment(environment());
        // The script arrives on standard input. closeWriteChannel sends end-of-input so isql ends,
        // and a non-zero exit code puts isql's error text into the reason.
        isql.start(kavim::firebird::isqlProgram(), {"-user", "SYSDBA", "-q"});
        isql.write(QString("create database '%1/security.fdb';\ncreate user SYSDBA password '%2' using plugin Srp;\n"
                           "commit;\n")
                       .arg(m_dir, m_password)
                       .toUtf8());
        isql.closeWriteChannel();
        if (!isql.waitForFinished(60000) || isql.exitCode() != 0) {
            *why = "the security database: " + QString::fromLocal8Bit(isql.readAllStandardError());
            return false;
        }
        return start(why);
    }

    bool start(QString *why)
    {
        // Called again after stop to restart the server on the same port and folder; the previous
        // QProcess is replaced.
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment());
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(kServer, {});
        if (!m_process->waitForStarted()) {
            *why = m_process->errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        // The server counts as ready once its port accepts a connection. Each attempt takes at
        // most about 300 ms (200 ms connect, 100 ms sleep), for 20 s in all.
        while (t.elapsed() < 20000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        *why = "the server did not listen on its port";
        return false;
    }
    void signal(int s)
    {
        // Does nothing when no process was started, or when it has no process id.
        if (m_process && m_process->processId() > 0)
            ::kill(pid_t(m_process->processId()), s);
    }
    void stop()
    {
        if (!m_process)
            return;
        // A process frozen by SIGSTOP is resumed, then killed. After reset a second stop returns
        // at once, so the destructor and TearDown may both call it.
        signal(SIGCONT);
        signal(SIGKILL);
        m_process->waitForFinished(10000);
        m_process.reset();
    }
    // A database on this server.
    QString database(const QString &file) const { return QString("127.0.0.1/%1:%2").arg(m_port).arg(file); }
    QString password() const { return m_password; }

private:
    QString root() const { return m_dir + "/root"; }
    QProcessEnvironment environment() const
    {
        // FIREBIRD points the engine at the copied root, and FIREBIRD_LOCK gives it a lock folder
        // of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD", root());
        env.insert("FIREBIRD_LOCK", m_dir + "/lock");
        return env;
    }
    QString m_dir;
    int m_port = 0;
    QString m_password;
    std::unique_ptr<QProcess> m_process;
};

// One master band prints DESC_BORRA for each row of the dataset Dados.
const char *kTemplate = R"({"report": "frxBorrachas", "datasets": ["Dados"], "pages": [{"name": "Page1", "bands": [
    {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 16, "dataset": "Dados",
     "objects": [{"type": "text", "name": "D", "rect": [0, 0, 300, 16], "field": "Dados.\"DESC_BORRA\""}]}]}]})";

class ServerFaults : public testing::Test {
protected:
    void SetUp() override
    {
        // Checked first, so nothing is built when the server program is absent.
        KAVIM_REQUIRE_TOOL(QFileInfo(kServer).isExecutable(), "the Firebird server (Debian package firebird3.0-server)");
        server = std::make_unique<TestServer>(dir.path());
        QString why;
        ASSERT_TRUE(server->setUp(&why)) << why.toStdString();
        const QByteArray rows =
            "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
            "  WHILE (I <= 100000) DO BEGIN INSERT INTO OP_TPBORRA VALUES (:I, 'BORRACHA ' || :I); I = I + 1; END\n"
            "END^\nSET TERM ; ^\nCOMMIT;\n";
        // The database file is made in the test folder and reached through the server below, not
        // opened directly.
        file = kavim::test::createProductionDbWithRows(dir.path(), rows);
        db = QSqlDatabase::addDatabase(kavim::firebird::createFirebirdDriver(), "server-faults");
        db.setDatabaseName(server->database(file));
        db.setUserName("SYSDBA");
        db.setPassword(server->password());
        // The 3-second limits end the frozen-server wait; that case expects their "3 segundos"
        // message.
        kavim::firebird::setNetworkTimeouts(db, 3, 3);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // Gives reportrun a way to reopen this connection and to ask whether it is open. A failed
        // reopen returns the driver's error text.
        reportrun::setReconnect(
            [this](QString *why) {
                db.close();
                if (db.open())
                    return true;
                *why = db.lastError().text();
                return false;
            },
            [this] { return db.isOpen(); });
        batch::Options o;
        // Whether borrachas.csv exists after a run is how the tests tell a written report from an
        // unwritten one.
        o.exportRequest = batch::ExportRequest{"csv", dir.file("borrachas.csv")};
        batch::configure(o);
    }
    void TearDown() override
    {
        // Hooks and batch options are cleared before the server is stopped, so the lambdas
        // capturing this fixture are not kept past the test.
        reportrun::setReconnect({});
        batch::configure(batch::Options());
        if (server)
            server->stop();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("server-faults");
    }

    struct Outcome {
        reportrun::RunResult result;
        int rows = 0;
        bool noRecords = false;
        std::string err;
        qint64 ms = 0;
    };
    // One run reading every row; `during(n)` is called after the n-th row (n = 0: before the first).
    Outcome run(const std::function<void(int)> &during = {})
    {
        // Resetting the run state and removing the CSV makes exitStatus and the file's presence
        // reflect this run only.
        batch::resetRunState();
        QFile::remove(dir.file("borrachas.csv"));
        ClientDataset ds;
        Report report(parseTemplate(kTemplate, "borrachas.json"));
        report.bindDataset("Dados", &ds);
        Outcome o;
        reportrun::ReportRun r;
        r.report = &report;
        r.load = [&] {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec("select cod_borra, desc_borra from op_tpborra order by cod_borra"))
                throw std::runtime_error(q.lastError().text().toStdString());
            ds.setColumns({{"COD_BORRA", QMetaType::Int, {}}, {"DESC_BORRA", QMetaType::QString, {}}});
            int n = 0;
            // during(0) comes after exec and before the first fetch, so a server killed there
            // fails the very first next().
            if (during)
                during(0);
            // next() returns false on a fault just as at the end of the rows; the test checks the
            // run fails anyway.
            while (q.next()) { // a window's loop that never asks for errors
                ds.appendRow({q.value(0), q.value(1)});
                if (during)
                    during(++n);
            }
            return true;
        };
        r.hasRecords = [&] { return !ds.isEmpty(); };
        r.noRecords = [&] { o.noRecords = true; };
        QElapsedTimer t;
        t.start();
        // The run's message goes to standard error and is captured for the checks on its wording.
        testing::internal::CaptureStderr();
        o.result = reportrun::run(r, nullptr);
        o.err = testing::internal::GetCapturedStderr();
        o.ms = t.elapsed();
        o.rows = ds.rowCount();
        return o;
    }

    kavim::test::ScratchDir dir;
    std::unique_ptr<TestServer> server;
    QString file;
    QSqlDatabase db;
};

} // namespace

TEST_F(ServerFaults, AServerGoneOrFrozenDuringTheFetchEndsTheRunWithItsMessage)
{
    struct Case {
        const char *what;
        int afterRow;
        int signal;
        const char *said;
    };
    const Case cases[] = {
        {"killed before the first row", 0, SIGKILL, "connection"},
        {"killed in the middle of the fetch", 2000, SIGKILL, "connection"},
        {"frozen in the middle of the fetch", 2000, SIGSTOP, "não respondeu em 3 segundos"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        // Each case ends with the server stopped and the connection closed, so later cases restart
        // and reopen. The first case uses the connection opened in SetUp.
        if (!db.isOpen()) {
            server->stop();
            ASSERT_TRUE(server->start(&why)) << why.toStdString();
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        const Outcome o = run([&](int n) {
            // Row 2000 of 100,000 is mid-fetch; row 0 is before the first.
            if (n == c.afterRow)
                server->signal(c.signal);
        });
        EXPECT_EQ(o.result, reportrun::RunResult::Failed) << o.err;
        EXPECT_FALSE(o.noRecords);
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_FALSE(QFile::exists(dir.file("borrachas.csv"))) << "a shortened report of " << o.rows << " rows";
        EXPECT_EQ(batch::exitStatus(), batch::ExitFailure);
        // Without the network time limits, a frozen server could hold the fetch far longer than
        // this bound.
        EXPECT_LT(o.ms, 30000) << "the time limits (3 s) end the wait";
        server->stop();
        db.close();
    }
}

TEST_F(ServerFaults, ARestartedServerIsConnectedAgainByTheNextRun)
{
    Outcome o = run();
    ASSERT_EQ(o.result, reportrun::RunResult::Exported) << o.err;
    EXPECT_EQ(o.rows, 100000);
    // The connection object stays open on the client side; the next run must find it dead and
    // reconnect through the hook.
    server->stop(); // the window stays open, its connection dead
    QString why;
    ASSERT_TRUE(server->start(&why)) << why.toStdString();
    o = run();
    EXPECT_EQ(o.result, reportrun::RunResult::Exported) << o.err;
    EXPECT_EQ(o.rows, 100000);
    EXPECT_EQ(batch::exitStatus(), batch::ExitReportWritten);
    EXPECT_TRUE(QFile::exists(dir.file("borrachas.csv")));

    // Still down at the next run: the reconnect fails and the run says so. Once the server is
    // back, the run after that connects again, although the connection is closed by then.
    server->stop();
    // The reconnect hook fails to open, so the run reports a failure instead of exporting.
    o = run();
    EXPECT_EQ(o.result, reportrun::RunResult::Failed);
    ASSERT_TRUE(server->start(&why)) << why.toStdString();
    // The hook reopens the closed connection now that the server listens again on the same port.
    o = run();
    EXPECT_EQ(o.result, reportrun::RunResult::Exported) << o.err;
    EXPECT_EQ(o.rows, 100000);
}
