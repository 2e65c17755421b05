#pragma once
// Display formats and the default text of values, always with Brazilian regional settings
// (decimal comma, thousands point, "R$", Portuguese month names), whatever the machine's locale.

#include <QString>
#include <QVariant>

namespace kavim::report {

// The text a value prints as when no display format is given: integers as digits, other
// numbers in the shortest form with a decimal comma, dates dd/mm/yyyy, times hh:mm:ss,
// null as empty text.
QString defaultText(const QVariant &value);

// Applies a display format: numeric '%w.pf' '%w.pn' '%w.pm' '%g' '%d' '%e', or a date/time
// picture ('dd/mm/yyyy', 'hh:mm:ss', ' dd "de" mmmm "de" yyyy'). `decimalSeparator`
// replaces the decimal comma when not null. A value the format does not fit prints with
// its default text.
QString formatValue(const QVariant &value, const QString &format, QChar decimalSeparator = QChar());

// Fixed-point number with the given decimals, optional thousands points, decimal comma.
QString formatFixed(double value, int decimals, bool thousands, QChar decimalSeparator = u',');
// Shortest general form ("%g"): up to 15 significant digits, exponent for very large/small.
QString formatGeneral(double value, QChar decimalSeparator = u',');
// A date/time picture in the Delphi style (d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz am/pm, "quoted" and 'quoted' literals, 'mm' after 'hh' means minutes).
QString formatDateTime(const QDateTime &value, const QString &picture);

// True when the value is numerically zero (for "hide zeros").
bool isZeroValue(const QVariant &value);
bool isNumericValue(const QVariant &value);

} // namespace kavim::report
