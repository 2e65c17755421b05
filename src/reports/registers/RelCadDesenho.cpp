// Report 19: the tread designs grouped by rubber type. The second range opens the WHERE
// itself when the first adds nothing.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Report 19. The base SQL ends in a join with no WHERE, and the design range opens one with "
// where". The rubber range carries two texts: " and ..." for when a condition came before it, and
// conditionFirst " where ..." for when the design range added nothing. The statement is valid with
// either range, both or neither. Both ranges set digitsOnly. The order is by rubber code only, so
// designs within one rubber type keep the database's order.
extern const ReportWindowDefinition relCadDesenho = {
    .number = 19,
    .windowClass = "TFrmRelCadDesenho",
    .caption = "Relatório de Desenho",
    .runButton = "btnVisualiza",
    .templates = {{":/templates/RelCadDesenho.json", "frxRelatorio"}},
    .datasets = {{.name = "frxDB_DADOS"}},
    .focus = "edtcodseinf",
    .filters = {CodeRange{.ini = "edtcodseinf",
                          .fim = "edtcodsefim",
                          .labelIni = "Desenho Inicial:",
                          .labelFim = "Desenho Final:",
                          .table = FiltroCodigo::OP_DESENHO,
                          .condition = " where  cod_desenho between cast(? as bigint) and cast(? as bigint)",
                          .digitsOnly = true},
                CodeRange{.ini = "edtborini",
                          .fim = "edtbofim",
                          .labelIni = "Borracha Inicial:",
                          .labelFim = "Borracha Final:",
                          .table = FiltroCodigo::OP_TPBORRA,
                          .condition = " and cod_borra between cast(? as bigint) and cast(? as bigint)",
                          .conditionFirst = " where cod_borra between cast(? as bigint) and cast(? as bigint)",
                          .digitsOnly = true}},
    .baseSql = "select *\n"
               " from op_desenho de\n"
               " inner join op_tpborra bo on bo.cod_borra = de.cod_tpborra",
    .closingSql = " order by cod_borra ",
    .noRecords = {"Nenhum Registro Encontrado", NoRecordsKind::Information},
};

} // namespace kavim::reports::registers
