#include "TestSupport.h"
#include "platform/firebird/AttachWarmUp.h"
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
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8("Borracha pré-moldada"));
}

TEST(FirebirdScript, ReportsTheFailingStatementAndMissingScripts)
{
    test::ScratchDir dir;
    const QString bad = writeScript(dir, "bad.sql", "CREATE TABLE T (ID INTEGR);\n");
    const QString err = firebird::createDatabase(dir.file("y.fdb"), {bad});
    EXPECT_TRUE(err.contains("INTEGR")) << err.toStdString();

    EXPECT_TRUE(firebird::createDatabase(dir.file("z.fdb"), {dir.file("none.sql")}).startsWith("script not found"));
}

TEST(AttachWarmUp, AttachesAheadAndLetsTheProgramConnectBesideIt)
{
    test::ScratchDir dir;
    const QString ddl = writeScript(dir, "a.sql", "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (7);\n");
    const QString db = dir.file("warm.fdb");
    ASSERT_EQ(firebird::createDatabase(db, {ddl}), QString());

    firebird::AttachWarmUp warmUp;
    // A missing file and an empty name are dropped without a word; the real database attaches.
    warmUp.start({dir.file("missing.fdb"), QString(), db});
    warmUp.wait();
    test::DbConnection con(db);
    ASSERT_TRUE(con.isOpen()) << con.errorText().toStdString();
    const auto attachments = [&] {
        QSqlQuery q(con.db());
        EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    EXPECT_EQ(attachments(), 2);
    QSqlQuery q(con.db());
    ASSERT_TRUE(q.exec("SELECT ID FROM T"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);

    warmUp.finish();
    EXPECT_EQ(warmUp.attachedCount(), 1);
    EXPECT_EQ(attachments(), 1); // the warm-up attachment is gone, the program's stays
    warmUp.finish();              // a second finish is harmless
}
