#include "platform/firebird/FirebirdDriver.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlResult>

#include <ibase.h>

#include <utility>
#include <vector>

namespace kavim::firebird {

namespace {

class ForwardingResult;
QList<SelectColumn> describe(const QSqlQuery &query);

class FirebirdDriver : public QSqlDriver {
public:
    FirebirdDriver()
    {
        static QAtomicInt counter;
        m_name = QStringLiteral("kavim-firebird-%1").arg(counter.fetchAndAddRelaxed(1));
        m_inner = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    }
    ~FirebirdDriver() override
    {
        m_inner.close();
        m_inner = QSqlDatabase();
        // Qt deletes a driver while it holds its list of connections: the inner connection
        // is removed from that list once the current work is done (or at exit).
        if (QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [name = m_name] { QSqlDatabase::removeDatabase(name); });
    }

    bool hasFeature(DriverFeature f) const override { return m_inner.driver()->hasFeature(f); }

    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override
    {
        m_inner.close();
        m_inner.setDatabaseName(db);
        m_inner.setUserName(user);
        m_inner.setPassword(password);
        m_inner.setHostName(host);
        m_inner.setPort(port);
        m_inner.setConnectOptions(options);
        if (!m_inner.open()) {
            setLastError(m_inner.lastError());
            setOpenError(true);
            return false;
        }
        win1252 = defaultCharacterSet(m_inner) == QLatin1String("NONE");
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override
    {
        m_inner.close();
        setOpen(false);
        setOpenError(false);
    }
    QSqlResult *createResult() const override;

    bool beginTransaction() override { return forward(m_inner.transaction()); }
    bool commitTransaction() override { return forward(m_inner.commit()); }
    bool rollbackTransaction() override { return forward(m_inner.rollback()); }
    QStringList tables(QSql::TableType type) const override { return m_inner.tables(type); }
    QSqlIndex primaryIndex(const QString &table) const override { return m_inner.primaryIndex(table); }
    QSqlRecord record(const QString &table) const override { return m_inner.record(table); }
    QString formatValue(const QSqlField &field, bool trimStrings) const override
    {
        return m_inner.driver()->formatValue(field, trimStrings);
    }
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override
    {
        return m_inner.driver()->escapeIdentifier(identifier, type);
    }
    bool isIdentifierEscaped(const QString &identifier, IdentifierType type) const override
    {
        return m_inner.driver()->isIdentifierEscaped(identifier, type);
    }
    QString stripDelimiters(const QString &identifier, IdentifierType type) const override
    {
        return m_inner.driver()->stripDelimiters(identifier, type);
    }
    QVariant handle() const override { return m_inner.driver()->handle(); }

    QSqlDatabase m_inner;
    bool win1252 = false;

private:
    bool forward(bool ok)
    {
        if (!ok)
            setLastError(m_inner.lastError());
        return ok;
    }
    QString m_name;
};

// Runs each statement as a QSqlQuery on the driver's own QIBASE connection.
class ForwardingResult : public QSqlResult {
public:
    explicit ForwardingResult(const FirebirdDriver *driver) : QSqlResult(driver), m_driver(driver) {}

protected:
    QVariant data(int i) override { return m_query.value(i); }
    bool isNull(int i) override { return m_query.isNull(i); }
    bool reset(const QString &sql) override { return prepareInner(sql) && execInner({}); }
    bool prepare(const QString &sql) override { return prepareInner(sql); }
    bool exec() override { return execInner(boundValues()); }
    bool fetch(int i) override { return moved(m_query.seek(i)); }
    bool fetchFirst() override { return moved(m_query.first()); }
    bool fetchLast() override { return moved(m_query.last()); }
    bool fetchNext() override { return moved(m_query.next()); }
    bool fetchPrevious() override { return moved(m_query.previous()); }
    int size() override { return m_query.size(); }
    int numRowsAffected() override { return m_query.numRowsAffected(); }
    QSqlRecord record() const override { return m_query.record(); }
    QVariant lastInsertId() const override { return m_query.lastInsertId(); }
    QVariant handle() const override { return m_query.result() ? m_query.result()->handle() : QVariant(); }
    void detachFromResultSet() override { m_query.finish(); }
    void setForwardOnly(bool forward) override
    {
        QSqlResult::setForwardOnly(forward);
        m_query.setForwardOnly(forward);
    }
    void setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy policy) override
    {
        QSqlResult::setNumericalPrecisionPolicy(policy);
        m_query.setNumericalPrecisionPolicy(policy);
    }

private:
    QSqlQuery newQuery() const
    {
        QSqlQuery q(m_driver->m_inner);
        q.setForwardOnly(isForwardOnly());
        q.setNumericalPrecisionPolicy(numericalPrecisionPolicy());
        return q;
    }

    bool prepareInner(const QString &sql)
    {
        m_query = newQuery();
        if (!m_query.prepare(sql)) {
            setLastError(m_query.lastError());
            return false;
        }
        setSelect(m_query.isSelect());
        if (m_driver->win1252 && m_query.isSelect()) {
            const QString outer = win1252Select(sql, describe(m_query));
            if (outer != sql) {
                QSqlQuery decoded = newQuery();
                if (decoded.prepare(outer))
                    m_query = std::move(decoded);
            }
        }
        return true;
    }

    bool execInner(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec()) {
            setLastError(m_query.lastError());
            setActive(false);
            return false;
        }
        setSelect(m_query.isSelect());
        setActive(true);
        return true;
    }

    bool moved(bool ok)
    {
        if (ok)
            setAt(m_query.at());
        else if (m_query.lastError().isValid())
            setLastError(m_query.lastError()); // a fetch that failed, not the end of the rows
        return ok;
    }

    const FirebirdDriver *m_driver;
    QSqlQuery m_query;
};

QSqlResult *FirebirdDriver::createResult() const
{
    return new ForwardingResult(this);
}

// The output columns of a prepared statement, from the engine's own description.
QList<SelectColumn> describe(const QSqlQuery &query)
{
    QList<SelectColumn> columns;
    if (!query.result())
        return columns;
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_stmt_handle>())
        return columns;
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(handle.constData());
    ISC_STATUS status[20];
    for (short n = 16;;) {
        std::vector<char> buffer(XSQLDA_LENGTH(n));
        auto *da = reinterpret_cast<XSQLDA *>(buffer.data());
        da->version = SQLDA_VERSION1;
        da->sqln = n;
        if (isc_dsql_describe(status, &stmt, SQLDA_VERSION1, da) != 0)
            return {};
        if (da->sqld > da->sqln) {
            n = da->sqld;
            continue;
        }
        for (int i = 0; i < da->sqld; ++i) {
            const XSQLVAR &v = da->sqlvar[i];
            const int type = v.sqltype & ~1;
            SelectColumn c;
            c.name = QString::fromUtf8(v.aliasname, v.aliasname_length);
            c.fixed = type == SQL_TEXT;
            c.noneText = (type == SQL_TEXT || type == SQL_VARYING) && (v.sqlsubtype & 0xFF) == 0; // CS_NONE
            c.length = v.sqllen;
            columns.append(c);
        }
        return columns;
    }
}

QString quotedName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

QSqlDriver *createFirebirdDriver()
{
    return new FirebirdDriver;
}

QSqlDatabase cloneFirebirdConnection(const QSqlDatabase &like, const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(createFirebirdDriver(), name);
    db.setDatabaseName(like.databaseName());
    db.setUserName(like.userName());
    db.setPassword(like.password());
    db.setHostName(like.hostName());
    db.setPort(like.port());
    db.setConnectOptions(like.connectOptions());
    return db;
}

QString defaultCharacterSet(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select rdb$character_set_name from rdb$database")) || !q.next())
        return {};
    return q.value(0).toString().trimmed().toUpper();
}

QString win1252Select(const QString &select, const QList<SelectColumn> &columns)
{
    bool anyText = false;
    QStringList inner;
    QStringList outer;
    for (int i = 0; i < columns.size(); ++i) {
        const SelectColumn &c = columns.at(i);
        const QString column = QStringLiteral("K%1").arg(i);
        inner << column;
        if (c.noneText) {
            anyText = true;
            outer << QStringLiteral("cast(%1 as %2(%3) character set WIN1252) as %4")
                         .arg(column, c.fixed ? QStringLiteral("char") : QStringLiteral("varchar"))
                         .arg(qBound(1, c.length, 32765))
                         .arg(quotedName(c.name));
        } else {
            outer << QStringLiteral("%1 as %2").arg(column, quotedName(c.name));
        }
    }
    if (!anyText)
        return select;
    QString body = select.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    return QStringLiteral("select %1 from (\n%2\n) KAVIM_WIN1252 (%3)")
        .arg(outer.join(QLatin1String(", ")), body, inner.join(QLatin1String(", ")));
}

} // namespace kavim::firebird
