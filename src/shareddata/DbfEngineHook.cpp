// Where the dBase engine plugs into the local dBase connection (conDBFlocal): every dBase
// table of the company folder becomes a table of the connection, read in place.
#include "shareddata/DbfLocalConnection.h"

#include "platform/dbf/DbfConnection.h"

#include <QSqlDriver>
#include <QVariant>

namespace kavim::shareddata {

namespace {
bool installDbfEngine(QSqlDatabase &db, const QString &folder, const QString &codePage, QString *error)
{
    kavim::dbf::DbfOpenOptions options;
    if (!codePage.trimmed().isEmpty()) {
        options.fallbackCodePage = kavim::dbf::CodePage::byName(codePage.trimmed());
        if (!options.fallbackCodePage) {
            if (error)
                *error = QStringLiteral("A página de código \"%1\" indicada em Kavim.ini ([FIRMA] CODEPAGE) não é "
                                        "conhecida.")
                             .arg(codePage.trimmed());
            return false;
        }
    }
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3 *handle = (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                          ? *static_cast<sqlite3 *const *>(h.constData())
                          : nullptr;
    if (!handle) {
        if (error)
            *error = QStringLiteral("O driver SQLite não forneceu a conexão para as tabelas dBase.");
        return false;
    }
    return kavim::dbf::attachDbfFolder(handle, folder, nullptr, error, options);
}
} // namespace

void registerDbfEngine()
{
    DbfLocalConnection::setEngineInstaller(&installDbfEngine);
}

} // namespace kavim::shareddata
