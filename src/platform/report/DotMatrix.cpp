/*
 * Turns the text items of prepared pages into printer runs, sorts them by line and position, and
 * writes them as one byte stream with line feeds, blank or absolute-position moves, style switches
 * and a form feed per page. The same stream is written to a file for the prn export or sent as one
 * job to a CUPS queue. The CUPS functions are resolved once, on first use, into a shared table
 * that printJob and defaultPrinter both read, each checking its error text before any call.
 * printDotMatrix ties these together: it picks the queue and page range, builds the stream and
 * sends it, and stores the chosen queue in the user's settings only after a dialog-driven raw
 * print succeeds.
 */
#include "DotMatrix.h"

#include "LibraryOnDemand.h"
#include "OutputFile.h"
#include "Template.h"
#include "platform/dbf/CodePage.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

#include <cups/cups.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavim::report {

namespace {

// The escape byte that opens the absolute-position command written between runs.
constexpr char ESC = 0x1b;

// One line of one text item placed on the printer's grid; pageRuns splits a multi-line item into
// one Run per line.
struct Run {
    int line;         // printer line from the top of the form, from 0
    // Each whole character column counts as 12 of these units, which is what lets dotMatrixStream
    // fill most gaps with plain blanks.
    int pos;          // from the left edge, in 1/120 inch
    quint8 styles;    // CharStyle bits
    QByteArray bytes; // the text in the printer's code page
};

// Looked up by name on the first call only; the static pointer is then shared by encodeLine and
// printableLine.
const dbf::CodePage &printerCodePage()
{
    static const dbf::CodePage *cp850 = dbf::CodePage::byName(u"cp850");
    return *cp850;
}

// Trailing blanks are dropped first, so a run carries no padding that would push the head further
// right. A line of only printable ASCII is copied byte for byte into a buffer of its own size. At
// the first control or non-ASCII character the whole line is redone through printableLine and the
// code page, so "Preço" takes the slow path while "Total 12" stays on the fast one.
QByteArray encodeLine(QStringView text)
{
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) { // plain ASCII, the common case, byte for byte
        const char16_t u = text[i].unicode();
        if (u < 0x20 || u >= 0x7f)
            return printerCodePage().encode(printableLine(text));
        out[i] = char(u);
    }
    return out;
}

// The switches go out in a fixed order, and styleOff undoes them in the reverse order, so the last
// mode switched on is the first switched off.
void styleOn(QByteArray &out, quint8 styles)
{
    if (styles & CharStyle::Condensed)
        out += '\x0f';
    if (styles & CharStyle::Bold)
        out += QByteArray("\x1b"
                          "E",
                          2);
    if (styles & CharStyle::Wide)
        out += QByteArray("\x1b"
                          "W\x01",
                          3);
}

void styleOff(QByteArray &out, quint8 styles)
{
    if (styles & CharStyle::Wide)
        out += QByteArray("\x1b"
                          "W\x00",
                          3);
    if (styles & CharStyle::Bold)
        out += QByteArray("\x1b"
                          "F",
                          2);
    if (styles & CharStyle::Condensed)
        out += '\x12';
}

// Only printable, non-empty text items count, and of their style only the three bits the stream
// can switch are kept. The item's y and x are rounded to a printer line and a character column
// using the report's unit constants, and the column is multiplied by 12 to give 1/120 inch. Each
// '\n'-separated part of the text goes one line lower. Parts that are blank after encoding, or
// that would land above the top or left of the left edge, are dropped.
std::vector<Run> pageRuns(const PreparedReport &report, const PPage &page)
{
    std::vector<Run> runs;
    for (const PItem &it : page.items) {
        if (it.kind != PKind::Text || it.length == 0 || (it.flags & PFlag::NotPrintable))
            continue;
        const quint8 styles =
            report.styles[it.style].fontFlags & (CharStyle::Bold | CharStyle::Condensed | CharStyle::Wide);
        const int line = qRound(it.y / kUnitsPerLine);
        const int pos = qRound(it.x / kUnitsPerColumn) * 12;
        int k = 0;
        for (QStringView text : report.text(it).split(u'\n')) {
            Run r{line + k++, pos, styles, encodeLine(text)};
            if (!r.bytes.trimmed().isEmpty() && r.line >= 0 && r.pos >= 0)
                runs.push_back(std::move(r));
        }
    }
    // The stable sort keeps runs that share a line and position in page order, so the later one
    // prints after the earlier.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run &a, const Run &b) { return a.line != b.line ? a.line < b.line : a.pos < b.pos; });
    return runs;
}

} // namespace

// A surrogate pair becomes a single '?', and C0 controls and DEL become blanks. The result is then
// encoded to the printer code page and decoded back, so whatever the code page cannot hold comes
// back as its substitute. This way the string shown in a preview is the one encodeLine later
// sends.
QString printableLine(QStringView line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (ch.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            out += u'?'; // one character beyond the 16-bit range
            ++i;
        } else if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) {
            out += u' '; // nothing in a text may become a printer command
        } else {
            out += ch;
        }
    }
    const QByteArray bytes = printerCodePage().encode(out);
    return printerCodePage().decode(bytes.constData(), size_t(bytes.size()));
}

// The init string is written once, before all pages. A negative `to`, or one past the end, is
// clamped to the last page, and a negative `from` to the first. With `from` after `to`, or a
// report with no pages, only the init string is returned.
QByteArray dotMatrixStream(const PreparedReport &report, int from, int to)
{
    QByteArray out = report.printerInit;
    if (to < 0 || to >= report.pageCount())
        to = report.pageCount() - 1;
    for (int p = qMax(0, from); p <= to; ++p) {
        // line is the printer line the head is on, and head is its horizontal place in 1/120 inch;
        // both start at 0 on each page.
        int line = 0, head = 0;
        for (const Run &r : pageRuns(report, report.pages[p])) {
            // A CR LF for each line moved down; head goes back to 0 because CR returns the
            // carriage to the left edge.
            for (; line < r.line; ++line) {
                out += "\r\n";
                head = 0;
            }
            if (head < r.pos) {
                const int gap = r.pos - head;
                // A whole-column gap is filled with blanks of 12 units each: head 24 and pos 96
                // give 6 blanks. head leaves the multiples of 12 only through the advance after a
                // text, whose pitch depends on its styles. In that case ESC $ sends the position
                // in 1/60 inch as a low and a high byte: pos 300 sends 150 as 150, 0.
                if (gap % 12 == 0) {
                    out += QByteArray(gap / 12, ' ');
                } else { // after a condensed text: ESC $ to the column, in 1/60 inch
                    const int n = r.pos / 2;
                    out += ESC;
                    out += '$';
                    out += char(n & 0xff);
                    out += char(n >> 8);
                }
                head = r.pos;
            }
            // A text that starts under the end of the one before (a double-width text
            // longer than its room) follows it instead of overprinting it.
            styleOn(out, r.styles);
            out += r.bytes;
            styleOff(out, r.styles);
            // The head advances by the text's bytes times the pitch of its styles in 1/120 inch,
            // so the next run on the line knows how far it still has to move.
            head += int(r.bytes.size()) * charPitch120(r.styles);
        }
        // A form feed ends every page in the range, even a page with no runs.
        out += '\f';
    }
    return out;
}

// Reports not flagged as dot-matrix and reports without pages are refused before the stream is
// built; writing the file and reporting its errors are left to writeWholeFile.
bool exportPrn(const PreparedReport &report, const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!report.dotMatrix)
        return fail(QStringLiteral("A exportação para impressora matricial (prn) vale só para relatórios matriciais"));
    if (report.pageCount() == 0)
        return fail(QStringLiteral("O relatório não tem páginas"));
    const QByteArray bytes = dotMatrixStream(report);
    return writeWholeFile(path, bytes, error);
}

namespace {

// libcups is loaded on the first raw job, not when the program starts: it brings its TLS,
// Kerberos and service-discovery libraries, which every start would otherwise pay for.
struct CupsApi {
    // Each pointer has the type of the libcups function of the same name, so calls through it are
    // type-checked the same way direct calls would be.
    decltype(&cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsCreateJob) createJob = nullptr;
    decltype(&cupsStartDocument) startDocument = nullptr;
    decltype(&cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&cupsFinishDocument) finishDocument = nullptr;
    decltype(&cupsCancelJob2) cancelJob = nullptr;
    decltype(&cupsLastError) lastError = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
    decltype(&cupsGetOption) getOption = nullptr;
    QString error; // why the library could not be used
};

// A function-local static, so the library is loaded and its symbols resolved once, on the first
// call, with thread-safe initialisation; later calls only return the table. A failed load is not
// retried, and its stored error stays for the rest of the run.
const CupsApi &cupsApi()
{
    static const CupsApi api = [] {
        CupsApi a;
        LibraryOnDemand lib(QStringLiteral("cups"), 2, QStringLiteral("impressão (libcups)"));
        lib.resolve(a.getNamedDest, "cupsGetNamedDest");
        lib.resolve(a.freeDests, "cupsFreeDests");
        lib.resolve(a.createJob, "cupsCreateJob");
        lib.resolve(a.startDocument, "cupsStartDocument");
        lib.resolve(a.writeRequestData, "cupsWriteRequestData");
        lib.resolve(a.finishDocument, "cupsFinishDocument");
        lib.resolve(a.cancelJob, "cupsCancelJob2");
        lib.resolve(a.lastError, "cupsLastError");
        lib.resolve(a.lastErrorString, "cupsLastErrorString");
        lib.resolve(a.getOption, "cupsGetOption");
        // This is read after all the resolves, so a missing library or symbol reaches callers as
        // one message, which they test before using any pointer.
        a.error = lib.error();
        return a;
    }();
    return api;
}

} // namespace

bool printRaw(const QByteArray &bytes, const QString &printer, const QString &jobTitle, QString *error)
{
    return printJob(bytes, printer, jobTitle, QByteArray(CUPS_FORMAT_RAW), error);
}

bool printJob(const QByteArray &bytes, const QString &printer, const QString &jobTitle, const QByteArray &format,
              QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const CupsApi &cups = cupsApi();
    if (!cups.error.isEmpty())
        return fail(cups.error);
    const QByteArray wanted = printer.toUtf8();
    // An empty name asks CUPS for the default destination. The unique_ptr frees the destination
    // through the resolved freeDests on every return below.
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t *)> dest(
        cups.getNamedDest(CUPS_HTTP_DEFAULT, printer.isEmpty() ? nullptr : wanted.constData(), nullptr),
        [](cups_dest_t *d) { cupsApi().freeDests(1, d); });
    auto cupsMessage = [&cups] { return QString::fromUtf8(cups.lastErrorString()); };
    // When no destination comes back, CUPS's last status separates a queue that is merely missing
    // (not found, or OK with nothing returned) from a failure to reach the scheduler, which is
    // reported with CUPS's own message.
    if (!dest) {
        const ipp_status_t status = cups.lastError();
        if (status != IPP_STATUS_OK && status != IPP_STATUS_ERROR_NOT_FOUND) // no scheduler, no access
            return fail(QStringLiteral("Impressora \"%1\": %2")
                            .arg(printer.isEmpty() ? QStringLiteral("padrão") : printer, cupsMessage()));
        if (printer.isEmpty())
            return fail(QStringLiteral("Nenhuma impressora padrão instalada"));
        return fail(QStringLiteral("Impressora \"%1\" não encontrada").arg(printer));
    }
    // From here on the name CUPS resolved is used, so the default queue is addressed and reported
    // by its real name.
    const QByteArray name = dest->name;
    const QString shown = QString::fromUtf8(name);
    // A stopped queue or one that refuses jobs would keep the job or lose it: said at once.
    if (const char *state = cups.getOption("printer-state", dest->num_options, dest->options);
        state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED)
        return fail(QStringLiteral("Impressora \"%1\" está parada").arg(shown));
    if (const char *accepting = cups.getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        accepting && QByteArray(accepting) == "false")
        return fail(QStringLiteral("Impressora \"%1\" não está aceitando trabalhos").arg(shown));
    const QByteArray title = jobTitle.isEmpty() ? QByteArray("KavimRel") : jobTitle.toUtf8();
    // createJob returns the new job's id; any id that is not above 0 is treated as a failure.
    const int job = cups.createJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
    if (job <= 0)
        return fail(QStringLiteral("Impressora \"%1\": %2").arg(shown, cupsMessage()));
    // The bytes are sent as one document, flagged as the last of the job, in a single write. If
    // either step fails, the message is read first, because the calls that follow may replace
    // CUPS's last error. The document is then closed and the job cancelled, so no partial job
    // stays queued.
    if (cups.startDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), format.constData(), 1) !=
            HTTP_STATUS_CONTINUE ||
        cups.writeRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        const QString why = cupsMessage();
        cups.finishDocument(CUPS_HTTP_DEFAULT, name.constData());
        cups.cancelJob(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return fail(QStringLiteral("Impressora \"%1\": %2").arg(shown, why));
    }
    // finishDocument gives the scheduler's answer for the whole job; only OK counts as printed.
    if (cups.finishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK)
        return fail(QStringLiteral("Impressora \"%1\": %2").arg(shown, cupsMessage()));
    return true;
}

// Returns an empty name both when libcups could not be loaded and when no default exists. The
// destination is freed by hand right away, since only its name is kept.
QString defaultPrinter()
{
    const CupsApi &cups = cupsApi();
    if (!cups.error.isEmpty())
        return {};
    cups_dest_t *dest = cups.getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    cups.freeDests(1, dest);
    return name;
}

namespace {
constexpr auto kPrinterKey = "Matricial/Impressora";
// An INI file in the user scope, with the same organisation and application name; each call opens
// a fresh QSettings object.
QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KavimRel"),
                     QStringLiteral("KavimRel"));
}
} // namespace

QString lastDotMatrixPrinter()
{
    return userSettings().value(QLatin1String(kPrinterKey)).toString();
}

// sync writes the choice to disk at once.
void setLastDotMatrixPrinter(const QString &printer)
{
    QSettings s = userSettings();
    s.setValue(QLatin1String(kPrinterKey), printer);
    s.sync();
}

// Without the dialog, the template's printer wins over the last choice; with the dialog, the last
// choice is offered first. An empty queue name reaches printRaw, which then uses the system's
// default queue.
PrintOutcome printDotMatrix(const PreparedReport &report, bool showDialog, QWidget *parent, QString *error)
{
    if (report.pageCount() == 0) {
        if (error)
            *error = QStringLiteral("O relatório não tem páginas");
        return PrintOutcome::Failed;
    }
    const QString last = lastDotMatrixPrinter();
    if (!showDialog) {
        const QString queue = !report.printer.isEmpty() ? report.printer : last;
        return printRaw(dotMatrixStream(report), queue, report.title, error) ? PrintOutcome::Printed
                                                                             : PrintOutcome::Failed;
    }
    QPrinter printer;
    const QString offered = !last.isEmpty() ? last : report.printer;
    if (!offered.isEmpty())
        printer.setPrinterName(offered);
    printer.setDocName(report.title);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, report.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return PrintOutcome::Cancelled;
    // The dialog's pages are 1-based; they become the 0-based, inclusive range that
    // dotMatrixStream takes, so pages 2 to 3 become 1 and 2.
    int from = 0, to = report.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    // A non-native output format means file output: the pages are painted on the QPrinter instead
    // of being sent raw, and the queue is not remembered.
    if (printer.outputFormat() != QPrinter::NativeFormat) // "print to file" in the dialog: a PDF of the pages
        return paintOnPrinter(report, printer, from, to, error) ? PrintOutcome::Printed : PrintOutcome::Failed;
    if (!printRaw(dotMatrixStream(report, from, to), printer.printerName(), report.title, error))
        return PrintOutcome::Failed;
    // The queue is stored only after a successful raw job, so a queue that failed is not offered
    // next time.
    setLastDotMatrixPrinter(printer.printerName());
    return PrintOutcome::Printed;
}

} // namespace kavim::report
