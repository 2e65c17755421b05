#pragma once
// Reading FoxPro compound indexes (CDX): the tag directory, each tag's key expression and its
// B-tree of interior nodes and compressed leaf nodes; equality and range lookups on the keys.
// Index files are mapped read-only and shared, like the tables, and every node is checked
// before use: a damaged index gives a DbfError, never a crash or an endless walk.

#include "DbfTable.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kavim::dbf {

class MappedFile;
class BusyWatch;

struct CdxTag {
    QString name;
    QString expression;    // key expression as written ("CDINDX+DTOS(DTCOTA)")
    QString forExpression; // filter of the tag, empty for none
    int keyLength = 0;
    bool unique = false; // only the first record of each key is in the tag
    bool descending = false;
    std::uint32_t headerOffset = 0;
    std::uint32_t root = 0;
    char fill = ' '; // byte of the compressed key tails: blank for character keys, 0 else
};

class CdxIndex {
public:
    // Throws DbfError for a missing or damaged file.
    static std::unique_ptr<CdxIndex> open(const QString &path);
    ~CdxIndex();

    const QString &path() const { return path_; }
    const std::vector<CdxTag> &tags() const { return tags_; }
    int tagIndex(QStringView name) const; // case-insensitive, -1 if none
    // Whether the file changed on disk since it was mapped (one stat).
    bool changedOnDisk() const;
    // When the file was last modified as mapped (nanoseconds since the epoch).
    std::int64_t modifiedNs() const;
    // Whether the ERP is busy with the index (see BusyWatch): a walk may then meet nodes of two
    // generations, and a key that several records share may come back with some of them missing.
    bool busy() const;
    // Reads every tag's root and key length again from the mapping (the ERP rewrites them in
    // place); returns whether any changed. Throws DbfError when a tag header is unreadable.
    bool reloadRoots();
    // Tells the byte that fills compressed key tails (CdxKeyBuilder::fill() knows it for a table).
    void setFill(int tag, char fill) { tags_[std::size_t(tag)].fill = fill; }

    // Visits, in key order, the entries with lo <= key <= hi (exclusive bounds when the flags say
    // so; nullptr for an open end). Keys are compared as bytes over the tag's key length; shorter
    // bounds are compared as prefixes. fn gets the key and the 0-based record number and returns
    // false to stop.
    using Visitor = std::function<bool(const QByteArray &key, std::uint32_t recno)>;
    void scan(int tag, const QByteArray *lo, bool loInclusive, const QByteArray *hi, bool hiInclusive,
              const Visitor &fn) const;
    // Record numbers (0-based) of the entries whose key equals key.
    std::vector<std::uint32_t> find(int tag, const QByteArray &key) const;

private:
    CdxIndex() = default;
    struct LeafEntry {
        QByteArray key;
        std::uint32_t recno;
    };
    void readNode(std::uint32_t offset, unsigned char *node) const;
    void readTagHeader(std::uint32_t offset, CdxTag &tag, bool directory) const;
    void decodeLeaf(const unsigned char *node, int keyLength, char fill, std::vector<LeafEntry> &out,
                    std::uint32_t offset) const;
    void walk(const CdxTag &tag, char fill, const QByteArray *lo, bool loInclusive, const QByteArray *hi,
              bool hiInclusive, const Visitor &fn) const;
    [[noreturn]] void damaged(const QString &why) const;

    QString path_;
    std::unique_ptr<MappedFile> file_;
    std::unique_ptr<BusyWatch> busy_;
    std::vector<CdxTag> tags_;
};

// Builds index keys of one tag for a table: from a record (as the ERP writes them) or from a
// value to look up. Understands plain fields (with or without "ALIAS->"), "+" concatenation,
// UPPER(), DTOS() and STR(). A tag whose expression is beyond that is not usable().
class CdxKeyBuilder {
public:
    enum class Kind { Character, Numeric, Date, Integer };
    CdxKeyBuilder(const CdxTag &tag, const DbfTable &table);

    bool usable() const { return usable_; }
    const QString &problem() const { return problem_; }
    Kind kind() const { return kind_; }
    // Index in table.fields() when the key is exactly one field (no function around it), else -1.
    int singleField() const { return singleField_; }
    char fill() const { return kind_ == Kind::Character ? ' ' : '\0'; }

    QByteArray keyForRecord(const char *rec) const;
    // Lookup keys; an empty result means the value cannot occur in this tag.
    QByteArray keyForText(QStringView text) const; // character keys: blank-padded
    QByteArray keyForNumber(double v) const;       // numeric keys
    QByteArray keyForDate(QDate d) const;          // date keys

private:
    struct Part {
        enum Op { Field, Upper, Dtos, Str } op = Field;
        int field = -1;
        int len = 10;
        int dec = 0;
        QByteArray literal;
    };
    bool parse(const QString &expr);
    const DbfTable &table_;
    int keyLength_;
    std::vector<Part> parts_;
    Kind kind_ = Kind::Character;
    int singleField_ = -1;
    bool usable_ = false;
    QString problem_;
};

// The sortable 8-byte form of a double used by numeric and date keys.
QByteArray cdxDoubleKey(double v);

} // namespace kavim::dbf
