#pragma once
// The spreadsheet, document and image exports of a prepared report: XLSX (in place of the
// old binary XLS), Excel 2003 XML, RTF, OpenDocument spreadsheet and text, HTML (fixed
// width, pictures as PNG) and page images (PNG, BMP, JPEG, TIFF, GIF). The tables come from
// buildSheetGrid(); the images are the pages painted as in the preview.
//
// Every writer writes beside the target and replaces it only when the whole file is written,
// so a failed export never leaves a half file under the user's name.

#include "platform/report/Prepared.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kavim::report::exporters {

struct ExportFormat {
    QString id;      // "xlsx"
    QString caption; // "Planilha do Excel (XLSX)"
    QString suffix;  // "xlsx"
};

// The formats written here, in the order of an export menu.
const std::vector<ExportFormat> &formats();
QStringList formatIds();
bool handles(const QString &format);
// Writes `format` ("xlsx", "png", ...) to `path`. False with a message on failure.
bool write(const PreparedReport &report, const QString &format, const QString &path, QString *error = nullptr);

bool exportXlsx(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportExcelXml(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportRtf(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportOds(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportOdt(const PreparedReport &report, const QString &path, QString *error = nullptr);
bool exportHtml(const PreparedReport &report, const QString &path, QString *error = nullptr);

// Page images: page 1 goes to `path`, page n (n > 1) to "<name>_n.<suffix>" beside it.
// `format`: png, bmp, jpeg, tiff, gif. Resolution 150 dpi.
bool exportImages(const PreparedReport &report, const QString &format, const QString &path, QString *error = nullptr);
QStringList imageFileNames(const QString &path, int pageCount);
constexpr double kImageDpi = 150;

} // namespace kavim::report::exporters
