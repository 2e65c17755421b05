// Report 22: the tire models grouped by manufacturer. The manufacturer range opens the WHERE
// itself when the model range adds nothing.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Lists each model with its manufacturer's name, joined through mo.cod_fabricante. The inner join
// drops models whose manufacturer code matches no row in op_fabricante. The base query has no
// WHERE, so the model range opens it with " where". The manufacturer range carries two texts: one
// starting with "and", for when a WHERE is already open, and one starting with "where"
// (conditionFirst). Both ranges bind two placeholders cast to bigint, so codes compare as numbers.
extern const ReportWindowDefinition relCadModelo = {
    .number = 22,
    .windowClass = "Tfrmrelcadmodelo",
    .caption = "Relatório de Modelo",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadModelo.json", "frxRelatorio"}},
    .datasets = {{.name = "Dados"}},
    .filters = {CodeRange{.ini = "edtmodIni",
                          .fim = "edtModFim",
                          .labelIni = "Modelo Inicial:",
                          .labelFim = "Modelo Final:",
                          .table = FiltroCodigo::OP_MODELO,
                          .condition = " where mo.cod_modelo between cast(? as bigint) and cast(? as bigint)"},
                CodeRange{.ini = "edtfabini",
                          .fim = "edtfabfim",
                          .labelIni = "Fabricante Inicial:",
                          .labelFim = "Fabricante Final:",
                          .table = FiltroCodigo::OP_FABRICANTE,
                          .condition = "and fb.cod_fabric between cast(? as bigint) and cast(? as bigint)",
                          .conditionFirst = "where fb.cod_fabric between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = " select mo.cod_modelo,mo.cod_fabricante,mo.desc_modelo,fb.nome_fabric\n"
               " from op_modelo mo\n"
               " inner join op_fabricante fb on fb.cod_fabric = mo.cod_fabricante",
    .noRecords = {"Nenhum Registro Localizado", NoRecordsKind::Information},
};

} // namespace kavim::reports::registers
