#pragma once
// Writing dBase III tables (the format every spreadsheet and dBase tool opens): create a table
// with given fields and append records. After each append the file is complete and valid (header
// count and end mark written), so records appended before a failure stay readable.

#include "DbfTable.h"

#include <QFile>
#include <QVariant>
#include <memory>
#include <vector>

namespace kavim::dbf {

struct DbfFieldSpec {
    QString name;     // up to 11 ASCII characters, stored in upper case
    char type = 'C';  // C character, N numeric, F float, D date, L logical, I integer
    int length = 10;  // C: 1..254, N/F: 1..20; D, L and I have fixed lengths
    int decimals = 0; // N/F: fewer than length - 1
};

struct DbfWriterOptions {
    const CodePage *codePage = nullptr; // nullptr = cp850; its language-driver byte is written
    bool overwrite = false;             // replace an existing file instead of failing
    bool syncEachRecord = true;         // false: header count written only by flush()/close()
};

class DbfWriter {
public:
    // Creates the table file. Throws DbfError (bad field list, file exists, cannot write).
    static std::unique_ptr<DbfWriter> create(const QString &path, const std::vector<DbfFieldSpec> &fields,
                                             const DbfWriterOptions &options = {});
    ~DbfWriter();

    // Appends one record; values in field order (a null QVariant writes an empty value).
    // Texts longer than their field are cut to the field; a number that does not fit its width
    // throws DbfError and writes nothing.
    void append(const QVariantList &values);
    void flush(); // writes the header count and the end mark
    void close(); // flush() and close the file; throws DbfError on a write failure
    std::uint32_t recordCount() const { return count_; }

private:
    DbfWriter() = default;
    void writeHeaderCount();
    QFile file_;
    std::vector<DbfFieldSpec> fields_;
    const CodePage *codePage_ = nullptr;
    int headerLength_ = 0;
    int recordLength_ = 0;
    std::uint32_t count_ = 0;
    bool sync_ = true;
    bool dirty_ = false;
};

} // namespace kavim::dbf
