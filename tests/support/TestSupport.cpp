#include "TestSupport.h"

#include "platform/firebird/FirebirdScript.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>

namespace kavim::test {

QString sourceDir()
{
    const QString env = qEnvironmentVariable("KAVIM_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(KAVIM_DEFAULT_SOURCE_DIR) : env;
}

QString binaryDir()
{
    const QString env = qEnvironmentVariable("KAVIM_BINARY_DIR");
    return env.isEmpty() ? QStringLiteral(KAVIM_DEFAULT_BINARY_DIR) : env;
}

ScratchDir::ScratchDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/kavim-test-XXXXXX"))
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "cannot create a scratch folder";
}

namespace {

// One template database per script list and process; each caller gets its own copy.
QString cachedDatabase(const QString &folder, const QString &fileName, const QStringList &scripts)
{
    static QHash<QString, QString> cache;
    static QTemporaryDir cacheDir(QDir::tempPath() + QStringLiteral("/kavim-dbcache-XXXXXX"));
    const QString key = scripts.join(QLatin1Char('\n'));
    QString templ = cache.value(key);
    if (templ.isEmpty()) {
        templ = cacheDir.filePath(QString::fromLatin1(
                                      QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
                                  + QStringLiteral(".fdb"));
        const QString err = firebird::createDatabase(templ, scripts);
        if (!err.isEmpty()) {
            ADD_FAILURE() << "creating " << fileName.toStdString() << " failed:\n" << err.toStdString();
            return {};
        }
        cache.insert(key, templ);
    }
    const QString target = QDir(folder).filePath(fileName);
    QFile::remove(target);
    if (!QFile::copy(templ, target)) {
        ADD_FAILURE() << "cannot copy the database to " << target.toStdString();
        return {};
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return target;
}

} // namespace

QString createProductionDb(const QString &folder, const QStringList &extraScripts)
{
    return cachedDatabase(folder, QStringLiteral("PRODUCAO.FDB"),
                          firebird::productionScripts(sourceDir()) + extraScripts);
}

QString createUserControlDb(const QString &folder, const QStringList &extraScripts)
{
    return cachedDatabase(folder, QStringLiteral("QELZANDUUC.FDB"),
                          firebird::userControlScripts(sourceDir()) + extraScripts);
}

DbConnection::DbConnection(const QString &databasePath)
{
    static QAtomicInt counter;
    m_name = QStringLiteral("kavim-test-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    db.setDatabaseName(databasePath);
    db.setUserName(QStringLiteral("SYSDBA"));
    if (!db.open())
        m_error = db.lastError().text();
}

DbConnection::~DbConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return db().isOpen();
}

} // namespace kavim::test
