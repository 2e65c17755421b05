// The databases built from db/*.sql hold every table and column of db/inventory.txt,
// and the tire view answers with the tire's size and design.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include <algorithm>

using namespace kavim;

namespace {

// Result of one inventory read. Entries keep file order within each section. Problems collect
// every rejected line, so a single test run reports all of them together.
struct Inventory {
    QMap<QString, QStringList> entries; // database section -> "TABLE.COLUMN"
    QStringList problems;               // malformed or duplicated lines
};

// Reads the file one trimmed line at a time and skips blank lines and lines starting with '#'. A
// "[name]" line starts a section. Any other line is kept only if it follows a section, has exactly
// one dot with text on both sides, has no lower-case letters and has no spaces. If the file cannot
// be opened, the result has no entries and a single problem.
Inventory readInventory(const QString &path)
{
    Inventory inv;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        inv.problems << QStringLiteral("cannot open %1").arg(path);
        return inv;
    }
    QTextStream in(&file);
    QString section;
    QSet<QString> seen;
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A bare "[]" sets an empty section, so the lines after it are reported as problems until
        // a named section appears.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // For example, "OP_CADPNEU.COD_PNEU" splits into two non-empty parts and passes. "A.B.C"
        // gives three parts, "OP_CADPNEU" gives one, and "op_cadpneu.numpneu" differs from its
        // upper-case form, so all three are rejected.
        const QStringList parts = line.split(QLatin1Char('.'));
        if (section.isEmpty() || parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() ||
            line != line.toUpper() || line.contains(QLatin1Char(' '))) {
            inv.problems << QStringLiteral("line %1: \"%2\"").arg(lineNo).arg(line);
            continue;
        }
        // The key joins section and line, so the same column may be listed once under each
        // section. Only a repeat inside one section is reported, and it is not added to the
        // entries.
        if (seen.contains(section + line)) {
            inv.problems << QStringLiteral("line %1: %2 listed twice").arg(lineNo).arg(line);
            continue;
        }
        seen.insert(section + line);
        inv.entries[section] << line;
    }
    return inv;
}

// Every "TABLE.COLUMN" of the tables and views of a database.
QSet<QString> columnsOf(const QSqlDatabase &db)
{
    // Builds a set of "TABLE.COLUMN" strings; on a query failure it marks the test failed and
    // returns an empty set.
    QSet<QString> columns;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // RDB$RELATION_FIELDS holds the columns of both tables and views, with names blank-padded,
    // hence TRIM. Rows whose system flag is null or 0 are user relations.
    if (!q.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) "
                               "FROM RDB$RELATION_FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))) {
        // ADD_FAILURE records the failure but lets the caller go on. The empty set then makes
        // every wanted entry show as missing.
        ADD_FAILURE() << q.lastError().text().toStdString();
        return columns;
    }
    while (q.next())
        columns.insert(q.value(0).toString());
    return columns;
}

// Returns the wanted entries absent from the database, in the order given. If the connection
// fails, the whole list comes back as missing.
QStringList missingEntries(const QString &dbPath, const QStringList &wanted)
{
    test::DbConnection con(dbPath);
    if (!con.isOpen()) {
        ADD_FAILURE() << con.errorText().toStdString();
        return wanted;
    }
    const QSet<QString> have = columnsOf(con.db());
    QStringList missing;
    for (const QString &entry : wanted)
        if (!have.contains(entry))
            missing << entry;
    return missing;
}

} // namespace

TEST(SchemaInventory, EveryListedTableAndColumnExists)
{
    const Inventory inv = readInventory(test::sourceDir() + QStringLiteral("/db/inventory.txt"));
    EXPECT_TRUE(inv.problems.isEmpty()) << "bad inventory lines:\n"
                                        << inv.problems.join(QLatin1Char('\n')).toStdString();
    // Exactly these two sections must exist. A misspelled or extra section stops the test here,
    // before any database is built.
    ASSERT_EQ(QSet<QString>(inv.entries.keyBegin(), inv.entries.keyEnd()),
              (QSet<QString>{QStringLiteral("production"), QStringLiteral("usercontrol")}));

    // Both databases are created inside the scratch directory; an empty returned path means
    // creation failed.
    test::ScratchDir dir;
    const QString production = test::createProductionDb(dir.path());
    const QString userControl = test::createUserControlDb(dir.path());
    ASSERT_FALSE(production.isEmpty());
    ASSERT_FALSE(userControl.isEmpty());

    // value() gives an empty list for an absent section, but the assertion above guarantees both
    // are present.
    const QStringList missingProduction = missingEntries(production, inv.entries.value(QStringLiteral("production")));
    const QStringList missingUserControl =
        missingEntries(userControl, inv.entries.value(QStringLiteral("usercontrol")));
    EXPECT_TRUE(missingProduction.isEmpty()) << "missing in the production database:\n"
                                             << missingProduction.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(missingUserControl.isEmpty()) << "missing in the user-control database:\n"
                                              << missingUserControl.join(QLatin1Char('\n')).toStdString();
}

// Of the six entry lines, only the second "OP_CADPNEU.COD_PNEU" is kept. The four problems are:
// the line before any section, the repeat, the lower-case line and the line without a column. The
// comment line is skipped silently.
TEST(SchemaInventory, ReaderRejectsMalformedAndRepeatedLines)
{
    test::ScratchDir dir;
    QFile f(dir.file(QStringLiteral("inv.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("OP_CADPNEU.COD_PNEU\n" // before any section
            "[production]\n"
            "# comment\n"
            "OP_CADPNEU.COD_PNEU\n"
            "OP_CADPNEU.COD_PNEU\n" // repeated
            "op_cadpneu.numpneu\n"  // lower case
            "OP_CADPNEU\n");        // no column
    f.close();
    const Inventory inv = readInventory(f.fileName());
    EXPECT_EQ(inv.entries.value(QStringLiteral("production")), QStringList{QStringLiteral("OP_CADPNEU.COD_PNEU")});
    EXPECT_EQ(inv.problems.size(), 4) << inv.problems.join(QLatin1Char('\n')).toStdString();
}

// The fixture is expected to give tire 1001 a size and a design, and tire 1002 no design. The view
// must still return 1002 with a null design description, and no third row.
TEST(SchemaView, TireViewShowsSizeAndDesignAndKeepsTiresWithoutDesign)
{
    test::ScratchDir dir;
    const QString db =
        test::createProductionDb(dir.path(), {test::sourceDir() + QStringLiteral("/tests/schema/fixture.sql")});
    ASSERT_FALSE(db.isEmpty());
    test::DbConnection con(db);
    ASSERT_TRUE(con.isOpen()) << con.errorText().toStdString();

    QSqlQuery q(con.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select cod_pneu, cod_medida, desc_medida, cod_desenho, desc_desenho, exp_sai "
                                      "from op_cadpneu_completo order by cod_pneu")))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 1001);
    EXPECT_EQ(q.value(1).toInt(), 10);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("275/80 R22.5"));
    EXPECT_EQ(q.value(3).toInt(), 7);
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("Liso Borrachudo"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("S"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 1002);
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_FALSE(q.next());
}

TEST(SchemaConstraints, OperationRowsNeedATireAndOneRowPerPassAndOneCompanyRow)
{
    test::ScratchDir dir;
    const QString db =
        test::createProductionDb(dir.path(), {test::sourceDir() + QStringLiteral("/tests/schema/fixture.sql")});
    ASSERT_FALSE(db.isEmpty());
    test::DbConnection con(db);
    ASSERT_TRUE(con.isOpen()) << con.errorText().toStdString();

    // The cases run in order on one connection, so later cases depend on earlier accepted inserts.
    // The third op_vulca insert fails only because the first already used tire 1001 with
    // reprocesso 0.
    struct Case {
        const char *sql;
        bool accepted;
    };
    const Case cases[] = {
        {"insert into op_vulca (cod_pneu, reprocesso, data) values (1001, 0, '2026-03-03')", true},
        {"insert into op_vulca (cod_pneu, reprocesso, data) values (1001, 1, '2026-03-09')", true},
        {"insert into op_vulca (cod_pneu, reprocesso, data) values (1001, 0, '2026-03-04')", false}, // same pass
        {"insert into op_vulca (cod_pneu, reprocesso, data) values (9999, 0, '2026-03-03')", false}, // no such tire
        {"insert into op_examfim (cod_exam, cod_pneu, reprocesso) values (1, 1001, 0)", true},
        {"insert into op_examfim (cod_exam, cod_pneu, reprocesso) values (2, 1001, 0)", false}, // same pass
        {"insert into op_cadpneu (cod_pneu, cod_entrada) values (1003, 99)", false},            // no such entry
        {"insert into dadossis (empresa) values ('Recapadora Modelo')", true},
        {"insert into dadossis (empresa) values ('Outra Empresa')", false}, // one company row
    };
    for (const Case &c : cases) {
        // Each case gets a fresh query, so the error text printed belongs to that statement alone.
        QSqlQuery q(con.db());
        EXPECT_EQ(q.exec(QString::fromUtf8(c.sql)), c.accepted) << c.sql << "\n" << q.lastError().text().toStdString();
    }
    QSqlQuery q(con.db());
    // Only the two accepted op_vulca inserts should remain, both taking the default operation
    // code. So one group with count 2 is expected; a wrongly accepted insert would make the count
    // 3.
    ASSERT_TRUE(q.exec(QStringLiteral("select cod_operacao, count(*) from op_vulca group by cod_operacao")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 290); // the operation code defaults to the table's own
    EXPECT_EQ(q.value(1).toInt(), 2);
}

TEST(SchemaCodes, CustomerCodesCompareAsRightAlignedTextAndAsNumbers)
{
    // Customer codes are text right-aligned in 5 characters; filters compare them either
    // with right-aligned text bounds or with numbers (the column then converts).
    test::ScratchDir dir;
    const QString db =
        test::createProductionDb(dir.path(), {test::sourceDir() + QStringLiteral("/tests/schema/fixture.sql")});
    ASSERT_FALSE(db.isEmpty());
    test::DbConnection con(db);
    ASSERT_TRUE(con.isOpen()) << con.errorText().toStdString();

    // Each case binds low and high to the two placeholders and lists the expected codes in numeric
    // order.
    struct Case {
        const char *where;
        QVariant low, high;
        QStringList codes;
    };
    // With text bounds of equal width, "   12" and "  123" fall between "   10" and "  200". "
    // 5" falls below "   10" because a space sorts before '1'. Cast to integers, the bounds 1 and
    // 12 take in 5 and 12 but not 123. The unpadded "12" matches nothing as text.
    const Case cases[] = {
        {"codigo_cli between ? and ?", QStringLiteral("   10"), QStringLiteral("  200"), {"   12", "  123"}},
        {"codigo_cli between cast(? as integer) and cast(? as integer)", 10, 200, {"   12", "  123"}},
        {"codigo_cli between cast(? as integer) and cast(? as integer)", 1, 12, {"    5", "   12"}},
        {"codigo_cli = ? or codigo_cli = ?", QStringLiteral("   12"), QStringLiteral("12"), {"   12"}},
    };
    for (const Case &c : cases) {
        QSqlQuery q(con.db());
        ASSERT_TRUE(
            q.prepare(QStringLiteral("select codigo_cli from clientes where %1").arg(QString::fromUtf8(c.where))))
            << q.lastError().text().toStdString();
        q.addBindValue(c.low);
        q.addBindValue(c.high);
        ASSERT_TRUE(q.exec()) << c.where << ": " << q.lastError().text().toStdString();
        QStringList got;
        while (q.next())
            got << q.value(0).toString();
        // The query has no order by, so rows are sorted here by their trimmed numeric value,
        // putting "    5" before "   12" before "  123" as in the expected lists.
        std::sort(got.begin(), got.end(),
                  [](const QString &a, const QString &b) { return a.trimmed().toInt() < b.trimmed().toInt(); });
        EXPECT_EQ(got, c.codes) << c.where;
    }
}
