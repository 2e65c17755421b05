// The report windows that are part of this build: ONE line X(ClassName) per window class.
// The class's own .cpp file carries KAVIM_REPORT_WINDOW(ClassName) (see ReportWindows.h).
#include "launcher/ReportWindows.h"

#include <QDialog>
#include <QStringList>

// clang-format off
#define KAVIM_BUILT_WINDOWS(X) \
    X(TFrmRelCadAutoClave) \
    X(TFrmRelCadBorra) \
    X(TFrmRelCadDesenho) \
    X(TFrmRelCadEntPneu) \
    X(Tfrmrelcadmodelo) \
    X(TFrmRelCadMRaspa) \
    X(TFrmRelCadPremoldado) \
    X(TFRMRelCadTpneu) \
    X(TFrmRelCadMedida) \
    X(TfrmRelCadFluxo) \
    /* X(TFrmRelCadBorra) */

// clang-format on

#define KAVIM_DECLARE_FACTORY(Class) QDialog *kavimCreateReportWindow_##Class(QWidget *parent);
KAVIM_BUILT_WINDOWS(KAVIM_DECLARE_FACTORY)
#undef KAVIM_DECLARE_FACTORY

namespace kavim::launcher {

namespace {
struct FactoryEntry {
    const char *windowClass;
    WindowFactory factory;
};

#define KAVIM_FACTORY_ENTRY(Class) {#Class, &kavimCreateReportWindow_##Class},
const FactoryEntry kFactories[] = {KAVIM_BUILT_WINDOWS(KAVIM_FACTORY_ENTRY){nullptr, nullptr}};
#undef KAVIM_FACTORY_ENTRY
} // namespace

WindowFactory windowFactory(const QString &windowClass)
{
    for (const auto &e : kFactories)
        if (e.windowClass && windowClass == QLatin1String(e.windowClass))
            return e.factory;
    return nullptr;
}

namespace {
WindowFactoryOverride &factoryOverride()
{
    static WindowFactoryOverride f;
    return f;
}
} // namespace

void setWindowFactoryOverride(WindowFactoryOverride factory)
{
    factoryOverride() = std::move(factory);
}

QDialog *createWindow(const QString &windowClass, QWidget *parent)
{
    if (factoryOverride())
        if (QDialog *w = factoryOverride()(windowClass, parent))
            return w;
    if (WindowFactory f = windowFactory(windowClass))
        return f(parent);
    return nullptr;
}

QStringList builtWindowClasses()
{
    QStringList out;
    for (const auto &e : kFactories)
        if (e.windowClass)
            out.append(QLatin1String(e.windowClass));
    return out;
}

} // namespace kavim::launcher
