#pragma once
// Report 31, daily operations per operator: how the SQL is assembled at each run from the
// operation register, one member per registered operation reading that operation's table.
// Table names cannot be bound: each one is accepted only when the production database lists
// it among its own tables, and is pasted quoted as an identifier.

#include "framework/reportwindow/SqlBuilder.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kavim::reports::production {

// A registered operation and the table in which it records its work.
struct OperationTable {
    int code = 0;
    QString description;
    QString table; // the name as the database stores it
};

using CodeBounds = std::optional<std::pair<qlonglong, qlonglong>>;

// The table of an operation code for this report: the per-operation tables the reports walk,
// and the label printing and autoclave start tables, which record operator and day alike.
// Empty for 100 and 360 (the tire's own row) and for codes no table is known for.
QString dailyOperationTable(int code);

// The register's operations (code 100 never; within `operations` when given), sorted by code,
// each with its table checked against the tables `db` lists in its system tables. False with
// the message for the user when an operation has no table or its table does not exist.
// Throws errors::DatabaseError when the register cannot be read.
bool registeredOperationTables(const QSqlDatabase &db, const CodeBounds &operations, std::vector<OperationTable> *out,
                               QString *message);

// The table name as a quoted identifier ("OP_RASPA" -> "\"OP_RASPA\"").
QString quotedIdentifier(const QString &name);

struct DailyOperationsFilter {
    QDate ini, fim; // both valid, or no date condition
    CodeBounds users, operations, sections;
};

// The statement of the report over `tables` (not empty): the union of one member per table,
// the section and date conditions inside each member, the date, user and operation
// conditions on the union, ordered by weekday and operator.
reportwindow::SqlBuilder dailyOperationsSql(const std::vector<OperationTable> &tables,
                                            const DailyOperationsFilter &filter);

} // namespace kavim::reports::production
