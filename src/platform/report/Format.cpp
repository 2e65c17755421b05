/*
 * Turns report values into text with Brazilian conventions whatever the machine's locale.
 * defaultText handles values with no format. formatValue either reads a '%' numeric format and
 * hands the number to formatFixed, formatGeneral or QString::number, or treats the format as a
 * date/time picture for formatParts. Fixed-point text comes from decimalText, which rounds from
 * the 15-significant-digit decimal reading of the double; formatFixed then adds the sign,
 * thousands points and the separator. Dates and times, printed on every row, append digits
 * straight into the output instead of building temporary strings.
 */
#include "Format.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace kavim::report {

namespace {

// Indexed by month - 1, as QDate counts months from 1.
const char16_t *const kMonthNames[12] = {u"janeiro", u"fevereiro", u"março",    u"abril",   u"maio",     u"junho",
                                         u"julho",   u"agosto",    u"setembro", u"outubro", u"novembro", u"dezembro"};
const char16_t *const kMonthShort[12] = {u"jan", u"fev", u"mar", u"abr", u"mai", u"jun",
                                         u"jul", u"ago", u"set", u"out", u"nov", u"dez"};
// Indexed by dayOfWeek() - 1: QDate numbers Monday 1 through Sunday 7, so the list starts with
// segunda-feira.
const char16_t *const kDayNames[7] = {u"segunda-feira", u"terça-feira", u"quarta-feira", u"quinta-feira",
                                      u"sexta-feira",   u"sábado",      u"domingo"};
const char16_t *const kDayShort[7] = {u"seg", u"ter", u"qua", u"qui", u"sex", u"sáb", u"dom"};

// Appends a non-negative number with at least `width` digits (zeros in front), without the
// temporary strings of QString::number and rightJustified: dates and times print on every row.
void appendNumber(QString &out, int v, int width = 1)
{
    // The digit loop below handles only non-negative values; negative ones take QString::number.
    if (v < 0) {
        out += QString::number(v).rightJustified(width, u'0');
        return;
    }
    // Room for any int (at most 10 digits); digits are collected least significant first and
    // written back in reverse, e.g. 7 with width 2 gives "07".
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < width; ++i)
        out += u'0';
    while (n > 0)
        out += QChar(digits[--n]);
}

void appendTwo(QString &out, int v)
{
    appendNumber(out, v, 2);
}

// The picture applied to a date and a time of day as they are, never converted through the
// machine's time zone (a date prints the day it holds).
QString formatParts(const QDate &d, const QTime &t, const QString &pic);

// dd/MM/yyyy and HH:mm:ss, the default texts of dates and times.
QString dateText(const QDate &d)
{
    // Years outside 1..9999 go to QDate::toString, as the fast path pads the year to exactly four
    // digits.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("dd/MM/yyyy"));
    QString out;
    out.reserve(10);
    appendTwo(out, d.day());
    out += u'/';
    appendTwo(out, d.month());
    out += u'/';
    appendNumber(out, d.year(), 4);
    return out;
}

QString timeText(const QTime &t)
{
    if (!t.isValid())
        return t.toString(QStringLiteral("HH:mm:ss"));
    QString out;
    out.reserve(8);
    appendTwo(out, t.hour());
    out += u':';
    appendTwo(out, t.minute());
    out += u':';
    appendTwo(out, t.second());
    return out;
}

} // namespace

// Bool counts as numeric, so true acts as 1 in '%' formats and false counts as zero for hiding
// zeros.
bool isNumericValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isZeroValue(const QVariant &v)
{
    // Null or invalid is not zero, so empty values are left to other rules.
    if (v.isNull() || !v.isValid())
        return false;
    if (isNumericValue(v))
        return v.toDouble() == 0.0;
    return false;
}

namespace {

// The value with `decimals` decimals, rounded half away from zero from the decimal the double
// stands for (its 15 significant digits, as a spreadsheet reads it): 19,77 × 23,5 is 464,595
// and prints 464,60, though its binary product lies a hair below. Beyond what 15 digits hold
// in plain notation, the binary value is rounded as it is. ASCII digits with a '.' before the
// decimals; built in a character buffer, as every money column prints through here.
std::string decimalText(double v, int decimals)
{
    if (decimals < 0)
        return QString::number(v, 'f', decimals).toStdString();
    char g[64];
    const char *end = g;
    // The 15 significant digits in plain notation, as QString::number(v, 'g', 15) gives them.
    // Where they read back as the same double, no digit was halfway (a value halfway between
    // two 15-digit decimals lies too far from both to read back), so the shortest correctly
    // rounded digits are the same whoever writes them; else, from that text itself.
    bool fast = (v >= 1e-3 && v < 1e15) || v == 0;
    // Only in this range does the general form with 15 digits come out in plain notation; the
    // read-back test decides whether these digits can be used as they are or must come from
    // QString::number.
    if (fast) {
        end = std::to_chars(g, g + sizeof g, v, std::chars_format::general, 15).ptr;
        double back = 0;
        fast = std::from_chars(g, end, back).ec == std::errc() && back == v;
    }
    if (!fast) {
        const QByteArray text = QString::number(v, 'g', 15).toLatin1();
        // Text in exponent form, or text too long for the buffer, gives up on decimal rounding and
        // uses the binary value.
        if (text.contains('e') || text.size() >= qsizetype(sizeof g))
            return QString::number(v, 'f', decimals).toStdString();
        end = std::copy(text.cbegin(), text.cend(), g);
    }
    if (std::find(static_cast<const char *>(g), end, 'e') != end)
        return QString::number(v, 'f', decimals).toStdString();
    const char *dot = std::find(static_cast<const char *>(g), end, '.');
    std::string digits(static_cast<const char *>(g), dot);
    const char *frac = dot == end ? end : dot + 1;
    const std::ptrdiff_t fracLen = end - frac;
    // Only the first dropped digit decides. formatFixed passes the absolute value, so rounding up
    // on '5' is half away from zero. E.g. "464.595" with 2 decimals: digits "464", fraction "595",
    // frac[2] is '5', so it rounds up.
    const bool up = fracLen > decimals && frac[decimals] >= '5';
    // Continuing the example, the kept digits are "46459", which the carry below turns into
    // "46460".
    digits.append(frac, size_t(std::min<std::ptrdiff_t>(fracLen, decimals)));
    if (fracLen < decimals)
        digits.append(size_t(decimals - fracLen), '0');
    // The carry runs leftwards through nines: "9.995" with 2 decimals gives "999", which becomes
    // "000" and then, with no digit left, "1000", and finally "10.00".
    if (up) {
        std::ptrdiff_t i = std::ptrdiff_t(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
            } else {
                ++digits[size_t(i)];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    // The point is placed the right number of digits from the end; with 0 decimals there is none,
    // e.g. "2.5" gives "3".
    if (decimals > 0)
        digits.insert(digits.size() - size_t(decimals), 1, '.');
    return digits;
}

} // namespace

QString formatFixed(double value, int decimals, bool thousands, QChar dec)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const std::string s = decimalText(std::fabs(value), decimals);
    // signbit also catches -0.0.
    bool negative = std::signbit(value);
    const size_t dot = s.find('.');
    const std::string_view intPart = std::string_view(s).substr(0, dot);
    const std::string_view frac = dot == std::string::npos ? std::string_view() : std::string_view(s).substr(dot + 1);
    auto allZeros = [](std::string_view t) { return std::all_of(t.begin(), t.end(), [](char c) { return c == '0'; }); };
    // E.g. -0.004 with 2 decimals rounds to "0.00", so no minus sign is printed.
    if (negative && allZeros(intPart) && allZeros(frac))
        negative = false; // "-0,00" prints as "0,00"
    QString out;
    out.reserve(qsizetype(s.size() + s.size() / 3 + 2));
    if (negative)
        out += u'-';
    // first is the length of the leading group: "1234567" (first 1) prints "1.234.567", and
    // "123456" (first 0, index 0 excluded by i > 0) prints "123.456".
    if (thousands && intPart.size() > 3) {
        const size_t first = intPart.size() % 3;
        for (size_t i = 0; i < intPart.size(); ++i) {
            if (i > 0 && i >= first && (i - first) % 3 == 0)
                out += u'.';
            out += QLatin1Char(intPart[i]);
        }
    } else {
        out += QLatin1StringView(intPart.data(), qsizetype(intPart.size()));
    }
    if (decimals > 0) {
        out += dec;
        out += QLatin1StringView(frac.data(), qsizetype(frac.size()));
    }
    return out;
}

QString formatGeneral(double value, QChar dec)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole values below 1e15 print as integers with no separator, e.g. 3.0 gives "3".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(value));
    // Very small or large values come in exponent form, e.g. "1e-05", which becomes "1E-05".
    QString s = QString::number(value, 'g', 15);
    s.replace(u'.', dec);
    s.replace(QStringLiteral("e+"), QStringLiteral("E+"));
    s.replace(QStringLiteral("e-"), QStringLiteral("E-"));
    return s;
}

QString defaultText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QString::number(v.toLongLong());
    case QMetaType::Bool:
        // Booleans print in English, "True" or "False".
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return formatGeneral(v.toDouble());
    case QMetaType::QDate:
        return dateText(v.toDate());
    case QMetaType::QTime:
        return timeText(v.toTime());
    case QMetaType::QDateTime: {
        QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight prints only its date.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

QString formatDateTime(const QDateTime &dt, const QString &pic)
{
    return formatParts(dt.date(), dt.time(), pic);
}

namespace {

QString formatParts(const QDate &d, const QTime &t, const QString &pic)
{
    QString out;
    out.reserve(pic.size() + 8);
    const int n = pic.size();
    // Makes an 'm' run right after an 'h' run mean minutes. Literal characters and quoted text do
    // not reset it, so in "hh:mm" the mm prints minutes; any other date or time token resets it,
    // except 'z'.
    bool lastWasHour = false;
    auto runLength = [&](int i, QChar c) {
        int j = i;
        while (j < n && pic.at(j).toLower() == c)
            ++j;
        return j - i;
    };
    for (int i = 0; i < n;) {
        const QChar c = pic.at(i);
        const QChar lc = c.toLower();
        // A quote with no closing partner takes the rest of the picture as literal text.
        if (c == u'"' || c == u'\'') {
            int j = pic.indexOf(c, i + 1);
            if (j < 0)
                j = n;
            out += QStringView(pic).mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        // Matched in any case but always printed lowercase, chosen by whether the hour is below
        // 12.
        if (lc == u'a' && pic.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        // Runs are counted case-insensitively, so "dD" is a run of two.
        int len = (lc == u'd' || lc == u'm' || lc == u'y' || lc == u'h' || lc == u'n' || lc == u's' || lc == u'z')
                      ? runLength(i, lc)
                      : 0;
        if (len == 0) {
            out += c;
            ++i;
            continue;
        }
        if (lc == u'd') {
            // d or dd prints the day padded to 1 or 2 digits, ddd the short weekday, and dddd or
            // longer the full weekday name.
            if (len <= 2)
                appendNumber(out, d.day(), len);
            else if (len == 3)
                out += QString::fromUtf16(kDayShort[d.dayOfWeek() - 1]);
            else
                out += QString::fromUtf16(kDayNames[d.dayOfWeek() - 1]);
            lastWasHour = false;
        } else if (lc == u'm') {
            if (lastWasHour && len <= 2)
                appendNumber(out, t.minute(), len);
            else if (len <= 2)
                appendNumber(out, d.month(), len);
            else if (len == 3)
                out += QString::fromUtf16(kMonthShort[d.month() - 1]);
            else
                out += QString::fromUtf16(kMonthNames[d.month() - 1]);
            lastWasHour = false;
        } else if (lc == u'y') {
            // yy (or a single y) prints the last two digits of the year; three or more y's print
            // four digits.
            if (len <= 2)
                appendTwo(out, d.year() % 100);
            else
                appendNumber(out, d.year(), 4);
            lastWasHour = false;
        } else if (lc == u'h') {
            // Runs longer than two, such as "hhh", print like "hh".
            appendNumber(out, t.hour(), qMin(len, 2));
            lastWasHour = true;
        } else if (lc == u'n') {
            appendNumber(out, t.minute(), qMin(len, 2));
            lastWasHour = false;
        } else if (lc == u's') {
            appendNumber(out, t.second(), qMin(len, 2));
            lastWasHour = false;
        } else if (lc == u'z') {
            // A single z prints milliseconds unpadded; zz and longer pad to three digits.
            appendNumber(out, t.msec(), len == 1 ? 1 : 3);
        }
        i += len;
    }
    return out;
}

} // namespace

QString formatValue(const QVariant &v, const QString &format, QChar decimalSeparator)
{
    // A null separator means the decimal comma.
    const QChar dec = decimalSeparator.isNull() ? QChar(u',') : decimalSeparator;
    if (!v.isValid() || v.isNull())
        return QString();
    if (format.isEmpty()) {
        QString s = defaultText(v);
        // defaultText already writes doubles with a comma, so only an explicit separator needs
        // replacing.
        if (!decimalSeparator.isNull() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float))
            s.replace(u',', dec);
        return s;
    }
    const QStringView f = QStringView(format).trimmed();
    // E.g. "%10.2n": the width digits (and '-') are skipped and not used, precision is 2, and the
    // kind is 'n'.
    if (f.startsWith(u'%')) {
        // %[width][.precision]kind
        qsizetype i = 1;
        while (i < f.size() && (f.at(i).isDigit() || f.at(i) == u'-'))
            ++i;
        int precision = -1;
        if (i < f.size() && f.at(i) == u'.') {
            const qsizetype j = ++i;
            while (i < f.size() && f.at(i).isDigit())
                ++i;
            precision = f.mid(j, i - j).toInt();
        }
        // A format with no kind letter, such as "%", acts as 'g'.
        const QChar kind = i < f.size() ? f.at(i).toLower() : QChar(u'g');
        bool ok = isNumericValue(v);
        double x = 0;
        if (ok) {
            x = v.toDouble();
        } else if (v.typeId() == QMetaType::QString) {
            QString t = v.toString().trimmed();
            x = t.toDouble(&ok);
            if (!ok) {
                t.replace(u'.', QString()).replace(u',', u'.');
                x = t.toDouble(&ok);
            }
        }
        if (!ok)
            return defaultText(v);
        switch (kind.unicode()) {
        case u'f':
            return formatFixed(x, precision < 0 ? 2 : precision, false, dec);
        case u'n':
            return formatFixed(x, precision < 0 ? 2 : precision, true, dec);
        case u'm': {
            QString s = formatFixed(std::fabs(x), precision < 0 ? 2 : precision, true, dec);
            // The minus sign is added only when some digit survives rounding, e.g. -0.001 prints
            // "R$ 0,00".
            const bool neg = x < 0 && s.count(u'0') + s.count(u'.') + s.count(dec) != s.size();
            return (neg ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + s;
        }
        case u'd': {
            // Rounds to the nearest integer; the precision is the minimum digit count after the
            // sign, e.g. -5 with "%.3d" gives "-005".
            QString s = QString::number(std::llround(x));
            if (precision > 0) {
                const bool neg = s.startsWith(u'-');
                QString digits = neg ? s.mid(1) : s;
                s = (neg ? QStringLiteral("-") : QString()) + digits.rightJustified(precision, u'0');
            }
            return s;
        }
        case u'e': {
            // With no precision, 15 digits follow the decimal separator.
            QString s = QString::number(x, 'E', precision < 0 ? 15 : precision);
            s.replace(u'.', dec);
            return s;
        }
        default:
            return formatGeneral(x, dec);
        }
    }
    // Date/time picture: a date at midnight, a time of day on the day dates count from.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return formatParts(v.toDate(), QTime(0, 0), format);
    case QMetaType::QTime:
        // A bare time is placed on 30/12/1899, so day, month or year tokens in its picture print
        // that day.
        return formatParts(QDate(1899, 12, 30), v.toTime(), format);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return formatParts(dt.date(), dt.time(), format);
    }
    default:
        // Values that are not dates or times ignore the picture and print their default text.
        return defaultText(v);
    }
}

} // namespace kavim::report
