// The ERP's files as the ERP leaves them: damaged tables reported by name and reason while the
// others stay usable, values of every type, indexed conditions that agree with scans on keys
// as the ERP writes them, and tables and indexes that change under an open connection.

#include "CraftedTables.h"
#include "DbfTestSupport.h"
#include "TestSupport.h"
#include "platform/dbf/DbfConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kavim::dbf;
using namespace kavim::test::crafted;

namespace {

// The rowids a statement gives, sorted; with ok false and the error text on failure.
struct Answer {
    bool ok = false;
    QString error;
    QList<qlonglong> ids;
};

Answer run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    Answer a;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        a.error = q.lastError().text();
        return a;
    }
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        a.error = q.lastError().text();
        return a;
    }
    while (q.next())
        a.ids << q.value(0).toLongLong();
    if (q.lastError().isValid()) { // a failure while stepping ends the rows
        a.error = q.lastError().text();
        return a;
    }
    std::sort(a.ids.begin(), a.ids.end());
    a.ok = true;
    return a;
}

} // namespace

TEST(DbfDamage, ABrokenTableFailsWithItsReasonAndTheOthersStayUsable)
{
    kavim::test::ScratchDir dir;
    CraftedTable good({{"COD", 'C', 5}, {"N", 'N', 6}});
    for (int i = 1; i <= 20; ++i)
        good.add({QString::number(i).rightJustified(5, u' '), i});
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("GOOD.DBF")), good.bytes()));
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("GOOD.CDX")), cdxBytes({good.tag("COD", 0)})));

    std::vector<Field> wideFields;
    for (int i = 0; i < 2040; ++i) // the most a 16-bit header length allows
        wideFields.push_back({QByteArray("F") + QByteArray::number(i), 'C', 1});
    CraftedTable wide(wideFields, 0x03);
    wide.add({});
    CraftedTable base({{"COD", 'C', 5}, {"N", 'N', 6}});
    base.add({"    1", 1});
    base.add({"    2", 2});
    QByteArray badFlag = base.bytes();
    badFlag[base.headerLength() + base.recordLength()] = 'X';
    QByteArray unknownType = base.bytes();
    unknownType[32 + 32 + 11] = 'Z';
    QByteArray noTerminator = base.bytes();
    noTerminator[32 + 64] = 'Q';
    const struct {
        const char *file;
        QByteArray bytes;
        const char *reason; // in the error of every statement that uses the table
    } broken[] = {
        {"BADFLAG.DBF", badFlag, "invalid deleted flag"},
        {"UNKTYPE.DBF", unknownType, "unknown type 'Z'"},
        {"NOTERM.DBF", noTerminator, "is not a readable dBase table"},
        {"SHORT.DBF", QByteArray("too short"), "only 9 bytes"},
        {"WIDE.DBF", wide.bytes(), "2040 fields"},
    };
    for (const auto &b : broken)
        ASSERT_TRUE(writeFile(dir.file(QLatin1String(b.file)), b.bytes));

    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path())) << erp.lastError().toStdString();
    for (const auto &b : broken) {
        const QString name = QString::fromLatin1(b.file).chopped(4);
        for (const QString &sql : {QStringLiteral("select * from %1"), QStringLiteral("select count(*) from %1"),
                                   QStringLiteral("select cod from %1 where n = 2"),
                                   QStringLiteral("select g.cod from good g join %1 x on x.cod = g.cod")}) {
            SCOPED_TRACE((sql.arg(name)).toStdString());
            const Answer a = run(erp.database(), sql.arg(name));
            EXPECT_FALSE(a.ok);
            EXPECT_TRUE(a.error.contains(QLatin1String(b.file)) && a.error.contains(QLatin1String(b.reason)))
                << a.error.toStdString();
        }
    }
    // the good table is untouched by its broken neighbours, through its index and by scan
    EXPECT_EQ(run(erp.database(), QStringLiteral("select n from good where cod = '   17'")).ids, QList<qlonglong>{17});
    EXPECT_EQ(run(erp.database(), QStringLiteral("select count(*) from good")).ids, QList<qlonglong>{20});

    // a table repaired meanwhile (the ERP had not finished writing it) is read by the next
    // statement, without connecting again; one broken later fails with its reason, then reads again
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("SHORT.DBF")), base.bytes()));
    EXPECT_EQ(run(erp.database(), QStringLiteral("select n from short where cod = '    2'")).ids, QList<qlonglong>{2});
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("SHORT.DBF")), badFlag));
    const Answer broken2 = run(erp.database(), QStringLiteral("select n from short"));
    EXPECT_TRUE(!broken2.ok && broken2.error.contains(QLatin1String("SHORT.DBF")) &&
                broken2.error.contains(QLatin1String("invalid deleted flag")))
        << broken2.error.toStdString();
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("SHORT.DBF")), base.bytes()));
    EXPECT_EQ(run(erp.database(), QStringLiteral("select n from short")).ids, (QList<qlonglong>{1, 2}));
}

TEST(DbfValues, DateTimesDoublesAndTheHeaderCount)
{
    kavim::test::ScratchDir dir;
    CraftedTable t({{"ID", 'I', 4}, {"T", 'T', 8}, {"B", 'B', 8}, {"D", 'D', 8}});
    t.add({1, QDateTime(QDate(2024, 5, 2), QTime(14, 5, 9)), 1.5, QDate(2024, 5, 2)});
    t.add({2, QVariant(), std::numeric_limits<double>::quiet_NaN(), QVariant()});
    QByteArray blankT = t.record({3, QVariant(), -0.0, QDate(2024, 1, 1)});
    blankT.replace(5, 8, QByteArray(8, ' ')); // a date-time of blanks
    t.addRaw(blankT);
    QByteArray zeroDay = t.record({4, QVariant(), 2.0, QVariant()});
    zeroDay.replace(5, 8, QByteArray::fromHex("0000000010270000")); // day 0 with a time
    t.addRaw(zeroDay);
    // the ERP wrote the header count of a fifth record but only half of it so far
    QByteArray bytes = t.bytes(5);
    bytes.chop(1);
    bytes += t.record({5, QVariant(), 3.0, QVariant()}).left(10);
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("V.DBF")), bytes));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    QSqlQuery q(erp.database());
    ASSERT_TRUE(q.exec(QStringLiteral("select id, t, b, d from v order by id"))) << q.lastError().text().toStdString();
    const struct {
        int id;
        QVariant t, b;
    } want[] = {{1, QStringLiteral("2024-05-02 14:05:09"), 1.5}, {2, {}, {}}, {3, {}, 0.0}, {4, {}, 2.0}};
    for (const auto &w : want) {
        ASSERT_TRUE(q.next()) << w.id;
        EXPECT_EQ(q.value(0).toInt(), w.id);
        EXPECT_EQ(q.value(1).isNull(), w.t.isNull()) << w.id << " " << q.value(1).toString().toStdString();
        if (!w.t.isNull()) {
            EXPECT_EQ(q.value(1).toString(), w.t.toString());
        }
        EXPECT_EQ(q.value(2).isNull(), w.b.isNull()) << w.id;
    }
    EXPECT_FALSE(q.next()) << "the half-written record is not served";
    // NaN is never found by a comparison, through an index or not
    EXPECT_EQ(run(erp.database(), QStringLiteral("select id from v where b >= -1e308 and b <= 1e308")).ids,
              (QList<qlonglong>{1, 3, 4}));
}

// Every field type of every table format, written by the crafted-table generator from the file
// formats (memo files, Visual FoxPro null flags, varchar lengths, dBase 7's sortable numbers),
// reads back through SQL as the values that were written; a blank row gives the blank values.
TEST(DbfValues, EveryFieldTypeOfEveryFormatReadsBackAsWritten)
{
    const QDate day(2024, 5, 2);
    const QDateTime moment(day, QTime(14, 5, 9));
    const QByteArray bin("\x00\x01\xFF"
                         "bin",
                         6);
    const QVariant null;
    const struct Column {
        Field field;
        QVariant written, read, blankRead; // blankRead: what a blank field reads as
    } vfp[] =
        {
            {{"C", 'C', 12}, QStringLiteral("Conceição"), QStringLiteral("Conceição"), QString()},
            {{"CB", 'C', 6, 0, 0x04}, bin, bin, QByteArray(6, ' ')},
            {{"N", 'N', 8}, 42, 42, null},
            {{"ND", 'N', 10, 2}, -3.25, -3.25, null},
            {{"F", 'F', 12, 3}, 1.5, 1.5, null},
            {{"D", 'D', 8}, day, QStringLiteral("2024-05-02"), null},
            {{"L", 'L', 1}, true, 1, null},
            {{"I", 'I', 4}, -7, -7, 0},
            {{"B", 'B', 8}, 2.5e10, 2.5e10, 0.0},
            {{"Y", 'Y', 8}, 12.3456, 12.3456, 0.0},
            {{"T", 'T', 8}, moment, QStringLiteral("2024-05-02 14:05:09"), null},
            {{"M", 'M', 4}, QStringLiteral("memo ção"), QStringLiteral("memo ção"), null},
            {{"G", 'G', 4}, bin, bin, null},
            {{"W", 'W', 4}, bin, bin, null},
            {{"V", 'V', 10}, QStringLiteral("ab "), QStringLiteral("ab"), QString()},
            {{"VF", 'V', 4}, QStringLiteral("full"), QStringLiteral("full"), QString()},
            {{"Q", 'Q', 6}, QByteArray("\x01\x00", 2), QByteArray("\x01\x00", 2), QByteArray()},
            {{"NN", 'N', 6, 0, 0x02}, 5, 5, null},
            {{"DN", 'D', 8, 0, 0x02}, day, QStringLiteral("2024-05-02"), null},
            {{"VN", 'V', 8, 0, 0x02}, QStringLiteral("x"), QStringLiteral("x"), null},
        },
      foxpro2[] =
          {
              {{"C", 'C', 5}, QStringLiteral("abc"), QStringLiteral("abc"), QString()},
              {{"N", 'N', 5, 1}, 2.5, 2.5, null},
              {{"M", 'M', 10}, QStringLiteral("memo"), QStringLiteral("memo"), null},
              {{"P", 'P', 10}, bin, bin, null},
          },
      dbase3[] =
          {
              {{"C", 'C', 5}, QStringLiteral("abc"), QStringLiteral("abc"), QString()},
              {{"D", 'D', 8}, day, QStringLiteral("2024-05-02"), null},
              {{"L", 'L', 1}, false, 0, null},
              {{"M", 'M', 10}, QStringLiteral("linha 1\r\nlinha 2"), QStringLiteral("linha 1\r\nlinha 2"), null},
          },
      dbase4[] =
          {
              {{"F", 'F', 10, 4}, -0.125, -0.125, null},
              {{"M", 'M', 10}, QStringLiteral("dBase IV"), QStringLiteral("dBase IV"), null},
              {{"B", 'B', 10}, bin, bin, null},
          },
      dbase7[] = {
          {{"C", 'C', 5}, QStringLiteral("abc"), QStringLiteral("abc"), QString()},
          {{"A", '+', 4}, 17, 17, 0},
          {{"I", 'I', 4}, -70000, -70000, 0},
          {{"O", 'O', 8}, -1.75, -1.75, 0.0},
          {{"M", 'M', 10}, QStringLiteral("dBase 7"), QStringLiteral("dBase 7"), null},
      };
    const struct {
        const char *format;
        std::uint8_t version, languageDriver;
        const Column *columns;
        std::size_t count;
        const char *memoFile;
    } formats[] = {
        {"Visual FoxPro", 0x30, 0x03, vfp, std::size(vfp), "T.FPT"},
        {"FoxPro 2", 0xF5, 0x03, foxpro2, std::size(foxpro2), "T.FPT"},
        {"dBase III", 0x83, 0x03, dbase3, std::size(dbase3), "T.DBT"},
        {"dBase IV", 0x8B, 0x03, dbase4, std::size(dbase4), "T.DBT"},
        {"dBase 7", 0x8C, 0x00, dbase7, std::size(dbase7), "T.DBT"},
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format.format);
        kavim::test::ScratchDir dir;
        std::vector<Field> fields;
        QVariantList written;
        for (std::size_t i = 0; i < format.count; ++i) {
            fields.push_back(format.columns[i].field);
            written << format.columns[i].written;
        }
        CraftedTable t(fields, format.version, format.languageDriver);
        t.add(written);
        t.add({});
        ASSERT_TRUE(writeFile(dir.file(QStringLiteral("T.DBF")), t.bytes()));
        ASSERT_TRUE(writeFile(dir.file(QLatin1String(format.memoFile)), t.memoBytes()));
        DbfConnection erp;
        ASSERT_TRUE(erp.open(dir.path()));
        QSqlQuery q(erp.database());
        ASSERT_TRUE(q.exec(QStringLiteral("select * from t order by rowid"))) << q.lastError().text().toStdString();
        ASSERT_EQ(q.record().count(), int(format.count));
        for (int row = 0; row < 2; ++row) {
            ASSERT_TRUE(q.next());
            for (std::size_t i = 0; i < format.count; ++i) {
                const Column &c = format.columns[i];
                const QVariant want = row == 0 ? c.read : c.blankRead;
                const QVariant got = q.value(int(i));
                SCOPED_TRACE(c.field.name.toStdString() + (row == 0 ? " written" : " blank"));
                if (want.isNull() && !(want.typeId() == QMetaType::QString || want.typeId() == QMetaType::QByteArray)) {
                    EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
                } else if (want.typeId() == QMetaType::Double) {
                    EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble());
                } else if (want.typeId() == QMetaType::QByteArray) {
                    EXPECT_EQ(got.toByteArray().toHex(), want.toByteArray().toHex());
                } else if (want.typeId() == QMetaType::QString) {
                    EXPECT_EQ(got.toString(), want.toString());
                } else {
                    EXPECT_EQ(got.toLongLong(), want.toLongLong()) << got.toString().toStdString();
                }
            }
        }
    }
}

// Conditions through the engine's indexes (the CDX tags as the ERP writes them, or the
// connection's own) give exactly what SQLite gives on a plain copy of the same rows: random
// columns, operators, argument types and affinities, on keys with NUL padding, control
// characters, numeric texts, non-ASCII letters, NaN, blanks and deleted records.
TEST(DbfIndexSemantics, RandomConditionsThroughIndexesEqualAPlainCopy)
{
    kavim::test::ScratchDir dir;
    CraftedTable t({{"K", 'C', 6}, {"N", 'N', 8}, {"F", 'N', 10, 2}, {"B", 'B', 8}, {"D", 'D', 8}, {"I", 'I', 4}});
    std::mt19937 rng(20240502);
    const std::vector<QByteArray> texts = {
        QByteArray("12"), QByteArray("   12"), QByteArray("12.0"),   QByteArray(" 1e1"),   QByteArray("-3"),
        QByteArray("AB"), QByteArray("ab"),    QByteArray("AB\x01"), QByteArray("A\tB"),   QByteArray("\xC7X"),
        QByteArray(""),   QByteArray("0012"),  QByteArray("1 2"),    QByteArray("ZZZZZZ"), QByteArray("10"),
        QByteArray("9"),  QByteArray("+9"),    QByteArray(".5"),     QByteArray("0.50"),   QByteArray("12abc")};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> doubles = {0, -0.0, 1.5, -2, 12, 1e300, -1e300, nan, 0.5, 9};
    for (int r = 0; r < 400; ++r) {
        const QByteArray k = texts[rng() % texts.size()];
        QVariant n = rng() % 9 == 0 ? QVariant() : QVariant(int(rng() % 25) - 5);
        QVariant f = rng() % 9 == 0 ? QVariant() : QVariant(double(int(rng() % 400) - 100) / 4);
        QVariant d = rng() % 7 == 0 ? QVariant() : QVariant(QDate(2024, 1, 1).addDays(int(rng() % 60)));
        QByteArray rec = t.record({k, n, f, doubles[rng() % doubles.size()], d, int(rng() % 30) - 10}, rng() % 13 == 0);
        if (rng() % 3 == 0) { // NUL padding instead of blanks, as some ERP writers leave it
            for (int i = 1 + int(k.size()); i < 7; ++i)
                rec[i] = '\0';
        }
        t.addRaw(rec);
    }
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("T.DBF")), t.bytes()));
    ASSERT_TRUE(writeFile(
        dir.file(QStringLiteral("T.CDX")),
        cdxBytes({t.tag("K", 0), t.tag("N", 1), t.tag("F", 2), t.tag("B", 3), t.tag("D", 4), t.tag("I", 5)}, 7)));
    ASSERT_TRUE(age(dir.file(QStringLiteral("T.DBF"))) && age(dir.file(QStringLiteral("T.CDX"))));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    QSqlQuery copy(erp.database());
    ASSERT_TRUE(copy.exec(QStringLiteral("create temp table c as select rowid rid, * from t")))
        << copy.lastError().text().toStdString();

    const QStringList columns = {QStringLiteral("k"), QStringLiteral("n"), QStringLiteral("f"),
                                 QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("i")};
    const QStringList ops = {QStringLiteral("="), QStringLiteral("<"),  QStringLiteral("<="),
                             QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("between")};
    const QStringList wraps = {QStringLiteral("?"), QStringLiteral("cast(? as integer)"),
                               QStringLiteral("cast(? as real)"), QStringLiteral("cast(? as text)"),
                               QStringLiteral("cast(? as numeric)")};
    QVariantList values = {QVariant(),
                           12,
                           12.0,
                           9,
                           -2,
                           0,
                           1.5,
                           1e300,
                           -0.5,
                           QStringLiteral("12"),
                           QStringLiteral("   12"),
                           QStringLiteral("AB"),
                           QStringLiteral("AB\x01"),
                           QStringLiteral("ÇX"),
                           QStringLiteral(""),
                           QStringLiteral("9"),
                           QStringLiteral("2024-01-15"),
                           QStringLiteral("2024-01-15 "),
                           QStringLiteral("x"),
                           QStringLiteral("1e1"),
                           20240115,
                           QStringLiteral("0.50")};
    for (const QByteArray &k : texts)
        values << QString::fromLatin1(k);
    int compared = 0, differing = 0;
    for (int i = 0; i < 4000; ++i) {
        const QString col = columns[int(rng() % columns.size())];
        const QString op = ops[int(rng() % ops.size())];
        const QString w1 = wraps[int(rng() % wraps.size())];
        const QString w2 = wraps[int(rng() % wraps.size())];
        QVariantList binds = {values[int(rng() % values.size())]};
        QString cond;
        if (op == u"between") {
            binds << values[int(rng() % values.size())];
            cond = QStringLiteral("%1 between %2 and %3").arg(col, w1, w2);
        } else {
            cond = QStringLiteral("%1 %2 %3").arg(col, op, w1);
        }
        const Answer indexed = run(erp.database(), QStringLiteral("select rowid from t where ") + cond, binds);
        const Answer plain = run(erp.database(), QStringLiteral("select rid from c where ") + cond, binds);
        ASSERT_TRUE(indexed.ok && plain.ok) << cond.toStdString() << indexed.error.toStdString();
        ++compared;
        if (indexed.ids != plain.ids) {
            ++differing;
            ADD_FAILURE() << cond.toStdString() << " with " << binds.value(0).toString().toStdString() << " / "
                          << binds.value(1).toString().toStdString() << ": " << indexed.ids.size() << " rows, "
                          << plain.ids.size() << " on the copy";
            if (differing > 10)
                break;
        }
    }
    // joins of a text column with a numeric one, as SQLite compares them (as numbers)
    for (const QString &sql : {QStringLiteral("select t.rowid * 1000 + c.rid from c join t on t.k = c.n"),
                               QStringLiteral("select t.rowid * 1000 + c.rid from c join t on t.n = c.k"),
                               QStringLiteral("select t.rowid * 1000 + c.rid from c join t on t.k = c.f")}) {
        QString plainSql = sql;
        plainSql.replace(QStringLiteral("join t on t."), QStringLiteral("join c c2 on c2."))
            .replace(QStringLiteral("t.rowid"), QStringLiteral("c2.rid"));
        const Answer indexed = run(erp.database(), sql);
        const Answer plain = run(erp.database(), plainSql);
        ASSERT_TRUE(indexed.ok && plain.ok) << indexed.error.toStdString() << plain.error.toStdString();
        EXPECT_EQ(indexed.ids, plain.ids) << sql.toStdString();
        EXPECT_FALSE(plain.ids.isEmpty()) << sql.toStdString();
    }
    EXPECT_EQ(compared, 4000);
}

// A key that more than a million records share (the series of every invoice) is answered in
// full through the tag, not cut off at some count of entries.
TEST(DbfIndexSemantics, AKeyOfAMillionRecordsFindsThemAll)
{
    kavim::test::ScratchDir dir;
    CraftedTable t({{"SERIE", 'C', 1}});
    const int records = 1000003;
    for (int i = 0; i < records; ++i)
        t.add({i == 500000 ? QStringLiteral("2") : QStringLiteral("1")});
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("SINF.DBF")), t.bytes()));
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("SINF.CDX")), cdxBytes({t.tag("SERIE", 0)})));
    ASSERT_TRUE(age(dir.file(QStringLiteral("SINF.DBF"))) && age(dir.file(QStringLiteral("SINF.CDX"))));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    EXPECT_EQ(
        run(erp.database(), QStringLiteral("select count(*) from sinf where serie = ?"), {QStringLiteral("1")}).ids,
        QList<qlonglong>{records - 1});
    EXPECT_EQ(run(erp.database(), QStringLiteral("select rowid from sinf where serie = '2'")).ids,
              QList<qlonglong>{500001});
}

// Under an open connection the ERP appends records (header first or last), rewrites the index
// with the root elsewhere, leaves the index behind the table, or leaves it half written: every
// statement finds every record the files hold complete when it starts.
TEST(DbfLiveFiles, AnOpenConnectionFollowsTheErpWritingTablesAndIndexes)
{
    kavim::test::ScratchDir dir;
    CraftedTable t({{"COD", 'C', 7}, {"N", 'N', 8}});
    auto code = [](int i) { return QString::number(i).rightJustified(7, u'0'); };
    for (int i = 1; i <= 50; ++i)
        t.add({code(i), i});
    const QString dbf = dir.file(QStringLiteral("FICHAS.DBF"));
    const QString cdx = dir.file(QStringLiteral("FICHAS.CDX"));
    ASSERT_TRUE(writeFile(dbf, t.bytes()));
    ASSERT_TRUE(writeFile(cdx, cdxBytes({t.tag("COD", 0), t.tag("N", 1)})));
    ASSERT_TRUE(age(dbf) && age(cdx));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    const QSqlDatabase db = erp.database();
    auto find = [&](int i) {
        return run(db, QStringLiteral("select n from fichas where cod = ?"), {code(i)}).ids == QList<qlonglong>{i} &&
               run(db, QStringLiteral("select n from fichas where n = ?"), {i}).ids == QList<qlonglong>{i};
    };
    ASSERT_TRUE(find(1) && find(50));

    const struct {
        const char *step;
        std::function<void()> write;
        int newest; // the record every statement from now on finds
    } steps[] = {
        {"appended, header last, index updated",
         [&] {
             t.add({code(51), 51});
             writeFile(dbf, t.bytes());
             writeFile(cdx, cdxBytes({t.tag("COD", 0), t.tag("N", 1)}));
         },
         51},
        {"appended, index not yet updated",
         [&] {
             t.add({code(52), 52});
             writeFile(dbf, t.bytes());
         },
         52},
        {"index rewritten with other nodes and roots",
         [&] {
             writeFile(cdx, cdxBytes({t.tag("N", 1), t.tag("COD", 0)}, 3));
         },
         52},
        {"header count written before the record",
         [&] {
             QByteArray b = t.bytes(53);
             writeFile(dbf, b);
         },
         52},
        {"index half written (zeros from the middle)",
         [&] {
             QByteArray b = cdxBytes({t.tag("COD", 0), t.tag("N", 1)});
             b.replace(b.size() / 2, b.size() - b.size() / 2, QByteArray(b.size() - b.size() / 2, '\0'));
             writeFile(cdx, b);
         },
         52},
        {"index cut short", [&] { writeFile(cdx, cdxBytes({t.tag("COD", 0)}).left(1024)); }, 52},
        {"the record of the early header count completed",
         [&] {
             t.add({code(53), 53});
             writeFile(dbf, t.bytes());
         },
         53},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.write();
        // as the ERP left them a while ago (the index is then walked), and then just written
        for (const bool aged : {true, false}) {
            SCOPED_TRACE(aged ? "aged" : "just written");
            if (aged) {
                ASSERT_TRUE(age(dbf) && age(cdx));
            } else {
                ASSERT_TRUE(::utimensat(AT_FDCWD, QFile::encodeName(cdx).constData(), nullptr, 0) == 0);
            }
            for (int i : {1, 25, s.newest - 1, s.newest})
                EXPECT_TRUE(find(i)) << i;
            EXPECT_EQ(run(db, QStringLiteral("select n from fichas where n > ?"), {s.newest - 1}).ids,
                      QList<qlonglong>{s.newest});
            EXPECT_TRUE(
                run(db, QStringLiteral("select n from fichas where cod = ?"), {code(s.newest + 1)}).ids.isEmpty());
        }
    }
}

// File systems stamp modifications with a coarse clock: a record rewritten in place soon after
// the view of the table was taken may leave size and stamp as they were. The next statement
// still sees the new value, through the connection's index as by scan.
TEST(DbfLiveFiles, ARecordRewrittenWithinTheStampsTickIsSeen)
{
    kavim::test::ScratchDir dir;
    CraftedTable t({{"COD", 'C', 7}, {"N", 'N', 8}});
    for (int i = 1; i <= 30; ++i)
        t.add({QString::number(i).rightJustified(7, u'0'), i});
    const QString dbf = dir.file(QStringLiteral("FICHAS.DBF"));
    ASSERT_TRUE(writeFile(dbf, t.bytes()));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    const QSqlDatabase db = erp.database();
    ASSERT_TRUE(run(db, QStringLiteral("select n from fichas where n > ?"), {100}).ids.isEmpty());
    ASSERT_TRUE(
        run(db, QStringLiteral("select n from fichas where cod = ?"), {QStringLiteral("0000150")}).ids.isEmpty());

    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(dbf).constData(), &before), 0);
    QFile f(dbf);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(t.headerLength() + 9 * t.recordLength() + 1));
    ASSERT_EQ(f.write(t.record({QStringLiteral("0000150"), 150}).mid(1)), t.recordLength() - 1);
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dbf).constData(), times, 0), 0);

    EXPECT_EQ(run(db, QStringLiteral("select n from fichas where n > ?"), {100}).ids, QList<qlonglong>{150});
    EXPECT_EQ(run(db, QStringLiteral("select n from fichas where cod = ?"), {QStringLiteral("0000150")}).ids,
              QList<qlonglong>{150});
}

// Connecting reads no table; a statement maps only the tables it names; no descriptor stays
// open, so a folder of a thousand tables works under a low descriptor limit.
TEST(DbfOnDemand, AThousandTablesConnectFastAndHoldNoDescriptors)
{
    kavim::test::ScratchDir dir;
    CraftedTable t({{"COD", 'C', 5}, {"NOME", 'C', 30}, {"N", 'N', 8}});
    for (int i = 1; i <= 20; ++i)
        t.add({QString::number(i).rightJustified(5, u' '), QStringLiteral("nome %1").arg(i), i});
    const QByteArray bytes = t.bytes();
    const QByteArray index = cdxBytes({t.tag("COD", 0)});
    for (int i = 0; i < 1000; ++i) {
        const QString base = QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(writeFile(dir.file(base + QStringLiteral(".DBF")), bytes));
        ASSERT_TRUE(writeFile(dir.file(base + QStringLiteral(".CDX")), index));
    }
    auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size(); };
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const qsizetype before = openDescriptors();
    QElapsedTimer timer;
    timer.start();
    DbfConnection erp;
    const bool opened = erp.open(dir.path());
    const qint64 connectMs = timer.elapsed();
    const qsizetype afterConnect = openDescriptors();
    Answer last, all;
    if (opened) {
        last = run(erp.database(), QStringLiteral("select n from t0999 where cod = '   17'"));
        // every table read in one session: mappings only, no descriptors
        for (int i = 0; i < 1000 && opened; i += 1) {
            const Answer a =
                run(erp.database(), QStringLiteral("select count(*) from T%1").arg(i, 4, 10, QLatin1Char('0')));
            if (!a.ok) {
                all = a;
                break;
            }
            all.ok = true;
        }
    }
    const qsizetype afterQueries = openDescriptors();
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(opened) << erp.lastError().toStdString();
    EXPECT_EQ(erp.tables().size(), 1000);
    EXPECT_TRUE(last.ok) << last.error.toStdString();
    EXPECT_EQ(last.ids, QList<qlonglong>{17});
    EXPECT_TRUE(all.ok) << all.error.toStdString();
    EXPECT_LE(afterConnect - before, 2) << "descriptors held by connecting";
    EXPECT_LE(afterQueries - before, 2) << "descriptors held after reading every table";
    std::printf("connect to 1000 tables: %lld ms, descriptors %lld -> %lld -> %lld\n",
                static_cast<long long>(connectMs), static_cast<long long>(before), static_cast<long long>(afterConnect),
                static_cast<long long>(afterQueries));
}

// A writer process appends (header count first or last), rewrites the index in place and
// rewrites records in two pieces while statements run: every committed record is found by its
// code, by its number and among the records of its group, no row is served half old, half new, and a statement that
// fails says which file and why.
TEST(DbfLiveFiles, AWriterProcessAppendingAndRewritingWhileStatementsRun)
{
    // built beside this test program (the test depends on it)
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/dbf_live_writer");
    ASSERT_TRUE(QFile::exists(writer)) << writer.toStdString();
    kavim::test::ScratchDir dir;
    QProcess proc;
    proc.start(writer, {dir.path(), QStringLiteral("8"), QStringLiteral("7")});
    ASSERT_TRUE(proc.waitForReadyRead(30000)) << "the writer did not start";
    ASSERT_TRUE(proc.readLine().startsWith("ready"));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    const QSqlDatabase db = erp.database();
    std::mt19937 rng(11);
    auto committed = [&] {
        QFile f(dir.file(QStringLiteral("COMMITTED")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    };
    long lookups = 0, misses = 0, torn = 0, rows = 0, scans = 0, errors = 0, short_ = 0;
    QStringList errorTexts;
    auto check = [&](QSqlQuery &q) {
        while (q.next()) {
            ++rows;
            const qint64 n = q.value(0).toLongLong(), v = q.value(1).toLongLong(), w = q.value(2).toLongLong();
            if ((v * 7 + n) % 1000003 != w)
                ++torn;
        }
    };
    auto failed = [&](const QSqlQuery &q) {
        ++errors;
        const QString e = q.lastError().text();
        if (!e.contains(QLatin1String("FICHAS")))
            errorTexts << e; // an error must name the file
    };
    // The rows a statement gave, each checked; -1 after an error (counted by failed()).
    auto rowsRead = [&](QSqlQuery &q) -> long {
        const long before = rows;
        check(q);
        if (q.lastError().isValid()) {
            failed(q);
            return -1;
        }
        return rows - before;
    };
    while (proc.state() != QProcess::NotRunning) {
        const int c = committed();
        const int n = 1 + int(rng() % std::max(1, c));
        for (const QString &sql : {QStringLiteral("select n, v, w from fichas where cod = ?"),
                                   QStringLiteral("select n, v, w from fichas where n = ?")}) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(sql.contains(u"cod") ? QVariant(QString::number(n).rightJustified(7, u'0')) : QVariant(n));
            ++lookups;
            if (!q.exec()) {
                failed(q);
                continue;
            }
            if (rowsRead(q) == 0)
                ++misses; // a committed record not found, with no error: a silent miss
        }
        { // a key many records share: every committed record of the group, none left out
            const int g = int(rng() % 37);
            const int atLeast = committed();
            long want = 0;
            for (int k = g == 0 ? 37 : g; k <= atLeast; k += 37)
                ++want;
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select n, v, w from fichas where g = ?"));
            q.addBindValue(g);
            ++lookups;
            if (!q.exec()) {
                failed(q);
            } else {
                const long got = rowsRead(q);
                if (got >= 0 && got < want)
                    ++misses; // part of the group missing, with no error
            }
        }
        if (lookups % 40 == 0) {
            QSqlQuery q(db);
            const int atLeast = committed();
            ++scans;
            if (!q.exec(QStringLiteral("select n, v, w from fichas"))) {
                failed(q);
                continue;
            }
            const long got = rowsRead(q);
            if (got >= 0 && got < atLeast)
                ++short_;
        }
        proc.waitForFinished(0);
    }
    proc.waitForFinished(5000);
    const QByteArray summary = proc.readAll().trimmed();
    std::printf("writer: %s\nreader: %ld lookups, %ld scans, %ld rows checked; %ld silent misses, %ld short scans, "
                "%ld torn rows, %ld errors\n",
                summary.constData(), lookups, scans, rows, misses, short_, torn, errors);
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_GT(lookups, 100);
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(short_, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(errorTexts.isEmpty()) << errorTexts.join(u'\n').toStdString();
}
