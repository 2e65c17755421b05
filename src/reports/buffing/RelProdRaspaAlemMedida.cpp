// Report 27: the buffed tires of a period by operator (the buffer), optionally only those
// whose measured perimeter lies outside the plant's allowed range (OP_PARAM's
// PERIMETRO_INI..PERIMETRO_FIM; a perimeter equal to either limit is inside).

#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/production/ProductionFilters.h"

namespace kavim::reports::buffing {

using namespace kavim::reportwindow;
using production::PeriodIfSet;

namespace {

// The period compares "data + 0": the same dates, but no index on the buffing date. With that
// index the database joins each tire of the plant to the whole period's index range (21 s for a
// month, minutes for a year on the year plant); without it each tire's buffing records are read
// through the tire's index (under 3 s for the whole year).
const PeriodIfSet kPeriod{.ini = "edtdataini",
                          .fim = "edtdatafim",
                          .labelIni = "Data Inicial",
                          .labelFim = "Data Final",
                          .condition = " and data + 0 between ? and ?"};

} // namespace

extern const ReportWindowDefinition relProdRaspaAlemMedida = {
    .number = 27,
    .windowClass = "TfrmRelProdRaspaAlemMedida",
    .caption = "Relatório de Raspa e Perímetro fora do Limite",
    .runButton = "eBitBtn21",
    .templates = {{":/templates/RelProdRaspaAlemMedida.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtdataini",
    .filters = {kPeriod,
                CheckOption{.name = "chkPerimetroMax_Min",
                            .caption = "Pneus com Perímetro Fora do Máx e Min",
                            .checked = true,
                            .whenChecked = "   and( (perimetro_ini >perimetro) or (perimetro_fim<perimetro) )"}},
    .baseSql = " select c.cod_pneu,perimetro,r.data,c.cod_medida,desc_medida,   Cod_desenho,desc_desenho,Nome_usuario\n"
               " ,perimetro_ini,perimetro_fim ,exp_sai,p.cod_premold,p.desc_premold\n"
               " from op_raspa r\n"
               " inner join op_cadpneu_completo c on c.cod_pneu=r.cod_pneu\n"
               " inner join op_param on 1=1\n"
               " LEFT join op_premold    p on p.cod_premold=r.cod_premold\n"
               " where  1=1",
    .closingSql = "  order by   Nome_usuario,c.cod_pneu",
    .noRecords = {"Nenhum Registro Encontrado!", NoRecordsKind::Warning},
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("eBitBtn22")); },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      r.setVariableText(QStringLiteral("periodo"),
                                        w.text(kPeriod.ini) + QStringLiteral(" a ") + w.text(kPeriod.fim));
                  }},
};

} // namespace kavim::reports::buffing
