/*
 * Wraps Qt's QIBASE driver on an inner connection of its own and forwards every call, adding time
 * limits for server connections and a WIN1252 reading of text columns when the database's default
 * character set is NONE. Each server call made through the driver or its ForwardingResult is
 * bracketed by a Call, which arms a deadline in the connection's NetworkWatch. One shared Watcher
 * thread polls those deadlines and shuts the connection's sockets down once one passes, so the
 * blocked client call fails and callError reports a time-out. Failed fetches and lost connections
 * are counted process-wide in ReadFaults.
 */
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

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kavim::firebird {

namespace {

class ForwardingResult;
QList<SelectColumn> describe(const QSqlQuery &query);

struct ReadFaults {
    quint64 count = 0;
    QSqlError last;
};
ReadFaults &readFaults()
{
    static ReadFaults faults;
    return faults;
}
// Increments the count and overwrites the last error; prepareInner and execInner pass only errors
// that isConnectionLost accepts, while moved passes every failed fetch.
void noteReadFault(const QSqlError &error)
{
    ++readFaults().count;
    readFaults().last = error;
}

// ---- time limits of a server connection
//
// The client library waits for a server's answer without a limit. A watcher thread cuts the
// sockets of a connection whose call has waited past its limit: the library's read then fails
// at once with its own network error, which this driver reports as a time-out.

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The TCP sockets of this process connected to `port` (Linux: the descriptors in /proc).
std::vector<int> socketsTo(int port)
{
    // Descriptors are found by listing /proc/self/fd; entries such as "." and ".." fail toInt and
    // are skipped. Elsewhere the list stays empty and nothing is ever cut.
    std::vector<int> fds;
#ifdef Q_OS_LINUX
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (dirent *e = ::readdir(dir)) {
            bool ok = false;
            const int fd = QByteArray(e->d_name).toInt(&ok);
            if (!ok)
                continue;
            int type = 0;
            socklen_t len = sizeof type;
            if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
                continue;
            sockaddr_storage peer = {};
            len = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
                continue;
            // Stays -1 for families other than IPv4 and IPv6, so such sockets are not taken.
            int peerPort = -1;
            if (peer.ss_family == AF_INET)
                peerPort = ntohs(reinterpret_cast<sockaddr_in *>(&peer)->sin_port);
            else if (peer.ss_family == AF_INET6)
                peerPort = ntohs(reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_port);
            if (peerPort == port)
                fds.push_back(fd);
        }
        ::closedir(dir);
    }
#else
    Q_UNUSED(port);
#endif
    return fds;
}

// Shared between the thread making calls and the Watcher thread: deadline and cut are atomics,
// while sockets, before and attaching are read and written under mutex.
struct NetworkWatch {
    int connectMs = 0;
    int readMs = 0;
    int port = 0;                   // the server's port; 0: a local file, nothing to watch
    std::atomic<qint64> deadline{0}; // when the current call is cut (steady ms); 0: idle
    std::atomic<bool> cut{false};
    std::mutex mutex;
    std::vector<int> sockets;     // the connection's own sockets
    // While attaching, the new connection's sockets are not known yet, so cutNow cuts every socket
    // to the port that was absent when open began.
    std::vector<int> before;      // while attaching: the sockets that were there already
    bool attaching = false;

    // shutdown, not close, makes the client library's pending read return at once with an error
    // while the descriptors stay the library's to close.
    void cutNow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> fds = sockets;
        if (attaching) {
            fds.clear();
            for (int fd : socketsTo(port))
                if (std::find(before.begin(), before.end(), fd) == before.end())
                    fds.push_back(fd);
        }
#ifdef Q_OS_UNIX
        for (int fd : fds)
            ::shutdown(fd, SHUT_RDWR);
#endif
        // open and callError read this flag to turn the client's network error into a time-out.
        cut = true;
    }
};

// One thread for every watched connection of the program. It lives until the process ends
// (never destroyed: a connection may still be closed while the program's statics go away).
class Watcher {
public:
    static Watcher &instance()
    {
        static Watcher *w = new Watcher;
        return *w;
    }
    void add(NetworkWatch *w)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watches.push_back(w);
        // The thread starts at the first add only, is detached and runs for the life of the
        // process.
        if (!m_started) {
            m_started = true;
            std::thread([this] { loop(); }).detach();
        }
    }
    void remove(NetworkWatch *w)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watches.erase(std::remove(m_watches.begin(), m_watches.end(), w), m_watches.end());
    }

private:
    // Polls every 200 ms, so a call is cut up to about 200 ms after its deadline: a 30000 ms limit
    // armed at 0 cuts between 30000 and about 30200. The !cut test keeps a watch from being cut
    // twice; remove takes the same mutex, so a removed watch is never touched again.
    [[noreturn]] void loop()
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::lock_guard<std::mutex> lock(m_mutex);
            const qint64 now = nowMs();
            for (NetworkWatch *w : m_watches) {
                const qint64 d = w->deadline.load();
                if (d != 0 && now >= d && !w->cut)
                    w->cutNow();
            }
        }
    }
    std::mutex m_mutex;
    std::vector<NetworkWatch *> m_watches;
    bool m_started = false;
};

// The server's port of "host:path", "host/port:path" (3050 unless given); 0 for a local file.
int serverPort(const QString &database)
{
    // A host needs at least two characters, so a drive letter is not one: "db/3051:/x.fdb" gives
    // 3051, "srv:/x.fdb" or "srv/gds_db:/x.fdb" (no number) gives 3050, and "C:\x.fdb" or "/x.fdb"
    // gives 0.
    static const QRegularExpression server(QStringLiteral("^([^:/\\\\]{2,})(/([^:/\\\\]+))?:"));
    const QRegularExpressionMatch m = server.match(database.trimmed());
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const int port = m.captured(3).toInt(&ok);
    return ok ? port : 3050;
}

QSqlError timedOut(const QSqlError &error, int ms)
{
    // Code -902 and ConnectionError make isConnectionLost treat the time-out as a lost connection;
    // the client's own text is kept as database text, and seconds are whole: 2500 ms reads as 2.
    return QSqlError(QStringLiteral("O servidor do banco de dados não respondeu em %1 segundos; a conexão foi encerrada.")
                         .arg(ms / 1000),
                     error.databaseText().isEmpty() ? error.driverText() : error.databaseText(),
                     QSqlError::ConnectionError, QStringLiteral("-902"));
}

class FirebirdDriver : public QSqlDriver {
public:
    FirebirdDriver()
    {
        static QAtomicInt counter;
        // The counter gives every driver its own inner connection name, so two drivers never
        // replace each other's QIBASE connection in Qt's list.
        m_name = QStringLiteral("kavim-firebird-%1").arg(counter.fetchAndAddRelaxed(1));
        m_inner = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    }
    ~FirebirdDriver() override
    {
        // The watch is removed before anything else, so the Watcher never reads it after the
        // driver is gone.
        if (m_watched)
            Watcher::instance().remove(&watch);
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
        watch.port = serverPort(db);
        // Watched only for a server path with a limit set.
        const bool watched = watch.port != 0 && (watch.connectMs > 0 || watch.readMs > 0);
        if (watched && !m_watched) {
            Watcher::instance().add(&watch);
            m_watched = true;
        }
        {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.sockets.clear();
            // The sockets already connected to the port before this open are remembered, so cutNow
            // and the later scan can tell the new ones apart.
            watch.before = watched ? socketsTo(watch.port) : std::vector<int>();
            watch.attaching = watched;
        }
        watch.cut = false;
        // The connect deadline covers only m_inner.open() and is cleared right after, so the new
        // connection is never cut for it.
        if (watched && watch.connectMs > 0)
            watch.deadline = nowMs() + watch.connectMs;
        const bool opened = m_inner.open();
        watch.deadline = 0;
        {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.attaching = false;
            // After a successful attach, the sockets to the port that were not there before are
            // taken as this connection's, the ones a later cut shuts down.
            if (watched && opened)
                for (int fd : socketsTo(watch.port))
                    if (std::find(watch.before.begin(), watch.before.end(), fd) == watch.before.end())
                        watch.sockets.push_back(fd);
        }
        if (!opened) {
            setLastError(watch.cut ? timedOut(m_inner.lastError(), watch.connectMs) : m_inner.lastError());
            // Cleared so the next failed open is not reported as a time-out too.
            watch.cut = false;
            setOpenError(true);
            return false;
        }
        // Set per open; prepareInner then wraps selects through win1252Select.
        win1252 = defaultCharacterSet(m_inner) == QLatin1String("NONE");
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override
    {
        Call call(watch); // detaching from a silent server waits no longer than a read
        m_inner.close();
        setOpen(false);
        setOpenError(false);
    }
    QSqlResult *createResult() const override;

    bool beginTransaction() override
    {
        Call call(watch);
        // forward copies the inner connection's error to this driver when the call fails.
        return forward(m_inner.transaction());
    }
    bool commitTransaction() override
    {
        Call call(watch);
        return forward(m_inner.commit());
    }
    bool rollbackTransaction() override
    {
        Call call(watch);
        return forward(m_inner.rollback());
    }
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
    // Mutable, so results holding a const driver pointer can arm deadlines through Call.
    mutable NetworkWatch watch;

    // Marks one call to the server: cut when it waits past the read limit.
    struct Call {
        NetworkWatch &w;
        explicit Call(NetworkWatch &watch) : w(watch)
        {
            // A deadline is armed only with a read limit and a server port; the destructor clears
            // it whether or not one was armed.
            if (w.readMs > 0 && w.port != 0)
                w.deadline = nowMs() + w.readMs;
        }
        ~Call() { w.deadline = 0; }
    };
    // The error of a call, as a time-out when the watcher cut it.
    QSqlError callError(const QSqlError &error) const
    {
        // cut is cleared only by open, so after a cut every failing call on this connection reads
        // as a time-out.
        return watch.cut ? timedOut(error, watch.readMs) : error;
    }

private:
    bool m_watched = false;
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
    // reset runs the text with no bound values; exec passes this result's values, bound by
    // position.
    bool reset(const QString &sql) override { return prepareInner(sql) && execInner({}); }
    bool prepare(const QString &sql) override { return prepareInner(sql); }
    bool exec() override { return execInner(boundValues()); }
    bool fetch(int i) override
    {
        FirebirdDriver::Call call(m_driver->watch);
        return moved(m_query.seek(i));
    }
    bool fetchFirst() override
    {
        FirebirdDriver::Call call(m_driver->watch);
        return moved(m_query.first());
    }
    bool fetchLast() override
    {
        FirebirdDriver::Call call(m_driver->watch);
        return moved(m_query.last());
    }
    bool fetchNext() override
    {
        FirebirdDriver::Call call(m_driver->watch);
        return moved(m_query.next());
    }
    bool fetchPrevious() override
    {
        FirebirdDriver::Call call(m_driver->watch);
        return moved(m_query.previous());
    }
    int size() override { return m_query.size(); }
    int numRowsAffected() override { return m_query.numRowsAffected(); }
    QSqlRecord record() const override { return m_query.record(); }
    QVariant lastInsertId() const override { return m_query.lastInsertId(); }
    QVariant handle() const override { return m_query.result() ? m_query.result()->handle() : QVariant(); }
    // Finishing the inner query frees its result set while the prepared statement is kept.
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
        // The new query takes this result's forward-only and precision settings, so the inner
        // query behaves like the outer one.
        QSqlQuery q(m_driver->m_inner);
        q.setForwardOnly(isForwardOnly());
        q.setNumericalPrecisionPolicy(numericalPrecisionPolicy());
        return q;
    }

    bool prepareInner(const QString &sql)
    {
        FirebirdDriver::Call call(m_driver->watch);
        // Every prepare replaces m_query with a fresh query on the inner connection.
        m_query = newQuery();
        if (!m_query.prepare(sql)) {
            setLastError(m_driver->callError(m_query.lastError()));
            if (isConnectionLost(lastError())) // (preparing starts the transaction: the first call to a server gone)
                noteReadFault(lastError());
            return false;
        }
        setSelect(m_query.isSelect());
        // When the wrapped text fails to prepare, the plain query stays, so the statement still
        // runs with raw column texts.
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
        FirebirdDriver::Call call(m_driver->watch);
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec()) {
            setLastError(m_driver->callError(m_query.lastError()));
            if (isConnectionLost(lastError()))
                noteReadFault(lastError());
            // A failed exec leaves this result inactive, so no fetch is attempted on it.
            setActive(false);
            return false;
        }
        setSelect(m_query.isSelect());
        setActive(true);
        return true;
    }

    bool moved(bool ok)
    {
        // On success the position follows the inner query; false with no error is the end of the
        // rows and is not counted.
        if (ok)
            setAt(m_query.at());
        else if (m_query.lastError().isValid()) {
            // a fetch that failed, not the end of the rows
            setLastError(m_driver->callError(m_query.lastError()));
            // Every failed fetch counts as a read fault, whereas prepare and exec count only lost
            // connections.
            noteReadFault(lastError());
        }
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
    // The statement handle is read out of the QIBASE result; any other handle type yields no
    // columns and so no rewrite.
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_stmt_handle>())
        return columns;
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(handle.constData());
    ISC_STATUS status[20];
    // Starts with room for 16 columns and repeats with sqld when there are more: for 20 columns
    // the first describe reports 20 and the second fills them all.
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
            // sqllen, the column's length in bytes, becomes the declared length of the cast in
            // win1252Select.
            c.length = v.sqllen;
            columns.append(c);
        }
        return columns;
    }
}

QString quotedName(const QString &name)
{
    QString n = name;
    // Inner quotes are doubled: a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

QSqlDriver *createFirebirdDriver()
{
    return new FirebirdDriver;
}

// The clone gets a new driver, whose watch has no limits until setNetworkTimeouts is called on it.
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

void setNetworkTimeouts(const QSqlDatabase &db, int connectSeconds, int readSeconds)
{
    if (auto *driver = dynamic_cast<FirebirdDriver *>(db.driver())) {
        // Only drivers of this file take limits; others are ignored, and negative seconds become
        // 0, no limit. 10 seconds becomes 10000 ms, used from the next open or call.
        driver->watch.connectMs = std::max(0, connectSeconds) * 1000;
        driver->watch.readMs = std::max(0, readSeconds) * 1000;
    }
}

quint64 readFaultCount()
{
    return readFaults().count;
}

QSqlError lastReadFault()
{
    return readFaults().last;
}

bool isConnectionLost(const QSqlError &error)
{
    if (!error.isValid())
        return false;
    // SQLCODE -902: the engine's class of errors that end the connection (network errors,
    // a connection shut down, a server that cannot be reached). The texts cover a driver that
    // reports no code.
    if (error.nativeErrorCode() == QLatin1String("-902"))
        return true;
    // Both texts are joined, so a phrase found in either one matches.
    const QString text = error.databaseText() + QLatin1Char('\n') + error.driverText();
    static const char *const lost[] = {"connection lost", "connection shutdown", "Error reading data from the connection",
                                       "Error writing data to the connection", "Unable to complete network request",
                                       "connection rejected by remote interface", "Connection refused"};
    for (const char *l : lost)
        if (text.contains(QLatin1String(l), Qt::CaseInsensitive))
            return true;
    return false;
}

QString defaultCharacterSet(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select rdb$character_set_name from rdb$database")) || !q.next())
        return {};
    // CHAR values come back padded, hence the trim; an upper-case name lets the caller compare
    // with "NONE" directly.
    return q.value(0).toString().trimmed().toUpper();
}

QString win1252Select(const QString &select, const QList<SelectColumn> &columns)
{
    // The select becomes a derived table whose columns are renamed K0, K1, ... and NONE text
    // columns are cast to WIN1252 under their original names. For NAME varchar(40) NONE and ID
    // integer: select cast(K0 as varchar(40) character set WIN1252) as "NAME", K1 as "ID" from
    // (...) KAVIM_WIN1252 (K0, K1).
    bool anyText = false;
    QStringList inner;
    QStringList outer;
    for (int i = 0; i < columns.size(); ++i) {
        const SelectColumn &c = columns.at(i);
        const QString column = QStringLiteral("K%1").arg(i);
        inner << column;
        if (c.noneText) {
            anyText = true;
            // The length is kept within 1 to 32765, so a column whose reported length is zero
            // still gets a valid declared length.
            outer << QStringLiteral("cast(%1 as %2(%3) character set WIN1252) as %4")
                         .arg(column, c.fixed ? QStringLiteral("char") : QStringLiteral("varchar"))
                         .arg(qBound(1, c.length, 32765))
                         .arg(quotedName(c.name));
        } else {
            outer << QStringLiteral("%1 as %2").arg(column, quotedName(c.name));
        }
    }
    // With no NONE text column the text is returned as given, and prepareInner then keeps its
    // first query.
    if (!anyText)
        return select;
    QString body = select.trimmed();
    // Trailing semicolons are dropped because the body goes inside parentheses.
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    return QStringLiteral("select %1 from (\n%2\n) KAVIM_WIN1252 (%3)")
        .arg(outer.join(QLatin1String(", ")), body, inner.join(QLatin1String(", ")));
}

} // namespace kavim::firebird
