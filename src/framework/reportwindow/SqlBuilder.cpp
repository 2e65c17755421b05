/*
 * Collects the SQL as lines, with a separate list of bound values and a count of conditions added.
 * addCondition's where/and choice depends on that count, and a table name read at run time joins
 * the last line only after a check against the database.
 */
#include "framework/reportwindow/SqlBuilder.h"

#include <QRegularExpression>

namespace kavim::reportwindow {

SqlBuilder &SqlBuilder::add(const QString &lines)
{
    m_lines << lines.split(QLatin1Char('\n'));
    return *this;
}

SqlBuilder &SqlBuilder::addCondition(const char *text, const char *firstText)
{
    // firstText is used only while the count is still zero; every later call adds text, so one
    // filter opens the WHERE and the rest join with AND.
    add(QString::fromUtf8(m_conditions == 0 && firstText ? firstText : text));
    ++m_conditions;
    return *this;
}

SqlBuilder &SqlBuilder::bind(const QVariant &value)
{
    m_values << value;
    return *this;
}

bool SqlBuilder::isPlainIdentifier(const QString &name)
{
    static const QRegularExpression rx(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,62}$"));
    return rx.match(name).hasMatch();
}

bool SqlBuilder::addTableName(const QString &name, const QSqlDatabase &db)
{
    if (!isPlainIdentifier(name))
        return false;
    const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
    for (const QString &t : tables) {
        if (t.compare(name, Qt::CaseInsensitive) == 0) {
            if (m_lines.isEmpty())
                m_lines << name;
            else
                m_lines.last() += name;
            return true;
        }
    }
    return false;
}

} // namespace kavim::reportwindow
