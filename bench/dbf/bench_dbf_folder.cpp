// Benchmark of connecting to a company folder of many tables: the connection lists the folder and
// reads nothing else, so connecting costs about what listing the folder costs, holds no file
// descriptor, and a query on the last table works under a low descriptor limit
// (`bash -c 'ulimit -n 256; bench_dbf_folder 1000'`).
//   bench_dbf_folder [tables]      prints medians of 5 runs, the ratio, descriptors and memory

#include "MedianTime.h"
#include "platform/dbf/DbfConnection.h"
#include "platform/dbf/DbfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace kavim::dbf;
using kavim::bench::medianMs;

namespace {

// Counts the process's open descriptors on Linux; QDir::System is needed because descriptor links
// that point at sockets or pipes are not regular files and would otherwise be left out.
qsizetype descriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size();
}

// Resident memory in kB, read from a line such as "VmRSS:   12345 kB": the text after the
// six-character tag is trimmed and its first word parsed, giving 12345; -1 if the file cannot be
// read or has no such line.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Zero-padded to four digits, e.g. 7 gives "T0007"; from 10,000 on, the name simply grows longer.
QString tableName(int i)
{
    return QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing count gives 1,000 tables; anything below 1 becomes 1.
    const int tables = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    DbfWriterOptions o;
    o.syncEachRecord = false;
    for (int i = 0; i < tables; ++i) {
        auto w = DbfWriter::create(dir.filePath(tableName(i) + QStringLiteral(".DBF")),
                                   {{"COD", 'C', 5}, {"NOME", 'C', 30}, {"N", 'N', 8}}, o);
        // Codes are right-justified to five characters, so record 17 is stored as "   17", the
        // literal the query on the last table looks for.
        for (int r = 1; r <= 20; ++r)
            w->append({QString::number(r).rightJustified(5, u' '), QStringLiteral("nome %1").arg(r), r});
        w->close();
    }
    // Only the soft limit is printed, which is the one a shell's ulimit -n lowers.
    struct rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    std::printf("folder: %d tables of 20 records; descriptor limit %lld\n", tables,
                static_cast<long long>(lim.rlim_cur));

    // Listing the folder's files by name is the baseline the connect time is divided by.
    const double listMs = medianMs([&] { QDir(dir.path()).entryList(QDir::Files, QDir::Name); });
    // Each connection in the timed lambda is destroyed when the lambda returns, so only opening is
    // measured.
    const double connectMs = medianMs([&] {
        DbfConnection erp;
        erp.open(dir.path());
    });

    // Descriptors and memory are sampled before, during and after the lasting connection; the
    // memory lines print the later two as increases over this first reading.
    const qsizetype fdBefore = descriptors();
    const long rssBefore = rssKb();
    DbfConnection erp;
    if (!erp.open(dir.path())) {
        std::fprintf(stderr, "%s\n", qPrintable(erp.lastError()));
        return 1;
    }
    const qsizetype fdConnected = descriptors();
    const long rssConnected = rssKb();
    QElapsedTimer timer;
    timer.start();
    QSqlQuery last(erp.database());
    // The first query on the last table runs against a fresh connection; a wrong value, no row or
    // a failed statement ends the run with status 1.
    if (!last.exec(QStringLiteral("select n from %1 where cod = '   17'").arg(tableName(tables - 1))) || !last.next() ||
        last.value(0).toInt() != 17) {
        std::fprintf(stderr, "the query on the last table failed: %s\n", qPrintable(last.lastError().text()));
        return 1;
    }
    const double lastMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    // Every table must report exactly its 20 records; the first failure prints the table's index
    // and ends the run.
    for (int i = 0; i < tables; ++i) {
        QSqlQuery q(erp.database());
        if (!q.exec(QStringLiteral("select count(*) from %1").arg(tableName(i))) || !q.next() ||
            q.value(0).toInt() != 20) {
            std::fprintf(stderr, "table %d: %s\n", i, qPrintable(q.lastError().text()));
            return 1;
        }
    }
    const double everyMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("list the folder                    %9.2f ms\n", listMs);
    std::printf("connect                            %9.2f ms   ratio %.2f\n", connectMs, connectMs / listMs);
    std::printf("query on the last table            %9.2f ms\n", lastMs);
    std::printf("one query on every table           %9.2f ms   %.3f ms per table\n", everyMs, everyMs / tables);
    std::printf("descriptors: %lld before, %lld connected, %lld after every table\n", static_cast<long long>(fdBefore),
                static_cast<long long>(fdConnected), static_cast<long long>(descriptors()));
    std::printf("resident memory: %ld kB before, +%ld kB connected, +%ld kB after every table\n", rssBefore,
                rssConnected - rssBefore, rssKb() - rssBefore);
    return 0;
}
