/*
 * Tests batch mode in three parts: parsing the command line into options and an ordered step plan;
 * the gateway that answers each dialog and writes one stderr line per message while keeping the
 * exit status; and setting named controls on a window the way a user would type them. BatchScope
 * turns batch mode on for one test and turns it off when it is destroyed, so the gateway tests
 * create it before any message is shown. The settings tests use small windows whose exit checks
 * (editingFinished, focus-out) copy or clear values like the report windows do. They check that
 * applySettings runs those checks, stops at the first rejected value, and never enters a control
 * the command line did not name.
 */
#include "framework/batch/BatchMode.h"
#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "platform/widgets/DateEdit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QRadioButton>
#include <QSqlError>
#include <QVBoxLayout>

namespace batch = kavim::batch;

namespace {
// Batch configuration held for one test, built from an export request (csv to /dev/null, so
// nothing is kept) and the yes/no answer the gateway gives to questions.
struct BatchScope {
    explicit BatchScope(bool answerYes = true)
    {
        batch::Options o;
        o.exportRequest = batch::ExportRequest{"csv", "/dev/null"};
        o.answerYes = answerYes;
        batch::configure(o);
    }
    // Configuring with default options leaves batch mode again; without this, later tests in the
    // same process would still see answered dialogs and the exit status set here.
    ~BatchScope() { batch::configure({}); }
};
} // namespace

// Options may come before, between or after the positional arguments, which keep their order ("7",
// "123", "-"). The export value splits at its first colon, so "PDF:/tmp/a:b.pdf" gives the
// lowercased format "pdf" and the file "/tmp/a:b.pdf"; "--set=name=value" and "--set name=value"
// give the same pair.
TEST(BatchCommandLine, ParsesOptionsAnywhereAndRejectsBadOnes)
{
    const auto ok =
        batch::parseCommandLine({"7", "--home", "/h", "123", "--set", "edtCliIni=10", "--set=rgOrder=por Cliente", "-",
                                 "--answer", "no", "--export", "PDF:/tmp/a:b.pdf"});
    ASSERT_EQ(ok.error, QString());
    EXPECT_EQ(ok.options.positional, (QStringList{"7", "123", "-"}));
    EXPECT_EQ(ok.options.home, "/h");
    ASSERT_EQ(ok.options.sets.size(), 2);
    EXPECT_EQ(ok.options.sets[1], (QPair<QString, QString>{"rgOrder", "por Cliente"}));
    EXPECT_FALSE(ok.options.answerYes);
    ASSERT_TRUE(ok.options.exportRequest);
    EXPECT_EQ(ok.options.exportRequest->format, "pdf");
    EXPECT_EQ(ok.options.exportRequest->file, "/tmp/a:b.pdf");

    // Each must give an error: an unknown export format, an export with no file, --set with no
    // --export, an answer other than yes/no, a --set with an empty name, an unknown option, and
    // --home with no value.
    const QStringList bad[] = {
        {"18", "--export", "doc:/tmp/x"}, // unknown format
        {"18", "--export", "pdf"},        // no file
        {"18", "--set", "x=1"},           // --set without --export
        {"18", "--answer", "talvez", "--export", "csv:x"},
        {"18", "--set", "=1", "--export", "csv:x"},
        {"18", "--bogus"},
        {"18", "--home"},
    };
    for (const auto &args : bad)
        EXPECT_NE(batch::parseCommandLine(args).error, QString()) << args.join(' ').toStdString();
    EXPECT_EQ(batch::parseCommandLine({"18", "--home", "/h"}).error, QString()); // --home alone is fine

    // --click and --run keep their place among the --set options; a click needs no --export.
    const auto clicks = batch::parseCommandLine({"13", "--set", "edtUsuIni=1", "--click", "btnExp", "--click=btn1",
                                                 "--run", "--answer", "yes", "--export", "pdf:/t/a.pdf"});
    ASSERT_EQ(clicks.error, QString());
    // The plan keeps command-line order across kinds: the set, click btnExp, click btn1, then run,
    // four steps in all.
    const QList<batch::Step> plan = clicks.options.plan();
    ASSERT_EQ(plan.size(), 4);
    EXPECT_EQ(plan[0].kind, batch::Step::Set);
    EXPECT_EQ(plan[1].name, "btnExp");
    EXPECT_EQ(plan[2].kind, batch::Step::Click);
    EXPECT_EQ(plan[3].kind, batch::Step::Run);
    const auto noExport = batch::parseCommandLine({"13", "--click", "btnExp", "--answer", "no"});
    EXPECT_EQ(noExport.error, QString());
    EXPECT_TRUE(batch::isBatch(noExport.options));
    // Going by these cases, a --click with no name, --run without an --export, and --run alone are
    // all refused, while clicks alone are accepted.
    for (const QStringList &args :
         {QStringList{"13", "--click"}, QStringList{"13", "--click", "btnExp", "--run"}, QStringList{"13", "--run"}})
        EXPECT_NE(batch::parseCommandLine(args).error, QString()) << args.join(' ').toStdString();
}

// With --answer no, the question form of Mensagem (type 2) returns false. A line break inside a
// message becomes a space, so "linha 1\n linha 2" prints with two spaces. Each line is prefixed by
// the message's kind or title.
TEST(BatchGateway, AnswersEveryDialogAndWritesOneLine)
{
    BatchScope scope(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(exibeMensagem("Código não encontrado", tmInformacao), QMessageBox::Ok);
    EXPECT_FALSE(TfrmMensagemQEL::Mensagem("Deseja continuar?", 2)); // --answer no
    EXPECT_TRUE(TfrmMensagemQEL::Mensagem("linha 1\n linha 2", 1));
    standardWarning("Nenhum Registro Encontrado!");
    EXPECT_TRUE(simpleMessage("Sem dados"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Informação: Código não encontrado\n"
                   "Kavim: Deseja continuar?\n"
                   "Kavim: linha 1  linha 2\n"
                   "Warning: Nenhum Registro Encontrado!\n" +
                       QCoreApplication::applicationName().toStdString() + ": Sem dados\n");
    EXPECT_TRUE(batch::messageShown());
    // A shown message alone leaves ExitNoReport; only reportWritten moves the status to
    // ExitReportWritten.
    EXPECT_EQ(batch::exitStatus(), batch::ExitNoReport);
    batch::reportWritten();
    EXPECT_EQ(batch::exitStatus(), batch::ExitReportWritten);
}

// A small window like the report windows: range edits with an exit check, a date, a radio
// group, a check box and a combo box.
class SetWindow : public QDialog {
public:
    SetWindow()
    {
        auto *lay = new QVBoxLayout(this);
        edtIni = new QLineEdit(this);
        edtIni->setObjectName("edtCliIni");
        edtFim = new QLineEdit(this);
        edtFim->setObjectName("edtCliFim");
        // Leaving the start edit copies it into the end edit, as the code filters do.
        connect(edtIni, &QLineEdit::editingFinished, this, [this] {
            edtFim->setText(edtIni->text());
            ++exits;
        });
        dt = new QDateEdit(this);
        dt->setObjectName("edtDtIni");
        group = new QGroupBox("Tipo de Ordenação:", this);
        group->setObjectName("rgOrder");
        auto *gl = new QVBoxLayout(group);
        // The ampersand marks a mnemonic; the setting "por Cliente" still selects this button, so
        // button texts are matched without it.
        for (const char *c : {"por NF", "&por Cliente"})
            gl->addWidget(new QRadioButton(c, group));
        static_cast<QRadioButton *>(gl->itemAt(0)->widget())->setChecked(true);
        chk = new QCheckBox("Todos", this);
        chk->setObjectName("chSelectAll");
        combo = new QComboBox(this);
        combo->setObjectName("cbTipo");
        combo->addItems({"Analítico", "Sintético"});
        masked = new QLineEdit(this);
        masked->setObjectName("edtCodigo");
        // The validator accepts only 0..99999, which is what makes "12ab34" come back as Rejected
        // rather than InvalidValue.
        masked->setValidator(new QIntValidator(0, 99999, masked));
        // The program's own date edit, on a window that takes the digits alone: it puts the
        // slashes in by itself and drops a typed one.
        typedDate = new kavim::widgets::DateEdit(this);
        typedDate->setObjectName("edtDataFim");
        // With the slash key refused, a typed "05/03/2026" loses its slashes and the edit rebuilds
        // them from the digits.
        typedDate->setSlashKeyAllowed(false);
        for (QWidget *w : {static_cast<QWidget *>(edtIni), static_cast<QWidget *>(edtFim), static_cast<QWidget *>(dt),
                           static_cast<QWidget *>(group), static_cast<QWidget *>(chk), static_cast<QWidget *>(combo),
                           static_cast<QWidget *>(masked), static_cast<QWidget *>(typedDate)})
            lay->addWidget(w);
    }
    QLineEdit *edtIni, *edtFim, *masked;
    kavim::widgets::DateEdit *typedDate;
    QDateEdit *dt;
    QGroupBox *group;
    QCheckBox *chk;
    QComboBox *combo;
    int exits = 0;
};

TEST(BatchSettings, EntersValuesAsAUserWould)
{
    SetWindow w;
    // "edtcodigo" differs in case from the object name edtCodigo and is still applied. "1" chooses
    // the combo entry by index ("Sintético") and checks the box.
    const QList<QPair<QString, QString>> sets = {
        {"edtCliIni", "123"}, {"edtDtIni", "05/03/2026"}, {"rgOrder", "por Cliente"}, {"chSelectAll", "1"},
        {"cbTipo", "1"},      {"edtcodigo", "1234"},
    };
    const auto r = batch::applySettings(&w, sets);
    ASSERT_EQ(r.outcome, batch::SetOutcome::Applied) << r.error.toStdString();
    EXPECT_EQ(w.edtIni->text(), "123");
    // The copy into the end edit shows the exit check ran, and exits == 1 shows it ran only once.
    EXPECT_EQ(w.edtFim->text(), "123") << "the exit check of the edit must run";
    EXPECT_EQ(w.exits, 1);
    EXPECT_EQ(w.dt->date(), QDate(2026, 3, 5));
    EXPECT_TRUE(w.group->findChildren<QRadioButton *>().at(1)->isChecked());
    EXPECT_TRUE(w.chk->isChecked());
    EXPECT_EQ(w.combo->currentText(), "Sintético");
    EXPECT_EQ(w.masked->text(), "1234");

    // A date given as dd/mm/yyyy or as its digits alone ends as the same date.
    for (const char *typed : {"05/03/2026", "05032026"}) {
        const auto d = batch::applySetting(&w, "edtDataFim", typed);
        EXPECT_EQ(d.outcome, batch::SetOutcome::Applied) << typed << ": " << d.error.toStdString();
        EXPECT_EQ(w.typedDate->text(), "05/03/2026") << typed;
    }

    // A number picks a radio button by index, so "0" returns to "por NF".
    EXPECT_EQ(batch::applySetting(&w, "rgOrder", "0").outcome, batch::SetOutcome::Applied);
    EXPECT_TRUE(w.group->findChildren<QRadioButton *>().at(0)->isChecked());
}

TEST(BatchSettings, UnknownControlsAndImpossibleValuesAreUsageErrors)
{
    SetWindow w;
    struct Case {
        const char *name;
        const char *value;
        batch::SetOutcome outcome;
    };
    // rgOrder has two buttons, so valid indexes are 0 and 1 and both "2" and "-1" fail.
    // "31/02/2026" is not a date. "sim" is not an accepted check-box value. A value the validator
    // alters is Rejected rather than InvalidValue.
    const Case cases[] = {
        {"edtNaoExiste", "1", batch::SetOutcome::UnknownControl},
        {"rgOrder", "2", batch::SetOutcome::InvalidValue},
        {"rgOrder", "-1", batch::SetOutcome::InvalidValue},
        {"rgOrder", "por Vendedor", batch::SetOutcome::InvalidValue},
        {"edtDtIni", "31/02/2026", batch::SetOutcome::InvalidValue},
        {"chSelectAll", "sim", batch::SetOutcome::InvalidValue},
        {"cbTipo", "Resumido", batch::SetOutcome::InvalidValue},
        {"edtcodigo", "12ab34", batch::SetOutcome::Rejected}, // the validator drops the letters
    };
    for (const Case &c : cases) {
        const auto r = batch::applySetting(&w, c.name, c.value);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << "=" << c.value;
        EXPECT_FALSE(r.error.isEmpty());
    }
    // A QButtonGroup named like the group is a radio group too.
    auto *bg = new QButtonGroup(&w);
    bg->setObjectName("gRadio1");
    auto *a = new QRadioButton("Pizza", &w);
    auto *b = new QRadioButton("Barras", &w);
    bg->addButton(a);
    bg->addButton(b);
    a->setChecked(true);
    EXPECT_EQ(batch::applySetting(&w, "gRadio1", "barras").outcome, batch::SetOutcome::Applied);
    EXPECT_TRUE(b->isChecked());
}

TEST(BatchSettings, AValueTheWindowAnswersWithAMessageIsRejected)
{
    // Batch scope is needed here so exibeMensagem writes to stderr and marks the value rejected
    // instead of opening a modal box.
    BatchScope scope;
    SetWindow w;
    // The code filters' exit check: an unknown code gives a message and empties the edit.
    QObject::connect(w.edtFim, &QLineEdit::editingFinished, &w, [&w] {
        if (w.edtFim->text() == "99") {
            exibeMensagem("Cliente informado(a) não encontrado(a)!", tmInformacao);
            w.edtFim->clear();
        }
    });
    testing::internal::CaptureStderr();
    const auto ok = batch::applySettings(&w, {{"edtCliIni", "5"}, {"edtCliFim", "7"}});
    // edtCliFim=99 makes the exit check show a message and empty the edit, so the call stops
    // there. edtCliIni=1 is never applied and the start edit keeps the "5" from the first call.
    const auto bad = batch::applySettings(&w, {{"edtCliFim", "99"}, {"edtCliIni", "1"}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok.outcome, batch::SetOutcome::Applied) << ok.error.toStdString();
    EXPECT_EQ(bad.outcome, batch::SetOutcome::Rejected);
    EXPECT_TRUE(bad.error.contains("edtCliFim")) << bad.error.toStdString();
    EXPECT_EQ(w.edtIni->text(), "5") << "nothing after the rejected value is applied";
    EXPECT_NE(err.find("Informação: Cliente informado(a) não encontrado(a)!\n"), std::string::npos) << err;

    // The edit left with the focus is checked when a button is pressed.
    w.edtFim->setFocus();
    w.edtFim->clear();
    // The typed "99" is only checked when focus leaves the edit. leaveFocusedControl moves focus
    // to the run button, fires the check and reports Rejected; the captured message is discarded.
    QTest::keyClicks(w.edtFim, "99");
    testing::internal::CaptureStderr();
    auto *run = new QPushButton("run", &w);
    const auto left = batch::leaveFocusedControl(&w, run);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(left.outcome, batch::SetOutcome::Rejected);
}

namespace {
// An initial edit whose exit overwrites the final one, as the shared date pair's initial date
// does when it is left (on leaving, whether or not its text changed).
class OverwritingEdit : public QLineEdit {
public:
    // Its focus-out always writes its own text into the target, even when unchanged, and counts
    // the exits. Merely passing through this edit is therefore enough to wipe the target.
    OverwritingEdit(QWidget *parent, QLineEdit *target) : QLineEdit(parent), m_target(target) {}
    int exits = 0;

protected:
    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        m_target->setText(text());
        ++exits;
    }

private:
    QLineEdit *m_target;
};
} // namespace

TEST(BatchSettings, SettingAControlLeavesOnlyThatControl)
{
    // A combo box before such a range: setting the combo must not enter the initial edit, or
    // the final value given on the command line is lost when the run button leaves it.
    QDialog w;
    auto *lay = new QVBoxLayout(&w);
    auto *combo = new QComboBox(&w);
    combo->setObjectName("cbTipo");
    combo->addItems({"Analítico", "Sintético"});
    auto *fim = new QLineEdit(&w);
    fim->setObjectName("edtFim");
    auto *ini = new OverwritingEdit(&w, fim);
    ini->setObjectName("edtIni");
    auto *run = new QPushButton("run", &w);
    for (QWidget *c : {static_cast<QWidget *>(combo), static_cast<QWidget *>(ini), static_cast<QWidget *>(fim),
                       static_cast<QWidget *>(run)})
        lay->addWidget(c);
    // The tab order puts ini right after the combo. If setting the combo moved focus forward, ini
    // would be entered, and leaving it later would copy its empty text over fim's "31".
    QWidget::setTabOrder(combo, ini);
    QWidget::setTabOrder(ini, fim);
    QWidget::setTabOrder(fim, run);
    // edtFim is set before cbTipo on purpose. Otherwise setting the combo could enter ini and wipe
    // fim afterwards, and the order alone would hide the fault.
    const auto r = batch::applySettings(&w, {{"edtFim", "31"}, {"cbTipo", "Sintético"}});
    ASSERT_EQ(r.outcome, batch::SetOutcome::Applied) << r.error.toStdString();
    EXPECT_EQ(batch::leaveFocusedControl(&w, run).outcome, batch::SetOutcome::Applied);
    EXPECT_EQ(combo->currentText(), "Sintético");
    EXPECT_EQ(fim->text(), "31");
    EXPECT_EQ(ini->exits, 0) << "a control the command line did not name was entered and left";
}

TEST(ErrorReport, DriverErrorsAndExceptionsReachTheOneReport)
{
    BatchScope scope;
    const QSqlError sqlError("Error opening database", "I/O error for file \"x.fdb\"", QSqlError::ConnectionError);
    // The driver text and the database text are joined by a line break. In the report below, that
    // break becomes a space after the "Erro: " prefix.
    EXPECT_EQ(kavim::errors::driverErrorText(sqlError), "Error opening database\nI/O error for file \"x.fdb\"");
    testing::internal::CaptureStderr();
    kavim::errors::reportException(kavim::errors::DatabaseError(sqlError));
    kavim::errors::reportException(std::runtime_error("falha inesperada"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Erro: Error opening database I/O error for file \"x.fdb\"\n"
                                                      "Erro: falha inesperada\n");
    // Reporting an exception sets ExitFailure, unlike a shown message, which left ExitNoReport in
    // the gateway test.
    EXPECT_EQ(batch::exitStatus(), batch::ExitFailure) << "an error is a failure, not a message";
}
