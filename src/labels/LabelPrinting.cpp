/*
 * Sends prepared label reports to a print queue, and keeps in the user's settings file the last
 * queue chosen for each label kind and a millimetre offset for each queue. printLabels is the
 * entry point. Without a dialog it sends to the kind's stored queue. With the dialog the user
 * picks a queue and a page range, and that queue is remembered. send turns the pages into a job:
 * raw bytes for dot-matrix reports, otherwise a PDF in a temporary folder, moved first by shifted
 * when the queue has an offset. useLabelPrinting installs printLabels as a report's print handler.
 */
#include "labels/LabelPrinting.h"

#include "platform/report/DotMatrix.h"
#include "platform/report/Export.h"
#include "platform/report/Report.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>

namespace kavim::labels {

namespace {

QSettings userSettings()
{
    // Every setting here goes to the same user-scope INI file, so queue choices and offsets belong
    // to this user on this workstation.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KavimRel"),
                     QStringLiteral("KavimRel"));
}

QString printerKey(const QString &kind)
{
    return QStringLiteral("Etiquetas/Impressora") + kind;
}

QString offsetKey(const QString &queue, const char *axis)
{
    // For example, queue "LAB1" and axis "VerticalMm" give the key "Deslocamento/LAB1/VerticalMm".
    return QStringLiteral("Deslocamento/") + queue + QLatin1Char('/') + QLatin1String(axis);
}

// The job: a dot-matrix label as its bytes (character cells cannot move by millimetres), any
// other as a PDF of the moved pages.
bool send(const report::PreparedReport &labels, const QString &queue, QString *error)
{
    if (labels.dotMatrix)
        return report::printRaw(report::dotMatrixStream(labels), queue, labels.title, error);
    // With no stored queue, the offset is looked up under the default printer's name, while the
    // job itself is still sent with the empty queue.
    const QString named = queue.isEmpty() ? report::defaultPrinter() : queue;
    const QPointF offset = printerOffsetMm(named);
    // The temporary folder and its PDF are removed when dir leaves scope, so the file is read into
    // memory before printJob is called.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("etiqueta.pdf"));
    if (!dir.isValid() || !report::exportPdf(offset.isNull() ? labels : shifted(labels, offset), pdf, error))
        return false;
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(pdf, f.errorString());
        return false;
    }
    return report::printJob(f.readAll(), queue, labels.title, QByteArrayLiteral("application/pdf"), error);
}

} // namespace

QString labelPrinter(const QString &kind)
{
    return userSettings().value(printerKey(kind)).toString();
}

void setLabelPrinter(const QString &kind, const QString &queue)
{
    QSettings s = userSettings();
    s.setValue(printerKey(kind), queue);
    s.sync();
}

QPointF printerOffsetMm(const QString &queue)
{
    if (queue.isEmpty())
        return {};
    const QSettings s = userSettings();
    bool okX = false, okY = false;
    // A comma is accepted as the decimal mark, so "1,5" reads as 1.5. A missing or unreadable
    // value gives 0 for that axis only.
    const double x = s.value(offsetKey(queue, "HorizontalMm")).toString().replace(u',', u'.').toDouble(&okX);
    const double y = s.value(offsetKey(queue, "VerticalMm")).toString().replace(u',', u'.').toDouble(&okY);
    return {okX ? x : 0.0, okY ? y : 0.0};
}

void setPrinterOffsetMm(const QString &queue, const QPointF &offset)
{
    QSettings s = userSettings();
    // Stored as text, matching the text parse in printerOffsetMm.
    s.setValue(offsetKey(queue, "HorizontalMm"), QString::number(offset.x()));
    s.setValue(offsetKey(queue, "VerticalMm"), QString::number(offset.y()));
    s.sync();
}

report::PreparedReport shifted(const report::PreparedReport &labels, const QPointF &offsetMm)
{
    report::PreparedReport out = labels;
    // Converts millimetres at 96 units per inch: 1.5 mm moves each item by 1.5 * 96 / 25.4, about
    // 5.67 units.
    const float dx = float(offsetMm.x() * 96.0 / 25.4), dy = float(offsetMm.y() * 96.0 / 25.4);
    for (report::PPage &page : out.pages)
        for (report::PItem &item : page.items) {
            item.x += dx;
            item.y += dy;
        }
    return out;
}

report::PrintOutcome printLabels(const report::PreparedReport &labels, const QString &kind, bool showDialog,
                                 QWidget *parent, QString *error)
{
    // An empty report fails before any queue lookup or dialog.
    if (labels.pageCount() == 0) {
        if (error)
            *error = QStringLiteral("O relatório não tem páginas");
        return report::PrintOutcome::Failed;
    }
    if (!showDialog)
        return send(labels, labelPrinter(kind), error) ? report::PrintOutcome::Printed : report::PrintOutcome::Failed;
    QPrinter printer;
    if (const QString last = labelPrinter(kind); !last.isEmpty())
        printer.setPrinterName(last);
    printer.setDocName(labels.title);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, labels.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return report::PrintOutcome::Cancelled;
    // The dialog numbers pages from 1, while from and to are inclusive 0-based indices. For
    // example, pages 2 to 3 of 5 give from 1 and to 2.
    int from = 0, to = labels.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    // This path skips send, so no offset is applied and no queue is remembered.
    if (printer.outputFormat() != QPrinter::NativeFormat) // "print to file": the pages as they are
        return report::paintOnPrinter(labels, printer, from, to, error) ? report::PrintOutcome::Printed
                                                                         : report::PrintOutcome::Failed;
    report::PreparedReport chosen = labels;
    // Only a partial range is copied out; when every page is chosen, the copy keeps them all.
    if (from > 0 || to < labels.pageCount() - 1) {
        chosen.pages.assign(labels.pages.begin() + from, labels.pages.begin() + to + 1);
    }
    if (!send(chosen, printer.printerName(), error))
        return report::PrintOutcome::Failed;
    // The queue is remembered only after the job was sent successfully.
    setLabelPrinter(kind, printer.printerName());
    return report::PrintOutcome::Printed;
}

void useLabelPrinting(report::Report &report, const QString &kind, bool direct)
{
    report.setPrintHandler([kind, direct](const report::PreparedReport &labels, bool showDialog, QWidget *parent,
                                          QString *error) {
        // With direct set, no dialog is shown even when the preview's print button asks for one.
        return printLabels(labels, kind, showDialog && !direct, parent, error);
    });
}

} // namespace kavim::labels
