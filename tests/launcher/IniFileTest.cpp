#include "LauncherFixture.h"
#include "shareddata/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using kavim::ini::IniFile;
using kavim::ini::LeInI;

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
    EXPECT_EQ(ini.readInteger("global", "tp_ficha_acom", 0), 26);
    EXPECT_EQ(ini.readString("GLOBAL", "NOME"), "  com aspas  ");
    EXPECT_EQ(ini.readInteger("GLOBAL", "RUIM", 0), 0);
    EXPECT_FALSE(ini.value("GLOBAL", "ausente").has_value());
    EXPECT_FALSE(ini.value("ORPHAN", "orphan").has_value());
    EXPECT_EQ(ini.readString("SKIN", "SKIN__ESTILO", "x"), "x");
}

TEST(IniFile, LeInIGivesFailForAMissingFile)
{
    kavim::test::ScratchDir dir;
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
        kavim::test::ScratchDir dir;
        const QString path = kavim::test::writeIni(dir.path(), c.before);
        IniFile ini(path);
        ini.setValue("GLOBAL", "TP_FICHA_ACOM", "1");
        ASSERT_EQ(ini.save(), QString());
        EXPECT_EQ(kavim::test::readFile(path), c.after);
        EXPECT_EQ(IniFile(path).readInteger("GLOBAL", "TP_FICHA_ACOM"), 1);
    }
}

TEST(IniFile, AFailedWriteLeavesTheFileUntouched)
{
    kavim::test::ScratchDir dir;
    const QByteArray before = "[GLOBAL]\r\nTP_FICHA_ACOM=0\r\n";
    const QString path = kavim::test::writeIni(dir.path(), before);
    IniFile ini(path);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ini.setValue("GLOBAL", "TP_FICHA_ACOM", "1");
    const QString why = ini.save();
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (why.isEmpty())
        GTEST_SKIP() << "the folder stayed writable (running as root)";
    EXPECT_EQ(kavim::test::readFile(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Kavim.ini"});
}
