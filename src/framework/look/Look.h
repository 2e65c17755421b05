#pragma once
// The look of the program: a registry of named skins (a Qt style and a palette each) and the
// keyboard conventions every window shares, installed once for the whole application:
//  - Esc closes the active window (an eSair button, if the window has one, is clicked);
//  - Enter on a focused push button presses it;
//  - inside the containers that ask for it (the report windows' filters), Enter and the arrow
//    keys Down/Up move the focus to the next/previous input control; everywhere else (file
//    dialogs, the preview's find box, the lookup grids) the controls keep their own keys;
//  - the focused edit is painted pale yellow (Delphi colour 15531775 = RGB 255,254,236) with
//    dark text, so it stays readable on every skin;
//  - a value an edit rejects is reported in the message box, in Portuguese.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

#include <functional>

namespace kavim::look {

// The focus colour: Delphi TColor 15531775 ($00ECFEFF, blue-green-red) as RGB.
QColor focusColor();
// The text colour of the focused edit, whatever the skin's text colour.
QColor focusTextColor();
// Converts a Delphi TColor value ($00BBGGRR) into a QColor.
QColor fromTColor(quint32 tcolor);

struct Skin {
    QString style; // Qt style name ("Fusion")
    std::function<QPalette()> palette;
};

// Registers a named skin (names compare without regard to case).
void registerSkin(const QString &name, const Skin &skin);
bool hasSkin(const QString &name);
QStringList skinNames();

// The name of the skin in force, empty for the native look.
QString currentSkin();

// Applies a skin: an unregistered or empty name gives the native look.
void SetColorScheme(const QString &skinName);

// Installs the keyboard conventions and the focus colour on the application (once).
void installKeyboardConventions();

// Enter, Down and Up move the focus between the input controls inside `container` (a report
// window's filters), except in a control that carries the dynamic property "kavimOwnEnter".
void enableEnterAsTab(QWidget *container);

// Brazilian regional settings for the whole program, whatever the machine's locale: every
// widget created afterwards shows dates as "01/12/2026" and numbers as "1,5". Called where
// the program starts, before any window exists.
void useBrazilianRegionalSettings();

} // namespace kavim::look
