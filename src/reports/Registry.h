#pragma once
// Every report window of this build, each described once by its definition. The launcher's
// dispatch table reads number, window class, caption, run button and launch kind from here.

#include "framework/reportwindow/ReportWindowDefinition.h"

#include <QString>

#include <vector>

namespace kavim::reports {

// All definitions, in report-number order.
const std::vector<const reportwindow::ReportWindowDefinition *> &reportWindowDefinitions();
// The definition of a number or of a window class (compared exactly), or nullptr.
const reportwindow::ReportWindowDefinition *definitionForNumber(int number);
const reportwindow::ReportWindowDefinition *definitionForClass(const QString &windowClass);

} // namespace kavim::reports
