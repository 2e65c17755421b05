/*
 * Reads dBase tables in place. DbfTable::open maps the .dbf file, parses its header into visible
 * fields, record geometry and a code page, then maps a .dbt or .fpt memo file when a field needs
 * one. Records are copied out of the mapping through stableRead, which repeats a copy until two
 * reads agree, so a writer working on the file does not hand back half-written bytes. cell decodes
 * one field of a copied record into a DbfCell (null, integer, real, UTF-8 text or blob) and
 * follows memo block numbers into readMemo. DbfScanner walks a record range through a buffer,
 * skipping deleted records.
 */
#include "DbfTable.h"

#include "MappedFile.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <cstring>

namespace kavim::dbf {

namespace {

// Builds the value from individual bytes, so the result does not depend on the host's byte order;
// le16 and be32 below work the same way for other widths and orders.
std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint32_t be32(const unsigned char *p)
{
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}
std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// Formats a Julian day number as YYYY-MM-DD through QDate and appends it to out; for example
// 2451545 gives "2000-01-01".
void appendIsoDateFromJulian(std::int64_t jd, std::string &out)
{
    QDate date = QDate::fromJulianDay(jd);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    out.append(buf);
}

// Language-driver names of dBase 7 ("DB866RU0", "DBWINUS0") to a code page.
const CodePage *codePageFromDriverName(const QByteArray &name)
{
    // Collects every digit of the name and, when there are at least three, tries "cp" plus the
    // first three as a code page name: "DB866RU0" has digits "8660" and so gives cp866. "DBWINUS0"
    // has a single digit and falls through to the WIN test, which gives cp1252. Anything else
    // returns nullptr, and the caller picks its own default.
    QByteArray digits;
    for (char c : name)
        if (c >= '0' && c <= '9')
            digits.append(c);
    if (digits.size() >= 3) {
        if (auto *p = CodePage::byName(QString::fromLatin1("cp" + digits.left(3))))
            return p;
    }
    if (name.contains("WIN") || name.contains("ANSI"))
        return CodePage::byName(u"cp1252");
    return nullptr;
}

// Requires exactly n ASCII digits. Any other byte, such as a blank in an empty date, returns false
// and leaves out untouched.
bool parseDigits(const char *p, int n, int &out)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    out = v;
    return true;
}

// Powers of ten from 1e0 to 1e22, each exactly representable as a double, used as divisors for up
// to 22 decimals; larger decimal counts go through std::pow.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A dBase numeric text: blanks, optional sign, digits, optional point and decimals.
// Blank, "*" (overflow) or anything else unreadable is null.
void parseNumber(const char *p, int len, bool integral, DbfCell &out)
{
    // Leading and trailing blanks and NULs are trimmed first, so a field holding only padding is
    // null.
    int i = 0;
    while (i < len && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    int end = len;
    while (end > i && (p[end - 1] == ' ' || p[end - 1] == '\0'))
        --end;
    if (i == end) {
        out.kind = DbfCell::Null;
        return;
    }
    bool neg = false;
    if (p[i] == '-' || p[i] == '+') {
        neg = p[i] == '-';
        ++i;
    }
    // Keeps up to 19 significant digits exactly in 64 bits. digits grows only once mant is
    // non-zero, so leading zeros such as "000012" do not use up the budget. frac counts every
    // digit after the point; for example "0.05" gives mant 5 and frac 2.
    std::uint64_t mant = 0;
    int digits = 0, frac = 0;
    bool point = false, overflow = false, any = false;
    for (; i < end; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (digits < 19) {
                mant = mant * 10 + std::uint64_t(c - '0');
                if (mant)
                    ++digits;
                if (point)
                    ++frac;
            } else {
                // A 20th significant digit abandons the exact mantissa, and the whole text is
                // reread as a double after the loop.
                overflow = true;
            }
        } else if ((c == '.' || c == ',') && !point) {
            // Either '.' or ',' is taken as the decimal separator, but only once; a second
            // separator falls into the last branch and makes the cell null.
            point = true;
        } else if (c == ' ' && !any) {
            continue; // "-  12"
        } else {
            // exponent form, as some writers store F fields ("1.5E+10")
            if ((c == 'e' || c == 'E') && any) {
                QByteArray text(p, end);
                bool ok = false;
                double v = text.trimmed().toDouble(&ok);
                if (ok) {
                    out.kind = DbfCell::Real;
                    out.d = v;
                    return;
                }
            }
            // Any other byte ends the parse as null: letters, the '*' overflow mark, or a blank
            // between digits such as "1 2".
            out.kind = DbfCell::Null;
            return;
        }
    }
    if (!any) {
        out.kind = DbfCell::Null;
        return;
    }
    if (overflow) {
        QByteArray text(p, end);
        out.kind = DbfCell::Real;
        out.d = text.trimmed().replace(',', '.').toDouble();
        return;
    }
    // Only N fields with no decimals, and only text without a point, become integers. So "12" is
    // Integer 12, while "12.0" in the same field is Real 12.0. A 19-digit value above INT64_MAX
    // also falls through to a double.
    if (integral && !point && mant <= std::uint64_t(INT64_MAX)) {
        out.kind = DbfCell::Integer;
        out.i = neg ? -std::int64_t(mant) : std::int64_t(mant);
        return;
    }
    // Example: "-3.25" gives mant 325 and frac 2; 325 / 1e2 = 3.25, which is then negated.
    double v = double(mant);
    if (frac > 0)
        v = frac <= 22 ? v / kPow10[frac] : v / std::pow(10.0, frac);
    out.kind = DbfCell::Real;
    out.d = neg ? -v : v;
}

// Big-endian 8-byte double with the sign bit flipped (dBase 7 'O' and index keys).
double sortableDouble(const unsigned char *p)
{
    // Reverses the sortable encoding. A set top bit means the value was non-negative and only its
    // sign bit was flipped, so clearing that bit restores the IEEE bytes. Otherwise every bit was
    // inverted, as negative values are stored, and inverting again restores them. The bytes are
    // then assembled big-endian and reinterpreted through memcpy.
    unsigned char b[8];
    if (p[0] & 0x80) {
        for (int i = 0; i < 8; ++i)
            b[i] = p[i];
        b[0] ^= 0x80;
    } else {
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<unsigned char>(~p[i]);
    }
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | b[i];
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

void appendDateTime(std::int64_t julian, std::int64_t ms, std::string &out)
{
    // Moves whole days out of an ms value outside one day, flooring negative values. For example,
    // ms = -1000 gives days 0 by truncation, and the correction turns that into ms 86399000 and
    // days -1. An ms of exactly 86400000 becomes midnight of the next day.
    if (ms < 0 || ms >= 86400000LL) {
        std::int64_t days = ms / 86400000LL;
        ms -= days * 86400000LL;
        if (ms < 0) {
            ms += 86400000LL;
            --days;
        }
        julian += days;
    }
    appendIsoDateFromJulian(julian, out);
    // Rounds to the nearest second: 45296600 ms gives 45297 s, printed as 12:34:57. From 86399.5 s
    // upward the result is clamped to 23:59:59, so rounding never reaches a 24th hour without
    // changing the date.
    std::int64_t secs = (ms + 500) / 1000;
    if (secs >= 86400)
        secs = 86399;
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    out.append(buf);
}

} // namespace

bool DbfField::isMemo() const
{
    // Memo types store a block number into a separate memo file instead of the value, and cell
    // sends them to readMemo.
    switch (type) {
    case 'M':
    case 'G':
    case 'P':
    case 'W':
        return true;
    case 'B':
        return length == 10; // dBase binary memo; in Visual FoxPro 'B' is an 8-byte double
    default:
        return false;
    }
}

bool DbfField::isBinary() const
{
    // Binary fields are returned as blobs instead of text decoded through the code page. C, M and
    // V count only when flag 0x04 is set, and parseHeader fills flags only for version bytes 0x30
    // to 0x32.
    if (type == 'G' || type == 'P' || type == 'W' || type == 'Q' || (type == 'B' && length == 10))
        return true;
    return (type == 'C' || type == 'M' || type == 'V') && (flags & 0x04);
}

QVariant DbfCell::toVariant() const
{
    // Text cells already hold UTF-8 converted from the table's code page, so fromUtf8 is enough.
    // Blobs are copied byte for byte into a QByteArray.
    switch (kind) {
    case Null:
        return QVariant();
    case Integer:
        return QVariant(qlonglong(i));
    case Real:
        return QVariant(d);
    case Text:
        return QVariant(QString::fromUtf8(s.data(), qsizetype(s.size())));
    case Blob:
        return QVariant(QByteArray(s.data(), qsizetype(s.size())));
    }
    return QVariant();
}

DbfTable::~DbfTable() = default;

// Throws DbfError with the mapper's message when the file cannot be mapped. parseHeader runs
// before openMemo because it fills fields_ and foxpro_, which decide whether a memo file is looked
// for and which extension comes first. If either step throws, the unique_ptr frees the half-built
// table.
std::unique_ptr<DbfTable> DbfTable::open(const QString &path, const DbfOpenOptions &options)
{
    std::unique_ptr<DbfTable> t(new DbfTable);
    t->path_ = path;
    QString error;
    t->file_ = MappedFile::open(path, &error);
    if (!t->file_)
        throw DbfError(error);
    t->busy_ = std::make_unique<BusyWatch>(path, t->file_->stamp());
    t->parseHeader(options);
    t->openMemo();
    return t;
}

QString DbfTable::tableName() const
{
    // completeBaseName drops only the last suffix, so "A.B.DBF" gives "A.B".
    return QFileInfo(path_).completeBaseName();
}

void DbfTable::parseHeader(const DbfOpenOptions &options)
{
    const QString name = QFileInfo(path_).fileName();
    std::vector<DbfField> all;
    // Every structural problem ends in fail, which throws a DbfError naming the file.
    auto fail = [&](const QString &why) {
        throw DbfError(QStringLiteral("%1 is not a readable dBase table: %2").arg(name, why));
    };
    // A readable table needs the 32-byte header plus at least the terminator byte of the field
    // list.
    if (file_->size() < 32 + 1)
        fail(QStringLiteral("the file is only %1 bytes long").arg(file_->size()));
    unsigned char h[32];
    if (!file_->read(0, 32, h))
        fail(QStringLiteral("the header cannot be read"));
    version_ = h[0];
    // The low three bits of the version byte select the family. A value of 4 means dBase 7, whose
    // field descriptors are 48 bytes long and start at byte 68 instead of 32.
    dbase7_ = (version_ & 0x07) == 4;
    foxpro_ = version_ == 0x30 || version_ == 0x31 || version_ == 0x32 || version_ == 0xF5 || version_ == 0xFB;
    const int kind = version_ & 0x07;
    if (!foxpro_ && kind != 2 && kind != 3 && kind != 4 && kind != 5)
        fail(QStringLiteral("unknown version byte 0x%1").arg(version_, 2, 16, QLatin1Char('0')));
    // The year byte is taken as years since 1900, with 100 added when it is below 80, so small
    // values land in the 2000s.
    lastUpdate_ = QDate(1900 + h[1] + (h[1] < 80 ? 100 : 0), h[2], h[3]);
    recordCount_ = le32(h + 4);
    headerLength_ = le16(h + 8);
    recordLength_ = le16(h + 10);
    const int descSize = dbase7_ ? 48 : 32;
    const int firstDesc = dbase7_ ? 68 : 32;
    if (recordLength_ < 1)
        fail(QStringLiteral("the record length is 0"));
    // Checked before the header vector is allocated, so a damaged length can never ask for more
    // bytes than the file holds.
    if (headerLength_ < firstDesc + 1 || std::uint64_t(headerLength_) > file_->size())
        fail(QStringLiteral("the header length %1 does not fit the file").arg(headerLength_));
    std::vector<unsigned char> header(static_cast<std::size_t>(headerLength_));
    if (!file_->read(0, header.size(), header.data()))
        fail(QStringLiteral("the header cannot be read"));

    // Code page order: the language-driver byte at offset 29, then for dBase 7 the driver name
    // stored at byte 32, then options.fallbackCodePage, then cp850.
    const CodePage *cp = CodePage::forLanguageDriver(h[29]);
    if (dbase7_ && !cp) {
        QByteArray ldName(reinterpret_cast<const char *>(header.data() + 32), 32);
        ldName.truncate(qsizetype(qstrnlen(ldName.constData(), 32)));
        cp = codePageFromDriverName(ldName);
    }
    codePage_ = cp ? cp : (options.fallbackCodePage ? options.fallbackCodePage : CodePage::byName(u"cp850"));

    // Offset starts at 1 because byte 0 of every record is the deleted flag. Fields follow in
    // descriptor order: lengths 10 and 8 get offsets 1 and 11, and offset ends at 19, which must
    // not exceed recordLength_.
    int pos = firstDesc;
    int offset = 1;
    bool terminated = false;
    QString fieldProblem; // the first bad field; the others are still read for their names
    auto problem = [&](const QString &why) {
        if (fieldProblem.isEmpty())
            fieldProblem = why;
    };
    while (pos < headerLength_) {
        // 0x0D ends the descriptor list. Reaching the header end without it, or hitting a partial
        // descriptor, leaves terminated false, and that fails below.
        if (header[std::size_t(pos)] == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + descSize > headerLength_)
            break;
        const unsigned char *d = header.data() + pos;
        DbfField f;
        const int nameLen = dbase7_ ? 32 : 11;
        // A name runs up to its first NUL within the fixed width, then is decoded through the
        // table's code page and trimmed.
        QByteArray raw(reinterpret_cast<const char *>(d), nameLen);
        raw.truncate(qsizetype(qstrnlen(raw.constData(), std::size_t(nameLen))));
        f.name = codePage_->decode(raw.constData(), std::size_t(raw.size())).trimmed();
        if (dbase7_) {
            f.type = char(d[32]);
            f.length = d[33];
            f.decimals = d[34];
        } else {
            f.type = char(d[11]);
            f.length = d[16];
            f.decimals = d[17];
            if (version_ == 0x30 || version_ == 0x31 || version_ == 0x32)
                f.flags = d[18]; // Visual FoxPro only; FoxPro 2 leaves other bytes there
            // Example: a Clipper character field with length byte 44 and decimals byte 1 becomes
            // 44 + 256 = 300 bytes long with no decimals.
            if (f.type == 'C' && !foxpro_ && f.decimals > 0 && version_ == 0x03) {
                // Clipper and Harbour store character lengths over 255 in the decimals byte.
                f.length += 256 * f.decimals;
                f.decimals = 0;
            }
        }
        f.offset = offset;
        offset += f.length;
        if (f.length <= 0)
            problem(QStringLiteral("field %1 has length 0").arg(f.name));
        static const char kKnown[] = "CNFDLMIBTYVQWGPO+@0";
        // strchr would also match the terminating NUL of kKnown, which is why a zero type byte is
        // rejected separately.
        if (f.type == 0 || !std::strchr(kKnown, f.type))
            problem(QStringLiteral("field %1 has the unknown type '%2'").arg(f.name, QChar::fromLatin1(f.type)));
        // These types have a fixed storage width, and cell reads exactly that many bytes, so any
        // other declared length is a field problem.
        const struct {
            char t;
            int len;
        } kFixed[] = {{'D', 8}, {'I', 4}, {'T', 8}, {'Y', 8}, {'O', 8}, {'+', 4}, {'@', 8}};
        for (const auto &k : kFixed)
            if (f.type == k.t && f.length != k.len)
                problem(QStringLiteral("field %1 of type '%2' has length %3 instead of %4")
                            .arg(f.name, QChar::fromLatin1(f.type))
                            .arg(f.length)
                            .arg(k.len));
        if (f.type == 'L' && f.length != 1)
            problem(QStringLiteral("logical field %1 has length %2").arg(f.name).arg(f.length));
        if (f.type == 'B' && f.length != 8 && f.length != 10)
            problem(QStringLiteral("field %1 of type 'B' has length %2").arg(f.name).arg(f.length));
        // Memo pointers are read either as a 4-byte binary block number or as 10 ASCII digits;
        // cell handles only those two lengths.
        if (f.isMemo() && f.length != 4 && f.length != 10)
            problem(QStringLiteral("memo field %1 has length %2").arg(f.name).arg(f.length));
        all.push_back(f);
        pos += descSize;
    }
    if (!fieldProblem.isEmpty())
        fail(fieldProblem);
    if (!terminated)
        fail(QStringLiteral("the field list has no terminator"));
    if (all.empty())
        fail(QStringLiteral("the table has no fields"));
    if (offset > recordLength_)
        fail(QStringLiteral("the fields take %1 bytes but a record has only %2").arg(offset).arg(recordLength_));

    // The ERP may have written the header count before the records (an append in progress): the
    // records served are those the file holds complete.
    const std::uint64_t fit = (file_->size() - std::uint64_t(headerLength_)) / std::uint64_t(recordLength_);
    // Example: a header of 520 bytes, records of 100 bytes and a 1270-byte file give fit 7, so a
    // header count of 8 is cut to 7. capacity_ also bounds later reads and refreshRecordCount.
    capacity_ = std::uint32_t(std::min<std::uint64_t>(fit, UINT32_MAX));
    recordCount_ = std::min(recordCount_, capacity_);

    // Visual FoxPro null flags: one bit per varchar/varbinary (length stored) and per nullable field.
    int bit = 0;
    // Bits are numbered in field order, and only for FoxPro version bytes. A V or Q field takes a
    // bit for its length mark before its nullable bit. So a nullable V field followed by a
    // nullable N field gets bits 0 and 1, and the N field gets bit 2. The '0' field only records
    // where the flag bytes sit.
    for (auto &f : all) {
        if (f.type == '0') {
            nullFlagsOffset_ = f.offset;
            nullFlagsLength_ = f.length;
            continue;
        }
        if (!foxpro_)
            continue;
        if (f.type == 'V' || f.type == 'Q')
            f.varLengthBit = bit++;
        if (f.flags & 0x02)
            f.nullBit = bit++;
    }
    // The null-flags field and system fields (flag 0x01 with a name starting with '_') are hidden
    // from fields_. Their bytes still occupy the record, so the offsets computed above stay valid.
    for (auto &f : all) {
        f.binary = f.isBinary();
        if (f.type != '0' && !((f.flags & 0x01) && f.name.startsWith(u'_')))
            fields_.push_back(f);
    }
    // Without a null-flags field, every bit index is reset to -1, so cell never consults flags
    // that do not exist.
    if (nullFlagsOffset_ < 0)
        for (auto &f : fields_)
            f.nullBit = f.varLengthBit = -1;
}

void DbfTable::openMemo()
{
    // Only tables with at least one memo field look for a memo file at all.
    bool needsMemo = false;
    for (const auto &f : fields_)
        needsMemo = needsMemo || f.isMemo();
    if (!needsMemo)
        return;
    QFileInfo fi(path_);
    const QString base = fi.completeBaseName();
    QDir dir = fi.absoluteDir();
    const QStringList order = foxpro_ ? QStringList{QStringLiteral("fpt"), QStringLiteral("dbt")}
                                      : QStringList{QStringLiteral("dbt"), QStringLiteral("fpt")};
    // the usual spellings first: a folder of a thousand files is listed only when they are absent
    QStringList entries;
    // FoxPro versions try .fpt before .dbt and the others the reverse. Exact lower- and upper-case
    // names are checked first. Only when neither exists is the folder listed for base.*, which
    // then matches extensions case-insensitively. The first match in extension order wins.
    for (const QString &ext : order)
        for (const QString &e : {base + u'.' + ext, base + u'.' + ext.toUpper()})
            if (QFileInfo::exists(dir.filePath(e)) && !entries.contains(e))
                entries << e;
    if (entries.isEmpty())
        entries = dir.entryList({base + QStringLiteral(".*")}, QDir::Files);
    for (const QString &ext : order) {
        for (const QString &e : entries) {
            if (e.compare(base + u'.' + ext, Qt::CaseInsensitive) != 0)
                continue;
            QString error;
            memo_ = MappedFile::open(dir.filePath(e), &error);
            if (!memo_)
                throw DbfError(error);
            memoIsFpt_ = ext == u"fpt";
            unsigned char h[32] = {};
            if (memo_->size() < 32 || !memo_->read(0, 32, h))
                throw DbfError(QStringLiteral("memo file %1 is too short").arg(e));
            // An FPT file stores its block size big-endian at bytes 6 and 7; a DBT file stores it
            // little-endian at byte 20.
            if (memoIsFpt_) {
                memoBlockSize_ = std::uint32_t(h[6]) << 8 | h[7];
            } else {
                memoBlockSize_ = le16(h + 20);
                if (version_ == 0x83 || memoBlockSize_ == 0)
                    memoBlockSize_ = 512; // dBase III memo files always use 512-byte blocks
            }
            // A zero block size would place every memo at offset 0, so the table is rejected
            // instead.
            if (memoBlockSize_ == 0)
                throw DbfError(QStringLiteral("memo file %1 has a block size of 0").arg(e));
            return;
        }
    }
    // A table whose memo file is missing still reads; its memo fields then fail on access.
}

// Rereads the count at header byte 4 so that records appended since open become visible. The count
// stays capped at capacity_, which was fixed when the header was parsed. A failed read keeps the
// previous count.
std::uint32_t DbfTable::refreshRecordCount()
{
    unsigned char c[4];
    if (file_->read(4, 4, c))
        recordCount_ = std::min(le32(c), capacity_);
    return recordCount_;
}

bool DbfTable::changedOnDisk() const
{
    // Compares the current stamps of the table and memo files with those taken when they were
    // mapped; any difference means the mapped bytes may no longer match the file.
    if (!(FileStamp::of(path_) == file_->stamp()))
        return true;
    return memo_ && !(FileStamp::of(memo_->path()) == memo_->stamp());
}

std::int64_t DbfTable::modifiedNs() const
{
    // The later of the two modification times, in nanoseconds; without a memo file, only the
    // table's.
    return std::max(file_->stamp().mtimeNs, memo_ ? memo_->stamp().mtimeNs : std::int64_t(0));
}

namespace {
constexpr int kSettleMicros = 50; // the pause between the two reads of a busy file
} // namespace

bool DbfTable::busy() const
{
    // Defers to the BusyWatch created in open from the table file's stamp.
    return busy_->busy();
}

// Copies bytes until two reads agree (a writer may be rewriting them); false when unreadable.
bool DbfTable::stableRead(std::uint64_t off, std::size_t len, char *buf) const
{
    // Whether to pause is decided once per call. Only then does each attempt spin kSettleMicros
    // between the copy and the comparison. Up to 16 copies are made, stopping at the first that
    // matches the bytes again.
    const bool pause = busy();
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!file_->read(off, len, buf))
            return false;
        if (pause) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSettleMicros);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        if (file_->same(off, len, buf))
            return true;
    }
    return file_->read(off, len, buf); // a writer that never stops: the last copy
}

bool DbfTable::isDeleted(const char *rec, std::uint32_t recno) const
{
    // Only ' ' (live) and '*' (deleted) are valid flags. Any other byte throws, reporting the
    // 1-based record number and the byte in hex.
    if (rec[0] == ' ')
        return false;
    if (rec[0] == '*')
        return true;
    throw DbfError(QStringLiteral("%1 is damaged: record %2 has the invalid deleted flag 0x%3")
                       .arg(QFileInfo(path_).fileName())
                       .arg(recno + 1)
                       .arg(static_cast<unsigned char>(rec[0]), 2, 16, QLatin1Char('0')));
}

bool DbfTable::readRecord(std::uint32_t recno, char *buf) const
{
    // recno is 0-based and messages add one. The bound is capacity_, the records the file holds
    // complete, not recordCount_. buf must hold recordLength_ bytes. The return value is true for
    // a live record and false for a deleted one.
    if (recno >= capacity_)
        throw DbfError(
            QStringLiteral("record %1 is beyond the end of %2").arg(recno + 1).arg(QFileInfo(path_).fileName()));
    // Example: a header of 520 bytes and records of 100 bytes put record 3 at offset 820.
    const std::uint64_t off = std::uint64_t(headerLength_) + std::uint64_t(recno) * std::uint64_t(recordLength_);
    if (!stableRead(off, std::size_t(recordLength_), buf))
        throw DbfError(QStringLiteral("%1 was truncated while being read (record %2)")
                           .arg(QFileInfo(path_).fileName())
                           .arg(recno + 1));
    return !isDeleted(buf, recno);
}

void DbfTable::readRecordsAt(const std::uint32_t *recnos, std::size_t n, char *buf) const
{
    // buf receives n records back to back in the order of recnos. Deleted records are not filtered
    // here.
    const std::size_t rl = std::size_t(recordLength_);
    auto offset = [&](std::uint32_t recno) {
        if (recno >= capacity_)
            throw DbfError(
                QStringLiteral("record %1 is beyond the end of %2").arg(recno + 1).arg(QFileInfo(path_).fileName()));
        return std::uint64_t(headerLength_) + std::uint64_t(recno) * std::uint64_t(recordLength_);
    };
    auto truncated = [&](std::uint32_t recno) {
        return DbfError(QStringLiteral("%1 was truncated while being read (record %2)")
                            .arg(QFileInfo(path_).fileName())
                            .arg(recno + 1));
    };
    // every record copied, then (after one pause while the file is busy) compared again; a record
    // that changed meanwhile is copied again until two reads agree
    for (std::size_t i = 0; i < n; ++i)
        if (!file_->read(offset(recnos[i]), rl, buf + i * rl))
            throw truncated(recnos[i]);
    if (busy()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSettleMicros);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t off = offset(recnos[i]);
        // A record whose bytes still match keeps its first copy; only a changed one goes through
        // the full stableRead retry.
        if (!file_->same(off, rl, buf + i * rl) && !stableRead(off, rl, buf + i * rl))
            throw truncated(recnos[i]);
    }
}

std::uint32_t DbfTable::readRecords(std::uint32_t first, std::uint32_t count, char *buf) const
{
    // Example: capacity 7 with first 5 and count 10 copies 2 records and returns 2. A first at or
    // beyond capacity copies nothing.
    if (first >= capacity_)
        return 0;
    count = std::min(count, capacity_ - first);
    const std::uint64_t off = std::uint64_t(headerLength_) + std::uint64_t(first) * std::uint64_t(recordLength_);
    if (!stableRead(off, std::size_t(count) * std::size_t(recordLength_), buf))
        throw DbfError(QStringLiteral("%1 was truncated while being read (records from %2)")
                           .arg(QFileInfo(path_).fileName())
                           .arg(first + 1));
    return count;
}

int DbfTable::fieldIndex(QStringView name) const
{
    // Case-insensitive linear search over the visible fields only, so hidden system fields are
    // never found; returns -1 when absent.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool DbfTable::isNull(const char *rec, int bit) const
{
    // Bit b lives in byte b / 8, least significant bit first: bit 10 is bit 2 of the second flag
    // byte. Bits beyond the flag field read as not null.
    if (bit < 0 || nullFlagsOffset_ < 0 || bit / 8 >= nullFlagsLength_)
        return false;
    return (static_cast<unsigned char>(rec[nullFlagsOffset_ + bit / 8]) >> (bit % 8)) & 1;
}

void DbfTable::cell(const char *rec, int index, DbfCell &out) const
{
    const DbfField &f = fields_[std::size_t(index)];
    const char *p = rec + f.offset;
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // out is cleared first because callers may reuse one DbfCell across fields. The null bit wins
    // over any stored value.
    out.s.clear();
    if (f.nullBit >= 0 && isNull(rec, f.nullBit)) {
        out.kind = DbfCell::Null;
        return;
    }
    switch (f.type) {
    case 'C':
    case 'V':
    case 'Q': {
        int len = f.length;
        // For V and Q fields, a set length bit means the real length is in the field's last byte,
        // capped at length - 1. A V field of 10 whose last byte is 4 yields 4 bytes; without the
        // bit, the full width is used.
        if ((f.type == 'V' || f.type == 'Q') && f.varLengthBit >= 0 && isNull(rec, f.varLengthBit))
            len = std::min<int>(u[f.length - 1], f.length - 1);
        if (f.binary) {
            out.kind = DbfCell::Blob;
            out.s.assign(p, std::size_t(len));
            return;
        }
        // Trailing blanks and NULs are trimmed only for text; blobs were returned at full length
        // above.
        while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0'))
            --len;
        out.kind = DbfCell::Text;
        codePage_->appendUtf8(p, std::size_t(len), out.s);
        return;
    }
    case 'N':
    case 'F':
        // Only an N field without decimals may yield integers; F fields always give reals.
        parseNumber(p, f.length, f.type == 'N' && f.decimals == 0, out);
        return;
    case 'D': {
        int y, m, d;
        // The stored form is YYYYMMDD. QDate::isValid is consulted only for days above 28, since
        // lower days exist in every month. Blank or zero text fails parseDigits or the range
        // checks and becomes null.
        if (!parseDigits(p, 4, y) || !parseDigits(p + 4, 2, m) || !parseDigits(p + 6, 2, d) || m < 1 || m > 12 ||
            d < 1 || d > 31 || (d > 28 && !QDate::isValid(y, m, d))) {
            out.kind = DbfCell::Null; // blank or zero date
            return;
        }
        // A valid date reuses its own digits, inserting dashes to give YYYY-MM-DD without another
        // conversion.
        out.kind = DbfCell::Text;
        out.s.resize(10);
        char *o = out.s.data();
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = p[3];
        o[4] = '-';
        o[5] = p[4];
        o[6] = p[5];
        o[7] = '-';
        o[8] = p[6];
        o[9] = p[7];
        return;
    }
    case 'L':
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            out.kind = DbfCell::Integer;
            out.i = 1;
            return;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            out.kind = DbfCell::Integer;
            out.i = 0;
            return;
        default:
            out.kind = DbfCell::Null;
            return;
        }
    case 'I':
    case '+': {
        std::int32_t v;
        // dBase 7 stores integers big-endian with the sign bit flipped, so bytes 80 00 00 05 give
        // 5. The other formats are little-endian two's complement.
        if (dbase7_) {
            v = std::int32_t(be32(u) ^ 0x80000000u);
        } else {
            v = std::int32_t(le32(u));
        }
        out.kind = DbfCell::Integer;
        out.i = v;
        return;
    }
    case 'B':
        if (f.length == 8) {
            double d;
            // The 8 bytes are copied straight into a double, in the machine's byte order.
            std::memcpy(&d, p, 8);
            out.kind = DbfCell::Real;
            out.d = d;
            return;
        }
        break; // dBase binary memo
    case 'O':
        out.kind = DbfCell::Real;
        out.d = sortableDouble(u);
        return;
    case 'Y': {
        // Currency is a 64-bit little-endian integer scaled by 10000, so 123456 gives 12.3456.
        std::int64_t v = std::int64_t(std::uint64_t(le32(u)) | std::uint64_t(le32(u + 4)) << 32);
        out.kind = DbfCell::Real;
        out.d = double(v) / 10000.0;
        return;
    }
    case 'T': {
        // Two little-endian 32-bit values: the Julian day and the milliseconds since midnight.
        std::int64_t jd = std::int32_t(le32(u));
        std::int64_t ms = std::int32_t(le32(u + 4));
        // Blank (spaces or zeros) or a day outside 0001-01-01..9999-12-31: an empty date-time.
        if (jd < 1721426 || jd > 5373484 || ms < 0 || ms > 86400000LL) {
            out.kind = DbfCell::Null;
            return;
        }
        out.kind = DbfCell::Text;
        appendDateTime(jd, ms, out.s);
        return;
    }
    case '@': {
        // dBase 7 time stamp: a big-endian double of milliseconds since 0001-01-01 minus one day.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | u[i];
        double ms;
        std::memcpy(&ms, &bits, 8);
        if (ms <= 0 || !std::isfinite(ms) || ms > 4e14) {
            out.kind = DbfCell::Null;
            return;
        }
        // Rounded to whole milliseconds, then split into days past Julian day 1721425 and a
        // remainder within the day for appendDateTime.
        const std::int64_t total = std::int64_t(ms + 0.5);
        out.kind = DbfCell::Text;
        appendDateTime(1721425 + total / 86400000LL, total % 86400000LL, out.s);
        return;
    }
    default:
        break;
    }
    if (f.isMemo()) {
        // The pointer is either a 4-byte little-endian block number or ASCII digits padded with
        // blanks or NULs. Any other character throws. Block 0, or no digits at all, means an empty
        // memo and gives null.
        std::uint64_t block = 0;
        if (f.length == 4) {
            block = le32(u);
        } else {
            bool any = false;
            for (int i = 0; i < f.length; ++i) {
                char c = p[i];
                if (c >= '0' && c <= '9') {
                    block = block * 10 + std::uint64_t(c - '0');
                    any = true;
                } else if (c != ' ' && c != '\0') {
                    throw DbfError(QStringLiteral("%1 is damaged: memo field %2 holds an invalid block number")
                                       .arg(QFileInfo(path_).fileName(), f.name));
                }
            }
            if (!any)
                block = 0;
        }
        if (block == 0) {
            out.kind = DbfCell::Null;
            return;
        }
        // The field's binary flag is passed on, and readMemo may still turn text into a blob for
        // FPT blocks of another type.
        readMemo(block, out, f.binary);
        return;
    }
    out.kind = DbfCell::Null;
}

void DbfTable::readMemo(std::uint64_t block, DbfCell &out, bool binary) const
{
    const QString name = QFileInfo(path_).fileName();
    if (!memo_)
        throw DbfError(QStringLiteral("the memo file of %1 is missing").arg(name));
    // Memo offsets are block number times block size, so block 3 with 64-byte blocks starts at
    // 192.
    const std::uint64_t off = block * memoBlockSize_;
    auto damaged = [&] {
        return DbfError(QStringLiteral("the memo file of %1 is damaged or truncated (block %2)").arg(name).arg(block));
    };
    std::string bytes;
    // FPT blocks start with a big-endian type and length. A type other than 1 is returned as a
    // blob even for a text field.
    if (memoIsFpt_) {
        unsigned char h[8];
        if (!memo_->read(off, 8, h))
            throw damaged();
        const std::uint32_t type = be32(h);
        const std::uint32_t len = be32(h + 4);
        // The length is checked against the bytes left after the block header before the buffer is
        // sized, so a damaged length cannot allocate past the file. The min keeps the subtraction
        // from wrapping when the block starts beyond the end.
        if (len > memo_->size() - std::min<std::uint64_t>(memo_->size(), off + 8))
            throw damaged();
        bytes.resize(len);
        if (!memo_->read(off + 8, len, bytes.data()))
            throw damaged();
        binary = binary || type != 1;
    } else {
        unsigned char h[8];
        if (!memo_->read(off, 8, h))
            throw damaged();
        // The marker FF FF 08 00 distinguishes dBase IV and 7 blocks, which carry a length, from
        // dBase III blocks, which do not.
        if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
            // dBase IV and 7: the length includes the 8-byte block header.
            std::uint32_t len = le32(h + 4);
            if (len < 8 || len - 8 > memo_->size() - (off + 8))
                throw damaged();
            bytes.resize(len - 8);
            if (!memo_->read(off + 8, len - 8, bytes.data()))
                throw damaged();
        } else {
            // dBase III: text up to the end-of-memo mark 0x1A.
            std::uint64_t pos = off;
            // Reads 512-byte chunks until the first 0x1A, keeping the bytes before it, or until
            // the file ends.
            char chunk[512];
            bool done = false;
            while (!done) {
                if (pos >= memo_->size())
                    break; // the last memo of a dBase III file may end with the file
                const std::size_t n = std::size_t(std::min<std::uint64_t>(sizeof chunk, memo_->size() - pos));
                if (!memo_->read(pos, n, chunk))
                    throw damaged();
                for (std::size_t i = 0; i < n; ++i) {
                    if (chunk[i] == 0x1A) {
                        bytes.append(chunk, i);
                        done = true;
                        break;
                    }
                }
                if (!done)
                    bytes.append(chunk, n);
                pos += n;
            }
        }
    }
    // Blobs keep every byte. Text loses its trailing NULs and is converted from the table's code
    // page.
    if (binary) {
        out.kind = DbfCell::Blob;
        out.s = std::move(bytes);
        return;
    }
    while (!bytes.empty() && (bytes.back() == '\0'))
        bytes.pop_back();
    out.kind = DbfCell::Text;
    codePage_->appendUtf8(bytes.data(), bytes.size(), out.s);
}

QVariant DbfTable::value(const char *rec, int index) const
{
    // Convenience wrapper that decodes one field of a record through cell and converts the result
    // with toVariant.
    DbfCell c;
    cell(rec, index, c);
    return c.toVariant();
}

DbfScanner::DbfScanner(const DbfTable &table, std::uint32_t first, std::uint32_t end)
    : table_(table), nextRec_(first), end_(end == UINT32_MAX ? table.recordCount() : end)
{
    // end UINT32_MAX means the record count at construction time; the range is first up to end,
    // excluded. The buffer holds as many records as fit in 256 KiB and at least one, so records of
    // 1000 bytes give 262 per block.
    const std::size_t perBlock = std::max<std::size_t>(1, (256 * 1024) / std::size_t(table.recordLength()));
    buf_.resize(perBlock * std::size_t(table.recordLength()));
    bufFirst_ = first;
}

bool DbfScanner::next()
{
    const std::uint32_t perBlock = std::uint32_t(buf_.size() / std::size_t(table_.recordLength()));
    for (;;) {
        if (nextRec_ >= end_)
            return false;
        // The buffer is refilled only when nextRec_ falls outside it. A read is limited to
        // perBlock and to the end of the range. A refill returning 0, past the file's capacity,
        // ends the scan.
        if (nextRec_ < bufFirst_ || nextRec_ >= bufFirst_ + bufCount_) {
            bufFirst_ = nextRec_;
            bufCount_ = table_.readRecords(nextRec_, std::min(perBlock, end_ - nextRec_), buf_.data());
            if (bufCount_ == 0)
                return false;
        }
        const char *rec = buf_.data() + std::size_t(nextRec_ - bufFirst_) * std::size_t(table_.recordLength());
        recno_ = nextRec_++;
        // Deleted records are skipped. current_ points into buf_ and stays valid only until the
        // next refill.
        if (!table_.isDeleted(rec, recno_)) {
            current_ = rec;
            return true;
        }
    }
}

} // namespace kavim::dbf
