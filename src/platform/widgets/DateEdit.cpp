/*
 * Edits a date as dd/MM/yyyy text through the mask set up by the base edit. The date is parsed
 * from the text and written back to it, so text and date never disagree. Validation needs both a
 * mask match and a real calendar date.
 */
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
    // Returns a null date if the text fails to parse.
    return QDate::fromString(text(), QLatin1String(kFormat));
}

void DateEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(QLatin1String(kFormat)) : QString());
}

bool DateEdit::isValueValid(const QString &text, QString &errorText) const
{
    // "31/02/2024" matches the mask but is no calendar date, so it is rejected.
    if (matchesMask(text) && QDate::fromString(text, QLatin1String(kFormat)).isValid())
        return true;
    errorText = QStringLiteral("Data Inválida!");
    return false;
}

bool DateEdit::refusesKey(const QKeyEvent &event) const
{
    // The slashes come by themselves as the digits are typed (the mask's literals).
    return event.text() == QLatin1String("/") && !m_slashAllowed;
}

} // namespace kavim::widgets
