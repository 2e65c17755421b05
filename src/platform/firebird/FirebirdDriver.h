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
