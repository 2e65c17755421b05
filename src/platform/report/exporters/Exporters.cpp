/*
 * Lists the export formats in menu order and sends a format id to the writer for it. formats()
 * builds its list once; formatIds() and handles() read their ids from that list, and write()
 * compares the lowercased id against fixed literals. The five image ids all go to exportImages,
 * which takes the id along. An id added to formats() but not to write() reaches the final branch
 * and fails with the "not supported" message.
 */
#include "Exporters.h"

#include "ExportCommon.h"

namespace kavim::report::exporters {

const std::vector<ExportFormat> &formats()
{
    // A function-local static, built on the first call, so the returned reference stays valid. The
    // id is what callers pass in, the caption is what a menu shows and the suffix is the file
    // extension (jpeg's suffix is "jpg").
    static const std::vector<ExportFormat> list = {
        {QStringLiteral("html"), QStringLiteral("Página HTML"), QStringLiteral("html")},
        {QStringLiteral("xlsx"), QStringLiteral("Planilha do Excel (XLSX)"), QStringLiteral("xlsx")},
        {QStringLiteral("xml"), QStringLiteral("Planilha XML do Excel 2003"), QStringLiteral("xml")},
        {QStringLiteral("rtf"), QStringLiteral("Documento RTF"), QStringLiteral("rtf")},
        {QStringLiteral("ods"), QStringLiteral("Planilha OpenDocument (ODS)"), QStringLiteral("ods")},
        {QStringLiteral("odt"), QStringLiteral("Documento OpenDocument (ODT)"), QStringLiteral("odt")},
        {QStringLiteral("png"), QStringLiteral("Imagem PNG"), QStringLiteral("png")},
        {QStringLiteral("jpeg"), QStringLiteral("Imagem JPEG"), QStringLiteral("jpg")},
        {QStringLiteral("bmp"), QStringLiteral("Imagem BMP"), QStringLiteral("bmp")},
        {QStringLiteral("tiff"), QStringLiteral("Imagem TIFF"), QStringLiteral("tif")},
        {QStringLiteral("gif"), QStringLiteral("Imagem GIF"), QStringLiteral("gif")},
    };
    return list;
}

QStringList formatIds()
{
    QStringList ids;
    for (const ExportFormat &f : formats())
        ids << f.id;
    return ids;
}

bool handles(const QString &format)
{
    // Case-insensitive, since every listed id is lowercase: "XLSX" is handled. The id list is
    // rebuilt on each call.
    return formatIds().contains(format.toLower());
}

bool write(const PreparedReport &report, const QString &format, const QString &path, QString *error)
{
    const QString f = format.toLower();
    if (f == u"xlsx")
        return exportXlsx(report, path, error);
    if (f == u"xml")
        return exportExcelXml(report, path, error);
    if (f == u"rtf")
        return exportRtf(report, path, error);
    if (f == u"ods")
        return exportOds(report, path, error);
    if (f == u"odt")
        return exportOdt(report, path, error);
    if (f == u"html")
        return exportHtml(report, path, error);
    // exportImages gets the lowercased id, not the caller's spelling, and picks its writer from
    // it.
    if (f == u"png" || f == u"jpeg" || f == u"bmp" || f == u"tiff" || f == u"gif")
        return exportImages(report, f, path, error);
    // The message quotes the format as the caller gave it, before lowercasing.
    return detail::setError(error, QStringLiteral("Formato de exportação não suportado: %1").arg(format));
}

} // namespace kavim::report::exporters
