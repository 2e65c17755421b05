#pragma once
// Helpers of the dBase engine tests: the public sample files and small tables written on the fly.

#include "TestSupport.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/DbfWriter.h"

#include <QString>
#include <QVariant>
#include <vector>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kavim::test {

// Folder of the public dBase sample files: $KAVIM_DBF_SAMPLES, else the repository's
// tests/data/dbf-public (with their sources and licenses). Empty when absent.
QString dbfSamplesDir();

#define KAVIM_REQUIRE_DBF_SAMPLES(dir)                                                                                 \
    const QString dir = kavim::test::dbfSamplesDir();                                                                  \
    KAVIM_REQUIRE_TOOL(!dir.isEmpty(), "the public dBase samples (tests/data/dbf-public or $KAVIM_DBF_SAMPLES)")

// All active records of a table as variants, in file order.
std::vector<QVariantList> readAll(const kavim::dbf::DbfTable &table);

// Writes a table with the given fields and rows (throws DbfError).
void writeTable(const QString &path, const std::vector<kavim::dbf::DbfFieldSpec> &fields,
                const std::vector<QVariantList> &rows, const kavim::dbf::CodePage *cp = nullptr);

} // namespace kavim::test
