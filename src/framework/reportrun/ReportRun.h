#pragma once
// The report run every report window calls from its run button: validate the filters,
// show the wait text, read the data, stop with the window's own message when there are no
// records, set the report variables, choose the layout page, then show the preview (or
// prepare and print, for hidden label runs), and hide the wait text again.
// In batch mode (--export FORMAT:FILE) the prepared report is written to FILE instead of
// being shown or printed.

#include "platform/report/Report.h"

#include <QString>

#include <functional>

class QWidget;

namespace kavim::reportrun {

enum class Output {
    Preview,       // the modal preview (all report windows)
    Print,         // prepare then print, with the print dialog as the template says
    PrintNoDialog, // prepare then print without the dialog (hidden label runs)
};

struct ReportRun {
    report::Report *report = nullptr;
    // Checks the filters; shows its own message and returns false to stop.
    std::function<bool()> validate;
    // The wait text shown while the data is read (empty: the window shows none).
    QString waitText;
    // Builds the SQL, opens the datasets and runs the client-side steps. Returns false to stop
    // (it has shown its message). A database error may also be thrown as std::exception.
    std::function<bool()> load;
    // True when the main dataset holds records.
    std::function<bool()> hasRecords;
    // The window's no-records message (each window has its own text and kind).
    std::function<void()> noRecords;
    // Sets the report variables (empresa and the window's others).
    std::function<void(report::Report &)> setVariables;
    // The layout page to print (1, 2, ...): it is made visible and every other one hidden.
    // 0 leaves the pages as they are.
    int page = 0;
    // Hide the chosen page again after the run (some windows do).
    bool hidePageAfterRun = false;
    Output output = Output::Preview;
};

enum class RunResult {
    Shown, // the preview was shown and closed
    Printed,
    Exported, // batch mode: the export file was written
    Stopped,  // validation or loading stopped the run
    NoRecords,
    Failed,      // a database, preparation, print or export error (reported)
    Interrupted, // the program is being stopped (a signal, the system's shutdown): no report
};

// Runs the report; every message goes through the program's message dialogs.
// A fault while the rows are read stops the run with the database's message, also where a
// loop took it for the end of its rows; after a lost connection the production database is
// connected again once and the rows read again before the fault is reported.
RunResult run(const ReportRun &run, QWidget *parent);

// Connects the production database again after its connection was lost: a hook for the
// program's shared data (none: never). Returns false with the reason. `connected` tells whether
// the production connection is open: a run that fails while it is closed (a reconnect that
// failed earlier, the server still down then) connects again too, so the window recovers once
// the server is back.
void setReconnect(std::function<bool(QString *why)> reconnect, std::function<bool()> connected = {});

// Prepares `report` and writes it in `format` ("pdf", "txt", "csv", "fp") to `path`, all or
// nothing. Returns an empty string on success, else the message (report::interruptedText()
// when the program is being stopped: report::interruptionRequested() then says so).
QString exportPrepared(report::Report &report, const QString &format, const QString &path);

} // namespace kavim::reportrun
