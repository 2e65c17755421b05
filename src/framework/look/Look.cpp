/*
 * Sets the program's look and its keyboard conventions. Skins live in a function-local registry
 * keyed by lower-case name, filled with the built-ins on first use by every public skin function.
 * SetColorScheme swaps the application style and palette, remembering the first style it saw so
 * the native look can be restored. An application-wide event filter, installed once, handles Esc,
 * Enter and the arrows for the focused widget. The same filter paints focused edits and restores
 * their palettes on focus loss, and reactivates the owner window when a modal dialog hides.
 */
#include "framework/look/Look.h"

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "platform/widgets/MaskedEdit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>

namespace kavim::look {

// The low byte is red, the next green, the third blue; the top byte is ignored. E.g. 0x00FF8000
// gives RGB (0, 128, 255).
QColor fromTColor(quint32 tcolor)
{
    return QColor(int(tcolor & 0xff), int((tcolor >> 8) & 0xff), int((tcolor >> 16) & 0xff));
}

QColor focusColor()
{
    return fromTColor(15531775u);
}

QColor focusTextColor()
{
    return Qt::black; // clWindowText
}

void useBrazilianRegionalSettings()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// ---- skins ------------------------------------------------------------------------------

namespace {

// The only instance is owned by registry(): current holds the registered spelling of the skin in
// force, nativeStyle the style name captured before any skin was applied, builtinsDone stops the
// built-ins being added twice.
struct SkinRegistry {
    QMap<QString, QPair<QString, Skin>> skins; // lower-case name -> (name as registered, skin)
    QString current;
    QString nativeStyle;
    bool builtinsDone = false;
};

SkinRegistry &registry()
{
    // Function-local static, created on the first call and shared by all skin functions.
    static SkinRegistry r;
    return r;
}

// Builds a full palette from five colours: text also serves window, button and tooltip text; base
// also serves tooltips and, slightly darker (darker(104)), alternate rows. Disabled text colours
// are the text colour passed through lighter(250).
QPalette tinted(QColor window, QColor base, QColor text, QColor button, QColor highlight)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, base.darker(104));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, text.lighter(250));
    p.setColor(QPalette::Disabled, QPalette::WindowText, text.lighter(250));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, text.lighter(250));
    return p;
}

// The body runs once per process. registerSkin calls this before inserting, so a caller's skin
// under a built-in name replaces the built-in instead of being overwritten later.
void registerBuiltins()
{
    auto &r = registry();
    if (r.builtinsDone)
        return;
    r.builtinsDone = true;
    const QString fusion = QStringLiteral("Fusion");
    // Each palette is stored as a factory and built only when the skin is applied; all built-ins
    // use the Fusion style.
    auto add = [&](const char *name, std::function<QPalette()> pal) {
        r.skins.insert(QString::fromLatin1(name).toLower(), {QString::fromLatin1(name), Skin{fusion, std::move(pal)}});
    };
    // The skin names the plant's Kavim.ini files use, each as a Qt style with a palette.
    add("Blue", [] {
        return tinted(QColor(0xDF, 0xE8, 0xF6), Qt::white, QColor(0x1E, 0x39, 0x5B), QColor(0xC6, 0xD8, 0xF0),
                      QColor(0x3A, 0x6E, 0xA5));
    });
    add("Office2007Blue", [] {
        return tinted(QColor(0xD5, 0xE4, 0xF2), Qt::white, QColor(0x15, 0x42, 0x8B), QColor(0xC2, 0xD9, 0xF1),
                      QColor(0x4A, 0x7E, 0xBB));
    });
    add("Office2010Blue", [] {
        return tinted(QColor(0xCF, 0xDD, 0xEE), Qt::white, QColor(0x1E, 0x39, 0x5B), QColor(0xE3, 0xEC, 0xF7),
                      QColor(0x3C, 0x7F, 0xB1));
    });
    add("Silver", [] {
        return tinted(QColor(0xE4, 0xE6, 0xE9), Qt::white, QColor(0x30, 0x30, 0x30), QColor(0xD6, 0xD9, 0xDE),
                      QColor(0x6D, 0x7B, 0x8D));
    });
    add("Office2007Silver", [] {
        return tinted(QColor(0xE8, 0xE9, 0xEC), Qt::white, QColor(0x2E, 0x2E, 0x2E), QColor(0xDC, 0xDE, 0xE2),
                      QColor(0x6F, 0x7A, 0x88));
    });
    add("Office2010Silver", [] {
        return tinted(QColor(0xE9, 0xED, 0xF1), Qt::white, QColor(0x3B, 0x3B, 0x3B), QColor(0xF2, 0xF4, 0xF6),
                      QColor(0x76, 0x86, 0x96));
    });
    add("Office2007Green", [] {
        return tinted(QColor(0xDD, 0xE9, 0xD8), Qt::white, QColor(0x24, 0x44, 0x1F), QColor(0xCC, 0xDF, 0xC5),
                      QColor(0x4F, 0x8A, 0x3F));
    });
    add("Caramel", [] {
        return tinted(QColor(0xEF, 0xE1, 0xC8), QColor(0xFF, 0xFB, 0xF2), QColor(0x4A, 0x32, 0x1A),
                      QColor(0xE2, 0xCC, 0xA6), QColor(0xA5, 0x6E, 0x2F));
    });
    add("Coffee", [] {
        return tinted(QColor(0xE9, 0xE1, 0xD2), QColor(0xFD, 0xFA, 0xF4), QColor(0x3E, 0x2C, 0x1C),
                      QColor(0xD8, 0xCB, 0xB4), QColor(0x7B, 0x55, 0x34));
    });
    add("Lilian", [] {
        return tinted(QColor(0xEE, 0xE6, 0xF2), Qt::white, QColor(0x3C, 0x28, 0x48), QColor(0xE1, 0xD4, 0xE9),
                      QColor(0x8A, 0x5C, 0xA3));
    });
    add("Black", [] {
        return tinted(QColor(0x35, 0x35, 0x35), QColor(0x25, 0x25, 0x25), QColor(0xEE, 0xEE, 0xEE),
                      QColor(0x45, 0x45, 0x45), QColor(0x2A, 0x82, 0xDA));
    });
    add("Office2007Black", [] {
        return tinted(QColor(0x3C, 0x3F, 0x44), QColor(0x2B, 0x2D, 0x31), QColor(0xF0, 0xF0, 0xF0),
                      QColor(0x50, 0x54, 0x5A), QColor(0xE7, 0x9B, 0x2E));
    });
    add("DarkSide", [] {
        return tinted(QColor(0x2D, 0x2D, 0x30), QColor(0x1E, 0x1E, 0x1E), QColor(0xE6, 0xE6, 0xE6),
                      QColor(0x3F, 0x3F, 0x46), QColor(0x00, 0x7A, 0xCC));
    });
    add("Stardust", [] {
        return tinted(QColor(0xE6, 0xE9, 0xEE), Qt::white, QColor(0x22, 0x2A, 0x35), QColor(0xD2, 0xD8, 0xE1),
                      QColor(0x5A, 0x6E, 0x8C));
    });
    add("Money Twins", [] {
        return tinted(QColor(0xDC, 0xE6, 0xF4), Qt::white, QColor(0x10, 0x24, 0x48), QColor(0xBF, 0xD2, 0xEC),
                      QColor(0x2F, 0x5C, 0xA3));
    });
}

} // namespace

// The key is the lower-cased name and the pair keeps the spelling given, which skinNames and
// currentSkin return; inserting an existing name replaces the earlier skin.
void registerSkin(const QString &name, const Skin &skin)
{
    registerBuiltins();
    registry().skins.insert(name.toLower(), {name, skin});
}

bool hasSkin(const QString &name)
{
    registerBuiltins();
    // An empty name is never reported as a skin, even if one was registered under an empty key.
    return !name.isEmpty() && registry().skins.contains(name.toLower());
}

QStringList skinNames()
{
    registerBuiltins();
    QStringList out;
    // QMap iterates in key order, so names come out sorted by their lower-case form, e.g. "Black",
    // "Blue", "Caramel".
    for (const auto &v : registry().skins)
        out.append(v.first);
    return out;
}

QString currentSkin()
{
    // Empty until a skin is applied, and again after the native look is restored.
    return registry().current;
}

void SetColorScheme(const QString &skinName)
{
    registerBuiltins();
    auto &r = registry();
    // The style name is captured only on the first call that finds a style, before this function
    // has ever replaced it.
    if (r.nativeStyle.isEmpty() && QApplication::style())
        r.nativeStyle = QApplication::style()->name();
    const auto it = r.skins.constFind(skinName.toLower());
    // Lookup is by lower-case name, so "blue" and "BLUE" both give Blue. On the native path the
    // style is recreated only when the current one differs in name.
    if (skinName.isEmpty() || it == r.skins.cend()) {
        // No skin painter under that name: the native look.
        if (!r.nativeStyle.isEmpty() && QApplication::style()->name().compare(r.nativeStyle, Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(r.nativeStyle));
        // The palette comes from whichever style is now set.
        QApplication::setPalette(QApplication::style()->standardPalette());
        r.current.clear();
        return;
    }
    const Skin &skin = it->second;
    // A style name the factory does not know leaves the current style in place; only the palette
    // then changes.
    if (QStyle *style = QStyleFactory::create(skin.style))
        QApplication::setStyle(style);
    // A skin without a palette factory takes the style's standard palette.
    QApplication::setPalette(skin.palette ? skin.palette() : QApplication::style()->standardPalette());
    // Keeps the spelling used at registration, not the caller's.
    r.current = it->first;
}

// ---- keyboard conventions ---------------------------------------------------------------

namespace {

// An edit a user types into (the Enter/arrow moves and the focus colour apply to them).
bool isEdit(QWidget *w)
{
    if (!w)
        return false;
    // The line edit inside a spin box or combo box is left out; the spin box or combo box itself
    // counts instead.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return !qobject_cast<QAbstractSpinBox *>(e->parentWidget()) && !qobject_cast<QComboBox *>(e->parentWidget());
    return qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w);
}

// Dynamic property name set by enableEnterAsTab and looked for by insideEnterAsTab.
const char *const kEnterAsTab = "kavimEnterAsTab";

// A control that handles Enter itself (the lookup grids confirm with it, their filter row
// included) carries the dynamic property "kavimOwnEnter", on itself or on a parent.
bool ownsEnter(const QWidget *w)
{
    // Walks up across window boundaries, unlike insideEnterAsTab.
    for (; w; w = w->parentWidget())
        if (w->property("kavimOwnEnter").toBool())
            return true;
    return false;
}

// Whether `w` lies inside a container whose input controls move on with Enter and the arrows.
bool insideEnterAsTab(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (w->property(kEnterAsTab).toBool())
            return true;
        // The search stops at the widget's own window, so a flag on a parent window does not reach
        // its dialogs.
        if (w->isWindow())
            return false;
    }
    return false;
}

bool movesOnEnter(QWidget *w)
{
    // Check boxes and radio buttons move on with Enter but not with the arrows, since the arrow
    // branch needs a QLineEdit.
    return isEdit(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
}

// Application-wide event filter; m_saved maps each painted edit to its palette from before it was
// focused, so the palette can be put back.
class KeyboardConventions : public QObject {
public:
    using QObject::QObject;

    // Returns true only when keyPress consumed the key; focus and hide events always pass on to
    // their targets.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(qobject_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            // The filter sees events for every object, so only edits are painted.
            if (auto *w = qobject_cast<QWidget *>(watched); isEdit(w))
                paintFocused(w);
            break;
        case QEvent::FocusOut:
            if (auto *w = qobject_cast<QWidget *>(watched); isEdit(w))
                restore(w);
            break;
        case QEvent::Hide:
            // When a modal dialog (a lookup, a message) closes, its window becomes the active
            // one again, so the edit that opened it keeps receiving focus events and its
            // checks on leaving still run (some X sessions leave no window active otherwise).
            if (auto *d = qobject_cast<QDialog *>(watched); d && d->isModal() && d->parentWidget()) {
                // QPointer because the owner may be destroyed before the zero-delay timer fires;
                // with the owner as context object, the call is dropped if it goes.
                QPointer<QWidget> owner = d->parentWidget()->window();
                QTimer::singleShot(0, owner, [owner] {
                    const QWidget *modal = QApplication::activeModalWidget();
                    // Reactivates only if no other modal window is up, or the owner itself is the
                    // modal one, so focus is not pulled from a dialog opened in between.
                    if (owner && owner->isVisible() && (!modal || modal == owner))
                        owner->activateWindow();
                });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool keyPress(QWidget *w, QKeyEvent *key)
    {
        // A key event ignored by a child is delivered again to its parents; comparing with the
        // focus widget handles each press once, at the focused control. Ctrl and Alt combinations
        // are left alone.
        if (!w || w != QApplication::focusWidget() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (QApplication::activePopupWidget())
            return false; // an open list or menu handles its own keys
        QWidget *window = w->window();
        if (qobject_cast<QMessageBox *>(window))
            return false; // message boxes keep their own Esc and Enter
        switch (key->key()) {
        case Qt::Key_Escape: {
            if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view() && combo->view()->isVisible())
                return false; // Esc closes the open list first
            // The first visible, enabled cancel button is clicked, so its own handler decides
            // whether the window closes.
            for (auto *b : window->findChildren<TeBitBtn2 *>()) {
                if (b->isCancelButton() && b->isVisible() && b->isEnabled()) {
                    b->click();
                    return true;
                }
            }
            // Without such a button a dialog is rejected and any other window is closed.
            if (auto *dialog = qobject_cast<QDialog *>(window)) {
                dialog->reject();
                return true;
            }
            if (window->isWindow()) {
                window->close();
                return true;
            }
            return false;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A focused push button is pressed, as on every desktop (a button that is not its
            // dialog's default ignores Enter by itself).
            if (auto *button = qobject_cast<QPushButton *>(w)) {
                // A disabled button, or one under a kavimOwnEnter control, gets Enter unchanged;
                // this applies in every window, not only in enter-as-tab containers.
                if (!button->isEnabled() || ownsEnter(w))
                    return false;
                button->click();
                return true;
            }
            // Otherwise Enter moves the focus only for edits, check and radio buttons inside an
            // enter-as-tab container that do not own Enter, and not while a combo's list is open.
            if (!movesOnEnter(w) || ownsEnter(w) || !insideEnterAsTab(w))
                return false;
            if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view() && combo->view()->isVisible())
                return false;
            moveFocus(w, true);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Arrows move between plain edits; lists, spin boxes and dates keep their stepping.
            if (!qobject_cast<QLineEdit *>(w) || !isEdit(w) || ownsEnter(w) || !insideEnterAsTab(w))
                return false;
            // An open completer list keeps the arrows for choosing an entry.
            if (auto *e = qobject_cast<QLineEdit *>(w);
                e->completer() && e->completer()->popup() && e->completer()->popup()->isVisible())
                return false;
            // Down moves forward, Up backward.
            moveFocus(w, key->key() == Qt::Key_Down);
            return true;
        default:
            return false;
        }
    }

    static void moveFocus(QWidget *from, bool forward)
    {
        // As Tab and Shift+Tab do, so the control's exit checks run.
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        // Sent synchronously to the widget, so Qt's own Tab handling moves the focus. This event
        // also passes through this filter, where Tab falls to the default case.
        QCoreApplication::sendEvent(from, &tab);
    }

    void paintFocused(QWidget *w)
    {
        // The palette is saved only when first painted, so a second FocusIn without a FocusOut
        // does not save the yellow palette as the original. The destroyed connection drops the
        // entry if the widget dies while painted.
        if (!m_saved.contains(w)) {
            m_saved.insert(w, w->palette());
            connect(w, &QObject::destroyed, this, [this, w] { m_saved.remove(w); });
        }
        // The text colour goes with the background: a dark skin's light text would vanish on
        // the pale yellow.
        QPalette p = m_saved.value(w);
        // Only the Active and Inactive groups change; Disabled keeps the saved colours.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Base, focusColor());
            p.setColor(group, QPalette::Text, focusTextColor());
            p.setColor(group, QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
        }
        w->setPalette(p);
    }

    void restore(QWidget *w)
    {
        // An edit that was never painted is left alone.
        const auto it = m_saved.find(w);
        if (it == m_saved.end())
            return;
        w->setPalette(*it);
        m_saved.erase(it);
        // Removing the destroyed connection keeps a later paint from adding a second one.
        disconnect(w, &QObject::destroyed, this, nullptr);
    }

    QHash<QWidget *, QPalette> m_saved;
};

} // namespace

void installKeyboardConventions()
{
    // The QPointer becomes null if the filter is deleted with its application, so a new
    // application gets a new filter; without an application nothing is installed.
    static QPointer<KeyboardConventions> filter;
    if (filter || !qApp)
        return;
    filter = new KeyboardConventions(qApp);
    qApp->installEventFilter(filter);
    // An edit without a handler of its own reports a rejected value in the message box.
    widgets::MaskedEdit::setErrorReporter(
        [](widgets::MaskedEdit *, const QString &errorText) { exibeMensagem(errorText, tmInformacao); });
}

void enableEnterAsTab(QWidget *container)
{
    // A null container is ignored; the property is never cleared here.
    if (container)
        container->setProperty(kEnterAsTab, true);
}

} // namespace kavim::look
