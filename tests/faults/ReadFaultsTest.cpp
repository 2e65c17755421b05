// A fault while rows are read is never the end of the rows: the listing loader throws the
// database's message, and the report run stops with it (exit 1 in batch mode) even where a
// window's own loop took the fault for the end of its rows. Real fetch faults of the engine:
// a row whose value cannot be computed fails its fetch (division by zero in the 3rd row).
#include "TestSupport.h"

#include "framework/batch/BatchMode.h"
#include "framework/errors/ErrorReport.h"
#include "framework/reportrun/ReportRun.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/firebird/FirebirdDriver.h"
#include "platform/report/ClientDataset.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

namespace batch = kavim::batch;
namespace reportrun = kavim::reportrun;
using namespace kavim::report;

namespace {

const char *kTemplate = R"({"report": "frxFalha", "datasets": ["Dados"], "pages": [{"name": "Page1", "bands": [
    {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 16, "dataset": "Dados",
     "objects": [{"type": "text", "name": "V", "rect": [0, 0, 100, 16], "field": "Dados.\"V\""}]}]}]})";

class ReadFaults : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new kavim::test::ScratchDir;
        const QByteArray rows =
            "INSERT INTO OP_TPBORRA VALUES (1, 'A');\nINSERT INTO OP_TPBORRA VALUES (2, 'B');\n"
            "INSERT INTO OP_TPBORRA VALUES (3, 'C');\nINSERT INTO OP_TPBORRA VALUES (4, 'D');\nCOMMIT;\n";
        database = new QString(kavim::test::createProductionDbWithRows(folder->path(), rows));
    }
    static void TearDownTestSuite()
    {
        delete database;
        delete folder;
    }
    void SetUp() override
    {
        db = QSqlDatabase::addDatabase(kavim::firebird::createFirebirdDriver(), QStringLiteral("read-faults"));
        db.setDatabaseName(*database);
        db.setUserName(QStringLiteral("SYSDBA"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        batch::Options o;
        o.exportRequest = batch::ExportRequest{QStringLiteral("csv"), folder->file("saida.csv")};
        batch::configure(o);
    }
    void TearDown() override
    {
        batch::configure(batch::Options());
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("read-faults"));
    }
    // The rows fetched by `sql`; the 3rd (cod 3) cannot be computed when `failAt` is 3.
    QSqlQuery select(int failAt)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // (a test constant in the text: a parameter in the select list has no type to take)
        EXPECT_TRUE(q.exec(QStringLiteral("select 100 / (cod_borra - %1) as v from op_tpborra").arg(failAt)))
            << q.lastError().text().toStdString();
        return q;
    }

    static kavim::test::ScratchDir *folder;
    static QString *database;
    QSqlDatabase db;
};
kavim::test::ScratchDir *ReadFaults::folder = nullptr;
QString *ReadFaults::database = nullptr;

} // namespace

TEST_F(ReadFaults, TheListingLoaderThrowsTheDatabasesMessage)
{
    ClientDataset ds;
    QSqlQuery whole = select(0);
    kavim::reportwindow::loadDataset(whole, ds);
    EXPECT_EQ(ds.rowCount(), 4);
    for (int failAt : {1, 3}) { // before the first row, in the middle
        SCOPED_TRACE(failAt);
        QSqlQuery q = select(failAt);
        try {
            kavim::reportwindow::loadDataset(q, ds);
            ADD_FAILURE() << "a shortened dataset of " << ds.rowCount() << " rows passed for complete";
        } catch (const kavim::errors::DatabaseError &e) {
            EXPECT_NE(e.text().indexOf(QLatin1String("divide by zero"), 0, Qt::CaseInsensitive), -1)
                << e.text().toStdString();
        }
    }
}

// The run: a window's own loop that ignores the fault (a hook reading rows with next()) still
// stops the run with the database's message, a failure (1) and never "no records" (3).
TEST_F(ReadFaults, TheRunStopsWithTheFaultAWindowsLoopIgnored)
{
    struct Case {
        int failAt;
        int rowsBefore; // rows the loop got before the fault
    };
    for (const Case c : {Case{1, 0}, Case{3, 2}, Case{0, 4}}) {
        SCOPED_TRACE(c.failAt);
        batch::resetRunState();
        QFile::remove(folder->file("saida.csv"));
        ClientDataset ds;
        ds.addColumn(QStringLiteral("V"), QMetaType::Int);
        Report report(parseTemplate(kTemplate, QStringLiteral("falha.json")));
        report.bindDataset(QStringLiteral("Dados"), &ds);
        bool noRecordsShown = false;
        reportrun::ReportRun run;
        run.report = &report;
        run.load = [&] {
            QSqlQuery q = select(c.failAt);
            while (q.next()) // the fault ends this loop as the end of the rows would
                ds.appendRow({q.value(0)});
            return true;
        };
        run.hasRecords = [&] { return !ds.isEmpty(); };
        run.noRecords = [&] { noRecordsShown = true; };
        testing::internal::CaptureStderr();
        const reportrun::RunResult result = reportrun::run(run, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ds.rowCount(), c.rowsBefore);
        if (c.failAt == 0) {
            EXPECT_EQ(result, reportrun::RunResult::Exported) << err;
            EXPECT_EQ(batch::exitStatus(), batch::ExitReportWritten);
            continue;
        }
        EXPECT_EQ(result, reportrun::RunResult::Failed);
        EXPECT_FALSE(noRecordsShown);
        EXPECT_NE(err.find("divide by zero"), std::string::npos) << err;
        EXPECT_FALSE(QFile::exists(folder->file("saida.csv")));
        EXPECT_EQ(batch::exitStatus(), batch::ExitFailure);
    }
}
