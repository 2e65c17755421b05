// Report 17: the autoclave machines.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Report 17. The code range is read from edtini and edtfim, and the two ? of its condition take
// the initial and final code in that order. The bigint casts make the codes compare as numbers, so
// 5 comes before 12, where text would put "12" first. The base SQL has no WHERE, so the condition
// opens it. Rows are ordered by autoclave code, and an empty result gives a warning.
extern const ReportWindowDefinition relCadAutoClave = {
    .number = 17,
    .windowClass = "TFrmRelCadAutoClave",
    .caption = "Relatório de Máquinas de AutoClave",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadAutoClave.json", "frxReport1"}},
    .datasets = {{.name = "Dados"}},
    .lookupQuery = "sqlPesquisa",
    .focus = "edtini",
    .filters = {CodeRange{.ini = "edtini",
                          .fim = "edtfim",
                          .labelIni = "Auto Clave Inicial:",
                          .labelFim = "Auto Clave Final:",
                          .table = FiltroCodigo::OP_AUTOCLAVE,
                          .condition = " where au.cod_autoclave between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = " select au.cod_autoclave,au.desc_autoclave,au.numpasini,au.numpasatual,au.qtd_pneu\n"
               " from op_autoclave au",
    .closingSql = " order by au.cod_autoclave",
    .noRecords = {"Nenhum Registro Encontrado.", NoRecordsKind::Warning},
};

} // namespace kavim::reports::registers
