#pragma once
// Fonts you can predict: the families the templates name (Arial, Tahoma, Arial Black,
// Courier New, Times New Roman) map to open fonts the program loads itself (Liberation, metric-
// compatible with Arial, Courier New and Times New Roman; DejaVu for the rest), so a report
// lays out the same on screen, on paper and in PDF. A family that has no metric-compatible
// font is substituted and the substitution is reported, never silent.

#include <QFont>
#include <QPaintDevice>
#include <QString>
#include <QStringList>

namespace kavim::report::fonts {

struct Resolved {
    QString family; // the loaded family to use
    bool forceBold = false;
    bool substituted = false;
    QString note; // "Tahoma -> DejaVu Sans" when substituted
};

// Loads the font files once (from $KAVIM_FONT_DIR, the program's fonts/ folder and the
// system's Liberation and DejaVu folders). Returns the families that were loaded.
QStringList ensureLoaded();

// The font to use for a family named by a template.
Resolved resolve(const QString &templateFamily);

// A QFont for painting in units of 96 per inch on a device with `deviceDpi` (size in points).
QFont makeFont(const QString &family, double pointSize, bool bold, bool italic, bool underline, double deviceDpi = 96);

// The device texts are measured on, as they will be painted: units of 96 per inch.
QPaintDevice *referenceDevice();

} // namespace kavim::report::fonts
