// The registry of report windows: ONE line per window spec below. The spec lives in its own
// file under the family's folder (reports/<family>/<Window>.cpp) as
//     extern const ReportWindowSpec <name> = { .number = ..., ... };

#include "reports/Registry.h"

#include <algorithm>

// clang-format off
#define KAVIM_REPORT_WINDOW_SPECS(X) \
    X(registers, relCadAutoClave)  \
    X(registers, relCadBorra)      \
    X(registers, relCadDesenho)    \
    X(registers, relCadEntPneu)    \
    X(registers, relCadModelo)     \
    X(registers, relCadMRaspa)     \
    X(registers, relCadPremoldado) \
    X(registers, relCadTpneu)      \
    X(registers, relCadMedida)     \
    X(registers, relCadFluxo)
// clang-format on

#define KAVIM_DECLARE_SPEC(family, name)                                                                               \
    namespace kavim::reports::family {                                                                                 \
    extern const reportwindow::ReportWindowSpec name;                                                                  \
    }
KAVIM_REPORT_WINDOW_SPECS(KAVIM_DECLARE_SPEC)
#undef KAVIM_DECLARE_SPEC

static void initTemplateResources()
{
    Q_INIT_RESOURCE(registers);
}

namespace kavim::reports {

const std::vector<const reportwindow::ReportWindowSpec *> &reportWindowSpecs()
{
    static const std::vector<const reportwindow::ReportWindowSpec *> specs = [] {
        initTemplateResources();
#define KAVIM_SPEC_ADDRESS(family, name) &family::name,
        std::vector<const reportwindow::ReportWindowSpec *> v{KAVIM_REPORT_WINDOW_SPECS(KAVIM_SPEC_ADDRESS)};
#undef KAVIM_SPEC_ADDRESS
        std::sort(v.begin(), v.end(), [](auto *a, auto *b) { return a->number < b->number; });
        return v;
    }();
    return specs;
}

const reportwindow::ReportWindowSpec *specForNumber(int number)
{
    for (const auto *s : reportWindowSpecs()) {
        if (s->number == number)
            return s;
        for (const reportwindow::NumberEntry &e : s->moreNumbers)
            if (e.number == number)
                return s;
    }
    return nullptr;
}

const reportwindow::ReportWindowSpec *specForClass(const QString &windowClass)
{
    for (const auto *s : reportWindowSpecs())
        if (windowClass == QLatin1String(s->windowClass))
            return s;
    return nullptr;
}

} // namespace kavim::reports
