#pragma once
// An edit with a regular-expression mask. Keys that cannot lead to a matching text are
// refused while typing, and the mask's separators come by themselves: a character typed where
// a literal of the mask ("/", ".") is due goes after that literal. When the user leaves the
// edit with a text that does not match, the validation handler may complete it (the value is
// accepted) or reject it with an error text (the edit reports the error and keeps the focus).
// Leaving fires exited() only for an accepted value. A click key (F8 for the lookup edits)
// fires buttonClicked().

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include <functional>
#include <optional>

class QRegularExpressionValidator;

namespace kavim::widgets {

class MaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    // displayValue: the text to keep (may be changed); errorText: the message of a rejected
    // value (may be changed); error: true on entry, set false to accept displayValue.
    using ValidateHandler = std::function<void(QString &displayValue, QString &errorText, bool &error)>;
    // Returns false to drop the key before the edit sees it.
    using KeyFilter = std::function<bool(const QKeyEvent &event)>;
    // Shows the error of a rejected value to the user.
    using ErrorReporter = std::function<void(MaskedEdit *edit, const QString &errorText)>;

    explicit MaskedEdit(QWidget *parent = nullptr);

    // An empty pattern removes the mask. The pattern must match the whole text.
    void setRegExpMask(const QString &pattern);
    QString regExpMask() const { return m_mask.pattern(); }
    // True when the text matches the whole mask (always true without a mask).
    bool matchesMask(const QString &text) const;

    void setValidateHandler(ValidateHandler handler) { m_validate = std::move(handler); }
    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }
    void setClickKey(int key) { m_clickKey = key; }
    int clickKey() const { return m_clickKey; }

    // The error text of the last rejected value.
    QString errorText() const { return m_errorText; }

    // How every edit without a receiver of validationFailed() reports a rejected value (the
    // program shows its message box); without a reporter the edit shows a tool tip.
    static void setErrorReporter(ErrorReporter reporter);
    // The literal characters of the mask that are filled in while typing ("/" of a date).
    QString maskLiterals() const { return m_literals; }

    // The text that typing `keys` after the current text gives, with the same key filter, mask
    // literals, validator and maximum length as typing them one by one, but without an event
    // per key (a long value is entered at once). `dropped` receives the characters typing
    // would have refused.
    QString typedText(const QString &keys, QString *dropped) const;

    // Runs the validation and, when the value is accepted, exited(). Returns false when the
    // value was rejected. Called when the focus leaves the edit; callers that set a value
    // programmatically (batch mode) may call it directly.
    bool leave();

    // Moves the focus to `target` once the current focus change is over. Until the target
    // has the focus, no edit runs its leaving checks, so a check that sends the user back to
    // an edit does not trigger the checks of the edit that was passed through on the way.
    static void redirectFocus(QWidget *target);
    static bool focusRedirectPending();

signals:
    void entered();
    void exited();
    void buttonClicked();
    void validationFailed(const QString &errorText);

protected:
    // Whether the current text is a valid value; the default checks the mask. Empty text is
    // always valid. errorText receives the default error text of an invalid value.
    virtual bool isValueValid(const QString &text, QString &errorText) const;
    // Called when the value has been accepted, before exited().
    virtual void valueAccepted() {}

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A key this edit refuses before its key filter (a subclass's own rule).
    virtual bool refusesKey(const QKeyEvent &) const { return false; }

private:
    // The literal of the mask that must come before `typed` at the end of `text`, or none.
    std::optional<QChar> literalBefore(const QString &text, const QString &typed) const;
    // Puts the mask's literal in when the typed character only fits after it.
    void fillLiteralBefore(const QKeyEvent &event);

    QRegularExpression m_mask;
    QString m_literals;
    QRegularExpressionValidator *m_validator = nullptr;
    ValidateHandler m_validate;
    KeyFilter m_keyFilter;
    QString m_errorText;
    int m_clickKey = 0;
    bool m_leaving = false;
    bool m_inside = false; // entered and not left yet
    static QPointer<QWidget> s_redirect;
};

// A masked edit with an ellipsis button at its right end (the lookup button).
class ButtonEdit : public MaskedEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent = nullptr);
    QAction *buttonAction() const { return m_button; }
    // Clicks the ellipsis button as the mouse would.
    void clickButton();

private:
    QAction *m_button;
};

} // namespace kavim::widgets
