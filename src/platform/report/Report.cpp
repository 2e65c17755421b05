#include "Report.h"

#include "Chart.h"
#include "DotMatrix.h"
#include "CrossTab.h"
#include "Fonts.h"
#include "Format.h"

#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace kavim::report {

// ---------------------------------------------------------------- ObjectState / Report

void ObjectState::setText(const QString &text)
{
    try {
        m_compiled = parseTextTemplate(text);
    } catch (const ExpressionError &e) {
        throw ReportError(e.message());
    }
    m_text = text;
    m_textSet = true;
    m_needsBind = true;
    ++m_version;
}

Report::Report(ReportTemplate tpl) : m_template(std::move(tpl))
{
    m_showPrintDialog = m_template.options.showPrintDialog;
    m_printerInit = m_template.printerInit;
    for (const auto &[name, expression] : m_template.variables)
        if (!expression.trimmed().isEmpty())
            setVariable(name, expression);
}

std::unique_ptr<Report> Report::fromFile(const QString &path)
{
    return std::make_unique<Report>(loadTemplate(path));
}

void Report::bindDataset(const QString &userName, const DataSource *source)
{
    m_datasets.insert(userName.toLower(), source);
}

const DataSource *Report::dataset(const QString &userName) const
{
    return m_datasets.value(userName.toLower(), nullptr);
}

void Report::setVariable(const QString &name, const QString &expression)
{
    Variable v;
    v.expression = expression;
    if (!expression.trimmed().isEmpty()) {
        try {
            v.expr = parseExpression(expression);
        } catch (const ExpressionError &e) {
            // A text passed between quotes whose inner quote was not doubled ('D'Avila') still
            // prints its text: everything between the outer quotes.
            const QString t = expression.trimmed();
            if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\'')) {
                QString inner = t.mid(1, t.size() - 2);
                inner.replace(QStringLiteral("''"), QStringLiteral("'"));
                v.expr =
                    parseExpression(QStringLiteral("'%1'").arg(QString(inner).replace(u'\'', QStringLiteral("''"))));
            } else {
                throw ReportError(QStringLiteral("Variável \"%1\": %2").arg(name, e.message()));
            }
        }
    }
    m_variables.insert(name.toLower(), v);
}

void Report::setVariableText(const QString &name, const QString &text)
{
    setVariable(name, QStringLiteral("'%1'").arg(QString(text).replace(u'\'', QStringLiteral("''"))));
}

QString Report::variableExpression(const QString &name) const
{
    return m_variables.value(name.toLower()).expression;
}

void Report::setPageVisible(int page, bool visible)
{
    if (page < 1 || page > pageCount())
        throw ReportError(QStringLiteral("Página %1 inexistente no modelo %2").arg(page).arg(m_template.name));
    m_template.pages[page - 1].visible = visible;
}

bool Report::isPageVisible(int page) const
{
    return page >= 1 && page <= pageCount() && m_template.pages[page - 1].visible;
}

void Report::setChartSeriesActive(const QString &chart, int series, bool active)
{
    for (PageDef &p : m_template.pages)
        for (BandDef &b : p.bands)
            for (ObjectDef &o : b.objects)
                if (o.type == ObjectType::Chart && o.name.compare(chart, Qt::CaseInsensitive) == 0) {
                    if (series < 0 || series >= int(o.chart.series.size()))
                        throw ReportError(
                            QStringLiteral("Gráfico \"%1\": série %2 inexistente").arg(chart).arg(series));
                    o.chart.series[size_t(series)].active = active;
                    return;
                }
    throw ReportError(QStringLiteral("Gráfico \"%1\" inexistente no modelo %2").arg(chart, m_template.name));
}

bool Report::chartSeriesActive(const QString &chart, int series) const
{
    for (const PageDef &p : m_template.pages)
        for (const BandDef &b : p.bands)
            for (const ObjectDef &o : b.objects)
                if (o.type == ObjectType::Chart && o.name.compare(chart, Qt::CaseInsensitive) == 0) {
                    if (series < 0 || series >= int(o.chart.series.size()))
                        throw ReportError(
                            QStringLiteral("Gráfico \"%1\": série %2 inexistente").arg(chart).arg(series));
                    return o.chart.series[size_t(series)].active;
                }
    throw ReportError(QStringLiteral("Gráfico \"%1\" inexistente no modelo %2").arg(chart, m_template.name));
}

QStringList Report::fontWarnings() const
{
    QStringList out;
    for (const PageDef &p : m_template.pages)
        for (const BandDef &b : p.bands)
            for (const ObjectDef &o : b.objects)
                if (o.type == ObjectType::Text || o.type == ObjectType::Barcode || o.type == ObjectType::CrossTab ||
                    o.type == ObjectType::Chart) {
                    const fonts::Resolved r = fonts::resolve(o.font.family);
                    if (r.substituted && !out.contains(r.note))
                        out << r.note;
                }
    return out;
}

PreparedReport Report::prepare()
{
    auto p = begin();
    while (!p->step(1 << 20)) {
    }
    return p->takeResult();
}

std::unique_ptr<Preparation> Report::begin()
{
    return std::make_unique<Preparation>(*this);
}

// ---------------------------------------------------------------- Preparation

namespace {

constexpr float kPadX = 2.0f;
constexpr float kPadY = 1.0f;

QPaintDevice *referenceDevice()
{
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(qRound(96 / 0.0254));
        img.setDotsPerMeterY(qRound(96 / 0.0254));
        return img;
    }();
    return &image;
}

quint8 alignCode(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & Qt::AlignJustify)
        return 3;
    return 0;
}
quint8 valignCode(Qt::Alignment a)
{
    if (a & Qt::AlignVCenter)
        return 1;
    if (a & Qt::AlignBottom)
        return 2;
    return 0;
}

// The text of a dot-matrix box: no word wrap; every line as the printer prints it, cut to
// the box's characters and aligned inside them with blanks.
QString fitCells(const QString &text, int chars, Qt::Alignment align)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        line = printableLine(line);
        if (align & Qt::AlignRight) {
            while (line.endsWith(u' '))
                line.chop(1);
            line = line.size() >= chars ? line.left(chars) : line.rightJustified(chars);
        } else if (align & Qt::AlignHCenter) {
            line = line.trimmed().left(chars);
            line = QString((chars - line.size()) / 2, u' ') + line;
        } else {
            line.truncate(chars);
        }
    }
    return lines.join(u'\n');
}

// The preparation's own copy of the template: binding writes into expression trees (field
// columns, aggregate slots), so two reports of one template, or two runs of one report, never
// share the trees they bind and evaluate.
ReportTemplate ownCopy(const ReportTemplate &t)
{
    ReportTemplate c = t;
    for (PageDef &p : c.pages)
        for (BandDef &b : p.bands) {
            if (b.condition)
                b.condition = b.condition->clone();
            b.outlineText = b.outlineText.clone();
            for (ObjectDef &o : b.objects) {
                o.compiled = o.compiled.clone();
                if (o.highlight.condition)
                    o.highlight.condition = o.highlight.condition->clone();
                if (o.barcodeExpr)
                    o.barcodeExpr = o.barcodeExpr->clone();
                for (ChartSeriesDef &series : o.chart.series) {
                    if (series.x)
                        series.x = series.x->clone();
                    if (series.y)
                        series.y = series.y->clone();
                }
            }
        }
    return c;
}

} // namespace

struct Preparation::Impl : public EvalContext, public Binder {
    struct RObject {
        const ObjectDef *def = nullptr;
        int band = -1;
        ObjectState state;
        fonts::Resolved font;
        quint32 style[2] = {0, 0};
        quint32 styleVersion[2] = {~0u, ~0u};
        QString lastText;
        bool hasLast = false;
        quint32 lastOffset = 0, lastLength = 0;
        bool hasLastEmit = false;
        int picture = -2;           // -2 not looked up, -1 none
        bool pageDependent = false; // its text prints the page number
        std::unique_ptr<QFontMetricsF> metrics;
        QString path;
        std::vector<ChartPoints> chart; // a chart's points, one list per series
    };
    // A chart series fed by the rows a data band prints, until the chart's band has printed.
    struct ChartFeed {
        int object = -1;
        int series = -1;
        int dataBand = -1;
    };
    struct RBand {
        const BandDef *def = nullptr;
        int page = -1;
        ObjectState state;
        std::vector<int> objects;
        int dataset = -1; // MasterData: template dataset index
        bool hasAggregates = false;
        bool hasCrossTab = false;
        bool crossTabOnce = false; // a data band over the dataset of its own cross table prints once
        QString path;
    };
    struct Chain {
        std::vector<int> headers; // outer -> inner
        int data = -1;
        std::vector<int> footerOfLevel; // level -> GroupFooter band or -1
        std::vector<int> footers;       // Footer bands
    };
    struct Unit {
        int band = -1;
        int chain = -1;
    };
    struct RPage {
        const PageDef *def = nullptr;
        int number = 0; // 1-based template page number
        std::vector<int> titles, pageHeaders, pageFooters, columnFooters, summaries;
        std::vector<Unit> units;
    };
    struct Agg {
        AggregateExpr *expr = nullptr;
        int dataBand = -1;
        int ownerBand = -1;
        double sum = 0;
        qint64 count = 0;
        QVariant min, max;
    };
    struct Placed {
        int object;
        QRectF rect;
        QString text;
        quint32 style;
        bool reuseLast;
        bool evaluated = false; // the text was evaluated (not skipped by the counting pass)
    };
    struct Layout {
        bool visible = false;
        float height = 0;
        std::vector<Placed> placed;
    };

    Report &report;
    ReportTemplate tpl;                // own copy (see ownCopy)
    QHash<QString, ExprPtr> variables; // report variables, own copies, lower-case name
    std::vector<RObject> objects;
    std::vector<RBand> bands;
    std::vector<Chain> chains;
    std::vector<RPage> pages;
    std::vector<Agg> aggs;
    std::vector<ChartFeed> chartFeeds;
    std::vector<const DataSource *> sources;
    std::vector<int> currentRow;
    QHash<QString, ObjectState *> named;
    QHash<QString, QVariant> scriptVars;
    QHash<QString, int> datasetIndex; // lower-case user name -> index
    QStringList fontNotes;

    // Binding context.
    int bindingBand = -1;
    int bindingObject = -1;
    QString bindingPath;
    bool usesTotalPages = false;

    // Pass state.
    int pass = 0;
    bool twoPass = false;
    int totalPages = 0;
    PreparedReport out;
    int pageNo = 0;
    PPage *cur = nullptr;
    const RPage *curPage = nullptr;
    float curY = 0, bodyTop = 0, bottomLimit = 0, leftX = 0;
    bool bodyEmpty = true;
    bool firstOfTemplatePage = true;
    enum class Phase { NextPage, Units, Done } phase = Phase::NextPage;
    int tpage = -1;
    size_t unit = 0;
    int chainRow = -1, chainRows = 0;
    const Chain *activeChain = nullptr;
    std::vector<QVariant> groupKeys;
    std::vector<int> groupIds;
    std::vector<bool> groupCollapsed;
    int openLevels = 0;
    int ownerLimit = -1; // >= 0: the open levels whose drill-down groups own the band being printed
    int groupCounter = 0;
    int line = 0;
    int colIndex = 0;
    float lineTop = 0, lineHeight = 0;
    int pageColumn = 0;
    bool finished = false, isCancelled = false;
    int variableDepth = 0;

    Preparation *owner = nullptr;
    explicit Impl(Report &r, Preparation *o) : report(r), owner(o) {}

    [[noreturn]] void fail(const QString &where, const QString &what) const
    {
        throw ReportError(QStringLiteral("%1: %2: %3").arg(tpl.source, where, what));
    }

    // ------------------------------------------------------------ setup
    void setup()
    {
        tpl = ownCopy(report.m_template);
        for (auto it = report.m_variables.cbegin(); it != report.m_variables.cend(); ++it)
            if (it->expr)
                variables.insert(it.key(), it->expr->clone());
        const ReportTemplate &t = tpl;
        for (int i = 0; i < t.datasets.size(); ++i) {
            datasetIndex.insert(t.datasets[i].toLower(), i);
            sources.push_back(report.m_datasets.value(t.datasets[i].toLower(), nullptr));
        }
        currentRow.assign(sources.size(), 0);
        for (const QString &h : t.handlerNames())
            if (!report.m_scripts.find(h))
                throw ReportError(QStringLiteral("%1: o evento \"%2\" não tem tratador ligado").arg(t.source, h));
        for (size_t pi = 0; pi < t.pages.size(); ++pi) {
            const PageDef &pd = t.pages[pi];
            RPage rp;
            rp.def = &pd;
            rp.number = int(pi) + 1;
            named.insert(pd.name.toLower(), nullptr);
            int pendingHeaders = -1; // index into chains of headers waiting for a data band
            std::vector<int> headerStack;
            int lastChain = -1;
            for (const BandDef &bd : pd.bands) {
                const int bi = int(bands.size());
                RBand rb;
                rb.def = &bd;
                rb.page = int(pi);
                rb.path = pd.name + u'/' + bd.name;
                rb.state.m_visible = bd.visible;
                if (bd.type == BandType::MasterData && !bd.dataset.isEmpty()) {
                    rb.dataset = datasetIndex.value(bd.dataset.toLower(), -1);
                    if (rb.dataset < 0 || !sources[rb.dataset])
                        fail(rb.path,
                             QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(bd.dataset));
                }
                bands.push_back(std::move(rb));
                for (const ObjectDef &od : bd.objects) {
                    RObject ro;
                    ro.def = &od;
                    ro.band = bi;
                    ro.path = bands[bi].path + u'/' + od.name;
                    if (od.type == ObjectType::Text || od.type == ObjectType::Barcode ||
                        od.type == ObjectType::CrossTab || od.type == ObjectType::Chart) {
                        ro.font = fonts::resolve(od.font.family);
                        if (ro.font.substituted && !fontNotes.contains(ro.font.note))
                            fontNotes << ro.font.note;
                    }
                    bands[bi].objects.push_back(int(objects.size()));
                    if (od.type == ObjectType::CrossTab) {
                        bands[bi].hasCrossTab = true;
                        if (!bd.dataset.isEmpty() && bd.dataset.compare(od.crossTab->dataset, Qt::CaseInsensitive) == 0)
                            bands[bi].crossTabOnce = true;
                    }
                    objects.push_back(std::move(ro));
                }
                switch (bd.type) {
                case BandType::ReportTitle:
                    rp.titles.push_back(bi);
                    break;
                case BandType::PageHeader:
                    rp.pageHeaders.push_back(bi);
                    break;
                case BandType::PageFooter:
                    rp.pageFooters.push_back(bi);
                    break;
                case BandType::ColumnFooter:
                    rp.columnFooters.push_back(bi);
                    break;
                case BandType::ReportSummary:
                    rp.summaries.push_back(bi);
                    break;
                case BandType::GroupHeader:
                    headerStack.push_back(bi);
                    lastChain = -1;
                    break;
                case BandType::MasterData: {
                    Chain c;
                    c.headers = headerStack;
                    headerStack.clear();
                    c.data = bi;
                    c.footerOfLevel.assign(c.headers.size(), -1);
                    chains.push_back(c);
                    lastChain = int(chains.size()) - 1;
                    rp.units.push_back({-1, lastChain});
                    break;
                }
                case BandType::GroupFooter: {
                    if (lastChain < 0)
                        fail(bands[bi].path, QStringLiteral("GroupFooter sem banda de dados acima dele"));
                    Chain &c = chains[lastChain];
                    int level = int(c.headers.size()) - 1;
                    while (level >= 0 && c.footerOfLevel[level] >= 0)
                        --level;
                    if (level < 0)
                        fail(bands[bi].path, QStringLiteral("GroupFooter sem GroupHeader correspondente"));
                    c.footerOfLevel[level] = bi;
                    break;
                }
                case BandType::Footer:
                    if (lastChain < 0)
                        fail(bands[bi].path, QStringLiteral("Footer sem banda de dados acima dele"));
                    chains[lastChain].footers.push_back(bi);
                    break;
                case BandType::Header:
                    rp.units.push_back({bi, -1});
                    break;
                }
            }
            if (!headerStack.empty())
                fail(pd.name, QStringLiteral("GroupHeader sem banda de dados abaixo dele"));
            (void)pendingHeaders;
            pages.push_back(std::move(rp));
        }
        for (RBand &b : bands)
            named.insert(b.def->name.toLower(), &b.state);
        for (RObject &o : objects)
            named.insert(o.def->name.toLower(), &o.state);
        // Bind every expression against the datasets (fields resolved once per run).
        for (RObject &o : objects) {
            bindingBand = o.band;
            bindingObject = int(&o - objects.data());
            bindingPath = o.path;
            const ObjectDef &d = *o.def;
            const_cast<ObjectDef &>(d).compiled.bind(*this);
            if (d.highlight.condition)
                d.highlight.condition->bind(*this);
            if (d.barcodeExpr)
                d.barcodeExpr->bind(*this);
            if (d.type == ObjectType::Chart)
                setupChart(int(&o - objects.data()));
        }
        for (size_t bi = 0; bi < bands.size(); ++bi) {
            bindingBand = int(bi);
            bindingPath = bands[bi].path;
            const BandDef &d = *bands[bi].def;
            if (d.condition)
                d.condition->bind(*this);
            const_cast<BandDef &>(d).outlineText.bind(*this);
        }
        bindingBand = -1;
        bindingObject = -1;
        for (const ExprPtr &v : std::as_const(variables)) {
            bindingPath = QStringLiteral("variável");
            v->bind(*this);
        }
        twoPass = usesTotalPages;
        startPass(twoPass ? 0 : 1);
    }

    void setupChart(int oi)
    {
        RObject &o = objects[oi];
        const ChartDef &chart = o.def->chart;
        o.chart.resize(chart.series.size());
        for (size_t si = 0; si < chart.series.size(); ++si) {
            const ChartSeriesDef &s = chart.series[si];
            s.x->bind(*this);
            s.y->bind(*this);
            if (!s.dataset.isEmpty()) {
                const int ds = datasetIndex.value(s.dataset.toLower(), -1);
                if (ds < 0 || !sources[ds])
                    fail(o.path,
                         QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(s.dataset));
                continue;
            }
            int band = -1;
            for (size_t bi = 0; bi < bands.size(); ++bi)
                if (bands[bi].page == bands[o.band].page && bands[bi].def->type == BandType::MasterData &&
                    bands[bi].def->name.compare(s.dataBand, Qt::CaseInsensitive) == 0)
                    band = int(bi);
            if (band < 0)
                fail(o.path, QStringLiteral("banda de dados \"%1\" inexistente nesta página").arg(s.dataBand));
            chartFeeds.push_back({oi, int(si), band});
        }
    }

    // The points of a chart's series: the rows its data band printed, or its whole dataset.
    const std::vector<ChartPoints> &chartPoints(RObject &o)
    {
        const ChartDef &chart = o.def->chart;
        for (size_t si = 0; si < chart.series.size(); ++si) {
            const ChartSeriesDef &s = chart.series[si];
            if (s.dataset.isEmpty())
                continue;
            ChartPoints &points = o.chart[si];
            points.clear();
            if (!s.active)
                continue;
            const int ds = datasetIndex.value(s.dataset.toLower());
            const int saved = currentRow[ds];
            try {
                for (int r = 0, n = sources[ds]->rowCount(); r < n; ++r) {
                    currentRow[ds] = r;
                    addChartPoint(points, s, *this);
                }
            } catch (const ExpressionError &e) {
                currentRow[ds] = saved;
                throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
            }
            currentRow[ds] = saved;
        }
        return o.chart;
    }

    void feedCharts(int dataBand)
    {
        for (const ChartFeed &f : chartFeeds) {
            if (f.dataBand != dataBand)
                continue;
            RObject &o = objects[f.object];
            const ChartSeriesDef &s = o.def->chart.series[size_t(f.series)];
            if (!s.active)
                continue;
            try {
                addChartPoint(o.chart[size_t(f.series)], s, *this);
            } catch (const ExpressionError &e) {
                throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
            }
        }
    }

    // Binder
    void bindField(const QString &dataset, const QString &field, int &ds, int &col) override
    {
        const int i = datasetIndex.value(dataset.toLower(), -1);
        if (i < 0)
            fail(bindingPath, QStringLiteral("conjunto de dados \"%1\" desconhecido").arg(dataset));
        if (!sources[i])
            fail(bindingPath, QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(dataset));
        const int c = sources[i]->columnIndex(field);
        if (c < 0)
            fail(bindingPath,
                 QStringLiteral("o campo \"%1\" não existe no conjunto de dados \"%2\"").arg(field, dataset));
        ds = i;
        col = c;
    }
    int bindAggregate(const AggregateExpr &a) override
    {
        if (bindingBand < 0)
            fail(bindingPath, QStringLiteral("agregado fora de uma banda"));
        const int page = bands[bindingBand].page;
        for (size_t bi = 0; bi < bands.size(); ++bi) {
            if (bands[bi].page == page && bands[bi].def->type == BandType::MasterData &&
                bands[bi].def->name.compare(a.bandName, Qt::CaseInsensitive) == 0) {
                Agg g;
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
    void usesBuiltin(Builtin b) override
    {
        if (b == Builtin::TotalPages)
            usesTotalPages = true;
        if ((b == Builtin::Page || b == Builtin::TotalPages) && bindingObject >= 0)
            objects[bindingObject].pageDependent = true;
    }

    // EvalContext
    QVariant fieldValue(int ds, int col) override
    {
        const DataSource *s = sources[ds];
        const int row = currentRow[ds];
        if (row >= s->rowCount())
            return QVariant();
        return s->value(row, col);
    }
    QVariant variableValue(const QString &lower) override
    {
        auto sv = scriptVars.constFind(lower);
        if (sv != scriptVars.constEnd())
            return *sv;
        const ExprPtr expr = variables.value(lower);
        if (!expr)
            return QVariant();
        if (++variableDepth > 16) {
            variableDepth = 0;
            throw ReportError(QStringLiteral("Variável \"%1\" refere-se a si mesma").arg(lower));
        }
        QVariant v = expr->eval(*this);
        --variableDepth;
        return v;
    }
    QVariant builtinValue(Builtin w) override
    {
        switch (w) {
        case Builtin::Date:
            return QDate::currentDate();
        case Builtin::Time:
            return QTime::currentTime();
        case Builtin::Now:
            return QDateTime::currentDateTime();
        case Builtin::Page:
            return pageNo;
        case Builtin::TotalPages:
            return pass == 1 && twoPass ? totalPages : pageNo;
        case Builtin::Line:
            return line;
        }
        return QVariant();
    }
    QVariant aggregateValue(int slot) override
    {
        if (slot < 0 || slot >= int(aggs.size()))
            return QVariant();
        const Agg &a = aggs[slot];
        switch (a.expr->kind) {
        case AggregateKind::Count:
            return a.count;
        case AggregateKind::Sum:
            return a.sum;
        case AggregateKind::Avg:
            return a.count ? a.sum / double(a.count) : 0.0;
        case AggregateKind::Min:
            return a.min;
        case AggregateKind::Max:
            return a.max;
        }
        return QVariant();
    }

    // ------------------------------------------------------------ passes
    void startPass(int p)
    {
        pass = p;
        const QStringList keepWarnings = fontNotes;
        out = PreparedReport();
        out.warnings = keepWarnings;
        // Files and documents carry the report's own title; the component name (frxReport1)
        // means nothing to a user, so a template without a title gets a plain one.
        out.title = tpl.options.title.isEmpty() ? QStringLiteral("Relatório") : tpl.options.title;
        out.showPrintDialog = report.m_showPrintDialog;
        out.printer = tpl.options.printer;
        out.dotMatrix = tpl.dotMatrix;
        out.printerInit = report.m_printerInit;
        pageNo = 0;
        cur = nullptr;
        phase = Phase::NextPage;
        tpage = -1;
        unit = 0;
        chainRow = -1;
        groupCounter = 0;
        line = 0;
        colIndex = 0;
        scriptVars.clear();
        for (Agg &a : aggs)
            resetAgg(a);
        for (RObject &o : objects) {
            o.state = ObjectState();
            o.state.m_visible = o.def->visible;
            o.state.m_fill = o.def->fill;
            o.state.m_fontColor = o.def->font.color;
            o.state.m_frameColor = o.def->frame.color;
            o.state.m_brush = o.def->brush;
            o.styleVersion[0] = o.styleVersion[1] = ~0u;
            o.hasLast = false;
            o.hasLastEmit = false;
            o.picture = -2;
            for (ChartPoints &c : o.chart)
                c.clear();
        }
        for (RBand &b : bands) {
            b.state = ObjectState();
            b.state.m_visible = b.def->visible;
        }
        std::fill(currentRow.begin(), currentRow.end(), 0);
        if (const ScriptHandler &main = report.m_scripts.mainBlock())
            runScript(main, QStringLiteral("bloco principal"));
    }

    void runScript(const ScriptHandler &h, const QString &name);
    void runHandler(const QString &name)
    {
        if (name.isEmpty())
            return;
        runScript(*report.m_scripts.find(name), name);
    }

    static void resetAgg(Agg &a)
    {
        a.sum = 0;
        a.count = 0;
        a.min = a.max = QVariant();
    }
    void resetOwned(int band)
    {
        for (const ChartFeed &f : chartFeeds)
            if (objects[f.object].band == band)
                objects[f.object].chart[size_t(f.series)].clear();
        for (Agg &a : aggs)
            if (a.ownerBand == band)
                resetAgg(a);
    }
    void accumulate(int dataBand, bool printed)
    {
        if (printed && !chartFeeds.empty())
            feedCharts(dataBand);
        if (!bands[dataBand].hasAggregates)
            return;
        for (Agg &a : aggs) {
            if (a.dataBand != dataBand || (!printed && !a.expr->countHidden))
                continue;
            ++a.count;
            if (a.expr->argument) {
                const QVariant v = a.expr->argument->eval(*this);
                if (!v.isNull() && v.isValid()) {
                    bool ok = false;
                    const double x = v.toDouble(&ok);
                    if (ok)
                        a.sum += x;
                    if (!a.min.isValid() || QVariant::compare(v, a.min) == QPartialOrdering::Less)
                        a.min = v;
                    if (!a.max.isValid() || QVariant::compare(v, a.max) == QPartialOrdering::Greater)
                        a.max = v;
                }
            }
        }
    }

    bool pagePrintable(const RPage &p) const
    {
        if (!p.def->visible)
            return false;
        if (p.def->printIfEmpty)
            return true;
        for (const Unit &u : p.units) {
            if (u.chain < 0)
                continue;
            const RBand &b = bands[chains[u.chain].data];
            if (b.dataset < 0 || sources[b.dataset]->rowCount() > 0)
                return true;
        }
        return false;
    }

    int rowsOf(const Chain &c) const
    {
        const RBand &b = bands[c.data];
        return b.dataset < 0 ? qMax(0, b.def->rowCount) : sources[b.dataset]->rowCount();
    }

    // Advances by one unit of work; false when the pass is over.
    bool advance()
    {
        switch (phase) {
        case Phase::Done:
            return false;
        case Phase::NextPage:
            ++tpage;
            while (tpage < int(pages.size()) && !pagePrintable(pages[tpage]))
                ++tpage;
            if (tpage >= int(pages.size())) {
                phase = Phase::Done;
                return false;
            }
            curPage = &pages[tpage];
            firstOfTemplatePage = true;
            startPage();
            unit = 0;
            chainRow = -1;
            phase = Phase::Units;
            return true;
        case Phase::Units: {
            if (unit >= curPage->units.size()) {
                for (int b : curPage->summaries)
                    printFlow(b);
                endPage();
                phase = Phase::NextPage;
                return true;
            }
            const Unit &u = curPage->units[unit];
            if (u.band >= 0) {
                float keep = 0; // a Header stays with the first row of a data band that keeps its header
                if (unit + 1 < curPage->units.size() && curPage->units[unit + 1].chain >= 0) {
                    const Chain &next = chains[curPage->units[unit + 1].chain];
                    const BandDef &dd = *bands[next.data].def;
                    if (dd.keepHeader && rowsOf(next) > 0)
                        keep = innerHeadersHeight(next, 0) + float(dd.height);
                }
                printFlow(u.band, keep);
                ++unit;
                return true;
            }
            const Chain &c = chains[u.chain];
            if (chainRow < 0) {
                activeChain = &c;
                chainRows = rowsOf(c);
                openLevels = 0;
                groupKeys.assign(c.headers.size(), QVariant());
                groupIds.assign(c.headers.size(), 0);
                groupCollapsed.assign(c.headers.size(), false);
                line = 0;
                chainRow = 0;
                return true;
            }
            if (chainRow < chainRows) {
                processRow(c, chainRow++);
                return true;
            }
            closeGroups(c, 0);
            flushColumns();
            if (chainRows > 0 && !bands[c.data].def->footerAfterEachRow)
                for (int f : c.footers)
                    printFlow(f);
            activeChain = nullptr;
            chainRow = -1;
            ++unit;
            return true;
        }
        }
        return false;
    }

    // ------------------------------------------------------------ data rows and groups
    void processRow(const Chain &c, int row)
    {
        const RBand &data = bands[c.data];
        if (data.dataset >= 0)
            currentRow[data.dataset] = row;
        const int levels = int(c.headers.size());
        int changed = openLevels == 0 ? 0 : levels;
        std::vector<QVariant> keys(levels);
        for (int l = 0; l < levels; ++l) {
            keys[l] = bands[c.headers[l]].def->condition->eval(*this);
            if (l < changed && openLevels > 0 && !sameKey(groupKeys[l], keys[l]))
                changed = l;
        }
        if (openLevels > 0 && changed < levels) {
            // The footers of the groups that end belong to the rows above: they see the
            // group's last row, not the first row of the next group.
            if (data.dataset >= 0 && row > 0)
                currentRow[data.dataset] = row - 1;
            closeGroups(c, changed);
            if (data.dataset >= 0)
                currentRow[data.dataset] = row;
        }
        if (openLevels < levels)
            openGroups(c, openLevels, keys, row);
        ++line;
        bool collapsed = false;
        for (int l = 0; l < levels; ++l)
            collapsed = collapsed || groupCollapsed[l];
        bool printed = false;
        if (!collapsed) {
            // Keep footer: the row goes to the next page with the footers that follow it.
            const float footers = data.def->keepFooter ? closingFooterHeight(c, row) : 0.f;
            printed = printData(c.data, footers);
        } else {
            printed = true; // collapsed rows still count in the group's totals
        }
        accumulate(c.data, printed);
        if (data.def->footerAfterEachRow) {
            flushColumns();
            for (int f : c.footers)
                printFlow(f);
        }
    }

    static bool sameKey(const QVariant &a, const QVariant &b)
    {
        return a.isNull() == b.isNull() && defaultText(a) == defaultText(b);
    }

    float bandHeightIfVisible(int b) const
    {
        return b >= 0 && bands[b].state.m_visible ? float(bands[b].def->height) : 0.f;
    }

    // Height of the footers printed right after `row`: those of the groups that end with it
    // and, after the last row, the data band's Footer.
    float closingFooterHeight(const Chain &c, int row)
    {
        const int levels = int(c.headers.size());
        int from = levels;
        const bool last = row + 1 >= chainRows;
        const RBand &data = bands[c.data];
        if (last) {
            from = 0;
        } else if (data.dataset >= 0 && levels > 0) {
            currentRow[data.dataset] = row + 1;
            for (int l = 0; l < levels && from == levels; ++l)
                if (!sameKey(bands[c.headers[l]].def->condition->eval(*this), groupKeys[l]))
                    from = l;
            currentRow[data.dataset] = row;
        }
        float h = 0;
        for (int l = from; l < levels; ++l)
            h += bandHeightIfVisible(c.footerOfLevel[l]);
        if (last || data.def->footerAfterEachRow)
            for (int f : c.footers)
                h += bandHeightIfVisible(f);
        return h;
    }

    bool outerCollapsed(int level) const
    {
        for (int l = 0; l < level; ++l)
            if (groupCollapsed[l])
                return true;
        return false;
    }

    // The innermost drill-down group among the first `levels` open groups (0 = none).
    int drillOwner(int levels) const
    {
        if (!activeChain)
            return 0;
        for (int l = qMin(levels, openLevels) - 1; l >= 0; --l)
            if (bands[activeChain->headers[l]].def->drillDown)
                return groupIds[l];
        return 0;
    }

    void openGroups(const Chain &c, int from, const std::vector<QVariant> &keys, int row)
    {
        for (int level = from; level < int(c.headers.size()); ++level) {
            const int hb = c.headers[level];
            const BandDef &hd = *bands[hb].def;
            const int id = ++groupCounter;
            const bool toggled = report.m_toggled.contains(id);
            const bool collapsed = hd.drillDown && (hd.expanded ? toggled : !toggled);
            groupKeys[level] = keys[level];
            groupIds[level] = id;
            groupCollapsed[level] = collapsed;
            // The group counts as open once its header is out: a page break before it reprints
            // only the enclosing groups' headers.
            openLevels = level;
            openGroup(c, level, row, id, collapsed);
            openLevels = level + 1;
        }
    }

    void openGroup(const Chain &c, int level, int row, int id, bool collapsed)
    {
        const int hb = c.headers[level];
        const BandDef &hd = *bands[hb].def;
        if (outerCollapsed(level))
            return;
        flushColumns();
        if (hd.startNewPage && !bodyEmpty)
            newPage(false);
        Layout lay = layoutBand(hb);
        if (!lay.visible)
            return;
        float needed = lay.height;
        const BandDef &dd = *bands[c.data].def;
        if (dd.keepHeader && !collapsed) // with the headers of the inner groups and the first row
            needed += innerHeadersHeight(c, level + 1) + float(dd.height);
        if (hd.keepTogether) {
            const float group = estimateGroupHeight(c, level, row) + lay.height;
            if (group <= freshBodyHeight(c, level))
                needed = qMax(needed, group);
        }
        ensureSpaceFor(lay, needed);
        const float y = curY;
        if (!hd.outlineText.isEmpty() && pass == 1)
            out.outline.push_back({evalText(hd.outlineText, nullptr), level, pageNo - 1, y});
        const int parent = drillOwner(level);
        if (hd.drillDown && pass == 1)
            out.drillGroups.push_back(
                {id, pageNo - 1, leftX, y, float(pageWidthUnits() - leftX), lay.height, collapsed, parent});
        emitBand(lay, leftX, curY, hb);
        curY += lay.height;
        bodyEmpty = false;
        printCrossTabs(lay, y, hb);
        finishBand(hb);
    }

    float innerHeadersHeight(const Chain &c, int from) const
    {
        float h = 0;
        for (int l = from; l < int(c.headers.size()); ++l)
            h += bandHeightIfVisible(c.headers[l]);
        return h;
    }

    // The body of a new page: the page less its headers, footers and the headers reprinted
    // above the group at `level`.
    float freshBodyHeight(const Chain &c, int level) const
    {
        const PageDef &pd = *curPage->def;
        float h = float(pageHeightUnits() - (pd.topMm + pd.bottomMm) * kUnitsPerMm);
        for (int b : curPage->pageHeaders)
            h -= bandHeightIfVisible(b);
        for (int b : curPage->pageFooters)
            h -= float(bands[b].def->height);
        for (int b : curPage->columnFooters)
            h -= float(bands[b].def->height);
        for (int l = 0; l < level; ++l)
            if (bands[c.headers[l]].def->reprintOnNewPage)
                h -= bandHeightIfVisible(c.headers[l]);
        return h;
    }

    // Height of the group at `level` that starts at `row`: its rows, the headers and footers of
    // its inner groups and its own footers (up to a page's worth).
    float estimateGroupHeight(const Chain &c, int level, int row)
    {
        const RBand &data = bands[c.data];
        if (data.dataset < 0)
            return 0;
        const int levels = int(c.headers.size());
        const int saved = currentRow[data.dataset];
        const float pageBody = float(pageHeightUnits());
        const float rowHeight = float(data.def->height);
        const int columns = qMax(1, data.def->columns);
        std::vector<QVariant> keys(levels);
        for (int l = level; l < levels; ++l)
            keys[l] = bands[c.headers[l]].def->condition->eval(*this);
        float h = innerHeadersHeight(c, level + 1);
        int inLine = 0; // rows on the current line of a multi-column band
        for (int r = row + 1; r <= chainRows && h <= pageBody; ++r) {
            if (inLine == 0)
                h += rowHeight;
            inLine = (inLine + 1) % columns;
            if (r == chainRows)
                break;
            currentRow[data.dataset] = r;
            int changed = levels;
            for (int l = level; l < levels && changed == levels; ++l)
                if (!sameKey(bands[c.headers[l]].def->condition->eval(*this), keys[l]))
                    changed = l;
            if (changed == level)
                break;
            if (changed < levels) { // an inner group ends and the next begins
                for (int l = changed; l < levels; ++l) {
                    h += bandHeightIfVisible(c.footerOfLevel[l]) + bandHeightIfVisible(c.headers[l]);
                    keys[l] = bands[c.headers[l]].def->condition->eval(*this);
                }
                inLine = 0;
            }
        }
        currentRow[data.dataset] = saved;
        for (int l = level; l < levels; ++l)
            h += bandHeightIfVisible(c.footerOfLevel[l]);
        return h;
    }

    void closeGroups(const Chain &c, int downTo)
    {
        for (int level = openLevels - 1; level >= downTo; --level) {
            const int fb = c.footerOfLevel[level];
            if (fb >= 0) {
                if (!outerCollapsed(level)) {
                    flushColumns();
                    // A footer moved to a new page is still part of its group (the header is
                    // reprinted above it) but not of the group's details.
                    ownerLimit = level;
                    printFlow(fb);
                    ownerLimit = -1;
                } else {
                    resetOwned(fb);
                }
            }
            openLevels = level;
        }
        openLevels = qMin(openLevels, downTo);
    }

    bool printData(int b, float keepWithNext = 0)
    {
        if (bands[b].crossTabOnce && currentRow[bands[b].dataset] > 0)
            return false; // its cross table took in every row at the first
        const BandDef &d = *bands[b].def;
        if (d.columns <= 1) {
            Layout lay = layoutBand(b);
            if (!lay.visible)
                return false;
            ensureSpaceFor(lay, lay.height + keepWithNext);
            const float top = curY;
            emitBand(lay, leftX, curY, b);
            curY += lay.height;
            bodyEmpty = false;
            printCrossTabs(lay, top, b);
            finishBand(b);
            return true;
        }
        Layout lay = layoutBand(b);
        if (!lay.visible)
            return false;
        if (colIndex == 0) {
            ensureSpaceFor(lay, lay.height + keepWithNext);
            lineTop = curY;
            lineHeight = 0;
        }
        emitBand(lay, leftX + colIndex * float(d.columnWidth + d.columnGap), lineTop, b);
        lineHeight = qMax(lineHeight, lay.height);
        bodyEmpty = false;
        finishBand(b);
        if (++colIndex >= d.columns)
            flushColumns();
        return true;
    }

    void flushColumns()
    {
        if (colIndex > 0) {
            curY = lineTop + lineHeight;
            colIndex = 0;
            lineHeight = 0;
        }
    }

    // ------------------------------------------------------------ pages
    double pageWidthUnits() const { return curPage->def->paperWidthMm() * kUnitsPerMm; }
    double pageHeightUnits() const { return curPage->def->paperHeightMm() * kUnitsPerMm; }

    void startPage()
    {
        const PageDef &pd = *curPage->def;
        PPage p;
        p.widthMm = float(pd.paperWidthMm());
        p.heightMm = float(pd.paperHeightMm());
        p.width = float(pageWidthUnits());
        p.height = float(pageHeightUnits());
        p.landscape = p.widthMm > p.heightMm;
        out.pages.push_back(std::move(p));
        cur = &out.pages.back();
        ++pageNo;
        leftX = float(pd.leftMm * kUnitsPerMm);
        pageColumn = 0;
        curY = float(pd.topMm * kUnitsPerMm);
        float footers = 0;
        for (int b : curPage->pageFooters)
            footers += bands[b].def->height;
        for (int b : curPage->columnFooters)
            footers += bands[b].def->height;
        bottomLimit = float(pageHeightUnits() - pd.bottomMm * kUnitsPerMm) - footers;
        for (RObject &o : objects)
            o.hasLast = false;
        runHandler(pd.onBeforePrint);
        if (firstOfTemplatePage)
            for (int b : curPage->titles)
                printFixed(b);
        firstOfTemplatePage = false;
        for (int b : curPage->pageHeaders)
            printFixed(b);
        if (activeChain) { // headers of the groups that continue, outer to inner
            const int savedLimit = ownerLimit;
            for (int level = 0; level < openLevels; ++level) {
                const int hb = activeChain->headers[level];
                if (!bands[hb].def->reprintOnNewPage || outerCollapsed(level))
                    continue;
                ownerLimit = level + 1; // the reprint belongs to the group's own details
                Layout lay = layoutBand(hb);
                if (!lay.visible)
                    continue;
                if (bands[hb].def->drillDown && pass == 1)
                    out.drillGroups.push_back({groupIds[level], pageNo - 1, leftX, curY,
                                               float(pageWidthUnits() - leftX), lay.height, groupCollapsed[level],
                                               drillOwner(level)});
                emitBand(lay, leftX, curY, hb);
                curY += lay.height;
                finishBand(hb);
            }
            ownerLimit = savedLimit;
        }
        bodyTop = curY;
        bodyEmpty = true;
    }

    // Column footers stand at the foot of the column, above the page footers.
    void printColumnFooters()
    {
        float y = bottomLimit;
        for (int b : curPage->columnFooters) {
            Layout lay = layoutBand(b);
            if (!lay.visible)
                continue;
            emitBand(lay, leftX, y, b);
            y += lay.height;
            finishBand(b);
        }
    }

    void nextColumn()
    {
        flushColumns();
        printColumnFooters();
        ++pageColumn;
        const PageDef &pd = *curPage->def;
        leftX = float(pd.leftMm * kUnitsPerMm + pageColumn * (pd.columnWidth + pd.columnGap));
        curY = bodyTop;
        bodyEmpty = true;
    }

    void endPage()
    {
        flushColumns();
        printColumnFooters();
        float y = float(pageHeightUnits() - curPage->def->bottomMm * kUnitsPerMm);
        for (int b : curPage->pageFooters)
            y -= bands[b].def->height;
        for (int b : curPage->pageFooters) {
            Layout lay = layoutBand(b);
            if (!lay.visible)
                continue;
            emitBand(lay, leftX, y, b);
            y += lay.height;
            finishBand(b);
        }
        runHandler(curPage->def->onAfterPrint);
        if (pass == 0 && twoPass) { // the counting pass keeps no content
            cur->items.clear();
            cur->items.shrink_to_fit();
            out.pool.clear();
        }
    }

    void newPage(bool)
    {
        const int savedCol = colIndex;
        (void)savedCol;
        flushColumns();
        endPage();
        startPage();
    }

    void ensureSpace(float height)
    {
        if (curY + height > bottomLimit + 0.01f && !bodyEmpty) {
            if (pageColumn + 1 < curPage->def->columns)
                nextColumn();
            else
                newPage(false);
        }
    }

    // Makes room for a band already laid out; when it moves to a new page, its texts that
    // print the page number are evaluated again for that page.
    void ensureSpaceFor(Layout &lay, float needed)
    {
        const int before = pageNo;
        ensureSpace(needed);
        if (pageNo == before)
            return;
        for (Placed &p : lay.placed) {
            RObject &o = objects[p.object];
            if (!o.pageDependent || !p.evaluated || o.def->type != ObjectType::Text)
                continue;
            p.text = evalText(o.state.m_textSet ? o.state.m_compiled : o.def->compiled, o.def);
            if (o.def->cellChars > 0)
                p.text = fitCells(p.text, o.def->cellChars, o.def->hAlign);
        }
    }

    // A band in the flow of the page (may move to a new page). `keepWithNext` is the height
    // of what must stay on the same page below it.
    void printFlow(int b, float keepWithNext = 0)
    {
        flushColumns();
        Layout lay = layoutBand(b);
        if (!lay.visible)
            return;
        ensureSpaceFor(lay, lay.height + keepWithNext);
        const float top = curY;
        emitBand(lay, leftX, curY, b);
        curY += lay.height;
        bodyEmpty = false;
        printCrossTabs(lay, top, b);
        finishBand(b);
    }

    // A band printed where the page is now, without a page break (headers, titles).
    void printFixed(int b)
    {
        Layout lay = layoutBand(b);
        if (!lay.visible)
            return;
        emitBand(lay, leftX, curY, b);
        curY += lay.height;
        finishBand(b);
    }

    void finishBand(int b)
    {
        runHandler(bands[b].def->onAfterPrint);
        resetOwned(b);
    }

    // ------------------------------------------------------------ bands and objects
    QString evalText(const TextTemplate &t, const ObjectDef *def)
    {
        if (t.segments.size() == 1 && !t.segments[0].expr)
            return t.segments[0].literal;
        QString s;
        for (const TextTemplate::Segment &seg : t.segments) {
            if (!seg.expr) {
                s += seg.literal;
                continue;
            }
            QVariant v;
            try {
                v = seg.expr->eval(*this);
            } catch (const ExpressionError &e) {
                throw ReportError(QStringLiteral("%1: [%2]: %3").arg(bindingPath, seg.source, e.message()));
            }
            if (def) {
                if (def->hideZeros && isZeroValue(v))
                    continue;
                s += formatValue(v, def->format, def->decimalSeparator);
            } else {
                s += defaultText(v);
            }
        }
        return s;
    }

    quint32 styleFor(RObject &o, bool highlighted)
    {
        const int k = highlighted ? 1 : 0;
        if (o.styleVersion[k] == o.state.m_version)
            return o.style[k];
        const ObjectDef &d = *o.def;
        PStyle s;
        s.family = o.font.family;
        s.size = float(d.font.size);
        s.fontFlags = quint8((d.font.bold || o.font.forceBold ? 1 : 0) | (d.font.italic ? 2 : 0) |
                             (d.font.underline ? 4 : 0) | (d.charStyles & (CharStyle::Condensed | CharStyle::Wide)));
        s.frameSides = d.frame.sides;
        s.frameStyle = quint8(d.frame.style);
        s.frameWidth = float(d.frame.width);
        s.frameColor = o.state.m_frameColor.rgba();
        s.hAlign = alignCode(d.hAlign);
        s.vAlign = valignCode(d.vAlign);
        s.wordWrap = d.wordWrap ? 1 : 0;
        s.rotation = quint16(d.rotation);
        s.brush = quint8(o.state.m_brush);
        QColor fill = o.state.m_fill;
        QColor font = o.state.m_fontColor;
        if (highlighted) {
            if (d.highlight.setsFill)
                fill = d.highlight.fill;
            if (d.highlight.setsFontColor)
                font = d.highlight.fontColor;
        }
        s.fontColor = font.isValid() ? font.rgba() : 0xff000000;
        s.fill = fill.isValid() ? fill.rgba() : 0;
        o.style[k] = out.addStyle(s);
        o.styleVersion[k] = o.state.m_version;
        return o.style[k];
    }

    QFontMetricsF &metrics(RObject &o)
    {
        if (!o.metrics) {
            const ObjectDef &d = *o.def;
            o.metrics = std::make_unique<QFontMetricsF>(fonts::makeFont(o.font.family, d.font.size,
                                                                        d.font.bold || o.font.forceBold, d.font.italic,
                                                                        d.font.underline, 96),
                                                        referenceDevice());
        }
        return *o.metrics;
    }

    Layout layoutBand(int b)
    {
        RBand &band = bands[b];
        Layout lay;
        bindingPath = band.path;
        runHandler(band.def->onBeforePrint);
        if (!band.state.m_visible)
            return lay;
        lay.visible = true;
        lay.height = float(band.def->height);
        lay.placed.reserve(band.objects.size());
        bool anyMax = false;
        for (int oi : band.objects) {
            RObject &o = objects[oi];
            const ObjectDef &d = *o.def;
            bindingPath = o.path;
            runHandler(d.onBeforePrint);
            if (!o.state.m_visible)
                continue;
            Placed p{oi, d.rect, QString(), 0, false};
            if (d.type == ObjectType::Text && pass == 0 && twoPass && d.stretch == StretchMode::None && !d.autoWidth) {
                // Counting the pages: a box that cannot change the layout needs no text.
                lay.placed.push_back(std::move(p));
                runHandler(d.onAfterPrint);
                continue;
            }
            if (d.type == ObjectType::Text) {
                if (o.state.m_needsBind) {
                    bindingBand = b;
                    bindingObject = oi;
                    o.state.m_compiled.bind(*this);
                    o.state.m_needsBind = false;
                    bindingObject = -1;
                }
                p.text = evalText(o.state.m_textSet ? o.state.m_compiled : d.compiled, &d);
                if (d.cellChars > 0)
                    p.text = fitCells(p.text, d.cellChars, d.hAlign);
                p.evaluated = true;
                bool highlighted = false;
                if (d.highlight.condition) {
                    try {
                        highlighted = isTrue(d.highlight.condition->eval(*this));
                    } catch (const ExpressionError &e) {
                        throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
                    }
                }
                p.style = styleFor(o, highlighted);
                const bool vertical = d.rotation == 90 || d.rotation == 270;
                if (d.autoWidth && !p.text.isEmpty() && !vertical) {
                    const qreal w = metrics(o).horizontalAdvance(p.text) + 2 * kPadX + 1;
                    if (d.hAlign & Qt::AlignRight)
                        p.rect.setLeft(p.rect.right() - w);
                    else if (d.hAlign & Qt::AlignHCenter)
                        p.rect.adjust(-(w - p.rect.width()) / 2, 0, (w - p.rect.width()) / 2, 0);
                    else
                        p.rect.setWidth(w);
                }
                if (d.stretch != StretchMode::None && !p.text.isEmpty() && !vertical) {
                    const int flags = int(d.hAlign) | (d.wordWrap ? Qt::TextWordWrap : 0);
                    const QRectF need = metrics(o).boundingRect(
                        QRectF(0, 0, qMax<qreal>(1, p.rect.width() - 2 * kPadX), 1e6), flags, p.text);
                    const qreal h = need.height() + 2 * kPadY;
                    if (h > p.rect.height())
                        p.rect.setHeight(h);
                }
                if (d.stretch == StretchMode::Max)
                    anyMax = true;
            } else if (d.type == ObjectType::Barcode) {
                try {
                    p.text = defaultText(d.barcodeExpr->eval(*this));
                } catch (const ExpressionError &e) {
                    throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
                }
                p.style = styleFor(o, false);
            } else if (d.type == ObjectType::Line || d.type == ObjectType::Shape || d.type == ObjectType::Picture ||
                       d.type == ObjectType::Chart) {
                p.style = styleFor(o, false);
            }
            if (band.def->stretch)
                lay.height = qMax(lay.height, float(p.rect.bottom()));
            lay.placed.push_back(std::move(p));
            runHandler(d.onAfterPrint);
        }
        if (anyMax)
            for (Placed &p : lay.placed)
                if (objects[p.object].def->stretch == StretchMode::Max)
                    p.rect.setHeight(lay.height - p.rect.top());
        bindingPath = band.path;
        return lay;
    }

    // Cross tables of a band printed at `top`: each grows down from its place (across pages as
    // needed), the next one below it; the band's space under the last one follows.
    void printCrossTabs(const Layout &lay, float top, int b)
    {
        if (!bands[b].hasCrossTab)
            return;
        struct Sink : CrossTabOutput {
            Impl &d;
            explicit Sink(Impl &impl) : d(impl) {}
            PreparedReport &prepared() override { return d.out; }
            PPage &page() override { return *d.cur; }
            float left() const override { return d.leftX; }
            float right() const override
            {
                const PageDef &pd = *d.curPage->def;
                if (pd.columns > 1)
                    return d.leftX + float(pd.columnWidth);
                return float(d.pageWidthUnits() - pd.rightMm * kUnitsPerMm);
            }
            float y() const override { return d.curY; }
            void setY(float y) override
            {
                d.curY = y;
                d.bodyEmpty = false;
            }
            float bottom() const override { return d.bottomLimit; }
            bool pageEmpty() const override { return d.bodyEmpty; }
            void newPage() override { d.newPage(false); }
            bool keepTexts() const override { return !(d.pass == 0 && d.twoPass); }
        } sink(*this);
        bool first = true;
        float below = 0;
        for (const Placed &p : lay.placed) {
            const RObject &o = objects[p.object];
            if (o.def->type != ObjectType::CrossTab)
                continue;
            const QString &dataset = o.def->crossTab->dataset;
            const int ds = datasetIndex.value(dataset.toLower(), -1);
            if (ds < 0 || !sources[ds])
                fail(o.path, QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(dataset));
            if (first)
                curY = top + float(p.rect.top());
            first = false;
            const QString error = printCrossTab(*o.def, *sources[ds], sink);
            if (!error.isEmpty())
                fail(o.path, error);
            bodyEmpty = false;
            below = qMax(0.0f, lay.height - float(p.rect.bottom()));
        }
        if (!first)
            curY += below;
    }

    void emitBand(Layout &lay, float x0, float y0, int band)
    {
        const BandType type = bands[band].def->type;
        const bool pageBand =
            type == BandType::PageHeader || type == BandType::PageFooter || type == BandType::ColumnFooter;
        const size_t first = cur->items.size();
        for (Placed &p : lay.placed) {
            RObject &o = objects[p.object];
            const ObjectDef &d = *o.def;
            PItem it;
            it.x = x0 + float(p.rect.x());
            it.y = y0 + float(p.rect.y());
            it.w = float(p.rect.width());
            it.h = float(p.rect.height());
            it.style = p.style;
            if (!d.printable)
                it.flags |= PFlag::NotPrintable;
            if (pageBand)
                it.flags |= PFlag::PageBand;
            switch (d.type) {
            case ObjectType::Text:
            case ObjectType::Barcode:
                it.kind = d.type == ObjectType::Text ? PKind::Text : PKind::Barcode;
                if (d.type == ObjectType::Barcode) {
                    if (d.showText)
                        it.flags |= PFlag::ShowText;
                    it.reserved = quint16(qRound(d.zoom * 100));
                }
                if (d.suppressRepeated) { // decided where it lands: a new page shows the value again
                    if (o.hasLast && p.text == o.lastText) {
                        p.text.clear();
                    } else {
                        o.lastText = p.text;
                        o.hasLast = true;
                    }
                }
                if (pass == 0 && twoPass)
                    break;
                if (o.hasLastEmit && QStringView(out.pool).mid(o.lastOffset, o.lastLength) == p.text) {
                    it.offset = o.lastOffset;
                    it.length = o.lastLength;
                } else {
                    out.addText(it, p.text);
                    o.lastOffset = it.offset;
                    o.lastLength = it.length;
                    o.hasLastEmit = true;
                }
                break;
            case ObjectType::Line:
                it.kind = PKind::Line;
                if (d.arrow)
                    it.flags |= PFlag::Arrow;
                break;
            case ObjectType::Shape:
                it.kind = d.shape == ShapeKind::Rectangle
                              ? PKind::Rect
                              : (d.shape == ShapeKind::RoundRect ? PKind::RoundRect : PKind::Ellipse);
                it.length = quint32(qMax(0.0, d.curve) * 100);
                break;
            case ObjectType::CrossTab: // expanded by printCrossTabs where the band flows
                continue;
            case ObjectType::Picture: {
                if (o.picture == -2) {
                    const QImage img = report.m_pictures.value(d.picture.toLower());
                    if (img.isNull()) {
                        o.picture = -1;
                    } else {
                        o.picture = int(out.pictures.size());
                        out.pictures.push_back(img);
                    }
                }
                if (o.picture < 0)
                    continue;
                it.kind = PKind::Picture;
                it.offset = quint32(o.picture);
                it.length = d.keepAspect ? 1 : 0;
                break;
            }
            case ObjectType::Chart:
                it.kind = PKind::Chart;
                if (pass == 0 && twoPass) // counting the pages: the drawing is not kept
                    continue;
                it.offset = quint32(out.drawings.size());
                out.drawings.push_back(
                    drawChart(d.chart, d.font, o.font.family, QSizeF(it.w, it.h), chartPoints(o), out));
                break;
            }
            cur->items.push_back(it);
        }
        if (!pageBand && !(pass == 0 && twoPass))
            recordDetail(first, x0, y0, lay.height);
    }

    // Items of a drill-down group's details are recorded by group, so that a saved report can
    // still hide them and close the gap without the data.
    void recordDetail(size_t first, float x0, float y0, float height)
    {
        const int group = drillOwner(ownerLimit >= 0 ? ownerLimit : openLevels);
        if (group == 0)
            return;
        const int page = pageNo - 1;
        const auto end = quint32(cur->items.size());
        float left = x0, right = x0;
        for (size_t i = first; i < cur->items.size(); ++i) {
            const PItem &it = cur->items[i];
            left = qMin(left, qMin(it.x, it.x + it.w));
            right = qMax(right, qMax(it.x, it.x + it.w));
        }
        if (!out.drillSpans.empty()) {
            PDrillSpan &last = out.drillSpans.back();
            if (last.group == group && last.page == page && last.end == quint32(first)) {
                last.end = end;
                last.top = qMin(last.top, y0);
                last.bottom = qMax(last.bottom, y0 + height);
                last.left = qMin(last.left, left);
                last.right = qMax(last.right, right);
                return;
            }
        }
        out.drillSpans.push_back({group, page, quint32(first), end, left, y0, right, y0 + height});
    }
};

void Preparation::Impl::runScript(const ScriptHandler &h, const QString &name)
{
    const QString saved = bindingPath;
    try {
        ScriptContext ctx(*owner);
        h(ctx);
    } catch (const ReportError &) {
        throw;
    } catch (const std::exception &e) {
        throw ReportError(QStringLiteral("Erro no script \"%1\": %2").arg(name, QString::fromUtf8(e.what())));
    }
    bindingPath = saved;
}

// ---------------------------------------------------------------- Preparation API

Preparation::Preparation(Report &report) : d(std::make_unique<Impl>(report, this))
{
    d->setup();
}

Preparation::~Preparation() = default;

bool Preparation::step(int budget)
{
    if (d->finished)
        return true;
    try {
        while (budget-- > 0) {
            if (d->isCancelled) {
                d->finished = true;
                d->out.squeeze();
                return true;
            }
            if (!d->advance()) {
                if (d->twoPass && d->pass == 0) {
                    d->totalPages = d->pageNo;
                    d->startPass(1);
                    continue;
                }
                d->finished = true;
                d->out.squeeze();
                return true;
            }
        }
    } catch (const ExpressionError &e) {
        d->finished = true;
        throw ReportError(QStringLiteral("%1: %2").arg(d->bindingPath, e.message()));
    }
    return false;
}

bool Preparation::finished() const
{
    return d->finished;
}
void Preparation::cancel()
{
    d->isCancelled = true;
}
bool Preparation::cancelled() const
{
    return d->isCancelled;
}
const PreparedReport &Preparation::result() const
{
    return d->out;
}
PreparedReport Preparation::takeResult()
{
    return std::move(d->out);
}
bool Preparation::countingPass() const
{
    return d->twoPass && d->pass == 0;
}

int Preparation::readyPages() const
{
    if (countingPass())
        return 0;
    if (d->finished)
        return d->out.pageCount();
    return qMax(0, d->out.pageCount() - 1); // the last page is still being filled
}

// ---------------------------------------------------------------- ScriptContext

QVariant ScriptContext::field(const QString &dataset, const QString &field) const
{
    auto &d = *m_p.d;
    const int i = d.datasetIndex.value(dataset.toLower(), -1);
    if (i < 0 || !d.sources[i])
        throw ReportError(QStringLiteral("Script: conjunto de dados \"%1\" desconhecido").arg(dataset));
    const int c = d.sources[i]->columnIndex(field);
    if (c < 0)
        throw ReportError(QStringLiteral("Script: o campo \"%1\" não existe em \"%2\"").arg(field, dataset));
    return d.fieldValue(i, c);
}

ObjectState &ScriptContext::object(const QString &name)
{
    ObjectState *s = m_p.d->named.value(name.toLower(), nullptr);
    if (!s)
        throw ReportError(QStringLiteral("Script: objeto \"%1\" inexistente no modelo").arg(name));
    return *s;
}

QVariant ScriptContext::variable(const QString &name) const
{
    return m_p.d->scriptVars.value(name.toLower());
}

void ScriptContext::setVariable(const QString &name, const QVariant &value)
{
    m_p.d->scriptVars.insert(name.toLower(), value);
}

int ScriptContext::line() const
{
    return m_p.d->line;
}
int ScriptContext::page() const
{
    return m_p.d->pageNo;
}

QVariant ScriptContext::reportVariable(const QString &name) const
{
    auto &d = *m_p.d;
    const ExprPtr expr = d.variables.value(name.toLower());
    return expr ? expr->eval(d) : QVariant();
}

} // namespace kavim::report
