/*
 * Keeps one named QSQLITE connection on an in-memory database and, on connect, hands it to the
 * engine installer held in one process-wide slot that setEngineInstaller fills. connect closes any
 * earlier session, checks the installer and the folder, opens, then installs the engine.
 * disconnect only closes, so the name stays registered for the next connect; the destructor
 * removes it.
 */
#include "shareddata/DbfLocalConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

namespace kavim::shareddata {

namespace {
DbfLocalConnection::EngineInstaller &installer()
{
    // One installer for the whole process, shared by every connection; empty until
    // setEngineInstaller runs, which is what hasEngine reports.
    static DbfLocalConnection::EngineInstaller i;
    return i;
}
} // namespace

void DbfLocalConnection::setEngineInstaller(EngineInstaller i)
{
    installer() = std::move(i);
}
bool DbfLocalConnection::hasEngine()
{
    return static_cast<bool>(installer());
}

DbfLocalConnection::DbfLocalConnection(const QString &connectionName) : m_name(connectionName) {}

DbfLocalConnection::~DbfLocalConnection()
{
    disconnect();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

bool DbfLocalConnection::connect()
{
    m_error.clear();
    // Closing first discards the in-memory database of an earlier session, so a reconnect starts
    // with no temporary tables.
    disconnect();
    if (!hasEngine()) {
        m_error = QStringLiteral("O acesso às tabelas dBase não está disponível nesta versão do programa.");
        return false;
    }
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir()) {
        m_error = QStringLiteral("A pasta de dados da empresa não foi encontrada: \"%1\"").arg(m_folder);
        return false;
    }
    // A name left registered by disconnect is reused here; passing false keeps the lookup from
    // opening it.
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    QString why;
    // The folder goes cleaned, e.g. "C:/dados/../firma/" becomes "C:/firma".
    if (!installer()(db, QDir::cleanPath(m_folder), m_codePage, &why)) {
        // A refused install leaves the connection closed, so isConnected stays false.
        db.close();
        m_error = why.isEmpty() ? QStringLiteral("O mecanismo dBase recusou a pasta \"%1\"").arg(m_folder) : why;
        return false;
    }
    return true;
}

void DbfLocalConnection::disconnect()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
}

bool DbfLocalConnection::isConnected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase DbfLocalConnection::database() const
{
    // An invalid QSqlDatabase when connect never registered the name.
    return QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
}

} // namespace kavim::shareddata
