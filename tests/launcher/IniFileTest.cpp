/*
 * Tests IniFile, the Kavim.ini reader and writer, and LeInI, a one-call lookup by file path.
 * Reading goes through fromBytes or a path, then readString, readInteger or value. Writing goes
 * through setValue followed by save, which returns an empty string on success and an error text
 * otherwise. The Linux-only tests wrap save in scoped guards that cap file size, drop root's
 * permission-bypassing capabilities and strip folder or file permissions, so save's failure and
 * in-place paths can be forced. Each guard undoes its change when it leaves scope, before the
 * checks run.
 */
#include "LauncherFixture.h"
#include "shareddata/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

#if defined(Q_OS_LINUX)
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#endif

using kavim::ini::IniFile;
using kavim::ini::LeInI;

// Sections and keys match without regard to case and are trimmed, as are values. A key before any
// section belongs to none. The first of duplicate keys or sections wins. A "$" prefix reads hex.
// Quotes are stripped but the spaces inside them stay.
TEST(IniFile, ReadsWithWindowsSemantics)
{
    const IniFile ini = IniFile::fromBytes("; comentario\r\n"
                                           "orphan=1\r\n"
                                           "[ firma ]\r\n"
                                           "  Path  =  C:\\DADOS\\EMP01  \r\n"
                                           "path=segunda\r\n"
                                           ";TP_FICHA_ACOM=9\r\n"
                                           "[GLOBAL]\r\n"
                                           "TP_FICHA_ACOM = $1A\r\n"
                                           "NOME=\"  com aspas  \"\r\n"
                                           "RUIM=12abc\r\n"
                                           "[Firma]\r\n"
                                           "PATH=ignorada\r\n");
    EXPECT_EQ(ini.readString("FIRMA", "PATH"), "C:\\DADOS\\EMP01");
    EXPECT_EQ(ini.readString("Firma", "path"), "C:\\DADOS\\EMP01");
    // "$1A" is hexadecimal: 1*16 + 10 = 26.
    EXPECT_EQ(ini.readInteger("global", "tp_ficha_acom", 0), 26);
    EXPECT_EQ(ini.readString("GLOBAL", "NOME"), "  com aspas  ");
    // "12abc" is not a whole integer, so the default 0 comes back rather than 12.
    EXPECT_EQ(ini.readInteger("GLOBAL", "RUIM", 0), 0);
    EXPECT_FALSE(ini.value("GLOBAL", "ausente").has_value());
    // orphan=1 comes before every section header, so no section lookup reaches it.
    EXPECT_FALSE(ini.value("ORPHAN", "orphan").has_value());
    EXPECT_EQ(ini.readString("SKIN", "SKIN__ESTILO", "x"), "x");
}

TEST(IniFile, LeInIGivesFailForAMissingFile)
{
    kavim::test::ScratchDir dir;
    // Before the file exists the lookup yields the text "Fail". Once the file is written, a
    // present section with a missing key yields an empty string instead.
    EXPECT_EQ(LeInI(dir.file("Kavim.ini"), "FIRMA", "path"), "Fail");
    kavim::test::writeIni(dir.path(), "[FIRMA]\nPATH=/dados/emp\n[DATABASE]\n");
    EXPECT_EQ(LeInI(dir.file("Kavim.ini"), "FIRMA", "path"), "/dados/emp");
    EXPECT_EQ(LeInI(dir.file("Kavim.ini"), "DATABASE", "DIRETORIO"), "");
}

// Writing TP_FICHA_ACOM changes only that key: every other byte stays as it was.
TEST(IniFile, WritingOneKeyKeepsTheRestOfTheFileByteForByte)
{
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    const QByteArray latin1Comment = "; configura\xE7\xE3o\r\n"; // Windows ANSI bytes
    // Each case holds the whole file before and after setting GLOBAL/TP_FICHA_ACOM to "1". An
    // existing value is replaced in place, keeping the key's case and surrounding spaces. An
    // absent key goes after the section's last line, blank and comment lines included, and an
    // absent section is appended. New lines copy the file's line end, or use CRLF when it has
    // none. Byte-order marks and UTF-16 are kept; the UTF-16 lengths are bytes without the
    // terminator: 10 characters give 20 and 27 give 54.
    const Case cases[] = {
        {"value zero, CRLF", "[DATABASE]\r\nDIRETORIO=x.fdb\r\n[GLOBAL]\r\nTP_FICHA_ACOM=0\r\nOUTRA=2\r\n",
         "[DATABASE]\r\nDIRETORIO=x.fdb\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\nOUTRA=2\r\n"},
        {"value zero, spaces and case kept", "[global]\ntp_ficha_acom = 0 \n", "[global]\ntp_ficha_acom = 1 \n"},
        {"key absent, inserted after the section's last entry",
         "[GLOBAL]\r\nA=1\r\n\r\n; fim\r\n[SKIN]\r\nSKIN__ESTILO=Blue\r\n",
         "[GLOBAL]\r\nA=1\r\n\r\n; fim\r\nTP_FICHA_ACOM=1\r\n[SKIN]\r\nSKIN__ESTILO=Blue\r\n"},
        {"section absent, LF file", "[DATABASE]\nDIRETORIO=x.fdb\n",
         "[DATABASE]\nDIRETORIO=x.fdb\n[GLOBAL]\nTP_FICHA_ACOM=1\n"},
        {"no final line end", "[DATABASE]\r\nDIRETORIO=x.fdb",
         "[DATABASE]\r\nDIRETORIO=x.fdb\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"},
        {"section is the last line without line end", "[GLOBAL]", "[GLOBAL]\r\nTP_FICHA_ACOM=1"},
        {"ANSI bytes kept", latin1Comment + "[GLOBAL]\r\nEMPRESA=Pneus S\xE3o Jo\xE3o\r\n",
         latin1Comment + "[GLOBAL]\r\nEMPRESA=Pneus S\xE3o Jo\xE3o\r\nTP_FICHA_ACOM=1\r\n"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[GLOBAL]\nNOME=Jos\xC3\xA9\nTP_FICHA_ACOM=\n",
         "\xEF\xBB\xBF[GLOBAL]\nNOME=Jos\xC3\xA9\nTP_FICHA_ACOM=1\n"},
        {"UTF-16 with byte-order mark",
         QByteArray("\xFF\xFE", 2) + QByteArray::fromRawData(reinterpret_cast<const char *>(u"[GLOBAL]\r\n"), 20),
         QByteArray("\xFF\xFE", 2) +
             QByteArray::fromRawData(reinterpret_cast<const char *>(u"[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"), 54)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps one case's file from leaking into the next.
        kavim::test::ScratchDir dir;
        const QString path = kavim::test::writeIni(dir.path(), c.before);
        IniFile ini(path);
        ini.setValue("GLOBAL", "TP_FICHA_ACOM", "1");
        // The case stops on a save error, since the byte comparison after it would mean nothing.
        ASSERT_EQ(ini.save(), QString());
        EXPECT_EQ(kavim::test::readFile(path), c.after);
        // A new IniFile reads the saved file, showing that the written bytes parse back to the
        // value.
        EXPECT_EQ(IniFile(path).readInteger("GLOBAL", "TP_FICHA_ACOM"), 1);
    }
}

namespace {

#if defined(Q_OS_LINUX)
// While it lives, files written by this process cannot grow beyond `bytes`: a write fault
// that the kernel injects for root as for anyone (the write stops with EFBIG).
class FileSizeLimit {
public:
    // The soft limit becomes `bytes` while the hard limit keeps its old value, so the destructor
    // can raise it again. SIGXFSZ is ignored first: by default it ends the process when a write
    // passes the limit, but ignored it lets the write fail with EFBIG.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        // active() is false when setrlimit refuses, and the tests then stop rather than expect a
        // failure that cannot happen.
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The old limit returns before the old handler, so once SIGXFSZ is no longer ignored no
        // write can raise it.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

// While it lives, this thread is held to the permission bits of files and folders even when
// it runs as root (the capabilities that bypass them leave its effective set).
class PermissionBitsHold {
public:
    PermissionBitsHold()
    {
        // A process that is not root is already held to the permission bits, so nothing changes.
        if (geteuid() != 0)
            return;
        // capget fills both data structs with the current sets, kept in m_old for the destructor.
        if (syscall(SYS_capget, &m_header, m_old) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_old[0], m_old[1]};
        // Only the first struct changes because these three capabilities are numbered below 32.
        // Only the effective set loses them, so the permitted set still allows the destructor to
        // restore them.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionBitsHold()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_old);
    }
    bool holds() const { return geteuid() != 0 || m_dropped; }

private:
    // Version 3 uses the two-struct layout; pid 0 means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_old[2]{};
    bool m_dropped = false;
};

// Returns 0 when stat fails. Comparing the number before and after save tells a file replaced by a
// new one (new inode) from one rewritten in place.
ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
#endif

// Sets permissions on a path and puts the owner's full access back when it goes.
class PermissionsFor {
public:
    PermissionsFor(const QString &path, QFileDevice::Permissions p) : m_path(path) { QFile::setPermissions(path, p); }
    ~PermissionsFor()
    {
        // Always grants the owner read, write and execute, whatever was set before, so ScratchDir
        // can later remove a folder or file that was locked.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QString m_path;
};

} // namespace

#if defined(Q_OS_LINUX)
// A write that fails half-way (here: the file may not grow past 64 bytes) leaves the old file
// as it was and no temporary file beside it: the old bytes are never truncated first.
TEST(IniFile, AFailedWriteLeavesTheFileUntouched)
{
    struct Case {
        const char *name;
        bool folderWritable;
    };
    for (const Case c : {Case{"atomic replacement", true}, Case{"in place in a read-only folder", false}}) {
        SCOPED_TRACE(c.name);
        kavim::test::ScratchDir dir;
        // 2 + 200 + 2 + 10 + 17 = 231 bytes, so the file already passes the 64-byte limit and any
        // full rewrite of it fails partway.
        const QByteArray before = "; " + QByteArray(200, 'x') + "\r\n[GLOBAL]\r\nTP_FICHA_ACOM=0\r\n";
        const QString path = kavim::test::writeIni(dir.path(), before);
        IniFile ini(path);
        ini.setValue("GLOBAL", "TP_FICHA_ACOM", "1");
        QString why;
        {
            // FileSizeLimit is built last, so it is removed first. Then come the folder's
            // permissions, then the capabilities, all before the checks read the file.
            PermissionBitsHold hold;
            ASSERT_TRUE(hold.holds());
            std::optional<PermissionsFor> readOnly;
            if (!c.folderWritable)
                readOnly.emplace(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            FileSizeLimit limit(64);
            ASSERT_TRUE(limit.active());
            why = ini.save();
        }
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(kavim::test::readFile(path), before);
        // Listing hidden files too catches any temporary file left beside Kavim.ini.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Kavim.ini"});
    }
}

// Kavim.ini in a folder that takes no new file (the program's folder of a locked-down PC) but
// itself writable is rewritten in place; in a writable folder it is replaced by a new file.
TEST(IniFile, ReadOnlyFolderWritesTheFileInPlace)
{
    struct Case {
        const char *name;
        bool folderWritable;
        bool fileWritable;
        bool saved;
        bool sameInode;
    };
    // A read-only folder keeps save from creating a new file, so a writable Kavim.ini must be
    // rewritten in place and keep its inode. With the file read-only too, save refuses and the
    // bytes stay.
    const Case cases[] = {
        {"writable folder: replaced", true, true, true, false},
        {"read-only folder: written in place", false, true, true, true},
        {"read-only folder and file: refused", false, false, false, true},
    };
    const QByteArray before = "[GLOBAL]\r\nTP_FICHA_ACOM=0\r\nOUTRA=2\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kavim::test::ScratchDir dir;
        const QString path = kavim::test::writeIni(dir.path(), before);
        const ino_t old = inode(path);
        IniFile ini(path);
        ini.setValue("GLOBAL", "TP_FICHA_ACOM", "1");
        QString why;
        {
            PermissionBitsHold hold;
            ASSERT_TRUE(hold.holds());
            PermissionsFor file(path, c.fileWritable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     : QFileDevice::ReadOwner);
            std::optional<PermissionsFor> folder;
            if (!c.folderWritable)
                folder.emplace(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            why = ini.save();
        }
        EXPECT_EQ(why.isEmpty(), c.saved) << why.toStdString();
        EXPECT_EQ(kavim::test::readFile(path),
                  c.saved ? QByteArray("[GLOBAL]\r\nTP_FICHA_ACOM=1\r\nOUTRA=2\r\n") : before);
        EXPECT_EQ(inode(path) == old, c.sameInode);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Kavim.ini"});
    }
}
#endif
