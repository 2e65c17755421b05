/*
 * Tests the shared look: Delphi colour conversion, and switching named skins through
 * QApplication's style and palette. It also tests keyboard conventions installed application-wide
 * and turned on per window. Under them Enter and the arrows move the focus, the focused edit takes
 * the focus colour, and Escape closes a dialog or clicks its exit button. Skin state belongs to
 * the one QApplication, so a test that changes it resets it.
 */
#include "framework/look/Look.h"
#include "framework/messages/TeBitBtn2.h"
#include "platform/widgets/MaskedEdit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

namespace look = kavim::look;

TEST(Look, FocusColourIsTheDelphiColourConverted)
{
    EXPECT_EQ(look::focusColor(), QColor(255, 254, 236));
    // A TColor holds red in its lowest byte, so 0x000000FF converts to red and 0x00FF0000 to blue.
    EXPECT_EQ(look::fromTColor(0x000000FF), QColor(255, 0, 0)); // clRed
    EXPECT_EQ(look::fromTColor(0x00FF0000), QColor(0, 0, 255)); // clBlue
}

TEST(Look, SkinsByNameAndTheNativeLookForUnknownNames)
{
    const QString native = QApplication::style()->name();
    // A known skin switches to the Fusion style and a palette other than that style's standard
    // one. currentSkin reports the registered spelling.
    look::SetColorScheme("office2007blue"); // names compare without regard to case
    EXPECT_EQ(look::currentSkin(), "Office2007Blue");
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_NE(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));

    // An unknown name falls back to the native style and its standard palette and clears
    // currentSkin.
    look::SetColorScheme("SkinQueNaoExiste");
    EXPECT_EQ(look::currentSkin(), QString());
    EXPECT_EQ(QApplication::style()->name(), native);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));

    // A skin pairs a style name with a function that builds its palette.
    look::registerSkin("Planta", {"Fusion", [] {
                                      QPalette p;
                                      p.setColor(QPalette::Window, Qt::darkGreen);
                                      return p;
                                  }});
    look::SetColorScheme("Planta");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::darkGreen));
    // The empty name restores the native look, so later tests in the same application are not
    // drawn with this skin.
    look::SetColorScheme("");
    EXPECT_EQ(look::currentSkin(), QString());
}

TEST(Look, KeyboardConventionsOfEveryWindow)
{
    look::installKeyboardConventions();
    QDialog dlg;
    look::enableEnterAsTab(&dlg); // as a report window's filters
    auto *lay = new QVBoxLayout(&dlg);
    auto *a = new QLineEdit(&dlg);
    auto *b = new QLineEdit(&dlg);
    auto *c = new QCheckBox("x", &dlg);
    int exitsOfA = 0;
    QObject::connect(a, &QLineEdit::editingFinished, [&] { ++exitsOfA; });
    lay->addWidget(a);
    lay->addWidget(b);
    lay->addWidget(c);
    // The dialog must be shown, active and have its events processed before focus, focus colour
    // and key handling take effect.
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    a->setFocus();
    QApplication::processEvents();

    EXPECT_EQ(a->palette().color(QPalette::Base), look::focusColor());
    QTest::keyClicks(a, "12");
    // Enter leaves a, ending its editing exactly once and moving the focus colour to b.
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(exitsOfA, 1);
    EXPECT_NE(a->palette().color(QPalette::Base), look::focusColor()) << "colour restored on leaving";
    EXPECT_EQ(b->palette().color(QPalette::Base), look::focusColor());
    QTest::keyClick(b, Qt::Key_Up);
    EXPECT_TRUE(a->hasFocus());
    QTest::keyClick(a, Qt::Key_Down);
    // Key_Enter, the keypad key, moves on just as Return does.
    QTest::keyClick(b, Qt::Key_Enter);
    EXPECT_TRUE(c->hasFocus());

    EXPECT_TRUE(dlg.isVisible());
    // Escape closes the dialog as rejected.
    QTest::keyClick(c, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(Look, EnterMovesOnFromButtonEditsAndStaysWhereAControlOwnsIt)
{
    look::installKeyboardConventions();
    QDialog dlg;
    look::enableEnterAsTab(&dlg);
    auto *lay = new QVBoxLayout(&dlg);
    auto *a = new kavim::widgets::ButtonEdit(&dlg);
    auto *b = new QLineEdit(&dlg);
    auto *grid = new QLineEdit(&dlg);
    grid->setProperty("kavimOwnEnter", true); // as the lookup grids confirm with Enter
    lay->addWidget(a);
    lay->addWidget(b);
    lay->addWidget(grid);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    a->setFocus();
    QApplication::processEvents();
    // A ButtonEdit may hand focus to a child, so the key goes to whichever widget has it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Up);
    EXPECT_TRUE(a->isAncestorOf(QApplication::focusWidget()) || a->hasFocus());
    grid->setFocus();
    // The kavimOwnEnter property keeps Enter from moving the focus.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(grid->hasFocus());
}

TEST(Look, EscapeClicksTheExitButtonOfAWindow)
{
    look::installKeyboardConventions();
    QDialog dlg;
    auto *edit = new QLineEdit(&dlg);
    auto *sair = new TeBitBtn2(TeBitBtn2::eSair, &dlg);
    int clicks = 0;
    QObject::connect(sair, &QPushButton::clicked, [&] { ++clicks; });
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    edit->setFocus();
    // Escape in any control clicks the eSair button exactly once, even without enableEnterAsTab on
    // this dialog.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks, 1);
}
