#pragma once
// The wait window shown while a report is prepared: a progress text, the program version,
// a progress bar that the timer advances every 3 s. At most one exists at a time.

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;
class TeBitBtn2;

class TfrmAguarde : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAguarde(QWidget *parent = nullptr);
    ~TfrmAguarde() override;

    // The one wait window, or nullptr.
    static TfrmAguarde *atual();

    QLabel *lblAguarde = nullptr;
    QLabel *lblVersao = nullptr;
    QProgressBar *progres = nullptr;
    TeBitBtn2 *btnCancelar = nullptr;
    QTimer *tmr1 = nullptr;
    bool CancelaProcesso = false;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void tmr1Timer();
    friend void exibeAguarde(const QString &, bool);
    bool m_closing = false;
};

// A non-empty text shows the wait window with that text (creating it when there is none),
// the cancel button hidden and the timer on or off as asked; an empty text closes and
// destroys it (nothing happens when there is none).
void exibeAguarde(const QString &texto, bool timerLigado);
inline void exibeAguarde(const QString &texto)
{
    exibeAguarde(texto, true);
}

// The version of a program file as "major.minor.release.build"; empty when it has none.
// The running program carries its version in the application version.
QString versaoArquivo(const QString &arquivo);
