#pragma once
// How labels reach the printer: straight to a CUPS queue without a dialog, the queue being the
// one last chosen for that kind of label on this workstation (else the default queue), each
// label placed by the template in millimetres and moved by the queue's own offset (kept in the
// program's settings, so that a printer that shifts the sticker is calibrated without touching
// the templates). Graphic labels go as a PDF job, dot-matrix ones as their printer's bytes.
//
// Settings (the user's KavimRel.ini of this workstation):
//   [Etiquetas]     Impressora<Kind>=QUEUE        the queue last chosen for that label kind
//   [Deslocamento]  <QUEUE>\HorizontalMm=1.5       moves every label of that queue right (mm)
//                   <QUEUE>\VerticalMm=-0.8        and down (negative: left, up)

#include "platform/report/Prepared.h"
#include "platform/report/Print.h"

#include <QPointF>
#include <QString>

class QWidget;

namespace kavim::report {
class Report;
}

namespace kavim::labels {

// The queue last chosen for a label kind ("ExameFinal", "Raspa", "Coleta"); empty: the default.
QString labelPrinter(const QString &kind);
void setLabelPrinter(const QString &kind, const QString &queue);

// The offset of a queue in millimetres (x right, y down); 0, 0 when none is kept.
QPointF printerOffsetMm(const QString &queue);
void setPrinterOffsetMm(const QString &queue, const QPointF &offset);

// The pages moved by `offsetMm` (every item; the paper stays as it is).
report::PreparedReport shifted(const report::PreparedReport &labels, const QPointF &offsetMm);

// Prints labels of `kind`. Without the dialog: to the kind's queue (else the default one),
// no question asked. With it (reprints from the preview): the dialog offers the kind's queue
// and the choice is kept for the kind; "print to file" writes the pages as they are.
// Failed with a message when the queue is missing, stopped or refuses the job.
report::PrintOutcome printLabels(const report::PreparedReport &labels, const QString &kind, bool showDialog,
                                 QWidget *parent, QString *error);

// Makes `report` print its labels this way (its preview's print button and direct prints).
// `direct`: never a dialog (the window is hidden).
void useLabelPrinting(report::Report &report, const QString &kind, bool direct);

} // namespace kavim::labels
