#include "ReportRun.h"

#include "framework/batch/BatchMode.h"
#include "framework/messages/DialogGateway.h"
#include "framework/messages/Messages.h"
#include "framework/messages/WaitWindow.h"
#include "platform/firebird/FirebirdDriver.h"
#include "framework/errors/ErrorReport.h"
#include "platform/report/Export.h"
#include "platform/report/Interruption.h"
#include "platform/report/Preview.h"
#include "platform/report/Print.h"

#include <QApplication>

#include <cstdio>

namespace kavim::reportrun {

namespace {

// Hides the wait text however the run ends.
struct WaitText {
    bool shown = false;
    explicit WaitText(const QString &text)
    {
        if (!text.isEmpty()) {
            exibeAguarde(text, true);
            shown = true;
        }
    }
    ~WaitText()
    {
        if (shown)
            exibeAguarde(QString(), false);
    }
    void hide()
    {
        if (shown)
            exibeAguarde(QString(), false);
        shown = false;
    }
};

std::function<bool(QString *)> &reconnectHook()
{
    static std::function<bool(QString *)> hook;
    return hook;
}

std::function<bool()> &connectedHook()
{
    static std::function<bool()> hook;
    return hook;
}

// Every failure of a run ends a batch run with 1, whoever showed its message.
void noteFailed()
{
    kavim::batch::noteFailure();
}

void reportPreparationError(const QString &message)
{
    exibeMensagem(message, tmErro);
    noteFailed();
}

// A run ended by a stop request (a signal, the system's shutdown) says so in batch mode.
RunResult interrupted()
{
    kavim::batch::noteInterrupted();
    if (kavim::batch::isBatch())
        std::fprintf(stderr, "KavimRel: %s\n", qPrintable(report::interruptedText()));
    return RunResult::Interrupted;
}

enum class LoadOutcome { Loaded, Stopped, Failed, Interrupted };

// One reading of the rows: the window's load, with every fault it met, thrown or not.
struct LoadAttempt {
    LoadOutcome outcome = LoadOutcome::Loaded;
    QString message;      // the fault's message (Failed)
    bool lost = false;    // the connection to the database was lost
    bool told = false;    // the window has already shown a message about it
};

LoadAttempt loadOnce(const ReportRun &job)
{
    LoadAttempt a;
    const quint64 faultsBefore = firebird::readFaultCount();
    const int dialogsBefore = kavim::messages::dialogCount();
    try {
        if (job.load && !job.load())
            a.outcome = LoadOutcome::Stopped;
    } catch (const report::InterruptedError &) {
        a.outcome = LoadOutcome::Interrupted;
        return a;
    } catch (const errors::DatabaseError &e) {
        a.outcome = LoadOutcome::Failed;
        a.message = e.text();
    } catch (const std::exception &e) {
        a.outcome = LoadOutcome::Failed;
        a.message = QString::fromUtf8(e.what());
    }
    if (report::interruptionRequested()) {
        a.outcome = LoadOutcome::Interrupted;
        return a;
    }
    // A fault that a loop of the window took for the end of its rows, or that a hook caught.
    if (firebird::readFaultCount() != faultsBefore) {
        const QSqlError fault = firebird::lastReadFault();
        a.lost = firebird::isConnectionLost(fault);
        if (a.outcome != LoadOutcome::Failed) {
            a.outcome = LoadOutcome::Failed;
            a.message = errors::driverErrorText(fault);
        }
    }
    a.told = kavim::messages::dialogCount() != dialogsBefore;
    return a;
}

void noteFontSubstitutions(const QStringList &warnings)
{
    // A substituted font is reported, never silent: on standard error in batch mode.
    for (const QString &w : warnings)
        std::fprintf(stderr, "Aviso: %s\n", qPrintable(w));
}

} // namespace

void setReconnect(std::function<bool(QString *)> reconnect, std::function<bool()> connected)
{
    reconnectHook() = std::move(reconnect);
    connectedHook() = std::move(connected);
}

QString exportPrepared(report::Report &report, const QString &format, const QString &path)
{
    if (!report::exportFormats().contains(format.toLower()))
        return QStringLiteral("Exportação \"%1\" ainda não disponível (disponíveis: %2)")
            .arg(format, report::exportFormats().join(QStringLiteral(", ")));
    try {
        // Prepared in steps, so that a stop request ends a long preparation between them.
        auto preparation = report.begin();
        while (!preparation->step(2000)) {
            if (report::interruptionRequested()) {
                preparation->cancel();
                return report::interruptedText();
            }
        }
        const report::PreparedReport prepared = preparation->takeResult();
        noteFontSubstitutions(prepared.warnings);
        QString error;
        if (!report::exportReport(prepared, format, path, &error))
            return error.isEmpty() ? QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(path) : error;
        return QString();
    } catch (const report::ReportError &e) {
        return e.message();
    } catch (const report::TemplateError &e) {
        return e.message();
    }
}

RunResult run(const ReportRun &job, QWidget *parent)
{
    if (!job.report)
        return RunResult::Failed;
    report::Report &report = *job.report;
    if (job.validate && !job.validate())
        return RunResult::Stopped;
    WaitText wait(job.waitText);
    LoadAttempt load = loadOnce(job);
    const bool closed = connectedHook() && !connectedHook()();
    if (load.outcome == LoadOutcome::Failed && (load.lost || closed) && reconnectHook()) {
        // The server was restarted or the network came back: one new connection, one new
        // reading; a second fault is reported as it is.
        QString why;
        if (reconnectHook()(&why))
            load = loadOnce(job);
    }
    switch (load.outcome) {
    case LoadOutcome::Loaded:
        break;
    case LoadOutcome::Stopped:
        return RunResult::Stopped;
    case LoadOutcome::Interrupted:
        wait.hide();
        return interrupted();
    case LoadOutcome::Failed:
        wait.hide();
        if (load.told)
            noteFailed();
        else
            reportPreparationError(load.message);
        return RunResult::Failed;
    }
    if (job.hasRecords && !job.hasRecords()) {
        wait.hide();
        if (job.noRecords)
            job.noRecords();
        return RunResult::NoRecords;
    }
    try {
        if (job.setVariables)
            job.setVariables(report);
        if (job.page > 0)
            for (int p = 1; p <= report.pageCount(); ++p)
                report.setPageVisible(p, p == job.page);
    } catch (const report::ReportError &e) {
        wait.hide();
        reportPreparationError(e.message());
        return RunResult::Failed;
    }
    struct RestorePage {
        const ReportRun &s;
        ~RestorePage()
        {
            if (s.hidePageAfterRun && s.page > 0 && s.page <= s.report->pageCount())
                s.report->setPageVisible(s.page, false);
        }
    } restore{job};

    // Batch mode: write the export instead of showing or printing; a button pressed with
    // --click that leads to a report needs the --export file.
    if (kavim::batch::isBatch() && !kavim::batch::exportRequest()) {
        wait.hide();
        kavim::batch::reportWithoutExport();
        return RunResult::Failed;
    }
    if (const auto request = kavim::batch::exportRequest()) {
        const QString error = exportPrepared(report, request->format, request->file);
        wait.hide();
        if (!error.isEmpty()) {
            if (report::interruptionRequested())
                return interrupted();
            reportPreparationError(error);
            return RunResult::Failed;
        }
        kavim::batch::reportWritten();
        return RunResult::Exported;
    }

    if (job.output != Output::Preview) {
        report::PreparedReport prepared;
        try {
            prepared = report.prepare();
        } catch (const report::ReportError &e) {
            wait.hide();
            reportPreparationError(e.message());
            return RunResult::Failed;
        }
        wait.hide();
        const bool dialog = job.output == Output::Print && report.showPrintDialog();
        QString error;
        const auto outcome = report.printHandler() ? report.printHandler()(prepared, dialog, parent, &error)
                                                   : report::printReport(prepared, dialog, parent, &error);
        if (outcome == report::PrintOutcome::Failed) {
            exibeMensagem(error, tmErro);
            noteFailed();
            return RunResult::Failed;
        }
        return outcome == report::PrintOutcome::Printed ? RunResult::Printed : RunResult::Stopped;
    }

    // The preview: the first steps run before it opens, so that an error of the template
    // or of the data is reported without a preview.
    std::unique_ptr<report::Preparation> preparation;
    try {
        preparation = report.begin();
        preparation->step(200);
    } catch (const report::ReportError &e) {
        wait.hide();
        reportPreparationError(e.message());
        return RunResult::Failed;
    }
    wait.hide();
    report::PreviewDialog preview(report, std::move(preparation), parent);
    kavim::messages::execDialog(preview, preview.windowTitle(), report.reportTemplate().name);
    return RunResult::Shown;
}

} // namespace kavim::reportrun
