#include "Prepared.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kavim::report {

namespace {
constexpr quint32 kMagic = 0x4B465031; // "KFP1"
constexpr quint16 kVersion = 2; // 2: dot-matrix flag and printer initialisation string

size_t styleHash(const PStyle &s)
{
    size_t h = qHash(s.family);
    auto mix = [&](quint64 v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(quint64(s.size * 100));
    mix(s.fontFlags | (s.frameSides << 8) | (s.frameStyle << 16) | (quint64(s.hAlign) << 24) | (quint64(s.vAlign) << 32)
        | (quint64(s.wordWrap) << 40) | (quint64(s.brush) << 48));
    mix(s.rotation);
    mix(quint64(s.frameWidth * 100));
    mix(s.fontColor);
    mix(s.fill);
    mix(s.frameColor);
    return h;
}
} // namespace

bool PStyle::operator==(const PStyle &o) const
{
    return family == o.family && size == o.size && fontFlags == o.fontFlags && frameSides == o.frameSides
           && frameStyle == o.frameStyle && hAlign == o.hAlign && vAlign == o.vAlign && wordWrap == o.wordWrap
           && brush == o.brush && rotation == o.rotation && frameWidth == o.frameWidth && fontColor == o.fontColor
           && fill == o.fill && frameColor == o.frameColor;
}

quint32 PreparedReport::addStyle(const PStyle &style)
{
    const size_t h = styleHash(style);
    for (const auto &[hash, index] : m_styleHashes)
        if (hash == h && styles[index] == style)
            return index;
    const quint32 index = static_cast<quint32>(styles.size());
    styles.push_back(style);
    m_styleHashes.emplace_back(h, index);
    return index;
}

void PreparedReport::addText(PItem &item, QStringView text)
{
    item.offset = static_cast<quint32>(pool.size());
    item.length = static_cast<quint32>(text.size());
    pool.append(text);
}

size_t PreparedReport::memoryBytes() const
{
    size_t bytes = sizeof(*this) + size_t(pool.capacity()) * 2;
    bytes += styles.capacity() * sizeof(PStyle);
    for (const PStyle &s : styles)
        bytes += size_t(s.family.capacity()) * 2;
    bytes += pages.capacity() * sizeof(PPage);
    for (const PPage &p : pages)
        bytes += p.items.capacity() * sizeof(PItem);
    for (const POutline &o : outline)
        bytes += sizeof(POutline) + size_t(o.text.capacity()) * 2;
    bytes += drillGroups.capacity() * sizeof(PDrillGroup);
    for (const QImage &img : pictures)
        bytes += size_t(img.sizeInBytes());
    return bytes;
}

void PreparedReport::squeeze()
{
    pool.squeeze();
    for (PPage &p : pages)
        p.items.shrink_to_fit();
    pages.shrink_to_fit();
    m_styleHashes.clear();
    m_styleHashes.shrink_to_fit();
}

bool PreparedReport::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion << title << showPrintDialog << printer << warnings;
    out << quint32(styles.size());
    for (const PStyle &s : styles)
        out << s.family << s.size << s.fontFlags << s.frameSides << s.frameStyle << s.hAlign << s.vAlign << s.wordWrap
            << s.brush << s.rotation << s.frameWidth << s.fontColor << s.fill << s.frameColor;
    out << pool;
    out << quint32(pages.size());
    for (const PPage &p : pages) {
        out << p.width << p.height << p.widthMm << p.heightMm << p.landscape << quint32(p.items.size());
        for (const PItem &i : p.items)
            out << quint8(i.kind) << i.flags << i.reserved << i.x << i.y << i.w << i.h << i.style << i.offset << i.length;
    }
    out << quint32(outline.size());
    for (const POutline &o : outline)
        out << o.text << qint32(o.level) << qint32(o.page) << o.y;
    out << quint32(drillGroups.size());
    for (const PDrillGroup &g : drillGroups)
        out << qint32(g.id) << qint32(g.page) << g.x << g.y << g.w << g.h << g.collapsed;
    out << quint32(pictures.size());
    for (const QImage &img : pictures)
        out << img;
    out << dotMatrix << printerInit;
    if (out.status() != QDataStream::Ok || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool PreparedReport::load(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (magic != kMagic)
        return fail(QStringLiteral("não é um relatório preparado"));
    if (version < 1 || version > kVersion)
        return fail(QStringLiteral("versão de relatório preparado não suportada (%1)").arg(version));
    PreparedReport r;
    in >> r.title >> r.showPrintDialog >> r.printer >> r.warnings;
    quint32 n = 0;
    in >> n;
    if (n > 1000000)
        return fail(QStringLiteral("arquivo corrompido"));
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        PStyle s;
        in >> s.family >> s.size >> s.fontFlags >> s.frameSides >> s.frameStyle >> s.hAlign >> s.vAlign >> s.wordWrap
            >> s.brush >> s.rotation >> s.frameWidth >> s.fontColor >> s.fill >> s.frameColor;
        r.styles.push_back(s);
    }
    in >> r.pool >> n;
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        PPage p;
        quint32 count = 0;
        in >> p.width >> p.height >> p.widthMm >> p.heightMm >> p.landscape >> count;
        if (count > 50000000)
            return fail(QStringLiteral("arquivo corrompido"));
        p.items.reserve(count);
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            PItem it;
            quint8 kind;
            in >> kind >> it.flags >> it.reserved >> it.x >> it.y >> it.w >> it.h >> it.style >> it.offset >> it.length;
            const bool hasText = kind == quint8(PKind::Text) || kind == quint8(PKind::Barcode);
            if (kind > quint8(PKind::Barcode) || it.style >= r.styles.size()
                || (hasText && qint64(it.offset) + it.length > r.pool.size()))
                return fail(QStringLiteral("arquivo corrompido"));
            it.kind = PKind(kind);
            p.items.push_back(it);
        }
        r.pages.push_back(std::move(p));
    }
    in >> n;
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        POutline o;
        qint32 level, page;
        in >> o.text >> level >> page >> o.y;
        o.level = level;
        o.page = page;
        r.outline.push_back(o);
    }
    in >> n;
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        PDrillGroup g;
        qint32 id, page;
        in >> id >> page >> g.x >> g.y >> g.w >> g.h >> g.collapsed;
        g.id = id;
        g.page = page;
        r.drillGroups.push_back(g);
    }
    in >> n;
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        QImage img;
        in >> img;
        r.pictures.push_back(img);
    }
    if (version >= 2)
        in >> r.dotMatrix >> r.printerInit;
    if (in.status() != QDataStream::Ok)
        return fail(QStringLiteral("arquivo truncado ou corrompido"));
    for (const PPage &p : r.pages)
        for (const PItem &it : p.items)
            if (it.kind == PKind::Picture && it.offset >= r.pictures.size())
                return fail(QStringLiteral("arquivo corrompido"));
    *this = std::move(r);
    return true;
}

QStringList PreparedReport::pageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount())
        return out;
    std::vector<const PItem *> items;
    for (const PItem &i : pages[page].items)
        if ((i.kind == PKind::Text || i.kind == PKind::Barcode) && i.length > 0)
            items.push_back(&i);
    std::stable_sort(items.begin(), items.end(), [](const PItem *a, const PItem *b) {
        if (a->y != b->y)
            return a->y < b->y;
        return a->x < b->x;
    });
    for (const PItem *i : items)
        out << text(*i).toString();
    return out;
}

} // namespace kavim::report
