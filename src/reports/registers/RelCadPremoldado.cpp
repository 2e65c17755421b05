// Report 24: the pre-molded treads with their sizes. Product codes compare as text (zeros
// and letters kept); the product filter follows the system's product code type.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

// Lists each pre-molded tread with its width, weight, roll count, design, supplier, product, unit
// and sizes. pre.cod_medida joins to the unit table, and the sizes come through op_prexmed, so a
// tread gives one row per linked size. All joins are inner, so a tread missing any of these links
// is left out. The base query ends in "where 1 = 1", and each range adds an "and" condition. The
// product range binds its codes as text, with no cast, so "10" sorts before "9". The closing order
// by pre.cod_medida sorts by the unit column.
extern const ReportWindowDefinition relCadPremoldado = {
    .number = 24,
    .windowClass = "TFrmRelCadPremoldado",
    .caption = "Pré Moldado",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadPremoldado.json", "frxReport1"}},
    .datasets = {{.name = "Dados", .query = "sqlDados", .clientDataset = "cdsDados"}},
    .lookupQuery = "sqlPesquisa",
    .focus = "edtcodpreini",
    .filters = {CodeRange{.ini = "edtcodpreini",
                          .fim = "edtcodprefim",
                          .labelIni = "Pré-Moldado Inicial:",
                          .labelFim = "Pré-Moldado Final:",
                          .table = FiltroCodigo::OP_PREMOLD,
                          .condition = "and pre.cod_premold between cast(? as bigint) and cast(? as bigint)"},
                CodeRange{.ini = "edtdesini",
                          .fim = "edtdesfim",
                          .labelIni = "Desenho Inicial:",
                          .labelFim = "Desenho Final:",
                          .table = FiltroCodigo::OP_DESENHO,
                          .condition = "and de.cod_desenho between cast(? as bigint) and cast(? as bigint)"},
                CodeRange{.ini = "edtprodini",
                          .fim = "edtprodfim",
                          .labelIni = "Produto Inicial:",
                          .labelFim = "Produto Final:",
                          .table = FiltroCodigo::ITEM,
                          .condition = "and it.coditem between ? and ?",
                          .bind = Bind::Text},
                CodeRange{.ini = "edtmedini",
                          .fim = "edtmedfim",
                          .labelIni = "Medida Inicial:",
                          .labelFim = "Medida Final:",
                          .table = FiltroCodigo::OP_MEDIDA,
                          .condition = "and med.cod_medida between cast(? as bigint) and cast(? as bigint)"}},
    .baseSql = "  select pre.cod_premold codigo_Premoldado,pre.largbanda,pre.complem,\n"
               " pre.desc_premold,pre.numbanrolo,pre.pesobanda,pre.cod_premold,\n"
               " de.cod_desenho,de.desc_desenho ,\n"
               " fo.cod_fornecedmp,fo.descricao,\n"
               " it.coditem,it.descricao,\n"
               " uni.codigo_uni codunidade,uni.nome_uni unidademedia,\n"
               " med.cod_medida,med.desc_medida ,COMPBANDA\n"
               " from op_premold pre\n"
               " inner join op_desenho de on de.cod_desenho = pre.cod_des\n"
               " inner join op_fornecedmp fo on fo.cod_fornecedmp = pre.cod_for\n"
               " inner join item it on pre.cod_prod =  it.coditem\n"
               " inner join siestuni uni on uni.codigo_uni = pre.cod_medida\n"
               " inner join op_prexmed prex on pre.cod_premold = prex.cod_pre\n"
               " inner join  op_medida med on med.cod_medida = prex.cod_med\n"
               " where 1 = 1",
    .closingSql = "  order by pre.cod_premold, pre.cod_medida",
    .noRecords = {"Nenhum arquivo encontrado", NoRecordsKind::Information},
};

} // namespace kavim::reports::registers
