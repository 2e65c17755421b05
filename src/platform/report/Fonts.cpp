/*
 * Loads a chosen set of Liberation and DejaVu TrueType files into the application font database
 * once, then maps the family names a template gives onto those loaded families. It also builds
 * fonts sized for a page of 96 units per inch. resolve calls ensureLoaded before taking the mutex
 * itself, since QMutex is not recursive and ensureLoaded locks it too. Results are cached by
 * trimmed lower-case name. Texts are measured on the 96-per-inch reference image, and makeFont
 * scales the point size by 96 over the target device's resolution, so measuring and painting
 * agree.
 */
#include "Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

namespace kavim::report::fonts {

namespace {

// Guards g_loaded, g_families and g_cache; every function below that reads them holds it.
QMutex g_mutex;
bool g_loaded = false;
QStringList g_families;
QHash<QString, Resolved> g_cache;

QStringList fontFolders()
{
    QStringList dirs;
    // Folder order matters: a file name already loaded from an earlier folder is skipped later, so
    // $KAVIM_FONT_DIR wins over the program's fonts/ folder, which wins over the system folders.
    const QByteArray env = qgetenv("KAVIM_FONT_DIR");
    if (!env.isEmpty())
        dirs << QString::fromLocal8Bit(env);
    // applicationDirPath needs a QCoreApplication; without one the program's own folder is not
    // searched.
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
    // The distribution's packages (fonts-liberation2, fonts-liberation, fonts-dejavu-core),
    // found in the system's data folders.
    for (const char *sub : {"fonts/truetype/liberation2", "fonts/truetype/liberation", "fonts/truetype/dejavu"})
        dirs << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QString::fromLatin1(sub),
                                          QStandardPaths::LocateDirectory);
    return dirs;
}

// The caller must hold g_mutex, as it reads g_families.
bool hasFamily(const QString &f)
{
    return g_families.contains(f, Qt::CaseInsensitive);
}

} // namespace

QStringList ensureLoaded()
{
    QMutexLocker lock(&g_mutex);
    if (g_loaded)
        return g_families;
    // Set before scanning, so a run that finds no files is not retried; later calls return the
    // same, possibly empty, list.
    g_loaded = true;
    // File-name prefixes: "LiberationSans" takes LiberationSans-Bold.ttf and the other styles,
    // while "DejaVuSans.ttf" takes only that one file. LiberationSansNarrow-Regular.ttf matches a
    // prefix but is dropped by the Narrow test below.
    const QStringList wanted = {QStringLiteral("LiberationSans"),      QStringLiteral("LiberationMono"),
                                QStringLiteral("LiberationSerif"),     QStringLiteral("DejaVuSans.ttf"),
                                QStringLiteral("DejaVuSans-Bold.ttf"), QStringLiteral("DejaVuSansCondensed")};
    QSet<QString> loadedFiles;
    for (const QString &dir : fontFolders()) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
        for (const QFileInfo &fi : files) {
            bool want = false;
            for (const QString &w : wanted)
                if (fi.fileName().startsWith(w))
                    want = true;
            if (!want || fi.fileName().contains(QLatin1String("Narrow")) || loadedFiles.contains(fi.fileName()))
                continue;
            // A file Qt cannot load is skipped without being marked, so a same-named file in a
            // later folder still gets its turn.
            const int id = QFontDatabase::addApplicationFont(fi.absoluteFilePath());
            if (id < 0)
                continue;
            loadedFiles.insert(fi.fileName());
            // Several files (regular, bold, italic) report the same family; each family is listed
            // once.
            for (const QString &fam : QFontDatabase::applicationFontFamilies(id))
                if (!g_families.contains(fam))
                    g_families << fam;
        }
    }
    return g_families;
}

Resolved resolve(const QString &templateFamily)
{
    ensureLoaded();
    QMutexLocker lock(&g_mutex);
    // " Arial " and "ARIAL" share the key "arial" and so one cache entry.
    const QString key = templateFamily.trimmed().toLower();
    auto it = g_cache.constFind(key);
    if (it != g_cache.constEnd())
        return *it;
    struct Map {
        const char *from;
        const char *to;
        bool bold;
        bool compatible;
    };
    static const Map maps[] = {
        {"arial", "Liberation Sans", false, true},
        {"helvetica", "Liberation Sans", false, true},
        {"courier new", "Liberation Mono", false, true},
        {"courier", "Liberation Mono", false, true},
        {"times new roman", "Liberation Serif", false, true},
        {"liberation sans", "Liberation Sans", false, true},
        {"liberation mono", "Liberation Mono", false, true},
        {"liberation serif", "Liberation Serif", false, true},
        {"arial black", "Liberation Sans", true, false},
        {"tahoma", "DejaVu Sans", false, false},
        {"verdana", "DejaVu Sans", false, false},
        {"dejavu sans", "DejaVu Sans", false, true},
    };
    Resolved r;
    const Map *hit = nullptr;
    // Whole-name match only: "arial black" never hits the "arial" row.
    for (const Map &m : maps)
        if (key == QLatin1String(m.from))
            hit = &m;
    if (hit) {
        r.family = QString::fromLatin1(hit->to);
        r.forceBold = hit->bold;
        r.substituted = !hit->compatible;
    } else {
        r.family = QStringLiteral("Liberation Sans");
        r.substituted = true;
    }
    // E.g. "Tahoma" maps to DejaVu Sans; if that family was not loaded, Liberation Sans is used,
    // else the system's general font, and the note names the family that was missing.
    if (!hasFamily(r.family)) {
        // The open font is not installed: fall back to what the system has, and say so.
        const QString wanted = r.family;
        r.family = hasFamily(QStringLiteral("Liberation Sans"))
                       ? QStringLiteral("Liberation Sans")
                       : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        r.substituted = true;
        r.note = QStringLiteral("Fonte \"%1\" substituída por \"%2\" (%3 não instalada)")
                     .arg(templateFamily, r.family, wanted);
    } else if (r.substituted) {
        r.note = QStringLiteral("Fonte \"%1\" substituída por \"%2\"%3")
                     .arg(templateFamily, r.family, r.forceBold ? QStringLiteral(" negrito") : QString());
    }
    // The note is cached with the family, so every lookup of a name reports the same substitution.
    g_cache.insert(key, r);
    return r;
}

QFont makeFont(const QString &family, double pointSize, bool bold, bool italic, bool underline, double deviceDpi)
{
    QFont f(family);
    // NoFontMerging stops Qt from drawing missing glyphs with another font, which would change
    // widths between machines.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    // Sizes are in points of a 96-per-inch page; the painter maps the page onto the device.
    f.setPointSizeF(pointSize * 96.0 / deviceDpi);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Without kerning, a text's width does not depend on which letter pairs meet.
    f.setKerning(false);
    return f;
}

QPaintDevice *referenceDevice()
{
    // Built once by the function-local static; 96 / 0.0254 is 3779.53, rounded to 3780 dots per
    // metre on each axis.
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(qRound(96 / 0.0254));
        img.setDotsPerMeterY(qRound(96 / 0.0254));
        return img;
    }();
    return &image;
}

} // namespace kavim::report::fonts
