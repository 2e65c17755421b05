#include "launcher/ReportTable.h"

#include "reports/Registry.h"

#include <algorithm>
#include <vector>

namespace kavim::launcher {

namespace {
using A = ReportAction;
#define S QStringLiteral

// The numbers whose windows are not part of this build yet: what the launcher needs to name
// them. A window that lands takes its line out of this list; its definition in the registry
// (reports/Registry.cpp) then gives number, class, caption and run button. An empty run
// button means the window's one button of kind ePreview.
const ReportEntry kPlanned[] = {
    {2, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::HiddenClick, "btn2", "2"},
    {3, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::Modal, "btn2", "3"},
    {5, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::HiddenClick, "btn2", "5"},
    {6, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::Modal, "btn2", "6"},
    {7, "TfrmEtiquetaColeta", S("Reimpressão de Etiquetas de Coleta"), A::HiddenClick, "btn1", "7"},
    {8, "TfrmEtiquetaColeta", S("Reimpressão de Etiquetas de Coleta"), A::Modal, "btn1", "8"},
    {10, "TfrmEtiquetaColeta", S("Reimpressão de Etiquetas de Coleta"), A::HiddenClick, "btn1", "10"},
    {11, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::HiddenClick, "btn2", "11"},
    {13, "TfrmRelCadlog", S("Log Sistema"), A::Modal, "btn1", nullptr},
    {14, "TfrmRelBaixaEstoque", S("Relatório de Baixa de Estoque"), A::Modal, "", nullptr},
    {21, "TFrmRelCadHistPneu", S("Histórico do pneu "), A::Modal, "btnbtenviar", nullptr},
    {25, "TfrmRelProdRaspa", S("Relatório Operação Raspa"), A::Modal, "btn1", nullptr},
    {27, "TfrmRelProdRaspaAlemMedida", S("Relatório de Raspa e Perímetro fora do Limite"), A::Modal, "", nullptr},
    {28, "TfrmRelProdRecDef", S("Relatório de Pneus em reprocesso por defeito"), A::Modal, "btn1", nullptr},
    {38, "TfrmRelCustMatUtil", S("Relatório de Custo do Material Utilizado por Pneu"), A::Modal, "btnVisualizar",
     nullptr},
    {40, "TfrmPneusRepro", S("frmPneusRepro"), A::Modal, "", nullptr},
    {41, "TfrmGrafOperacoes", S("frmGrafOperacoes"), A::Modal, "btnVisualizar", nullptr},
    {42, "TfrmProdProcesso", S("Pneus por Processo"), A::Modal, "btnVisualizar", nullptr},
    {44, "TfrmRelrelInconProdFat", S("Relatório de Inconsistências de Operações"), A::Modal, "btnVisualizar", nullptr},
    {45, "TfrmRelManchoesUtilizados", S("Relatório de Mançhões Utilizados"), A::Modal, "", nullptr},
    {47, "TfrmRelOperRep", S("Operações em Reprocesso por Pneu"), A::Modal, "", nullptr},
    {49, "TfrmRelBandLimit", S("Bandas com peso fora do limite"), A::Modal, "btnVisualizar", nullptr},
};
#undef S

ReportAction actionOf(reportwindow::Launch launch)
{
    switch (launch) {
    case reportwindow::Launch::HiddenClick:
        return A::HiddenClick;
    case reportwindow::Launch::PriceTable:
        return A::PriceTable;
    case reportwindow::Launch::Modal:
        break;
    }
    return A::Modal;
}

std::vector<ReportEntry> buildTable()
{
    std::vector<ReportEntry> table;
    for (const auto *def : reports::reportWindowDefinitions()) {
        const QString caption = QString::fromUtf8(def->caption);
        table.push_back({def->number, def->windowClass, caption, actionOf(def->launch), def->runButton, def->param});
        for (const auto &more : def->moreNumbers)
            table.push_back(
                {more.number, def->windowClass, caption, actionOf(more.launch), def->runButton, more.param});
    }
    for (const ReportEntry &e : kPlanned)
        if (std::none_of(table.begin(), table.end(), [&](const ReportEntry &t) { return t.number == e.number; }))
            table.push_back(e);
    std::sort(table.begin(), table.end(),
              [](const ReportEntry &a, const ReportEntry &b) { return a.number < b.number; });
    return table;
}

const std::vector<ReportEntry> &table()
{
    static const std::vector<ReportEntry> t = buildTable();
    return t;
}

} // namespace

std::span<const ReportEntry> reportTable()
{
    return table();
}

const ReportEntry *findReport(int number)
{
    for (const ReportEntry &e : table())
        if (e.number == number)
            return &e;
    return nullptr;
}

} // namespace kavim::launcher
