// The chart object: its keys in templates, the rows that feed its series during a run (the
// rows a data band prints within the scope of the chart's band, or every row of a dataset),
// and its drawing on the page. Points and drawing are Chart.cpp's.

#include "Chart.h"
#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

namespace {

// Registers the "chart" object kind and carries its points through a run. Parsing reads the
// generic keys and the font (default size 8) and hands the chart keys to parseChart; check
// validates the series against the page and datasets and binds their expressions. bind gives each
// object a ChartRun holding one point list per series and attaches each series to its dataset or,
// by its index as slot, to a data band. During the run, startPass empties every list, rowPrinted
// adds the current row to its series, scopeEnded empties the band-fed lists, and putOnPage refills
// the dataset-fed lists and draws all of them.
struct ChartRun : ItemRun {
    std::vector<ChartPoints> series; // one list per series of the definition
};

class ChartItem : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("chart"); }
    bool usesFont() const override { return true; }

    // A TemplateError from parseChart carries only the message, so it is reported through `c`,
    // which adds the object's place in the template.
    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "title", "legend",
                   "showValues", "series", "font", "frame"});
        FontSpec def;
        def.size = 8;
        d.font = font(c, o.value(QLatin1String("font")), def);
        d.frame = frame(c, o.value(QLatin1String("frame")));
        try {
            d.data = std::make_unique<ChartDef>(parseChart(o));
        } catch (const TemplateError &e) {
            c.fail(e.message());
        }
    }

    void check(const JsonPlace &at, ObjectDef &d, Binder &checker, const LoadScope &scope) const override
    {
        // The base checks run first; then the series' band and dataset names are checked and each
        // X and Y expression is bound, so name errors surface while loading rather than during a
        // run.
        ItemKind::check(at, d, checker, scope);
        const ChartDef &chart = *d.dataAs<ChartDef>();
        try {
            checkChart(chart, scope.page, scope.datasets);
        } catch (const TemplateError &e) {
            at.fail(e.message());
        }
        for (const ChartSeriesDef &s : chart.series) {
            s.x->bind(checker);
            s.y->bind(checker);
        }
    }

    void ownExpressions(ObjectDef &d) const override
    {
        // Each series' X and Y are replaced by clones so this object holds expressions of its own;
        // a null expression stays null.
        ItemKind::ownExpressions(d);
        for (ChartSeriesDef &series : d.dataAs<ChartDef>()->series) {
            if (series.x)
                series.x = series.x->clone();
            if (series.y)
                series.y = series.y->clone();
        }
    }

    void bind(ItemContext &ctx, RunObject &o, int index) const override
    {
        ItemKind::bind(ctx, o, index);
        const ChartDef &chart = *o.def->dataAs<ChartDef>();
        // The run is installed before the loop so that `points(o)` can be used by the later calls;
        // the list count equals the series count, so the series index doubles as the list index.
        auto run = std::make_unique<ChartRun>();
        run->series.resize(chart.series.size());
        o.run = std::move(run);
        for (size_t si = 0; si < chart.series.size(); ++si) {
            const ChartSeriesDef &s = chart.series[si];
            s.x->bind(ctx.binder());
            s.y->bind(ctx.binder());
            // A dataset-fed series only needs its dataset linked; its points are gathered at draw
            // time by pointsNow, so it is not attached to a band.
            if (!s.dataset.isEmpty()) {
                if (!ctx.source(s.dataset))
                    ctx.fail(o.path,
                             QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(s.dataset));
                continue;
            }
            // The series index is passed as the slot, and rowPrinted later receives it back to
            // pick the series and its point list.
            if (!ctx.feedFromDataBand(index, int(si), s.dataBand))
                ctx.fail(o.path, QStringLiteral("banda de dados \"%1\" inexistente nesta página").arg(s.dataBand));
        }
    }

    void startPass(RunObject &o) const override
    {
        // Every pass starts with empty lists, so points gathered in a counting pass are not added
        // again in the next pass.
        for (ChartPoints &c : points(o))
            c.clear();
    }

    void rowPrinted(ItemContext &ctx, RunObject &o, int slot) const override
    {
        const ChartSeriesDef &s = o.def->dataAs<ChartDef>()->series[size_t(slot)];
        // An inactive series collects no points, so its list stays empty.
        if (!s.active)
            return;
        try {
            addChartPoint(points(o)[size_t(slot)], s, ctx.evaluator());
        } catch (const ExpressionError &e) {
            // The expression error is reported with the object's path in front, as "path:
            // message".
            throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
        }
    }

    void scopeEnded(RunObject &o) const override
    {
        const ChartDef &chart = *o.def->dataAs<ChartDef>();
        // Band-fed lists are emptied when the band's scope ends, so a chart in a GroupFooter shows
        // only the rows of its own group; dataset-fed lists are rebuilt by pointsNow anyway.
        for (size_t si = 0; si < chart.series.size(); ++si)
            if (chart.series[si].dataset.isEmpty())
                points(o)[si].clear();
    }

    bool putOnPage(ItemContext &ctx, RunObject &o, Placed &, PItem &item) const override
    {
        item.kind = PKind::Chart;
        if (ctx.countingPass()) // counting the pages: the drawing is not kept
            return false;
        PreparedReport &out = ctx.prepared();
        // The offset is the index the drawing gets in `out.drawings`, since it is pushed right
        // after.
        item.offset = quint32(out.drawings.size());
        out.drawings.push_back(drawChart(*o.def->dataAs<ChartDef>(), o.def->font, o.font.family, QSizeF(item.w, item.h),
                                         pointsNow(ctx, o), out));
        return true;
    }

private:
    // Assumes `o.run` is the ChartRun made by bind, so bind must have run for this object.
    static std::vector<ChartPoints> &points(RunObject &o) { return static_cast<ChartRun &>(*o.run).series; }

    // The points of the series: the rows their data band printed, or their whole dataset.
    static const std::vector<ChartPoints> &pointsNow(ItemContext &ctx, RunObject &o)
    {
        const ChartDef &chart = *o.def->dataAs<ChartDef>();
        for (size_t si = 0; si < chart.series.size(); ++si) {
            const ChartSeriesDef &s = chart.series[si];
            if (s.dataset.isEmpty())
                continue;
            ChartPoints &series = points(o)[si];
            // Emptied on each draw so repeated draws do not add the dataset's rows twice; an
            // inactive series is left empty.
            series.clear();
            if (!s.active)
                continue;
            try {
                // forEachRow visits every row of the dataset, and the evaluator reads the row
                // being visited when the point is added.
                ctx.forEachRow(s.dataset, [&] { addChartPoint(series, s, ctx.evaluator()); });
            } catch (const ExpressionError &e) {
                throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
            }
        }
        return points(o);
    }
};

} // namespace

const ItemKind &chartItemKind()
{
    // One function-local instance, built on the first call and shared by all chart objects.
    static const ChartItem kind;
    return kind;
}

} // namespace kavim::report
