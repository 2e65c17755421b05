#pragma once
// The ERP's dBase SQL in SQLite's dialect. The mapping is documented in SQL_DIALECT.md beside
// this file; translateErpSql() applies the mechanical part of it to a statement text.

#include <QString>

namespace kavim::dbf {

// Rewrites one statement of the ERP dialect for SQLite, outside string literals and comments:
//  - "select <columns> into #name from ..."  ->  "create temp table "#name" as select <columns> from ..."
//  - "#name" anywhere else                    ->  "#name" quoted, so it names that temp table
//  - "cast(x as sql_varchar)"                 ->  "cast(x as text)" (also sql_char, sql_integer,
//    sql_numeric, sql_double, sql_date)
//  - a quoted date 'dd/mm/yyyy'               ->  'yyyy-mm-dd' (dates are ISO texts on our side)
//  - a trailing ";" is dropped
// Everything else (iif, trim, upper, coalesce, between, union all, joins) is already SQLite.
QString translateErpSql(const QString &sql);

} // namespace kavim::dbf
