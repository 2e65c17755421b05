// A stand-in for the ERP writing a table and its index while reports read them, for the
// live-writer test. It creates FICHAS.DBF/.CDX in FOLDER, then for SECONDS seconds:
//  - appends records, writing the header count after the record or before it (and then the
//    record in two pieces),
//  - rewrites the index in place with another node layout (so the tag roots move), in chunks;
//    its tags are COD, N and G = N mod 37 (a key that many records share),
//  - updates the V and W fields of a record in two pieces (W = (V * 7 + N) mod 1000003, so a
//    reader can tell a record read half old, half new).
// After each append it publishes the number of complete records in FOLDER/COMMITTED (written
// aside and renamed), which the reader takes as the records every later statement must find.
//   dbf_live_writer FOLDER SECONDS SEED
#include "CraftedTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <unistd.h>

using namespace kavim::test::crafted;

namespace {

QVariantList values(int n, int version)
{
    return {QString::number(n).rightJustified(7, u'0'), n,     version, QStringLiteral("registro %1").arg(n),
            (qint64(version) * 7 + n) % 1000003,        n % 37};
}

void publish(const QString &folder, int committed)
{
    const QString tmp = folder + QStringLiteral("/COMMITTED.tmp");
    writeFile(tmp, QByteArray::number(committed));
    ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(folder + QStringLiteral("/COMMITTED")).constData());
}

bool pwriteAll(int fd, const char *data, std::size_t len, off_t at)
{
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, data, len, at);
        if (n <= 0)
            return false;
        data += n;
        len -= std::size_t(n);
        at += n;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: dbf_live_writer FOLDER SECONDS SEED\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const double seconds = std::atof(argv[2]);
    std::mt19937 rng(unsigned(std::atoi(argv[3])));
    CraftedTable t({{"COD", 'C', 7}, {"N", 'N', 8}, {"V", 'N', 10}, {"X", 'C', 40}, {"W", 'N', 10}, {"G", 'N', 4}});
    std::vector<int> versions;
    for (int n = 1; n <= 300; ++n) {
        t.add(values(n, 0));
        versions.push_back(0);
    }
    const QString dbfPath = folder + QStringLiteral("/FICHAS.DBF");
    const QString cdxPath = folder + QStringLiteral("/FICHAS.CDX");
    if (!writeFile(dbfPath, t.bytes()) ||
        !writeFile(cdxPath, cdxBytes({t.tag("COD", 0), t.tag("N", 1), t.tag("G", 5)}))) {
        std::fprintf(stderr, "cannot write in %s\n", argv[1]);
        return 1;
    }
    publish(folder, 300);
    std::printf("ready\n");
    std::fflush(stdout);

    const int dbf = ::open(QFile::encodeName(dbfPath).constData(), O_RDWR);
    const int cdx = ::open(QFile::encodeName(cdxPath).constData(), O_RDWR);
    if (dbf < 0 || cdx < 0)
        return 1;
    const int hl = t.headerLength(), rl = t.recordLength();
    auto headerCount = [&](int count) {
        unsigned char c[4] = {std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
                              std::uint8_t(count >> 24)};
        return pwriteAll(dbf, reinterpret_cast<const char *>(c), 4, 4);
    };
    long appends = 0, headerFirst = 0, rewrites = 0, updates = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const int op = int(rng() % 10);
        if (op < 4) { // append
            const int n = int(t.records().size()) + 1;
            const QByteArray rec = t.record(values(n, 0)) + char(0x1A);
            const off_t at = off_t(hl) + off_t(n - 1) * rl;
            if (op == 0) { // header first, then the record in two pieces
                headerCount(n);
                sched_yield();
                pwriteAll(dbf, rec.constData(), 20, at);
                sched_yield();
                pwriteAll(dbf, rec.constData() + 20, std::size_t(rec.size() - 20), at + 20);
                ++headerFirst;
            } else {
                pwriteAll(dbf, rec.constData(), std::size_t(rec.size()), at);
                headerCount(n);
            }
            t.addRaw(rec.left(rl));
            versions.push_back(0);
            ++appends;
            publish(folder, n);
        } else if (op < 6) { // the index rewritten in place, with the roots elsewhere
            const QByteArray bytes =
                cdxBytes({t.tag("COD", 0), t.tag("N", 1), t.tag("G", 5)}, rng() % 2 ? 0 : int(3 + rng() % 40));
            for (qsizetype at = 0; at < bytes.size(); at += 4096) {
                pwriteAll(cdx, bytes.constData() + at, std::size_t(std::min<qsizetype>(4096, bytes.size() - at)),
                          off_t(at));
                if (rng() % 4 == 0)
                    sched_yield();
            }
            if (::ftruncate(cdx, off_t(bytes.size())) != 0)
                return 1;
            ++rewrites;
        } else { // a record rewritten in two pieces: V, then W
            const int i = int(rng() % t.records().size());
            const int version = ++versions[std::size_t(i)];
            const QByteArray rec = t.record(values(i + 1, version));
            const off_t at = off_t(hl) + off_t(i) * rl;
            const int vOffset = 1 + 7 + 8, wOffset = 1 + 7 + 8 + 10 + 40;
            pwriteAll(dbf, rec.constData() + vOffset, 10, at + vOffset);
            pwriteAll(dbf, rec.constData() + wOffset, 10, at + wOffset);
            t.records()[std::size_t(i)] = rec;
            ++updates;
        }
    }
    ::close(dbf);
    ::close(cdx);
    std::printf("appends %ld (header first %ld), index rewrites %ld, record rewrites %ld\n", appends, headerFirst,
                rewrites, updates);
    return 0;
}
