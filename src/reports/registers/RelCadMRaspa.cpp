// Report 23: the buffing machines.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Lists each buffing machine's code and description from op_maqraspa, optionally limited to a code
// range typed in edtini and edtfim. The base query has no WHERE, so the range's condition opens
// one itself. Its two placeholders are cast to bigint, so codes compare as numbers: a range from 5
// to 12 takes in machine 10, which a text comparison would not.
extern const ReportWindowDefinition relCadMRaspa = {
    .number = 23,
    .windowClass = "TFrmRelCadMRaspa",
    .caption = "Relatório de Máquina de Raspa",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadMRaspa.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .lookupQuery = "sqlPesquisa",
    .filters = {CodeRange{.ini = "edtini",
                          .fim = "edtfim",
                          .labelIni = "Raspadeira Inicial:",
                          .labelFim = "Raspadeira Final:",
                          .table = FiltroCodigo::OP_MAQRASPA,
                          .condition = " where mr.cod_maq between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = "  select mr.cod_maq,mr.desc_maq\n"
               " from op_maqraspa mr",
    .noRecords = {"Nenhum Registro encontrado", NoRecordsKind::Warning},
};

} // namespace kavim::reports::registers
