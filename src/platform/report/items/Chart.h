#pragma once
// The chart object: its template part (series of pies or bars over a data band or a
// template dataset), the points a run collects for it, and its drawing into a prepared page
// as vectors (shapes and texts), so that PDF and printing keep it sharp and searchable.
//
// Points: every row gives one point, the X text and the Y value of the series'
// expressions; rows with the same X text add up into one point (one slice or bar per X
// text), in the order the X texts first appear.

#include "platform/report/Expression.h"
#include "platform/report/Prepared.h"
#include "platform/report/Template.h"

#include <QHash>
#include <QJsonObject>
#include <QSizeF>

#include <vector>

namespace kavim::report {

// One series of a chart: a pie or bars of Y values labelled with X texts, fed either by the
// rows a data band prints within the scope of the band that holds the chart (a GroupFooter:
// the rows of its group) or by every row of a template dataset.
enum class ChartKind : quint8 { Pie, Bar };
struct ChartSeriesDef {
    QString name; // legend caption of the series (bar charts with several series)
    ChartKind kind = ChartKind::Pie;
    bool active = true;
    QString dataBand;     // a MasterData of the same page, or
    QString dataset;      // a template dataset (all its rows)
    QString xText, yText; // expressions
    ExprPtr x, y;
    QString xFormat, valueFormat; // display formats of the labels
};
struct ChartDef : ItemData {
    QString title;
    bool legend = true;
    bool showValues = true;
    std::vector<ChartSeriesDef> series;
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<ChartDef>(*this); }
};

struct ChartPoint {
    QString x;
    double y = 0;
};
struct ChartPoints {
    std::vector<ChartPoint> points;
    QHash<QString, int> index; // X text -> point
    void clear()
    {
        points.clear();
        index.clear();
    }
};

// Reads the chart-specific keys of a chart object ("title", "legend", "showValues",
// "series"); throws TemplateError with the message alone (the caller names the object).
ChartDef parseChart(const QJsonObject &object);

// Checks what a chart's series name on its page (the data band, the dataset); throws
// TemplateError with the message alone.
void checkChart(const ChartDef &chart, const PageDef &page, const QStringList &datasets);

// Adds the point of the current row of `ctx` to `points`. Throws ExpressionError for a Y
// value that is not a number (a null Y counts as 0).
void addChartPoint(ChartPoints &points, const ChartSeriesDef &series, EvalContext &ctx);

// Draws the chart into a drawing of `size` units. `points` holds one list per series of the
// definition (inactive series are not drawn). Text styles are added to `out`.
// `fontFamily` is the installed family that stands for the chart's font.
PDrawing drawChart(const ChartDef &chart, const FontSpec &font, const QString &fontFamily, QSizeF size,
                   const std::vector<ChartPoints> &points, PreparedReport &out);

} // namespace kavim::report
