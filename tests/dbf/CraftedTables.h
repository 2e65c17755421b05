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
    char type = 'C'; // C N F D L I B Y T (and any other byte, to craft unknown types)
    int length = 10;
    int decimals = 0;
};

class CraftedTable {
public:
    explicit CraftedTable(std::vector<Field> fields, std::uint8_t version = 0x30, std::uint8_t languageDriver = 0x02);

    const std::vector<Field> &fields() const { return fields_; }
    int recordLength() const;
    int headerLength() const;

    // One record from values in field order: texts (QString as Latin-1 bytes, QByteArray raw),
    // numbers, QDate, QDateTime, bool; a null QVariant is a blank field. Not added.
    QByteArray record(const QVariantList &values, bool deleted = false) const;
    void add(const QVariantList &values, bool deleted = false) { records_.push_back(record(values, deleted)); }
    void addRaw(const QByteArray &record) { records_.push_back(record); }
    std::vector<QByteArray> &records() { return records_; }

    // The whole file; headerCount < 0: the number of records.
    QByteArray bytes(int headerCount = -1) const;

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
    std::vector<Field> fields_;
    std::vector<QByteArray> records_;
    std::uint8_t version_;
    std::uint8_t languageDriver_;
};

// A compact compound index with these tags (entries sorted here). nodeKeys > 0 caps the keys per
// leaf, to give deeper trees on few records.
QByteArray cdxBytes(std::vector<CraftedTable::Tag> tags, int nodeKeys = 0);

// The sortable 8-byte form of a double (numeric and date keys).
QByteArray sortableDouble(double v);

// Writes bytes to a file (replacing it); false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace kavim::test::crafted
