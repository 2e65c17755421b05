/*
 * Turns values, strings, dates and query rows into SQL and display texts, each function working
 * only on its arguments; carregaCombo writes the "code - name" line format that codigoCombo reads
 * back.
 */
#include "framework/helpers/ValueHelpers.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <cmath>

namespace kavim {

QString trim(const QString &text)
{
    qsizetype end = text.size();
    // Blanks are cut from the end first, so the start scan stops at end and an all-blank text
    // yields empty.
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    qsizetype start = 0;
    while (start < end && isBlank(text.at(start)))
        ++start;
    return text.mid(start, end - start);
}

bool isBlankText(const QString &text)
{
    for (QChar c : text)
        if (!isBlank(c))
            return false;
    // Also reached for empty text, which therefore counts as blank.
    return true;
}

QString quotedSQL(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString repeteCaractere(QChar c, int count)
{
    return count <= 0 ? QString() : QString(count, c);
}

QString alinhaDireita(const QString &text, int width)
{
    const QString cut = width <= 0 ? QString() : text.left(width);
    // The padding counts the cut text before trimming, so width 5 and "ab  " give one blank plus
    // "ab", three characters in all.
    return repeteCaractere(QLatin1Char(' '), width - int(cut.size())) + trim(cut);
}

QString zerosEsquerda(int width, int decimals, double number)
{
    // Negative decimals are treated as zero; width 6, decimals 2 and 3.5 give "3.50", padded to
    // "003.50".
    QString out = QString::number(number, 'f', decimals < 0 ? 0 : decimals);
    if (out.size() < width)
        out.prepend(QString(width - out.size(), QLatin1Char('0')));
    return out;
}

QDate primeiroDiaMes(const QDate &date)
{
    return date.isValid() ? QDate(date.year(), date.month(), 1) : QDate();
}

QDate ultimoDiaMes(const QDate &date)
{
    // The first of the next month minus one day, so February of a leap year ends on the 29th.
    return date.isValid() ? primeiroDiaMes(date).addMonths(1).addDays(-1) : QDate();
}

QString dataSQL(const QString &text)
{
    const QString day = text.mid(0, 2);
    const QString month = text.mid(3, 2);
    const QString year = text.mid(6, 4);
    return quotedSQL(month + QLatin1Char('/') + day + QLatin1Char('/') + year);
}

QString expressaoDesconto(const QString &cardAlias, const QString &invoiceAlias)
{
    // An empty alias leaves the columns unqualified.
    const QString a = cardAlias.isEmpty() ? QString() : cardAlias + QLatin1Char('.');
    const QString b = invoiceAlias.isEmpty() ? QString() : invoiceAlias + QLatin1Char('.');
    QString s = QStringLiteral(" (") + b + QStringLiteral("VR_DESC / (") + b + QStringLiteral("VR_DESC+") + b +
                QStringLiteral("VRTOTAL_NF) )* ");
    s += QStringLiteral("(") + a + QStringLiteral("vrreca_fic+  ") + a + QStringLiteral("VRM1_FIC*") + a +
         QStringLiteral("QTDM1_FIC ");
    for (int i = 2; i <= 6; ++i)
        s += QStringLiteral("+ %1VRM%2_FIC*%1QTDM%2_FIC ").arg(a).arg(i);
    s += QStringLiteral(" ) ");
    return s;
}

bool carregaCombo(QComboBox *combo, const QString &field1, const QString &field2, QSqlQuery &query)
{
    QStringList lines;
    // An already active query is read as it stands, not executed again.
    bool ok = query.isActive() || query.exec();
    if (ok) {
        const QSqlRecord rec = query.record();
        const int i1 = rec.indexOf(field1);
        const int i2 = field2.isEmpty() ? -1 : rec.indexOf(field2);
        if (i1 < 0 || (!field2.isEmpty() && i2 < 0)) {
            ok = false;
        } else {
            while (query.next()) {
                QString line = query.value(i1).toString();
                if (i2 >= 0)
                    line += QStringLiteral(" - ") + query.value(i2).toString();
                lines << line;
            }
        }
    }
    // Runs on every path, including a missing field, so the query's result set is released before
    // returning.
    query.finish();
    if (combo) {
        combo->addItems(lines);
        if (combo->count() > 0)
            combo->setCurrentIndex(0);
    }
    return ok;
}

QString codigoCombo(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return QStringLiteral("0");
    // Stops one character before the dash to drop the blank of " - ": "12 - Name" gives "12", and
    // a dash in first place gives empty text.
    return text.left(qMax<qsizetype>(0, dash - 1));
}

QString codigoCombo(const QComboBox *combo)
{
    return codigoCombo(combo ? combo->currentText() : QString());
}

} // namespace kavim
