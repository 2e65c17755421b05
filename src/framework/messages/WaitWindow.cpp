/*
 * Keeps at most one wait window through g_aguarde, which exibeAguarde creates on a non-empty text
 * and closes and deletes on an empty one. The window refuses close requests unless exibeAguarde
 * has set m_closing first. While the timer runs, tmr1Timer steps the progress bar and pumps events
 * so the window repaints during long work. The cancel button only raises CancelaProcesso, and
 * exibeAguarde hides it every time it shows the window.
 */
#include "framework/messages/WaitWindow.h"

#include "framework/messages/TeBitBtn2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVersionNumber>

namespace {
TfrmAguarde *g_aguarde = nullptr;

QString programName()
{
    // The executable's file name without its extension.
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // For example, "report.exe" becomes "report". If the name ends up empty, the application name
    // is used instead.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return name;
}
} // namespace

QString versaoArquivo(const QString &arquivo)
{
    // Our executables carry their version in the application version (there are no version
    // resources on this platform); any other file has none.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Paths are compared in canonical form, so a relative or symlinked path to the running
    // executable still matches.
    if (arquivo.isEmpty() || QFileInfo(arquivo).canonicalFilePath() != self)
        return {};
    const QVersionNumber v = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (v.isNull())
        return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v.segmentAt(0))
        .arg(v.segmentCount() > 1 ? v.segmentAt(1) : 0)
        .arg(v.segmentCount() > 2 ? v.segmentAt(2) : 0)
        .arg(v.segmentCount() > 3 ? v.segmentAt(3) : 0);
}

TfrmAguarde::TfrmAguarde(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAguarde"));
    setWindowTitle(QStringLiteral("Aguarde"));
    resize(554, 260);

    lblAguarde = new QLabel(QStringLiteral("Aguarde . . . "), this);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(33);
    lblAguarde->setFont(f);
    lblAguarde->setAlignment(Qt::AlignCenter);
    lblAguarde->setWordWrap(true);
    lblAguarde->setGeometry(8, 8, 538, 150);

    lblVersao = new QLabel(this);
    lblVersao->setObjectName(QStringLiteral("lblVersao"));
    lblVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblVersao->setGeometry(300, 162, 246, 18);

    progres = new QProgressBar(this);
    progres->setObjectName(QStringLiteral("progres"));
    progres->setRange(0, 100);
    progres->setValue(0);
    progres->setTextVisible(true);
    progres->setGeometry(8, 184, 538, 22);

    btnCancelar = new TeBitBtn2(TeBitBtn2::eCancelar, this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->move(232, 210);
    // The click only raises the flag. Work in progress has to poll CancelaProcesso to stop.
    connect(btnCancelar, &QPushButton::clicked, this, [this] { CancelaProcesso = true; });

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(3000);
    connect(tmr1, &QTimer::timeout, this, &TfrmAguarde::tmr1Timer);

    // Creation: the program to the front, version and program name.
    if (QWidget *w = QApplication::activeWindow())
        w->raise();
    lblVersao->setText(QStringLiteral("Versão: ") + versaoArquivo(QCoreApplication::applicationFilePath()));
    progres->setFormat(programName() + QStringLiteral(" AGUARDE..."));
    CancelaProcesso = false;

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TfrmAguarde::~TfrmAguarde()
{
    // The pointer is cleared only if this window is the registered one, so destroying some other
    // instance leaves it alone.
    if (g_aguarde == this)
        g_aguarde = nullptr;
}

TfrmAguarde *TfrmAguarde::atual()
{
    return g_aguarde;
}

void TfrmAguarde::tmr1Timer()
{
    // The timer is stopped before processEvents so no further timeout can re-enter this method
    // while events are pumped.
    tmr1->stop();
    repaint();
    // The QPointer becomes null if the window is deleted during processEvents, for example by
    // exibeAguarde with an empty text.
    QPointer<TfrmAguarde> self(this);
    QCoreApplication::processEvents();
    if (!self) // closed by what ran in between
        return;
    // The bar cycles 0, 10, …, 100 and then back to 0.
    if (progres->value() >= 100)
        progres->setValue(0);
    else
        progres->setValue(qMin(100, progres->value() + 10));
    // The timer restarts only while this window is still the registered one and is not closing.
    if (g_aguarde == this && !m_closing)
        tmr1->start();
}

void TfrmAguarde::closeEvent(QCloseEvent *event)
{
    // The user cannot close it; only exibeAguarde with an empty text does.
    if (!m_closing) {
        event->ignore();
        return;
    }
    tmr1->stop();
    QWidget::closeEvent(event);
}

void exibeAguarde(const QString &texto, bool timerLigado)
{
    if (texto.isEmpty()) {
        if (TfrmAguarde *w = g_aguarde) {
            // m_closing is set before close so closeEvent accepts the request. g_aguarde is
            // cleared before delete, so the destructor's check finds nothing to clear.
            w->m_closing = true;
            w->close();
            g_aguarde = nullptr;
            delete w;
        }
        return;
    }
    if (!g_aguarde)
        g_aguarde = new TfrmAguarde(nullptr);
    TfrmAguarde *w = g_aguarde;
    if (timerLigado)
        w->tmr1->start();
    else
        w->tmr1->stop();
    w->lblAguarde->setText(texto);
    w->btnCancelar->hide();
    w->show();
    // repaint draws at once, so the text appears even if the caller blocks the event loop right
    // after this call.
    w->repaint();
}
