#pragma once
// A report window described once, with named fields (C++20 designated initializers):
//
//   extern const ReportWindowDefinition relCadBorra = {
//       .number = 18,
//       .windowClass = "TFrmRelCadBorra",
//       .caption = "Relatório de Borracha",
//       .runButton = "btn1",
//       .templates = {{":/templates/RelCadBorra.json", "frxReport1"}},
//       .datasets = {{.name = "frxDBDataset1"}},
//       .filters = {CodeRange{.ini = "edtini", ...}},
//       .baseSql = " select tb.cod_borra,tb.desc_borra\n from op_tpborra tb\n where 1 = 1",
//       .noRecords = {"Nenhum Registro encontrado", NoRecordsKind::Warning},
//   };
//
// The registry (reports/Registry.cpp) lists every definition; the launcher's dispatch table reads
// number, class, caption, run button and launch kind from it. What a family does beyond the
// common run goes into the hooks; a window with controls of its own adds them in `layout`
// or `buttons`, or gives its own window class through `create`.

#include "framework/reportwindow/Filters.h"

#include <QStringList>

#include <functional>
#include <vector>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QWidget;

namespace kavim::report {
class Report;
}

namespace kavim::reportwindow {

class ReportWindow;
class SqlBuilder;
struct ReportWindowDefinition;

// How the run's no-records message is shown.
enum class NoRecordsKind {
    Warning,         // message box, warning
    Information,     // message box, information
    Confirmation,    // message box of the confirmation kind, OK button only
    Error,           // message box, error
    MessageWindow,   // the message window ("Kavim", Ok)
    StandardWarning, // the standard warning box ("Warning", OK)
    SimpleMessage,   // the simple message box (the program's name, OK)
    Silent,          // nothing is shown
};

struct NoRecords {
    const char *text = "";
    NoRecordsKind kind = NoRecordsKind::Warning;
};

// How the launcher opens the window of a number.
enum class Launch {
    Modal,       // shown as a modal dialog until it is closed
    HiddenClick, // created hidden, run once (direct print), destroyed
    PriceTable,  // modal, or hidden and run once when the command line gives a code
};

// A further number that opens the same window (the label windows serve several).
struct NumberEntry {
    int number;
    Launch launch = Launch::Modal;
    const char *param = nullptr;
};

struct TemplateEntry {
    const char *resource; // ":/templates/RelCadBorra.json"
    const char *name;     // component name in the window ("frxReport1")
};

// A query of the window, its client dataset, and the user name under which every template
// sees it. The first dataset is the run's main dataset (the no-records test reads it).
struct DatasetEntry {
    const char *name;                        // template dataset user name
    const char *query = "sql_dados";         // objectName of the query
    const char *clientDataset = "cds_dados"; // objectName of the client dataset
};

// What the host's command line gives the window.
struct LaunchContext {
    int number = 0;
    QStringList arguments;    // ARG2, ARG3, ARG4 as given (possibly fewer)
    bool directPrint = false; // a hidden run: prepare and print instead of the preview
    QString argument(int i) const { return arguments.value(i - 2); } // argument(2) = ARG2
};

struct Hooks {
    // After the filters' controls exist and are configured: the window's own handlers.
    std::function<void(ReportWindow &)> created = {};
    // More controls below the filter rows (custom layouts).
    std::function<void(ReportWindow &, QBoxLayout &root)> layout = {};
    // More buttons before the run button.
    std::function<void(ReportWindow &, QHBoxLayout &buttons)> buttons = {};
    // The window's own checks before the run; shows its message and returns false to stop.
    std::function<bool(ReportWindow &)> validate = {};
    // SQL built by the window itself instead of base + filters + closing line (dynamic SQL,
    // operation tables from a register). Returns false after showing its message.
    std::function<bool(ReportWindow &, SqlBuilder &)> buildSql = {};
    // Client-side steps after the main dataset is loaded (ERP crossing, computed columns,
    // further datasets, writing back). Returns false after showing its message. May throw.
    std::function<bool(ReportWindow &)> afterLoad = {};
    // Report variables beyond `empresa` and `periodo`.
    std::function<void(ReportWindow &, report::Report &)> variables = {};
    // Script handlers and script variables bound to the template before each run.
    std::function<void(ReportWindow &, report::Report &)> scripts = {};
    // The template (index into `templates`) of this run; default 0.
    std::function<int(ReportWindow &)> chooseTemplate = {};
    // The layout page of this run (1, 2, ...); 0 leaves the pages as they are.
    std::function<int(ReportWindow &)> page = {};
    // The window's own message for an error while its rows are read and completed (the
    // statement, the load, afterLoad); the run then stops. None: the run's error box.
    std::function<void(ReportWindow &, const QString &error)> loadFailed = {};
    // Whether this run shows the preview rather than printing (a check box of the window);
    // none: the preview, except for a direct print.
    std::function<bool(ReportWindow &)> preview = {};
};

struct ReportWindowDefinition {
    int number = 0;
    const char *windowClass = ""; // objectName and class-name string of the window
    const char *caption = "";     // window caption (UTF-8)
    const char *runButton = "btnVisualizar";
    Launch launch = Launch::Modal;
    const char *param = nullptr; // the value the label windows read as sdm1->param
    std::vector<NumberEntry> moreNumbers = {};
    std::vector<TemplateEntry> templates = {};
    std::vector<DatasetEntry> datasets = {};
    const char *lookupQuery = nullptr; // query the code filters and lookups use ("sqlPesquisa"); none: the main query
    const char *focus = nullptr;       // control focused when the window is first shown
    Filters filters = {};
    const char *baseSql = nullptr;    // lines separated by '\n'
    const char *closingSql = nullptr; // the ORDER BY line, or none
    NoRecords noRecords = {};
    bool companyVariable = true; // sets `empresa` to the company name
    bool periodVariable = false; // sets `periodo` to "<initial date> a <final date>" of the first date range
    const char *waitText = nullptr;
    bool hidePageAfterRun = false;
    int minimumWidth = 520;
    Hooks hooks = {};
    // A window class of its own (a subclass of ReportWindow); none: the kit's window.
    std::function<QDialog *(const ReportWindowDefinition &, const LaunchContext &, QWidget *parent)> create = {};
};

} // namespace kavim::reportwindow
