#pragma once
// Exports of a prepared report: PDF (fonts embedded as subsets, text extractable), plain
// text (no frames, no empty lines; every text at its own place on a grid of characters
// 6 units wide, 132 to an A4 portrait page) and CSV (";" separator, quotes only where
// needed), both in the ANSI code page (Windows-1252, '?' for what it lacks) with CR LF line
// ends; and the prepared-report file ("fp").

#include "Prepared.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kavim::report {

bool exportPdf(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportText(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportCsv(const PreparedReport &report, const QString &path, QString *error = nullptr);

// The formats of this engine: "pdf", "txt", "csv", "fp", "prn" (dot-matrix reports only,
// DotMatrix.h) and those of exporters/.
QStringList exportFormats();
// Writes `format` to `path`; false with a message for an unknown format or a write error.
bool exportReport(const PreparedReport &report, const QString &format, const QString &path, QString *error = nullptr);

// The grid rebuilt from positioned texts: rows of cells (one per column position used on
// the report), texts of one row joined when they fall into one column.
struct TextGrid {
    std::vector<QStringList> rows;
    std::vector<bool> rightAligned; // per column
};
TextGrid buildTextGrid(const PreparedReport &report);

// Plain text: a character is 6 units wide (16 to the inch). Each text box keeps its own
// character cells (left edge, right edge), its text aligned in them as printed; a text longer
// than its box goes on into free space, moves right of the text before it, and is cut at the
// page's width (page width less `origin`, in characters).
inline constexpr float kTextCharWidth = 6.0f;
// The left edge of the leftmost text of the report (the margin, not written as blanks).
float textOrigin(const PreparedReport &report);
// The lines of page `page` (no empty lines, no trailing blanks).
QStringList textPageLines(const PreparedReport &report, int page, float origin);

} // namespace kavim::report
