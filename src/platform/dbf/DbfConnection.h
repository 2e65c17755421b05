#pragma once
// SQL over an ERP company folder. Every dBase table of the folder is a table of an SQLite
// connection (by its file name without extension, in any case), read in place through a
// virtual-table module. Equality and range conditions are answered through a CDX tag of the
// table or through an index that the connection builds once, on first use, so joins never turn
// into nested full scans. Temporary tables (the "#" tables of the ERP dialect) live until close().
//
//   kavim::dbf::DbfConnection erp;
//   if (!erp.open(folder)) { show(erp.lastError()); return; }
//   QSqlQuery q(erp.database());
//   q.prepare(kavim::dbf::translateErpSql(text));   // see SQL_DIALECT.md
//   q.addBindValue(...); q.exec();
//   erp.close();                                     // drops the temporary tables

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace kavim::dbf {

struct DbfOpenOptions;

class DbfConnection {
public:
    DbfConnection();
    ~DbfConnection();
    DbfConnection(const DbfConnection &) = delete;
    DbfConnection &operator=(const DbfConnection &) = delete;

    // Opens a connection over the folder. False with lastError() when the folder does not exist
    // or SQLite cannot be set up. A table file that cannot be read still gets its table; using it
    // fails with the reader's message. Opening an open connection closes it first.
    bool open(const QString &folder);
    void close();
    bool isOpen() const;
    const QString &folder() const { return folder_; }
    const QString &lastError() const { return lastError_; }

    // The Qt SQL handle (driver QSQLITE) of the open connection; invalid when closed.
    QSqlDatabase database() const;
    // Names of the tables exposed, as the files name them ("SIFICHAP", "Clientes").
    QStringList tables() const { return tables_; }

private:
    QString connectionName_;
    QString folder_;
    QString lastError_;
    QStringList tables_;
};

// The same without Qt SQL, on a raw SQLite handle: registers the "dbf" module and declares a
// table for every dBase file of the folder. Returns false and fills *error on failure.
bool attachDbfFolder(sqlite3 *db, const QString &folder, QStringList *tables, QString *error);

} // namespace kavim::dbf
