// Report 30: the tire sizes with their tire type.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Lists each size with its arao number, output weight, ply count, perimeter and export flag,
// joined to its tire type through me.cod_tppneu. The inner join leaves out any size whose type
// code matches no row in op_tppneu. The base query ends in "where 1 = 1", so both ranges start
// with " and" and can be used alone, together or not at all. Each range binds two placeholders
// cast to bigint. The type range tests tp.cod_tp, which the join makes equal to the size's own
// type code.
extern const ReportWindowDefinition relCadMedida = {
    .number = 30,
    .windowClass = "TFrmRelCadMedida",
    .caption = "Relatório de Medida",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadMedida.json", "frxRelatorio"}},
    .datasets = {{.name = "dados"}},
    .filters = {CodeRange{.ini = "edtCMIni",
                          .fim = "edtCMfim",
                          .labelIni = "Medida Inicial:",
                          .labelFim = "Medida Final:",
                          .table = FiltroCodigo::OP_MEDIDA,
                          .condition = " and me.cod_medida between cast(? as bigint) and cast(? as bigint)"},
                CodeRange{.ini = "edtTPini",
                          .fim = "edtTPfim",
                          .labelIni = "Tipo Pneu Inicial:",
                          .labelFim = "Tipo Pneu Final:",
                          .table = FiltroCodigo::OP_TPPNEU,
                          .condition = " and tp.cod_tp between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = " select me.cod_medida,me.desc_medida,me.numaro,me.pesosaida,me.numlonas,\n"
               " me.perimpneu,me.exp_dbf,tp.desc_tp,tp.cod_tp\n"
               " from op_medida me\n"
               " inner join op_tppneu tp on tp.cod_tp = me.cod_tppneu\n"
               " where 1 = 1",
    .noRecords = {"Nenhum Arquivo encontrado", NoRecordsKind::Confirmation},
};

} // namespace kavim::reports::registers
