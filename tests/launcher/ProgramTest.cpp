// The real executable: exit statuses, the lines written in batch mode, and the shutdown
// marker ending a program that waits in a modal window.
#include "LauncherFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>

#include <vector>

namespace {

// Path of the built executable under the test build folder; every test in this file starts it as a
// separate process.
QString program()
{
    return kavim::test::binaryDir() + "/src/KavimRel";
}

struct ProgramRun {
    // -1 marks a run that did not end normally (crash or kill), so it can never equal an expected
    // exit code.
    int status = -1;
    QString err;
};

// Waits up to 60 s and returns the exit code, or -1 for an abnormal end, together with everything
// written to standard error. A timeout records a test failure, but the function still returns what
// the process reports.
ProgramRun runProgram(const QStringList &args)
{
    QProcess p;
    p.start(program(), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

class Program : public testing::Test {
protected:
    // Each test gets a fresh company database in its own scratch folder and an ini that points at
    // it, with TP_FICHA_ACOM=1 added under [GLOBAL].
    void SetUp() override
    {
        db = kavim::test::createCompanyDb(dir.path());
        kavim::test::writeIni(dir.path(), kavim::test::standardIni(db, dir.path(), "[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"));
    }
    kavim::test::ScratchDir dir;
    QString db;
};

} // namespace

TEST_F(Program, BatchExitStatusesAndMessages)
{
    // With QELZANDUUC.FDB present the program does not stop in its message box (see the shutdown
    // test), so these runs get as far as the argument and export checks.
    QFile::copy(db, dir.file("QELZANDUUC.FDB"));
    const QString out = "csv:" + dir.file("out.csv");
    struct Case {
        QStringList args;
        int status;
        const char *errContains;
    };
    // If a report number is still unbuilt, running it must end with status 4 and that report's
    // not-available message; otherwise the case is left out.
    const int unbuilt = kavim::test::unbuiltReportNumber(); // 0 once every window is built
    const QByteArray notAvailable = unbuilt ? kavim::test::notAvailableMessage(unbuilt).toUtf8() : QByteArray();
    // Report numbers 0 and 50 are rejected as not found, "x1" as not a number, "doc:" as an
    // unknown export format, and a home folder that does not exist; each of these ends with status
    // 2.
    std::vector<Case> cases = {
        {{"0", "--home", dir.path(), "--export", out}, 2, "Kavim: Parametro não encontrado !\n"},
        {{"50", "--home", dir.path(), "--export", out}, 2, "Kavim: Parametro não encontrado !\n"},
        {{"x1", "--home", dir.path(), "--export", out}, 2, "Erro: \"x1\" não é um número de relatório válido.\n"},
        {{"18", "--home", dir.path(), "--export", "doc:" + dir.file("a")}, 2, "formato de exportação desconhecido"},
        {{"18", "--home", dir.file("nao_existe"), "--export", out}, 2, "não existe"},
    };
    if (unbuilt != 0)
        cases.push_back(
            {{QString::number(unbuilt), "--home", dir.path(), "--export", out}, 4, notAvailable.constData()});
    for (const Case &c : cases) {
        const ProgramRun r = runProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errContains))) << r.err.toStdString();
    }
    // No failing run may leave the CSV file behind.
    EXPECT_FALSE(QFile::exists(dir.file("out.csv")));
}

TEST_F(Program, DatabaseErrorAtStartUpIsReportedAndEndsTheRun)
{
    kavim::test::writeIni(dir.path(), kavim::test::standardIni(dir.file("sumiu.fdb"), dir.path()));
    const ProgramRun r = runProgram({"18", "--home", dir.path(), "--export", "csv:" + dir.file("o.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Erro: Error opening database")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("sumiu.fdb")) << r.err.toStdString();
    // This text would appear only if the report had been dispatched, so its absence shows that the
    // run stopped at the database error.
    EXPECT_FALSE(r.err.contains("Relatório de Borracha")) << "no dispatch after a database error";
}

TEST_F(Program, ShutdownMarkerEndsTheProgramWhileAModalWindowIsOpen)
{
    // Without QELZANDUUC.FDB the program waits in the simple message box (a modal window).
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(program(), {"18", "--home", dir.path()});
    ASSERT_TRUE(p.waitForStarted());
    // Still running after 2.5 s means the program is blocked in its modal message box rather than
    // having ended.
    ASSERT_FALSE(p.waitForFinished(2500))
        << "the program should be waiting in its message window: " << p.readAllStandardError().toStdString();
    // Creating the empty marker file in the home folder is the only signal sent; the program must
    // notice it and end normally with status 0.
    QFile marker(dir.file("DESLIGA_KAVIM.QEL"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const bool ended = p.waitForFinished(30000); // a bound for a hung program, not a speed check
    // A hung process is killed so that it does not outlive the failed test.
    if (!ended)
        p.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}
