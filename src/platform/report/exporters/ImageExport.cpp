// Page images: each prepared page painted as in the preview at 150 dpi. PNG, BMP, JPEG and
// TIFF through Qt's image writers; GIF through giflib (Qt reads GIF but does not write it),
// the page reduced to a palette of its own 256 largest colours.

#include "ExportCommon.h"
#include "Exporters.h"
#include "platform/report/Interruption.h"
#include "platform/report/Render.h"

#include <QFileInfo>
#include <QHash>
#include <QImageWriter>

#include <algorithm>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace kavim::report::exporters {

using namespace detail;

namespace {

int gifWrite(GifFileType *gif, const GifByteType *data, int len)
{
    auto *dev = static_cast<QIODevice *>(gif->UserData);
    return int(dev->write(reinterpret_cast<const char *>(data), len));
}

// The palette of a page: its colours by the area they cover, the 256 largest. A report page
// is mostly paper, zebra and group fills and text colours; the rare shades of anti-aliased
// edges take the nearest of them. (Qt's own reduction of a page with more than 256 colours
// falls back to a fixed colour cube, in which the light zebra and group fills become white.)
QList<QRgb> pagePalette(const QImage &page)
{
    QHash<QRgb, int> area;
    for (int y = 0; y < page.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        QRgb last = 0;
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = line[x] | 0xff000000u;
            if (c == last) {
                ++run;
                continue;
            }
            if (run > 0)
                area[last] += run;
            last = c;
            run = 1;
        }
        if (run > 0)
            area[last] += run;
    }
    std::vector<std::pair<int, QRgb>> byArea;
    byArea.reserve(size_t(area.size()));
    for (auto it = area.cbegin(); it != area.cend(); ++it)
        byArea.push_back({it.value(), it.key()});
    std::sort(byArea.begin(), byArea.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<QRgb> palette;
    for (size_t i = 0; i < byArea.size() && i < 256; ++i)
        palette << byArea[i].second;
    return palette;
}

// Writes the page as GIF to `file`; false with giflib's reason otherwise.
bool writeGif(const QImage &page, QIODevice *file, QString *reason)
{
    const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
    const QImage img = rgb.convertToFormat(QImage::Format_Indexed8, pagePalette(rgb), Qt::ThresholdDither);
    int err = 0;
    GifFileType *gif = EGifOpen(file, gifWrite, &err);
    if (!gif) {
        *reason = QString::fromLatin1(GifErrorString(err));
        return false;
    }
    const QList<QRgb> table = img.colorTable();
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    ColorMapObject *map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < table.size() ? table[i] : 0xffffffff;
        map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    bool ok = EGifPutScreenDesc(gif, img.width(), img.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(img.constScanLine(y)), img.width()) == GIF_OK;
    const int lastError = gif->Error;
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    if (!ok)
        *reason = QStringLiteral("erro ao gravar o GIF (%1)").arg(QString::fromLatin1(GifErrorString(lastError ? lastError : err)));
    return ok;
}

} // namespace

QStringList imageFileNames(const QString &path, int pageCount)
{
    QStringList names;
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    for (int p = 0; p < pageCount; ++p) {
        if (p == 0)
            names << path;
        else
            names << stem + QStringLiteral("_%1").arg(p + 1) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    }
    return names;
}

bool exportImages(const PreparedReport &report, const QString &format, const QString &path, QString *error)
{
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const QByteArray fmt = format.toLower().toLatin1();
    const bool gif = fmt == "gif";
    if (!gif && !QImageWriter::supportedImageFormats().contains(fmt == "jpeg" ? QByteArray("jpeg") : fmt))
        return setError(error, QStringLiteral("Este computador não grava imagens %1 (falta o módulo de imagens do Qt)")
                                   .arg(format.toUpper()));
    // Every page is written first; the files take their names only when all of them are.
    const QStringList names = imageFileNames(path, report.pageCount());
    std::vector<std::unique_ptr<OutputFile>> files;
    for (int p = 0; p < report.pageCount(); ++p) {
        if (interruptionRequested())
            return setError(error, interruptedText());
        const QImage img = renderPageImage(report, p, kImageDpi);
        auto file = std::make_unique<OutputFile>(names[p]);
        if (!file->open(error))
            return false;
        QString reason;
        bool written;
        if (gif) {
            written = writeGif(img, file->device(), &reason);
        } else {
            QImageWriter writer(file->device(), fmt);
            if (fmt == "jpeg")
                writer.setQuality(90);
            if (fmt == "tiff")
                writer.setCompression(1); // LZW
            written = writer.write(img);
            if (!written)
                reason = writer.errorString();
        }
        if (!written)
            return file->commit(error, reason);
        files.push_back(std::move(file));
    }
    std::vector<OutputFile *> all;
    for (auto &f : files)
        all.push_back(f.get());
    return OutputFile::commitAll(all, error);
}

} // namespace kavim::report::exporters
