/*
 * Builds a dBase table file from a checked field list and appends records to it through a QFile.
 * create() checks names, types and widths, works out each field's offset and the record length,
 * and writes the header with a zero count followed by the end mark. Each append() encodes one
 * record in memory and writes it, with a new end mark, into the slot its count points to. When
 * syncing, append() then rewrites the header date and count through flush(). close() and the
 * destructor run that flush last, and dirty_ keeps flush() from rewriting an unchanged header.
 */
#include "DbfWriter.h"

#include <QDate>
#include <QFileInfo>
#include <cmath>
#include <cstring>

namespace kavim::dbf {

namespace {

// Stores v least significant byte first, as the header keeps its counts and offsets: 0x12345678
// becomes 78 56 34 12.
void putLe32(char *p, std::uint32_t v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}
void putLe16(char *p, std::uint16_t v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
}

} // namespace

// A DbfError from the final flush is swallowed because a destructor must not throw; call close()
// to see it.
DbfWriter::~DbfWriter()
{
    if (file_.isOpen()) {
        try {
            close();
        } catch (const DbfError &) {
        }
    }
}

std::unique_ptr<DbfWriter> DbfWriter::create(const QString &path, const std::vector<DbfFieldSpec> &fieldsIn,
                                             const DbfWriterOptions &options)
{
    const QString fileName = QFileInfo(path).fileName();
    // fail() always throws, so each failed check ends create() and any writer built so far is
    // freed by its unique_ptr.
    auto fail = [&](const QString &why) { throw DbfError(QStringLiteral("cannot create %1: %2").arg(fileName, why)); };
    if (fieldsIn.empty())
        fail(QStringLiteral("no fields"));
    if (fieldsIn.size() > 255)
        fail(QStringLiteral("more than 255 fields"));
    std::unique_ptr<DbfWriter> w(new DbfWriter);
    w->codePage_ = options.codePage ? options.codePage : CodePage::byName(u"cp850");
    w->sync_ = options.syncEachRecord;
    int recordLength = 1;
    QStringList seen;
    // Each spec is taken by value so that its name can be upper-cased and its fixed lengths set
    // without touching the caller's list. Names are compared after upper-casing, so "qty" and
    // "QTY" count as the same name.
    for (DbfFieldSpec f : fieldsIn) {
        f.name = f.name.toUpper();
        if (f.name.isEmpty() || f.name.size() > 11)
            fail(QStringLiteral("field name \"%1\" must have 1 to 11 characters").arg(f.name));
        for (QChar c : f.name)
            if (!(c.isDigit() || (c >= u'A' && c <= u'Z') || c == u'_'))
                fail(QStringLiteral("field name \"%1\" may hold only letters, digits and _").arg(f.name));
        if (seen.contains(f.name))
            fail(QStringLiteral("field name \"%1\" is used twice").arg(f.name));
        seen << f.name;
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254)
                fail(QStringLiteral("character field %1 must have a length of 1 to 254").arg(f.name));
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            // A width must leave room for a digit and the point: width 8 allows up to 6 decimals,
            // and 0 decimals allows any width from 1 to 20.
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                fail(QStringLiteral("numeric field %1 has an invalid width %2.%3")
                         .arg(f.name)
                         .arg(f.length)
                         .arg(f.decimals));
            break;
        case 'D':
            f.length = 8;
            f.decimals = 0;
            break;
        case 'L':
            f.length = 1;
            f.decimals = 0;
            break;
        case 'I':
            f.length = 4;
            f.decimals = 0;
            break;
        default:
            fail(QStringLiteral("field %1 has the unsupported type '%2'").arg(f.name, QChar::fromLatin1(f.type)));
        }
        // Starts at 1 for the deleted-flag byte that opens every record: three C 10 fields give
        // 31.
        recordLength += f.length;
        w->fields_.push_back(f);
    }
    if (recordLength > 65535)
        fail(QStringLiteral("records would be longer than 65535 bytes"));
    w->recordLength_ = recordLength;
    // The 32-byte file header, one 32-byte descriptor per field and the 0x0D terminator: 3 fields
    // give 129.
    w->headerLength_ = 32 + 32 * int(w->fields_.size()) + 1;

    // Existence is checked only after the field list is valid, so a bad spec never truncates an
    // existing file.
    if (QFileInfo::exists(path) && !options.overwrite)
        fail(QStringLiteral("the file already exists"));
    w->file_.setFileName(path);
    if (!w->file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(w->file_.errorString());

    QByteArray header(w->headerLength_, '\0');
    const bool hasInteger =
        std::any_of(w->fields_.begin(), w->fields_.end(), [](const DbfFieldSpec &f) { return f.type == 'I'; });
    header[0] = char(hasInteger ? 0x30 : 0x03); // integer fields need the Visual FoxPro header
    const QDate today = QDate::currentDate();
    // The last-update date is stored as three bytes: years since 1900, month and day.
    header[1] = char(today.year() - 1900);
    header[2] = char(today.month());
    header[3] = char(today.day());
    // The count starts at zero; writeHeaderCount() rewrites it after appends.
    putLe32(header.data() + 4, 0);
    putLe16(header.data() + 8, std::uint16_t(w->headerLength_));
    putLe16(header.data() + 10, std::uint16_t(recordLength));
    // The code page's language-driver byte tells readers how the character fields are encoded.
    header[29] = char(w->codePage_->languageDriver());
    int offset = 1;
    for (std::size_t i = 0; i < w->fields_.size(); ++i) {
        const auto &f = w->fields_[i];
        char *d = header.data() + 32 + 32 * int(i);
        const QByteArray n = f.name.toLatin1();
        // The header buffer is zero-filled, so a name shorter than 11 bytes ends in zero padding;
        // after the checks above a name holds only ASCII.
        std::memcpy(d, n.constData(), std::size_t(n.size()));
        d[11] = f.type;
        // The field's byte offset inside the record, counted from the deleted flag at offset 0.
        putLe32(d + 12, std::uint32_t(offset));
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        offset += f.length;
    }
    header[w->headerLength_ - 1] = 0x0D;
    if (hasInteger) {
        // Visual FoxPro tables carry a 263-byte back link to their database container after the fields.
        header.append(QByteArray(263, '\0'));
        // The header length at bytes 8 and 9 is rewritten to include the 263 bytes, so record 0
        // starts after them.
        w->headerLength_ += 263;
        putLe16(header.data() + 8, std::uint16_t(w->headerLength_));
    }
    // The end mark follows the header; the first append() overwrites it with record 0 and writes a
    // new mark after that record.
    header.append(char(0x1A));
    if (w->file_.write(header) != header.size())
        fail(w->file_.errorString());
    if (!w->file_.flush())
        fail(w->file_.errorString());
    return w;
}

void DbfWriter::append(const QVariantList &values)
{
    if (!file_.isOpen())
        throw DbfError(QStringLiteral("the table is closed"));
    if (values.size() > qsizetype(fields_.size()))
        throw DbfError(QStringLiteral("%1 values for %2 fields").arg(values.size()).arg(fields_.size()));
    // The record starts filled with blanks: byte 0 is then the active deleted flag, and a null C,
    // N, F or D field stays all blanks.
    QByteArray rec(recordLength_, ' ');
    int offset = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const DbfFieldSpec &f = fields_[i];
        // Values missing at the end of the list are treated as null.
        const QVariant v = qsizetype(i) < values.size() ? values[qsizetype(i)] : QVariant();
        char *p = rec.data() + offset;
        offset += f.length;
        if (v.isNull() || !v.isValid()) {
            // A null logical is stored as '?' and a null integer as four zero bytes rather than
            // four blanks.
            if (f.type == 'L')
                p[0] = '?';
            else if (f.type == 'I')
                std::memset(p, 0, 4);
            continue;
        }
        switch (f.type) {
        case 'C': {
            // Text is encoded with the table's code page, cut to the field length in encoded bytes
            // and left-aligned over the blanks.
            QByteArray b = codePage_->encode(v.toString());
            if (b.size() > f.length)
                b.truncate(f.length);
            std::memcpy(p, b.constData(), std::size_t(b.size()));
            break;
        }
        case 'N':
        case 'F': {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                throw DbfError(QStringLiteral("field %1: \"%2\" is not a number").arg(f.name, v.toString()));
            // Formats with exactly the field's decimals and right-aligns the result. For example,
            // 3.5 in an N 8.2 field becomes "3.50" after four blanks, while -1234.5 in N 6.2 gives
            // the 8-byte "-1234.50" and throws before anything is written.
            const QByteArray text = QByteArray::number(d, 'f', f.decimals);
            if (text.size() > f.length)
                throw DbfError(QStringLiteral("field %1: %2 does not fit in %3 digits")
                                   .arg(f.name, QString::fromLatin1(text))
                                   .arg(f.length));
            std::memcpy(p + f.length - text.size(), text.constData(), std::size_t(text.size()));
            break;
        }
        case 'D': {
            const QDate d = v.toDate();
            if (!d.isValid())
                throw DbfError(QStringLiteral("field %1: \"%2\" is not a date").arg(f.name, v.toString()));
            // Stored as eight digits: year, month, day.
            const QByteArray text = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            std::memcpy(p, text.constData(), 8);
            break;
        }
        case 'L':
            p[0] = v.toBool() ? 'T' : 'F';
            break;
        case 'I': {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            // Values outside the signed 32-bit range are refused; the rest are stored as
            // little-endian two's complement, so -1 becomes FF FF FF FF.
            if (!ok || n < INT32_MIN || n > INT32_MAX)
                throw DbfError(QStringLiteral("field %1: \"%2\" is not a 32-bit integer").arg(f.name, v.toString()));
            putLe32(p, std::uint32_t(std::int32_t(n)));
            break;
        }
        }
    }
    // The end mark after each record is overwritten by the next record, so after each append the
    // file ends in 0x1A.
    rec.append(char(0x1A));
    // Records go to the slot after the ones already counted: with a 129-byte header and 31-byte
    // records, record 2 starts at 191. Seeking to this slot instead of appending means that after
    // a failed write the next append uses the same slot.
    const qint64 pos = qint64(headerLength_) + qint64(count_) * recordLength_;
    if (!file_.seek(pos) || file_.write(rec) != rec.size())
        throw DbfError(QStringLiteral("cannot write %1: %2").arg(QFileInfo(file_).fileName(), file_.errorString()));
    // count_ grows only after a complete write, so a failed write leaves the count and the header
    // unchanged.
    ++count_;
    dirty_ = true;
    if (sync_)
        flush();
}

void DbfWriter::writeHeaderCount()
{
    char c[4];
    putLe32(c, count_);
    const QDate today = QDate::currentDate();
    const char date[3] = {char(today.year() - 1900), char(today.month()), char(today.day())};
    // The date (bytes 1 to 3) and the count (bytes 4 to 7) lie next to each other, so one seek
    // serves both writes.
    if (!file_.seek(1) || file_.write(date, 3) != 3 || file_.write(c, 4) != 4)
        throw DbfError(QStringLiteral("cannot write %1: %2").arg(QFileInfo(file_).fileName(), file_.errorString()));
}

void DbfWriter::flush()
{
    // With no append since the last flush, the header is left as it is.
    if (!dirty_)
        return;
    writeHeaderCount();
    if (!file_.flush())
        throw DbfError(QStringLiteral("cannot write %1: %2").arg(QFileInfo(file_).fileName(), file_.errorString()));
    dirty_ = false;
}

void DbfWriter::close()
{
    // Calling close() a second time is harmless because it finds the file already closed.
    if (!file_.isOpen())
        return;
    flush();
    file_.close();
}

} // namespace kavim::dbf
