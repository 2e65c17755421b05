#pragma once
// An in-memory dataset: typed columns, rows kept column by column, a cursor with
// first/next/locate, edit/post/delete, and calculated fields. Filled from a Qt SQL query
// (or any code that appends rows); read by the report engine through DataSource.

#include "DataSource.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <vector>

class QSqlQuery;

namespace kavim::report {

class ClientDataset : public DataSource {
public:
    struct Column {
        QString name;
        QMetaType::Type type = QMetaType::QString;
        // Calculated fields compute their value from the row (the dataset positioned on it).
        std::function<QVariant(const ClientDataset &, int row)> calculate;
    };

    ClientDataset() = default;

    // Defining columns clears the rows.
    void setColumns(const std::vector<Column> &columns);
    int addColumn(const QString &name, QMetaType::Type type);
    // A calculated field; its value is computed when read, never stored.
    int addCalculatedField(const QString &name, QMetaType::Type type,
                           std::function<QVariant(const ClientDataset &, int row)> calculate);

    // Loads every row of an executed query (forward-only is fine). Existing rows and
    // columns are replaced by the query's own; calculated fields are kept. Returns false and
    // sets `error` when the query is not active.
    bool loadFrom(QSqlQuery &query, QString *error = nullptr);

    void clear();                               // rows only
    void appendRow(const QVariantList &values); // in column order, calculated ones skipped
    void reserve(int rows);

    // DataSource
    int rowCount() const override { return m_rowCount; }
    int columnCount() const override { return static_cast<int>(m_columns.size()); }
    QString columnName(int c) const override { return m_columns[c].name; }
    QMetaType::Type columnType(int c) const override { return m_columns[c].type; }
    QVariant value(int row, int column) const override;
    int columnIndex(const QString &name) const override;

    // Cursor.
    bool isEmpty() const { return m_rowCount == 0; }
    void first() { m_cursor = 0; }
    void next()
    {
        if (m_cursor < m_rowCount)
            ++m_cursor;
    }
    bool eof() const { return m_cursor >= m_rowCount; }
    int recNo() const { return m_cursor; }
    void setRecNo(int row) { m_cursor = qBound(0, row, m_rowCount); }
    // Field of the current row by name; an unknown name throws std::out_of_range.
    QVariant field(const QString &name) const;
    // Positions on the first row whose fields equal the values (text compared without
    // letter case when caseInsensitive); returns false and keeps the position otherwise.
    bool locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive = false);

    // Editing the current row (calculated fields cannot be set).
    void setField(const QString &name, const QVariant &value);
    void deleteRow();
    // Deletes every row whose entry in `keep` is false in one pass (linear, unlike deleteRow
    // in a loop); rows beyond keep.size() stay. The cursor goes to the first row.
    void keepRows(const std::vector<bool> &keep);

private:
    int requireColumn(const QString &name) const;
    std::vector<Column> m_columns;
    std::vector<QVariantList> m_data; // one list per stored column
    std::vector<int> m_storage;       // column -> index in m_data, -1 when calculated
    QHash<QString, int> m_index;      // upper-case name -> column
    int m_rowCount = 0;
    int m_cursor = 0;
};

} // namespace kavim::report
