// Report 36: the damages that refuse a tire at the initial examination. The list has no
// order of its own: the rows come as the database gives them.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::inspection {

using namespace kavim::reportwindow;

extern const ReportWindowDefinition relRecIni = {
    .number = 36,
    .windowClass = "TfrmRelRecIni",
    .caption = "Relatório Recusa Exame Inicial",
    .templates = {{":/templates/RelRecIni.json", "frxRelatorio1"}},
    .datasets = {{.name = "dados"}},
    .focus = "btncodini",
    .filters = {CodeRange{.ini = "btncodini",
                          .fim = "btncodfim",
                          .labelIni = "Código Inicial",
                          .labelFim = "Código Final",
                          .table = FiltroCodigo::OP_DANO,
                          .condition = "and ( da.cod_dano between ? and ?)"}},
    .baseSql = "select da.cod_dano,da.desc_dano,da.causa_dano\n"
               "from  op_dano da\n"
               " where 1 = 1",
    .noRecords = {"Nennhum Regitro Encontrado", NoRecordsKind::SimpleMessage},
};

} // namespace kavim::reports::inspection
