/*
 * Prints a prepared report through QPrinter. printReport rejects a report with no pages and sends
 * dot-matrix reports to printDotMatrix. Otherwise it uses the given printer, or a high-resolution
 * one named after the template's printer when the system knows that name. It can run the print
 * dialog to pick a range, then calls paintOnPrinter. paintOnPrinter paints each page of the range
 * through one PageRenderer and changes the page layout only where a page's size differs from the
 * page before. Failures come back as false or Failed, with a message in the optional error string.
 */
#include "Print.h"

#include "DotMatrix.h"
#include "Fonts.h"
#include "Render.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <memory>

namespace kavim::report {

namespace {
// The size is always given upright and the orientation says how it is turned. For example, a
// 297×210 mm page is wide, so it becomes landscape on a 210×297 size.
void layoutFor(QPrinter &printer, const PPage &page)
{
    // A page size is kept upright: a page wider than high is that size turned.
    const bool wide = page.widthMm > page.heightMm;
    printer.setPageOrientation(wide ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QSizeF(std::min(page.widthMm, page.heightMm), std::max(page.widthMm, page.heightMm)),
                                  QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    // Zero margins and a full page put the painter's origin at the paper's corner, so report
    // coordinates land where the page placed them.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setFullPage(true);
}
} // namespace

bool paintOnPrinter(const PreparedReport &report, QPrinter &printer, int from, int to, QString *error)
{
    fonts::ensureLoaded();
    // Clamps the range: from goes into [0, last] and to into [from, last]. With 10 pages, from 3
    // and to 50 become 3 and 9, and a `to` below `from` becomes `from`.
    from = qBound(0, from, report.pageCount() - 1);
    to = qBound(from, to, report.pageCount() - 1);
    // The first page's layout is set before begin(). Each later size change goes through layoutFor
    // before newPage().
    layoutFor(printer, report.pages[from]);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("Não foi possível iniciar a impressão em \"%1\"").arg(printer.printerName());
        return false;
    }
    PageRenderer renderer(report);
    RenderOptions opts;
    opts.output = true;
    const double dpi = printer.resolution();
    for (int i = from; i <= to; ++i) {
        if (i > from) {
            const PPage &a = report.pages[i - 1], &b = report.pages[i];
            if (a.widthMm != b.widthMm || a.heightMm != b.heightMm)
                layoutFor(printer, b);
            if (!printer.newPage()) {
                if (error)
                    *error = QStringLiteral("Erro da impressora na página %1").arg(i + 1);
                painter.end();
                return false;
            }
        }
        painter.save();
        // The renderer works in 1/96-inch units, so scaling by dpi/96 maps them to device pixels.
        // At 1200 dpi the factor is 12.5. The dpi is also passed on so fonts are sized for the
        // device.
        painter.scale(dpi / 96.0, dpi / 96.0);
        renderer.paint(painter, i, dpi, opts);
        painter.restore();
    }
    // Errors the printer reports only while finishing the job are caught here, after all pages are
    // painted.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("Erro da impressora \"%1\"").arg(printer.printerName());
        return false;
    }
    return true;
}

PrintOutcome printReport(const PreparedReport &report, bool showDialog, QWidget *parent, QString *error,
                         QPrinter *given)
{
    if (report.pageCount() == 0) {
        if (error)
            *error = QStringLiteral("O relatório não tem páginas");
        return PrintOutcome::Failed;
    }
    if (report.dotMatrix) // the printer's own commands, not painted pages
        return printDotMatrix(report, showDialog, parent, error);
    std::unique_ptr<QPrinter> own;
    QPrinter *printer = given;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
        // An unknown template printer name leaves QPrinter's default printer in place.
        if (!report.printer.isEmpty()) {
            const QPrinterInfo info = QPrinterInfo::printerInfo(report.printer);
            if (!info.isNull())
                printer->setPrinterName(info.printerName());
        }
    }
    printer->setDocName(report.title);
    int from = 0, to = report.pageCount() - 1;
    if (showDialog) {
        QPrintDialog dialog(printer, parent);
        dialog.setMinMax(1, report.pageCount());
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return PrintOutcome::Cancelled;
        if (printer->printRange() == QPrinter::PageRange) {
            from = printer->fromPage() - 1;
            to = printer->toPage() - 1;
        }
    } else if (printer->outputFormat() == QPrinter::NativeFormat && QPrinterInfo::availablePrinters().isEmpty()) {
        if (error)
            *error = QStringLiteral("Nenhuma impressora instalada");
        return PrintOutcome::Failed;
    }
    return paintOnPrinter(report, *printer, from, to, error) ? PrintOutcome::Printed : PrintOutcome::Failed;
}

} // namespace kavim::report
