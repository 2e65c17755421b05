// Report 35: the non-conformities of the final examination with the operation each belongs to.

#include "framework/reportwindow/ReportWindowDefinition.h"

namespace kavim::reports::inspection {

using namespace kavim::reportwindow;

// Definition of report 35, with no run button name and no hooks. Both code ranges bind their
// bounds without a cast. The inner join drops any non-conformity whose operation code has no row
// in op_cadoperacao. The operation range filters co.cod_operacao, which the join makes equal to
// the non-conformity's own operation. Rows are sorted by non-conformity code, then by operation.
extern const ReportWindowDefinition nconfexaFim = {
    .number = 35,
    .windowClass = "TfrmNconfexaFim",
    .caption = "Relatório Não Conformidade Exame Final",
    .templates = {{":/templates/NconfexaFim.json", "frxRelatorio1"}},
    .datasets = {{.name = "dados"}},
    .focus = "btncodini",
    .filters = {CodeRange{.ini = "btncodini",
                          .fim = "btncodfim",
                          .labelIni = "Código Inicial",
                          .labelFim = "Código Final",
                          .table = FiltroCodigo::OP_NCONF,
                          .condition = " and ( nc.cod_nconf between ? and ? )  "},
                CodeRange{.ini = "btnopeini",
                          .fim = "btnopefim",
                          .labelIni = "Operação Inicial",
                          .labelFim = "Operação Final",
                          .table = FiltroCodigo::OP_CADOPERACAO,
                          .condition = " and ( co.cod_operacao between ? and ?  ) "}},
    .baseSql = " select nc.cod_nconf,nc.desc_nconf,nc.causa,co.cod_operacao,co.descricao\n"
               " from op_nconf nc\n"
               "   inner join op_cadoperacao co on nc.cod_operacao = co.cod_operacao\n"
               " where 1 = 1",
    .closingSql = " order by nc.cod_nconf,co.cod_operacao",
    .noRecords = {"Nenhum Registro Encontrado", NoRecordsKind::SimpleMessage},
};

} // namespace kavim::reports::inspection
