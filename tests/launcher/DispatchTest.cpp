/*
 * Drives the launcher in-process instead of through the program binary. The report table is
 * checked number by number, and dispatch runs against fake windows injected through the
 * window-factory override, which record what the run button saw when clicked. BatchScope switches
 * batch mode on for one scope with a CSV export to /dev/null and optional control values, and off
 * again when destroyed. The StartUp tests go through FormCreate instead, covering the ini
 * write-back, the skin, bad first arguments, a missing ini and the shutdown marker, comparing
 * exact stderr text.
 */
#include "LauncherFixture.h"

#include "framework/batch/BatchMode.h"
#include "framework/look/Look.h"
#include "launcher/Principal.h"
#include "launcher/ReportTable.h"
#include "launcher/ReportWindows.h"
#include "shareddata/Tsdm1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace batch = kavim::batch;
namespace launcher = kavim::launcher;

TEST(DispatchTable, EveryNumberMapsToItsWindowClassAndCaption)
{
    struct Expected {
        int number;
        const char *windowClass;
        const char *caption;
    };
    const Expected expected[] = {
        {1, "TfrmRelHistPneuProd", "Histórico de Pneus na Produção"},
        {2, "TfrmImpEtiqueta", "Impressão de Etiquetas"},
        {3, "TfrmImpEtiqueta", "Impressão de Etiquetas"},
        {4, "TfrmRelPneuCliA", "Relatório de Pneus por Cliente"},
        {5, "TfrmImpEtiqueta", "Impressão de Etiquetas"},
        {6, "TfrmImpEtiqueta", "Impressão de Etiquetas"},
        {7, "TfrmEtiquetaColeta", "Reimpressão de Etiquetas de Coleta"},
        {8, "TfrmEtiquetaColeta", "Reimpressão de Etiquetas de Coleta"},
        {9, "TfrmRelPneuRecNFsai", "Relatório de Pneus Recusados p/ NF de Saída"},
        {10, "TfrmEtiquetaColeta", "Reimpressão de Etiquetas de Coleta"},
        {11, "TfrmImpEtiqueta", "Impressão de Etiquetas"},
        {12, "TfrmAcesEmUso", "Relatório de Acessorios em uso"},
        {13, "TfrmRelCadlog", "Log Sistema"},
        {14, "TfrmRelBaixaEstoque", "Relatório de Baixa de Estoque"},
        {15, "TFrmRelCadTabPreco", "Tabela de Preços"},
        {16, "TfrmRelAcess", "Relatório de Acessórios"},
        {17, "TFrmRelCadAutoClave", "Relatório de Máquinas de AutoClave"},
        {18, "TFrmRelCadBorra", "Relatório de Borracha"},
        {19, "TFrmRelCadDesenho", "Relatório de Desenho"},
        {20, "TFrmRelCadEntPneu", "Relatorio de Entrada de Pneu"},
        {21, "TFrmRelCadHistPneu", "Histórico do pneu "},
        {22, "Tfrmrelcadmodelo", "Relatório de Modelo"},
        {23, "TFrmRelCadMRaspa", "Relatório de Máquina de Raspa"},
        {24, "TFrmRelCadPremoldado", "Pré Moldado"},
        {25, "TfrmRelProdRaspa", "Relatório Operação Raspa"},
        {26, "TFRMRelCadTpneu", "Relatório de Tipo de Pneu"},
        {27, "TfrmRelProdRaspaAlemMedida", "Relatório de Raspa e Perímetro fora do Limite"},
        {28, "TfrmRelProdRecDef", "Relatório de Pneus em reprocesso por defeito"},
        {29, "TfrmRelPneuNencAuto", " Pneu não encerrados na Vulcanização"},
        {30, "TFrmRelCadMedida", "Relatório de Medida"},
        {31, "TfrmProdOpdiaria", "Relatório De Operações Diárias dos Operadores"},
        {32, "TfrmPassAcess", "Passadas de Acessórios"},
        {33, "TfrmRelRodadaAuto", "Relatório de Rodadas da Autoclave"},
        {34, "TfrmRelDanoExaInter", "Relatório de Danos no Exame Intermediario"},
        {35, "TfrmNconfexaFim", "Relatório Não Conformidade Exame Final"},
        {36, "TfrmRelRecIni", "Relatório Recusa Exame Inicial"},
        {37, "TfrmRelPneuPendFat", "Pneus Pendentes no Faturamento / Produção"},
        {38, "TfrmRelCustMatUtil", "Relatório de Custo do Material Utilizado por Pneu"},
        {39, "TfrmPneuObsExamIni", "Relatório de Pneus com observação no exame inícial"},
        {40, "TfrmPneusRepro", "frmPneusRepro"},
        {41, "TfrmGrafOperacoes", "frmGrafOperacoes"},
        {42, "TfrmProdProcesso", "Pneus por Processo"},
        {43, "TfrmRelCadVigenciaPreco", "Relatório de Vigências de Preços"},
        {44, "TfrmRelrelInconProdFat", "Relatório de Inconsistências de Operações"},
        {45, "TfrmRelManchoesUtilizados", "Relatório de Mançhões Utilizados"},
        {46, "TFrmRelAcessoriosSucateados", "Relatório de Acessorios Sucateados"},
        {47, "TfrmRelOperRep", "Operações em Reprocesso por Pneu"},
        {48, "TfrmRelCadFluxo", "Relatório de fluxos cadastrados"},
        {49, "TfrmRelBandLimit", "Bandas com peso fora do limite"},
    };
    // The size check first means an entry added to the table but missing from this list fails here
    // rather than going unchecked.
    ASSERT_EQ(launcher::reportTable().size(), std::size(expected));
    for (const Expected &e : expected) {
        const launcher::ReportEntry *entry = launcher::findReport(e.number);
        ASSERT_NE(entry, nullptr) << e.number;
        EXPECT_EQ(entry->number, e.number);
        EXPECT_STREQ(entry->windowClass, e.windowClass) << e.number;
        EXPECT_EQ(entry->caption, QString::fromUtf8(e.caption)) << e.number;
    }
    // 0 and 50 sit just outside 1..49, -1 and -49 are negatives, and 1000 is far out; each must
    // give nullptr.
    for (int n : {0, 50, -1, -49, 1000})
        EXPECT_EQ(launcher::findReport(n), nullptr) << n;
    // The label numbers run hidden and tell the window which variant it is.
    for (int n : {2, 5, 7, 10, 11}) {
        EXPECT_EQ(launcher::findReport(n)->action, launcher::ReportAction::HiddenClick) << n;
        EXPECT_EQ(QString::fromLatin1(launcher::findReport(n)->param), QString::number(n));
    }
    // 3, 6 and 8 also pass their number as param; their action is not checked here.
    for (int n : {3, 6, 8})
        EXPECT_EQ(QString::fromLatin1(launcher::findReport(n)->param), QString::number(n));
}

namespace {

// Scoped batch mode: the constructor sets a CSV export to /dev/null plus any control values, and
// the destructor resets to default options even when an assertion fails.
struct BatchScope {
    explicit BatchScope(QList<QPair<QString, QString>> sets = {})
    {
        batch::Options o;
        o.exportRequest = batch::ExportRequest{"csv", "/dev/null"};
        o.sets = std::move(sets);
        batch::configure(o);
    }
    ~BatchScope() { batch::configure({}); }
};

// What a fake window saw when its run button was clicked.
struct Seen {
    int clicks = 0;
    bool visible = false;
    // Copied at click time from sdm1 and the two edits, so a test sees the state the run button
    // acted on, not what is left after the window closes.
    QString auxCod, codPneu, param, tabIni, tabFim;
};

// Stands in for the label and price-table windows, with their button and edit names.
class FakeWindow : public QDialog {
public:
    // button is the run button's name in the real window: btn1 for the collection labels,
    // btnVisualisa for the price table; both range edits exist either way.
    FakeWindow(QWidget *parent, Seen *seen, const char *button) : QDialog(parent)
    {
        auto *run = new QPushButton("run", this);
        run->setObjectName(button);
        for (const char *n : {"edttabini", "edttabfim"}) {
            auto *e = new QLineEdit(this);
            e->setObjectName(n);
        }
        connect(run, &QPushButton::clicked, this, [this, seen] {
            ++seen->clicks;
            // Whether dispatch had shown the window before clicking; hidden runs leave this false.
            seen->visible = isVisible();
            seen->auxCod = sdm1->VGB_auxCod;
            seen->codPneu = sdm1->vgb_codPneu;
            seen->param = sdm1->param;
            seen->tabIni = findChild<QLineEdit *>("edttabini")->text();
            seen->tabFim = findChild<QLineEdit *>("edttabfim")->text();
        });
    }
};

class Dispatch : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the two classes under test get a fake window; the override returns nullptr for
        // every other class.
        launcher::setWindowFactoryOverride([this](const QString &cls, QWidget *parent) -> QDialog * {
            if (cls == "TfrmEtiquetaColeta")
                return new FakeWindow(parent, &seen, "btn1");
            if (cls == "TFrmRelCadTabPreco")
                return new FakeWindow(parent, &seen, "btnVisualisa");
            return nullptr;
        });
    }
    void TearDown() override { launcher::setWindowFactoryOverride({}); }

    // A fresh data module and main window per call; toInt on a missing or non-numeric first
    // argument gives 0, which is outside the table.
    int run(const QStringList &args)
    {
        Tsdm1 dm(dir.path());
        TfrmPrincipal principal(args);
        const int status = principal.dispatch(args.value(0).toInt());
        // When the run button was never clicked, auxCod is taken from the data module while it is
        // still alive, so a code set without a click can still be checked.
        seen.auxCod = seen.clicks ? seen.auxCod : dm.VGB_auxCod;
        return status;
    }

    kavim::test::ScratchDir dir;
    // Shared between the fake windows and the tests; tests reset it before each run, since run
    // does not.
    Seen seen;
};

} // namespace

TEST_F(Dispatch, NumbersOutsideTheTableGiveTheParameterMessage)
{
    BatchScope scope;
    // All three are outside the table; the message is compared exactly, newline included.
    for (int n : {0, 50, -7}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({QString::number(n)}), batch::ExitUsage);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kavim: Parametro não encontrado !\n") << n;
    }
}

TEST_F(Dispatch, AWindowNotInThisBuildSaysSoWithItsOwnStatus)
{
    // 0 means no report number maps to a window missing from this build, so the test is skipped.
    const int number = kavim::test::unbuiltReportNumber();
    if (number == 0)
        GTEST_SKIP() << "every report window is built";
    BatchScope scope;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({QString::number(number)}), batch::ExitNotAvailable);
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()), kavim::test::notAvailableMessage(number));
}

TEST_F(Dispatch, CollectionLabelsTakeTheCodeAndTheTireCode)
{
    struct Case {
        QStringList args;
        const char *auxCod, *codPneu;
    };
    // A "-" tire code, or none, leaves the tire code empty; number 10 ignores a third argument and
    // sets only the code.
    const Case cases[] = {
        {{"7", "55", "-"}, "55", ""},
        {{"7", "55"}, "55", ""},
        {{"7", "55", "0001234"}, "55", "0001234"},
        {{"10", "77", "999"}, "77", ""}, // number 10 sets only the code
    };
    for (const Case &c : cases) {
        // Reset per case, as the fixture's Seen persists across calls to run within one test.
        seen = {};
        EXPECT_EQ(run(c.args), 0);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(seen.clicks, 1);
        EXPECT_FALSE(seen.visible) << "label numbers print without showing the window";
        EXPECT_EQ(seen.auxCod, c.auxCod);
        EXPECT_EQ(seen.codPneu, c.codPneu);
        EXPECT_EQ(seen.param, c.args[0]);
    }
}

TEST_F(Dispatch, PriceTableWithACodeRunsAtOnceOtherwiseOpensTheWindow)
{
    // With a code, both range edits receive it (3 and 3) and the run button is clicked while the
    // window stays hidden.
    EXPECT_EQ(run({"15", "3"}), 0);
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_FALSE(seen.visible);
    EXPECT_EQ(seen.tabIni, "3");
    EXPECT_EQ(seen.tabFim, "3");

    for (const QStringList &args : {QStringList{"15", "-"}, QStringList{"15"}}) {
        seen = {};
        bool wasModal = false;
        // The callback receives the modal widget; reject ends its modal loop so dispatch can
        // return instead of blocking the test.
        const kavim::test::WhenModal window([&](QWidget *w) {
            wasModal = dynamic_cast<FakeWindow *>(w) != nullptr;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        });
        EXPECT_EQ(run(args), 0);
        EXPECT_TRUE(wasModal) << args.join(' ').toStdString();
        // No code: the window only opens, so nothing is clicked and the range stays empty.
        EXPECT_EQ(seen.clicks, 0);
        EXPECT_EQ(seen.tabIni, "");
    }
}

TEST_F(Dispatch, BatchRunShowsTheWindowAppliesValuesAndClicksTheRunButton)
{
    // In batch mode a code-less 15 shows the window, sets edttabini to 12 and then clicks
    // btnVisualisa.
    BatchScope scope(QList<QPair<QString, QString>>{{"edttabini", "12"}});
    testing::internal::CaptureStderr();
    const int status = run({"15"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.tabIni, "12");
    // The fake window writes no report and shows no message: that is a failure.
    EXPECT_EQ(status, batch::ExitFailure);
    EXPECT_NE(err.find("nenhum relatório foi exportado"), std::string::npos) << err;

    // The second scope reconfigures batch mode with an unknown control; both destructors reset to
    // defaults when the test ends.
    BatchScope unknown(QList<QPair<QString, QString>>{{"edtNaoExiste", "1"}});
    seen = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"15"}), batch::ExitUsage);
    testing::internal::GetCapturedStderr();
    // The set fails before the click, so the run button is never pressed.
    EXPECT_EQ(seen.clicks, 0);
}

// Start-up through FormCreate, in batch mode so that every message is written to stderr.
class StartUp : public testing::Test {
protected:
    // Resets batch mode even for a test that never made a BatchScope.
    void TearDown() override { batch::configure({}); }
    kavim::test::ScratchDir dir;
};

TEST_F(StartUp, WritesTheFollowUpModelBackAndAppliesTheSkin)
{
    BatchScope scope;
    const QString db = kavim::test::createCompanyDb(dir.path());
    // The ini stores model 0 and skin keys both for PRD and for an empty middle part, matching the
    // fourth argument given below.
    const QByteArray before =
        kavim::test::standardIni(db, dir.path(),
                                 "[GLOBAL]\r\nTP_FICHA_ACOM=0\r\n; modelo da "
                                 "ficha\r\n[SKIN]\r\nSKIN_PRD_ESTILO=Blue\r\nSKIN__ESTILO=DEFAULT\r\n");
    const QString ini = kavim::test::writeIni(dir.path(), before);
    // Only TP_FICHA_ACOM changes from 0 to 1; every other byte of the ini must stay the same.
    QByteArray after = before;
    after.replace("TP_FICHA_ACOM=0", "TP_FICHA_ACOM=1");

    // A number outside the table: start-up runs every step before the dispatch, which then ends
    // the run with its own message, and no window opens.
    const QString arg = QStringLiteral("50");
    Tsdm1 dm(dir.path());
    // The data module has to be created successfully before FormCreate reads it.
    ASSERT_TRUE(dm.DataModuleCreate());
    TfrmPrincipal principal({arg, "", "", "PRD"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(principal.FormCreate(), batch::ExitUsage);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(kavim::test::readFile(ini), after);
    EXPECT_EQ(dm.vgbINI_ModeloFichaAcompanhamento, 1);
    EXPECT_EQ(kavim::look::currentSkin(), "Blue");
    EXPECT_EQ(dm.VGB_NomeEmpresa, "Recapadora Teste Ltda");
    // The user-control database message comes first, then the dispatch's own message for 50,
    // showing start-up ran its steps before the dispatch.
    EXPECT_EQ(err, QCoreApplication::applicationName() +
                       ": O banco de dados QELZANDUUC.FDB não foi encontrado na pasta do executavel!\n" +
                       "Kavim: Parametro não encontrado !\n");

    // A stored model stays; "DEFAULT" leaves the look as it is.
    QFile::remove(ini);
    kavim::test::writeIni(
        dir.path(),
        kavim::test::standardIni(db, dir.path(), "[GLOBAL]\r\nTP_FICHA_ACOM=2\r\n[SKIN]\r\nSKIN__ESTILO=DEFAULT\r\n"));
    // Snapshot of the ini with model 2, to show start-up writes nothing back when a model is
    // already stored.
    const QByteArray stored = kavim::test::readFile(ini);
    // Reuses the same data module, so the model read here replaces the 1 from the first run.
    TfrmPrincipal again({arg});
    testing::internal::CaptureStderr();
    again.FormCreate();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dm.vgbINI_ModeloFichaAcompanhamento, 2);
    EXPECT_EQ(kavim::test::readFile(ini), stored);
    EXPECT_EQ(kavim::look::currentSkin(), "Blue");
    // Resets the look so later tests do not start with Blue.
    kavim::look::SetColorScheme("");
}

TEST_F(StartUp, BadFirstArgumentMissingIniAndShutdownMarker)
{
    BatchScope scope;
    const QString db = kavim::test::createCompanyDb(dir.path());
    Tsdm1 dm(dir.path());
    {
        // No ini written yet: FormCreate stops with a failure status and a single warning line.
        TfrmPrincipal p({"18"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(p.FormCreate(), batch::ExitFailure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Warning: O arquivo de configuração do Banco de Dados não foi encontrado !\n");
    }
    kavim::test::writeIni(dir.path(), kavim::test::standardIni(db, dir.path(), "[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"));
    // With a copy of the database under the user-control name, stderr holds only the argument
    // error being compared.
    QFile::copy(db, dir.file("QELZANDUUC.FDB")); // keeps the user-control message out of the way
    const std::pair<QStringList, std::string> bad[] = {
        {{"abc"}, "Erro: \"abc\" não é um número de relatório válido.\n"},
        {{""}, "Erro: Nenhum número de relatório foi informado.\n"},
        {{}, "Erro: Nenhum número de relatório foi informado.\n"},
    };
    // A non-numeric, an empty and a missing first argument are each a usage error with one exact
    // line.
    for (const auto &[args, message] : bad) {
        TfrmPrincipal p(args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(p.FormCreate(), batch::ExitUsage);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
    }
    QFile marker(dir.file("DESLIGA_KAVIM.QEL"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    TfrmPrincipal p({"18"});
    testing::internal::CaptureStderr();
    // The marker is checked before anything runs, so even a valid number 18 ends as interrupted.
    EXPECT_EQ(p.FormCreate(), batch::ExitInterrupted);
    // Nothing runs once the system is shutting down; the reason is the one line written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KavimRel: o sistema está sendo desligado (DESLIGA_KAVIM.QEL presente na pasta do programa); "
              "nada foi executado\n");
}
