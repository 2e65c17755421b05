/*
 * Tests firebird::createDatabase on real files. Each case writes SQL scripts into a scratch
 * directory and builds a database from them. It then either reads a row back through a fresh
 * connection or checks the returned text. An empty string from createDatabase means success;
 * otherwise the text names the failing statement or begins "script not found".
 */
#include "TestSupport.h"
#include "platform/firebird/FirebirdScript.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

using namespace kavim;

namespace {
QString writeScript(const test::ScratchDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}
} // namespace

TEST(FirebirdScript, CreatesDatabaseAndKeepsUtf8Text)
{
    test::ScratchDir dir;
    const QString ddl = writeScript(dir, "a.sql",
                                    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));\n"
                                    "INSERT INTO T VALUES (1, 'Borracha pré-moldada');\n");
    const QString db = dir.file("x.fdb");
    ASSERT_EQ(firebird::createDatabase(db, {ddl}), QString());

    test::DbConnection con(db);
    ASSERT_TRUE(con.isOpen()) << con.errorText().toStdString();
    QSqlQuery q(con.db());
    ASSERT_TRUE(q.exec("SELECT NOME FROM T WHERE ID = 1"));
    ASSERT_TRUE(q.next());
    // The accented literal must come back unchanged, so script reading and storage both keep the
    // text as UTF-8.
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8("Borracha pré-moldada"));
}

TEST(FirebirdScript, ReportsTheFailingStatementAndMissingScripts)
{
    test::ScratchDir dir;
    const QString bad = writeScript(dir, "bad.sql", "CREATE TABLE T (ID INTEGR);\n");
    const QString err = firebird::createDatabase(dir.file("y.fdb"), {bad});
    // The error has to quote the bad type name, so a maintainer can find the failing statement in
    // the script.
    EXPECT_TRUE(err.contains("INTEGR")) << err.toStdString();

    EXPECT_TRUE(firebird::createDatabase(dir.file("z.fdb"), {dir.file("none.sql")}).startsWith("script not found"));
}
