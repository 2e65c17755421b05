// Report 49: the pre-cured treads whose weight per unit of length lies outside the plant's
// allowed range (OP_PARAM's PESO_BAND_INI..PESO_BAND_FIM; a weight equal to either limit is
// inside).

#include "framework/reportwindow/ReportWindow.h"

namespace kavim::reports::buffing {

using namespace kavim::reportwindow;

extern const ReportWindowDefinition relBandLimit = {
    .number = 49,
    .windowClass = "TfrmRelBandLimit",
    .caption = "Bandas com peso fora do limite",
    .runButton = "btnVisualizar",
    .templates = {{":/templates/RelBandLimit.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtPremoldIni",
    .filters = {CodeRange{.ini = "edtPremoldIni",
                          .fim = "edtPreMoldFIm",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_PREMOLD,
                          .condition = " and pm.cod_premold between ? and ?",
                          .group = "Filtro de Banda:"}},
    .baseSql = " select pm.cod_premold, pm.desc_premold, pm.pesobanda\n"
               " from op_premold pm\n"
               " where (\n"
               " pm.pesobanda < (select peso_band_ini from op_param)\n"
               "  or\n"
               " pm.pesobanda > (select peso_band_fim from op_param)  )",
    .closingSql = " order by pm.cod_premold ",
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .waitText = "Processando Relatório",
};

} // namespace kavim::reports::buffing
