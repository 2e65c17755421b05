#pragma once
// The hidden main window: start-up, dispatch of the report number, shutdown timer.

#include "framework/batch/BatchMode.h"

#include <QStringList>
#include <QWidget>

class QTimer;
class QDialog;
class QAbstractButton;

namespace kavim::launcher {
struct ReportEntry;
}

class TfrmPrincipal : public QWidget {
    Q_OBJECT
public:
    // `arguments`: the positional arguments (report number, then up to three more).
    explicit TfrmPrincipal(const QStringList &arguments, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    // The start-up steps (shutdown marker, Kavim.ini, skin, company data, user control,
    // dispatch). Returns when the program should end, with its exit status.
    int FormCreate();

    // Applies a skin by name; an empty or unregistered name gives the native look.
    void SetColorScheme(const QString &skinName);

    // Dispatches a report number; returns the exit status.
    int dispatch(int number);

    // True once the shutdown marker or a stop signal has ended the run.
    bool shutdownRequested() const { return m_shutdown; }
    // A stop signal (SIGTERM, SIGINT, SIGHUP) ends the program as the shutdown marker does.
    void stopBySignal(int signal);
    // True when the program is to stop: asked by long work between pages or rows, which runs
    // no event loop (a signal received, the shutdown marker present).
    bool stopPending() const;

    QTimer *tmr1 = nullptr;

    static QString shutdownMarkerName() { return QStringLiteral("DESLIGA_KAVIM.QEL"); }

private:
    void tmr1Timer();
    bool shutdownMarkerExists() const;
    void requestShutdown();
    QString argument(int position) const; // 1-based; empty when absent
    int runWindow(const kavim::launcher::ReportEntry &entry, QDialog *window, bool modal);
    int runBatch(const kavim::launcher::ReportEntry &entry, QDialog *window, bool show);
    int pressRunButton(const kavim::launcher::ReportEntry &entry, QDialog *window);
    QAbstractButton *runButton(const kavim::launcher::ReportEntry &entry, QWidget *window) const;
    // The exit status of a run that the shutdown marker or a signal ended.
    int stoppedStatus() const;

    QStringList m_args;
    bool m_shutdown = false;
};

namespace kavim::launcher {

// The whole program after the application object exists: creates the shared data module
// and the main window and runs start-up. Returns the exit status.
int runProgram(const kavim::batch::Options &options);

// The usage text printed for a bad command line.
QString usageText();

} // namespace kavim::launcher
