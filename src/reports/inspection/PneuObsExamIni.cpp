// Report 39: the tires that received observations at the initial examination (up to three,
// joined in one text; a tire without its first observation shows "-" in its place), per
// customer.
//
// Customer codes are texts right-aligned with blanks that the database compares with the
// typed code as numbers: both bounds are bound as numbers. The rows come ordered by customer
// and tire, so that each customer is one group with its own total (the report groups by
// customer, and rows in the database's order would split a customer into several groups).

#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/inspection/InspectionFilters.h"

namespace kavim::reports::inspection {

using namespace kavim::reportwindow;

namespace {

const OptionalPeriod kEntrada{.ini = "edtDataIni",
                              .fim = "edtDataFim",
                              .labelIni = "Inicial:",
                              .labelFim = "Final:",
                              .condition = " and e.data between ? and ?",
                              .endDate = EndDate::FollowsAnyStart,
                              .group = "Filtro Data de Entrada:"};

} // namespace

extern const ReportWindowDefinition pneuObsExamIni = {
    .number = 39,
    .windowClass = "TfrmPneuObsExamIni",
    .caption = "Relatório de Pneus com observação no exame inícial",
    .templates = {{":/templates/PneuObsExamIni.json", "frxLaser"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtCodPIni",
    .filters = {CodeRange{.ini = "edtCodPIni",
                          .fim = "edtCodPFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = " and p.cod_pneu between ? and ?",
                          .group = "Filtro de Pneus:"},
                CodeRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = " and c.codigo_cli between cast(? as bigint) and cast(? as bigint)",
                          .group = "Filtro de Clientes:"},
                CodeRange{.ini = "edtMedIni",
                          .fim = "edtMedFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_MEDIDA,
                          .condition = " and m.cod_medida between ? and ?",
                          .group = "Filtro de Medidas:"},
                CodeRange{.ini = "edtNucIni",
                          .fim = "edtNucFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.cod_nucleo between ? and ?",
                          .group = "Filtro de Núcleos:"},
                kEntrada},
    .baseSql = " select  c.codigo_cli,\n"
               "           c.nome_cli,\n"
               "           p.cod_pneu,\n"
               "           m.cod_medida,\n"
               "           m.desc_medida,\n"
               "           p.numrecape,\n"
               "           (\n"
               "            iif(p.cod_obs1 is not null, ob1.cod_obs||' : '||ob1.desc_obs,'-')||\n"
               "            iif(p.cod_obs2 is not null, ' - '||ob2.cod_obs||' : '||ob2.desc_obs,'')||\n"
               "            iif(p.cod_obs3 is not null, ' - '||ob3.cod_obs||' : '||ob3.desc_obs,'')\n"
               "           )ob,\n"
               "           e.data,\n"
               "           d.empresa,n.cod_nucleo,n.descricao\n"
               "   from op_cadpneu p\n"
               "   inner join op_entpneu e on p.cod_entrada=e.cod_entrada\n"
               "   inner join clientes c on e.cod_cli=c.codigo_cli\n"
               "   inner join op_medida m on p.cod_medida=m.cod_medida\n"
               "   inner join nucleos n on n.cod_nucleo = p.cod_nucleo\n"
               "   left join op_obsexameini ob1 on p.cod_obs1 =ob1.cod_obs\n"
               "   left join op_obsexameini ob2 on p.cod_obs2 =ob2.cod_obs\n"
               "   left join op_obsexameini ob3 on p.cod_obs3 =ob3.cod_obs\n"
               "   inner join dadossis d on 1=1\n"
               "   where (p.cod_obs1 is not null or\n"
               "          p.cod_obs2 is not null or\n"
               "          p.cod_obs3 is not null)",
    .closingSql = " order by c.codigo_cli,p.cod_pneu",
    .noRecords = {"Nenum registro encontrado!", NoRecordsKind::SimpleMessage},
    .companyVariable = false,
    .hooks = {.variables =
                  [](ReportWindow &w, report::Report &r) {
                      r.setVariableText(QStringLiteral("periodo"), kEntrada.text(w, QStringLiteral(" - ")));
                  }},
};

} // namespace kavim::reports::inspection
