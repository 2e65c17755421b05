#pragma once
// Creating a Firebird database file from DDL scripts with the isql tool.
// A local path creates the file through the embedded engine, no server needed.

#include <QString>
#include <QStringList>

namespace kavim::firebird {

// The isql program: $KAVIM_ISQL, else isql-fb, else isql on the PATH. Empty when none is found.
QString isqlProgram();

// Creates `databasePath` (page size 16384, default character set `charset`) and runs each
// script of `scripts` in order inside it, read in that character set; isql stops at the
// first failing statement. An existing file is replaced. Returns an empty string on
// success, otherwise isql's own error text. (NONE with Windows-1252 scripts gives a legacy
// plant database.)
QString createDatabase(const QString &databasePath, const QStringList &scripts,
                       const QString &charset = QStringLiteral("UTF8"));

// Runs further scripts on an existing database. Same error convention.
QString runScripts(const QString &databasePath, const QStringList &scripts);

// The repository's DDL scripts of the production and the user-control database.
QStringList productionScripts(const QString &sourceDir);
QStringList userControlScripts(const QString &sourceDir);

} // namespace kavim::firebird
