#include "launcher/ReportTable.h"

#include <array>

namespace kavim::launcher {

namespace {
using A = ReportAction;
#define S QStringLiteral

// Run buttons: the name the window gives its preview button. An empty name means the
// window's one button of kind ePreview.
const std::array<ReportEntry, 49> kTable = {{
    {1, "TfrmRelHistPneuProd", S("Histórico de Pneus na Produção"), A::Modal, "btn1", nullptr},
    {2, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::HiddenClick, "btn2", "2"},
    {3, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::Modal, "btn2", "3"},
    {4, "TfrmRelPneuCliA", S("Relatório de Pneus por Cliente"), A::Modal, "btn1", nullptr},
    {5, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::HiddenClick, "btn2", "5"},
    {6, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::Modal, "btn2", "6"},
    {7, "TfrmEtiquetaColeta", S("Reimpressão de Etiquetas de Coleta"), A::HiddenClick, "btn1", "7"},
    {8, "TfrmEtiquetaColeta", S("Reimpressão de Etiquetas de Coleta"), A::Modal, "btn1", "8"},
    {9, "TfrmRelPneuRecNFsai", S("Relatório de Pneus Recusados p/ NF de Saída"), A::Modal, "btn1", nullptr},
    {10, "TfrmEtiquetaColeta", S("Reimpressão de Etiquetas de Coleta"), A::HiddenClick, "btn1", "10"},
    {11, "TfrmImpEtiqueta", S("Impressão de Etiquetas"), A::HiddenClick, "btn2", "11"},
    {12, "TfrmAcesEmUso", S("Relatório de Acessorios em uso"), A::Modal, "btnExibir", nullptr},
    {13, "TfrmRelCadlog", S("Log Sistema"), A::Modal, "btn1", nullptr},
    {14, "TfrmRelBaixaEstoque", S("Relatório de Baixa de Estoque"), A::Modal, "", nullptr},
    {15, "TFrmRelCadTabPreco", S("Tabela de Preços"), A::PriceTable, "btnVisualisa", nullptr},
    {16, "TfrmRelAcess", S("Relatório de Acessórios"), A::Modal, "btn1", nullptr},
    {17, "TFrmRelCadAutoClave", S("Relatório de Máquinas de AutoClave"), A::Modal, "btn1", nullptr},
    {18, "TFrmRelCadBorra", S("Relatório de Borracha"), A::Modal, "btn1", nullptr},
    {19, "TFrmRelCadDesenho", S("Relatório de Desenho"), A::Modal, "btnVisualiza", nullptr},
    {20, "TFrmRelCadEntPneu", S("Relatorio de Entrada de Pneu"), A::Modal, "btn1", nullptr},
    {21, "TFrmRelCadHistPneu", S("Histórico do pneu "), A::Modal, "btnbtenviar", nullptr},
    {22, "Tfrmrelcadmodelo", S("Relatório de Modelo"), A::Modal, "btn1", nullptr},
    {23, "TFrmRelCadMRaspa", S("Relatório de Máquina de Raspa"), A::Modal, "btn1", nullptr},
    {24, "TFrmRelCadPremoldado", S("Pré Moldado"), A::Modal, "btn1", nullptr},
    {25, "TfrmRelProdRaspa", S("Relatório Operação Raspa"), A::Modal, "btn1", nullptr},
    {26, "TFRMRelCadTpneu", S("Relatório de Tipo de Pneu"), A::Modal, "btn1", nullptr},
    {27, "TfrmRelProdRaspaAlemMedida", S("Relatório de Raspa e Perímetro fora do Limite"), A::Modal, "", nullptr},
    {28, "TfrmRelProdRecDef", S("Relatório de Pneus em reprocesso por defeito"), A::Modal, "btn1", nullptr},
    {29, "TfrmRelPneuNencAuto", S(" Pneu não encerrados na Vulcanização"), A::Modal, "btn1", nullptr},
    {30, "TFrmRelCadMedida", S("Relatório de Medida"), A::Modal, "btn1", nullptr},
    {31, "TfrmProdOpdiaria", S("Relatório De Operações Diárias dos Operadores"), A::Modal, "eBitBtn21", nullptr},
    {32, "TfrmPassAcess", S("Passadas de Acessórios"), A::Modal, "btn1", nullptr},
    {33, "TfrmRelRodadaAuto", S("Relatório de Rodadas da Autoclave"), A::Modal, "btn1", nullptr},
    {34, "TfrmRelDanoExaInter", S("Relatório de Danos no Exame Intermediario"), A::Modal, "", nullptr},
    {35, "TfrmNconfexaFim", S("Relatório Não Conformidade Exame Final"), A::Modal, "", nullptr},
    {36, "TfrmRelRecIni", S("Relatório Recusa Exame Inicial"), A::Modal, "", nullptr},
    {37, "TfrmRelPneuPendFat", S("Pneus Pendentes no Faturamento / Produção"), A::Modal, "btnVisualiza", nullptr},
    {38, "TfrmRelCustMatUtil", S("Relatório de Custo do Material Utilizado por Pneu"), A::Modal, "btnVisualizar",
     nullptr},
    {39, "TfrmPneuObsExamIni", S("Relatório de Pneus com observação no exame inícial"), A::Modal, "btnVisualizar",
     nullptr},
    {40, "TfrmPneusRepro", S("frmPneusRepro"), A::Modal, "", nullptr},
    {41, "TfrmGrafOperacoes", S("frmGrafOperacoes"), A::Modal, "btnVisualizar", nullptr},
    {42, "TfrmProdProcesso", S("Pneus por Processo"), A::Modal, "btnVisualizar", nullptr},
    {43, "TfrmRelCadVigenciaPreco", S("Relatório de Vigências de Preços"), A::Modal, "btn1", nullptr},
    {44, "TfrmRelrelInconProdFat", S("Relatório de Inconsistências de Operações"), A::Modal, "btnVisualizar", nullptr},
    {45, "TfrmRelManchoesUtilizados", S("Relatório de Mançhões Utilizados"), A::Modal, "", nullptr},
    {46, "TFrmRelAcessoriosSucateados", S("Relatório de Acessorios Sucateados"), A::Modal, "btn1", nullptr},
    {47, "TfrmRelOperRep", S("Operações em Reprocesso por Pneu"), A::Modal, "", nullptr},
    {48, "TfrmRelCadFluxo", S("Relatório de fluxos cadastrados"), A::Modal, "btnVisualizar", nullptr},
    {49, "TfrmRelBandLimit", S("Bandas com peso fora do limite"), A::Modal, "btnVisualizar", nullptr},
}};
#undef S
} // namespace

std::span<const ReportEntry> reportTable()
{
    return kTable;
}

const ReportEntry *findReport(int number)
{
    if (number < 1 || number > static_cast<int>(kTable.size()))
        return nullptr;
    return &kTable[static_cast<size_t>(number - 1)];
}

} // namespace kavim::launcher
