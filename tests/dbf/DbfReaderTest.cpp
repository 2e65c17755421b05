// The dBase reader: the public sample files of every dBase family, code pages, damaged files,
// and files that change under us while we read.

#include "DbfTestSupport.h"
#include "TestSupport.h"
#include "platform/dbf/CodePage.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kavim::dbf;
using kavim::test::readAll;

namespace {

// One sample file's expected field count, code page name and number of rows readAll returns, plus
// spot checks on single values.
struct SampleCase {
    const char *file;
    int activeRows;
    int fields;
    const char *codePage;
    // spot checks: row, field name, expected value as text ("<null>" for null)
    std::vector<std::tuple<int, const char *, const char *>> values;
};

// Gives a read value as the text compared against the table: doubles with 12 significant digits
// (so "1.23456789012" matches), byte arrays as their size only, as in "<12 bytes>", and null as
// "<null>".
QString show(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 12);
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
    return v.toString();
}

// Built on the first call and kept in a function-local static.
const std::vector<SampleCase> &sampleCases()
{
    static const std::vector<SampleCase> cases = {
        {"dbase_03.dbf",
         14,
         31,
         "cp850",
         {{0, "Point_ID", "0507121"}, {0, "Date_Visit", "2005-07-12"}, {0, "Max_PDOP", "5.2"}}},
        {"dbase_83.dbf",
         67,
         15,
         "cp850",
         {{0, "ID", "87"},
          {0, "NAME", "Assorted Petits Fours"},
          {0, "WEIGHT", "5.51"},
          {0, "TAXABLE", "1"},
          {1, "COST", "28.95"}}},
        {"dbase_8b.dbf",
         10,
         6,
         "cp850",
         {{0, "CHARACTER", "One"},
          {0, "DATE", "1970-01-01"},
          {0, "MEMO", "First memo\r\n"},
          {0, "FLOAT", "1.23456789012"},
          {2, "LOGICAL", "<null>"},
          {1, "MEMO", "Second memo"}}},
        {"dbase_30.dbf",
         34,
         145,
         "cp1252",
         {{0, "ACCESSNO", "1999.1"}, {0, "CABINET", "File Cabinet 2"}, {0, "CATDATE", "1999-03-05"}}},
        {"dbase_31.dbf",
         77,
         10,
         "cp1252",
         {{0, "PRODUCTID", "1"}, {0, "PRODUCTNAM", "Chai"}, {0, "UNITPRICE", "18"}, {0, "DISCONTINU", "0"}}},
        {"dbase_f5.dbf",
         975,
         59,
         "cp850",
         {{0, "NOM", "joan-ramon"}, {0, "COMN", "baix penedès"}, {0, "DATN", "1951-01-13"}}},
        {"calls.dbf",
         16,
         6,
         "cp1252",
         {{0, "CALL_ID", "1"}, {0, "CALL_DATE", "1994-11-21 13:35:39"}, {1, "NOTES", "Usual monthly order."}}},
        {"cotacao.dbf", 2080, 3, "cp850", {{0, "CDINDX", "01"}, {0, "DTCOTA", "1993-01-31"}, {1, "VLCOTA", "58.41"}}},
        {"ptvartic.dbf", 20, 2, "cp850", {{0, "F_CVE_ART", "00001"}, {0, "F_NOMB_ART", "BIFAREN 200 MG. C/30 TABS."}}},
        {"Clientes.dbf",
         98,
         11,
         "cp1252",
         {{0, "NOMBRE", "Homer"},
          {0, "FECHANAC", "1991-06-05"},
          {0, "CASADO", "1"},
          {0, "SALARIO", "436"},
          {1, "CASADO", "0"}}},
        {"provincias_es.dbf", 52, 5, "cp1252", {{0, "Texto", "Álava"}, {0, "CCAA", "País Vasco"}}},
        {"numbers2.dbf",
         8,
         10,
         "cp1252",
         {{0, "DOUBLE1", "1"},
          {1, "CURRENCY", "-1"},
          {3, "NUMERIC", "105.539"},
          {0, "DATETIME", "2024-01-18 19:54:47"},
          {1, "LOGIC", "<null>"}}},
        {"dBaseVII.dbf",
         3,
         12,
         "cp866",
         {{0, "NAME", "Groot"},
          {0, "MONEY", "12.1235"},
          {0, "INTEGER", "1"},
          {0, "DATETIME", "1800-01-01 01:01:01"},
          {1, "DATETIME", "1970-01-01 00:00:00"},
          {2, "LARGE_INT", "6"}}},
        {"vfp.dbf",
         3,
         19,
         "cp1252",
         {{0, "VARCHAR", "qwe"},
          {0, "CURRENCY", "1.2"},
          {0, "RATE", "1.2"},
          {2, "IS_MAN", "1"},
          {2, "DATETIME", "2020-02-20 20:20:20"},
          {1, "INTEGER", "1"}}},
        {"memotest.dbf",
         2,
         3,
         "cp850",
         {{0, "NAME", "Alice"}, {0, "MEMO", "Alice memo"}, {1, "BIRTHDATE", "1980-11-12"}}},
        {"test.dbf", 6, 6, "cp850", {{0, "ZIP", "12345"}, {0, "STREET", ""}}},
    };
    return cases;
}

} // namespace

TEST(DbfReader, PublicSamplesReadWithTheirFieldsCountsAndValues)
{
    KAVIM_REQUIRE_DBF_SAMPLES(dir);
    for (const auto &c : sampleCases()) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<DbfTable> t;
        // Opening must not throw; the field count, code page and row count are checked before the
        // spot values.
        ASSERT_NO_THROW(t = DbfTable::open(dir + u'/' + QLatin1String(c.file)));
        EXPECT_EQ(int(t->fields().size()), c.fields);
        EXPECT_EQ(t->codePage()->name(), QLatin1String(c.codePage));
        const auto rows = readAll(*t);
        EXPECT_EQ(int(rows.size()), c.activeRows);
        for (const auto &[row, field, expected] : c.values) {
            // ASSERT_GE and ASSERT_LT end the case before indexing with a missing field or past
            // the last row.
            const int f = t->fieldIndex(QString::fromLatin1(field));
            ASSERT_GE(f, 0) << field;
            ASSERT_LT(row, int(rows.size()));
            EXPECT_EQ(show(rows[std::size_t(row)][f]).toStdString(), std::string(expected)) << field << " row " << row;
        }
    }
}

TEST(DbfReader, DuplicateFieldNamesStayDistinctAndMemoFilesAreFoundInAnyCase)
{
    KAVIM_REQUIRE_DBF_SAMPLES(dir);
    auto t = DbfTable::open(dir + QStringLiteral("/dbase_03.dbf"));
    // dbase_03.dbf has two fields named Point_ID; counting both shows neither was dropped or
    // renamed.
    int pointIds = 0;
    for (const auto &f : t->fields())
        pointIds += f.name == QLatin1String("Point_ID");
    EXPECT_EQ(pointIds, 2);
    // Clientes.dbf keeps its memos in clientes.fpt, memotest.dbf in memotest.FPT
    EXPECT_TRUE(DbfTable::open(dir + QStringLiteral("/Clientes.dbf"))->hasMemoFile());
    EXPECT_TRUE(DbfTable::open(dir + QStringLiteral("/memotest.dbf"))->hasMemoFile());
}

TEST(DbfReader, MalformedFilesGiveAClearError)
{
    KAVIM_REQUIRE_DBF_SAMPLES(dir);
    const struct {
        const char *file;
        const char *message;
    } cases[] = {
        {"dbase_open_error1.dbf", "unknown type 'X'"},
        {"myfileafter-corrupted.dbf", "invalid deleted flag"},
    };
    // readAll runs too, since some damage shows only while records are read; each message must
    // name both the fault and the file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            auto t = DbfTable::open(dir + u'/' + QLatin1String(c.file));
            readAll(*t);
            FAIL() << "no error";
        } catch (const DbfError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.file)));
        }
    }
}

TEST(DbfReader, DamagedHeadersAreRefused)
{
    kavim::test::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("t.dbf"));
    // A two-field table whose bytes each case edits one way before writing them back to the same
    // path.
    kavim::test::writeTable(path, {{"A", 'C', 5}, {"B", 'N', 6, 2}}, {{"x", 1.5}, {"y", 2.25}});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // Replaces the file at path with an edited copy of the good bytes.
    auto variant = [&](auto edit) {
        QByteArray b = good;
        edit(b);
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(b);
        out.close();
    };
    // Byte 96 follows a 32-byte header and two 32-byte descriptors; cutting to 20 bytes leaves
    // less than the 32-byte header.
    const struct {
        const char *what;
        std::function<void(QByteArray &)> edit;
        const char *message;
    } cases[] = {
        {"header length beyond the file",
         [](QByteArray &b) {
             // Bytes 8 and 9 are the little-endian header length; 0x7FFF is 32767 bytes, far past
             // this small file.
             b[8] = char(0xFF);
             b[9] = char(0x7F);
         },
         "header length"},
        {"fields longer than the record",
         [](QByteArray &b) {
             // Bytes 10 and 11 are the record length; 3 is below the 1 + 5 + 6 = 12 bytes the two
             // fields need.
             b[10] = 3;
             b[11] = 0;
         },
         "record has only"},
        {"no field terminator", [](QByteArray &b) { b[96] = 'Z'; }, "terminator"},
        {"file cut inside the header", [](QByteArray &b) { b.truncate(20); }, "only 20 bytes"},
        {"unknown version", [](QByteArray &b) { b[0] = char(0x47); }, "version"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        variant(c.edit);
        try {
            // Opening alone must throw; no row is read.
            DbfTable::open(path);
            FAIL() << "opened";
        } catch (const DbfError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
}

TEST(DbfReader, AFileTruncatedWhileReadingGivesAnErrorNotACrashOrAWrongRow)
{
    kavim::test::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("big.dbf"));
    std::vector<QVariantList> rows;
    // 20000 rows of 1 + 200 + 8 = 209 bytes make a file of about 4 MB, so cutting it to 8192 bytes
    // leaves fewer than 40 rows.
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QStringLiteral("row %1").arg(i), i});
    kavim::test::writeTable(path, {{"NAME", 'C', 200}, {"N", 'N', 8}}, rows);
    auto t = DbfTable::open(path);
    DbfScanner scan(*t);
    // One row is read first so the scan is under way when the file shrinks.
    ASSERT_TRUE(scan.next());
    // the writer shrinks the file to a few pages while we hold it mapped
    ASSERT_TRUE(QFile::resize(path, 8192));
    int seen = 1;
    try {
        while (scan.next()) {
            // N was written equal to each row's index, so a row read from the wrong place would
            // fail this check.
            EXPECT_EQ(t->value(scan.record(), 1).toInt(), int(scan.recno()));
            ++seen;
        }
        // Reaching the end without an error fails the test; the catch requires the message to say
        // "truncated".
        FAIL() << "the scan ended normally after " << seen << " rows";
    } catch (const DbfError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("truncated"))) << e.message().toStdString();
    }
    // Some rows must have been lost to the cut.
    EXPECT_LT(seen, 20000);
}

TEST(DbfReader, RecordsAppendedAfterOpeningAreNotServedHalfWritten)
{
    kavim::test::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("grow.dbf"));
    kavim::dbf::DbfWriterOptions o;
    auto w = DbfWriter::create(path, {{"N", 'N', 5}}, o);
    w->append({1});
    w->append({2});
    // The table is opened with two records and the third is appended afterwards, so it must still
    // serve exactly two while a fresh open sees three.
    auto t = DbfTable::open(path);
    w->append({3}); // the ERP appends while we read
    const auto rows = readAll(*t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].toInt(), 2);
    EXPECT_EQ(readAll(*DbfTable::open(path)).size(), 3u);
}

TEST(CodePages, LanguageDriverBytesDecodeToUtf8AndEncodeBack)
{
    const struct {
        std::uint8_t ld;
        const char *page;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {0x02, "cp850", QByteArray("\x87\x82\x83\xC6\x90\xA2\x80", 7), "çéâãÉóÇ"},
        {0x01, "cp437", QByteArray("\x87\x82\xE1\xB3", 4), "çéß│"},
        {0x03, "cp1252", QByteArray("\xE7\xE3\x80\xC1", 4), "çã€Á"},
        {0x59, "cp1252", QByteArray("\xD1", 1), "Ñ"},
        {0x64, "cp852", QByteArray("\xA5", 1), "ą"},
        {0x65, "cp866", QByteArray("\x80", 1), "А"},
        {0xC9, "cp1251", QByteArray("\xC0", 1), "А"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // Each language driver byte must map to the named code page. Both decode paths must give
        // the same text, and encoding back must return the original bytes without loss.
        const CodePage *cp = CodePage::forLanguageDriver(c.ld);
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->name(), QLatin1String(c.page));
        std::string utf8;
        cp->appendUtf8(c.bytes.constData(), std::size_t(c.bytes.size()), utf8);
        EXPECT_EQ(QString::fromStdString(utf8), QString::fromUtf8(c.text));
        EXPECT_EQ(cp->decode(c.bytes.constData(), std::size_t(c.bytes.size())), QString::fromUtf8(c.text));
        // It starts true so the check proves encode clears the flag; the later flag starts false
        // to prove encode sets it.
        bool lossy = true;
        EXPECT_EQ(cp->encode(QString::fromUtf8(c.text), &lossy), c.bytes);
        EXPECT_FALSE(lossy);
    }
    bool lossy = false;
    // "€" has no cp850 byte, so it becomes "?" and lossy is set.
    EXPECT_EQ(CodePage::byName(u"cp850")->encode(u"a€b", &lossy), QByteArray("a?b"));
    EXPECT_TRUE(lossy);
    EXPECT_EQ(CodePage::forLanguageDriver(0x00), nullptr);
    // Aliases must resolve to the same CodePage object, compared by pointer.
    EXPECT_EQ(CodePage::byName(u"IBM850"), CodePage::byName(u"cp850"));
    // 0x03 and 0x59 both decode as cp1252; the reverse lookup gives 0x03.
    EXPECT_EQ(CodePage::byName(u"windows-1252")->languageDriver(), 0x03);
}
