// libFuzzer target for the dBase table, memo and compound index readers. The first input byte
// chooses what the rest is: 0 a table, 1 a table followed by its memo file (split at the
// position given by the next two bytes), 2 a compound index. Every reader error must be a
// DbfError; anything else (a crash, a sanitizer report, a hang) is a finding.
#include "platform/dbf/CdxIndex.h"
#include "platform/dbf/DbfTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <unistd.h>

using namespace kavim::dbf;

namespace {

QString scratchDir()
{
    static const QString dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = base + QStringLiteral("/kavim-fuzz-%1").arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

void writeFile(const QString &path, const char *data, std::size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data, qint64(size));
}

void readTable(const QString &path)
{
    auto t = DbfTable::open(path);
    DbfScanner scan(*t);
    DbfCell c;
    while (scan.next())
        for (int i = 0; i < int(t->fields().size()); ++i) {
            try {
                t->cell(scan.record(), i, c);
            } catch (const DbfError &) {
                // a damaged memo: the other fields must still read
            }
        }
}

void readIndex(const QString &path, const char *data, std::size_t size)
{
    auto x = CdxIndex::open(path);
    for (int t = 0; t < int(x->tags().size()); ++t) {
        std::size_t n = 0;
        x->scan(t, nullptr, true, nullptr, true, [&](const QByteArray &, std::uint32_t) { return ++n < 100000; });
        const int len = x->tags()[std::size_t(t)].keyLength;
        const QByteArray key(data, qsizetype(std::min<std::size_t>(size, std::size_t(len))));
        x->find(t, key);
        x->scan(t, &key, false, nullptr, true, [&](const QByteArray &, std::uint32_t) { return ++n < 200000; });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (size < 1)
        return 0;
    const char *data = reinterpret_cast<const char *>(bytes) + 1;
    const std::size_t rest = size - 1;
    const QString dir = scratchDir();
    try {
        switch (bytes[0] % 3) {
        case 0:
            QFile::remove(dir + QStringLiteral("/t.fpt"));
            QFile::remove(dir + QStringLiteral("/t.dbt"));
            writeFile(dir + QStringLiteral("/t.dbf"), data, rest);
            readTable(dir + QStringLiteral("/t.dbf"));
            break;
        case 1: {
            if (rest < 3)
                return 0;
            const std::size_t split = std::min<std::size_t>(rest - 2, std::size_t(bytes[1]) << 8 | bytes[2]);
            writeFile(dir + QStringLiteral("/t.dbf"), data + 2, split);
            writeFile(dir + ((bytes[0] & 4) ? QStringLiteral("/t.dbt") : QStringLiteral("/t.fpt")), data + 2 + split,
                      rest - 2 - split);
            QFile::remove(dir + ((bytes[0] & 4) ? QStringLiteral("/t.fpt") : QStringLiteral("/t.dbt")));
            readTable(dir + QStringLiteral("/t.dbf"));
            break;
        }
        default:
            writeFile(dir + QStringLiteral("/t.cdx"), data, rest);
            readIndex(dir + QStringLiteral("/t.cdx"), data, rest);
            break;
        }
    } catch (const DbfError &) {
    }
    return 0;
}
