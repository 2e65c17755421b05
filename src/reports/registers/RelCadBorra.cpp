// Report 18: the rubber types.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Report 18. The base SQL ends in "where 1 = 1", so the code range's condition can start with "
// and" whether or not the range is applied. This definition sets no closingSql, so it adds no
// ORDER BY of its own. The bigint casts compare the typed codes as numbers.
extern const ReportWindowDefinition relCadBorra = {
    .number = 18,
    .windowClass = "TFrmRelCadBorra",
    .caption = "Relatório de Borracha",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadBorra.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .filters = {CodeRange{.ini = "edtini",
                          .fim = "edtfim",
                          .labelIni = "Borracha Inicial:",
                          .labelFim = "Borracha Final:",
                          .table = FiltroCodigo::OP_TPBORRA,
                          .condition = " and tb.cod_borra between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = " select tb.cod_borra,tb.desc_borra\n"
               " from op_tpborra tb\n"
               " where 1 = 1",
    .noRecords = {"Nenhum Registro encontrado", NoRecordsKind::Warning},
};

} // namespace kavim::reports::registers
