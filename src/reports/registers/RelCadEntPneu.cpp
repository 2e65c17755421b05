// Report 20: tire entries per customer in a period. No code filters: the window's own
// ranges, three with a lookup; the period is always applied.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Report 20. The date range comes first and its condition opens the WHERE; this works only because
// the period is always applied. Each PlainRange after it starts with " and" and relies on that
// WHERE. Client, process and salesman name a lookup table, while tire and collection have none.
// The bigint casts compare the typed codes as numbers, so a range of 5 to 12 takes 9 but not 120.
extern const ReportWindowDefinition relCadEntPneu = {
    .number = 20,
    .windowClass = "TFrmRelCadEntPneu",
    .caption = "Relatorio de Entrada de Pneu",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadEntPneu.json", "frx_Relatorio"}},
    .datasets = {{.name = "dados"}},
    .focus = "edtDataIni",
    .filters = {DateRange{.ini = "edtDataIni",
                          .fim = "edtDataFim",
                          .labelIni = "Data Inicial:",
                          .labelFim = "Data Final:",
                          .condition = " where ep.data between (?)\n"
                                       " and (?)"},
                PlainRange{.ini = "edtCliIni",
                           .fim = "edtCliFim",
                           .labelIni = "Cliente Inicial;",
                           .labelFim = "Cliente Final:",
                           .condition = " and cli.codigo_cli BETWEEN cast(? as bigint) and cast(? as bigint) ",
                           .lookup = "CLIENTES"},
                PlainRange{.ini = "edtProcIni",
                           .fim = "edtProcFim",
                           .labelIni = "Processo Inicial:",
                           .labelFim = "Processo Final:",
                           .condition = " and cop.cod_processo BETWEEN cast(? as bigint) and cast(? as bigint) ",
                           .lookup = "OP_PROCESSO"},
                PlainRange{.ini = "edtCodPIni",
                           .fim = "edtCodPFim",
                           .labelIni = "Pneu Inicial:",
                           .labelFim = "Pneu Final:",
                           .condition = " and cp.cod_pneu BETWEEN cast(? as bigint) and cast(? as bigint) "},
                PlainRange{.ini = "edtColetaIni",
                           .fim = "edtColetaFim",
                           .labelIni = "Coleta Inicial:",
                           .labelFim = "Coleta Final:",
                           .condition = " and CP.numcoleta BETWEEN cast(? as bigint) and cast(? as bigint) "},
                PlainRange{.ini = "edtVenIni",
                           .fim = "edtVEnFin",
                           .labelIni = "Vendedor Inicial:",
                           .labelFim = "Vendedor Final:",
                           .condition = " and vn.codigo_ven BETWEEN cast(? as bigint) and cast(? as bigint) ",
                           .lookup = "VENDEDOR"}},
    .baseSql = " select\n"
               " cli.codigo_cli,cli.nome_cli,\n"
               " ep.data,\n"
               " cp.cod_pneu,cp.cod_entrada, CP.numcoleta,\n"
               " cop.desc_processo,\n"
               " vn.nome_ven, vn.nome_ven,rep.nome_pro\n"
               " from CLIENTES CLI\n"
               " INNER JOIN op_entpneu EP ON CLI.codigo_cli = EP.cod_cli\n"
               " INNER JOIN op_cadpneu CP ON EP.cod_entrada = CP.cod_entrada\n"
               " inner join siestpro rep on ep.cod_repre = rep.codigo_pro\n"
               " inner join op_processo cop on  CP.cod_processo = cop.cod_processo\n"
               " inner join vendedor  vn on vn.codigo_ven = ep.cod_vendedor",
    .closingSql = " order by cli.codigo_cli,CP.numcoleta",
    .noRecords = {"Nenhum Arquivo encontrado", NoRecordsKind::Information},
    .periodVariable = true,
};

} // namespace kavim::reports::registers
