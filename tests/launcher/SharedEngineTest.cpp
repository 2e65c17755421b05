// Several KavimRel on one PC: the embedded engine shares a local database file between
// processes, for the production database and QELZANDUUC.FDB alike.
#include "LauncherFixture.h"

#include "shareddata/Tsdm1.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

// Path of the built executable; all three processes in the sharing test run this same binary.
QString program()
{
    return kavim::test::binaryDir() + "/src/KavimRel";
}

// True once process `pid` holds `file` open (Linux: its open files under /proc).
bool holdsOpen(qint64 pid, const QString &file)
{
    // The link targets are resolved paths, so the file is compared through its canonical path.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    // Each entry under /proc/<pid>/fd is a symbolic link to a file the process has open, so this
    // check only works on Linux.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System also lists descriptors that point at sockets, FIFOs and devices, so no entry is
    // skipped.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == canonical)
            return true;
    return false;
}

} // namespace

TEST(SharedEngine, TwoExportsRunTogetherWhileAnotherProgramHoldsAReportWindowOpen)
{
    kavim::test::ScratchDir dir;
    const QString rows = dir.file("borracha.sql");
    {
        QFile f(rows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Seeds a company row and two rubber types that each CSV export must later contain.
        f.write("INSERT INTO DADOSSIS (EMPRESA, TAM_ITEM, TIPO_ITEM) VALUES ('Recapadora Teste', 6, 1);\n"
                "INSERT INTO OP_TPBORRA VALUES (1, 'BORRACHA PRETA');\n"
                "INSERT INTO OP_TPBORRA VALUES (2, 'BORRACHA MACIA');\n"
                "COMMIT;\n");
    }
    const QString db = kavim::test::createProductionDb(dir.path(), {rows});
    const QString users = kavim::test::createUserControlDb(dir.path());
    ASSERT_FALSE(db.isEmpty());
    ASSERT_FALSE(users.isEmpty());
    kavim::test::writeIni(dir.path(), kavim::test::standardIni(db, dir.path(), "[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"));

    // A user keeps the rubber-type window open (the program holds both databases).
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the report window open without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(env);
    window.start(program(), {"18", "--home", dir.path()});
    ASSERT_TRUE(window.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms until the window's process holds the user-control database, ends, or 60 s
    // pass; after that it must also hold the production database.
    while (!holdsOpen(window.processId(), users) && window.state() == QProcess::Running && clock.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_TRUE(holdsOpen(window.processId(), db))
        << "the window's program should hold the database: " << window.readAllStandardError().toStdString();

    // Two scheduled exports start at the same time on the same files.
    std::unique_ptr<QProcess> exports[2];
    for (int i = 0; i < 2; ++i) {
        exports[i] = std::make_unique<QProcess>();
        exports[i]->start(program(),
                          {"18", "--home", dir.path(), "--export", "csv:" + dir.file(QString("saida%1.csv").arg(i))});
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(exports[i]->waitForFinished(120000));
        const QString err = QString::fromUtf8(exports[i]->readAllStandardError());
        EXPECT_EQ(exports[i]->exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(err.contains("incompatible")) << err.toStdString();
        const QByteArray csv = kavim::test::readFile(dir.file(QString("saida%1.csv").arg(i)));
        // Each export's own CSV must list both seeded rubber types.
        EXPECT_TRUE(csv.contains("BORRACHA PRETA") && csv.contains("BORRACHA MACIA")) << csv.toStdString();
    }
    // The exports must neither end nor block the process that keeps the window open.
    EXPECT_EQ(window.state(), QProcess::Running) << "the open window is not disturbed";

    // The shutdown marker ends the waiting program.
    QFile marker(dir.file("DESLIGA_KAVIM.QEL"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // A window still running 20 s after the marker appears is killed so that it does not outlive
    // the test.
    if (!window.waitForFinished(20000))
        window.kill();
    EXPECT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
}

TEST(SharedEngine, UserControlIsReachedLikeTheProductionDatabase)
{
    // userControlDatabase keeps the server prefix of the production path (host, optionally with
    // /port, before the colon) and puts the given file path after it. For example,
    // "servidor/3051:/dados/PRODUCAO.FDB" gives "servidor/3051:/plant/QELZANDUUC.FDB". A local
    // path, a drive-letter path or an empty path gives the plain file path.
    struct Case {
        const char *production;
        const char *expected;
    };
    const Case cases[] = {
        {"/dados/PRODUCAO.FDB", "/plant/QELZANDUUC.FDB"},                   // local file: in-process
        {"servidor:/dados/PRODUCAO.FDB", "servidor:/plant/QELZANDUUC.FDB"}, // same server
        {"servidor/3051:/dados/PRODUCAO.FDB", "servidor/3051:/plant/QELZANDUUC.FDB"},
        {"192.168.0.10:C:\\Kavim\\PRODUCAO.FDB", "192.168.0.10:/plant/QELZANDUUC.FDB"},
        {"C:\\Kavim\\PRODUCAO.FDB", "/plant/QELZANDUUC.FDB"}, // a drive letter is no server
        {"", "/plant/QELZANDUUC.FDB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tsdm1::userControlDatabase(QString::fromUtf8(c.production), "/plant/QELZANDUUC.FDB"),
                  QString::fromUtf8(c.expected))
            << c.production;
}
