/*
 * Builds dBase table, memo and CDX index files byte by byte for the tests. A CraftedTable turns
 * value lists into records through fieldBytes. Memo text is appended to its memo buffer while each
 * record is built, so memoBytes must be taken after every record carrying a memo has been made.
 * bytes then puts a header and field descriptors before the kept records. tag reads keys back out
 * of the stored records, and cdxBytes sorts them and lays out a directory tree and one compact
 * B-tree per tag with writeTree and tagHeader; writeFile and age put the results on disk.
 */
#include "CraftedTables.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace kavim::test::crafted {

namespace {

// Writes the low `bytes` bytes of v, least significant first: 0x1234 over 2 bytes gives 0x34 0x12.
void putLe(QByteArray &b, int at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Same bytes, most significant first: 0x1234 over 2 bytes gives 0x12 0x34, the order in which the
// keys below compare correctly byte by byte.
void putBe(QByteArray &b, int at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

QByteArray le(std::uint64_t v, int bytes)
{
    QByteArray b(bytes, '\0');
    putLe(b, 0, v, bytes);
    return b;
}

// A QByteArray passes through unchanged so tests can plant any byte; any other value goes through
// its text form as Latin-1.
QByteArray textBytes(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toLatin1();
}

} // namespace

QByteArray sortableDouble(double v)
{
    // -0.0 compares equal to 0, and assigning 0 replaces it with +0.0 so both zeros give the same
    // key.
    if (v == 0)
        v = 0;
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    u = (u & 0x8000000000000000ULL) ? ~u : (u | 0x8000000000000000ULL);
    QByteArray out(8, '\0');
    putBe(out, 0, u, 8);
    return out;
}

// Visual FoxPro tables get a trailing _NullFlags field with one bit per V/Q field and one per
// nullable field. Because it is appended last, the values passed to record still line up with the
// caller's fields.
CraftedTable::CraftedTable(std::vector<Field> fields, std::uint8_t version, std::uint8_t languageDriver)
    : fields_(std::move(fields)), version_(version), languageDriver_(languageDriver)
{
    if (!visualFoxPro())
        return;
    int bits = 0; // one per varchar/varbinary field (its length is stored), one per nullable field
    for (const Field &f : fields_)
        bits += int(f.type == 'V' || f.type == 'Q') + int((f.flags & 0x02) != 0);
    // Rounds the bits up to whole bytes: 9 bits need 2 bytes.
    if (bits > 0)
        fields_.push_back({"_NullFlags", '0', (bits + 7) / 8, 0, 0x05});
}

bool CraftedTable::foxPro() const
{
    return visualFoxPro() || version_ == 0xF5;
}

// Although const, this appends to the mutable memo_, so building a record stores its memos whether
// or not the record is ever added.
std::uint32_t CraftedTable::storeMemo(const QByteArray &data, bool binary) const
{
    if (foxPro()) { // FPT: 64-byte blocks after a 512-byte header; type and length big-endian
        // The 512-byte header fills the first eight 64-byte blocks, so the first memo gets block
        // 8. Example: a 10-byte text takes 8 + 10 bytes, padded to one block, and the next memo
        // gets block 9.
        const std::uint32_t block = std::uint32_t(512 / 64 + memo_.size() / 64);
        QByteArray b(8, '\0');
        // Type word 0 marks a binary memo, 1 a text memo.
        putBe(b, 0, binary ? 0 : 1, 4);
        putBe(b, 4, std::uint32_t(data.size()), 4);
        b += data;
        memo_ += b.leftJustified((b.size() + 63) / 64 * 64, '\0');
        return block;
    }
    // DBT: 512-byte blocks after the header block
    const std::uint32_t block = std::uint32_t(1 + memo_.size() / 512);
    QByteArray b;
    if (version_ == 0x83 || version_ == 0x03) { // dBase III: the text ends with two 0x1A
        b = data + QByteArray("\x1A\x1A");
    } else { // dBase IV and 7: a block header with the length (header included)
        // The stored length counts the 8-byte block header: a 10-byte text records 18.
        b = QByteArray("\xFF\xFF\x08\x00", 4) + le(std::uint32_t(data.size() + 8), 4) + data;
    }
    memo_ += b.leftJustified((b.size() + 511) / 512 * 512, '\0');
    return block;
}

// The header's first word is the next free block, computed the same way storeMemo numbers a new
// memo, so it points just past the last memo written.
QByteArray CraftedTable::memoBytes() const
{
    QByteArray h(512, '\0');
    if (foxPro()) {
        putBe(h, 0, std::uint32_t(512 / 64 + memo_.size() / 64), 4);
        putBe(h, 6, 64, 2);
    } else {
        putLe(h, 0, std::uint32_t(1 + memo_.size() / 512), 4);
        // dBase III memo files leave the block-size field at zero; the later versions record 512
        // at offset 20.
        if (!(version_ == 0x83 || version_ == 0x03))
            putLe(h, 20, 512, 2);
    }
    return h + memo_;
}

QByteArray CraftedTable::fieldBytes(const Field &f, const QVariant &v) const
{
    const bool blank = !v.isValid() || v.isNull();
    // A B field of length 10 is a memo reference; any other B field holds a double.
    const bool memo =
        f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' || (f.type == 'B' && f.length == 10);
    if (memo) {
        // Only M memos are stored as text; G, P, W and B memos are stored as binary.
        const std::uint32_t block = blank ? 0 : storeMemo(textBytes(v), f.type != 'M');
        // A 4-byte memo field holds the block number as a little-endian word, and a blank one
        // holds 0. A wider field holds decimal text right-aligned in spaces: block 8 in a 10-byte
        // field is nine spaces then "8".
        if (f.length == 4)
            return le(block, 4);
        return blank ? QByteArray(f.length, ' ') : QByteArray::number(block).rightJustified(f.length, ' ');
    }
    switch (f.type) {
    case 'C': {
        QByteArray b = blank ? QByteArray() : textBytes(v);
        // Longer values are cut to the field length, shorter ones padded with spaces.
        return b.leftJustified(f.length, ' ', true);
    }
    case 'V':
    case 'Q': // a shorter value keeps its length in the last byte (and its null-flag bit is set)
    {
        const QByteArray b = blank ? QByteArray() : textBytes(v).left(f.length);
        if (b.size() == f.length)
            return b;
        // Example: "qwe" in a 10-byte field gives q w e, six NULs, then 0x03 in the last byte; a
        // value that fills the field exactly gets no length byte.
        QByteArray out = b.leftJustified(f.length, '\0', true);
        out[f.length - 1] = char(b.size());
        return out;
    }
    case 'N':
    case 'F':
        if (blank)
            return QByteArray(f.length, ' ');
        // Text is stored as given so tests can craft malformed numbers; truncation keeps its
        // leftmost f.length bytes.
        if (v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QString)
            return textBytes(v).rightJustified(f.length, ' ', true);
        // Example: 12 in an 8-byte field with 0 decimals gives six spaces then "12"; 1.5 with 2
        // decimals is written as "1.50".
        return QByteArray::number(v.toDouble(), 'f', f.decimals).rightJustified(f.length, ' ', true);
    case 'D':
        return blank ? QByteArray(8, ' ') : v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    case 'L':
        return blank ? QByteArray("?") : QByteArray(v.toBool() ? "T" : "F");
    case 'I':
    case '+': {
        // A negative int becomes its two's-complement word: -1 gives 0xFFFFFFFF.
        const std::uint32_t u = std::uint32_t(std::int32_t(blank ? 0 : v.toInt()));
        if (!dBase7())
            return le(u, 4);
        QByteArray b(4, '\0'); // dBase 7: big-endian with the sign bit flipped, so bytes sort as numbers
        // Example: -1 becomes 0x7FFFFFFF and 1 becomes 0x80000001, so -1 sorts first.
        putBe(b, 0, u ^ 0x80000000u, 4);
        return b;
    }
    case 'O':
        return sortableDouble(blank ? 0.0 : v.toDouble());
    // A non-memo B field is the raw IEEE-754 double, little-endian.
    case 'B': {
        const double d = blank ? 0.0 : v.toDouble();
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        return le(u, 8);
    }
    case 'Y':
        // Currency is a 64-bit count of ten-thousandths, rounded: 1.2 becomes 12000 and -1 becomes
        // -10000.
        return le(std::uint64_t(std::int64_t(std::llround((blank ? 0.0 : v.toDouble()) * 10000))), 8);
    case 'T': {
        if (blank)
            return QByteArray(8, '\0');
        const QDateTime dt = v.toDateTime();
        // A Julian day number, then milliseconds since midnight, both little-endian: 00:00:01
        // stores 1000 in the second word.
        return le(std::uint32_t(dt.date().toJulianDay()), 4) + le(std::uint32_t(dt.time().msecsSinceStartOfDay()), 4);
    }
    default:
        // Unknown type bytes get text padded and cut like C.
        return blank ? QByteArray(f.length, ' ') : textBytes(v).leftJustified(f.length, ' ', true);
    }
}

// The 1 is the deletion-flag byte at the start of each record: fields of 5 and 6 bytes give 12.
int CraftedTable::recordLength() const
{
    int n = 1;
    for (const auto &f : fields_)
        n += f.length;
    return n;
}

// Example: three fields outside Visual FoxPro give 32 + 96 + 1 = 129, the last byte being the 0x0D
// terminator. Visual FoxPro tables add 263 zero bytes after it.
int CraftedTable::headerLength() const
{
    if (dBase7()) // 32 bytes, the language driver's name, 48-byte field descriptors
        return 68 + 48 * int(fields_.size()) + 1;
    return 32 + 32 * int(fields_.size()) + 1 + (visualFoxPro() ? 263 : 0);
}

QByteArray CraftedTable::record(const QVariantList &values, bool deleted) const
{
    QByteArray r(1, deleted ? '*' : ' ');
    int nullFlagsAt = -1, bit = 0;
    std::uint64_t nullFlags = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        // The null-flag bytes are reserved as zeros here and filled after the loop, once every
        // field's bits are known.
        if (f.type == '0') {
            nullFlagsAt = int(r.size());
            r += QByteArray(f.length, '\0');
            continue;
        }
        // Fields beyond the supplied values are blank.
        const QVariant v = i < std::size_t(values.size()) ? values[qsizetype(i)] : QVariant();
        const bool blank = !v.isValid() || v.isNull();
        // Bits are handed out in field order, a V/Q field's length bit before its null bit,
        // matching the count the constructor used. Outside Visual FoxPro both stay -1.
        const int lengthBit = visualFoxPro() && (f.type == 'V' || f.type == 'Q') ? bit++ : -1;
        const int nullBit = visualFoxPro() && (f.flags & 0x02) ? bit++ : -1;
        // A blank nullable field is written as spaces with its null bit set; fieldBytes is
        // skipped, so no memo is stored for it.
        if (nullBit >= 0 && blank) {
            nullFlags |= std::uint64_t(1) << nullBit;
            r += QByteArray(f.length, ' ');
            continue;
        }
        // The length bit is set exactly when fieldBytes writes a length byte: a blank value or one
        // shorter than the field.
        if (lengthBit >= 0 && (blank || textBytes(v).size() < f.length))
            nullFlags |= std::uint64_t(1) << lengthBit;
        r += fieldBytes(f, v);
    }
    // Bit b goes to byte b / 8, bit b % 8: bit 9 sets 0x02 in the second flag byte.
    if (nullFlagsAt >= 0)
        for (int b = 0; b < bit; ++b)
            if (nullFlags >> b & 1)
                r[nullFlagsAt + b / 8] = char(r[nullFlagsAt + b / 8] | (1 << (b % 8)));
    return r;
}

// headerCount lets a test write a record count that differs from the records actually appended.
QByteArray CraftedTable::bytes(int headerCount) const
{
    const int hl = headerLength();
    QByteArray h(hl, '\0');
    // Header layout: version byte, three fixed bytes, then record count, header length and record
    // length (all little-endian), and the language driver at byte 29.
    h[0] = char(version_);
    h[1] = char(124);
    h[2] = 3;
    h[3] = 1;
    putLe(h, 4, std::uint32_t(headerCount < 0 ? int(records_.size()) : headerCount), 4);
    putLe(h, 8, std::uint16_t(hl), 2);
    putLe(h, 10, std::uint16_t(recordLength()), 2);
    h[29] = char(languageDriver_);
    int offset = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field &f = fields_[i];
        // dBase 7 descriptors are 48 bytes long and start after a 68-byte header. Each holds a
        // name of up to 31 bytes, then type, length and decimals, and carries no field offset.
        if (dBase7()) {
            const int at = 68 + 48 * int(i);
            const QByteArray name = f.name.left(31);
            std::memcpy(h.data() + at, name.constData(), std::size_t(name.size()));
            h[at + 32] = f.type;
            h[at + 33] = char(f.length & 0xFF);
            h[at + 34] = char(f.decimals);
            continue;
        }
        const int at = 32 + 32 * int(i);
        const QByteArray name = f.name.left(10);
        std::memcpy(h.data() + at, name.constData(), std::size_t(name.size()));
        h[at + 11] = f.type;
        // Offsets start at 1, after the deletion flag, and grow by each field's length.
        putLe(h, at + 12, std::uint32_t(offset), 4);
        h[at + 16] = char(f.length & 0xFF);
        h[at + 17] = char(f.decimals);
        // Visual FoxPro keeps the field flags (nullable, binary) at byte 18.
        if (visualFoxPro())
            h[at + 18] = char(f.flags);
        offset += f.length;
    }
    // The 0x0D terminator sits right after the last descriptor, the byte headerLength counted
    // before Visual FoxPro's extra 263.
    h[dBase7() ? 68 + 48 * int(fields_.size()) : 32 + 32 * int(fields_.size())] = 0x0D;
    QByteArray out = h;
    for (const QByteArray &r : records_)
        out += r;
    // 0x1A ends the file after the last record.
    out += char(0x1A);
    return out;
}

// Keys are read from the stored records, so records added with addRaw are keyed as they stand, and
// every record, deleted ones too, gets one entry with its 0-based number. The field's offset is 1
// plus the lengths of the fields before it.
CraftedTable::Tag CraftedTable::tag(const QByteArray &name, int field) const
{
    const Field &f = fields_[std::size_t(field)];
    Tag t;
    t.name = name;
    t.expression = f.name;
    int offset = 1;
    for (int i = 0; i < field; ++i)
        offset += fields_[std::size_t(i)].length;
    switch (f.type) {
    case 'C':
        t.keyLength = f.length;
        t.fill = ' ';
        break;
    case 'I':
        t.keyLength = 4;
        t.fill = '\0';
        break;
    default:
        t.keyLength = 8;
        t.fill = '\0';
        break;
    }
    for (std::uint32_t r = 0; r < records_.size(); ++r) {
        const QByteArray raw = records_[r].mid(offset, f.length);
        QByteArray key;
        switch (f.type) {
        case 'C':
            key = raw;
            break;
        case 'N':
        case 'F': {
            bool ok = false;
            // Blank or unparsable numeric text is keyed as 0.
            const double d = raw.trimmed().toDouble(&ok);
            key = sortableDouble(ok ? d : 0.0);
            break;
        }
        case 'B': {
            double d;
            std::memcpy(&d, raw.constData(), 8);
            key = sortableDouble(d);
            break;
        }
        case 'D': {
            const QDate d = QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
            // A blank or invalid date is keyed as 0; a valid one as its Julian day, so dates sort
            // in day order.
            key = sortableDouble(d.isValid() ? double(d.toJulianDay()) : 0.0);
            break;
        }
        case 'I': {
            std::uint32_t u = 0;
            // Reassembles the little-endian word, then stores it big-endian with the sign bit
            // flipped.
            for (int i = 3; i >= 0; --i)
                u = (u << 8) | std::uint8_t(raw[i]);
            key = QByteArray(4, '\0');
            putBe(key, 0, u ^ 0x80000000u, 4);
            break;
        }
        default:
            // Other types are keyed on their first 8 raw bytes, padded with NULs.
            key = raw.leftJustified(8, '\0', true);
            break;
        }
        t.entries.push_back({key, r});
    }
    return t;
}

namespace {

// Size in bytes of every index node, leaf or interior.
constexpr int kNode = 512;

// Writes the B-tree of one tag; returns the root's offset.
std::uint32_t writeTree(QByteArray &file, const std::vector<std::pair<QByteArray, std::uint32_t>> &entries,
                        int keyLength, char fill, int nodeKeys)
{
    // leaves: 6 info bytes per key (32 bits record number, 8 duplicate, 8 trailing)
    const int infoBytes = 6;
    struct Leaf {
        std::vector<std::size_t> items;
    };
    std::vector<Leaf> leaves(1);
    int used = 0;
    QByteArray prev;
    // The first pass splits the sorted entries into leaves. Each key is stored without its
    // trailing fill bytes and without the leading bytes it shares with the previous key in the
    // same leaf, plus a 6-byte info entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QByteArray &k = entries[i].first;
        int trail = 0;
        while (trail < keyLength && k[keyLength - 1 - trail] == fill)
            ++trail;
        int dup = 0;
        if (!leaves.back().items.empty())
            while (dup < keyLength - trail && prev[dup] == k[dup])
                ++dup;
        // Example: keyLength 8, fill ' ', previous "AB" and key "AC", both space-padded: trail 6
        // and dup 1 leave one fresh byte, so need is 7.
        const int need = infoBytes + (keyLength - dup - std::min(trail, keyLength - dup));
        // A leaf is full at nodeKeys keys, or when adding this key would leave less than one
        // uncompressed key plus its info in the 488 bytes after the 24-byte header.
        const bool full = (nodeKeys > 0 && int(leaves.back().items.size()) >= nodeKeys) ||
                          used + need + infoBytes + keyLength > kNode - 24;
        // A new leaf is started only when the current one already holds a key, so the first key
        // always has a leaf.
        if (full && !leaves.back().items.empty()) {
            leaves.emplace_back();
            used = 0;
        }
        // recompute with a fresh node (no duplicate bytes at a node's start)
        int d2 = 0;
        if (!leaves.back().items.empty())
            while (d2 < keyLength - trail && prev[d2] == k[d2])
                ++d2;
        // used counts the bytes as they will be written, with dup 0 for a leaf's first key.
        used += infoBytes + (keyLength - d2 - std::min(trail, keyLength - d2));
        leaves.back().items.push_back(i);
        prev = k;
    }
    // Leaves are written back to back from the file's current end, so leaf n sits at base + n *
    // 512.
    const std::uint32_t base = std::uint32_t(file.size());
    const bool single = leaves.size() == 1;
    struct Up {
        QByteArray key;
        std::uint32_t recno;
        std::uint32_t offset;
    };
    std::vector<Up> level;
    for (std::size_t li = 0; li < leaves.size(); ++li) {
        QByteArray node(kNode, '\0');
        const auto &items = leaves[li].items;
        // Node type 3 marks a lone leaf that is also the root, 2 a leaf among several.
        putLe(node, 0, single ? 3 : 2, 2);
        putLe(node, 2, items.size(), 2);
        // Sibling links; 0xFFFFFFFF marks no sibling at either end.
        putLe(node, 4, li == 0 ? 0xFFFFFFFFu : base + std::uint32_t(li - 1) * kNode, 4);
        putLe(node, 8, li + 1 == leaves.size() ? 0xFFFFFFFFu : base + std::uint32_t(li + 1) * kNode, 4);
        // The masks and the bit widths 32, 8, 8 describe the record, duplicate and trailing parts
        // of the info word built below.
        putLe(node, 14, 0xFFFFFFFFu, 4);
        node[18] = char(0xFF);
        node[19] = char(0xFF);
        node[20] = 32;
        node[21] = 8;
        node[22] = 8;
        node[23] = char(infoBytes);
        // Key bytes are packed backwards from the node's end, while info entries grow forward from
        // byte 24.
        int pos = kNode;
        QByteArray p;
        for (std::size_t j = 0; j < items.size(); ++j) {
            const QByteArray &k = entries[items[j]].first;
            int trail = 0;
            while (trail < keyLength && k[keyLength - 1 - trail] == fill)
                ++trail;
            int dup = 0;
            if (j > 0)
                while (dup < keyLength - trail && p[dup] == k[dup])
                    ++dup;
            // Clamping keeps dup + trail within keyLength; a key of fill bytes only stores
            // nothing, with trail = keyLength.
            trail = std::min(trail, keyLength - dup);
            const int fresh = keyLength - dup - trail;
            pos -= fresh;
            std::memcpy(node.data() + pos, k.constData() + dup, std::size_t(fresh));
            // Record numbers are stored 1-based, dup goes in bits 32-39 and trail in bits 40-47.
            // Example: record 0 with dup 1 and trail 6 gives 1 | 1<<32 | 6<<40, written as its low
            // 6 bytes.
            const std::uint64_t info =
                std::uint64_t(entries[items[j]].second + 1) | std::uint64_t(dup) << 32 | std::uint64_t(trail) << 40;
            putLe(node, 24 + int(j) * infoBytes, info, infoBytes);
            p = k;
        }
        // Free space between the info entries and the key bytes: two keys with 3 fresh bytes leave
        // 509 - 24 - 12 = 473.
        putLe(node, 12, std::uint32_t(pos - 24 - int(items.size()) * infoBytes), 2);
        const std::uint32_t off = std::uint32_t(file.size());
        file += node;
        // Each leaf passes its last key, 1-based record number and offset up a level; the one
        // empty leaf left when there are no entries passes up a key of fill bytes and record 0.
        if (!items.empty())
            level.push_back({entries[items.back()].first, entries[items.back()].second + 1, off});
        else
            level.push_back({QByteArray(keyLength, fill), 0, off});
    }
    // interior levels up to one root
    while (level.size() > 1) {
        // An interior entry is a full key plus a 4-byte record number and a 4-byte child offset,
        // after a 12-byte header. With 10-byte keys that gives (512 - 12) / 18 = 27 per node,
        // fewer if nodeKeys is smaller, but never under 2.
        const int perNode = std::max(2, std::min((kNode - 12) / (keyLength + 8), nodeKeys > 0 ? nodeKeys : kNode));
        std::vector<Up> next;
        const std::size_t nodes = (level.size() + std::size_t(perNode) - 1) / std::size_t(perNode);
        const std::uint32_t first = std::uint32_t(file.size());
        for (std::size_t n = 0; n < nodes; ++n) {
            QByteArray node(kNode, '\0');
            const std::size_t from = n * std::size_t(perNode);
            const std::size_t to = std::min(level.size(), from + std::size_t(perNode));
            // Type 1 marks the root interior node, 0 any other interior node.
            putLe(node, 0, nodes == 1 ? 1 : 0, 2);
            putLe(node, 2, to - from, 2);
            putLe(node, 4, n == 0 ? 0xFFFFFFFFu : first + std::uint32_t(n - 1) * kNode, 4);
            putLe(node, 8, n + 1 == nodes ? 0xFFFFFFFFu : first + std::uint32_t(n + 1) * kNode, 4);
            for (std::size_t i = from; i < to; ++i) {
                const int at = 12 + int(i - from) * (keyLength + 8);
                std::memcpy(node.data() + at, level[i].key.constData(), std::size_t(keyLength));
                // Interior record numbers and offsets are big-endian, unlike the leaves' info
                // entries.
                putBe(node, at + keyLength, level[i].recno, 4);
                putBe(node, at + keyLength + 4, level[i].offset, 4);
            }
            const std::uint32_t off = std::uint32_t(file.size());
            file += node;
            // Each node passes up its last, greatest key, so every level shrinks until one node
            // remains.
            next.push_back({level[to - 1].key, level[to - 1].recno, off});
        }
        level = std::move(next);
    }
    // With a single leaf the loop never runs and that leaf is the root.
    return level.front().offset;
}

// Fills a 1024-byte tag header: root offset at 0, key length at 12, options at 14, the expression
// length plus one at 504 and 510, and the expression from byte 512, left NUL-terminated by the
// zero fill.
QByteArray tagHeader(std::uint32_t root, int keyLength, std::uint8_t options, const QByteArray &expression)
{
    QByteArray h(1024, '\0');
    putLe(h, 0, root, 4);
    putLe(h, 4, 0xFFFFFFFFu, 4);
    putLe(h, 12, std::uint16_t(keyLength), 2);
    h[14] = char(options);
    h[15] = 1;
    putLe(h, 504, std::uint16_t(expression.size() + 1), 2);
    putLe(h, 510, std::uint16_t(expression.size() + 1), 2);
    std::memcpy(h.data() + 512, expression.constData(), std::size_t(expression.size()));
    return h;
}

} // namespace

// Tags are sorted by name because the directory is itself a tree keyed by name. The directory
// header and the tag headers are reserved as zeros and filled once their roots are known, because
// writeTree appends each tree after them.
QByteArray cdxBytes(std::vector<CraftedTable::Tag> tags, int nodeKeys)
{
    std::sort(tags.begin(), tags.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    // layout: directory header, tag headers, directory leaf, the tags' trees
    QByteArray file(1024 * int(1 + tags.size()), '\0');
    std::vector<std::pair<QByteArray, std::uint32_t>> directory;
    for (std::size_t i = 0; i < tags.size(); ++i)
        directory.push_back({tags[i].name.leftJustified(10, ' ', true), std::uint32_t(1024 * (i + 1)) - 1});
    const std::uint32_t dirRoot = writeTree(file, directory, 10, ' ', 0);
    file.replace(0, 1024, tagHeader(dirRoot, 10, 0xE0, QByteArray()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        auto &t = tags[i];
        // Entries are ordered by key, and equal keys by record number.
        std::stable_sort(t.entries.begin(), t.entries.end(), [](const auto &a, const auto &b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        const std::uint32_t root = writeTree(file, t.entries, t.keyLength, t.fill, nodeKeys);
        file.replace(int(1024 * (i + 1)), 1024, tagHeader(root, t.keyLength, 0x60, t.expression));
    }
    return file;
}

// Returns true only if the file opens for a truncating write and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Sets both the access and the modification time to one minute before now. A relative path
// resolves against the working directory and a symlink is followed; returns true on success.
bool age(const QString &path)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 60;
    const struct timespec times[2] = {now, now};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace kavim::test::crafted
