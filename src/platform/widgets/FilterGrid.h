#pragma once
// A read-only grid over the rows of an executed SQL query, with a filter row above the
// columns (conditions ignore letter case and apply at once or when the cell is left), the
// text "Nenhum Registro Encontrado" when no row is shown and odd rows shaded light blue.
//
// Two data modes:
//  - OnDemand: rows are read from the query as the view scrolls to them (first rows appear
//    without reading the whole result); sorting and grouping are off. Typing a filter reads
//    the remaining rows first, so a filter always sees the whole result.
//  - AllRows: every row is read at once; filtering, sorting (click a header) and grouping
//    (header context menu) work on the whole result.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVector>
#include <QWidget>

#include <vector>

class QHeaderView;
class QLineEdit;
class QSqlQuery;
class QTreeView;
class QStandardItemModel;

namespace kavim::widgets {

enum class DataMode { OnDemand, AllRows };

// The rows of a query, read incrementally; columns are bound to fields by name.
class SqlRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;
        int width = 100;
        int fieldIndex = -1; // -1: the result lacks the field, the column stays empty
    };

    explicit SqlRowsModel(QObject *parent = nullptr);

    // Columns defined before the query; with none, every field of the result becomes a column.
    void addColumn(const QString &caption, const QString &field, int width);
    void clearColumns();
    const std::vector<Column> &columns() const { return m_columns; }
    // A caption or width given to a column makes the columns the caller's own, as if added:
    // later queries keep them (bound to their fields by name) instead of making new ones.
    void setColumnCaption(int column, const QString &caption);
    void setColumnWidth(int column, int width);

    // Reads from an executed query (kept, not owned: it must live while rows remain to be
    // read). OnDemand reads the first batch; AllRows reads everything.
    void setQuery(QSqlQuery *query, DataMode mode);
    void setDataMode(DataMode mode);
    DataMode dataMode() const { return m_mode; }
    void fetchAll();
    bool isFullyLoaded() const { return m_atEnd; }
    int loadedRows() const { return int(m_rows.size()); }
    void clear();

    QStringList fieldNames() const { return m_fields; }
    // Value of a field (name without regard to letter case) in a loaded row.
    QVariant fieldValue(int row, const QString &field) const;

    static constexpr int kBatch = 256;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    void rowsLoaded();

private:
    void readRows(int maximum);
    std::vector<Column> m_columns;
    bool m_autoColumns = false;
    QStringList m_fields;
    std::vector<QVector<QVariant>> m_rows;
    QSqlQuery *m_query = nullptr;
    bool m_atEnd = true;
    DataMode m_mode = DataMode::AllRows;
};

// Per-column "contains, ignoring letter case" conditions.
class ColumnFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const { return m_filters.value(column); }
    void clearFilters();
    bool hasFilters() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QVector<QString> m_filters;
};

// The table view: empty-result text painted over the viewport.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);
    QString emptyText() const { return m_emptyText; }

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    void painted(int visibleRows);

private:
    QString m_emptyText = QStringLiteral("Nenhum Registro Encontrado");
};

class FilterGrid : public QWidget {
    Q_OBJECT
public:
    enum class FilterApply { Immediately, OnLeavingCell };

    explicit FilterGrid(QWidget *parent = nullptr);

    SqlRowsModel *rowsModel() const { return m_model; }
    ColumnFilterProxy *proxy() const { return m_proxy; }
    GridView *view() const { return m_view; }
    QHeaderView *header() const { return m_header; }

    void addColumn(const QString &caption, const QString &field, int width);
    void clearColumns();
    void setQuery(QSqlQuery *query, DataMode mode);
    void setDataMode(DataMode mode);
    DataMode dataMode() const { return m_model->dataMode(); }
    void setFilterApply(FilterApply apply) { m_apply = apply; }
    void setFilterRowVisible(bool visible);
    void setStretchColumns(bool stretch);

    // Filter row.
    QLineEdit *filterEdit(int column) const;
    void setFilterText(int column, const QString &text); // as if typed and applied
    void focusFilterCell(int column);
    static QString filterHint() { return QStringLiteral("Clique aqui para definir um Filtro"); }

    // Rows as shown (after filtering and sorting).
    int visibleRowCount() const;
    int currentRow() const; // -1 when none
    void setCurrentRow(int row);
    void moveCurrentRow(int delta);
    int focusedColumn() const;
    void setFocusedColumn(int column);
    // Value of a field in the current row; an invalid QVariant when there is none.
    QVariant currentValue(const QString &field) const;

    // Grouping (AllRows only): rows shown as a tree under one node per value of the column.
    void groupByColumn(int column); // -1 ungroups
    int groupColumn() const { return m_groupColumn; }
    QTreeView *groupView() const { return m_groupView; }

signals:
    void rowActivated(); // double click on a row
    void enterPressed(); // Enter in the rows or in a filter cell
    void currentRowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildFilterRow();
    void applyColumnWidths();
    void layoutFilterRow();
    void followHorizontalScroll();
    void applyFilter(int column, const QString &text);
    void rebuildGroups();
    void ensureCurrent();

    SqlRowsModel *m_model;
    ColumnFilterProxy *m_proxy;
    GridView *m_view;
    QHeaderView *m_header;
    QWidget *m_filterRow;
    QTreeView *m_groupView = nullptr;
    QStandardItemModel *m_groupModel = nullptr;
    QVector<QLineEdit *> m_filterEdits;
    FilterApply m_apply = FilterApply::Immediately;
    int m_groupColumn = -1;
    int m_focusColumn = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_stretch = false;
};

} // namespace kavim::widgets
