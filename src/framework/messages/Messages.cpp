/*
 * Provides the program's message dialogs: a custom fixed-layout form with Ok or Sim/Não buttons,
 * and QMessageBox helpers with Portuguese captions and icons and titles chosen by message type.
 * Each helper builds its dialog, then hands it to execDialog with answers that match its own
 * buttons, so batch runs and shutdown get a fitting result without anything shown. The custom form
 * must be laid out with prepara before it runs, as Mensagem does.
 */
#include "framework/messages/Messages.h"

#include "framework/messages/DialogGateway.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <memory>

using kavim::messages::DialogKind;
using kavim::messages::execDialog;

namespace {
// Initial form size; prepara widens it only when the text needs more.
constexpr int kDesignWidth = 350;
constexpr int kDesignHeight = 86;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

void centreOnDesktop(QWidget *w)
{
    // Without a primary screen the window stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}
} // namespace

// Each button ends the dialog with its own code: Accepted for Ok, QMessageBox::Yes and No for the
// others, which Mensagem maps back to true or false.
TfrmMensagemQEL::TfrmMensagemQEL(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMensagemQEL"));
    setWindowTitle(QStringLiteral("Kavim"));
    resize(kDesignWidth, kDesignHeight);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(20);
    f.setBold(true);
    lblMsg->setFont(f);
    lblMsg->setWordWrap(false);
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->move(8, 8);

    auto makeButton = [this](const char *name, const QString &caption, int result) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->resize(kButtonWidth, kButtonHeight);
        // Not auto-default, so no button turns into the default Enter target when it gets focus.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        // The dialog watches its own buttons for the + and - keys.
        b->installEventFilter(this);
        return b;
    };
    btnOk = makeButton("btnOk", QStringLiteral("Ok"), QDialog::Accepted);
    btnSim = makeButton("btnSim", QStringLiteral("Sim"), QMessageBox::Yes);
    btnNao = makeButton("btnNao", QStringLiteral("Não"), QMessageBox::No);
}

void TfrmMensagemQEL::prepara(const QString &texto, int tipo)
{
    lblMsg->setWordWrap(false);
    lblMsg->setText(texto);
    lblMsg->adjustSize();
    // A text wider than the screen wraps at its blanks and the window stays on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Widest label that leaves room for one button and margins: screen width minus button
        // width minus 28. A 1920-pixel screen with 75-pixel buttons gives 1817.
        const int widest = screen->availableGeometry().width() - btnSim->width() - 12 - 16;
        if (lblMsg->width() > widest) {
            lblMsg->setWordWrap(true);
            lblMsg->resize(widest, lblMsg->heightForWidth(widest));
        }
    }
    int w = width();
    // Label height plus 100 for margins and the button row.
    const int h = lblMsg->height() + 100;
    // The width grows only when label plus a button plus 12 reaches it: a 400-pixel label gives
    // 400+75+12=487 ≥ 350, so w becomes 487.
    if (lblMsg->width() + btnSim->width() + 12 >= w)
        w = lblMsg->width() + btnSim->width() + 12;
    setFixedSize(w, h);
    const int y = h - kButtonHeight - 8;
    // Type 2 is the yes/no question; any other value shows only Ok.
    if (tipo == 2) {
        btnOk->hide();
        btnSim->show();
        btnNao->show();
        btnNao->move(273, y);
        btnSim->move(192, y);
        btnSim->setFocus();
    } else {
        btnSim->hide();
        btnNao->hide();
        btnOk->show();
        btnOk->move(273, y);
        btnOk->setFocus();
    }
    centreOnDesktop(this);
}

bool TfrmMensagemQEL::Mensagem(const QString &texto, int tipo)
{
    // Lives on the stack, parented to whatever window is active, and is destroyed on return.
    TfrmMensagemQEL dlg(QApplication::activeWindow());
    dlg.prepara(texto, tipo);
    const int r = execDialog(dlg, dlg.windowTitle(), texto, tipo == 2 ? DialogKind::Question : DialogKind::Information,
                             {QDialog::Accepted, QMessageBox::Yes, QMessageBox::No});
    // Ok and Sim give true; Não, Esc or a batch "no" give false.
    return r == QDialog::Accepted || r == QMessageBox::Yes;
}

bool TfrmMensagemQEL::eventFilter(QObject *watched, QEvent *event)
{
    // On "Sim" and "Não": "+" moves to the next control, "-" to the previous one.
    if (event->type() == QEvent::KeyPress && (watched == btnSim || watched == btnNao)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Compares the produced text, so both + keys (main keyboard and keypad) work.
        if (key->text() == QLatin1String("+")) {
            focusNextChild();
            return true;
        }
        if (key->text() == QLatin1String("-")) {
            focusPreviousChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMensagemQEL::keyPressEvent(QKeyEvent *event)
{
    // Esc rejects directly.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString tituloMensagem(int tipo)
{
    switch (tipo) {
    case tmAviso:
        return QStringLiteral("Atenção");
    case tmErro:
        return QStringLiteral("Erro");
    case tmInformacao:
        return QStringLiteral("Informação");
    case tmConfirmacao:
        return QStringLiteral("Confirmação");
    case tmPersonalizada:
        return QStringLiteral("Personalisada");
    default:
        return QStringLiteral("Atenção");
    }
}

QMessageBox *criaMensagem(const QString &texto, int tipo, QMessageBox::StandardButtons botoes, QWidget *parent)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (tipo) {
    case tmAviso:
        icon = QMessageBox::Warning;
        break;
    case tmErro:
        icon = QMessageBox::Critical;
        break;
    case tmInformacao:
        icon = QMessageBox::Information;
        break;
    case tmConfirmacao:
        icon = QMessageBox::Question;
        break;
    default:
        break;
    }
    // Asking for no buttons gives a single Ok.
    if (botoes == QMessageBox::NoButton)
        botoes = QMessageBox::Ok;
    auto *box = new QMessageBox(icon, tituloMensagem(tipo), texto, botoes, parent);
    // Kept above other windows so the box is not hidden behind them.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    static const struct {
        QMessageBox::StandardButton button;
        const char *caption;
        bool wide;
    } kCaptions[] = {
        {QMessageBox::Ok, "&Ok", false},
        {QMessageBox::Cancel, "&Cancelar", false},
        {QMessageBox::Abort, "&Abortar", false},
        {QMessageBox::Retry, "&Repetir", false},
        {QMessageBox::Ignore, "&Ignorar", false},
        {QMessageBox::Yes, "&Sim", false},
        {QMessageBox::No, "&Não", false},
        {QMessageBox::YesToAll, "Sim para todos", true},
        {QMessageBox::NoToAll, "Não para todos", true},
    };
    for (const auto &c : kCaptions) {
        if (QAbstractButton *b = box->button(c.button)) {
            b->setText(QString::fromUtf8(c.caption));
            if (c.wide)
                b->setMinimumWidth(100);
        }
    }
    // "All" has no standard button of its own in Qt: it is the "Apply to all" role.
    if (QAbstractButton *b = box->button(QMessageBox::SaveAll))
        b->setText(QStringLiteral("&Todos"));
    return box;
}

int exibeMensagem(const QString &texto, int tipo, QMessageBox::StandardButtons botoes)
{
    // Owned here and freed when the function returns.
    std::unique_ptr<QMessageBox> box(criaMensagem(texto, tipo, botoes, QApplication::activeWindow()));
    // The active window is restored from minimized and raised, so the box is not left behind a
    // hidden window.
    if (QWidget *main = QApplication::activeWindow()) {
        if (main->isMinimized())
            main->showNormal();
        main->raise();
    }
    const auto buttons = box->standardButtons();
    // Counted as a question only when both Yes and No are present.
    const bool question = buttons.testFlag(QMessageBox::Yes) && buttons.testFlag(QMessageBox::No);
    // The batch answer for a non-question: Ok if present, else the default button, else the first
    // button in the box. E.g. Retry|Cancel with no default gives the box's first button.
    int ok = QMessageBox::Ok;
    if (!buttons.testFlag(QMessageBox::Ok) && box->defaultButton())
        ok = box->standardButton(box->defaultButton());
    else if (!buttons.testFlag(QMessageBox::Ok) && !box->buttons().isEmpty())
        ok = box->standardButton(box->buttons().first());
    box->raise();
    const int r = execDialog(*box, box->windowTitle(), texto, question ? DialogKind::Question : DialogKind::Information,
                             {ok, QMessageBox::Yes, QMessageBox::No});
    // The raw result: the clicked standard button in a normal run, or the chosen answer in batch
    // and shutdown.
    return r;
}

void standardWarning(const QString &texto)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), texto, QMessageBox::Ok,
                    QApplication::activeWindow());
    execDialog(box, box.windowTitle(), texto);
}

bool simpleMessage(const QString &texto)
{
    // Falls back to a fixed title when the application name is unset.
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty())
        title = QStringLiteral("KavimRel");
    QMessageBox box(QMessageBox::NoIcon, title, texto, QMessageBox::Ok, QApplication::activeWindow());
    execDialog(box, title, texto);
    // Always true, whatever the user did.
    return true;
}
