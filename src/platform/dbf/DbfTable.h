#pragma once
// Reading dBase tables: dBase III/IV/7, FoxPro 2.x and Visual FoxPro headers, their field types,
// DBT and FPT memo files, the deleted flag and the code page of the language-driver byte.
// The table is memory-mapped read-only and shared: the ERP may write it while we read.
//  - The ERP appends by writing the header count first or last: the records served are those the
//    header announces, up to the last complete one the mapping holds (refreshRecordCount()).
//  - A record is copied until two reads agree, so a record being rewritten is not read half old,
//    half new.
//  - A file that shrinks while we read gives a DbfError, never a crash.

#include "CodePage.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavim::dbf {

class MappedFile;
class BusyWatch;

class DbfError : public std::runtime_error {
public:
    explicit DbfError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// One field of the table as the header describes it.
struct DbfField {
    QString name;    // as stored (upper case in most files)
    char type = 'C'; // C N F D L M I B T Y V Q W G P O + @ 0
    int length = 0;
    int decimals = 0;
    int offset = 0;         // byte offset inside the record (the deleted flag is byte 0)
    std::uint8_t flags = 0; // Visual FoxPro: 0x01 system, 0x02 nullable, 0x04 binary
    int nullBit = -1;       // bit in _NullFlags telling the value is null
    int varLengthBit = -1;  // bit in _NullFlags telling a V/Q field holds its length in the last byte
    bool isMemo() const;
    bool isBinary() const; // read as bytes, not text
    bool binary = false;   // isBinary(), kept for the record loop
};

// A decoded value, typed as SQLite stores it: dates are ISO texts ("2024-03-01"),
// date-times "2024-03-01 14:05:09", logicals 1/0, character fields without trailing blanks.
struct DbfCell {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s; // UTF-8 text or raw bytes
    QVariant toVariant() const;
};

struct DbfOpenOptions {
    // Code page of a table whose language-driver byte is 0x00 or unknown. nullptr = cp850,
    // the code page of the DOS-era ERP files.
    const CodePage *fallbackCodePage = nullptr;
};

class DbfTable {
public:
    // Opens the table; throws DbfError with a clear message for a missing, damaged or
    // unsupported file. The memo file (.dbt/.fpt, any case) is found beside it.
    static std::unique_ptr<DbfTable> open(const QString &path, const DbfOpenOptions &options = {});
    ~DbfTable();

    const QString &path() const { return path_; }
    QString tableName() const; // file name without the extension
    std::uint8_t version() const { return version_; }
    QDate lastUpdate() const { return lastUpdate_; }
    // Records served (deleted ones included): those the header announces, as far as the mapping
    // holds them complete. Read at open and again by refreshRecordCount().
    std::uint32_t recordCount() const { return recordCount_; }
    // Reads the header's record count again (no system call); returns the new recordCount().
    std::uint32_t refreshRecordCount();
    // Whether the table file or its memo file changed on disk since they were mapped (two stats).
    bool changedOnDisk() const;
    // When the file or its memo file was last modified as mapped (nanoseconds since the epoch).
    std::int64_t modifiedNs() const;
    // Whether the writer is busy with the file: modified in the last two seconds, looked at
    // again (one stat) at most every 100 ms while records are read, so a writer that starts
    // during a long statement is noticed. The second read of a record of a busy file waits a
    // moment after the first, so that a record the writer puts down in two pieces is not taken
    // half written.
    bool busy() const;
    int recordLength() const { return recordLength_; }
    int headerLength() const { return headerLength_; }
    const CodePage *codePage() const { return codePage_; }
    bool hasMemoFile() const { return memo_ != nullptr; }

    // The fields a user sees (the system field _NullFlags is left out).
    const std::vector<DbfField> &fields() const { return fields_; }
    // Index in fields() of the first field with this name (case-insensitive), -1 if none.
    int fieldIndex(QStringView name) const;

    // Copies the raw bytes of record recno (0-based) into buf (recordLength() bytes) and
    // returns whether the record is active (false: deleted). Throws DbfError when the file was
    // truncated, the record lies beyond the complete records of the mapping or its deleted flag
    // is not a valid one (a damaged file).
    bool readRecord(std::uint32_t recno, char *buf) const;
    // Copies the records recnos[0..n) into buf (recordLength() bytes each), each until two reads
    // agree, with one pause for the whole batch while the file is busy. Throws as readRecord()
    // does, except for the deleted flag (see isDeleted()).
    void readRecordsAt(const std::uint32_t *recnos, std::size_t n, char *buf) const;
    // Copies up to count records starting at first into buf; returns how many were copied.
    std::uint32_t readRecords(std::uint32_t first, std::uint32_t count, char *buf) const;
    // Whether the deleted flag at the start of a raw record marks it deleted (throws if invalid).
    bool isDeleted(const char *rec, std::uint32_t recno) const;

    // Decodes field index of a raw record. Throws DbfError for a memo that cannot be read.
    void cell(const char *rec, int index, DbfCell &out) const;
    QVariant value(const char *rec, int index) const;

private:
    DbfTable() = default;
    void parseHeader(const DbfOpenOptions &options);
    void openMemo();
    void readMemo(std::uint64_t block, DbfCell &out, bool binary) const;
    bool stableRead(std::uint64_t off, std::size_t len, char *buf) const;
    bool isNull(const char *rec, int bit) const;

    QString path_;
    std::unique_ptr<MappedFile> file_;
    std::unique_ptr<MappedFile> memo_;
    bool memoIsFpt_ = false;
    std::uint32_t memoBlockSize_ = 512;
    std::uint8_t version_ = 0;
    bool dbase7_ = false;
    bool foxpro_ = false;
    QDate lastUpdate_;
    std::uint32_t recordCount_ = 0;
    std::uint32_t capacity_ = 0; // complete records in the mapping
    std::unique_ptr<BusyWatch> busy_;
    int recordLength_ = 0;
    int headerLength_ = 0;
    const CodePage *codePage_ = nullptr;
    std::vector<DbfField> fields_;
    int nullFlagsOffset_ = -1;
    int nullFlagsLength_ = 0;
};

// Walks the active records of a table in order, reading them in blocks.
class DbfScanner {
public:
    // Walks records [first, end); end defaults to table.recordCount().
    explicit DbfScanner(const DbfTable &table, std::uint32_t first = 0, std::uint32_t end = UINT32_MAX);
    // Moves to the next active record; false at the end. Throws DbfError on a damaged file.
    bool next();
    const char *record() const { return current_; }
    std::uint32_t recno() const { return recno_; }

private:
    const DbfTable &table_;
    std::vector<char> buf_;
    std::uint32_t bufFirst_ = 0, bufCount_ = 0, nextRec_ = 0, recno_ = 0, end_ = 0;
    const char *current_ = nullptr;
};

} // namespace kavim::dbf
