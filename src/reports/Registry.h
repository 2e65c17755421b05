#pragma once
// Every report window of this build, each described once by its spec. The launcher's
// dispatch table reads number, window class, caption, run button and launch kind from here.

#include "framework/reportwindow/ReportWindowSpec.h"

#include <QString>

#include <vector>

namespace kavim::reports {

// All specs, in report-number order.
const std::vector<const reportwindow::ReportWindowSpec *> &reportWindowSpecs();
// The spec of a number or of a window class (compared exactly), or nullptr.
const reportwindow::ReportWindowSpec *specForNumber(int number);
const reportwindow::ReportWindowSpec *specForClass(const QString &windowClass);

} // namespace kavim::reports
