/*
 * Line edit that enforces a regular-expression mask while typing, puts the mask's separators in by
 * itself and validates the text when the focus leaves. setRegExpMask() derives an anchored
 * expression for the final check, a validator that accepts prefixes, and the separator list from
 * literalsOf(). A key press passes the click key, refusesKey() and the key filter, then the
 * separator filler, before QLineEdit sees it; typedText() replays the same chain without events.
 * focusOutEvent() runs leave(), and the shared redirect target pulls the focus back without
 * running the checks of other edits.
 */
#include "platform/widgets/MaskedEdit.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolTip>

namespace kavim::widgets {

// Shared by all edits: while it is set, focus-out checks and entered() are held back; a destroyed
// target reads as null.
QPointer<QWidget> MaskedEdit::s_redirect;

namespace {

MaskedEdit::ErrorReporter &errorReporter()
{
    static MaskedEdit::ErrorReporter reporter;
    return reporter;
}

// The fixed separators of a pattern: punctuation outside character classes, escaped ("\.")
// or plain ("/"), but no operator of the pattern language nor a repetition count.
QString literalsOf(const QString &pattern)
{
    static const QString operators = QStringLiteral(".^$|?*+()[]{}\\");
    QString out;
    bool inClass = false;
    // For \d{2}/\d{2}/\d{4} the escapes \d add nothing, each {2} is skipped whole and the slash is
    // kept once, giving "/".
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < pattern.size()) {
                const QChar next = pattern.at(++i);
                // An escaped punctuation character such as \. is a separator, though a bare dot is
                // an operator.
                if (!inClass && (next.isPunct() || next.isSymbol()) && !out.contains(next))
                    out += next;
            }
            continue;
        }
        if (inClass) {
            // Everything up to the closing bracket belongs to a character class, so [-/] adds
            // nothing.
            inClass = c != QLatin1Char(']');
            continue;
        }
        if (c == QLatin1Char('[')) {
            inClass = true;
            continue;
        }
        if (c == QLatin1Char('{')) { // a repetition count such as {2,3}
            while (i + 1 < pattern.size() && pattern.at(i) != QLatin1Char('}'))
                ++i;
            continue;
        }
        if ((c.isPunct() || c.isSymbol()) && !operators.contains(c) && !out.contains(c))
            out += c;
    }
    return out;
}

} // namespace

void MaskedEdit::setErrorReporter(ErrorReporter reporter)
{
    errorReporter() = std::move(reporter);
}

MaskedEdit::MaskedEdit(QWidget *parent) : QLineEdit(parent) {}

void MaskedEdit::setRegExpMask(const QString &pattern)
{
    m_literals = literalsOf(pattern);
    if (pattern.isEmpty()) {
        m_mask = QRegularExpression();
        setValidator(nullptr);
        delete m_validator;
        m_validator = nullptr;
        return;
    }
    // The anchored copy makes matchesMask() require the whole text; the validator takes the plain
    // pattern and reports prefixes as Intermediate rather than Invalid.
    m_mask = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    if (!m_validator)
        m_validator = new QRegularExpressionValidator(this);
    // The validator refuses keys that cannot lead to a match and accepts prefixes.
    m_validator->setRegularExpression(QRegularExpression(pattern));
    setValidator(m_validator);
}

bool MaskedEdit::matchesMask(const QString &text) const
{
    return m_mask.pattern().isEmpty() || m_mask.match(text).hasMatch();
}

bool MaskedEdit::isValueValid(const QString &text, QString &errorText) const
{
    if (matchesMask(text))
        return true;
    errorText = QStringLiteral("O valor informado é invalido!");
    return false;
}

bool MaskedEdit::leave()
{
    // If reporting the error moves the focus, the nested focusOutEvent call returns true at once
    // instead of validating and reporting a second time.
    if (m_leaving)
        return true;
    m_leaving = true;
    bool accepted = true;
    QString text = this->text();
    QString error;
    // Empty text skips validation and is accepted.
    if (!text.isEmpty() && !isValueValid(text, error)) {
        bool isError = true;
        if (m_validate)
            m_validate(text, error, isError);
        if (isError) {
            accepted = false;
            m_errorText = error;
            setToolTip(error);
            // A connected validationFailed() receiver comes first, then the shared reporter, then
            // a tool tip under the edit.
            if (isSignalConnected(QMetaMethod::fromSignal(&MaskedEdit::validationFailed)))
                emit validationFailed(error);
            else if (errorReporter())
                errorReporter()(this, error);
            else
                QToolTip::showText(mapToGlobal(rect().bottomLeft()), error, this);
        } else {
            setText(text);
        }
    }
    if (accepted) {
        m_errorText.clear();
        setToolTip(QString());
        // Runs before exited() so receivers of exited() see what the subclass did with the
        // accepted value.
        valueAccepted();
        emit exited();
    }
    m_leaving = false;
    return accepted;
}

void MaskedEdit::redirectFocus(QWidget *target)
{
    if (!target)
        return;
    s_redirect = target;
    // Deferred until the current focus change is over; it acts only if no later redirect replaced
    // this target, and it is dropped if the target is destroyed first.
    QTimer::singleShot(0, target, [target] {
        if (s_redirect == target) {
            target->setFocus(Qt::OtherFocusReason);
            s_redirect = nullptr;
        }
    });
}

bool MaskedEdit::focusRedirectPending()
{
    return !s_redirect.isNull();
}

void MaskedEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a dialog or popup is no new entering.
    if (m_inside)
        return;
    // While a redirect to another widget is pending, edits passed through on the way do not count
    // as entered.
    if (s_redirect && s_redirect != this)
        return;
    m_inside = true;
    emit entered();
}

void MaskedEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A dialog or popup opening over the window is no leaving of the edit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    m_inside = false;
    if (s_redirect)
        return;
    if (!leave()) {
        // A rejected value pulls the focus back to this edit.
        redirectFocus(this);
    }
}

void MaskedEdit::keyPressEvent(QKeyEvent *event)
{
    // Only the plain key counts: with F8 as click key, Shift+F8 reaches the edit as usual.
    if (m_clickKey && event->key() == m_clickKey && event->modifiers() == Qt::NoModifier) {
        emit buttonClicked();
        event->accept();
        return;
    }
    // Refused keys are accepted so they do not travel on to the parent either.
    if (refusesKey(*event) || (m_keyFilter && !m_keyFilter(*event))) {
        event->accept();
        return;
    }
    fillLiteralBefore(*event);
    QLineEdit::keyPressEvent(event);
}

std::optional<QChar> MaskedEdit::literalBefore(const QString &text, const QString &typed) const
{
    if (m_literals.isEmpty() || !m_validator || typed.size() != 1 || !typed.at(0).isPrint())
        return std::nullopt;
    // With mask \d{2}/\d{2}/\d{4} and text "12", typing 3 gives "123", which is Invalid, while
    // "12/3" is Intermediate, so "/" is returned; typing 3 after "1" gives "13", which fits, so
    // nothing is filled.
    int pos = int(text.size()) + 1;
    QString probe = text + typed;
    if (m_validator->validate(probe, pos) != QValidator::Invalid)
        return std::nullopt;
    for (const QChar literal : std::as_const(m_literals)) {
        QString filled = text + literal + typed;
        pos = int(filled.size());
        if (m_validator->validate(filled, pos) != QValidator::Invalid)
            return literal;
    }
    return std::nullopt;
}

void MaskedEdit::fillLiteralBefore(const QKeyEvent &event)
{
    // Filling happens only when typing at the end with no selection and no Ctrl or Alt.
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || hasSelectedText() ||
        cursorPosition() != text().size())
        return;
    if (const auto literal = literalBefore(text(), event.text()))
        insert(QString(*literal));
}

QString MaskedEdit::typedText(const QString &keys, QString *dropped) const
{
    QString out = text();
    const QValidator *check = validator();
    for (const QChar c : keys) {
        const QString typed(c);
        const QChar upper = c.toUpper();
        // Printable ASCII maps to its uppercase code, which equals Qt's key code for letters and
        // digits, so the filters see what a real press would give; other characters get
        // Key_unknown.
        const int key = upper.unicode() >= 0x20 && upper.unicode() < 0x7f ? upper.unicode() : int(Qt::Key_unknown);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, typed);
        bool taken = !refusesKey(event) && (!m_keyFilter || m_keyFilter(event));
        if (taken) {
            QString next = out;
            if (const auto literal = literalBefore(out, typed))
                next += *literal;
            next += c;
            int pos = int(next.size());
            // Length and validator are checked on the text with its filled literal; a refused step
            // leaves out unchanged, and the next character is tried against it.
            if (next.size() > maxLength() || (check && check->validate(next, pos) == QValidator::Invalid))
                taken = false;
            else
                out = std::move(next);
        }
        // A separator the edit had already put in (the slash of a date) is no loss.
        if (!taken && dropped && !(m_literals.contains(c) && out.endsWith(c)))
            *dropped += c;
    }
    return out;
}

namespace {
QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(3.5 + i * 4.5, 11.5), 1.3, 1.3);
    return QIcon(pm);
}
} // namespace

ButtonEdit::ButtonEdit(QWidget *parent) : MaskedEdit(parent)
{
    m_button = addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("ellipsisButton"));
    m_button->setToolTip(QStringLiteral("Pesquisar (F8)"));
    // The click key, a mouse click and clickButton() all reach receivers of buttonClicked().
    connect(m_button, &QAction::triggered, this, &MaskedEdit::buttonClicked);
}

void ButtonEdit::clickButton()
{
    m_button->trigger();
}

} // namespace kavim::widgets
