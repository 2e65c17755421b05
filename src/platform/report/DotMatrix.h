#pragma once
// Dot-matrix output: the prepared pages of a dot-matrix report as an ESC/P byte stream, and
// that stream sent raw to a CUPS queue.
//
// The stream: the report's printer initialisation string once, then each page from its top
// line: line feeds (CR LF) down to each printer line that holds text, blanks across to each
// text's column (ESC $ absolute positioning where blanks cannot reach it exactly, after a
// condensed text), the text in code page 850 (characters it lacks print as '?', control
// characters as blanks), and a form feed (FF) after the page. No graphic frames.
// Character styles, switched on before a text and off after it:
//   bold           ESC E / ESC F
//   condensed      SI (0F) / DC2 (12)
//   double width   ESC W 1 / ESC W 0
// The printer's code page is set on the printer (code page 850, the usual setting of
// dot-matrix printers in Brazil); the stream sends no code page command of its own.

#include "Prepared.h"
#include "Print.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace kavim::report {

// One line of text as the printer prints it: characters code page 850 lacks as '?' (one per
// character), control characters as blanks. Preparation applies it, so the preview shows it too.
QString printableLine(QStringView line);

// Pages [from, to] (0-based; -1 = to the last page) of a dot-matrix report as ESC/P bytes.
QByteArray dotMatrixStream(const PreparedReport &report, int from = 0, int to = -1);

// The "prn" export: the stream written to a file. Fails with a message for a report that is
// not a dot-matrix report.
bool exportPrn(const PreparedReport &report, const QString &path, QString *error = nullptr);

// Sends `bytes` as one raw job (no filtering) to the CUPS queue `printer` (empty = the
// system's default queue). False with CUPS's message when the queue is unknown or the job
// fails; true only when CUPS accepted the whole job.
bool printRaw(const QByteArray &bytes, const QString &printer, const QString &jobTitle, QString *error = nullptr);
// The same for a document of another MIME type ("application/pdf"), filtered by CUPS for the
// queue. A stopped queue, or one that refuses jobs, fails with its message before any job.
bool printJob(const QByteArray &bytes, const QString &printer, const QString &jobTitle, const QByteArray &format,
              QString *error = nullptr);

// The name of the system's default CUPS queue; empty when there is none.
QString defaultPrinter();

// The printer last chosen for dot-matrix reports, kept between runs in the user's settings.
QString lastDotMatrixPrinter();
void setLastDotMatrixPrinter(const QString &printer);

// Prints a dot-matrix report raw. With the print dialog the user chooses the queue (offered
// first the last queue chosen, else the template's printer) and a page range; the choice is
// kept ("print to file" there writes a PDF of the pages). Without it: the template's printer
// when it names one, else the last queue chosen, else the default queue.
PrintOutcome printDotMatrix(const PreparedReport &report, bool showDialog, QWidget *parent, QString *error = nullptr);

} // namespace kavim::report
