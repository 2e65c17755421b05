// The registry of report windows: ONE line per window definition below. The definition lives in its own
// file under the family's folder (reports/<family>/<Window>.cpp) as
//     extern const ReportWindowDefinition <name> = { .number = ..., ... };

#include "reports/Registry.h"

#include "lookups/PesquisaGeral.h"

#include <algorithm>

// clang-format off
#define KAVIM_REPORT_WINDOWS(X) \
    X(registers, relCadAutoClave)  \
    X(registers, relCadBorra)      \
    X(registers, relCadDesenho)    \
    X(registers, relCadEntPneu)    \
    X(registers, relCadModelo)     \
    X(registers, relCadMRaspa)     \
    X(registers, relCadPremoldado) \
    X(registers, relCadTpneu)      \
    X(registers, relCadMedida)     \
    X(registers, relCadFluxo)      \
    X(registers, relCadTabPreco)   \
    X(registers, relCadVigenciaPreco) \
    X(registers, relCadHistPneu)   \
    X(log, relCadLog)              \
    X(tires, relHistPneuProd)      \
    X(tires, relPneuCliA)          \
    X(tires, relPneuRecNFsai)      \
    X(production, prodOpdiaria)    \
    X(production, relPneuPendFat)  \
    X(production, prodProcesso)    \
    X(production, relInconProdFat) \
    X(production, grafOperacoes)   \
    X(accessories, relAcess)       \
    X(accessories, relAcessoriosSucateados) \
    X(accessories, acesEmUso)      \
    X(accessories, passAcess)      \
    X(buffing, relProdRaspa)       \
    X(buffing, relProdRaspaAlemMedida) \
    X(buffing, relBandLimit)       \
    X(rework, relProdRecDef)       \
    X(rework, pneusRepro)          \
    X(rework, relOperRep)          \
    X(materials, relCustMatUtil)   \
    X(materials, relManchoesUtilizados) \
    X(materials, relBaixaEstoque)  \
    X(labels, impEtiqueta)         \
    X(labels, etiquetaColeta)      \
    X(inspection, relRecIni)       \
    X(inspection, relDanoExaInter) \
    X(inspection, nconfexaFim)     \
    X(inspection, pneuObsExamIni)  \
    X(inspection, relRodadaAuto)   \
    X(inspection, relPneuNencAuto)
// clang-format on

#define KAVIM_DECLARE_DEFINITION(family, name)                                                                         \
    namespace kavim::reports::family {                                                                                 \
    extern const reportwindow::ReportWindowDefinition name;                                                            \
    }
// Expands to one extern declaration per window, inside kavim::reports::<family>, so that the
// addresses taken below resolve to definitions that live in their own files. For example, X(log,
// relCadLog) declares kavim::reports::log::relCadLog.
KAVIM_REPORT_WINDOWS(KAVIM_DECLARE_DEFINITION)
#undef KAVIM_DECLARE_DEFINITION

static void initTemplateResources()
{
    // Registers each family's resource bundle so that the ":/templates/..." paths named by the
    // definitions can be opened. The ten calls cover the ten families used in
    // KAVIM_REPORT_WINDOWS.
    Q_INIT_RESOURCE(registers);
    Q_INIT_RESOURCE(tires);
    Q_INIT_RESOURCE(production);
    Q_INIT_RESOURCE(accessories);
    Q_INIT_RESOURCE(buffing);
    Q_INIT_RESOURCE(rework);
    Q_INIT_RESOURCE(materials);
    Q_INIT_RESOURCE(labels);
    Q_INIT_RESOURCE(log);
    Q_INIT_RESOURCE(inspection);
}

namespace kavim::reports {

// Every call returns the same vector, which is built once on first use.
const std::vector<const reportwindow::ReportWindowDefinition *> &reportWindowDefinitions()
{
    // A function-local static set by an immediately invoked lambda runs once, thread-safely, on
    // the first call. Resources and the lookup service are therefore set up before any definition
    // is handed out, and later calls reuse the vector.
    static const std::vector<const reportwindow::ReportWindowDefinition *> defs = [] {
        initTemplateResources();
        lookups::installLookupService();
// Each X(family, name) becomes "&family::name," inside the braces. The trailing comma after the
// last entry is allowed in a braced list.
#define KAVIM_DEFINITION_ADDRESS(family, name) &family::name,
        std::vector<const reportwindow::ReportWindowDefinition *> v{KAVIM_REPORT_WINDOWS(KAVIM_DEFINITION_ADDRESS)};
#undef KAVIM_DEFINITION_ADDRESS
        // Sorting on each definition's own number gives the report-number order. moreNumbers takes
        // no part in the sort, and std::sort leaves equal numbers in no defined order.
        std::sort(v.begin(), v.end(), [](auto *a, auto *b) { return a->number < b->number; });
        return v;
    }();
    return defs;
}

// Linear search in number order that checks a definition's own number and then its moreNumbers.
// The first definition matching either way wins, and nullptr is returned when none matches.
const reportwindow::ReportWindowDefinition *definitionForNumber(int number)
{
    for (const auto *s : reportWindowDefinitions()) {
        if (s->number == number)
            return s;
        for (const reportwindow::NumberEntry &e : s->moreNumbers)
            if (e.number == number)
                return s;
    }
    return nullptr;
}

// Exact, case-sensitive comparison against windowClass read as Latin-1. The first match in number
// order wins; otherwise the result is nullptr.
const reportwindow::ReportWindowDefinition *definitionForClass(const QString &windowClass)
{
    for (const auto *s : reportWindowDefinitions())
        if (windowClass == QLatin1String(s->windowClass))
            return s;
    return nullptr;
}

} // namespace kavim::reports
