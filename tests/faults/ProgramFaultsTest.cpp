// The program ended by faults in the middle of a long batch export: a stop signal or the
// shutdown marker ends it within a moment with the interrupted status (5) and nothing written;
// an export that cannot be written ends with 1 and the file's name. The older file of the
// export's name stays byte for byte, and nothing else is left in its folder.
#include "TestSupport.h"

#include "framework/batch/BatchMode.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>

namespace batch = kavim::batch;

namespace {

class ProgramFaults : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new kavim::test::ScratchDir;
        // A long listing: preparing and writing it takes seconds.
        const QByteArray rows =
            "INSERT INTO DADOSSIS (EMPRESA, TAM_ITEM, TIPO_ITEM) VALUES ('Recapadora Teste', 6, 1);\n"
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
            "  WHILE (I <= 150000) DO BEGIN\n"
            "    INSERT INTO OP_TPBORRA VALUES (:I, 'BORRACHA ' || :I); I = I + 1; END\n"
            "END^\n"
            "SET TERM ; ^\n"
            "COMMIT;\n";
        const QString db = kavim::test::createProductionDbWithRows(folder->path(), rows);
        kavim::test::createUserControlDb(folder->path());
        QFile ini(folder->file("Kavim.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[DATABASE]\r\nDIRETORIO=" + db.toUtf8() + "\r\n[FIRMA]\r\nPATH=" + folder->path().toUtf8() +
                  "\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n");
        QDir().mkpath(folder->file("saida"));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString out() { return folder->file("saida/borrachas.pdf"); }

    struct Ended {
        int status = -1;
        QString err;
        qint64 afterStopMs = -1; // from the stop request to the end
    };
    // Whether process `pid` has a handler for SIGHUP (the caught-signals mask of /proc).
    static bool catchesHangUp(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGHUP - 1)) & 1;
        return false;
    }
    // Runs report 18 into `target`; `stop` (when given) is carried out once the run is under way.
    static Ended run(const QString &target, const std::function<void(QProcess &)> &stop = {})
    {
        QProcess p;
        p.start(kavim::test::binaryDir() + "/src/KavimRel",
                {"18", "--home", folder->path(), "--export", "pdf:" + target});
        EXPECT_TRUE(p.waitForStarted());
        Ended e;
        QElapsedTimer clock;
        if (stop) {
            // The program takes the signals once it has attached the database (SIGHUP is the
            // last of the three); on a busy machine that can take seconds. Then the run is
            // under way: reading and preparing 150,000 rows takes longer than the second waited.
            QElapsedTimer started;
            started.start();
            while (!catchesHangUp(p.processId()) && p.state() == QProcess::Running && started.elapsed() < 60000)
                QThread::msleep(20);
            QThread::msleep(1000);
            EXPECT_EQ(p.state(), QProcess::Running) << "the run ended before the stop request";
            clock.start();
            stop(p);
        }
        if (!p.waitForFinished(180000))
            p.kill();
        if (stop)
            e.afterStopMs = clock.elapsed();
        e.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        e.err = QString::fromUtf8(p.readAllStandardError());
        return e;
    }
    static QByteArray oldReport() { return "%PDF-1.4 the report of yesterday\n"; }
    static void putOldReport()
    {
        QFile f(out());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldReport());
    }
    static QByteArray readOut()
    {
        QFile f(out());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static kavim::test::ScratchDir *folder;
};
kavim::test::ScratchDir *ProgramFaults::folder = nullptr;

} // namespace

TEST_F(ProgramFaults, AStopDuringALongExportEndsItAtOnceAndWritesNothing)
{
    struct Case {
        const char *what;
        std::function<void(QProcess &)> stop;
        const char *said;
    };
    auto signal = [](int s) { return [s](QProcess &p) { ::kill(pid_t(p.processId()), s); }; };
    const Case cases[] = {
        {"SIGTERM", signal(SIGTERM), "SIGTERM"},
        {"SIGINT", signal(SIGINT), "Interrompido"},
        {"SIGHUP", signal(SIGHUP), "Interrompido"},
        {"shutdown marker", [](QProcess &) {
             QFile marker(folder->file("DESLIGA_KAVIM.QEL"));
             ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
         }, "Interrompido"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putOldReport();
        const Ended e = run(out(), c.stop);
        QFile::remove(folder->file("DESLIGA_KAVIM.QEL"));
        EXPECT_EQ(e.status, batch::ExitInterrupted) << e.err.toStdString();
        EXPECT_LT(e.afterStopMs, 5000) << "ended only when the work was done";
        EXPECT_NE(e.err.indexOf(QLatin1String(c.said)), -1) << e.err.toStdString();
        EXPECT_EQ(readOut(), oldReport());
        EXPECT_EQ(QDir(folder->file("saida")).entryList(QDir::Files | QDir::Hidden), QStringList{"borrachas.pdf"});
    }
}

TEST_F(ProgramFaults, AnExportThatCannotBeWrittenEndsWithOneAndTheFilesName)
{
    const QString nowhere = folder->file("nao_existe/borrachas.pdf");
    const Ended e = run(nowhere);
    EXPECT_EQ(e.status, batch::ExitFailure) << e.err.toStdString();
    EXPECT_NE(e.err.indexOf(nowhere), -1) << e.err.toStdString();
    EXPECT_EQ(e.err.indexOf(QLatin1String("nenhum relatório foi exportado")), -1) << "one message, not two";

    putOldReport(); // and without a fault the report takes the old one's place
    const Ended ok = run(out());
    EXPECT_EQ(ok.status, batch::ExitReportWritten) << ok.err.toStdString();
    EXPECT_TRUE(readOut().startsWith("%PDF"));
    EXPECT_NE(readOut(), oldReport());
}
