#pragma once
// The connection of the local dBase SQL engine (conDBFlocal): SQL over the ERP's dBase
// tables in the company folder. It is an SQLite connection (Qt driver QSQLITE) on an
// in-memory database; when it connects, the dBase engine installs itself on it for the
// connect path (a virtual-table module that reads the DBF/CDX files in place). Temporary
// tables created on it live until it disconnects.
//
// The dBase engine plugs in with one call, made in DbfEngineHook.cpp:
//     DbfLocalConnection::setEngineInstaller(&installDbfEngine);
// where installDbfEngine(QSqlDatabase &db, const QString &folder, const QString &codePage,
// QString *error) gets the open connection (sqlite3 handle: db.driver()->handle()) and returns
// false with a reason on failure.

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace kavim::shareddata {

class DbfLocalConnection {
public:
    using EngineInstaller =
        std::function<bool(QSqlDatabase &db, const QString &folder, const QString &codePage, QString *error)>;

    explicit DbfLocalConnection(const QString &connectionName = QStringLiteral("DBFLOCAL"));
    ~DbfLocalConnection();
    DbfLocalConnection(const DbfLocalConnection &) = delete;
    DbfLocalConnection &operator=(const DbfLocalConnection &) = delete;

    // The company data folder the engine reads.
    void setConnectPath(const QString &folder) { m_folder = folder; }
    const QString &connectPath() const { return m_folder; }
    // Code page of the tables whose header names none (Kavim.ini [FIRMA] CODEPAGE: "cp850",
    // "cp1252", ...); empty for the engine's default, cp850.
    void setCodePage(const QString &name) { m_codePage = name; }
    const QString &codePage() const { return m_codePage; }

    // Opens the connection and installs the engine on it. False with lastError() when the
    // folder is missing, no engine is built in, or the engine refuses.
    bool connect();
    void disconnect(); // drops temporary tables
    bool isConnected() const;

    // The Qt connection for queries (valid after connect()).
    QSqlDatabase database() const;
    const QString &connectionName() const { return m_name; }
    const QString &lastError() const { return m_error; }

    static void setEngineInstaller(EngineInstaller installer);
    static bool hasEngine();

private:
    QString m_name;
    QString m_folder;
    QString m_codePage;
    QString m_error;
};

// Installs the dBase engine on DbfLocalConnection (defined in DbfEngineHook.cpp).
void registerDbfEngine();

} // namespace kavim::shareddata
