/*
 * Reads a compound index through a mapped file and builds the byte keys that its tags are compared
 * on. open() checks the file size, reads the tag directory (itself a tag whose keys are tag names)
 * and then each tag's header. scan() and find() go through walk(), which descends interior nodes
 * to a leaf and then follows the right-sibling chain, decoding each leaf with decodeLeaf(). Every
 * offset, count and bit width read from the file is bounds-checked, and damaged() throws DbfError
 * on the first bad value. CdxKeyBuilder parses a tag's expression against a DbfTable and encodes
 * record values or lookup values with the same layout as the stored keys.
 */
#include "CdxIndex.h"

#include "MappedFile.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>

namespace kavim::dbf {

namespace {

// Every node is one 512-byte block; the file size, node reads and the loop budget in walk() all
// count in this unit.
constexpr int kNode = 512;

// Little-endian 32-bit read, used for the header fields and leaf bit fields.
std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// Big-endian 32-bit read, used only for the child pointers of interior entries.
std::uint32_t be32(const unsigned char *p)
{
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}
std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// Compares a key with a bound over the bound's length (a shorter bound is a prefix).
int comparePrefix(const char *key, int keyLen, const QByteArray &bound)
{
    // Example: key "ABC  " (5 bytes) against bound "AB" compares 2 bytes, finds them equal and
    // returns 0, so a short bound matches as a prefix; key "AB" against bound "ABC" returns -1.
    const int n = std::min<int>(keyLen, int(bound.size()));
    int c = std::memcmp(key, bound.constData(), std::size_t(n));
    if (c != 0)
        return c;
    return keyLen < bound.size() ? -1 : 0;
}

} // namespace

// Makes byte order match numeric order: a positive value gets its sign bit set, and a negative
// value has all its bits inverted. Example: 1.0 (0x3FF0…) becomes 0xBFF0… and -1.0 (0xBFF0…)
// becomes 0x400F…, so -1 sorts below 1 when compared as bytes.
QByteArray cdxDoubleKey(double v)
{
    // The assignment replaces -0.0 with +0.0; otherwise -0.0 would invert to a key just below
    // +0.0's key, and a lookup of one would miss the other.
    if (v == 0)
        v = 0; // -0.0 sorts as 0
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    if (u & 0x8000000000000000ULL)
        u = ~u;
    else
        u |= 0x8000000000000000ULL;
    QByteArray out(8, '\0');
    // The bytes are written most significant first, so memcmp order follows the transformed
    // integer.
    for (int i = 7; i >= 0; --i) {
        out[i] = char(u & 0xFF);
        u >>= 8;
    }
    return out;
}

CdxIndex::~CdxIndex() = default;

// Every message names only the file, not the full path; the function never returns, so callers can
// treat each check as a guard.
void CdxIndex::damaged(const QString &why) const
{
    throw DbfError(QStringLiteral("index %1 is damaged: %2").arg(QFileInfo(path_).fileName(), why));
}

// The size check comes before the read, so a bad offset is reported as damage rather than as
// truncation; a read that still fails means the file shrank after it was mapped.
void CdxIndex::readNode(std::uint32_t offset, unsigned char *node) const
{
    if (std::uint64_t(offset) + kNode > file_->size())
        damaged(QStringLiteral("node offset %1 lies outside the file").arg(offset));
    if (!file_->read(offset, kNode, node))
        throw DbfError(QStringLiteral("index %1 was truncated while being read").arg(QFileInfo(path_).fileName()));
}

void CdxIndex::readTagHeader(std::uint32_t offset, CdxTag &tag, bool directory) const
{
    if (std::uint64_t(offset) + kNode > file_->size())
        damaged(QStringLiteral("tag header offset %1 lies outside the file").arg(offset));
    // The header takes two nodes: the first holds the root, key length and option bits, and the
    // second holds the key expression and then the filter expression.
    unsigned char h[1024] = {};
    // Fewer than 1024 bytes are read only when the header is in the last node of the file; the
    // expression pool is then left unparsed.
    const std::size_t n = std::size_t(std::min<std::uint64_t>(1024, file_->size() - offset));
    if (!file_->read(offset, n, h))
        throw DbfError(QStringLiteral("index %1 was truncated while being read").arg(QFileInfo(path_).fileName()));
    tag.headerOffset = offset;
    tag.root = le32(h);
    tag.keyLength = le16(h + 12);
    const unsigned char options = h[14];
    tag.unique = options & 0x01;
    tag.descending = le16(h + 502) != 0;
    if (tag.keyLength < 1 || tag.keyLength > 240)
        damaged(QStringLiteral("tag %1 has the key length %2").arg(tag.name).arg(tag.keyLength));
    // The tag directory is not held to the compact-format bit and has no expression to read; only
    // real tags are checked.
    if (!directory && !(options & 0x20))
        damaged(QStringLiteral("tag %1 is not in the compact format").arg(tag.name));
    if (!directory && n == 1024) {
        const char *pool = reinterpret_cast<const char *>(h + 512);
        const std::size_t exprLen = qstrnlen(pool, 512);
        tag.expression = QString::fromLatin1(pool, qsizetype(exprLen)).trimmed();
        // The filter expression follows the key expression's terminating NUL and is read only when
        // option bit 0x08 is set and space remains in the pool.
        if ((options & 0x08) && exprLen + 1 < 512) {
            const char *f = pool + exprLen + 1;
            tag.forExpression = QString::fromLatin1(f, qsizetype(qstrnlen(f, 512 - exprLen - 1))).trimmed();
        }
    }
}

// The busy watch is created before the size check, so it exists even if open() then throws. Every
// tag found is parsed eagerly, so a damaged tag header makes the whole open fail.
std::unique_ptr<CdxIndex> CdxIndex::open(const QString &path)
{
    std::unique_ptr<CdxIndex> x(new CdxIndex);
    x->path_ = path;
    QString error;
    x->file_ = MappedFile::open(path, &error);
    if (!x->file_)
        throw DbfError(error);
    x->busy_ = std::make_unique<BusyWatch>(path, x->file_->stamp());
    // Example: a 1536-byte file has three nodes and passes; 1000 bytes fails both the minimum and
    // the multiple-of-512 test.
    if (x->file_->size() < 1024 || x->file_->size() % kNode != 0)
        x->damaged(QStringLiteral("its size %1 is not a whole number of 512-byte nodes").arg(x->file_->size()));
    CdxTag directory;
    directory.name = QStringLiteral("(tag directory)");
    x->readTagHeader(0, directory, true);
    // The directory is walked with blank fill and no bounds, so every tag name is visited in key
    // order.
    x->walk(directory, ' ', nullptr, true, nullptr, true, [&](const QByteArray &key, std::uint32_t recno) {
        CdxTag t;
        t.name = QString::fromLatin1(key).trimmed();
        // recno + 1 is the stored value: the offset of the tag's header
        x->readTagHeader(recno + 1, t, false);
        x->tags_.push_back(t);
        // Returning false after 1000 tags stops the walk and caps how many tags a damaged
        // directory can produce.
        return x->tags_.size() < 1000;
    });
    return x;
}

// One stat compared against the stamp taken when the file was mapped; any difference in the stamp
// counts as a change.
bool CdxIndex::changedOnDisk() const
{
    return !(FileStamp::of(path_) == file_->stamp());
}

std::int64_t CdxIndex::modifiedNs() const
{
    return file_->stamp().mtimeNs;
}

bool CdxIndex::busy() const
{
    return busy_->busy();
}

// Only the first 16 bytes of each header are read again. A key-length change is treated as damage,
// because keys already built for the tag would no longer line up.
bool CdxIndex::reloadRoots()
{
    bool changed = false;
    for (CdxTag &t : tags_) {
        unsigned char h[16];
        if (!file_->read(t.headerOffset, sizeof h, h))
            throw DbfError(QStringLiteral("index %1 was truncated while being read").arg(QFileInfo(path_).fileName()));
        const std::uint32_t root = le32(h);
        const int keyLength = le16(h + 12);
        if (keyLength != t.keyLength)
            damaged(QStringLiteral("tag %1 changed its key length").arg(t.name));
        changed = changed || root != t.root;
        t.root = root;
    }
    return changed;
}

int CdxIndex::tagIndex(QStringView name) const
{
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Leaf layout: a 24-byte header, then count fixed-size info fields packed after it, while key
// bytes are packed backward from the end of the node. Each field holds a record number, a count of
// leading bytes shared with the previous key, and a count of trailing fill bytes.
void CdxIndex::decodeLeaf(const unsigned char *node, int keyLength, char fill, std::vector<LeafEntry> &out,
                          std::uint32_t offset) const
{
    out.clear();
    const int count = le16(node + 2);
    const std::uint32_t recMask = le32(node + 14);
    const int recBits = node[20], dupBits = node[21], trailBits = node[22], infoBytes = node[23];
    const unsigned dupMask = node[18], trailMask = node[19];
    // These limits keep every later shift, mask and memcpy inside the node and inside a 64-bit
    // value.
    if (infoBytes < 1 || infoBytes > 8 || recBits + dupBits + trailBits > infoBytes * 8 || recBits > 32 ||
        24 + count * infoBytes > kNode)
        damaged(QStringLiteral("leaf node at %1 has an invalid layout").arg(offset));
    int pos = kNode;
    QByteArray prev(keyLength, fill);
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        std::uint64_t v = 0;
        const unsigned char *e = node + 24 + i * infoBytes;
        // Each info field is little-endian and is assembled from its highest byte down.
        for (int b = infoBytes - 1; b >= 0; --b)
            v = (v << 8) | e[b];
        const std::uint32_t recno = std::uint32_t(v) & recMask;
        const int dup = int((v >> recBits) & dupMask);
        const int trail = int((v >> (recBits + dupBits)) & trailMask);
        // Example: key length 10, dup 3 and trail 4 give fresh 3; the key is 3 bytes copied from
        // the previous key, 3 bytes taken from the key area, and 4 fill bytes.
        const int fresh = keyLength - dup - trail;
        // Rejects a key area that would run into the info fields, and a stored record number of 0,
        // because the stored value is one more than the 0-based number returned.
        if (fresh < 0 || pos - fresh < 24 + count * infoBytes || recno == 0)
            damaged(QStringLiteral("leaf node at %1 has an invalid key").arg(offset));
        pos -= fresh;
        QByteArray key(keyLength, fill);
        std::memcpy(key.data(), prev.constData(), std::size_t(dup));
        std::memcpy(key.data() + dup, node + pos, std::size_t(fresh));
        out.push_back({key, recno - 1});
        prev = key;
    }
}

// With no lower bound, the descent always takes the first child and so reaches the leftmost leaf.
// With a lower bound, it takes the first interior entry whose key is not below lo; the leaf loop
// then skips any keys still below lo.
void CdxIndex::walk(const CdxTag &tag, char fill, const QByteArray *lo, bool loInclusive, const QByteArray *hi,
                    bool hiInclusive, const Visitor &fn) const
{
    unsigned char node[kNode];
    std::uint32_t offset = tag.root;
    const int keyLength = tag.keyLength;
    const int entrySize = keyLength + 8;
    // The depth cap and the self-pointer check stop a damaged tree from descending forever.
    for (int depth = 0;; ++depth) {
        if (depth > 64)
            damaged(QStringLiteral("tag %1 is deeper than any real index").arg(tag.name));
        readNode(offset, node);
        const int attr = le16(node);
        if (attr & 0x02)
            break;
        const int count = le16(node + 2);
        // An interior node has a 12-byte header and entries of key plus 8 bytes, so count must be
        // at least 1 and must fit in the node.
        if (count < 1 || 12 + count * entrySize > kNode)
            damaged(QStringLiteral("interior node at %1 of tag %2 has %3 keys").arg(offset).arg(tag.name).arg(count));
        int chosen = 0;
        if (lo) {
            chosen = -1;
            for (int i = 0; i < count; ++i)
                if (comparePrefix(reinterpret_cast<const char *>(node + 12 + i * entrySize), keyLength, *lo) >= 0) {
                    chosen = i;
                    break;
                }
            // No interior key at or above lo means no key in the tag can reach lo, so nothing is
            // visited.
            if (chosen < 0)
                return; // every key is below the lower bound
        }
        // The child offset is the second 4-byte word after the key, stored big-endian unlike the
        // header fields.
        const std::uint32_t child = be32(node + 12 + chosen * entrySize + keyLength + 4);
        if (child == offset)
            damaged(QStringLiteral("interior node at %1 points to itself").arg(offset));
        offset = child;
    }
    // The chain cannot validly hold more leaves than the file has nodes, so exhausting this budget
    // means the right-sibling links form a cycle.
    std::uint64_t budget = file_->size() / kNode + 1;
    std::vector<LeafEntry> entries;
    for (;;) {
        decodeLeaf(node, keyLength, fill, entries, offset);
        for (const auto &e : entries) {
            if (lo) {
                const int c = comparePrefix(e.key.constData(), keyLength, *lo);
                if (c < 0 || (c == 0 && !loInclusive))
                    continue;
            }
            if (hi) {
                const int c = comparePrefix(e.key.constData(), keyLength, *hi);
                // Keys arrive in ascending byte order, so the first key past hi ends the whole
                // walk rather than being skipped.
                if (c > 0 || (c == 0 && !hiInclusive))
                    return;
            }
            if (!fn(e.key, e.recno))
                return;
        }
        // 0xFFFFFFFF in the right-sibling field ends the chain.
        const std::uint32_t right = le32(node + 8);
        if (right == 0xFFFFFFFFu)
            return;
        if (budget-- == 0)
            damaged(QStringLiteral("the leaf chain of tag %1 loops").arg(tag.name));
        offset = right;
        readNode(offset, node);
        if (!(le16(node) & 0x02))
            damaged(QStringLiteral("the leaf chain of tag %1 reaches an interior node").arg(tag.name));
    }
}

void CdxIndex::scan(int tag, const QByteArray *lo, bool loInclusive, const QByteArray *hi, bool hiInclusive,
                    const Visitor &fn) const
{
    const CdxTag &t = tags_.at(std::size_t(tag));
    walk(t, t.fill, lo, loInclusive, hi, hiInclusive, fn);
}

// Equal inclusive bounds make find() return every entry with exactly this key, or with this prefix
// when the key is shorter than the tag's.
std::vector<std::uint32_t> CdxIndex::find(int tag, const QByteArray &key) const
{
    std::vector<std::uint32_t> out;
    scan(tag, &key, true, &key, true, [&](const QByteArray &, std::uint32_t recno) {
        out.push_back(recno);
        return true;
    });
    return out;
}

// ---------------------------------------------------------------------------------------------

CdxKeyBuilder::CdxKeyBuilder(const CdxTag &tag, const DbfTable &table) : table_(table), keyLength_(tag.keyLength)
{
    // A filtered tag holds only some records, so it is never usable, even though its expression is
    // still parsed.
    if (!tag.forExpression.isEmpty()) {
        problem_ = QStringLiteral("the tag has a filter (%1)").arg(tag.forExpression);
    }
    if (parse(tag.expression) && problem_.isEmpty())
        usable_ = true;
}

bool CdxKeyBuilder::parse(const QString &exprIn)
{
    const QString expr = exprIn.trimmed();
    if (expr.isEmpty()) {
        problem_ = QStringLiteral("empty key expression");
        return false;
    }
    // The expression is split on every '+', so each term is either NAME(args) or a field name.
    const QStringList terms = expr.split(u'+');
    auto fieldOf = [&](QString name) -> int {
        name = name.trimmed();
        // An "ALIAS->" prefix is dropped, so only the field name is looked up in the table.
        const int arrow = name.indexOf(QStringLiteral("->"));
        if (arrow >= 0)
            name = name.mid(arrow + 2).trimmed();
        return table_.fieldIndex(name);
    };
    int total = 0;
    for (const QString &rawTerm : terms) {
        const QString term = rawTerm.trimmed();
        Part part;
        const int open = term.indexOf(u'(');
        if (open > 0 && term.endsWith(u')')) {
            const QString fn = term.left(open).trimmed().toUpper();
            const QStringList args = term.mid(open + 1, term.size() - open - 2).split(u',');
            part.field = fieldOf(args.value(0));
            if (fn == u"UPPER" && args.size() == 1)
                part.op = Part::Upper;
            else if (fn == u"DTOS" && args.size() == 1)
                part.op = Part::Dtos;
            else if (fn == u"STR" && args.size() <= 3) {
                part.op = Part::Str;
                // With no length given, STR() produces 10 characters and 0 decimals.
                part.len = args.size() > 1 ? args[1].trimmed().toInt() : 10;
                part.dec = args.size() > 2 ? args[2].trimmed().toInt() : 0;
                if (part.len <= 0 || part.len > 64 || part.dec < 0 || part.dec > 18) {
                    problem_ = QStringLiteral("unsupported STR() in %1").arg(expr);
                    return false;
                }
            } else {
                problem_ = QStringLiteral("unsupported function in %1").arg(expr);
                return false;
            }
        } else {
            part.field = fieldOf(term);
        }
        if (part.field < 0) {
            problem_ = QStringLiteral("%1 names a field the table lacks").arg(expr);
            return false;
        }
        const DbfField &f = table_.fields()[std::size_t(part.field)];
        if (part.op == Part::Dtos && f.type != 'D' && f.type != 'T') {
            problem_ = QStringLiteral("DTOS() of a field that is not a date in %1").arg(expr);
            return false;
        }
        // Only a plain single field can give a binary key whose kind follows the field type.
        // Character fields take their field length; numeric and date fields take the 8-byte
        // cdxDoubleKey form.
        if (part.op == Part::Field && terms.size() == 1) {
            singleField_ = part.field;
            switch (f.type) {
            case 'C':
                kind_ = Kind::Character;
                total = f.length;
                break;
            case 'N':
            case 'F':
            case 'B':
            case 'Y':
            case 'O':
                kind_ = Kind::Numeric;
                total = 8;
                break;
            case 'D':
            case 'T':
                kind_ = Kind::Date;
                total = 8;
                break;
            case 'I':
                kind_ = Kind::Integer;
                // An integer field takes the tag's own key length, which the check after the loop
                // restricts to 4 or 8.
                total = keyLength_;
                break;
            default:
                problem_ = QStringLiteral("keys of field type '%1' are not supported").arg(QChar::fromLatin1(f.type));
                return false;
            }
        } else {
            // In a concatenation a plain field is copied raw, so it must be character. Example:
            // "CDINDX+DTOS(DTCOTA)" with CDINDX C(6) sums to 6 + 8 = 14, which must equal the
            // tag's key length.
            if (part.op == Part::Field && f.type != 'C') {
                problem_ = QStringLiteral("a non-character field concatenated in %1").arg(expr);
                return false;
            }
            total += part.op == Part::Dtos ? 8 : part.op == Part::Str ? part.len : f.length;
        }
        parts_.push_back(part);
    }
    if (kind_ == Kind::Integer && keyLength_ != 4 && keyLength_ != 8) {
        problem_ = QStringLiteral("integer key of length %1").arg(keyLength_);
        return false;
    }
    if (total != keyLength_) {
        problem_ = QStringLiteral("the expression %1 gives %2 bytes but the keys have %3")
                       .arg(expr)
                       .arg(total)
                       .arg(keyLength_);
        return false;
    }
    return true;
}

// The single non-character field case returns binary keys. Every other case joins the field bytes
// term by term in expression order.
QByteArray CdxKeyBuilder::keyForRecord(const char *rec) const
{
    if (parts_.size() == 1 && parts_[0].op == Part::Field && kind_ != Kind::Character) {
        DbfCell c;
        table_.cell(rec, parts_[0].field, c);
        switch (kind_) {
        case Kind::Numeric:
            return keyForNumber(c.kind == DbfCell::Integer ? double(c.i) : c.kind == DbfCell::Real ? c.d : 0.0);
        case Kind::Date:
            return c.kind == DbfCell::Text
                       ? keyForDate(QDate::fromString(QString::fromLatin1(c.s.data(), 10), Qt::ISODate))
                       : cdxDoubleKey(0);
        case Kind::Integer:
            return keyForNumber(c.kind == DbfCell::Integer ? double(c.i) : 0.0);
        default:
            break;
        }
    }
    QByteArray key;
    for (const Part &p : parts_) {
        const DbfField &f = table_.fields()[std::size_t(p.field)];
        const char *raw = rec + f.offset;
        switch (p.op) {
        case Part::Field:
            key.append(raw, f.length);
            break;
        case Part::Upper: {
            QByteArray b(raw, f.length);
            // Upper-casing changes only ASCII a–z, so bytes of 0x80 and above pass through
            // unchanged.
            for (char &c : b)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 32);
            key.append(b);
            break;
        }
        case Part::Dtos:
            // A 'D' field's 8 raw bytes are used as they are. For other date types the dashes are
            // removed from the first 10 characters of the cell text, and the result is padded or
            // cut to 8.
            if (f.type == 'D') {
                key.append(raw, 8);
            } else {
                DbfCell c;
                table_.cell(rec, p.field, c);
                QByteArray d = c.kind == DbfCell::Text ? QByteArray::fromStdString(c.s.substr(0, 10)).replace("-", "")
                                                       : QByteArray(8, ' ');
                key.append(d.leftJustified(8, ' ', true));
            }
            break;
        case Part::Str: {
            DbfCell c;
            table_.cell(rec, p.field, c);
            const double v = c.kind == DbfCell::Integer ? double(c.i) : c.kind == DbfCell::Real ? c.d : 0.0;
            // Example: STR(x,6,2) of 3.5 gives "  3.50"; STR(x,4) of 12345.6 gives "12346", which
            // is longer than 4, so it becomes "****".
            QByteArray s = QByteArray::number(v, 'f', p.dec).rightJustified(p.len, ' ');
            if (s.size() > p.len)
                s = QByteArray(p.len, '*');
            key.append(s);
            break;
        }
        }
    }
    return key;
}

// A text the code page cannot encode exactly yields an empty key, so a lookup reports that the
// value cannot occur.
QByteArray CdxKeyBuilder::keyForText(QStringView text) const
{
    if (kind_ != Kind::Character)
        return {};
    bool lossy = false;
    QByteArray b = table_.codePage()->encode(text, &lossy);
    if (lossy)
        return {};
    // Extra bytes are allowed only when all of them are blanks, because the stored keys are
    // blank-padded. Example: key length 6, "AB" gives "AB    ".
    if (b.size() > keyLength_) {
        for (qsizetype i = keyLength_; i < b.size(); ++i)
            if (b[i] != ' ')
                return {};
        b.truncate(keyLength_);
    }
    return b.leftJustified(keyLength_, ' ');
}

QByteArray CdxKeyBuilder::keyForNumber(double v) const
{
    if (kind_ == Kind::Integer) {
        // A value that is not whole, or lies outside 32-bit range, cannot be in an integer tag, so
        // the key is empty.
        if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
            return {};
        if (keyLength_ == 8)
            return cdxDoubleKey(v);
        // Flipping the sign bit makes unsigned big-endian order match signed order: -1 becomes
        // 0x7FFFFFFF and 0 becomes 0x80000000.
        const std::uint32_t u = std::uint32_t(std::int32_t(v)) ^ 0x80000000u;
        QByteArray out(4, '\0');
        out[0] = char(u >> 24);
        out[1] = char(u >> 16);
        out[2] = char(u >> 8);
        out[3] = char(u);
        return out;
    }
    if (kind_ != Kind::Numeric)
        return {};
    return cdxDoubleKey(v);
}

QByteArray CdxKeyBuilder::keyForDate(QDate d) const
{
    if (kind_ != Kind::Date || !d.isValid())
        return {};
    // Date keys use the Julian day number in the same 8-byte sortable form as numeric keys.
    return cdxDoubleKey(double(d.toJulianDay()));
}

} // namespace kavim::dbf
