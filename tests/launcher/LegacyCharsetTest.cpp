// A legacy production database of character set NONE whose texts are Windows-1252: the
// program shows their accents, in the shared values, in its queries and in an export.
#include "LauncherFixture.h"

#include "platform/firebird/FirebirdScript.h"
#include "shareddata/Tsdm1.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The plant's texts, written by the host in the Windows code page.
QByteArray win1252(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x201C:
            out += '\x93';
            break;
        case 0x201D:
            out += '\x94';
            break;
        case 0x2013:
            out += '\x96';
            break;
        default:
            out += char(c.unicode() < 0x100 ? c.unicode() : '?');
        }
    }
    return out;
}

const QString kEmpresa = QStringLiteral("Recapadora São João – Pneus");
const QString kBorracha = QStringLiteral("BORRACHA PADRÃO “AÇÚCAR”");

class LegacyCharset : public testing::Test {
protected:
    void SetUp() override
    {
        const QString rows = dir.file("legado.sql");
        QFile f(rows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("INSERT INTO DADOSSIS (EMPRESA, TAM_ITEM, TIPO_ITEM) VALUES ('" + win1252(kEmpresa) + "', 6, 1);\n" +
                "INSERT INTO OP_TPBORRA VALUES (1, '" + win1252(kBorracha) + "');\n" +
                "INSERT INTO OP_TPBORRA VALUES (2, 'CAMELBACK');\nCOMMIT;\n");
        f.close();
        db = dir.file("LEGADO.FDB");
        const QString error = kavim::firebird::createDatabase(
            db, kavim::firebird::productionScripts(kavim::test::sourceDir()) + QStringList{rows}, "NONE");
        ASSERT_EQ(error, QString());
        kavim::test::writeIni(dir.path(), kavim::test::standardIni(db, dir.path(), "[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n"));
    }
    kavim::test::ScratchDir dir;
    QString db;
};

} // namespace

TEST_F(LegacyCharset, TextsOfACharacterSetNoneDatabaseKeepTheirAccents)
{
    Tsdm1 dm(dir.path());
    ASSERT_TRUE(dm.DataModuleCreate());
    ASSERT_TRUE(dm.lerConfiguracoesGlobais());
    EXPECT_EQ(dm.VGB_NomeEmpresa, kEmpresa);

    // The report queries' shapes: bound values, a column named twice, the company joined
    // "on 1=1", ORDER BY, a function over a text.
    QSqlQuery q(dm.conLocal);
    ASSERT_TRUE(
        q.prepare("select tb.desc_borra, tb.desc_borra, tb.cod_borra, "
                  "upper(tb.desc_borra) rotulo, d.empresa "
                  "from op_tpborra tb inner join dadossis d on 1=1 "
                  "where tb.cod_borra between cast(? as bigint) and cast(? as bigint) order by tb.cod_borra desc"))
        << q.lastError().text().toStdString();
    q.addBindValue(1);
    q.addBindValue(2);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toString(), "CAMELBACK");
    EXPECT_EQ(q.record().fieldName(1), "DESC_BORRA");
    ASSERT_TRUE(q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toString(), kBorracha);
    EXPECT_EQ(q.value(1).toString(), kBorracha);
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value("ROTULO").toString(), kBorracha) << "upper() keeps the bytes";
    EXPECT_EQ(q.value("EMPRESA").toString(), kEmpresa);
    EXPECT_FALSE(q.next());

    // A statement that cannot be read through an outer SELECT still runs.
    QSqlQuery locked(dm.conLocal);
    EXPECT_TRUE(locked.exec("select cod_borra from op_tpborra where cod_borra = 1 with lock"))
        << locked.lastError().text().toStdString();
    EXPECT_TRUE(locked.next());
}

TEST_F(LegacyCharset, TheExportShowsTheAccents)
{
    kavim::test::createUserControlDb(dir.path());
    QProcess p;
    p.start(kavim::test::binaryDir() + "/src/KavimRel",
            {"18", "--home", dir.path(), "--export", "csv:" + dir.file("borracha.csv")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile csv(dir.file("borracha.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The CSV export writes the ANSI code page.
    EXPECT_TRUE(bytes.contains(win1252("BORRACHA PADRÃO")) || bytes.contains(QString("BORRACHA PADRÃO").toUtf8()))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(win1252("São João")) || bytes.contains(QString("São João").toUtf8()))
        << bytes.toStdString();
}
