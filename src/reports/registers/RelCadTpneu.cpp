// Report 26: the tire types.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Lists every column of op_tppneu, optionally limited to a type code range typed in edtini and
// edtFim. The base query has no WHERE, so the range's condition supplies " where". Both
// placeholders are cast to bigint, so the codes compare as numbers. The window opens with focus on
// edtini.
extern const ReportWindowDefinition relCadTpneu = {
    .number = 26,
    .windowClass = "TFRMRelCadTpneu",
    .caption = "Relatório de Tipo de Pneu",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadTpneu.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDatasetdados"}},
    .focus = "edtini",
    .filters = {CodeRange{.ini = "edtini",
                          .fim = "edtFim",
                          .labelIni = "Tipo Inicial:",
                          .labelFim = "Tipo Final:",
                          .table = FiltroCodigo::OP_TPPNEU,
                          .condition = " where cod_tp between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = " select * from op_tppneu",
    .noRecords = {"Nenhum Registro localizado", NoRecordsKind::Information},
};

} // namespace kavim::reports::registers
