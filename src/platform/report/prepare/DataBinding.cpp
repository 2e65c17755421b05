/*
 * Binds the report's datasets, variables and expressions to the running layout, and supplies their
 * values while the report is prepared. bindSources collects each template dataset's source and
 * clones the variable expressions. It runs before bindExpressions, since bindField looks fields up
 * in those sources. During binding, bindingBand, bindingObject and bindingPath tell bindField,
 * bindAggregate and usesBuiltin where an expression sits. While bands print, accumulate feeds a
 * data band's rows to its feeds and aggregates, resetOwned clears what a band owns, and resetData
 * starts a pass with no script variables, empty aggregates and every dataset at row 0.
 */
#include "DataBinding.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kavim::report {

namespace {

// Sums of values with up to four decimals are kept as whole units of 1/10000 (the scale of a
// currency field), so that a column of money adds up to the cent however many rows it has.
constexpr double kUnitsPerOne = 10000.0;

// Adds the value in units; false when it has more than four decimals or the sum would leave
// the range where units are exact (the caller then keeps the binary sum only).
bool addUnits(qint64 &units, const QVariant &v, double x)
{
    // Integer and Bool values add the whole value times 10000, and a magnitude beyond 2^49 is
    // refused; for example, 7 adds 70000.
    qint64 add = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool: {
        const qint64 whole = v.toLongLong();
        if (std::llabs(whole) > (qint64(1) << 49))
            return false;
        add = whole * 10000;
        break;
    }
    default: {
        // A value read as a double is the double nearest to its decimal: scaled, it lies within
        // a few ulps of a whole number exactly when it has at most four decimals.
        const double scaled = x * kUnitsPerOne;
        // Example: 12.34 scales to within the tolerance of 123400 and adds that, while 0.00005
        // scales to 0.5, which is half a unit off its nearest whole and is refused.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 1.0e14)
            return false;
        const double whole = std::nearbyint(scaled);
        if (std::fabs(scaled - whole) > 1e-6 + std::fabs(scaled) * 2e-15)
            return false;
        add = qint64(whole);
        break;
    }
    }
    // The running total stays within half the qint64 range on each side; an addition that would
    // cross it is refused and leaves units unchanged.
    if ((add > 0 && units > std::numeric_limits<qint64>::max() / 2 - add) ||
        (add < 0 && units < std::numeric_limits<qint64>::min() / 2 - add))
        return false;
    units += add;
    return true;
}

} // namespace


void DataBinding::bindSources()
{
    // Only variables with an expression get a clone here, and bindExpressions binds the clones
    // later.
    for (auto it = report.m_variables.cbegin(); it != report.m_variables.cend(); ++it)
        if (it->expr)
            variables.insert(it.key(), it->expr->clone());
    const ReportTemplate &t = report.reportTemplate();
    // One entry per template dataset, in template order, so an index into sources also indexes
    // currentRow. A name the report has no dataset for leaves nullptr.
    for (const QString &name : t.datasets)
        sources.push_back(report.m_datasets.value(name.toLower(), nullptr));
    currentRow.assign(sources.size(), 0);
    buildStructure(sources);
}

void DataBinding::bindExpressions(ItemContext &items)
{
    for (RunObject &o : objects) {
        bindingBand = o.band;
        bindingObject = int(&o - objects.data());
        bindingPath = o.path;
        // Each object's kind binds its own expressions with the object's band, index and path set,
        // so fields, aggregates and builtins are charged to it.
        o.kind().bind(items, o, bindingObject);
    }
    for (size_t bi = 0; bi < bands.size(); ++bi) {
        bindingBand = int(bi);
        bindingPath = bands[bi].path;
        const BandDef &d = *bands[bi].def;
        if (d.condition)
            d.condition->bind(*this);
        const_cast<BandDef &>(d).outlineText.bind(*this);
    }
    // Variables are bound outside any band or object, so an aggregate in a variable fails, and
    // Page or TotalPages in one marks no object page-dependent.
    bindingBand = -1;
    bindingObject = -1;
    for (const ExprPtr &v : std::as_const(variables)) {
        bindingPath = QStringLiteral("variável");
        v->bind(*this);
    }
}

void DataBinding::bindField(const QString &dataset, const QString &field, int &ds, int &col)
{
    // An unknown dataset, an unbound dataset and an unknown field each end in fail with the
    // binding path. Otherwise ds and col receive the dataset index and column.
    const int i = datasetIndex.value(dataset.toLower(), -1);
    if (i < 0)
        fail(bindingPath, QStringLiteral("conjunto de dados \"%1\" desconhecido").arg(dataset));
    if (!sources[size_t(i)])
        fail(bindingPath, QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(dataset));
    const int c = sources[size_t(i)]->columnIndex(field);
    if (c < 0)
        fail(bindingPath, QStringLiteral("o campo \"%1\" não existe no conjunto de dados \"%2\"").arg(field, dataset));
    ds = i;
    col = c;
}

int DataBinding::bindAggregate(const AggregateExpr &a)
{
    if (bindingBand < 0)
        fail(bindingPath, QStringLiteral("agregado fora de uma banda"));
    // The aggregate takes the first master-data band of that name on the owner band's page,
    // ignoring case, and the returned slot indexes aggs for aggregateValue.
    const int page = bands[size_t(bindingBand)].page;
    for (size_t bi = 0; bi < bands.size(); ++bi) {
        if (bands[bi].page == page && bands[bi].def->type == BandType::MasterData &&
            bands[bi].def->name.compare(a.bandName, Qt::CaseInsensitive) == 0) {
            Aggregate g;
            g.expr = const_cast<AggregateExpr *>(&a);
            g.dataBand = int(bi);
            g.ownerBand = bindingBand;
            aggs.push_back(g);
            bands[bi].hasAggregates = true;
            return int(aggs.size()) - 1;
        }
    }
    fail(bindingPath, QStringLiteral("banda de dados \"%1\" inexistente nesta página").arg(a.bandName));
}

void DataBinding::usesBuiltin(Builtin b)
{
    if (b == Builtin::TotalPages)
        usesTotalPages = true;
    // Page or TotalPages in an object's expression marks the object page-dependent, and TotalPages
    // also sets usesTotalPages.
    if ((b == Builtin::Page || b == Builtin::TotalPages) && bindingObject >= 0)
        objects[size_t(bindingObject)].pageDependent = true;
}

QVariant DataBinding::fieldValue(int ds, int col)
{
    const DataSource *s = sources[size_t(ds)];
    const int row = currentRow[size_t(ds)];
    // A row past the end, which is any row of an empty dataset, gives a null QVariant.
    if (row >= s->rowCount())
        return QVariant();
    return s->value(row, col);
}

QVariant DataBinding::variableValue(const QString &lower)
{
    // A script variable shadows a template variable of the same lowered name, and a name that is
    // neither gives an invalid QVariant.
    auto sv = scriptVars.constFind(lower);
    if (sv != scriptVars.constEnd())
        return *sv;
    const ExprPtr expr = variables.value(lower);
    if (!expr)
        return QVariant();
    // Each nested evaluation deepens the count. Past 16 levels the variable is taken as referring
    // to itself, the depth goes back to 0 and a ReportError is thrown.
    if (++m_variableDepth > 16) {
        m_variableDepth = 0;
        throw ReportError(QStringLiteral("Variável \"%1\" refere-se a si mesma").arg(lower));
    }
    QVariant v = expr->eval(*this);
    --m_variableDepth;
    return v;
}

QVariant DataBinding::builtinValue(Builtin w)
{
    switch (w) {
    case Builtin::Date:
        return QDate::currentDate();
    case Builtin::Time:
        return QTime::currentTime();
    case Builtin::Now:
        return QDateTime::currentDateTime();
    case Builtin::Page:
        return pageNumber();
    case Builtin::TotalPages:
        // totalPages is returned when pass is 1 in a two-pass run; otherwise the current page
        // number is returned.
        return pass == 1 && twoPass ? totalPages : pageNumber();
    case Builtin::Line:
        return lineNumber();
    }
    return QVariant();
}

QVariant DataBinding::aggregateValue(int slot)
{
    if (slot < 0 || slot >= int(aggs.size()))
        return QVariant();
    const Aggregate &a = aggs[size_t(slot)];
    switch (a.expr->kind) {
    case AggregateKind::Count:
        return a.count;
    case AggregateKind::Sum:
        // Exact sums come from units: 123400 plus 70000 units is 193400, which gives 19.34. Once a
        // value could not be kept in units, the double sum is returned.
        return a.exact ? double(a.units) / kUnitsPerOne : a.sum;
    case AggregateKind::Avg:
        // The average of no rows is 0.0; 193400 units over 2 rows gives 9.67.
        if (!a.count)
            return 0.0;
        return a.exact ? double(a.units) / kUnitsPerOne / double(a.count) : a.sum / double(a.count);
    case AggregateKind::Min:
        return a.min;
    case AggregateKind::Max:
        return a.max;
    }
    return QVariant();
}

void DataBinding::runScript(const ScriptHandler &h, const QString &name)
{
    const QString saved = bindingPath;
    try {
        ScriptContext ctx(*m_owner);
        h(ctx);
    } catch (const ReportError &) {
        throw;
    } catch (const std::exception &e) {
        throw ReportError(QStringLiteral("Erro no script \"%1\": %2").arg(name, QString::fromUtf8(e.what())));
    }
    // bindingPath is put back after the handler returns, in case the script changed it.
    bindingPath = saved;
}

void DataBinding::runHandler(const QString &name)
{
    if (name.isEmpty())
        return;
    auto it = m_handlerByName.constFind(name);
    // Each handler name is looked up in the report's scripts once and then served from the cache.
    if (it == m_handlerByName.constEnd())
        it = m_handlerByName.insert(name, report.scripts().find(name));
    runScript(**it, name);
}

ObjectState *DataBinding::namedState(const QString &name)
{
    auto it = m_stateByName.constFind(name);
    // Named states are found by the lowered name, and the result, nullptr included, is cached
    // under the spelling used.
    if (it == m_stateByName.constEnd())
        it = m_stateByName.insert(name, named.value(name.toLower(), nullptr));
    return *it;
}

const QString &DataBinding::variableKey(const QString &name)
{
    auto it = m_variableKeys.constFind(name);
    // Each spelling is lowered once, and later calls return the cached key.
    if (it == m_variableKeys.constEnd())
        it = m_variableKeys.insert(name, name.toLower());
    return *it;
}

void DataBinding::resetData()
{
    scriptVars.clear();
    for (Aggregate &a : aggs)
        resetAgg(a);
    std::fill(currentRow.begin(), currentRow.end(), 0);
}

void DataBinding::resetAgg(Aggregate &a)
{
    a.sum = 0;
    a.units = 0;
    a.exact = true;
    a.count = 0;
    a.min = a.max = QVariant();
}

void DataBinding::resetOwned(int band)
{
    for (const Feed &f : feeds)
        if (objects[size_t(f.object)].band == band)
            objects[size_t(f.object)].kind().scopeEnded(objects[size_t(f.object)]);
    for (Aggregate &a : aggs)
        if (a.ownerBand == band)
            resetAgg(a);
}

void DataBinding::accumulate(int dataBand, bool printed, ItemContext &items)
{
    // Feeds hear only about printed rows, while an aggregate also counts a hidden row when its
    // expression has countHidden.
    if (printed)
        for (const Feed &f : feeds)
            if (f.dataBand == dataBand)
                objects[size_t(f.object)].kind().rowPrinted(items, objects[size_t(f.object)], f.slot);
    if (!bands[size_t(dataBand)].hasAggregates)
        return;
    for (Aggregate &a : aggs) {
        if (a.dataBand != dataBand || (!printed && !a.expr->countHidden))
            continue;
        // The count grows for every accepted row, even when the argument is null or not numeric,
        // but only values convertible to double join the sum.
        ++a.count;
        if (a.expr->argument) {
            const QVariant v = a.expr->argument->eval(*this);
            if (!v.isNull() && v.isValid()) {
                bool ok = false;
                const double x = v.toDouble(&ok);
                if (ok) {
                    a.sum += x;
                    // Once a value cannot be kept in units, exact stays false until resetAgg.
                    if (a.exact)
                        a.exact = addUnits(a.units, v, x);
                }
                // Min and max keep the raw values compared with QVariant::compare, so they work
                // for strings and dates as well as numbers; a value that compares unordered never
                // replaces the held one.
                if (!a.min.isValid() || QVariant::compare(v, a.min) == QPartialOrdering::Less)
                    a.min = v;
                if (!a.max.isValid() || QVariant::compare(v, a.max) == QPartialOrdering::Greater)
                    a.max = v;
            }
        }
    }
}

} // namespace kavim::report
