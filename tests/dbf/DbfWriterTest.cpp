// Writing dBase tables: what we write reads back, and every append leaves a complete file.

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace kavim::dbf;

TEST(DbfWriter, WrittenTablesReadBackWithTheirValues)
{
    kavim::test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("QELLOGREL.DBF"));
    auto w = DbfWriter::create(path, {{"NOME_EMP", 'C', 50},
                                      {"COPIA", 'C', 6},
                                      {"MODULO", 'C', 150},
                                      {"QTDE_ACESSO", 'N', 9},
                                      {"VALOR", 'N', 12, 2},
                                      {"DATA", 'D'},
                                      {"ATIVO", 'L'}});
    // Accented text, a 150-wide field and the leap day 2024-02-29 must all survive the round trip.
    w->append({"Recapadora São João", "KAVIM", "Relatório de Pneus por Cliente", 42, 1234.5, QDate(2024, 2, 29), true});
    // A null text field, text longer than its field, negative numbers, a null date and false.
    w->append({QVariant(), "KAVIM", QString(200, u'x'), -7, -0.25, QVariant(), false});
    w->close();

    auto t = DbfTable::open(path);
    // Created with no code page, the table reads back as cp850.
    EXPECT_EQ(t->codePage()->name(), QStringLiteral("cp850"));
    ASSERT_EQ(t->fields().size(), 7u);
    EXPECT_EQ(t->fields()[3].name, QStringLiteral("QTDE_ACESSO"));
    const auto rows = kavim::test::readAll(*t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Recapadora São João"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Relatório de Pneus por Cliente"));
    EXPECT_EQ(rows[0][3].toLongLong(), 42);
    EXPECT_DOUBLE_EQ(rows[0][4].toDouble(), 1234.5);
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("2024-02-29"));
    // A logical true reads back as 1 and false as 0.
    EXPECT_EQ(rows[0][6].toInt(), 1);
    EXPECT_EQ(rows[1][0].toString(), QString());          // empty text
    EXPECT_EQ(rows[1][2].toString(), QString(150, u'x')); // cut to the field
    EXPECT_EQ(rows[1][3].toLongLong(), -7);
    EXPECT_DOUBLE_EQ(rows[1][4].toDouble(), -0.25);
    EXPECT_TRUE(rows[1][5].isNull());
    EXPECT_EQ(rows[1][6].toInt(), 0);
}

TEST(DbfWriter, BadFieldsAndValuesAreRefusedAndEarlierRecordsStay)
{
    kavim::test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("t.dbf"));
    const struct {
        const char *what;
        std::vector<DbfFieldSpec> fields;
        const char *message;
    } bad[] = {
        {"name too long", {{"A_VERY_LONG_NAME", 'C', 5}}, "1 to 11"},
        {"twice", {{"A", 'C', 5}, {"a", 'N', 3}}, "used twice"},
        {"memo", {{"A", 'M', 10}}, "unsupported type"},
        {"decimals", {{"A", 'N', 4, 3}}, "invalid width"},
        {"no fields", {}, "no fields"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.what);
        try {
            DbfWriter::create(path, c.fields, {});
            FAIL() << "created";
        } catch (const DbfError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
    auto w = DbfWriter::create(path, {{"N", 'N', 3}});
    // With default options, create refuses a path that already exists.
    EXPECT_THROW(DbfWriter::create(path, {{"N", 'N', 3}}), DbfError); // exists
    w->append({123});
    // 1234 needs four digits in a width of 3, and "abc" is no number. Both appends throw.
    EXPECT_THROW(w->append({1234}), DbfError);
    EXPECT_THROW(w->append({"abc"}), DbfError);
    // without closing: the file on disk already holds the good record
    const auto rows = kavim::test::readAll(*DbfTable::open(path));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 123);
}
