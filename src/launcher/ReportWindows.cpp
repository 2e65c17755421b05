/*
 * Creates a report window by class name. A factory set through setWindowFactoryOverride is asked
 * first, then the registry's definition for the class, and the result is nullptr when neither
 * gives a window. The override lives in a function-local static.
 */
#include "launcher/ReportWindows.h"

#include "framework/reportwindow/ReportWindow.h"
#include "reports/Registry.h"

#include <QDialog>

namespace kavim::launcher {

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

QDialog *createWindow(const QString &windowClass, QWidget *parent, const LaunchContext &context)
{
    if (factoryOverride())
        if (QDialog *w = factoryOverride()(windowClass, parent))
            return w;
    if (const auto *def = reports::definitionForClass(windowClass))
        return reportwindow::createReportWindow(*def, context, parent);
    return nullptr;
}

QStringList builtWindowClasses()
{
    QStringList out;
    // Keeps registry order and skips a class that is already listed, since several definitions may
    // name the same class.
    for (const auto *def : reports::reportWindowDefinitions())
        if (!out.contains(QLatin1String(def->windowClass)))
            out.append(QLatin1String(def->windowClass));
    return out;
}

} // namespace kavim::launcher
