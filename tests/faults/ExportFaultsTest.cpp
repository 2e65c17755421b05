// Every export is all or nothing: a write that fails (a file-size limit, a full file system)
// or a stop request leaves an older file under the target's name byte for byte, removes the
// temporary file, and says which file and why.
#include "../exports/ListingFixture.h"
#include "TestSupport.h"

#include "platform/report/Export.h"
#include "platform/report/Interruption.h"
#include "platform/report/exporters/Exporters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sched.h>

using namespace kavim::report;
using kavim::test::ScratchDir;

namespace {

const PreparedReport &bigListing()
{
    static const PreparedReport p = kavim::test::prepareListing(400); // several pages, every file > 2 KB
    return p;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes past `bytes` fail with EFBIG ("File too large"), as a quota or a full disk would:
// every writer meets the fault in its own write calls.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

struct Fault {
    const char *name;
    QString reason; // in the message
    bool namesFile = true;
    // Runs the export under the fault; the folder to write in is `dir`.
    std::function<bool(const QString &format, const QString &target, QString *error)> exportUnder;
};

// The files of a folder but the one named.
QStringList othersIn(const QString &dir, const QString &except)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(except);
    return names;
}

void expectAllOrNothing(const QString &dir, const Fault &fault)
{
    for (const QString &format : exportFormats()) {
        if (format == u"prn")
            continue; // dot-matrix reports only; the same writer as txt
        SCOPED_TRACE(std::string(fault.name) + " / " + format.toStdString());
        const QString target = dir + QStringLiteral("/relatorio.") + format;
        const QByteArray old = "a report written yesterday\n";
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        QString error;
        EXPECT_FALSE(fault.exportUnder(format, target, &error));
        EXPECT_NE(error.indexOf(fault.reason), -1) << error.toStdString();
        if (fault.namesFile) {
            EXPECT_NE(error.indexOf(target), -1) << error.toStdString();
        }
        EXPECT_EQ(readAll(target), old);
        EXPECT_EQ(othersIn(dir, QFileInfo(target).fileName()), QStringList()) << "left behind";
        QFile::remove(target);
    }
}

} // namespace

TEST(ExportFaults, AFailedWriteKeepsTheOldFileAndNamesTheReason)
{
    ScratchDir dir;
    const Fault limit{"file size limit", QStringLiteral("File too large"), true, [](const QString &f, const QString &t, QString *e) {
                          FileSizeLimit guard(2048);
                          return exportReport(bigListing(), f, t, e);
                      }};
    expectAllOrNothing(dir.path(), limit);

    const Fault stop{"stop request", interruptedText(), false, [](const QString &f, const QString &t, QString *e) {
                         setInterruptionCheck([] { return true; });
                         const bool ok = exportReport(bigListing(), f, t, e);
                         setInterruptionCheck({});
                         resetInterruption();
                         return ok;
                     }};
    expectAllOrNothing(dir.path(), stop);

    // Without a fault every format writes its file and nothing else.
    for (const QString &format : exportFormats()) {
        if (format == u"prn")
            continue;
        SCOPED_TRACE(format.toStdString());
        const QString target = dir.file(QStringLiteral("relatorio.") + format);
        QString error;
        ASSERT_TRUE(exportReport(bigListing(), format, target, &error)) << error.toStdString();
        const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        const bool images = exporters::imageFileNames(target, 2).size() == 2 &&
                            QStringList{"png", "jpeg", "bmp", "tiff", "gif"}.contains(format);
        EXPECT_EQ(names.size(), images ? bigListing().pageCount() : 1) << names.join(u' ').toStdString();
        for (const QString &n : names)
            QFile::remove(dir.file(n));
    }
}

// A real full file system: a small tmpfs of the test's own (needs the right to mount, which a
// CI container may lack: then the row is skipped, the file-size limit above still holds).
TEST(ExportFaults, AFullFileSystemKeepsTheOldFile)
{
    ScratchDir dir;
    const QString mountPoint = dir.file(QStringLiteral("cheio"));
    QDir().mkpath(mountPoint);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "this process may not mount a tmpfs (" << std::strerror(errno)
                     << "); the injected write failure covers the same paths";
    const Fault full{"full file system", QStringLiteral("No space left on device"), true, [](const QString &f, const QString &t, QString *e) {
                         return exportReport(bigListing(), f, t, e);
                     }};
    expectAllOrNothing(mountPoint, full);
    umount(QFile::encodeName(mountPoint).constData());
}
