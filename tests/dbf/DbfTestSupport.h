#pragma once
// Helpers of the dBase engine tests: the public sample files and small tables written on the fly.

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

// Folder of the public dBase sample files: $KAVIM_DBF_SAMPLES, else ../shared/testdata/dbf-public
// beside the repository. Empty when absent (the tests that need it then skip with a message).
QString dbfSamplesDir();

#define KAVIM_REQUIRE_DBF_SAMPLES(dir)                                                                                 \
    const QString dir = kavim::test::dbfSamplesDir();                                                                  \
    if (dir.isEmpty())                                                                                                 \
    GTEST_SKIP() << "public dBase samples not found: set KAVIM_DBF_SAMPLES or provide "                                \
                    "../shared/testdata/dbf-public beside the repository"

// All active records of a table as variants, in file order.
std::vector<QVariantList> readAll(const kavim::dbf::DbfTable &table);

// Writes a table with the given fields and rows (throws DbfError).
void writeTable(const QString &path, const std::vector<kavim::dbf::DbfFieldSpec> &fields,
                const std::vector<QVariantList> &rows, const kavim::dbf::CodePage *cp = nullptr);

} // namespace kavim::test
