/*
 * Builds, stores and reshapes a PreparedReport. While preparing, addStyle() shares equal styles
 * through a hash list, and addText() appends texts to one pool that items index by offset and
 * length; squeeze() then trims capacity and drops the hash list. save() writes the whole report
 * through OutputFile in a fixed field order with QDataStream, packing page items by hand. load()
 * reads the same order into a fresh report, rejects counts and indexes pointing outside what was
 * read, and replaces *this only when every check passed. withCollapsedGroups() returns a copy with
 * hidden drill-down details removed and later content moved up.
 */
#include "Prepared.h"

#include "OutputFile.h"

#include <QtEndian>

#include <QBuffer>
#include <QDataStream>
#include <QFile>

#include <algorithm>

namespace kavim::report {

namespace {
constexpr quint32 kMagic = 0x4B465031; // "KFP1"
// 2: dot-matrix flag and printer initialisation string; 3: the parent of each drill-down group
// and the items of their details (older files open without collapsing from the file);
// 4: vector drawings (charts).
constexpr quint16 kVersion = 4;

// Mixes every field operator== compares, so equal styles hash equally. Floats are scaled by 100
// and truncated, e.g. size 10.5 mixes 1050. The byte fields are packed at separate bit offsets
// into one 64-bit value.
size_t styleHash(const PStyle &s)
{
    size_t h = qHash(s.family);
    auto mix = [&](quint64 v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(quint64(s.size * 100));
    mix(s.fontFlags | (s.frameSides << 8) | (s.frameStyle << 16) | (quint64(s.hAlign) << 24) |
        (quint64(s.vAlign) << 32) | (quint64(s.wordWrap) << 40) | (quint64(s.brush) << 48));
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
    return family == o.family && size == o.size && fontFlags == o.fontFlags && frameSides == o.frameSides &&
           frameStyle == o.frameStyle && hAlign == o.hAlign && vAlign == o.vAlign && wordWrap == o.wordWrap &&
           brush == o.brush && rotation == o.rotation && frameWidth == o.frameWidth && fontColor == o.fontColor &&
           fill == o.fill && frameColor == o.frameColor;
}

// Linear search through the hash list; the full comparison runs only on a hash match, so an
// unequal style with the same hash gets its own entry. After squeeze() the list is empty, so an
// equal style would be added again.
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

// The offset is the pool's length before appending. For example, with a pool of 120 characters,
// "Total" gets offset 120 and length 5.
void PreparedReport::addText(PItem &item, QStringView text)
{
    item.offset = static_cast<quint32>(pool.size());
    item.length = static_cast<quint32>(text.size());
    pool.append(text);
}

// An estimate from capacities rather than sizes, with two bytes per UTF-16 character. Outline
// entries are counted one by one rather than by the vector's capacity.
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
    bytes += drillSpans.capacity() * sizeof(PDrillSpan);
    for (const QImage &img : pictures)
        bytes += size_t(img.sizeInBytes());
    for (const PDrawing &d : drawings)
        for (const PDrawItem &i : d.items)
            bytes += sizeof(PDrawItem) + size_t(i.path.elementCount()) * sizeof(QPainterPath::Element) +
                     size_t(i.text.capacity()) * 2;
    return bytes;
}

// The hash list is needed only by addStyle() during preparation.
void PreparedReport::squeeze()
{
    pool.squeeze();
    for (PPage &p : pages)
        p.items.shrink_to_fit();
    pages.shrink_to_fit();
    m_styleHashes.clear();
    m_styleHashes.shrink_to_fit();
}

namespace {

// One item in the prepared-report file: kind, flags, reserved, x, y, w, h, style, offset, length.
constexpr qsizetype kPackedItemBytes = 1 + 1 + 2 + 4 * 8 + 3 * 4;

// Writes exactly what QDataStream writes field by field: the kind and flags as one byte each,
// reserved as 16-bit big-endian, the four floats as 8-byte doubles (the stream's default
// precision), and three 32-bit values. That is 48 bytes per item, which load() reads back through
// the stream.
char *packItem(const PItem &i, char *at)
{
    *at++ = char(quint8(i.kind));
    *at++ = char(i.flags);
    qToBigEndian(i.reserved, at);
    at += 2;
    for (float v : {i.x, i.y, i.w, i.h}) {
        qToBigEndian(double(v), at);
        at += 8;
    }
    for (quint32 v : {i.style, i.offset, i.length}) {
        qToBigEndian(v, at);
        at += 4;
    }
    return at;
}

} // namespace

bool PreparedReport::save(const QString &path, QString *error) const
{
    // Written through OutputFile, so a failed save leaves an existing file intact.
    OutputFile file(path);
    if (!file.open(error))
        return false;
    QDataStream out(file.device());
    // A fixed stream version keeps the encodings of QImage, QPainterPath and QString the same as
    // in load().
    out.setVersion(QDataStream::Qt_6_4);
    // load() reads the same fields in this order, so every field added later goes at the end and
    // is read only from its version on.
    out << kMagic << kVersion << title << showPrintDialog << printer << warnings;
    out << quint32(styles.size());
    for (const PStyle &s : styles)
        out << s.family << s.size << s.fontFlags << s.frameSides << s.frameStyle << s.hAlign << s.vAlign << s.wordWrap
            << s.brush << s.rotation << s.frameWidth << s.fontColor << s.fill << s.frameColor;
    out << pool;
    out << quint32(pages.size());
    for (const PPage &p : pages) {
        out << p.width << p.height << p.widthMm << p.heightMm << p.landscape << quint32(p.items.size());
        // The items as the stream writes them field by field (big-endian, floats as doubles),
        // packed here and written at once: a long report has hundreds of thousands of items.
        QByteArray packed(qsizetype(p.items.size()) * kPackedItemBytes, Qt::Uninitialized);
        char *at = packed.data();
        for (const PItem &i : p.items)
            at = packItem(i, at);
        out.writeRawData(packed.constData(), int(packed.size()));
    }
    out << quint32(outline.size());
    for (const POutline &o : outline)
        out << o.text << qint32(o.level) << qint32(o.page) << o.y;
    out << quint32(drillGroups.size());
    for (const PDrillGroup &g : drillGroups)
        out << qint32(g.id) << qint32(g.page) << g.x << g.y << g.w << g.h << g.collapsed << qint32(g.parent);
    out << quint32(drillSpans.size());
    for (const PDrillSpan &d : drillSpans)
        out << qint32(d.group) << qint32(d.page) << d.first << d.end << d.left << d.top << d.right << d.bottom;
    out << quint32(pictures.size());
    for (const QImage &img : pictures)
        out << img;
    // The version 2 fields follow the pictures and the version 4 drawings follow them, matching
    // the version checks in load().
    out << dotMatrix << printerInit;
    out << quint32(drawings.size());
    for (const PDrawing &d : drawings) {
        out << quint32(d.items.size());
        for (const PDrawItem &i : d.items)
            out << i.path << i.fill << i.pen << i.penWidth << i.rect << i.text << i.style << i.align << i.rotation;
    }
    // A failed stream write is reported as the writer's failure. A write error kept by the device
    // itself is still reported first by commit().
    return file.commit(error, out.status() == QDataStream::Ok ? QString() : QStringLiteral("erro de gravação"));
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
    // Reading fills a local report, so a failure leaves *this unchanged.
    PreparedReport r;
    in >> r.title >> r.showPrintDialog >> r.printer >> r.warnings;
    quint32 n = 0;
    in >> n;
    // The count limits guard against looping over, or reserving for, a corrupt count.
    if (n > 1000000)
        return fail(QStringLiteral("arquivo corrompido"));
    // Each loop stops once the stream fails; the status check after all reads reports it.
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        PStyle s;
        in >> s.family >> s.size >> s.fontFlags >> s.frameSides >> s.frameStyle >> s.hAlign >> s.vAlign >> s.wordWrap >>
            s.brush >> s.rotation >> s.frameWidth >> s.fontColor >> s.fill >> s.frameColor;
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
            // Offset and length are checked against the pool only for texts and bar codes.
            // Pictures and charts use offset as an index, which is checked at the end. For
            // example, a pool of 100 characters with offset 98 and length 5 gives 103, which is
            // rejected; the 64-bit sum cannot wrap.
            const bool hasText = kind == quint8(PKind::Text) || kind == quint8(PKind::Barcode);
            if (kind > quint8(PKind::Chart) || it.style >= r.styles.size() ||
                (hasText && qint64(it.offset) + it.length > r.pool.size()))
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
        // Version 1 and 2 files have no parent field, so the parent stays 0.
        if (version >= 3) {
            qint32 parent = 0;
            in >> parent;
            g.parent = parent;
        }
        r.drillGroups.push_back(g);
    }
    if (version >= 3) {
        in >> n;
        for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
            PDrillSpan d;
            qint32 group, page;
            in >> group >> page >> d.first >> d.end >> d.left >> d.top >> d.right >> d.bottom;
            d.group = group;
            d.page = page;
            // Spans are checked against the pages already read: the page must exist and [first,
            // end) must lie within its items.
            if (page < 0 || page >= qint32(r.pages.size()) || d.first > d.end || d.end > r.pages[page].items.size())
                return fail(QStringLiteral("arquivo corrompido"));
            r.drillSpans.push_back(d);
        }
    }
    in >> n;
    for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
        QImage img;
        in >> img;
        r.pictures.push_back(img);
    }
    if (version >= 2)
        in >> r.dotMatrix >> r.printerInit;
    if (version >= 4) {
        in >> n;
        for (quint32 k = 0; k < n && in.status() == QDataStream::Ok; ++k) {
            quint32 count = 0;
            in >> count;
            if (count > 1000000)
                return fail(QStringLiteral("arquivo corrompido"));
            PDrawing d;
            for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                PDrawItem e;
                in >> e.path >> e.fill >> e.pen >> e.penWidth >> e.rect >> e.text >> e.style >> e.align >> e.rotation;
                if (!e.text.isEmpty() && e.style >= r.styles.size())
                    return fail(QStringLiteral("arquivo corrompido"));
                d.items.push_back(std::move(e));
            }
            r.drawings.push_back(std::move(d));
        }
    }
    if (in.status() != QDataStream::Ok)
        return fail(QStringLiteral("arquivo truncado ou corrompido"));
    // Pictures and drawings come after the pages in the file, so item indexes into them can only
    // be checked now.
    for (const PPage &p : r.pages)
        for (const PItem &it : p.items)
            if ((it.kind == PKind::Picture && it.offset >= r.pictures.size()) ||
                (it.kind == PKind::Chart && it.offset >= r.drawings.size()))
                return fail(QStringLiteral("arquivo corrompido"));
    *this = std::move(r);
    return true;
}

// The first non-collapsed entry with this id decides: details are present when a span or an inner
// group names it.
bool PreparedReport::hasDetails(int group) const
{
    for (const PDrillGroup &g : drillGroups)
        if (g.id == group && !g.collapsed)
            return std::any_of(drillSpans.begin(), drillSpans.end(),
                               [&](const PDrillSpan &d) { return d.group == group; }) ||
                   std::any_of(drillGroups.begin(), drillGroups.end(),
                               [&](const PDrillGroup &c) { return c.parent == group; });
    return false;
}

PreparedReport PreparedReport::withCollapsedGroups(const QSet<int> &groups) const
{
    QHash<int, int> parentOf;
    for (const PDrillGroup &g : drillGroups)
        parentOf.insert(g.id, g.parent);
    auto hidden = [&](int group) { // the group or one around it is collapsed
        // The walk goes from the group up through its parents until 0, for at most 64 levels, so a
        // cycle of parents cannot loop forever. For example, with groups {5}, group 7 whose parent
        // is 5 is hidden.
        for (int depth = 0; group != 0 && depth < 64; ++depth, group = parentOf.value(group))
            if (groups.contains(group))
                return true;
        return false;
    };
    // Per page, the spans whose details disappear.
    std::vector<std::vector<const PDrillSpan *>> gaps(pages.size());
    for (const PDrillSpan &d : drillSpans)
        if (d.page >= 0 && d.page < int(pages.size()) && hidden(d.group))
            gaps[d.page].push_back(&d);
    // x < 0: whatever the column.
    const auto inColumn = [](const PDrillSpan *d, float x) { return x < 0 || (x >= d->left - 0.01f && x < d->right); };
    // The 0.01 tolerance absorbs float rounding at band edges.
    const auto inGap = [&](const std::vector<const PDrillSpan *> &g, float x, float y) {
        for (const PDrillSpan *d : g)
            if (y >= d->top - 0.01f && y < d->bottom - 0.01f && inColumn(d, x))
                return true;
        return false;
    };
    // How far something at (x, y) moves up: the hidden areas above it in its column.
    const auto shift = [&](const std::vector<const PDrillSpan *> &g, float x, float y) {
        // For example, with hidden spans 100-140 and 200-230 above an item at y 300 in its column,
        // the item moves up by 70.
        float s = 0;
        for (const PDrillSpan *d : g)
            if (d->bottom <= y + 0.01f && inColumn(d, x))
                s += d->bottom - d->top;
        return s;
    };

    // The copy keeps styles, pool, pictures and drawings, so the item offsets stay valid.
    PreparedReport r = *this; // everything but the pages and what points into them stays as it is
    r.pages.clear();
    r.outline.clear();
    r.drillGroups.clear();
    r.drillSpans.clear();
    // A new page is -1 when the page is dropped; a new index is -1 for a removed item.
    std::vector<int> newPage(pages.size(), -1);
    std::vector<std::vector<int>> newIndex(pages.size()); // old item -> new item on its page
    for (size_t p = 0; p < pages.size(); ++p) {
        const PPage &src = pages[p];
        const auto &g = gaps[p];
        std::vector<bool> drop(src.items.size(), false);
        // Items of hidden spans are dropped, bounded by the page's item count.
        for (const PDrillSpan *d : g)
            for (quint32 i = d->first; i < d->end && i < drop.size(); ++i)
                drop[i] = true;
        PPage page = src;
        page.items.clear();
        bool flow = false;
        newIndex[p].assign(src.items.size(), -1);
        for (size_t i = 0; i < src.items.size(); ++i) {
            if (drop[i])
                continue;
            PItem it = src.items[i];
            // Page-band items keep their place, and only flow items move up. One kept flow item
            // keeps the page.
            if (!(it.flags & PFlag::PageBand)) {
                it.y -= shift(g, it.x, it.y);
                flow = true;
            }
            newIndex[p][i] = int(page.items.size());
            page.items.push_back(it);
        }
        // A page is dropped only if it lost details; a page without gaps stays even with no flow
        // items.
        if (!flow && !g.empty())
            continue; // only the page's own bands are left
        newPage[p] = int(r.pages.size());
        r.pages.push_back(std::move(page));
    }
    // A visible span is moved to where its first item now sits and keeps its length. If its first
    // item was dropped, the span is skipped.
    for (PDrillSpan d : drillSpans) {
        if (d.page < 0 || d.page >= int(pages.size()) || newPage[d.page] < 0 || hidden(d.group))
            continue;
        const auto &g = gaps[d.page];
        // A visible span keeps its items together; it moves with them.
        const int first = d.first < newIndex[d.page].size() ? newIndex[d.page][d.first] : -1;
        if (first < 0)
            continue;
        const float s = shift(g, d.left, d.top);
        d.top -= s;
        d.bottom -= s;
        d.end = quint32(first) + (d.end - d.first);
        d.first = quint32(first);
        d.page = newPage[d.page];
        r.drillSpans.push_back(d);
    }
    // A header is kept unless its parent is hidden or the header lies in a gap; x + 1 probes just
    // inside its left edge.
    for (PDrillGroup g : drillGroups) {
        if (g.page < 0 || g.page >= int(pages.size()) || newPage[g.page] < 0 || hidden(g.parent) ||
            inGap(gaps[g.page], g.x + 1, g.y))
            continue;
        g.y -= shift(gaps[g.page], g.x + 1, g.y);
        g.page = newPage[g.page];
        g.collapsed = g.collapsed || groups.contains(g.id);
        r.drillGroups.push_back(g);
    }
    for (POutline o : outline) {
        // An x of -1 measures gaps and shifts in every column.
        if (o.page < 0 || o.page >= int(pages.size()) || newPage[o.page] < 0 || inGap(gaps[o.page], -1, o.y))
            continue;
        o.y -= shift(gaps[o.page], -1, o.y);
        o.page = newPage[o.page];
        r.outline.push_back(o);
    }
    return r;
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
    // Items with equal position keep their page order, because the sort is stable.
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
