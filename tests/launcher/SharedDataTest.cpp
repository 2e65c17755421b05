/*
 * Tests the shared data module Tsdm1 directly: reading the database path and company folder from
 * the ini, reading the company row, reporting errors, checking for the update marker, and
 * connecting to the company folder's dBase tables with the right code page. Most tests build a
 * Tsdm1 on a scratch folder, call DataModuleCreate, and then read the module's public fields.
 * Tests that expect error text install a BatchScope, so messages go to standard error, where
 * CaptureStderr collects them.
 */
#include "LauncherFixture.h"

#include "framework/batch/BatchMode.h"
#include "platform/dbf/DbfWriter.h"
#include "shareddata/Tsdm1.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace batch = kavim::batch;

namespace {
// Puts the process in batch mode with a CSV export to /dev/null for one scope.
struct BatchScope {
    BatchScope()
    {
        batch::Options o;
        o.exportRequest = batch::ExportRequest{"csv", "/dev/null"};
        batch::configure(o);
    }
    // Restores default options so that later tests in the same process are not left in batch mode.
    ~BatchScope() { batch::configure({}); }
};
} // namespace

TEST(SharedData, ReadsTheCompanyFolderProductTypeAndCompanyRow)
{
    kavim::test::ScratchDir dir;
    const QString db = kavim::test::createCompanyDb(dir.path());
    // A minimal ini with only the database path and the company folder; the lower-case section and
    // key names are accepted.
    kavim::test::writeIni(dir.path(),
                          "[DATABASE]\r\nDIRETORIO=" + db.toUtf8() + "\r\n[firma]\r\npath=/dados/EMP01\r\n");

    Tsdm1 dm(dir.path());
    // Constructing the module makes it the global sdm1.
    EXPECT_EQ(sdm1, &dm);
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_EQ(dm.vgbFirma, "/dados/EMP01");
    // DataModuleCreate only gives the dBase connection its path; it does not open it.
    EXPECT_EQ(dm.conDBFlocal.connectPath(), "/dados/EMP01");
    EXPECT_FALSE(dm.conDBFlocal.isConnected());
    EXPECT_EQ(dm.vgbTipoItem, QChar('1'));
    ASSERT_TRUE(dm.lerConfiguracoesGlobais());
    EXPECT_EQ(dm.VGB_NomeEmpresa, "Recapadora Teste Ltda");
    EXPECT_EQ(dm.vgb_TamItem, 6);

    // The first character of the text form: 4 -> "4", 12 -> "1"; empty gives neither.
    const std::pair<const char *, QChar> cases[] = {{"4", QChar('4')}, {"12", QChar('1')}, {"null", QChar()}};
    for (const auto &[value, expected] : cases) {
        QSqlQuery q(dm.conLocal);
        // Each case rewrites TIPO_ITEM and runs DataModuleCreate again, which must read the row
        // anew instead of keeping the earlier value.
        ASSERT_TRUE(q.exec(QStringLiteral("update DADOSSIS set TIPO_ITEM = %1").arg(value)));
        ASSERT_TRUE(dm.DataModuleCreate());
        EXPECT_EQ(dm.vgbTipoItem, expected) << value;
    }
}

TEST(SharedData, AnEmptyCompanyTableLeavesTheValuesEmpty)
{
    kavim::test::ScratchDir dir;
    // With the company table empty, both calls still succeed, and every value stays null, empty or
    // zero.
    const QString db = kavim::test::createCompanyDb(dir.path(), {}, false);
    kavim::test::writeIni(dir.path(), kavim::test::standardIni(db, dir.path()));
    Tsdm1 dm(dir.path());
    ASSERT_TRUE(dm.DataModuleCreate());
    ASSERT_TRUE(dm.lerConfiguracoesGlobais());
    EXPECT_TRUE(dm.vgbTipoItem.isNull());
    EXPECT_EQ(dm.VGB_NomeEmpresa, QString());
    EXPECT_EQ(dm.vgb_TamItem, 0);
}

TEST(SharedData, MissingIniOrDatabaseIsReportedWithTheDriverText)
{
    BatchScope scope;
    kavim::test::ScratchDir dir;
    {
        // With no ini at all, creation fails, vgbFirma becomes "Fail", and the message starts with
        // "Erro: " (rfind with position 0 checks only the start of the string).
        Tsdm1 dm(dir.path());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dm.DataModuleCreate());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dm.vgbFirma, "Fail");
        EXPECT_EQ(err.rfind("Erro: ", 0), 0u) << err;
    }
    // With an ini naming a database that does not exist, the error must carry the file name as the
    // driver reports it.
    kavim::test::writeIni(dir.path(), kavim::test::standardIni(dir.file("nao_existe.fdb"), dir.path()));
    Tsdm1 dm(dir.path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dm.DataModuleCreate());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("nao_existe.fdb"), std::string::npos) << err;
}

TEST(SharedData, UpdateMarkerInTheCompanyFolderShowsTheMessageAndEnds)
{
    BatchScope scope;
    kavim::test::ScratchDir dir;
    Tsdm1 dm(dir.path());
    int endedWith = -1;
    // Replacing the hook that ends the program lets the test see the exit status while the test
    // process keeps running.
    dm.encerraPrograma = [&](int status) { endedWith = status; };
    // The company folder is the scratch folder, so the marker created below lies inside it.
    dm.vgbFirma = dir.path() + "/";
    // Without a marker the check returns false and the hook is never called.
    EXPECT_FALSE(dm.VerificaDesliga());
    EXPECT_EQ(endedWith, -1);

    QFile marker(dir.file("DESLIGA.QEL")); // Windows names come in any case
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(dm.VerificaDesliga());
    const std::string err = testing::internal::GetCapturedStderr();
    // In batch mode the message-box text goes to standard error as one line prefixed with "Kavim:
    // ".
    EXPECT_EQ(err,
              "Kavim: O sistema está sendo atualizado.  Aguarde o termino da atualização para voltar a utilizar!\n");
    EXPECT_EQ(endedWith, batch::ExitNoReport);
}

TEST(SharedData, DbaseConnectionReadsTheCompanyFolderAndDropsTemporaryTables)
{
    kavim::test::ScratchDir dir;
    kavim::shareddata::registerDbfEngine(); // as the data module does at its creation
    kavim::shareddata::DbfLocalConnection con("DBF_TEST");
    con.setConnectPath(dir.file("nao_existe"));
    // Connecting to a folder that does not exist fails, and lastError names the path.
    EXPECT_FALSE(con.connect());
    EXPECT_TRUE(con.lastError().contains("nao_existe")) << con.lastError().toStdString();

    con.setConnectPath(dir.path());
    ASSERT_TRUE(con.connect()) << con.lastError().toStdString();
    {
        QSqlQuery q(con.database());
        // A temporary table created on this connection must be gone once the connection is closed
        // and opened again.
        ASSERT_TRUE(q.exec("create temp table t_fichas (codigo text)"));
        ASSERT_TRUE(q.exec("insert into t_fichas values ('0000123')"));
    }
    con.disconnect();
    EXPECT_FALSE(con.isConnected());
    ASSERT_TRUE(con.connect());
    QSqlQuery q(con.database());
    EXPECT_FALSE(q.exec("select * from t_fichas")) << "temporary tables live until the connection closes";
}

// ERP tables whose header names no code page are read in the one of [FIRMA] CODEPAGE (cp850
// when absent); a code page the engine does not know stops the connection with its name.
TEST(SharedData, TheCodePageOfTablesThatNameNoneComesFromTheIni)
{
    kavim::test::ScratchDir dir;
    const QString db = kavim::test::createCompanyDb(dir.path());
    QDir().mkpath(dir.file("ERP"));
    const QString table = dir.file("ERP/CLIENTES.DBF");
    {
        kavim::dbf::DbfWriterOptions o;
        o.codePage = kavim::dbf::CodePage::byName(u"cp1252");
        // The table is written in cp1252, then byte 29 of its header is cleared so that the reader
        // has to pick the code page itself.
        auto w = kavim::dbf::DbfWriter::create(table, {{"NOME_CLI", 'C', 20}}, o);
        w->append({QStringLiteral("Conceição")});
        w->close();
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(29);
        f.write("\0", 1); // no language driver, as the ERP writes it
    }
    const struct {
        const char *setting;
        const char *name; // read back, or empty when the connection must fail
    } cases[] = {{"CODEPAGE=cp1252\r\n", "Conceição"}, {"", "ConceiþÒo"}, {"codepage=cp9999\r\n", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        kavim::test::writeIni(dir.path(), "[DATABASE]\r\nDIRETORIO=" + db.toUtf8() +
                                              "\r\n[FIRMA]\r\nPATH=" + dir.file("ERP").toUtf8() + "\r\n" + c.setting);
        Tsdm1 dm(dir.path());
        ASSERT_TRUE(dm.DataModuleCreate());
        kavim::shareddata::registerDbfEngine();
        if (!c.name) {
            EXPECT_FALSE(dm.conDBFlocal.connect());
            EXPECT_TRUE(dm.conDBFlocal.lastError().contains("cp9999")) << dm.conDBFlocal.lastError().toStdString();
            continue;
        }
        ASSERT_TRUE(dm.conDBFlocal.connect()) << dm.conDBFlocal.lastError().toStdString();
        QSqlQuery q(dm.conDBFlocal.database());
        ASSERT_TRUE(q.exec("select nome_cli from clientes") && q.next());
        EXPECT_EQ(q.value(0).toString(), QString::fromUtf8(c.name));
        // The query is finished and the connection closed before the next case rewrites the ini
        // and builds a fresh module.
        q.finish();
        dm.conDBFlocal.disconnect();
    }
}
