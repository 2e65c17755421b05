#pragma once
// Value and SQL helpers shared by the filter fields and the report windows: texts to SQL
// literals, codes to fixed-width texts, dates to month bounds, combo boxes from datasets.
// Pure functions without state.

#include <QChar>
#include <QDate>
#include <QString>

class QComboBox;
class QSqlQuery;

namespace kavim {

// True for every character with a code of 32 or below (space, tab, line breaks, controls).
inline bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

// Removes blanks at the end, then at the start.
QString trim(const QString &text);

// True when the text is empty or made of blanks only.
bool isBlankText(const QString &text);

// The text as a standard SQL string literal: between single quotes, inner quotes doubled.
// Only for texts that are shown or stored as SQL; values sent to a database are bound.
QString quotedSQL(const QString &text);

// count copies of c; empty for count <= 0.
QString repeteCaractere(QChar c, int count);

// Cuts the text to its first `width` characters and puts (width - length of the cut text)
// blanks before the trimmed cut text.
QString alinhaDireita(const QString &text, int width);

// The number in fixed notation with `decimals` digits after a "." (C locale, rounded),
// with "0" inserted in front until it is at least `width` characters long.
QString zerosEsquerda(int width, int decimals, double number);

QDate primeiroDiaMes(const QDate &date);
QDate ultimoDiaMes(const QDate &date);

// "dd/mm/yyyy" -> quotedSQL("mm/dd/yyyy"), taking the characters by position, unchecked.
QString dataSQL(const QString &text);

// The service invoice's share of discount applied to the tire card's retread value and
// its six material lines; a = alias of the tire card, b = alias of the service invoice.
QString expressaoDesconto(const QString &cardAlias, const QString &invoiceAlias);

// Appends one line per row of the query ("f1" or "f1 - f2") to the combo box and selects
// the first line. The query is executed by the caller or here (when not active) and is
// finished afterwards, also when a row cannot be read; the lines read so far are then
// appended and false is returned.
bool carregaCombo(QComboBox *combo, const QString &field1, const QString &field2, QSqlQuery &query);

// The code at the start of a combo line "code - name"; "0" when the text has no "-".
QString codigoCombo(const QComboBox *combo);
QString codigoCombo(const QString &comboText);

} // namespace kavim
