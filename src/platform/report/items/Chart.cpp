/*
 * Parses, checks, fills and draws report charts. parseChart turns the template's JSON into a
 * ChartDef of pie or bar series, each reading an X text and a Y value from the rows of a data band
 * or of a dataset. checkChart then checks those names against the page and the declared datasets.
 * During the run, addChartPoint is called once per row and adds the row's value to the point for
 * its X text. drawChart lays out the title, the legend and one slot per active series, and records
 * shapes and texts in a PDrawing whose text styles are added to the PreparedReport.
 */
#include "Chart.h"

#include "platform/report/Fonts.h"
#include "platform/report/Format.h"

#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kavim::report {

namespace {

// Every parsing and checking error in this file leaves through this TemplateError.
[[noreturn]] void fail(const QString &what)
{
    throw TemplateError(what);
}

// Optional text property: an absent key gives an empty string, and any non-string value fails.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return QString();
    if (!v.isString())
        fail(QStringLiteral("\"%1\" deve ser um texto").arg(QLatin1String(key)));
    return v.toString();
}

// Optional boolean property: an absent key gives def, and any non-boolean value fails.
bool flag(const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isBool())
        fail(QStringLiteral("\"%1\" deve ser true ou false").arg(QLatin1String(key)));
    return v.toBool();
}

// Parses an expression and reports a syntax error as a TemplateError prefixed with what.
ExprPtr expression(const QString &source, const QString &what)
{
    try {
        return parseExpression(source);
    } catch (const ExpressionError &e) {
        fail(QStringLiteral("%1: %2").arg(what, e.message()));
    }
}

// Builds one series from its JSON object; number is its 1-based position and is used only in
// messages. Property names must match exactly, but kind is compared in lower case, so "Pie" is
// accepted.
ChartSeriesDef series(const QJsonObject &o, int number)
{
    const QString where = QStringLiteral("série %1").arg(number);
    static const QStringList keys = {
        QStringLiteral("name"),     QStringLiteral("kind"),    QStringLiteral("active"),
        QStringLiteral("dataBand"), QStringLiteral("dataset"), QStringLiteral("x"),
        QStringLiteral("y"),        QStringLiteral("xFormat"), QStringLiteral("valueFormat")};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!keys.contains(it.key()))
            fail(QStringLiteral("%1: propriedade desconhecida \"%2\"").arg(where, it.key()));
    ChartSeriesDef s;
    s.name = text(o, "name");
    const QString kind = text(o, "kind").toLower();
    if (kind == u"pie")
        s.kind = ChartKind::Pie;
    else if (kind == u"bar")
        s.kind = ChartKind::Bar;
    else
        fail(QStringLiteral("%1: \"kind\" deve ser pie ou bar").arg(where));
    s.active = flag(o, "active", true);
    s.dataBand = text(o, "dataBand");
    s.dataset = text(o, "dataset");
    // Exactly one source is required: giving both, or neither, fails.
    if (s.dataBand.isEmpty() == s.dataset.isEmpty())
        fail(QStringLiteral("%1: informe \"dataBand\" (as linhas de uma banda de dados) ou \"dataset\" (todas as "
                            "linhas de um conjunto de dados)")
                 .arg(where));
    s.xText = text(o, "x");
    s.yText = text(o, "y");
    if (s.xText.trimmed().isEmpty() || s.yText.trimmed().isEmpty())
        fail(QStringLiteral("%1: informe as expressões \"x\" (texto) e \"y\" (valor)").arg(where));
    s.x = expression(s.xText, where + QStringLiteral(", x"));
    s.y = expression(s.yText, where + QStringLiteral(", y"));
    s.xFormat = text(o, "xFormat");
    s.valueFormat = text(o, "valueFormat");
    return s;
}

// Colour of category i. The twelve base colours are used in turn, and each later round of twelve
// applies lighter(140) or darker(140), alternating. Example: i 13 is base colour 1 made lighter
// once; i 25 is base colour 1 made darker and then lighter.
QColor categoryColor(int i)
{
    static const QRgb palette[] = {0x4472c4, 0xed7d31, 0x70ad47, 0xffc000, 0x5b9bd5, 0xc00000,
                                   0x7030a0, 0x00b0a0, 0x9e480e, 0x264478, 0xa5a5a5, 0xe377c2};
    constexpr int n = int(sizeof(palette) / sizeof(palette[0]));
    QColor c = QColor::fromRgb(palette[i % n]);
    for (int round = i / n; round > 0; --round)
        c = round % 2 ? c.lighter(140) : c.darker(140);
    return c;
}

// Rounds range/ticks up to 1, 2, 2.5, 5 or 10 times a power of ten. Example: range 37 over 5 ticks
// gives 7.4, which becomes 10; range 0.9 gives 0.18, which becomes 0.2. The range must be
// positive, because log10 of zero or less has no finite value.
double niceStep(double range, int ticks)
{
    const double raw = range / ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
    return nice * magnitude;
}

// Builds one drawing: shapes and texts, with text styles shared through the report.
class Painter {
public:
    // Collects the draw items of one chart. m_font is held by reference, so the FontSpec must
    // outlive the Painter.
    Painter(PreparedReport &out, const FontSpec &font, const QString &family)
        : m_out(out), m_font(font), m_family(family)
    {}

    // A style index in the report, plus metrics for measuring texts. Copies share the same metrics
    // object.
    struct Font {
        quint32 style = 0;
        std::shared_ptr<QFontMetricsF> metrics;
        double height() const { return metrics->height(); }
        double width(const QString &t) const { return metrics->horizontalAdvance(t); }
        QString elided(const QString &t, double w) const
        {
            return metrics->elidedText(t, Qt::ElideRight, std::max(0.0, w));
        }
    };

    // Adds a report style with this size, weight and colour, italic as in the chart's font and
    // without word wrap. It pairs the style with metrics of the same font at 96 dpi.
    Font font(double size, bool bold, QColor color)
    {
        PStyle s;
        s.family = m_family;
        s.size = float(size);
        s.fontFlags = quint8((bold ? 1 : 0) | (m_font.italic ? 2 : 0));
        s.fontColor = color.rgba();
        s.wordWrap = 0;
        Font f;
        f.style = m_out.addStyle(s);
        f.metrics = std::make_shared<QFontMetricsF>(fonts::makeFont(m_family, size, bold, m_font.italic, false, 96),
                                                    fonts::referenceDevice());
        return f;
    }

    // Empty texts add no item. The rotation is in degrees; callers pass 0 or 90.
    void text(const Font &f, const QRectF &r, const QString &t, int align, quint16 rotation = 0)
    {
        if (t.isEmpty())
            return;
        PDrawItem e;
        e.rect = r;
        e.text = t;
        e.style = f.style;
        e.align = quint16(align);
        e.rotation = rotation;
        m_drawing.items.push_back(std::move(e));
    }

    // An invalid colour is stored as 0 for the fill or the pen.
    void shape(const QPainterPath &path, const QColor &fill, const QColor &pen = QColor(), double width = 1)
    {
        PDrawItem e;
        e.path = path;
        e.fill = fill.isValid() ? fill.rgba() : 0;
        e.pen = pen.isValid() ? pen.rgba() : 0;
        e.penWidth = float(width);
        m_drawing.items.push_back(std::move(e));
    }

    void line(QPointF a, QPointF b, const QColor &pen, double width = 1)
    {
        QPainterPath p(a);
        p.lineTo(b);
        shape(p, QColor(), pen, width);
    }

    // Hands the collected items to the caller by moving them out.
    PDrawing take() { return std::move(m_drawing); }

private:
    PreparedReport &m_out;
    const FontSpec &m_font;
    QString m_family;
    PDrawing m_drawing;
};

// Without a format, values use formatGeneral.
QString valueText(double v, const QString &format)
{
    return format.isEmpty() ? formatGeneral(v) : formatValue(QVariant(v), format);
}

// Draws one pie from the points with positive values. The pie starts at the top, goes clockwise,
// and is sized to leave room for labels on both sides.
void drawPie(Painter &pt, const Painter::Font &label, const QRectF &area, const ChartSeriesDef &s,
             const ChartPoints &data, const QHash<QString, int> &colors, bool showValues)
{
    double total = 0;
    for (const ChartPoint &p : data.points)
        if (p.y > 0)
            total += p.y;
    // With no positive value, neither slices nor labels are drawn.
    if (total <= 0)
        return;
    struct Label {
        QString text;
        double angle;
        QPointF edge;
        double y;
        bool right;
    };
    // labels is filled with the same filter and in the same order as the slices below, so
    // labels[k++] matches its slice.
    std::vector<Label> labels;
    double widest = 0;
    for (const ChartPoint &p : data.points)
        if (p.y > 0) {
            const QString t = showValues ? QStringLiteral("%1: %2").arg(p.x, valueText(p.y, s.valueFormat)) : p.x;
            widest = std::max(widest, label.width(t));
            labels.push_back({t, 0, {}, 0, true});
        }
    const double lineH = label.height();
    // Radius example: an area of 400 × 200, a widest label of 80 and a line height of 14 give room
    // 96 and r = min(86, 104) = 86. r never falls below a quarter of the shorter side.
    const double room = std::min(widest, area.width() * 0.3) + 16;
    double r = std::min(area.height() / 2 - lineH, area.width() / 2 - room);
    r = std::max(r, std::min(area.width(), area.height()) * 0.25);
    const QPointF c = area.center();
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    double start = 90;
    size_t k = 0;
    for (const ChartPoint &p : data.points) {
        if (p.y <= 0)
            continue;
        const double sweep = 360.0 * p.y / total;
        QPainterPath path;
        // A single positive value covers the whole circle and is drawn as an ellipse.
        if (sweep >= 359.999) {
            path.addEllipse(box);
        } else {
            path.moveTo(c);
            path.arcTo(box, start, -sweep);
            path.closeSubpath();
        }
        pt.shape(path, categoryColor(colors.value(p.x)), Qt::white, 1);
        const double mid = qDegreesToRadians(start - sweep / 2);
        Label &l = labels[k++];
        l.angle = mid;
        l.edge = QPointF(c.x() + r * std::cos(mid), c.y() - r * std::sin(mid));
        l.y = c.y() - (r + 10) * std::sin(mid);
        // Labels at the very top or bottom, where the cosine is about zero, go on the right side.
        l.right = std::cos(mid) >= -1e-9;
        start -= sweep;
    }
    // Labels beside the pie, one line apart, with a leader line to their slice.
    for (int side = 0; side < 2; ++side) {
        std::vector<Label *> col;
        for (Label &l : labels)
            if (l.right == (side == 0))
                col.push_back(&l);
        // Each side is sorted by height. A downward pass keeps every label at least one line below
        // the previous one and below the top. An upward pass then pulls labels above the next one
        // and above the bottom, clamped at the top.
        std::sort(col.begin(), col.end(), [](const Label *a, const Label *b) { return a->y < b->y; });
        const double top = area.top() + lineH / 2, bottom = area.bottom() - lineH / 2;
        for (size_t i = 0; i < col.size(); ++i)
            col[i]->y = std::max(col[i]->y, i ? col[i - 1]->y + lineH : top);
        for (size_t i = col.size(); i-- > 0;)
            col[i]->y = std::max(top, std::min(col[i]->y, i + 1 < col.size() ? col[i + 1]->y - lineH : bottom));
        for (Label *l : col) {
            const double x = l->right ? c.x() + r + 8 : c.x() - r - 8;
            QPainterPath leader(l->edge);
            leader.lineTo(QPointF(l->right ? x - 3 : x + 3, l->y));
            leader.lineTo(QPointF(x, l->y));
            pt.shape(leader, QColor(), QColor(0x80, 0x80, 0x80), 0.75);
            // The text is cut with an ellipsis to the width left between the leader's end and the
            // area's edge.
            const double avail = l->right ? area.right() - x - 2 : x - 2 - area.left();
            const QString t = label.elided(l->text, avail);
            if (l->right)
                pt.text(label, QRectF(x + 2, l->y - lineH / 2, avail, lineH), t, Qt::AlignLeft | Qt::AlignVCenter);
            else
                pt.text(label, QRectF(x - 2 - avail, l->y - lineH / 2, avail, lineH), t,
                        Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

// Draws one bar series: a value axis with ticks, one slot per point, bars starting at zero,
// optional values at the bar ends, and the X texts underneath.
void drawBars(Painter &pt, const Painter::Font &label, const Painter::Font &axis, const QRectF &area,
              const ChartSeriesDef &s, const ChartPoints &data, const QHash<QString, int> &colors, bool showValues)
{
    const auto &points = data.points;
    if (points.empty())
        return;
    // lo and hi start at 0, so the axis always includes zero. whole stays true only when every
    // value is an integer.
    double lo = 0, hi = 0;
    bool whole = true;
    for (const ChartPoint &p : points) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
        whole = whole && p.y == std::floor(p.y);
    }
    if (hi == lo)
        hi = lo + 1;
    // Example: values 3, 7 and 12 give range 12 and step 2.5, raised to 3 because the values are
    // whole; lo is 0, hi is 12, and the ticks are 0, 3, 6, 9 and 12. The 1e-9 keeps a value lying
    // on a multiple of step from being pushed one step out.
    double step = niceStep(hi - lo, 5);
    if (whole)
        step = std::max(1.0, std::ceil(step)); // counts get whole ticks
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;
    if (hi <= lo)
        hi = lo + step;
    const double lineH = label.height();
    double tickW = 0;
    // The loop runs to hi plus half a step, so hi is still reached after rounding in the repeated
    // additions.
    for (double v = lo; v <= hi + step / 2; v += step)
        tickW = std::max(tickW, axis.width(valueText(v, s.valueFormat)));
    // The plot leaves room on the left for the tick texts and, when values are shown, one line
    // above the bars.
    QRectF plot = area.adjusted(tickW + 6, showValues ? lineH + 2 : 4, -4, 0);
    const int n = int(points.size());
    double slot = plot.width() / n;
    double widest = 0;
    for (const ChartPoint &p : points)
        widest = std::max(widest, label.width(p.x));
    const bool upright = widest > slot - 4; // crowded: the X texts stand upright under their bars
    const double labelRoom = upright ? std::min(widest + 4, area.height() * 0.35) : lineH + 4;
    plot.setBottom(area.bottom() - labelRoom);
    // If the plot is too small, nothing at all is drawn, not even the axes.
    if (plot.height() < 10 || plot.width() < 10)
        return;
    auto yOf = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    for (double v = lo; v <= hi + step / 2; v += step) {
        const double y = yOf(v);
        // No grid line is drawn at zero, where the axis goes at the end. The tick there is written
        // as exactly 0, so the summed steps cannot show a tiny nonzero value.
        if (std::abs(v) > step / 1e6)
            pt.line(QPointF(plot.left(), y), QPointF(plot.right(), y), QColor(0xd9, 0xd9, 0xd9), 0.5);
        pt.text(axis, QRectF(area.left(), y - lineH / 2, tickW + 2, lineH),
                valueText(std::abs(v) < step / 1e6 ? 0 : v, s.valueFormat), Qt::AlignRight | Qt::AlignVCenter);
    }
    const double barW = std::min(slot * 0.7, 90.0);
    for (int i = 0; i < n; ++i) {
        const ChartPoint &p = points[size_t(i)];
        const double cx = plot.left() + slot * (i + 0.5);
        // A negative value draws from zero downwards: top is yOf(0) and bottom is yOf(p.y).
        const double top = yOf(std::max(p.y, 0.0)), bottom = yOf(std::min(p.y, 0.0));
        QPainterPath bar;
        bar.addRect(QRectF(cx - barW / 2, top, barW, bottom - top));
        pt.shape(bar, categoryColor(colors.value(p.x)), categoryColor(colors.value(p.x)).darker(130), 0.5);
        if (showValues) {
            const QString v = valueText(p.y, s.valueFormat);
            const double w = std::max(slot, label.width(v) + 2);
            if (p.y >= 0)
                pt.text(label, QRectF(cx - w / 2, top - lineH - 1, w, lineH), v, Qt::AlignHCenter | Qt::AlignBottom);
            else
                pt.text(label, QRectF(cx - w / 2, bottom + 1, w, lineH), v, Qt::AlignHCenter | Qt::AlignTop);
        }
        // Upright X texts are rotated 90 degrees and cut to the room below the plot.
        if (upright) {
            const double h = labelRoom - 4;
            pt.text(label, QRectF(cx - lineH / 2, plot.bottom() + 3, lineH, h), label.elided(p.x, h),
                    Qt::AlignRight | Qt::AlignVCenter, 90);
        } else {
            pt.text(label, QRectF(cx - slot / 2, plot.bottom() + 2, slot, lineH), p.x, Qt::AlignHCenter | Qt::AlignTop);
        }
    }
    const double zero = yOf(0);
    pt.line(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()), QColor(0x40, 0x40, 0x40), 0.75);
    pt.line(QPointF(plot.left(), zero), QPointF(plot.right(), zero), QColor(0x40, 0x40, 0x40), 0.75);
}

} // namespace

// Reads the chart's top-level properties; legend and showValues default to true. series must be a
// non-empty array of objects, numbered from 1 in messages.
ChartDef parseChart(const QJsonObject &o)
{
    ChartDef c;
    c.title = text(o, "title");
    c.legend = flag(o, "legend", true);
    c.showValues = flag(o, "showValues", true);
    const QJsonValue list = o.value(QLatin1String("series"));
    if (!list.isArray() || list.toArray().isEmpty())
        fail(QStringLiteral("gráfico sem \"series\" (uma lista de séries pie ou bar)"));
    int number = 0;
    for (const QJsonValue &v : list.toArray()) {
        ++number;
        if (!v.isObject())
            fail(QStringLiteral("série %1 inválida: deve ser um objeto").arg(number));
        c.series.push_back(series(v.toObject(), number));
    }
    return c;
}

// Checks each series' source. A dataBand must match, ignoring case, the name of a MasterData band
// on this page; a dataset must be in datasets, also ignoring case.
void checkChart(const ChartDef &chart, const PageDef &page, const QStringList &datasets)
{
    int number = 0;
    for (const ChartSeriesDef &s : chart.series) {
        ++number;
        if (!s.dataBand.isEmpty()) {
            const bool found = std::any_of(page.bands.begin(), page.bands.end(), [&](const BandDef &b) {
                return b.type == BandType::MasterData && b.name.compare(s.dataBand, Qt::CaseInsensitive) == 0;
            });
            if (!found)
                fail(QStringLiteral("série %1: banda de dados \"%2\" inexistente nesta página")
                         .arg(number)
                         .arg(s.dataBand));
        }
        if (!s.dataset.isEmpty() && !datasets.contains(s.dataset, Qt::CaseInsensitive))
            fail(QStringLiteral("série %1: conjunto de dados \"%2\" não declarado em \"datasets\"")
                     .arg(number)
                     .arg(s.dataset));
    }
}

// Evaluates one row for a series. A numeric Y is taken as it is. Any other non-null value is read
// as text with a decimal comma accepted: blank text counts as 0, and other non-numeric text
// throws. An invalid or null Y gives 0. Rows with the same X text add up: "Norte" with 3 and then
// with 5 makes one point of 8, kept where it first appeared.
void addChartPoint(ChartPoints &points, const ChartSeriesDef &s, EvalContext &ctx)
{
    const QVariant xv = s.x->eval(ctx);
    const QVariant yv = s.y->eval(ctx);
    const QString x = s.xFormat.isEmpty() ? defaultText(xv) : formatValue(xv, s.xFormat);
    double y = 0;
    if (isNumericValue(yv)) {
        y = yv.toDouble();
    } else if (yv.isValid() && !yv.isNull()) {
        bool ok = false;
        const QString t = yv.toString().trimmed();
        y = QString(t).replace(u',', u'.').toDouble(&ok);
        if (!ok && !t.isEmpty())
            throw ExpressionError(QStringLiteral("o valor \"%1\" da série não é um número").arg(t));
    }
    auto it = points.index.constFind(x);
    if (it != points.index.constEnd()) {
        points.points[size_t(*it)].y += y;
        return;
    }
    points.index.insert(x, int(points.points.size()));
    points.points.push_back({x, y});
}

// Draws the whole chart in size: a 4-unit margin, the title on top, then the legend on the right,
// with the active series sharing the space that is left.
PDrawing drawChart(const ChartDef &chart, const FontSpec &font, const QString &fontFamily, QSizeF size,
                   const std::vector<ChartPoints> &points, PreparedReport &out)
{
    fonts::ensureLoaded();
    Painter pt(out, font, fontFamily);
    const Painter::Font label = pt.font(font.size, font.bold, font.color);
    const Painter::Font axis = pt.font(font.size, false, QColor(0x40, 0x40, 0x40));
    QRectF area(4, 4, size.width() - 8, size.height() - 8);
    if (!chart.title.isEmpty()) {
        const Painter::Font title = pt.font(font.size + 2, true, font.color);
        pt.text(title, QRectF(area.left(), area.top(), area.width(), title.height()),
                title.elided(chart.title, area.width()), Qt::AlignHCenter | Qt::AlignTop);
        area.setTop(area.top() + title.height() + 4);
    }
    // One colour per X text, the same in every series and in the legend.
    std::vector<int> active;
    QHash<QString, int> colors;
    QStringList categories;
    // Categories are numbered in the order first seen over the active series. The bound on
    // points.size() skips series that have no point list.
    for (size_t i = 0; i < chart.series.size() && i < points.size(); ++i) {
        if (!chart.series[i].active)
            continue;
        active.push_back(int(i));
        for (const ChartPoint &p : points[i].points)
            if (!colors.contains(p.x)) {
                colors.insert(p.x, int(categories.size()));
                categories << p.x;
            }
    }
    // When no active series has a category, only the "Sem dados" notice is drawn.
    if (categories.isEmpty()) {
        pt.text(label, area, QStringLiteral("Sem dados"), Qt::AlignCenter);
        return pt.take();
    }
    if (chart.legend) {
        const double lineH = label.height() + 2;
        double widest = 0;
        for (const QString &c : categories)
            widest = std::max(widest, label.width(c));
        const double width = std::min(widest + 18, area.width() * 0.3);
        const int fit = std::max(1, int(area.height() / lineH));
        // When not every category fits, the last line counts the ones left out: 10 categories with
        // room for 6 lines show 5 and then "(+5)".
        const int shown = int(categories.size()) <= fit ? int(categories.size()) : fit - 1;
        const double left = area.right() - width;
        // The legend block is centred vertically in the area.
        double y =
            area.top() + std::max(0.0, (area.height() - lineH * (shown + (shown < categories.size() ? 1 : 0))) / 2);
        for (int i = 0; i < shown; ++i, y += lineH) {
            QPainterPath swatch;
            swatch.addRect(QRectF(left + 2, y + (lineH - 9) / 2, 9, 9));
            pt.shape(swatch, categoryColor(i), categoryColor(i).darker(130), 0.5);
            pt.text(label, QRectF(left + 15, y, width - 15, lineH), label.elided(categories[i], width - 15),
                    Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (shown < categories.size())
            pt.text(label, QRectF(left + 15, y, width - 15, lineH),
                    QStringLiteral("(+%1)").arg(categories.size() - shown), Qt::AlignLeft | Qt::AlignVCenter);
        area.setRight(left - 8);
    }
    // Active series side by side.
    const double slotW = area.width() / double(active.size());
    for (size_t k = 0; k < active.size(); ++k) {
        const ChartSeriesDef &s = chart.series[size_t(active[k])];
        QRectF slot(area.left() + slotW * double(k), area.top(), slotW, area.height());
        // A series name heads its slot only when more than one series is shown. Every slot except
        // the last keeps an 8-unit gap on its right.
        if (active.size() > 1 && !s.name.isEmpty()) {
            pt.text(label, QRectF(slot.left(), slot.top(), slot.width(), label.height()),
                    label.elided(s.name, slot.width()), Qt::AlignHCenter | Qt::AlignTop);
            slot.setTop(slot.top() + label.height() + 2);
        }
        if (k + 1 < active.size())
            slot.setRight(slot.right() - 8);
        if (s.kind == ChartKind::Pie)
            drawPie(pt, label, slot, s, points[size_t(active[k])], colors, chart.showValues);
        else
            drawBars(pt, label, axis, slot, s, points[size_t(active[k])], colors, chart.showValues);
    }
    return pt.take();
}

} // namespace kavim::report
