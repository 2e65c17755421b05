// The cross table object: its keys in templates and its place in the page flow. The matrix
// itself is built and written by CrossTab.cpp.

#include "CrossTab.h"
#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

#include <QJsonArray>

namespace kavim::report {

namespace {

// A cross table's level list ("rows" or "columns").
std::vector<CrossTabLevel> crossTabLevels(const JsonPlace &c, const QJsonObject &o, const char *key, bool rows)
{
    using namespace json;
    // A missing key, a value that is not an array and an empty list all fail here, so each side
    // has at least one level.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray() || v.toArray().isEmpty())
        c.fail(
            QStringLiteral("tabela cruzada sem \"%1\" (uma lista de níveis {\"field\": ...})").arg(QLatin1String(key)));
    std::vector<CrossTabLevel> levels;
    for (const QJsonValue &lv : v.toArray()) {
        if (!lv.isObject())
            c.fail(QStringLiteral("nível inválido em \"%1\"").arg(QLatin1String(key)));
        const QJsonObject lo = lv.toObject();
        // Only row levels accept "width". On a column level the key is refused, so `number` below
        // falls back to its default of 80.
        if (rows)
            checkKeys(c, lo, {"field", "caption", "total", "format", "width"});
        else
            checkKeys(c, lo, {"field", "caption", "total", "format"});
        CrossTabLevel l;
        l.field = string(c, lo, "field");
        if (l.field.isEmpty())
            c.fail(QStringLiteral("nível de \"%1\" sem \"field\"").arg(QLatin1String(key)));
        l.caption = string(c, lo, "caption");
        // A total comes from the key being present, not from its text: "total": "" gives a total
        // with an empty caption.
        l.hasTotal = lo.contains(QLatin1String("total"));
        l.totalCaption = string(c, lo, "total");
        l.format = string(c, lo, "format");
        l.width = number(c, lo, "width", 80);
        if (l.width <= 0)
            c.fail(QStringLiteral("\"width\" do nível \"%1\" deve ser positivo").arg(l.field));
        levels.push_back(l);
    }
    return levels;
}

// Builds the table's definition: dataset, both level lists and the cell's settings from the nested
// "cell" object, while "rowHeight" and the two fills are read from the object itself.
std::unique_ptr<CrossTabDef> crossTab(const JsonPlace &c, const QJsonObject &o)
{
    using namespace json;
    auto x = std::make_unique<CrossTabDef>();
    x->dataset = string(c, o, "dataset");
    if (x->dataset.isEmpty())
        c.fail(QStringLiteral("tabela cruzada sem \"dataset\""));
    x->rows = crossTabLevels(c, o, "rows", true);
    x->columns = crossTabLevels(c, o, "columns", false);
    const QJsonValue cv = o.value(QLatin1String("cell"));
    if (!cv.isObject())
        c.fail(QStringLiteral("tabela cruzada sem \"cell\" ({\"field\", \"function\": sum ou count})"));
    const QJsonObject co = cv.toObject();
    // The cell object's keys are checked on their own, apart from the table's keys that `parse`
    // checks.
    checkKeys(c, co, {"field", "function", "format", "header", "width", "align"});
    x->cellField = string(c, co, "field");
    // Defaults to sum and is compared in lower case, so "Count" and "COUNT" both select counting.
    const QString function = string(c, co, "function", QStringLiteral("sum")).toLower();
    if (function == u"sum")
        x->function = CrossTabFunction::Sum;
    else if (function == u"count")
        x->function = CrossTabFunction::Count;
    else
        c.fail(QStringLiteral("\"function\" inválida \"%1\" (sum, count)").arg(function));
    // Only a sum needs a field. A count may leave it empty, and then rows are counted.
    if (x->function == CrossTabFunction::Sum && x->cellField.isEmpty())
        c.fail(QStringLiteral("a soma da célula precisa de \"field\""));
    x->cellFormat = string(c, co, "format");
    x->cellHeader = string(c, co, "header");
    x->cellWidth = number(c, co, "width", 60);
    if (x->cellWidth <= 0)
        c.fail(QStringLiteral("\"width\" da célula deve ser positivo"));
    // The default "right" matches the default `cellAlign` of CrossTabDef.
    x->cellAlign = hAlign(c, co, false, "right");
    x->rowHeight = number(c, o, "rowHeight", 18);
    if (x->rowHeight <= 0)
        c.fail(QStringLiteral("\"rowHeight\" deve ser positivo"));
    // An invalid QColor (the default) means header and total cells get no fill of their own.
    x->headerFill = colorKey(c, o, "headerFill", QColor());
    x->totalFill = colorKey(c, o, "totalFill", QColor());
    return x;
}

class CrossTabKind : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("crosstab"); }
    bool usesFont() const override { return true; }

    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "dataset", "rows",
                   "columns", "cell", "rowHeight", "font", "fill", "frame", "headerFill", "totalFill"});
        d.data = crossTab(c, o);
        d.font = font(c, o.value(QLatin1String("font")), FontSpec());
        d.fill = colorKey(c, o, "fill", QColor());
        d.frame = frame(c, o.value(QLatin1String("frame")));
        // With no "frame" key every side is framed. A given "frame" keeps the sides it names.
        if (!o.contains(QLatin1String("frame")))
            d.frame.sides = Side::All;
    }

    // A cross table grows down the page flow, across pages: not on a band fixed to the page.
    void checkBand(const JsonPlace &at, const BandDef &b, const ObjectDef &) const override
    {
        // Refused on bands fixed to the page and on bands of more than one column, because the
        // table writes itself down the flow across pages.
        if (b.type == BandType::PageHeader || b.type == BandType::PageFooter || b.type == BandType::ColumnFooter ||
            b.type == BandType::ReportTitle || b.columns > 1)
            at.fail(QStringLiteral("tabela cruzada só em banda do corpo (MasterData de uma coluna, Header, Footer, "
                                   "GroupHeader, GroupFooter, ReportSummary)"));
    }

    void check(const JsonPlace &at, ObjectDef &d, Binder &checker, const LoadScope &scope) const override
    {
        const QString &dataset = d.dataAs<CrossTabDef>()->dataset;
        // The dataset is matched against the declared names without regard to case. The base check
        // then binds the object's expressions.
        if (!scope.datasets.contains(dataset, Qt::CaseInsensitive))
            at.fail(QStringLiteral("conjunto de dados \"%1\" não declarado em \"datasets\"").arg(dataset));
        ItemKind::check(at, d, checker, scope);
    }

    // Unlike the base `layout`, sets no style and measures nothing. The boxes are styled by
    // printCrossTab from the object's font, frame and fill.
    bool layout(ItemContext &, RunObject &, Placed &) const override { return true; }

    bool putOnPage(ItemContext &, RunObject &, Placed &, PItem &) const override
    {
        return false; // written by growInFlow where the band flows
    }

    // Naming its dataset here makes a data band over that same dataset print only once.
    QString takesWholeDataset(const ObjectDef &d) const override { return d.dataAs<CrossTabDef>()->dataset; }

    bool growsInFlow() const override { return true; }

    void growInFlow(ItemContext &ctx, RunObject &o, const Placed &) const override
    {
        const QString &dataset = o.def->dataAs<CrossTabDef>()->dataset;
        const DataSource *source = ctx.source(dataset);
        // The source is null when the dataset was not declared or the window did not bind it.
        if (!source)
            ctx.fail(o.path, QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(dataset));
        // Written at the flow's current position, and it may go on over further pages. A field the
        // dataset lacks comes back as a message and fails under the object's path.
        const QString error = printCrossTab(*o.def, *o.def->dataAs<CrossTabDef>(), *source, ctx.flow());
        if (!error.isEmpty())
            ctx.fail(o.path, error);
    }
};

} // namespace

const ItemKind &crossTabItemKind()
{
    static const CrossTabKind kind;
    return kind;
}

} // namespace kavim::report
