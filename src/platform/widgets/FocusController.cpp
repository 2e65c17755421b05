/*
 * Application-wide event filter that tints the focused line edit or spin box and turns Return,
 * keypad Enter, Down and Up into focus moves along the focus chain. install() puts the filter on
 * the application once, and uninstall(), also run by the destructor, removes it, with m_installed
 * keeping the two balanced. For each key press it checks the modifiers, the key, that the receiver
 * is the focused input control, that no ancestor claims the keys through kavimOwnEnter and that no
 * combo list is open, then walks the chain to the next eligible widget and consumes the key.
 */
#include "platform/widgets/FocusController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace kavim::widgets {

namespace {
const char *kOwnEnter = "kavimOwnEnter";
// Marks the widgets this controller tinted, so FocusOut turns only those back to white.
const char *kPainted = "kavimFocusPainted";

bool isEdit(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}
} // namespace

FocusController::FocusController(QObject *parent)
    : QObject(parent)
{
}

FocusController::~FocusController()
{
    uninstall();
}

void FocusController::install()
{
    if (!m_installed && qApp) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
}

void FocusController::uninstall()
{
    if (m_installed && qApp) {
        qApp->removeEventFilter(this);
        m_installed = false;
    }
}

bool FocusController::isInputControl(const QWidget *w)
{
    if (!w)
        return false;
    return isEdit(w) || qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractItemView *>(w)
        || qobject_cast<const QTabBar *>(w) || qobject_cast<const QTabWidget *>(w)
        || (w->parentWidget() && qobject_cast<const QComboBox *>(w->parentWidget()));
}

void FocusController::paintFocused(QWidget *widget, bool focused)
{
    if (!isEdit(widget))
        return;
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Base, focused ? focusColor() : QColor(Qt::white));
    widget->setPalette(pal);
    widget->setProperty(kPainted, focused);
}

bool FocusController::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        paintFocused(w, true);
        break;
    case QEvent::FocusOut:
        if (w->property(kPainted).toBool())
            paintFocused(w, false);
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier other than the keypad one leaves the key to the widget; keypad Enter
        // arrives with KeypadModifier and still counts.
        if (key->modifiers() & ~Qt::KeypadModifier)
            break;
        const int k = key->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Down && k != Qt::Key_Up)
            break;
        // Only a key press delivered to the focused widget itself is handled, not the same event
        // reaching one of its parents.
        if (w != QApplication::focusWidget() || !isInputControl(w))
            break;
        // An ancestor with kavimOwnEnter set, or the widget itself, keeps all four keys, and the
        // event goes on to it unchanged.
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (p->property(kOwnEnter).toBool())
                return false;
        // Open popups (a combo box list) keep their keys.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view() && combo->view()->isVisible())
            break;
        QWidget *window = w->window();
        if (!window)
            break;
        const bool next = k != Qt::Key_Up;
        // focusNextPrevChild of the window walks the tab chain.
        QWidget *target = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // Skips widgets Tab would not reach, hidden or disabled ones and those of another window;
        // coming back to w ends the walk when no candidate exists.
        while (target && target != w
               && (!(target->focusPolicy() & Qt::TabFocus) || !target->isVisible() || !target->isEnabled()
                   || target->window() != window))
            target = next ? target->nextInFocusChain() : target->previousInFocusChain();
        // Returning true swallows the key, so the control never sees the Enter or arrow; with no
        // target the key passes through.
        if (target && target != w) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace kavim::widgets
