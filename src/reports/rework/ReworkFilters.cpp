/*
 * Builds the grouped period's two date edits under the names its condition reads. It also maps an
 * examination operation code to its lower-case table name through the production operation list.
 */
#include "reports/rework/ReworkFilters.h"

#include "framework/reportwindow/ReportWindow.h"
#include "reports/production/relUtil.h"

namespace kavim::reports::rework {

void GroupedPeriod::create(reportwindow::FilterForm &form) const
{
    auto *a = new filters::DateEdit;
    auto *b = new filters::DateEdit;
    a->setObjectName(QString::fromLatin1(period.ini));
    b->setObjectName(QString::fromLatin1(period.fim));
    form.addPair(group, period.labelIni, a, period.labelFim, b);
}

QString examinationTable(int operation)
{
    return relUtil::retornaTabelaOperacao(QString::number(operation)).toLower();
}

} // namespace kavim::reports::rework
