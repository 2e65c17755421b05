/*
 * Builds the run structure for one preparation from a private copy of the report's template.
 * buildStructure walks each page's bands in order: it creates a RunBand for every band and a
 * RunObject for every object, files fixed bands under their page, and groups GroupHeaders, a
 * MasterData band, and the GroupFooters and Footers after it into a Chain. The page's flow is its
 * Header bands and chains, in template order. Layout faults are raised through fail. The stored
 * `def` pointers point into `tpl`, so `tpl` must not be reassigned once the structure exists.
 */
#include "RunModel.h"

namespace kavim::report {

namespace {

// Replaces the band conditions, outline texts and object expressions that the plain struct copy
// still shares with the report's template by clones owned by the copy.
ReportTemplate ownCopy(const ReportTemplate &t)
{
    ReportTemplate c = t;
    for (PageDef &p : c.pages)
        for (BandDef &b : p.bands) {
            if (b.condition)
                b.condition = b.condition->clone();
            b.outlineText = b.outlineText.clone();
            for (ObjectDef &o : b.objects)
                o.kind->ownExpressions(o);
        }
    return c;
}

} // namespace

void RunModel::buildStructure(const std::vector<const DataSource *> &sources)
{
    // Every later `def` pointer and `path` comes from this copy, not from the report's template.
    tpl = ownCopy(report.reportTemplate());
    const ReportTemplate &t = tpl;
    // Maps each lower-cased dataset name to its position. `sources` must be indexed the same way,
    // because MasterData bands look their source up by this index.
    for (int i = 0; i < t.datasets.size(); ++i)
        datasetIndex.insert(t.datasets[i].toLower(), i);
    // Each event handler the template names must be found among the report's scripts before any
    // structure is built.
    for (const QString &h : t.handlerNames())
        if (!report.scripts().find(h))
            throw ReportError(QStringLiteral("%1: o evento \"%2\" não tem tratador ligado").arg(t.source, h));
    for (size_t pi = 0; pi < t.pages.size(); ++pi) {
        const PageDef &pd = t.pages[pi];
        RunPage rp;
        rp.def = &pd;
        rp.number = int(pi) + 1;
        // Pages are registered with no state. A band or object with the same lower-cased name,
        // inserted later, replaces the entry, and objects go in last, so they win.
        named.insert(pd.name.toLower(), nullptr);
        std::vector<int> headerStack;
        int lastChain = -1;
        for (const BandDef &bd : pd.bands) {
            // The band's index, taken before the push, is what objects, chains and page lists
            // refer to.
            const int bi = int(bands.size());
            RunBand rb;
            rb.def = &bd;
            rb.page = int(pi);
            rb.path = pd.name + u'/' + bd.name;
            rb.state.setVisible(bd.visible);
            if (bd.type == BandType::MasterData && !bd.dataset.isEmpty()) {
                rb.dataset = datasetIndex.value(bd.dataset.toLower(), -1);
                // The dataset name must be known to the template and have a non-null bound source.
                if (rb.dataset < 0 || !sources[size_t(rb.dataset)])
                    fail(rb.path,
                         QStringLiteral("o conjunto de dados \"%1\" não foi ligado ao relatório").arg(bd.dataset));
            }
            // `rb` is moved here, so the code below reaches the band through `bands[bi]`.
            bands.push_back(std::move(rb));
            for (const ObjectDef &od : bd.objects) {
                RunObject ro;
                ro.def = &od;
                ro.band = bi;
                ro.path = bands[bi].path + u'/' + od.name;
                if (od.kind->usesFont()) {
                    ro.font = fonts::resolve(od.font.family);
                    // Each distinct font substitution note is kept once.
                    if (ro.font.substituted && !fontNotes.contains(ro.font.note))
                        fontNotes << ro.font.note;
                }
                bands[bi].objects.push_back(int(objects.size()));
                if (od.kind->growsInFlow())
                    bands[bi].growing = true;
                // Tested for every band type. For example, a band over dataset "Itens" holding an
                // object that takes "itens" in whole prints once, because the comparison ignores
                // case.
                const QString whole = od.kind->takesWholeDataset(od);
                if (!whole.isEmpty() && !bd.dataset.isEmpty() && bd.dataset.compare(whole, Qt::CaseInsensitive) == 0)
                    bands[bi].printsOnce = true;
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
                // GroupHeaders wait on a stack until the next data band takes them. Clearing
                // `lastChain` makes a Footer or GroupFooter directly after a header fail.
                headerStack.push_back(bi);
                lastChain = -1;
                break;
            case BandType::MasterData: {
                Chain c;
                c.headers = headerStack;
                headerStack.clear();
                c.data = bi;
                // Each header level starts with no closing footer.
                c.footerOfLevel.assign(c.headers.size(), -1);
                chains.push_back(c);
                lastChain = int(chains.size()) - 1;
                rp.units.push_back({-1, lastChain});
                break;
            }
            case BandType::GroupFooter: {
                if (lastChain < 0)
                    fail(bands[bi].path, QStringLiteral("GroupFooter sem banda de dados acima dele"));
                Chain &c = chains[size_t(lastChain)];
                // Picks the innermost level that has no footer yet. With headers [H0, H1], the
                // first GroupFooter closes level 1, the second closes level 0, and a third fails.
                int level = int(c.headers.size()) - 1;
                while (level >= 0 && c.footerOfLevel[size_t(level)] >= 0)
                    --level;
                if (level < 0)
                    fail(bands[bi].path, QStringLiteral("GroupFooter sem GroupHeader correspondente"));
                c.footerOfLevel[size_t(level)] = bi;
                break;
            }
            case BandType::Footer:
                if (lastChain < 0)
                    fail(bands[bi].path, QStringLiteral("Footer sem banda de dados acima dele"));
                // A Header band does not reset `lastChain`, so a Footer after a Header still joins
                // the chain before it.
                chains[size_t(lastChain)].footers.push_back(bi);
                break;
            case BandType::Header:
                rp.units.push_back({bi, -1});
                break;
            }
        }
        // Headers left on the stack at the end of a page had no data band to take them.
        if (!headerStack.empty())
            fail(pd.name, QStringLiteral("GroupHeader sem banda de dados abaixo dele"));
        pages.push_back(std::move(rp));
    }
    // The state pointers are taken only after `bands` and `objects` are complete, so no later
    // push_back can move them.
    for (RunBand &b : bands)
        named.insert(b.def->name.toLower(), &b.state);
    for (RunObject &o : objects)
        named.insert(o.def->name.toLower(), &o.state);
}

} // namespace kavim::report
