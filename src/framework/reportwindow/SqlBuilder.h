#pragma once
// The one way a report window assembles its SQL: fixed fragments of the window's own code,
// one condition per filled filter with the where/and switch, and every value a bound
// parameter (numbers, texts, dates), in placeholder order. Identifiers that a window must
// name at run time (the operation tables of a register) are pasted only after a check
// against the database's own list of tables.
//
// A typed code compares as a number even against a text column when the fragment casts its
// placeholder ("cast(? as bigint)"); a product code compares as text ("?").

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace kavim::reportwindow {

class SqlBuilder {
public:
    SqlBuilder() = default;
    explicit SqlBuilder(const QString &base) { add(base); }

    // Fixed lines of the window's code ('\n' separates lines).
    SqlBuilder &add(const QString &lines);
    SqlBuilder &add(const char *lines) { return add(QString::fromUtf8(lines)); }

    // A filter's condition. `firstText`, when given, is used instead of `text` while no
    // condition came before it (the where/and switch of windows whose base has no WHERE).
    SqlBuilder &addCondition(const char *text, const char *firstText = nullptr);
    bool hasCondition() const { return m_conditions > 0; }

    // Values for the placeholders, in order.
    SqlBuilder &bind(const QVariant &value);
    SqlBuilder &bindNumber(qlonglong value) { return bind(QVariant(value)); }
    SqlBuilder &bindText(const QString &value) { return bind(QVariant(value)); }
    SqlBuilder &bindDate(const QDate &value) { return bind(QVariant(value)); }

    // Pastes a table name read at run time at the end of the last line ("from " + name).
    // False (nothing added) unless it is a plain identifier that `db` lists among its tables
    // or views (case-insensitive).
    bool addTableName(const QString &name, const QSqlDatabase &db);
    static bool isPlainIdentifier(const QString &name);

    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    const QVariantList &values() const { return m_values; }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    QStringList m_lines;
    QVariantList m_values;
    int m_conditions = 0;
};

} // namespace kavim::reportwindow
