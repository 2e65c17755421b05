#pragma once
// Crafted dBase tables and CDX indexes, written byte by byte from the file formats (not through
// the engine's own writer or key builder), for the tests that need every field type, every kind
// of damage, keys as the ERP writes them (NUL padding, control characters, NaN) and files that
// change while they are read.
//
//   CraftedTable t({{"K", 'C', 8}, {"N", 'N', 8}, {"D", 'D', 8}});
//   t.add({"AB", 12, QDate(2024, 3, 1)});
//   t.addRaw(t.record({"X", 1, QDate()}).replace(1, 8, "AB\0\0\0\0\0\0"));
//   writeFile(dir + "/T.DBF", t.bytes());
//   writeFile(dir + "/T.CDX", cdxBytes({t.tag("K", 0), t.tag("N", 1)}));

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <utility>
#include <vector>

namespace kavim::test::crafted {

struct Field {
    QByteArray name;
    // C N F D L I B Y T; memos M G P W (and B of length 10); V Q with the null flags of Visual
    // FoxPro; + O in dBase 7 tables; any other byte, to craft unknown types
    char type = 'C';
    int length = 10;
    int decimals = 0;
    std::uint8_t flags = 0; // Visual FoxPro: 0x02 nullable, 0x04 binary
};

class CraftedTable {
public:
    // version: 0x30 Visual FoxPro (memos in an FPT; the _NullFlags field is added when a field
    // is nullable or of type V/Q), 0xF5 FoxPro 2 (FPT), 0x03/0x83 dBase III (DBT), 0x8B dBase IV
    // (DBT), 0x04/0x8C dBase 7 (DBT).
    explicit CraftedTable(std::vector<Field> fields, std::uint8_t version = 0x30, std::uint8_t languageDriver = 0x02);

    const std::vector<Field> &fields() const { return fields_; }
    int recordLength() const;
    int headerLength() const;

    // One record from values in field order: texts (QString as Latin-1 bytes, QByteArray raw),
    // numbers, QDate, QDateTime, bool; a null QVariant is a blank field (null in a nullable one).
    // Not added; the text of a memo field goes to the memo file at once.
    QByteArray record(const QVariantList &values, bool deleted = false) const;
    void add(const QVariantList &values, bool deleted = false) { records_.push_back(record(values, deleted)); }
    void addRaw(const QByteArray &record) { records_.push_back(record); }
    std::vector<QByteArray> &records() { return records_; }

    // The whole file; headerCount < 0: the number of records.
    QByteArray bytes(int headerCount = -1) const;
    // The memo file of the memos written so far (FPT for FoxPro tables, DBT otherwise).
    QByteArray memoBytes() const;
    bool foxPro() const;
    bool dBase7() const { return (version_ & 0x07) == 4; }

    // A tag on one field, keyed as the ERP keys it: character fields by their bytes, numbers and
    // dates by the sortable double, integers by the sign-flipped big-endian word. Deleted records
    // are in the tag too (the ERP leaves them there).
    struct Tag {
        QByteArray name;
        QByteArray expression;
        int keyLength = 0;
        char fill = ' ';
        std::vector<std::pair<QByteArray, std::uint32_t>> entries; // key, 0-based record number
    };
    Tag tag(const QByteArray &name, int field) const;

private:
    bool visualFoxPro() const { return version_ == 0x30 || version_ == 0x31 || version_ == 0x32; }
    QByteArray fieldBytes(const Field &f, const QVariant &v) const;
    // Stores a memo in the memo file and returns its block number.
    std::uint32_t storeMemo(const QByteArray &data, bool binary) const;
    std::vector<Field> fields_;
    std::vector<QByteArray> records_;
    std::uint8_t version_;
    std::uint8_t languageDriver_;
    mutable QByteArray memo_; // the memo file's blocks after its header
};

// A compact compound index with these tags (entries sorted here). nodeKeys > 0 caps the keys per
// leaf, to give deeper trees on few records.
QByteArray cdxBytes(std::vector<CraftedTable::Tag> tags, int nodeKeys = 0);

// The sortable 8-byte form of a double (numeric and date keys).
QByteArray sortableDouble(double v);

// Writes bytes to a file (replacing it); false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Dates the file's modification a minute back: a file the ERP finished writing a while ago (the
// engine does not use the index of a file written in the last seconds).
bool age(const QString &path);

} // namespace kavim::test::crafted
