/*
 * An in-memory report table stored by column: each stored column owns a list in m_data, and
 * calculated columns have no storage because their callback computes each row's value. m_storage
 * maps a column to its list, or to -1; m_index maps upper-cased names to columns for
 * case-insensitive lookup. field, setField and deleteRow act on the cursor row m_cursor, and
 * locate moves it. loadFrom rebuilds the stored columns from a query's record and keeps the
 * calculated ones.
 */
#include "ClientDataset.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlError>

#include <stdexcept>

namespace kavim::report {

// Linear case-insensitive search; returns -1 when no column matches.
int DataSource::columnIndex(const QString &name) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void ClientDataset::setColumns(const std::vector<Column> &columns)
{
    m_columns.clear();
    m_data.clear();
    m_storage.clear();
    m_index.clear();
    m_rowCount = 0;
    m_cursor = 0;
    for (const Column &c : columns) {
        if (c.calculate)
            addCalculatedField(c.name, c.type, c.calculate);
        else
            addColumn(c.name, c.type);
    }
}

int ClientDataset::addColumn(const QString &name, QMetaType::Type type)
{
    // Storage and column indexes differ once a calculated column comes first: columns [A, calc, B]
    // give m_storage [0, -1, 1].
    const int c = static_cast<int>(m_columns.size());
    m_columns.push_back({name, type, {}});
    m_storage.push_back(static_cast<int>(m_data.size()));
    m_data.emplace_back();
    // A column added after rows exist gets a null value for each of them.
    m_data.back().resize(m_rowCount);
    m_index.insert(name.toUpper(), c);
    return c;
}

int ClientDataset::addCalculatedField(const QString &name, QMetaType::Type type,
                                      std::function<QVariant(const ClientDataset &, int)> calculate)
{
    const int c = static_cast<int>(m_columns.size());
    m_columns.push_back({name, type, std::move(calculate)});
    m_storage.push_back(-1);
    m_index.insert(name.toUpper(), c);
    return c;
}

bool ClientDataset::loadFrom(QSqlQuery &query, QString *error)
{
    if (!query.isActive()) {
        if (error)
            *error = query.lastError().text().isEmpty() ? QStringLiteral("A consulta não está aberta.")
                                                        : query.lastError().text();
        return false;
    }
    // Copied out first because setColumns clears m_columns; appending them after the query's
    // fields keeps m_data[i] aligned with query column i.
    std::vector<Column> calculated;
    for (const Column &c : m_columns)
        if (c.calculate)
            calculated.push_back(c);
    const QSqlRecord rec = query.record();
    std::vector<Column> cols;
    for (int i = 0; i < rec.count(); ++i)
        cols.push_back({rec.fieldName(i), static_cast<QMetaType::Type>(rec.field(i).metaType().id()), {}});
    for (const Column &c : calculated)
        cols.push_back(c);
    setColumns(cols);
    const int stored = rec.count();
    // Rewinds a scrollable query that was already read; a forward-only query is read from wherever
    // it stands.
    if (query.isForwardOnly() == false && query.at() != QSql::BeforeFirstRow)
        query.seek(QSql::BeforeFirstRow);
    while (query.next()) {
        for (int i = 0; i < stored; ++i) {
            QVariant v = query.value(i);
            m_data[i].append(std::move(v));
        }
        ++m_rowCount;
    }
    // A fetch error that ends the loop gives false, but the rows read before it stay loaded.
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

void ClientDataset::clear()
{
    for (auto &col : m_data)
        col.clear();
    m_rowCount = 0;
    m_cursor = 0;
}

void ClientDataset::reserve(int rows)
{
    for (auto &col : m_data)
        col.reserve(rows);
}

// Values fill stored columns in order and skip calculated ones; missing values become null and
// extra values are ignored. With columns [A, calc, B], the values (1, 2) store A=1 and B=2.
void ClientDataset::appendRow(const QVariantList &values)
{
    int vi = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_storage[c] < 0)
            continue;
        m_data[m_storage[c]].append(vi < values.size() ? values.at(vi) : QVariant());
        ++vi;
    }
    ++m_rowCount;
}

QVariant ClientDataset::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= columnCount())
        return QVariant();
    const int s = m_storage[column];
    // Computed on every read, never cached.
    if (s < 0)
        return m_columns[column].calculate(*this, row);
    return m_data[s].at(row);
}

int ClientDataset::columnIndex(const QString &name) const
{
    return m_index.value(name.toUpper(), -1);
}

// Unlike columnIndex, an unknown name throws std::out_of_range instead of returning -1.
int ClientDataset::requireColumn(const QString &name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw std::out_of_range(QStringLiteral("Campo não encontrado: %1").arg(name).toStdString());
    return c;
}

QVariant ClientDataset::field(const QString &name) const
{
    return value(m_cursor, requireColumn(name));
}

bool ClientDataset::locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive)
{
    std::vector<int> cols;
    for (const QString &f : fields)
        cols.push_back(requireColumn(f));
    for (int r = 0; r < m_rowCount; ++r) {
        bool match = true;
        for (size_t i = 0; i < cols.size() && match; ++i) {
            const QVariant a = value(r, cols[i]);
            // A value missing from the list counts as null. Null matches only null, a string on
            // either side compares as text, and other values also match on numeric equality, so
            // int 5 matches double 5.0.
            const QVariant b = i < size_t(values.size()) ? values.at(int(i)) : QVariant();
            if (a.isNull() || b.isNull())
                match = a.isNull() && b.isNull();
            else if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                match =
                    a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
            else
                match = QVariant::compare(a, b) == QPartialOrdering::Equivalent ||
                        (a.canConvert<double>() && b.canConvert<double>() && a.toDouble() == b.toDouble());
        }
        // The cursor moves to the first matching row and stays unchanged when none matches.
        if (match) {
            m_cursor = r;
            return true;
        }
    }
    return false;
}

void ClientDataset::setField(const QString &name, const QVariant &value)
{
    const int c = requireColumn(name);
    if (m_storage[c] < 0)
        throw std::logic_error(QStringLiteral("Campo calculado não pode ser alterado: %1").arg(name).toStdString());
    // The cursor can lie past the end, for instance after the last row was deleted.
    if (m_cursor >= m_rowCount)
        throw std::out_of_range("Nenhum registro corrente");
    m_data[m_storage[c]][m_cursor] = value;
}

void ClientDataset::deleteRow()
{
    // After the deletion the cursor index names the following row, or lies past the end if the
    // last row was removed.
    if (m_cursor >= m_rowCount)
        return;
    for (auto &col : m_data)
        col.removeAt(m_cursor);
    --m_rowCount;
}

void ClientDataset::keepRows(const std::vector<bool> &keep)
{
    int kept = 0;
    for (int r = 0; r < m_rowCount; ++r) {
        // Rows beyond the length of `keep` are kept: keep {true, false} over 4 rows keeps rows 0,
        // 2 and 3, compacted in place by moves.
        if (r < static_cast<int>(keep.size()) && !keep[static_cast<std::size_t>(r)])
            continue;
        if (kept != r)
            for (auto &col : m_data)
                col[kept] = std::move(col[r]);
        ++kept;
    }
    for (auto &col : m_data)
        col.resize(kept);
    m_rowCount = kept;
    m_cursor = 0;
}

} // namespace kavim::report
