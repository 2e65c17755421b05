/*
 * Tests the message and wait windows and the kind buttons. TfrmMensagemQEL sizes itself from its
 * label in prepara; kind 1 shows only Ok, and kind 2 shows Sim and Não. criaMensagem builds a
 * QMessageBox with Portuguese captions. TeBitBtn2 takes caption, hint, glyph and spacing from its
 * kind until a caption or hint is set, which makes it custom. Its glyph and caption positions come
 * from static layout functions. exibeAguarde shows, updates and closes one shared wait window,
 * reached through TfrmAguarde::atual.
 */
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/messages/WaitWindow.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

TEST(MessageWindow, GrowsWithItsTextAndPlacesTheButtons)
{
    TfrmMensagemQEL small;
    small.prepara("Parametro não encontrado !", 1);
    // For short and long texts alike, the height is the label's plus 100 pixels.
    EXPECT_EQ(small.height(), small.lblMsg->height() + 100);
    // Kind 1 shows only Ok, at x 273.
    EXPECT_EQ(small.btnOk->x(), 273);
    EXPECT_FALSE(small.btnSim->isVisibleTo(&small));

    TfrmMensagemQEL big;
    big.prepara(
        "O sistema está sendo atualizado.\n Aguarde o termino da atualização para voltar a utilizar!\nterceira linha",
        2);
    // Three lines make the label more than twice the one-line height.
    EXPECT_GT(big.lblMsg->height(), small.lblMsg->height() * 2);
    EXPECT_EQ(big.height(), big.lblMsg->height() + 100);
    // The width is the label's width plus one button width plus 12.
    EXPECT_EQ(big.width(), big.lblMsg->width() + big.btnSim->width() + 12);
    EXPECT_GT(big.width(), 350);
    // Kind 2 puts Sim at 192 and Não at 273, 81 pixels apart, and hides Ok.
    EXPECT_EQ(big.btnSim->x(), 192);
    EXPECT_EQ(big.btnNao->x(), 273);
    EXPECT_FALSE(big.btnOk->isVisibleTo(&big));
    EXPECT_EQ(big.windowTitle(), "Kavim");
}

TEST(MessageWindow, ATextWiderThanTheScreenWrapsWithinIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The launcher's message for a window that is not part of the build, with a long caption.
    const QString text = "O relatório 38 (Relatório de Custo do Material Utilizado por Pneu) não está disponível "
                         "nesta versão do programa.";
    TfrmMensagemQEL dlg;
    // A text too wide for the screen turns on word wrap, and the window stays within the screen
    // width. The label is tall enough for every wrapped line.
    dlg.prepara(text, 1);
    EXPECT_LE(dlg.width(), screen.width());
    EXPECT_TRUE(dlg.lblMsg->wordWrap());
    EXPECT_EQ(dlg.lblMsg->text(), text);
    EXPECT_GE(dlg.lblMsg->height(), dlg.lblMsg->heightForWidth(dlg.lblMsg->width())) << "every line shows";
    EXPECT_LE(dlg.lblMsg->geometry().right(), dlg.width());
    EXPECT_LT(dlg.lblMsg->geometry().bottom(), dlg.btnOk->y()) << "the text stays above the button";

    // A short text afterwards keeps its one line.
    dlg.prepara("Parametro não encontrado !", 1);
    // prepara sets wrapping again on each call, so a short text after a long one is back on one
    // line.
    EXPECT_FALSE(dlg.lblMsg->wordWrap());
}

TEST(MessageWindow, EscapeAnswersNoAndPlusMinusMoveTheFocus)
{
    TfrmMensagemQEL dlg;
    dlg.prepara("Confirma?", 2);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.btnSim->setFocus();
    // '+' moves the focus forward to Não and '-' moves it back to Sim.
    QTest::keyClick(dlg.btnSim, '+');
    EXPECT_TRUE(dlg.btnNao->hasFocus());
    QTest::keyClick(dlg.btnNao, '-');
    EXPECT_TRUE(dlg.btnSim->hasFocus());
    dlg.hide(); // exec() shows it again, as a modal window
    // The callback gets the modal window that exec opens. Escape there answers No, so exec returns
    // Rejected.
    const kavim::test::WhenModal escape([&](QWidget *w) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(w)); // Esc goes to the window once it is active
        QTest::keyClick(dlg.btnSim, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST(MessageBox, PortugueseCaptionsAndButtons)
{
    // Each kind gets its own title. With NoButton, a single Ok button labelled "&Ok" is added.
    const std::pair<int, const char *> captions[] = {{tmAviso, "Atenção"},
                                                     {tmErro, "Erro"},
                                                     {tmInformacao, "Informação"},
                                                     {tmConfirmacao, "Confirmação"},
                                                     {tmPersonalizada, "Personalisada"}};
    for (const auto &[kind, caption] : captions) {
        std::unique_ptr<QMessageBox> box(criaMensagem("x", kind, QMessageBox::NoButton));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(caption));
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "&Ok");
    }
    // Each standard button gets a Portuguese label. NoToAll has no accelerator and a minimum width
    // of at least 100.
    std::unique_ptr<QMessageBox> box(criaMensagem(
        "x", tmConfirmacao, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::NoToAll));
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Sim");
    EXPECT_EQ(box->button(QMessageBox::No)->text(), "&Não");
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), "&Cancelar");
    EXPECT_EQ(box->button(QMessageBox::NoToAll)->text(), "Não para todos");
    EXPECT_GE(box->button(QMessageBox::NoToAll)->minimumWidth(), 100);
}

TEST(KindButton, EveryWayOfSettingCaptionOrHintTurnsItCustom)
{
    // The setters reach the button directly or through the property names text, Caption and
    // toolTip. Every one must turn the kind to eCustom.
    const std::function<void(TeBitBtn2 &)> setters[] = {
        [](TeBitBtn2 &b) { b.setCaption("x"); },
        [](TeBitBtn2 &b) { b.setText("x"); },
        [](TeBitBtn2 &b) { b.setProperty("text", "x"); },
        [](TeBitBtn2 &b) { b.setProperty("Caption", "x"); },
        [](TeBitBtn2 &b) { b.setHint("x"); },
        [](TeBitBtn2 &b) { b.setToolTip("x"); },
        [](TeBitBtn2 &b) { b.setProperty("toolTip", "x"); },
    };
    // i numbers the setter in the failure message.
    int i = 0;
    for (const auto &set : setters) {
        TeBitBtn2 b(TeBitBtn2::ePreview);
        set(b);
        EXPECT_EQ(b.KindPersonalizado(), TeBitBtn2::eCustom) << "setter " << i++;
        EXPECT_TRUE(b.text() == "x" || b.toolTip() == "x");
    }
}

TEST(KindButton, GlyphAndCaptionAreCentredWithTheirSpacing)
{
    struct Case {
        int spacing, glyphLeft, textLeft;
    };
    // A 90-pixel button, a 16-pixel glyph and a 40-pixel caption.
    const Case cases[] = {{4, 15, 35}, {-5, 19, 30}, {0, 17, 33}, {-1, 11, 38}};
    for (const Case &c : cases) {
        const TeBitBtn2::Layout at = TeBitBtn2::layout(90, 16, 40, c.spacing);
        EXPECT_EQ(at.glyphLeft, c.glyphLeft) << "spacing " << c.spacing;
        EXPECT_EQ(at.textLeft, c.textLeft) << "spacing " << c.spacing;
    }
    // Without a glyph the spacing is not used: (90 - 40) / 2 = 25.
    EXPECT_EQ(TeBitBtn2::layout(90, 0, 40, 4).textLeft, 25) << "no glyph: the caption alone is centred";
    // A negative spacing never draws the caption over the glyph's picture.
    EXPECT_EQ(TeBitBtn2::drawnSpacing(-6, 10), -6);
    // With a second argument of 0, -8 becomes 3. -6 with 10, positive spacings and the even-split
    // -1 pass unchanged.
    EXPECT_EQ(TeBitBtn2::drawnSpacing(-8, 0), 3);
    EXPECT_EQ(TeBitBtn2::drawnSpacing(4, 0), 4);
    EXPECT_EQ(TeBitBtn2::drawnSpacing(-1, 0), -1);

    // The spacing reaches the screen: the same button drawn with another spacing differs.
    TeBitBtn2 a(TeBitBtn2::eIncluir), b(TeBitBtn2::eIncluir);
    b.setSpacing(a.Spacing() + 12);
    // Grabbing both buttons shows that the spacing changes the drawn pixels, while equal spacings
    // draw identical images.
    EXPECT_NE(a.grab().toImage(), b.grab().toImage());
    b.setSpacing(a.Spacing());
    EXPECT_EQ(a.grab().toImage(), b.grab().toImage());
}

TEST(KindButton, EveryKindGivesItsCaptionHintGlyphAndSpacing)
{
    struct Case {
        TeBitBtn2::TKindPersonalizado kind;
        const char *glyph, *caption, *hint;
        int spacing;
    };
    // Kinds that leave a value untouched keep the one set before (caption "antes", spacing 4).
    const Case cases[] = {
        {TeBitBtn2::eIncluir, "eIncluir2", "&Incluir", "Inclui o registro atual.", -5},
        {TeBitBtn2::eCancelar, "eCancelar2", "Ca&ncelar", "Cancela o registro atual. Abandona as Mudanças", -6},
        {TeBitBtn2::eExcluir, "eExcluir2", "&Excluir", "Exclui o registro atual.", -4},
        {TeBitBtn2::eUltimo, "eUltimo2", "&Último", "Posiciona no último registro.", -6},
        {TeBitBtn2::ePesquisar, "ePesquisar2", "antes", "dica", -6},
        {TeBitBtn2::eAtualizar, "eAtualizar2", "A&tualizar", "Atualiza a tabela.", -2},
        {TeBitBtn2::eFechar, "eFechar2", "&Fechar", "Fecha o formulario atual.", -8},
        {TeBitBtn2::eVoltar, "eVoltar2", "&Fechar", "Fecha o formulario atual.", 4},
        {TeBitBtn2::eConfirmar, "eConfirma2", "&Confirma", "Confirma a seleção.", 4},
        {TeBitBtn2::eSair, "eSair2", "Sair", "Fecha o formulario atual.", 4},
        {TeBitBtn2::ePreview, "ePreview2", "&Visualiza", "Visualiza o relatório.", 4},
        {TeBitBtn2::ePrintSetup, "eCONFIG_IMPRESSORA2", "antes", "Seleciona a Impressora.", 4},
        {TeBitBtn2::eCalcFita, "eCALC_FITA2", "&Calculadora", "Calculadora", 4},
        {TeBitBtn2::eCD, "eCD2", "antes", "dica", 4},
        {TeBitBtn2::eNovo, "eNovo2", "&Novo", "Inclui um novo registro.", 4},
    };
    // Each button starts with caption "antes" and hint "dica", so the table shows which values a
    // kind replaces. ePesquisar and eCD keep both; ePrintSetup keeps only the caption.
    for (const Case &c : cases) {
        TeBitBtn2 b;
        b.setCaption("antes");
        b.setHint("dica");
        b.setKindPersonalizado(c.kind);
        SCOPED_TRACE(c.glyph);
        EXPECT_EQ(b.KindPersonalizado(), c.kind);
        EXPECT_EQ(b.glyphName(), c.glyph);
        EXPECT_FALSE(b.icon().isNull()) << "glyph resource missing";
        EXPECT_EQ(b.text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(b.toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(b.Spacing(), c.spacing);
    }
    TeBitBtn2 fresh;
    // A default-built button is 90 by 44 pixels.
    EXPECT_EQ(fresh.size(), QSize(90, 44));
}

TEST(KindButton, SettingCaptionOrHintTurnsItCustomAndKeepsTheGlyph)
{
    TeBitBtn2 b(TeBitBtn2::ePreview);
    const QString glyph = b.glyphName();
    // A custom caption switches the kind to eCustom but keeps the glyph the kind had set.
    b.setCaption("&Exportar");
    EXPECT_EQ(b.KindPersonalizado(), TeBitBtn2::eCustom);
    EXPECT_EQ(b.text(), "&Exportar");
    EXPECT_EQ(b.glyphName(), glyph);
    EXPECT_FALSE(b.icon().isNull());

    TeBitBtn2 c(TeBitBtn2::eFechar);
    c.setProperty("Hint", "Outra dica"); // through the property, as a layout loader would
    EXPECT_EQ(c.KindPersonalizado(), TeBitBtn2::eCustom);
    // Only the hint changed, so the kind's caption stays.
    EXPECT_EQ(c.text(), "&Fechar");
}

TEST(WaitWindow, TextsReuseOneWindowAndAnEmptyTextClosesIt)
{
    // With no window open, an empty text creates nothing.
    exibeAguarde(QString()); // none open: nothing happens
    EXPECT_EQ(TfrmAguarde::atual(), nullptr);

    exibeAguarde("Processando Relatório");
    TfrmAguarde *first = TfrmAguarde::atual();
    ASSERT_NE(first, nullptr);
    QPointer<TfrmAguarde> guard(first);
    EXPECT_TRUE(first->isVisible());
    // The first call shows the window with its timer running and Cancel hidden.
    EXPECT_TRUE(first->tmr1->isActive());
    EXPECT_FALSE(first->btnCancelar->isVisibleTo(first));
    EXPECT_EQ(first->windowTitle(), "Aguarde");
    EXPECT_TRUE(first->progres->format().endsWith(" AGUARDE..."));
    EXPECT_TRUE(first->lblVersao->text().startsWith("Versão: "));

    // A second call reuses the same window and changes its text. Passing false stops the timer.
    exibeAguarde("Carregando Dados.... ", false);
    EXPECT_EQ(TfrmAguarde::atual(), first);
    EXPECT_EQ(first->lblAguarde->text(), "Carregando Dados.... ");
    EXPECT_FALSE(first->tmr1->isActive());

    first->close(); // only an empty text closes it
    EXPECT_TRUE(guard && guard->isVisible());

    // An empty text deletes the window, as the null QPointer shows, and atual returns null again.
    exibeAguarde(QString());
    EXPECT_EQ(TfrmAguarde::atual(), nullptr);
    EXPECT_TRUE(guard.isNull());
}

TEST(WaitWindow, TimerAdvancesTheBarAndWrapsAtTheEnd)
{
    exibeAguarde("aguarde");
    TfrmAguarde *w = TfrmAguarde::atual();
    ASSERT_TRUE(w->tmr1->isActive());
    // Starting at 90, each tick adds 10: 100, then past the end back to 0, then 10.
    w->progres->setValue(90);
    // Each tick of the timer is one step; ticks are fired here, not waited for.
    const std::vector<int> expected = {100, 0, 10};
    for (int value : expected) {
        // invokeMethod on the timeout signal emits it at once, so the step runs without waiting
        // for the timer.
        QMetaObject::invokeMethod(w->tmr1, "timeout");
        EXPECT_EQ(w->progres->value(), value);
        EXPECT_TRUE(w->tmr1->isActive()) << "the timer starts again after each step";
    }
    // Closes the shared window so later tests start with none open.
    exibeAguarde(QString());
}
