#pragma once
// SQL over an ERP company folder. Every dBase table of the folder is a table of an SQLite
// connection (by its file name without extension, in any case), read in place through a
// virtual-table module. Connecting only lists the folder: a table's header is read when a
// statement first names it, its files are mapped when a statement reads it and given back when
// unused for a while, and no file descriptor stays open. Each statement reads every table as it
// is when the statement starts (record count, index roots), however the ERP writes meanwhile.
// Equality conditions are answered through a CDX tag of the table when its keys check out,
// equality and ranges otherwise through an index that the connection builds on first use (again
// when the file changed), so joins never turn into nested full scans. A table that cannot be
// read fails every statement that uses it with the reader's reason; the others stay usable.
// Temporary tables (the "#" tables of the ERP dialect) live until close().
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

#include "DbfTable.h"

struct sqlite3;

namespace kavim::dbf {

class DbfConnection {
public:
    DbfConnection();
    ~DbfConnection();
    DbfConnection(const DbfConnection &) = delete;
    DbfConnection &operator=(const DbfConnection &) = delete;

    // Opens a connection over the folder. False with lastError() when the folder does not exist
    // or SQLite cannot be set up. A table file that cannot be read still gets its table; using it
    // fails with the reader's message. Opening an open connection closes it first.
    bool open(const QString &folder, const DbfOpenOptions &options = {});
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
// options.fallbackCodePage: the code page of tables whose language-driver byte is 0 (cp850 when
// not given).
bool attachDbfFolder(sqlite3 *db, const QString &folder, QStringList *tables, QString *error,
                     const DbfOpenOptions &options = {});

} // namespace kavim::dbf
