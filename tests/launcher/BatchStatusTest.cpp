// Batch mode through the real program and the real listing windows: what a scheduled run
// ends with. A value the window rejects or changes with a message never becomes a report;
// named buttons are pressed in order, a disabled or unknown one is a usage error.
#include "LauncherFixture.h"

#include "framework/batch/BatchMode.h"
#include "launcher/Principal.h"
#include "launcher/ReportWindows.h"
#include "shareddata/Tsdm1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <vector>

namespace batch = kavim::batch;

namespace {

// Outcome of one child run: status stays -1 when the process did not exit normally (crashed, or
// killed after the timeout), so a hang can never pass as an exit code; err is everything it wrote
// to stderr.
struct ProgramRun {
    int status = -1;
    QString err;
};

// One scratch folder serves the whole suite: the production database, the user-control database
// and the ini pointing at them are built once, and every case launches the real program against
// that folder.
class BatchStatus : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated once per suite and freed in TearDownTestSuite; a static pointer, because
        // SetUpTestSuite runs with no fixture instance to own it.
        folder = new kavim::test::ScratchDir;
        // OP_TPBORRA gets codes 1, 2 and 5 only: the cases rely on 99 being absent, on 5 above 1
        // for the reversed range, and on a 2..2 range matching BORRACHA MACIA alone.
        const QByteArray rows =
            "INSERT INTO DADOSSIS (EMPRESA, TAM_ITEM, TIPO_ITEM) VALUES ('Recapadora Teste', 6, 1);\n"
            "INSERT INTO OP_TPBORRA VALUES (1, 'BORRACHA PRETA');\n"
            "INSERT INTO OP_TPBORRA VALUES (2, 'BORRACHA MACIA');\n"
            "INSERT INTO OP_TPBORRA VALUES (5, 'BORRACHA DURA');\n"
            "COMMIT;\n";
        const QString db = kavim::test::createProductionDbWithRows(folder->path(), rows);
        kavim::test::createUserControlDb(folder->path());
        // The ini names the database just created and the folder; the GLOBAL section is passed as
        // extra raw text with CRLF line ends.
        kavim::test::writeIni(folder->path(),
                              kavim::test::standardIni(db, folder->path(), "[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // args is taken by value so --home and the folder can be spliced in right after the report
    // number at index 0, which points the program at the scratch folder rather than its own
    // directory.
    static ProgramRun run(QStringList args)
    {
        // Deleting the previous report first makes QFile::exists(out()) in the tests reflect this
        // run alone.
        QFile::remove(out());
        args.insert(1, "--home");
        args.insert(2, folder->path());
        QProcess p;
        p.start(kavim::test::binaryDir() + "/src/KavimRel", args);
        // After 120 s the process is killed; exitStatus is then no longer NormalExit, so the
        // returned status is -1.
        if (!p.waitForFinished(120000))
            p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    static QString out() { return folder->file("saida.csv"); }
    // Export target in the form format:path, here a CSV written to saida.csv inside the shared
    // folder.
    static QString exportTo() { return "csv:" + out(); }

    static kavim::test::ScratchDir *folder;
};
kavim::test::ScratchDir *BatchStatus::folder = nullptr;

} // namespace

TEST_F(BatchStatus, RejectedValuesEndTheRunBeforeAnyReport)
{
    struct Case {
        const char *what;
        QStringList args;
        int status;
        const char *errContains; // the window's message (or ours) on stderr
        bool report;
        // When true, the shutdown marker is created before the run; it is removed after every case
        // whatever the outcome.
        bool shutdownMarker = false;
    };
    // The date case expects status 3 with a no-file message: the dates pass validation, showing
    // the slashes the date edit inserts are not counted as dropped characters, and the run stops
    // later for lack of data.
    const std::vector<Case> cases = {
        {"range entered as a user would",
         {"18", "--set", "edtini=1", "--set", "edtfim=2", "--export", exportTo()},
         0,
         "",
         true},
        {"code not found", {"18", "--set", "edtini=99", "--export", exportTo()}, 2, "não encontrado", false},
        {"final below initial",
         {"18", "--set", "edtini=5", "--set", "edtfim=1", "--export", exportTo()},
         2,
         "Informação:",
         false},
        {"characters dropped by the key filter",
         {"18", "--set", "edtini=1x", "--export", exportTo()},
         2,
         "recusou os caracteres \"x\"",
         false},
        {"slashes the date edit puts in itself are no loss",
         {"20", "--set", "edtDataIni=01/03/2025", "--set", "edtDataFim=31/03/2025", "--export", exportTo()},
         3,
         "Nenhum Arquivo encontrado",
         false},
        {"unknown control",
         {"18", "--set", "edtNada=1", "--export", exportTo()},
         2,
         "não tem o controle edtNada",
         false},
        {"no rows: the window's message", {"17", "--export", exportTo()}, 3, "Nenhum Registro Encontrado.", false},
        {"shutdown marker at start", {"18", "--export", exportTo()}, 5, "DESLIGA_KAVIM.QEL", false, true},
    };
    for (const Case &c : cases) {
        QFile marker(folder->file("DESLIGA_KAVIM.QEL"));
        if (c.shutdownMarker) {
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
            marker.close();
        }
        const ProgramRun r = run(c.args);
        // Removed after every case, so a marker made for one case cannot stop later ones at
        // start-up; when no marker was created this just returns false.
        marker.remove();
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err.toStdString();
        // An empty errContains matches any stderr, so the success case is checked only by status
        // and report.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errContains))) << c.what << "\n" << r.err.toStdString();
        // report false on a rejected value shows the run ended before any export was attempted.
        EXPECT_EQ(QFile::exists(out()), c.report) << c.what;
    }
}

TEST_F(BatchStatus, NamedButtonsArePressedInOrder)
{
    struct Case {
        const char *what;
        QStringList args;
        int status;
        const char *errContains;
        bool report;
    };
    // btnFechar closes the window: status 0 and no report; a --run after it has no window left to
    // press and is a usage error.
    const std::vector<Case> cases = {
        {"the preview button pressed by name",
         {"18", "--set", "edtini=2", "--click", "btn1", "--export", exportTo()},
         0,
         "",
         true},
        {"a click on the close button: done, no report",
         {"18", "--click", "btnFechar", "--export", exportTo()},
         0,
         "",
         false},
        {"--run after a click that closed the window",
         {"18", "--click", "btnFechar", "--run", "--export", exportTo()},
         2,
         "foi fechada antes de --run",
         false},
        {"unknown button", {"18", "--click", "btnNada", "--export", exportTo()}, 2, "não tem o botão btnNada", false},
        {"a click that leads to a report needs --export", {"18", "--click", "btn1"}, 2, "--export", false},
        {"a click after a rejected value is never made",
         {"18", "--set", "edtini=99", "--click", "btn1", "--export", exportTo()},
         2,
         "não encontrado",
         false},
        {"--run needs --export", {"18", "--click", "btnFechar", "--run"}, 2, "--run exige --export", false},
    };
    for (const Case &c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errContains))) << c.what << "\n" << r.err.toStdString();
        EXPECT_EQ(QFile::exists(out()), c.report) << c.what;
    }
    // The named click ran the report once, with the value set before it.
    run({"18", "--set", "edtini=2", "--set", "edtfim=2", "--click", "btn1", "--export", exportTo()});
    // With edtini and edtfim both 2 only code 2 is listed, so MACIA must appear and PRETA (code 1)
    // must not; this run's status is not checked, only the file.
    const QByteArray csv = kavim::test::readFile(out());
    EXPECT_TRUE(csv.contains("BORRACHA MACIA")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("BORRACHA PRETA")) << csv.toStdString();
}

namespace {
// A window with the kinds of buttons the label and log windows have: a plain button, a
// disabled one, a hidden one, an action; each click is counted.
class ButtonsWindow : public QDialog {
public:
    // The object name is the class dispatch asks for with number 8, though the factory override
    // below ignores the requested class and always builds this window.
    ButtonsWindow(QWidget *parent, QStringList *clicks) : QDialog(parent)
    {
        setObjectName("TfrmEtiquetaColeta");
        auto *edit = new QLineEdit(this);
        edit->setObjectName("edtCodigo");
        // Each button appends its own name to the caller's list through the captured pointer, so
        // the list shows both which controls fired and in what order.
        for (const char *name : {"btnExp", "btnDesabilitado", "btnOculto", "btn1"}) {
            auto *b = new QPushButton(QString::fromLatin1(name), this);
            b->setObjectName(QString::fromLatin1(name));
            connect(b, &QPushButton::clicked, this, [clicks, name] { *clicks << QString::fromLatin1(name); });
        }
        // Disabled and hidden states are set after creation, so lookup by name still finds these
        // buttons and the batch code must refuse them itself.
        findChild<QPushButton *>("btnDesabilitado")->setEnabled(false);
        findChild<QPushButton *>("btnOculto")->setVisible(false);
        // The action is added to the dialog's action list, not as a child button, so a click by
        // name also has to search actions.
        auto *action = new QAction("Pizza", this);
        action->setObjectName("actPizza");
        connect(action, &QAction::triggered, this, [clicks] { *clicks << "actPizza"; });
        addAction(action);
    }
};
} // namespace

TEST(BatchClicks, EnabledButtonsAndActionsArePressedOthersRefused)
{
    struct Case {
        QStringList steps; // --click names; "run" for --run
        int status;
        QStringList clicks;
    };
    // With run, btn1 is pressed after the named clicks and the status is 1, since this window
    // writes no report; btnExp before btnOculto is still pressed before the hidden button is
    // refused with status 2.
    const std::vector<Case> cases = {
        {{"btnExp"}, 0, {"btnExp"}}, // the run button is not pressed after a click
        {{"btnExp", "actPizza"}, 0, {"btnExp", "actPizza"}},
        {{"btnExp", "run"}, 1, {"btnExp", "btn1"}}, // --run presses the run button after them
        {{"btnDesabilitado"}, 2, {}},
        {{"btnExp", "btnOculto"}, 2, {"btnExp"}},
        {{"btnNenhum"}, 2, {}},
    };
    for (const Case &c : cases) {
        QStringList clicks;
        // The lambda captures clicks by reference; the override is cleared at the end of each
        // iteration so later tests get the real windows.
        kavim::launcher::setWindowFactoryOverride(
            [&clicks](const QString &, QWidget *parent) -> QDialog * { return new ButtonsWindow(parent, &clicks); });
        batch::Options o;
        // /dev/null as the CSV target satisfies the rule that clicks need an export, and discards
        // anything written.
        o.exportRequest = batch::ExportRequest{"csv", "/dev/null"};
        for (const QString &s : c.steps)
            o.steps.append(s == "run" ? batch::Step{batch::Step::Run, {}, {}} : batch::Step{batch::Step::Click, s, {}});
        batch::configure(o);
        kavim::test::ScratchDir dir;
        Tsdm1 dm(dir.path());
        TfrmPrincipal principal({"8"});
        testing::internal::CaptureStderr();
        // dispatch is called directly, so the start-up steps FormCreate runs before it are
        // skipped.
        const int status = principal.dispatch(8);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.steps.join(' ').toStdString() << "\n" << err;
        EXPECT_EQ(clicks, c.clicks) << c.steps.join(' ').toStdString();
        kavim::launcher::setWindowFactoryOverride({});
        // Resetting to default options leaves batch mode off for the next case and test.
        batch::configure({});
    }
}
