// One preparation run: the passes over the template's pages (two when the page count is
// printed), each page's flow of Header bands and data bands with their groups, prepared step by
// step for a progressive preview; and what script handlers see of it.

#include "GroupFlow.h"

namespace kavim::report {

// One state machine drives the run. advance performs a single step (one template page start, one
// Header band, one chain start, one row, or a chain's or page's close), so step can run a bounded
// amount of work between previews.
struct Preparation::Impl : public GroupFlow {
    Impl(Report &r, Preparation *owner) : GroupFlow(r, owner) {}

    // Fields named by handlers (dataset, then field, as written) resolved on first use.
    QHash<QString, QHash<QString, ScriptContext::FieldRef>> fieldRefs;

    enum class Phase { NextPage, Units, Done } phase = Phase::NextPage;
    // tpage indexes the template pages, unit is the flow unit on the current page, and chainRow is
    // -1 until the unit's chain has started.
    int tpage = -1;
    size_t unit = 0;
    int chainRow = -1;
    bool finished = false, isCancelled = false;

    void setup()
    {
        bindSources();
        bindExpressions(*this);
        // The page-total builtin needs two passes: pass 0 only counts pages, and pass 1 prints
        // with totalPages known.
        twoPass = usesTotalPages;
        startPass(twoPass ? 0 : 1);
    }

    void startPass(int p)
    {
        pass = p;
        // Font notes are collected before any pass, so they are copied across the reset of the
        // output.
        const QStringList keepWarnings = fontNotes;
        out = PreparedReport();
        out.warnings = keepWarnings;
        // Files and documents carry the report's own title; the component name (frxReport1)
        // means nothing to a user, so a template without a title gets a plain one.
        out.title = tpl.options.title.isEmpty() ? QStringLiteral("Relatório") : tpl.options.title;
        out.showPrintDialog = report.showPrintDialog();
        out.printer = tpl.options.printer;
        out.dotMatrix = tpl.dotMatrix;
        out.printerInit = report.printerInit();
        pageNo = 0;
        cur = nullptr;
        phase = Phase::NextPage;
        tpage = -1;
        unit = 0;
        chainRow = -1;
        groupCounter = 0;
        line = 0;
        colIndex = 0;
        resetData();
        resetObjects();
        // The main block runs again in each pass, after resetData has cleared the script
        // variables, so both passes start from the same state.
        if (const ScriptHandler &main = report.scripts().mainBlock())
            runScript(main, QStringLiteral("bloco principal"));
    }

    bool pagePrintable(const RunPage &p) const
    {
        if (!p.def->visible)
            return false;
        if (p.def->printIfEmpty)
            return true;
        // A page is skipped when every chain on it has a dataset with no rows, and also when it
        // holds Header units and no chain at all.
        for (const FlowUnit &u : p.units) {
            if (u.chain < 0)
                continue;
            const RunBand &b = bands[size_t(chains[size_t(u.chain)].data)];
            if (b.dataset < 0 || sources[size_t(b.dataset)]->rowCount() > 0)
                return true;
        }
        return false;
    }

    // Advances by one unit of work; false when the pass is over.
    bool advance()
    {
        switch (phase) {
        case Phase::Done:
            return false;
        case Phase::NextPage:
            ++tpage;
            while (tpage < int(pages.size()) && !pagePrintable(pages[size_t(tpage)]))
                ++tpage;
            if (tpage >= int(pages.size())) {
                phase = Phase::Done;
                return false;
            }
            curPage = &pages[size_t(tpage)];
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
            const FlowUnit &u = curPage->units[unit];
            if (u.band >= 0) {
                // For example, a Header before a data band that keeps its header, with two group
                // headers of 5 and 4 and rows of 6, needs 15 free units below it.
                float keep = 0; // a Header stays with the first row of a data band that keeps its header
                if (unit + 1 < curPage->units.size() && curPage->units[unit + 1].chain >= 0) {
                    const Chain &next = chains[size_t(curPage->units[unit + 1].chain)];
                    const BandDef &dd = *bands[size_t(next.data)].def;
                    if (dd.keepHeader && rowsOf(next) > 0)
                        keep = innerHeadersHeight(next, 0) + float(dd.height);
                }
                printFlow(u.band, keep);
                ++unit;
                return true;
            }
            const Chain &c = chains[size_t(u.chain)];
            if (chainRow < 0) {
                // Starting the chain takes a step of its own, and each processRow call then takes
                // one step per row.
                startChain(c);
                chainRow = 0;
                return true;
            }
            if (chainRow < chainRows) {
                processRow(c, chainRow++);
                return true;
            }
            // The last open groups close here with their footers. Chain footers print once, only
            // when there were rows, and not again when they already printed after each row.
            closeGroups(c, 0);
            flushColumns();
            if (chainRows > 0 && !bands[size_t(c.data)].def->footerAfterEachRow)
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
};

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
            // When pass 0 ends, its page count becomes totalPages and pass 1 begins within the
            // same budget.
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
        // The expression error is reported with the path of the binding being worked on, and the
        // run is marked finished.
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
    // Pages of the counting pass are discarded, so none of them are ready.
    if (countingPass())
        return 0;
    if (d->finished)
        return d->out.pageCount();
    return qMax(0, d->out.pageCount() - 1); // the last page is still being filled
}

// ---------------------------------------------------------------- ScriptContext

QVariant ScriptContext::field(const QString &dataset, const QString &field) const
{
    return this->field(fieldRef(dataset, field));
}

ScriptContext::FieldRef ScriptContext::fieldRef(const QString &dataset, const QString &field) const
{
    auto &d = *m_p.d;
    // Cached per dataset and field exactly as the handler wrote them, while the dataset lookup
    // itself folds case. A failed lookup throws and is not cached, so it fails again on every
    // call.
    auto &known = d.fieldRefs[dataset];
    if (const auto it = known.constFind(field); it != known.constEnd())
        return *it;
    const int i = d.datasetIndex.value(dataset.toLower(), -1);
    if (i < 0 || !d.sources[i])
        throw ReportError(QStringLiteral("Script: conjunto de dados \"%1\" desconhecido").arg(dataset));
    const int c = d.sources[i]->columnIndex(field);
    if (c < 0)
        throw ReportError(QStringLiteral("Script: o campo \"%1\" não existe em \"%2\"").arg(field, dataset));
    known.insert(field, {i, c});
    return {i, c};
}

QVariant ScriptContext::field(const FieldRef &ref) const
{
    return m_p.d->fieldValue(ref.dataset, ref.column);
}

ObjectState &ScriptContext::object(const QString &name)
{
    ObjectState *s = m_p.d->namedState(name);
    if (!s)
        throw ReportError(QStringLiteral("Script: objeto \"%1\" inexistente no modelo").arg(name));
    return *s;
}

QVariant ScriptContext::variable(const QString &name) const
{
    return m_p.d->scriptVars.value(m_p.d->variableKey(name));
}

void ScriptContext::setVariable(const QString &name, const QVariant &value)
{
    m_p.d->scriptVars.insert(m_p.d->variableKey(name), value);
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
    // The variable's expression is evaluated on each call against the current rows, so its value
    // follows the row being printed.
    const ExprPtr expr = d.variables.value(name.toLower());
    return expr ? expr->eval(d) : QVariant();
}

} // namespace kavim::report
