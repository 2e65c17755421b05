/*
 * Test helpers for the dBase engine: locate the public sample folder, read every active record of
 * a table through a scanner in file order, and write a whole table in one call with a DbfWriter.
 * Tests build folders with writeTable and check them with readAll.
 */
#include "DbfTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace kavim::test {

QString dbfSamplesDir()
{
    const QString env = qEnvironmentVariable("KAVIM_DBF_SAMPLES");
    if (!env.isEmpty())
        return QFileInfo(env).isDir() ? env : QString();
    const QString dir = QDir(sourceDir()).absoluteFilePath(QStringLiteral("tests/data/dbf-public"));
    return QFileInfo(dir).isDir() ? QDir::cleanPath(dir) : QString();
}

std::vector<QVariantList> readAll(const kavim::dbf::DbfTable &table)
{
    std::vector<QVariantList> rows;
    kavim::dbf::DbfScanner scan(table);
    while (scan.next()) {
        QVariantList row;
        // One value per field, in the table's field order.
        for (int i = 0; i < int(table.fields().size()); ++i)
            row << table.value(scan.record(), i);
        rows.push_back(row);
    }
    return rows;
}

void writeTable(const QString &path, const std::vector<kavim::dbf::DbfFieldSpec> &fields,
                const std::vector<QVariantList> &rows, const kavim::dbf::CodePage *cp)
{
    kavim::dbf::DbfWriterOptions o;
    o.codePage = cp;
    o.overwrite = true;
    // Tables are written in one go and closed at the end, so each record is not synced on its own.
    o.syncEachRecord = false;
    auto w = kavim::dbf::DbfWriter::create(path, fields, o);
    for (const auto &r : rows)
        w->append(r);
    w->close();
}

} // namespace kavim::test
