// The conventions every window shares, driven through the application-wide key handler as a
// user at the keyboard meets them: Enter in the report windows' filters, Enter on buttons,
// the keys left to controls that handle them, the focus colour on every skin and the message
// of an invalid date.
#include "../filters/FilterTestSupport.h"
#include "framework/batch/BatchMode.h"
#include "framework/look/Look.h"
#include "framework/messages/Messages.h"
#include "launcher/ReportWindows.h"
#include "lookups/PesquisaGeral.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FilterGrid.h"
#include "shareddata/Tsdm1.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace kavim;
using kavim::test::processa;

namespace {

// Each key is followed by processa, so the key's effects are settled before the test looks at
// focus or dialogs.
void tecla(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
    processa();
}

QWidget *foco()
{
    return QApplication::focusWidget();
}

// Runs `act` once a modal dialog of type T is shown (a user at the keyboard).
template <class T>
void quandoAbrir(std::function<void(T *)> act)
{
    // It polls every 10 ms because the dialog only appears inside the blocking call the test makes
    // next, so the timer must be armed before that call. The first tick that finds a visible modal
    // T stops and deletes the timer and runs act once. Until then, it keeps polling.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget()); d && d->isVisible()) {
            timer->stop();
            timer->deleteLater();
            processa();
            act(d);
        }
    });
    timer->start();
}

class Conventions : public ::testing::Test {
protected:
    // Installed before each test, because the Enter and arrow behaviours checked here come from
    // that application-wide handler.
    void SetUp() override { look::installKeyboardConventions(); }
};

// WCAG contrast ratio of two colours.
double contraste(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel in 0..1 is linearised (divided by 12.92 up to 0.03928,
    // power 2.4 above) and weighted 0.2126, 0.7152 and 0.0722. White gives 1 and black gives 0.
    auto luminancia = [](const QColor &c) {
        auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double la = luminancia(a), lb = luminancia(b);
    // The lighter colour goes over the darker, so the ratio is at least 1 in either argument
    // order; white on black gives (1+0.05)/(0+0.05) = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

TEST_F(Conventions, ReportWindowKeyboardOnlyEnterMovesThroughTheFiltersAndRunsTheReport)
{
    test::ProducaoDb db;
    ASSERT_TRUE(db.con->isOpen());
    test::ScratchDir home;
    Tsdm1 dm(home.path());
    ASSERT_TRUE(dm.connectLocal(db.path));
    const QString saida = home.file(QStringLiteral("borracha.csv"));
    batch::Options o;
    o.exportRequest = batch::ExportRequest{QStringLiteral("csv"), saida};
    // The batch options stay set for the whole process until they are reset at the end of this
    // test.
    batch::configure(o); // the run writes the report instead of opening the preview
    // The window is created from its class name and owned by the unique_ptr.
    std::unique_ptr<QDialog> janela(launcher::createWindow(QStringLiteral("TFrmRelCadBorra"), nullptr));
    ASSERT_NE(janela, nullptr);
    janela->show();
    QApplication::setActiveWindow(janela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    auto *ini = janela->findChild<QLineEdit *>(QStringLiteral("edtini"));
    auto *fim = janela->findChild<QLineEdit *>(QStringLiteral("edtfim"));
    auto *executar = janela->findChild<QPushButton *>(QStringLiteral("btn1"));
    ASSERT_TRUE(ini && fim && executar);
    ini->setFocus();
    processa();

    QTest::keyClicks(ini, QStringLiteral("1"));
    tecla(ini, Qt::Key_Return); // leaves the edit: checked and copied into the final edit
    EXPECT_EQ(foco(), fim);
    EXPECT_EQ(fim->text(), QStringLiteral("1"));
    // Up and Down move between the filter edits just as Enter does forward.
    tecla(fim, Qt::Key_Up);
    EXPECT_EQ(foco(), ini);
    tecla(ini, Qt::Key_Down);
    EXPECT_EQ(foco(), fim);
    tecla(fim, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(foco(), executar);
    // Checked before the last Enter so that writing the report is shown to come from the run
    // button, not from Enter in the final filter.
    EXPECT_FALSE(batch::wasReportWritten());
    tecla(executar, Qt::Key_Return); // Enter on the focused run button runs the report
    EXPECT_TRUE(batch::wasReportWritten());
    EXPECT_TRUE(QFileInfo(saida).size() > 0);
    // Back to default batch options so the export request does not carry into later tests.
    batch::configure(batch::Options{});
}

TEST_F(Conventions, EnterPressesTheFocusedButtonOfTheMessageWindow)
{
    struct Case {
        const char *name;
        int tipo;
        std::function<void(TfrmMensagemQEL *)> act;
        bool expected;
    };
    // tipo 1 shows Ok and tipo 2 shows Sim and Não. expected is what Mensagem returns for the
    // button pressed.
    const Case cases[] = {
        {"Ok", 1, [](TfrmMensagemQEL *d) { tecla(d->btnOk, Qt::Key_Return); }, true},
        {"Sim", 2, [](TfrmMensagemQEL *d) { tecla(d->btnSim, Qt::Key_Return); }, true},
        {"Não, reached with +", 2,
         [](TfrmMensagemQEL *d) {
             // Plus moves the focus from Sim to Não before the keypad Enter presses it.
             tecla(d->btnSim, Qt::Key_Plus);
             tecla(d->btnNao, Qt::Key_Enter, Qt::KeypadModifier);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool agiu = false;
        // Armed before Mensagem, which blocks in its modal loop until act or the fallback closes
        // the dialog.
        quandoAbrir<TfrmMensagemQEL>([&](TfrmMensagemQEL *d) {
            c.act(d);
            // agiu records whether the key itself closed the dialog; the fallback close below
            // still lets the loop reach the next case.
            agiu = !d->isVisible();
            if (d->isVisible())
                d->done(-1); // not pressed: fails below without hanging
        });
        EXPECT_EQ(TfrmMensagemQEL::Mensagem(QStringLiteral("Confirma?"), c.tipo), c.expected);
        EXPECT_TRUE(agiu);
    }
}

TEST_F(Conventions, ControlsOutsideTheFiltersKeepTheirOwnKeys)
{
    // A find box such as the preview's: Enter finds, the focus stays.
    {
        QWidget janela;
        auto *layout = new QVBoxLayout(&janela);
        auto *busca = new QLineEdit(&janela);
        auto *outro = new QLineEdit(&janela);
        layout->addWidget(busca);
        layout->addWidget(outro);
        janela.show();
        QApplication::setActiveWindow(&janela);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
        QSignalSpy buscas(busca, &QLineEdit::returnPressed);
        busca->setFocus();
        processa();
        // Enter fires returnPressed once and Down leaves the focus where it is, so the conventions
        // handler leaves plain edits outside filters alone.
        tecla(busca, Qt::Key_Return);
        tecla(busca, Qt::Key_Down);
        EXPECT_EQ(buscas.count(), 1);
        EXPECT_EQ(foco(), busca);
    }
    // Qt's file dialog: Enter in the file name saves.
    {
        test::ScratchDir dir;
        QFileDialog dialogo(nullptr, QStringLiteral("Exportar"), dir.path());
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        // An ASSERT inside the lambda only returns from the lambda; the check on exec below then
        // reports the outcome.
        quandoAbrir<QFileDialog>([](QFileDialog *d) {
            auto *nome = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nome, nullptr);
            nome->setFocus();
            processa();
            QTest::keyClicks(nome, QStringLiteral("relatorio.pdf"));
            tecla(nome, Qt::Key_Return);
            // Rejecting a dialog that is still open lets exec return, so the assertion below fails
            // instead of waiting forever.
            if (d->isVisible())
                d->reject();
        });
        ASSERT_EQ(dialogo.exec(), QDialog::Accepted);
        EXPECT_EQ(QFileInfo(dialogo.selectedFiles().value(0)).fileName(), QStringLiteral("relatorio.pdf"));
    }
}

TEST_F(Conventions, DownInTheLookupsFilterRowGoesIntoTheRows)
{
    test::ProducaoDb db;
    ASSERT_TRUE(db.con->isOpen());
    QSqlQuery q(db.db());
    TfrmPesquisaGeral janela;
    janela.preparaPesquisa(QStringLiteral("OP_MEDIDA"), &q);
    janela.show(); // puts the focus in the filter cell of the description
    QApplication::setActiveWindow(&janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    processa();
    QLineEdit *celula = janela.gridPesquisa->filterEdit(1);
    ASSERT_EQ(foco(), celula);
    // Typing R22 in the description filter leaves two rows of OP_MEDIDA in the test database; Down
    // then moves the focus to the rows view.
    QTest::keyClicks(celula, QStringLiteral("R22"));
    tecla(celula, Qt::Key_Down);
    EXPECT_EQ(foco(), janela.gridPesquisa->view());
    EXPECT_EQ(janela.gridPesquisa->visibleRowCount(), 2);
}

TEST_F(Conventions, FocusedEditIsReadableOnEverySkin)
{
    QWidget janela;
    auto *layout = new QVBoxLayout(&janela);
    auto *edit = new QLineEdit(QStringLiteral("12345"), &janela);
    auto *outro = new QLineEdit(&janela);
    layout->addWidget(edit);
    layout->addWidget(outro);
    janela.show();
    QApplication::setActiveWindow(&janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    QStringList skins = look::skinNames();
    // The empty name stands for the native look, so the look without any skin is checked too.
    skins << QString(); // the native look
    for (const QString &skin : std::as_const(skins)) {
        SCOPED_TRACE(skin.toStdString());
        look::SetColorScheme(skin);
        // Unfocused first, so that the skin's own text colour is recorded before the focus
        // colouring changes it.
        outro->setFocus();
        processa();
        const QColor textoDoSkin = edit->palette().color(QPalette::Text);
        edit->setFocus();
        processa();
        const QPalette p = edit->palette();
        EXPECT_EQ(p.color(QPalette::Base), look::focusColor());
        // 4.5 is the WCAG AA minimum contrast for normal text.
        EXPECT_GE(contraste(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5);
        // What the user sees: the darkest pixel of the text is dark on the pale yellow.
        const QImage imagem = edit->grab().toImage();
        // Scans the left half inside a 4-pixel border, where '12345' is painted, for the lowest
        // gray value out of 255.
        int maisEscuro = 255;
        for (int y = 4; y < imagem.height() - 4; ++y) // inside the frame
            for (int x = 4; x < imagem.width() / 2; ++x)
                maisEscuro = qMin(maisEscuro, qGray(imagem.pixel(x, y)));
        EXPECT_LT(maisEscuro, 100);
        outro->setFocus();
        processa();
        EXPECT_EQ(edit->palette().color(QPalette::Text), textoDoSkin) << "the skin's colours come back";
    }
    // The native look is restored so later tests don't inherit the last skin.
    look::SetColorScheme(QString());
}

TEST_F(Conventions, InvalidDateInAPlainDateEditIsReportedInPortugueseAndKeepsTheFocus)
{
    test::Mensagens mensagens;
    test::Janela janela;
    auto *data = janela.add<widgets::DateEdit>("edtData");
    auto *outro = janela.add<QLineEdit>("outro");
    ASSERT_TRUE(janela.show());
    data->setFocus();
    processa();
    // The digits form a well-shaped date, 31/02/2026, but February has no 31st, so only the
    // validity check can catch it.
    QTest::keyClicks(data, QStringLiteral("31022026"));
    EXPECT_EQ(data->text(), QStringLiteral("31/02/2026"));
    outro->setFocus(Qt::TabFocusReason);
    processa();
    // The message comes with its caption, and the focus goes back to the date edit after the Tab.
    EXPECT_EQ(mensagens.take(), QStringList{QString::fromUtf8("Informação: Data Inválida!")});
    EXPECT_EQ(foco(), data);
    EXPECT_FALSE(data->toolTip().contains(QStringLiteral("Invalid")));
}
