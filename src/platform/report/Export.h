#pragma once
// Exports of a prepared report: PDF (fonts embedded as subsets, text extractable), plain
// text (no frames, no empty lines, empty columns removed) and CSV (";" separator, quotes
// only where needed), all in UTF-8; and the prepared-report file ("fp").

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

} // namespace kavim::report
