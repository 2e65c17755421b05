#pragma once
// Printing a prepared report through QPrinter (CUPS): the template's printer or the system's
// default, with or without the print dialog.

#include "Prepared.h"

#include <QString>

class QPrinter;
class QWidget;

namespace kavim::report {

enum class PrintOutcome { Printed, Cancelled, Failed };

// Prints every page (or the range chosen in the dialog). `printer` may carry a page setup
// the user made; when null a printer for the template's printer name is used.
PrintOutcome printReport(const PreparedReport &report, bool showDialog, QWidget *parent, QString *error = nullptr,
                         QPrinter *printer = nullptr);

// Paints pages [from, to] (0-based) on a printer that is already set up.
bool paintOnPrinter(const PreparedReport &report, QPrinter &printer, int from, int to, QString *error = nullptr);

} // namespace kavim::report
