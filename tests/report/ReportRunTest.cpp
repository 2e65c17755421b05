// The shared report run: its steps in order, the no-records stop, page choice, and the
// batch-mode export that replaces the preview.

#include "ReportFixtures.h"

#include "TestSupport.h"
#include "framework/batch/BatchMode.h"
#include "framework/reportrun/ReportRun.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kavim;
using namespace kavim::report;
using namespace kavim::test;

namespace {

// Two pages, each with one MasterData band over Dados, whose texts differ only in their first
// word, so the exported text shows which page was run; both texts need the variable empresa, which
// only setVariables supplies.
const char *kTwoLayouts = R"({"report": "frxReport1", "datasets": ["Dados"], "pages": [
  {"name": "Page1", "bands": [{"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
    "objects": [{"type": "text", "name": "L1", "rect": [0,0,300,20], "text": "Analítico [Dados.\"COD\"] [empresa]"}]}]},
  {"name": "Page2", "bands": [{"type": "MasterData", "name": "MasterData2", "top": 0, "height": 20, "dataset": "Dados",
    "objects": [{"type": "text", "name": "L2", "rect": [0,0,300,20], "text": "Sintético [Dados.\"COD\"] [empresa]"}]}]}]})";

class ReportRunTest : public ::testing::Test {
protected:
    // Sets the batch options (positional argument "18" and an export request of the given format
    // and file), then clears the run state so that wasReportWritten and exitStatus read only this
    // test's run; it must be called before reportrun::run.
    void batchExport(const QString &format, const QString &file)
    {
        batch::Options o;
        o.positional = {QStringLiteral("18")};
        o.exportRequest = batch::ExportRequest{format, file};
        batch::configure(o);
        batch::resetRunState();
    }
    // Puts back the default options and clears the run state, so one test's export request does
    // not carry over to the later tests of the same process.
    void TearDown() override
    {
        batch::configure(batch::Options());
        batch::resetRunState();
    }
};

TEST_F(ReportRunTest, BatchRunWritesTheChosenLayout)
{
    ScratchDir dir;
    const QString out = dir.file(QStringLiteral("r.txt"));
    batchExport(QStringLiteral("txt"), out);
    auto ds = makeDataset({QStringLiteral("COD:int")}, {{7}, {8}});
    Report report(parseTemplate(kTwoLayouts, QStringLiteral("t.json")));
    report.bindDataset(QStringLiteral("Dados"), ds.get());
    QStringList steps;
    reportrun::ReportRun run;
    run.report = &report;
    // Each callback appends its step, so steps records the order in which run calls them; "none"
    // must not appear, because the dataset has rows.
    run.validate = [&] {
        steps << QStringLiteral("validate");
        return true;
    };
    run.load = [&] {
        steps << QStringLiteral("load");
        return true;
    };
    run.hasRecords = [&] {
        steps << QStringLiteral("records");
        return !ds->isEmpty();
    };
    run.noRecords = [&] { steps << QStringLiteral("none"); };
    run.setVariables = [&](Report &r) {
        steps << QStringLiteral("variables");
        r.setVariableText(QStringLiteral("empresa"), QStringLiteral("Pneus D'Oeste"));
    };
    // Page 2 chooses Page2's layout, so each line reads "Sintético"; with hidePageAfterRun the
    // chosen page is hidden again afterwards, which is why both pages read as hidden at the end.
    run.page = 2;
    run.hidePageAfterRun = true;
    EXPECT_EQ(reportrun::run(run, nullptr), reportrun::RunResult::Exported);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("validate"), QStringLiteral("load"), QStringLiteral("records"),
                                  QStringLiteral("variables")}));
    EXPECT_TRUE(batch::wasReportWritten());
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The two records 7 and 8 give two lines, each with empresa filled in and ending in CRLF.
    EXPECT_EQ(f.readAll(),
              QByteArray("Sint\xe9tico 7 Pneus D'Oeste\r\nSint\xe9tico 8 Pneus D'Oeste\r\n")); // Windows-1252
    EXPECT_FALSE(report.isPageVisible(1));
    EXPECT_FALSE(report.isPageVisible(2)); // hidden again after the run
}

TEST_F(ReportRunTest, StopsBeforeTheTemplateWhenThereAreNoRecordsOrTheFiltersFail)
{
    ScratchDir dir;
    const QString out = dir.file(QStringLiteral("r.pdf"));
    batchExport(QStringLiteral("pdf"), out);
    auto empty = makeDataset({QStringLiteral("COD:int")}, {});
    Report report(parseTemplate(kTwoLayouts, QStringLiteral("t.json")));
    report.bindDataset(QStringLiteral("Dados"), empty.get());
    bool told = false, varsSet = false;
    reportrun::ReportRun run;
    run.report = &report;
    // validate and load are left unset, yet the run still reaches hasRecords and then noRecords,
    // as told becoming true shows.
    run.hasRecords = [&] { return !empty->isEmpty(); };
    run.noRecords = [&] { told = true; };
    run.setVariables = [&](Report &) { varsSet = true; };
    EXPECT_EQ(reportrun::run(run, nullptr), reportrun::RunResult::NoRecords);
    EXPECT_TRUE(told);
    EXPECT_FALSE(varsSet);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(batch::wasReportWritten());

    // A validate that returns false ends the run with Stopped before hasRecords is asked, so
    // noRecords is not called and told stays false.
    run.validate = [] { return false; };
    told = false;
    EXPECT_EQ(reportrun::run(run, nullptr), reportrun::RunResult::Stopped);
    EXPECT_FALSE(told);
}

TEST_F(ReportRunTest, PreparationErrorIsReportedAndNothingWritten)
{
    ScratchDir dir;
    const QString out = dir.file(QStringLiteral("r.csv"));
    batchExport(QStringLiteral("csv"), out);
    // The dataset has only OUTRO while both pages print Dados."COD", so preparation fails and the
    // error written to stderr names the field.
    auto ds = makeDataset({QStringLiteral("OUTRO:int")}, {{1}});
    Report report(parseTemplate(kTwoLayouts, QStringLiteral("t.json")));
    report.bindDataset(QStringLiteral("Dados"), ds.get());
    reportrun::ReportRun run;
    run.report = &report;
    run.hasRecords = [] { return true; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(reportrun::run(run, nullptr), reportrun::RunResult::Failed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"COD\""), std::string::npos) << err;
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(batch::exitStatus(), 1); // a failure, not the window's "no records" ending
}

// --export prn writes the dot-matrix printer's bytes: the initialisation string the window set,
// the field at its line and column, a form feed after the page.
TEST_F(ReportRunTest, BatchPrnExportWritesThePrinterBytes)
{
    ScratchDir dir;
    const QString out = dir.file(QStringLiteral("etiquetas.prn"));
    batchExport(QStringLiteral("prn"), out);
    auto ds = makeDataset({QStringLiteral("COD:int")}, {{7}});
    Report report(parseTemplate(R"({"report": "fImpMat", "datasets": ["Dados"], "dotMatrix": {"init": ""}, "pages": [
        {"name": "Page1", "size": [80, 66], "margins": [2, 1, 0, 0], "bands": [{"type": "MasterData", "name": "MasterData1",
         "top": 0, "height": 3, "dataset": "Dados", "objects": [{"name": "Cod", "cell": [2, 4, 5], "field": "Dados.\"COD\""}]}]}]})",
                                QStringLiteral("m.json")));
    report.bindDataset(QStringLiteral("Dados"), ds.get());
    // The printer's initialisation bytes are set from code after parsing and are expected at the
    // very start of the file.
    report.setPrinterInit(QByteArray("\x1b\x43\x21\x1b\x12", 5));
    reportrun::ReportRun run;
    run.report = &report;
    run.hasRecords = [] { return true; };
    EXPECT_EQ(reportrun::run(run, nullptr), reportrun::RunResult::Exported);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The length adds up to 5 initialisation bytes, 4 bytes for two CRLF, 6 for the padded field
    // and 1 form feed.
    EXPECT_EQ(f.readAll(), QByteArray("\x1b\x43\x21\x1b\x12\r\n\r\n     7\f", 5 + 4 + 6 + 1));
}

} // namespace
