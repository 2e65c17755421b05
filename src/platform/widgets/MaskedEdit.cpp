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

QPointer<QWidget> MaskedEdit::s_redirect;

MaskedEdit::MaskedEdit(QWidget *parent) : QLineEdit(parent) {}

void MaskedEdit::setRegExpMask(const QString &pattern)
{
    if (pattern.isEmpty()) {
        m_mask = QRegularExpression();
        setValidator(nullptr);
        delete m_validator;
        m_validator = nullptr;
        return;
    }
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
    errorText = QStringLiteral("Invalid value");
    return false;
}

bool MaskedEdit::leave()
{
    if (m_leaving)
        return true;
    m_leaving = true;
    bool accepted = true;
    QString text = this->text();
    QString error;
    if (!text.isEmpty() && !isValueValid(text, error)) {
        bool isError = true;
        if (m_validate)
            m_validate(text, error, isError);
        if (isError) {
            accepted = false;
            m_errorText = error;
            setToolTip(error);
            if (isSignalConnected(QMetaMethod::fromSignal(&MaskedEdit::validationFailed)))
                emit validationFailed(error);
            else
                QToolTip::showText(mapToGlobal(rect().bottomLeft()), error, this);
        } else {
            setText(text);
        }
    }
    if (accepted) {
        m_errorText.clear();
        setToolTip(QString());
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
        redirectFocus(this);
    }
}

void MaskedEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_clickKey && event->key() == m_clickKey && event->modifiers() == Qt::NoModifier) {
        emit buttonClicked();
        event->accept();
        return;
    }
    if (m_keyFilter && !m_keyFilter(*event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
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
    connect(m_button, &QAction::triggered, this, &MaskedEdit::buttonClicked);
}

void ButtonEdit::clickButton()
{
    m_button->trigger();
}

} // namespace kavim::widgets
