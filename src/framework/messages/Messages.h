#pragma once
// The message dialogs of the system: the message window, the message box, the standard
// warning box and the simple message box. All of them go through the dialog gateway.

#include <QDialog>
#include <QMessageBox>
#include <QString>

class QLabel;
class QPushButton;

// The message window: caption "Kavim", text in a large bold label, "Ok" alone or "Sim"/"Não".
class TfrmMensagemQEL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMensagemQEL(QWidget *parent = nullptr);

    // tipo 1 = "Ok" only, 2 = "Sim" and "Não". True when closed with Ok or Sim.
    static bool Mensagem(const QString &texto, int tipo = 1);

    // Puts the text in, sizes the window and places the buttons (without showing it).
    void prepara(const QString &texto, int tipo);

    QLabel *lblMsg = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnSim = nullptr;
    QPushButton *btnNao = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// Kinds of exibeMensagem.
enum TipoMensagem : int {
    tmAviso = 0,        // warning, "Atenção"
    tmErro = 1,         // error, "Erro"
    tmInformacao = 2,   // information, "Informação"
    tmConfirmacao = 3,  // confirmation, "Confirmação"
    tmPersonalizada = 4 // custom, "Personalisada"
};

// The message box: caption by kind, Portuguese button captions; an empty button set means
// OK alone. Returns the button pressed (QMessageBox::StandardButton).
int exibeMensagem(const QString &texto, int tipo = tmAviso,
                  QMessageBox::StandardButtons botoes = QMessageBox::NoButton);

// Builds the message box exibeMensagem shows (for tests and for callers that adjust it).
QMessageBox *criaMensagem(const QString &texto, int tipo, QMessageBox::StandardButtons botoes,
                          QWidget *parent = nullptr);

// The caption of each kind of exibeMensagem.
QString tituloMensagem(int tipo);

// The standard warning box: caption "Warning", button "OK".
void standardWarning(const QString &texto);

// The simple message box: caption = the program's name, button "OK". Always true.
bool simpleMessage(const QString &texto);
