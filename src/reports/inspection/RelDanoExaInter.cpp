// Report 34: the defects of the intermediate examinations. An empty result shows nothing.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::inspection {

using namespace kavim::reportwindow;

// The base query has no where clause of its own, so the code range's condition starts with "where"
// instead of "and", and closingSql orders the defects by code. The noRecords entry pairs an empty
// message with the Silent kind, so an empty result raises no message.
extern const ReportWindowDefinition relDanoExaInter = {
    .number = 34,
    .windowClass = "TfrmRelDanoExaInter",
    .caption = "Relatório de Danos no Exame Intermediario",
    .templates = {{":/templates/RelDanoExaInter.json", "frxRelatorio1"}},
    .datasets = {{.name = "Dados"}},
    .focus = "btncodini",
    .filters = {CodeRange{.ini = "btncodini",
                          .fim = "btncodfim",
                          .labelIni = "Código Inicial",
                          .labelFim = "Código Final",
                          .table = FiltroCodigo::OP_DEFEXAMEINTER,
                          .condition = "where ( df.cod_defeito between ? and ? ) "}},
    .baseSql = " select df.cod_defeito,df.desc_def\n"
               " from op_defexameinter   df",
    .closingSql = " order by df.cod_defeito ",
    .noRecords = {"", NoRecordsKind::Silent},
};

} // namespace kavim::reports::inspection
