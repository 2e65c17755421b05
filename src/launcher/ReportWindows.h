#pragma once
// How the launcher creates the window of a report number: the registry of window definitions
// (reports/Registry.cpp) knows every window of this build; a window class outside it is
// "not part of this build".

#include "framework/reportwindow/ReportWindowDefinition.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace kavim::launcher {

using LaunchContext = reportwindow::LaunchContext;

// The window classes that are part of this build.
QStringList builtWindowClasses();

// Tests only: a factory consulted before the registry (return nullptr to fall through).
using WindowFactoryOverride = std::function<QDialog *(const QString &windowClass, QWidget *parent)>;
void setWindowFactoryOverride(WindowFactoryOverride factory);

// Creates the window of a class with the launch data of the command line; nullptr when the
// class is not built.
QDialog *createWindow(const QString &windowClass, QWidget *parent, const LaunchContext &context = {});

} // namespace kavim::launcher
