/*
 * Shows rows of a SQL query in a table, with a caption header, one filter edit per column, and an
 * optional tree grouped by one column. SqlRowsModel copies rows out of the query, either in
 * batches as the view asks or all at once. ColumnFilterProxy sits between it and both the view and
 * the caption header, and keeps only rows whose columns contain every filter text. FilterGrid
 * keeps the caption header, filter edits and view aligned, and loads every row before any filter
 * applies. Sorting and grouping are offered only in the all-rows mode.
 */
#include "platform/widgets/FilterGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <map>

namespace kavim::widgets {

namespace {
// Returns the first field whose name matches ignoring case, or -1 when none does.
int indexOfField(const QStringList &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
// The captions above the filter row: one line high. As a scroll area a header asks for a
// minimum of 68 pixels, which a layout (unlike the table view that usually places it) grants.
class CaptionHeader : public QHeaderView {
public:
    explicit CaptionHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
};

} // namespace

// ---------------------------------------------------------------- SqlRowsModel

SqlRowsModel::SqlRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

void SqlRowsModel::addColumn(const QString &caption, const QString &field, int width)
{
    beginResetModel();
    // Resolves the field against the current query's fields. With no query yet this gives -1, and
    // the next setQuery resolves it again.
    m_columns.push_back(Column{caption, field, width, indexOfField(m_fields, field)});
    // Marks the columns as the caller's, so setQuery keeps them instead of generating its own.
    m_autoColumns = false;
    endResetModel();
}

void SqlRowsModel::clearColumns()
{
    beginResetModel();
    m_columns.clear();
    endResetModel();
}

void SqlRowsModel::setColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    m_columns[column].caption = caption;
    m_autoColumns = false; // given a caption, the columns are the caller's: a new query keeps them
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Emits no header change; callers apply the width themselves, as FilterGrid::applyColumnWidths
// does.
void SqlRowsModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < int(m_columns.size())) {
        m_columns[column].width = width;
        m_autoColumns = false;
    }
}

void SqlRowsModel::clear()
{
    // Columns set by the caller survive a clear; generated ones go with the query's fields. With
    // `m_atEnd` set, canFetchMore reports nothing left to read.
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_query = nullptr;
    m_atEnd = true;
    if (m_autoColumns)
        m_columns.clear();
    endResetModel();
}

void SqlRowsModel::setQuery(QSqlQuery *query, DataMode mode)
{
    beginResetModel();
    m_rows.clear();
    // The query is kept and read again by fetchMore and fetchAll, so it must stay alive while rows
    // can still be fetched.
    m_query = query;
    m_mode = mode;
    m_fields.clear();
    const bool active = query && query->isActive();
    if (active) {
        const QSqlRecord rec = query->record();
        for (int i = 0; i < rec.count(); ++i)
            m_fields << rec.fieldName(i);
    }
    // With no columns, or only generated ones, the model makes one per field: caption and field
    // set to the field name, width 100. Otherwise the caller's columns are matched to the new
    // fields by name.
    if (m_columns.empty() || m_autoColumns) {
        m_columns.clear();
        m_autoColumns = true;
        for (const QString &f : std::as_const(m_fields))
            m_columns.push_back(Column{f, f, 100, int(m_columns.size())});
    } else {
        for (Column &c : m_columns)
            c.fieldIndex = indexOfField(m_fields, c.field);
    }
    // An inactive query or a non-SELECT statement yields no rows and nothing more to fetch.
    m_atEnd = !active || !query->isSelect();
    if (!m_atEnd)
        readRows(mode == DataMode::AllRows ? -1 : kBatch);
    endResetModel();
    emit rowsLoaded();
}

// A negative maximum reads to the end. Views are not told about the rows appended here; callers
// must announce them.
void SqlRowsModel::readRows(int maximum)
{
    if (m_atEnd || !m_query)
        return;
    const int fields = int(m_fields.size());
    int read = 0;
    while (maximum < 0 || read < maximum) {
        if (!m_query->next()) {
            m_atEnd = true;
            break;
        }
        QVector<QVariant> row(fields);
        for (int i = 0; i < fields; ++i)
            row[i] = m_query->value(i);
        m_rows.push_back(std::move(row));
        ++read;
    }
}

// Switching away from all rows keeps the rows already read.
void SqlRowsModel::setDataMode(DataMode mode)
{
    m_mode = mode;
    if (mode == DataMode::AllRows)
        fetchAll();
}

void SqlRowsModel::fetchAll()
{
    if (m_atEnd)
        return;
    const int before = int(m_rows.size());
    readRows(-1);
    const int after = int(m_rows.size());
    if (after > before) {
        // Tell the views about the rows that arrived.
        std::vector<QVector<QVariant>> added(std::make_move_iterator(m_rows.begin() + before),
                                             std::make_move_iterator(m_rows.end()));
        m_rows.resize(before);
        beginInsertRows({}, before, after - 1);
        for (auto &r : added)
            m_rows.push_back(std::move(r));
        endInsertRows();
    }
    emit rowsLoaded();
}

// `row` is a source-model row, and the field is looked up among the query's fields, not the grid's
// columns.
QVariant SqlRowsModel::fieldValue(int row, const QString &field) const
{
    const int f = indexOfField(m_fields, field);
    if (row < 0 || row >= int(m_rows.size()) || f < 0)
        return {};
    return m_rows[row][f];
}

int SqlRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SqlRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant SqlRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Column &c = m_columns[index.column()];
    if (c.fieldIndex < 0)
        return {};
    const QVariant &v = m_rows[index.row()][c.fieldIndex];
    // A database NULL shows as empty text; the edit role still returns the null value.
    if (role == Qt::DisplayRole && v.isNull())
        return {};
    return v;
}

QVariant SqlRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < int(m_columns.size()))
        return m_columns[section].caption;
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

bool SqlRowsModel::canFetchMore(const QModelIndex &parent) const
{
    // In the all-rows mode every row was read at once, so only batch mode ever reports more to
    // fetch.
    return !parent.isValid() && !m_atEnd;
}

void SqlRowsModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    const int before = int(m_rows.size());
    readRows(kBatch);
    const int after = int(m_rows.size());
    if (after > before) {
        std::vector<QVector<QVariant>> added(std::make_move_iterator(m_rows.begin() + before),
                                             std::make_move_iterator(m_rows.end()));
        m_rows.resize(before);
        beginInsertRows({}, before, after - 1);
        for (auto &r : added)
            m_rows.push_back(std::move(r));
        endInsertRows();
    }
}

// ---------------------------------------------------------------- ColumnFilterProxy

void ColumnFilterProxy::setColumnFilter(int column, const QString &text)
{
    if (column < 0)
        return;
    // Grows the list so any column can take a filter. Setting the same text again skips
    // refiltering.
    if (m_filters.size() <= column)
        m_filters.resize(column + 1);
    if (m_filters[column] == text)
        return;
    m_filters[column] = text;
    invalidateFilter();
}

void ColumnFilterProxy::clearFilters()
{
    m_filters.clear();
    invalidateFilter();
}

bool ColumnFilterProxy::hasFilters() const
{
    for (const QString &f : m_filters)
        if (!f.isEmpty())
            return true;
    return false;
}

bool ColumnFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *src = sourceModel();
    // A row stays only if every non-empty filter is found, ignoring case, in its column's display
    // text. Filters for columns the source lacks are skipped. With filters {"", "camp"}, a row
    // whose second column is "Campinas" passes.
    for (int c = 0; c < m_filters.size(); ++c) {
        const QString &f = m_filters[c];
        if (f.isEmpty() || c >= src->columnCount(sourceParent))
            continue;
        const QString value = src->index(sourceRow, c, sourceParent).data(Qt::DisplayRole).toString();
        if (!value.contains(f, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- GridView

GridView::GridView(QWidget *parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    QPalette pal = palette();
    pal.setColor(QPalette::AlternateBase, QColor(0xDC, 0xEB, 0xFC)); // light blue
    setPalette(pal);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
}

void GridView::paintEvent(QPaintEvent *event)
{
    // The empty text is painted over the finished table, 8 pixels below the top.
    QTableView::paintEvent(event);
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
    }
    // Emitted on every paint with the proxy's row count.
    emit painted(rows);
}

// ---------------------------------------------------------------- FilterGrid

FilterGrid::FilterGrid(QWidget *parent)
    : QWidget(parent), m_model(new SqlRowsModel(this)), m_proxy(new ColumnFilterProxy(this)),
      m_view(new GridView(this)), m_header(new CaptionHeader(this)), m_filterRow(new QWidget(this))
{
    // The view and the caption header both show the proxy, so their sections stay equal in number
    // and order.
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_view->setModel(m_proxy);
    m_view->setObjectName(QStringLiteral("gridView"));
    // The view's own header is hidden; `m_header` takes its place above the filter row.
    m_view->horizontalHeader()->hide();
    m_view->setFrameShape(QFrame::NoFrame);
    // Watched so Enter in the table is caught in eventFilter.
    m_view->installEventFilter(this);

    // Captions, then the filter row, then the rows: the header is ours and drives the
    // view's column widths and scrolling.
    m_header->setObjectName(QStringLiteral("gridHeader"));
    m_header->setModel(m_proxy);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_filterRow->setObjectName(QStringLiteral("filterRow"));
    // The filter row is one data row high plus 2 pixels.
    m_filterRow->setFixedHeight(m_view->verticalHeader()->defaultSectionSize() + 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_header);
    layout->addWidget(m_filterRow);
    layout->addWidget(m_view, 1);

    connect(m_header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // The view's columns follow the caption header, and the filter edits are placed again to
        // match.
        m_view->setColumnWidth(section, size);
        layoutFilterRow();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        m_view->horizontalHeader()->moveSection(from, to);
        layoutFilterRow();
    });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) {
        // Sorting only applies when every row has been loaded.
        if (dataMode() != DataMode::AllRows)
            return;
        const Qt::SortOrder order =
            (m_sortColumn == section && m_sortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sortColumn = section;
        m_sortOrder = order;
        m_header->setSortIndicatorShown(true);
        m_header->setSortIndicator(section, order);
        m_proxy->sort(section, order);
        // The group tree is rebuilt from the proxy's rows, so it follows the new order.
        if (m_groupColumn >= 0)
            rebuildGroups();
    });
    // The scroll bar counts columns when the view scrolls per item; the view's own (hidden)
    // header holds the pixel offset in both modes.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { followHorizontalScroll(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { followHorizontalScroll(); });
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int column = m_header->logicalIndexAt(pos);
        QMenu menu(this);
        QAction *group = menu.addAction(QStringLiteral("Agrupar por esta coluna"));
        QAction *ungroup = menu.addAction(QStringLiteral("Desfazer agrupamento"));
        // Grouping needs a column under the pointer and all rows loaded.
        group->setEnabled(column >= 0 && dataMode() == DataMode::AllRows);
        ungroup->setEnabled(m_groupColumn >= 0);
        QAction *chosen = menu.exec(m_header->mapToGlobal(pos));
        if (chosen == group)
            groupByColumn(column);
        else if (chosen == ungroup)
            groupByColumn(-1);
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit currentRowChanged(); });
    // A reset can change the column count, and the filter edits must match it again.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] { rebuildFilterRow(); });
    // Sorting, filtering or fetching can leave the view with no current row; ensureCurrent
    // restores one.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] { ensureCurrent(); });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] { ensureCurrent(); });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this] { ensureCurrent(); });
}

void FilterGrid::addColumn(const QString &caption, const QString &field, int width)
{
    m_model->addColumn(caption, field, width);
    applyColumnWidths();
}

void FilterGrid::clearColumns()
{
    m_model->clearColumns();
}

void FilterGrid::setQuery(QSqlQuery *query, DataMode mode)
{
    // Filters go before the new query, so old texts never test the new columns. The edits
    // themselves are emptied by rebuildFilterRow on the model reset.
    m_proxy->clearFilters();
    m_model->setQuery(query, mode);
    // Applying the mode afterwards drops sorting and grouping when the new query is not fully
    // loaded.
    setDataMode(mode);
    applyColumnWidths();
    // Does nothing when the query returned no rows.
    setCurrentRow(0);
}

void FilterGrid::setDataMode(DataMode mode)
{
    m_model->setDataMode(mode);
    const bool all = mode == DataMode::AllRows;
    if (!all) {
        // Sorting by column -1 returns the proxy to the source order.
        m_proxy->sort(-1);
        m_sortColumn = -1;
        m_header->setSortIndicatorShown(false);
        if (m_groupColumn >= 0)
            groupByColumn(-1);
    }
}

void FilterGrid::setFilterRowVisible(bool visible)
{
    m_filterRow->setVisible(visible);
}

void FilterGrid::applyColumnWidths()
{
    const auto &cols = m_model->columns();
    for (int c = 0; c < int(cols.size()); ++c) {
        m_header->resizeSection(c, cols[c].width);
        // The view takes the header's resulting section size, so both agree even if the header
        // sized the section differently from the request.
        m_view->setColumnWidth(c, m_header->sectionSize(c));
    }
    layoutFilterRow();
}

void FilterGrid::setStretchColumns(bool stretch)
{
    m_stretch = stretch;
    m_header->setSectionResizeMode(stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void FilterGrid::rebuildFilterRow()
{
    const int columns = m_model->columnCount();
    // Existing edits are kept and only the surplus or shortfall is changed. Each new edit's column
    // number is captured by its handlers.
    while (m_filterEdits.size() > columns)
        delete m_filterEdits.takeLast();
    while (m_filterEdits.size() < columns) {
        const int c = int(m_filterEdits.size());
        auto *edit = new QLineEdit(m_filterRow);
        edit->setObjectName(QStringLiteral("filtro%1").arg(c));
        edit->setPlaceholderText(filterHint());
        edit->setFrame(false);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, c](const QString &text) {
            // Typing filters at once only in the immediate mode; otherwise the filter waits for
            // editingFinished or Enter.
            if (m_apply == FilterApply::Immediately)
                applyFilter(c, text);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, c, edit] { applyFilter(c, edit->text()); });
        edit->show();
        m_filterEdits << edit;
    }
    // Every edit is emptied, because the proxy's filters were cleared along with the data.
    for (QLineEdit *e : std::as_const(m_filterEdits))
        e->clear();
    layoutFilterRow();
}

void FilterGrid::layoutFilterRow()
{
    // Placed from the view's columns: while the caption header stretches its sections it
    // announces each new size before its own positions are updated, so reading them back
    // there gives the old layout; the view has taken the announced sizes.
    for (int c = 0; c < m_filterEdits.size(); ++c) {
        QLineEdit *e = m_filterEdits[c];
        // A hidden column hides its edit, so no edit stands over another column.
        if (m_header->isSectionHidden(c)) {
            e->hide();
            continue;
        }
        // One pixel narrower than the column, leaving the grid line visible between edits.
        e->setGeometry(m_view->columnViewportPosition(c), 0, qMax(0, m_view->columnWidth(c) - 1),
                       m_filterRow->height());
        e->show();
    }
}

void FilterGrid::followHorizontalScroll()
{
    // Copies the pixel offset from the view's hidden header, which holds it whether the view
    // scrolls per item or per pixel.
    m_header->setOffset(m_view->horizontalHeader()->offset());
    layoutFilterRow();
}

void FilterGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFilterRow();
}

void FilterGrid::applyFilter(int column, const QString &text)
{
    // In batch mode a non-empty filter first loads the rest of the result. An empty text clears
    // the filter without loading anything.
    if (!text.isEmpty() && !m_model->isFullyLoaded())
        m_model->fetchAll(); // a condition must see every row of the result
    m_proxy->setColumnFilter(column, text);
    ensureCurrent();
    // Grouped rows are rebuilt, so the tree shows only rows that pass the filters.
    if (m_groupColumn >= 0)
        rebuildGroups();
}

QLineEdit *FilterGrid::filterEdit(int column) const
{
    return column >= 0 && column < m_filterEdits.size() ? m_filterEdits[column] : nullptr;
}

void FilterGrid::setFilterText(int column, const QString &text)
{
    // setText emits no textEdited, so the filter is applied directly whatever the apply mode.
    if (QLineEdit *e = filterEdit(column))
        e->setText(text);
    applyFilter(column, text);
}

void FilterGrid::focusFilterCell(int column)
{
    if (QLineEdit *e = filterEdit(column)) {
        // Scrolls the column into view at the current row, or at row 0 when there is none.
        m_view->scrollTo(m_proxy->index(qMax(0, currentRow()), column));
        e->setFocus(Qt::OtherFocusReason);
    }
    setFocusedColumn(column);
}

int FilterGrid::visibleRowCount() const
{
    return m_proxy->rowCount();
}

int FilterGrid::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void FilterGrid::setCurrentRow(int row)
{
    // Rows outside the proxy's range are ignored. The new current cell keeps the focused column.
    if (row < 0 || row >= m_proxy->rowCount())
        return;
    const int column = qMax(0, focusedColumn());
    m_view->setCurrentIndex(m_proxy->index(row, column));
}

void FilterGrid::moveCurrentRow(int delta)
{
    const int rows = m_proxy->rowCount();
    if (rows == 0)
        return;
    // With no current row the move starts at row 0, whatever the delta.
    int row = currentRow() < 0 ? 0 : currentRow() + delta;
    // When the target lies past the loaded rows, more are fetched until none can be or a fetch
    // adds nothing. The row is then clamped to the last available.
    while (row >= rows && m_proxy->canFetchMore({})) {
        m_proxy->fetchMore({});
        if (m_proxy->rowCount() == rows)
            break;
    }
    setCurrentRow(qBound(0, row, m_proxy->rowCount() - 1));
}

int FilterGrid::focusedColumn() const
{
    const QModelIndex i = m_view->currentIndex();
    // Without a current cell, the column remembered by setFocusedColumn is used.
    return i.isValid() ? i.column() : m_focusColumn;
}

void FilterGrid::setFocusedColumn(int column)
{
    // Remembered so the column still counts when no row is current.
    m_focusColumn = column;
    const int row = currentRow();
    if (row >= 0)
        m_view->setCurrentIndex(m_proxy->index(row, column));
}

void FilterGrid::ensureCurrent()
{
    if (currentRow() < 0 && m_proxy->rowCount() > 0)
        setCurrentRow(0);
}

QVariant FilterGrid::currentValue(const QString &field) const
{
    // In the tree, only leaf rows carry their source row under Qt::UserRole + 1. A group node
    // gives a null value.
    if (m_groupColumn >= 0 && m_groupView && m_groupView->isVisible()) {
        const QModelIndex i = m_groupView->currentIndex();
        const QVariant src = i.isValid() ? i.siblingAtColumn(0).data(Qt::UserRole + 1) : QVariant();
        return src.isValid() ? m_model->fieldValue(src.toInt(), field) : QVariant();
    }
    const int row = currentRow();
    if (row < 0)
        return {};
    // The proxy row is mapped back to the model, because filtering and sorting reorder rows.
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(row, 0));
    return m_model->fieldValue(source.row(), field);
}

void FilterGrid::groupByColumn(int column)
{
    // Column -1 ungroups. Grouping any column needs all rows loaded.
    if (column >= 0 && dataMode() != DataMode::AllRows)
        return;
    m_groupColumn = column;
    if (column < 0) {
        if (m_groupView)
            m_groupView->hide();
        m_view->show();
        return;
    }
    // The tree is made once and added to the layout below the view. Grouping toggles between the
    // two widgets.
    if (!m_groupView) {
        m_groupView = new QTreeView(this);
        m_groupView->setObjectName(QStringLiteral("groupView"));
        m_groupModel = new QStandardItemModel(m_groupView);
        m_groupView->setModel(m_groupModel);
        m_groupView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_groupView->setAlternatingRowColors(true);
        m_groupView->setPalette(m_view->palette());
        layout()->addWidget(m_groupView);
        connect(m_groupView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
            if (i.siblingAtColumn(0).data(Qt::UserRole + 1).isValid())
                emit rowActivated();
        });
    }
    rebuildGroups();
    m_view->hide();
    m_groupView->show();
}

void FilterGrid::rebuildGroups()
{
    if (!m_groupModel)
        return;
    // Rebuilt from the proxy, so filters and sort order carry over. Groups appear in the order
    // their first row comes.
    m_groupModel->clear();
    const auto &cols = m_model->columns();
    QStringList headers;
    for (const auto &c : cols)
        headers << c.caption;
    m_groupModel->setHorizontalHeaderLabels(headers);
    std::map<QString, QStandardItem *> groups;
    std::map<QString, int> counts;
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        // Rows are grouped by the display text of the grouped column.
        const QString key = m_proxy->index(r, m_groupColumn).data().toString();
        QStandardItem *&node = groups[key];
        if (!node) {
            node = new QStandardItem;
            m_groupModel->appendRow(node);
        }
        ++counts[key];
        QList<QStandardItem *> items;
        for (int c = 0; c < int(cols.size()); ++c)
            items << new QStandardItem(m_proxy->index(r, c).data().toString());
        // The source row is stored here for currentValue and for the double-click check.
        items[0]->setData(m_proxy->mapToSource(m_proxy->index(r, 0)).row(), Qt::UserRole + 1);
        node->appendRow(items);
    }
    for (auto &[key, node] : groups)
        node->setText(QStringLiteral("%1: %2 (%3)").arg(cols[m_groupColumn].caption, key).arg(counts[key]));
    for (int c = 0; c < int(cols.size()); ++c)
        m_groupView->setColumnWidth(c, cols[c].width);
    m_groupView->expandAll();
}

bool FilterGrid::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && m_filterEdits.contains(edit)) {
        if (event->type() == QEvent::FocusIn) {
            // Focusing a filter edit makes its column the focused one, and moves the current cell
            // there if a row is current.
            setFocusedColumn(int(m_filterEdits.indexOf(edit)));
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter applies the filter in any apply mode, then is consumed so nothing else
                // acts on it.
                applyFilter(int(m_filterEdits.indexOf(edit)), edit->text());
                ensureCurrent();
                emit enterPressed();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                // Down applies the filter and hands focus to the table.
                applyFilter(int(m_filterEdits.indexOf(edit)), edit->text());
                m_view->setFocus(Qt::OtherFocusReason);
                ensureCurrent();
                return true;
            }
        }
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the table is consumed and emitted as enterPressed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit enterPressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavim::widgets
