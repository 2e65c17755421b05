#pragma once
// What the report engine reads: a dataset of rows and named, typed columns. The engine knows
// nothing else of the data; a window binds its datasets to a template by user name.

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace kavim::report {

class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual QMetaType::Type columnType(int column) const = 0;
    // Null values are returned as a null QVariant.
    virtual QVariant value(int row, int column) const = 0;
    // Index of a column by name (case-insensitive, as field names in templates), -1 when absent.
    virtual int columnIndex(const QString &name) const;
};

} // namespace kavim::report
