// Benchmark of the dBase engine: a full scan of a tire-card table (500,000 records by default)
// against reading the same file's bytes, measured in one run.
//   bench_dbf [records]      prints medians of 5 runs and the ratios

#include "MedianTime.h"
#include "platform/dbf/DbfConnection.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/DbfWriter.h"
#include "platform/dbf/SqlDialect.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <vector>

using namespace kavim::dbf;
using kavim::bench::medianMs;

namespace {

// Right-justifies n with spaces to width w, e.g. pad(7, 5) gives "    7"; a number wider than w
// comes back whole, because rightJustified does not truncate by default.
QString pad(int n, int w)
{
    return QString::number(n).rightJustified(w, u' ');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing count gives 500,000 records; a non-numeric or non-positive one becomes 1, since
    // atoi returns 0 for text.
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 500000;
    // The full-scan time below is divided by this count, so it is always printed per scan,
    // whatever the repeat.
    const int repeat = argc > 2 ? std::max(1, atoi(argv[2])) : 1; // more runs of the scans (for profiling)
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SIFICHAP.DBF"));
    {
        // Nine fixed fields plus three for each of the six slots make 27, the count named in the
        // full-scan line printed at the end.
        std::vector<DbfFieldSpec> fields = {{"CODIGO_FIC", 'C', 7}, {"CODCLI_FIC", 'C', 5},     {"DESEN_FIC", 'C', 5},
                                            {"MEDI_FIC", 'C', 5},   {"PROCES_FIC", 'C', 5},     {"NO_NF", 'N', 9},
                                            {"SER_NO_NF", 'C', 3},  {"VRRECA_FIC", 'N', 12, 2}, {"DTPRO_FIC", 'D'}};
        for (int i = 1; i <= 6; ++i) {
            fields.push_back({QStringLiteral("MANC%1_FIC").arg(i), 'C', 5});
            fields.push_back({QStringLiteral("VRM%1_FIC").arg(i), 'N', 12, 2});
            fields.push_back({QStringLiteral("QTDM%1_FIC").arg(i), 'N', 5});
        }
        DbfWriterOptions o;
        o.syncEachRecord = false;
        auto w = DbfWriter::create(path, fields, o);
        const QDate start(2024, 1, 1);
        for (int r = 0; r < records; ++r) {
            // Sample values per record r: codes "0000001" upward; NO_NF null when r % 5 == 0, so
            // the SQL scan's "no_nf is not null" keeps four records in five; VRRECA from 150.0 to
            // 150 + 499/4 = 274.75; dates cycle over offsets 0..364 from 2024-01-01.
            QVariantList v = {QString::number(r + 1).rightJustified(7, u'0'),
                              pad(r % 900 + 1, 5),
                              pad(r % 40 + 1, 5),
                              pad(r % 60 + 1, 5),
                              pad(r % 6 + 1, 5),
                              r % 5 ? QVariant(100000 + r / 3) : QVariant(),
                              QStringLiteral("1"),
                              150.0 + (r % 500) / 4.0,
                              start.addDays(r % 365)};
            for (int i = 1; i <= 6; ++i) {
                // A slot is filled when (r + i) % 4 == 0, so each record fills one or two of its
                // six slots (r = 0 fills slot 4; r = 3 fills slots 1 and 5); the others get an
                // empty code and zeros.
                const bool used = (r + i) % 4 == 0;
                v << (used ? pad(i * 10, 5) : QString()) << (used ? 12.5 * i : 0.0) << (used ? i : 0);
            }
            w->append(v);
        }
        // The writer is closed before the file size is read and before any scan opens the table.
        w->close();
    }
    const qint64 size = QFile(path).size();
    std::printf("table: %d records, %lld bytes\n", records, static_cast<long long>(size));

    // Every timed lambda adds its result here, so each one's work has an observable effect.
    volatile std::uint64_t sink = 0;
    // Baseline for the ratios: the file is read in 1 MiB chunks and only one byte in 64 is
    // touched, so this measures little more than the reads themselves.
    const double readBytes = medianMs([&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        std::vector<char> buf(1 << 20);
        std::uint64_t sum = 0;
        qint64 n;
        while ((n = f.read(buf.data(), qint64(buf.size()))) > 0)
            for (qint64 i = 0; i < n; i += 64)
                sum += std::uint8_t(buf[std::size_t(i)]);
        sink = sink + sum;
    });
    // The table is opened again on each repeat, and every cell of every record is decoded into one
    // reused DbfCell.
    const double scanAll = medianMs([&] {
                               for (int k = 0; k < repeat; ++k) {
                                   auto t = DbfTable::open(path);
                                   DbfScanner scan(*t);
                                   DbfCell c;
                                   std::uint64_t n = 0;
                                   while (scan.next())
                                       for (int i = 0; i < int(t->fields().size()); ++i) {
                                           t->cell(scan.record(), i, c);
                                           n += c.kind;
                                       }
                                   sink = sink + n;
                               }
                           }) /
                           repeat;
    // A connection that cannot open the folder ends the run with status 1 and its error.
    DbfConnection erp;
    if (!erp.open(dir.path())) {
        std::fprintf(stderr, "%s\n", qPrintable(erp.lastError()));
        return 1;
    }
    const double sqlScan = medianMs([&] {
        QSqlQuery q(erp.database());
        q.exec(QStringLiteral("select count(*), sum(vrreca_fic), max(codigo_fic), min(dtpro_fic), "
                              "sum(vrm1_fic*qtdm1_fic + vrm6_fic*qtdm6_fic) from sifichap where no_nf is not null"));
        q.next();
        sink = sink + q.value(0).toULongLong();
    });
    // a report's scan: every record read, one column tested by an expression no index can answer
    const double sqlFilter = medianMs([&] {
        QSqlQuery q(erp.database());
        q.exec(QStringLiteral("select count(*) from sifichap where trim(codcli_fic) = '150'"));
        q.next();
        sink = sink + q.value(0).toULongLong();
    });
    // a month of cards through the connection's index while the ERP is writing the table (its
    // stamp is set to now before each run): a new view and index, and each record read twice
    // with a pause between the reads
    const double sqlRangeBusy = medianMs([&] {
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
        QSqlQuery q(erp.database());
        // 2024 is a leap year, so March 1 is day offset 60 and March 31 is offset 90; 31 of every
        // 365 records fall in the range.
        q.exec(QStringLiteral("select count(*), sum(vrreca_fic) from sifichap "
                              "where dtpro_fic between '2024-03-01' and '2024-03-31'"));
        q.next();
        sink = sink + q.value(0).toULongLong();
    });
    // Every ratio below is taken against the byte read, which gives the same denominator for the
    // SQL and direct scans.
    std::printf("read the file's bytes                    %9.1f ms\n", readBytes);
    std::printf("full scan through SQL, one column tested %9.1f ms   ratio %.2f (goal <= 3)\n", sqlFilter,
                sqlFilter / readBytes);
    std::printf("full scan, all 27 fields decoded         %9.1f ms   ratio %.2f\n", scanAll, scanAll / readBytes);
    std::printf("full scan through SQL, 8 columns read    %9.1f ms   ratio %.2f\n", sqlScan, sqlScan / readBytes);
    std::printf("a month through our index, file busy     %9.1f ms   ratio %.2f\n", sqlRangeBusy,
                sqlRangeBusy / readBytes);
    return 0;
}
