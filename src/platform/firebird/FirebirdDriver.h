#pragma once
// The production database's Qt driver: Qt's Firebird driver, with the texts of a legacy
// database of character set NONE read as Windows-1252.
//
// Qt's driver always attaches with the UTF8 character set and reads every text as UTF-8.
// The engine converts the texts of typed columns to UTF8, but hands texts of character set
// NONE over byte for byte: the Windows-1252 texts of an old plant database ("Padrão")
// arrived as invalid UTF-8 ("Padr?o"). On such a database this driver reads every SELECT
// through an outer SELECT that casts its text columns to WIN1252 (for NONE data a change of
// label, not of bytes), so the engine converts them to UTF-8 correctly. A statement the
// outer SELECT does not fit (FOR UPDATE, ...) runs as it is. Values sent to the database
// are unchanged.

#include <QSqlDatabase>
#include <QSqlError>
#include <QList>
#include <QString>

class QSqlDriver;

namespace kavim::firebird {

// A new driver for QSqlDatabase::addDatabase(driver, name); it forwards to a QIBASE
// connection of its own.
QSqlDriver *createFirebirdDriver();

// A new connection `name` on this driver with the settings of `like` (database, account,
// host, port, options), as QSqlDatabase::cloneDatabase would give for a driver by name.
QSqlDatabase cloneFirebirdConnection(const QSqlDatabase &like, const QString &name);

// Faults while rows are read: every fetch on a connection of this driver that failed (not the
// end of the rows), and every statement that failed because the connection was lost, counted
// for the whole program. A run compares the count before and after it reads, so a fault that a
// loop took for the end of its rows (a server gone in the middle of a fetch) still stops it.
quint64 readFaultCount();
// The last of those faults.
QSqlError lastReadFault();

// True for an error that says the connection to the database is gone (a server stopped,
// restarted or unreachable, a network error): a new connection may succeed where this one
// cannot any more.
bool isConnectionLost(const QSqlError &error);

// Time limits of a connection to a Firebird server ("host:path"): attaching may take at most
// `connectSeconds`, and one statement or fetch may wait at most `readSeconds` for the server;
// past that the connection is cut and the call fails with a clear message (a frozen or
// unreachable server never makes the program wait for ever). 0 means no limit. Local files
// (the embedded engine) have none. `db` must use this driver; the limits apply from its next
// open() on.
void setNetworkTimeouts(const QSqlDatabase &db, int connectSeconds, int readSeconds);

// The default character set of an open Firebird database ("NONE", "UTF8", ...); empty when
// it cannot be read.
QString defaultCharacterSet(const QSqlDatabase &db);

// A column of a prepared SELECT as the engine describes it.
struct SelectColumn {
    QString name;          // the column's name or alias
    bool noneText = false; // a text of character set NONE
    bool fixed = false;    // CHAR (else VARCHAR)
    int length = 0;        // in bytes
};

// `select` read through an outer SELECT that casts its NONE text columns to WIN1252 under
// their own names; `select` itself when it has none.
QString win1252Select(const QString &select, const QList<SelectColumn> &columns);

} // namespace kavim::firebird
