#pragma once
// The look of the program: a registry of named skins (a Qt style and a palette each) and the
// keyboard conventions every window shares, installed once for the whole application:
//  - Esc closes the active window (an eSair button, if the window has one, is clicked);
//  - Enter and the arrow keys Down/Up move the focus to the next/previous input control;
//  - the focused edit is painted pale yellow (Delphi colour 15531775 = RGB 255,254,236).

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavim::look {

// The focus colour: Delphi TColor 15531775 ($00ECFEFF, blue-green-red) as RGB.
QColor focusColor();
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

} // namespace kavim::look
