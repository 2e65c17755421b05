#include "platform/widgets/DateEdit.h"

#include <QKeyEvent>

namespace kavim::widgets {

DateEdit::DateEdit(QWidget *parent) : MaskedEdit(parent)
{
    setRegExpMask(QStringLiteral("\\d\\d/\\d\\d/\\d\\d\\d\\d"));
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
}

QDate DateEdit::date() const
{
    return QDate::fromString(text(), QLatin1String(kFormat));
}

void DateEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(QLatin1String(kFormat)) : QString());
}

bool DateEdit::isValueValid(const QString &text, QString &errorText) const
{
    if (matchesMask(text) && QDate::fromString(text, QLatin1String(kFormat)).isValid())
        return true;
    errorText = QStringLiteral("Invalid Date");
    return false;
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const QString t = event->text();
    if (t == QLatin1String("/") && !m_slashAllowed) {
        event->accept();
        return;
    }
    // The mask's separators come by themselves: a digit typed at the end of "dd" or
    // "dd/mm" goes after a slash.
    if (t.size() == 1 && t.at(0).isDigit() && event->modifiers() == Qt::NoModifier && !hasSelectedText() &&
        cursorPosition() == text().size() && (text().size() == 2 || text().size() == 5) && keyAllowed(*event))
        insert(QStringLiteral("/"));
    MaskedEdit::keyPressEvent(event);
}

} // namespace kavim::widgets
