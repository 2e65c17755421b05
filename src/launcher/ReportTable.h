#pragma once
// The report numbers the host starts KavimRel with, and what each one opens.

#include <QString>

#include <span>

namespace kavim::launcher {

enum class ReportAction {
    Modal,       // created, shown as a modal dialog, released when it closes
    HiddenClick, // created hidden, its run button clicked once, destroyed (label printing)
    PriceTable,  // number 15: direct preview of one price table, or modal without a code
};

struct ReportEntry {
    int number;
    const char *windowClass; // the window's class name
    QString caption;         // the window's caption
    ReportAction action;
    const char *runButton; // objectName of the button that runs the report
    const char *param;     // value of sdm1->param for the label numbers, else nullptr
};

// All 49 numbers, in order.
std::span<const ReportEntry> reportTable();
// The entry of a number, or nullptr when the number is outside 1..49.
const ReportEntry *findReport(int number);

} // namespace kavim::launcher
