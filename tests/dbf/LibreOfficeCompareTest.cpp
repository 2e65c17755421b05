// Our reader against LibreOffice: every public sample that LibreOffice can open, and a table
// we write, converted to CSV by LibreOffice headless, must hold what our reader returns.

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <cmath>

using namespace kavim::dbf;

namespace {

// LibreOffice writes dates as MM/DD/YYYY and date-times as MM/DD/YYYY HH:MM:SS.
QString isoFromLibreOffice(const QString &s)
{
    if (s.size() >= 10 && s[2] == u'/' && s[5] == u'/')
        return s.mid(6, 4) + u'-' + s.left(2) + u'-' + s.mid(3, 2) + s.mid(10);
    return s;
}

// Compares one cell; returns an empty string when equal, else the difference.
QString compareCell(const DbfField &f, const QVariant &ours, QString theirs, const CodePage *ourCp, bool fptMemo)
{
    if (f.isMemo() && fptMemo)
        return {}; // LibreOffice misreads FoxPro memo files (#N/A, or the text of another block); our
                   // FoxPro memos are checked against the blocks of the file in the reader tests
    if (f.isBinary())
        return {};
    switch (f.type) {
    case 'C':
    case 'M':
    case 'V': {
        // LibreOffice decodes with cp850 whatever the language driver says: undo that.
        const QByteArray bytes = CodePage::byName(u"cp850")->encode(theirs);
        theirs = ourCp->decode(bytes.constData(), std::size_t(bytes.size()));
        while (theirs.endsWith(u' ') || theirs.endsWith(QChar(0)))
            theirs.chop(1);
        theirs.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QString o = ours.toString();
        o.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        if (o.trimmed() == theirs.trimmed())
            return {};
        return QStringLiteral("ours \"%1\" theirs \"%2\"").arg(ours.toString(), theirs);
    }
    case 'L': {
        const QString o = ours.isNull() ? QString() : ours.toInt() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (o.isEmpty() && theirs == u"FALSE")
            return {}; // a byte that is no logical value ('0', '1'): LibreOffice says FALSE, we say null
        return o == theirs ? QString() : QStringLiteral("ours %1 theirs %2").arg(o, theirs);
    }
    case 'D':
        if (ours.toString() < QLatin1String("1583"))
            return {}; // LibreOffice shows earlier dates in the Julian calendar; we keep the stored digits
        return ours.toString() == isoFromLibreOffice(theirs)
                   ? QString()
                   : QStringLiteral("ours %1 theirs %2").arg(ours.toString(), theirs);
    case 'T': {
        // we round the stored milliseconds to the second, LibreOffice cuts them
        const QDateTime a = QDateTime::fromString(ours.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime b = QDateTime::fromString(isoFromLibreOffice(theirs), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return (ours.isNull() && theirs.isEmpty()) || (a.isValid() && b.isValid() && std::abs(a.secsTo(b)) <= 1)
                   ? QString()
                   : QStringLiteral("ours %1 theirs %2").arg(ours.toString(), theirs);
    }
    case 'O':
        return {}; // LibreOffice cannot read dBase 7 doubles
    default: {
        if (ours.isNull() || theirs.isEmpty())
            return ours.isNull() && theirs.isEmpty()
                       ? QString()
                       : QStringLiteral("ours %1 theirs \"%2\"").arg(ours.toString(), theirs);
        bool ok = false;
        double t = theirs.toDouble(&ok);
        if (!ok)
            return QStringLiteral("theirs \"%1\" is not a number").arg(theirs);
        if (f.type == 'Y')
            t /= std::pow(10.0, 4 - f.decimals); // LibreOffice scales currency by the header's decimals
        const double o = ours.toDouble();
        return std::abs(o - t) <= 1e-9 * std::max(1.0, std::abs(o))
                   ? QString()
                   : QStringLiteral("ours %1 theirs %2").arg(o, 0, 'g', 17).arg(t, 0, 'g', 17);
    }
    }
}

} // namespace

TEST(LibreOfficeCompare, PublicSamplesAndOurOwnTablesMatchLibreOfficeCsv)
{
    KAVIM_REQUIRE_DBF_SAMPLES(samples);
    const QString soffice = kavim::test::libreOfficeProgram();
    KAVIM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice): scripts/setup installs libreoffice-calc-nogui "
                                           "and libreoffice-base-drivers");
    kavim::test::ScratchDir dir;
    // LibreOffice opens dBase III to Visual FoxPro 8; dBase 7 and Visual FoxPro 9 files it refuses,
    // and the two malformed samples are checked for our error message elsewhere.
    QStringList files = {"dbase_03.dbf",      "dbase_83.dbf", "dbase_8b.dbf", "dbase_30.dbf", "dbase_31.dbf",
                         "dbase_f5.dbf",      "calls.dbf",    "cotacao.dbf",  "ptvartic.dbf", "Clientes.dbf",
                         "provincias_es.dbf", "numbers2.dbf", "memotest.dbf", "test.dbf"};
    for (const QString &f : QDir(samples).entryList(QDir::Files))
        QFile::copy(samples + u'/' + f, dir.file(f));
    // and a table of ours, as the log export writes it
    kavim::test::writeTable(
        dir.file(QStringLiteral("ours.dbf")),
        {{"NOME_EMP", 'C', 50}, {"QTDE", 'N', 9}, {"VALOR", 'N', 10, 2}, {"DATA", 'D'}, {"OK", 'L'}},
        {{"Recapagem Conceição", 42, 10.5, QDate(2024, 12, 31), true}, {QVariant(), -1, 0, QVariant(), false}});
    files << QStringLiteral("ours.dbf");

    const QString out = dir.file(QStringLiteral("csv"));
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
                        QStringLiteral("--headless"),
                        QStringLiteral("--convert-to"),
                        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false"),
                        QStringLiteral("--outdir"),
                        out};
    for (const QString &f : files)
        args << dir.file(f);
    QProcess p;
    p.start(soffice, args);
    ASSERT_TRUE(p.waitForFinished(240000)) << "LibreOffice did not finish";

    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        QFile csv(out + u'/' + QFileInfo(f).completeBaseName() + QStringLiteral(".csv"));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "LibreOffice wrote no CSV";
        auto theirs = kavim::test::parseCsv(QString::fromUtf8(csv.readAll()), u',');
        auto table = DbfTable::open(dir.file(f));
        const auto ours = kavim::test::readAll(*table);
        ASSERT_FALSE(theirs.empty());
        // header: "NAME,C,20" -> NAME; LibreOffice shows the system field _NullFlags, we do not
        QStringList names;
        for (const QString &h : theirs[0])
            names << h.section(u',', 0, 0);
        const qsizetype nullFlags = names.indexOf(QStringLiteral("_NullFlags"));
        if (nullFlags >= 0)
            for (auto &row : theirs)
                row.removeAt(nullFlags);
        names.removeAll(QStringLiteral("_NullFlags"));
        ASSERT_EQ(names.size(), qsizetype(table->fields().size()));
        ASSERT_EQ(theirs.size() - 1, ours.size());
        int mismatches = 0;
        for (std::size_t r = 0; r < ours.size(); ++r) {
            for (std::size_t c = 0; c < table->fields().size(); ++c) {
                const DbfField &field = table->fields()[c];
                // LibreOffice numbers a repeated name ("Point_ID1")
                EXPECT_TRUE(names[qsizetype(c)].startsWith(field.name)) << names[qsizetype(c)].toStdString();
                const QString diff =
                    compareCell(field, ours[r][qsizetype(c)], theirs[r + 1].value(qsizetype(c)), table->codePage(),
                                table->version() >= 0x30 && table->version() <= 0x32 ? true : table->version() == 0xF5);
                if (!diff.isEmpty() && ++mismatches <= 5)
                    ADD_FAILURE() << "row " << r + 1 << " field " << field.name.toStdString() << ": "
                                  << diff.toStdString();
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}
