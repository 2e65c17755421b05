// Report 48: the process flows with the operations each one verifies. The company name comes
// from the SQL (no `empresa` variable). The template's script counts the operations to
// perform per flow and paints the operation red when it verifies the glue time (operation
// 230), blue when it is the patch application (operation 190).

#include "framework/reportwindow/ReportWindowDefinition.h"
#include "platform/report/Report.h"

#include <QColor>

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

namespace {

// Installs the template's handlers for report 48; the window argument is unused. The handlers
// share the report variable "c", which counts the operation headers printed since the last reset.
void flowScripts(ReportWindow &, report::Report &relatorio)
{
    using report::ScriptContext;
    auto &s = relatorio.scripts();
    // Zeroes c when the main block runs, before any header prints, so the first group counts from
    // 0.
    s.setMainBlock([](ScriptContext &c) { c.setVariable(QStringLiteral("c"), 0); });
    // The count restarts at 0 at each GroupHeader1.
    s.bind(QStringLiteral("GroupHeader1OnBeforePrint"),
           [](ScriptContext &c) { c.setVariable(QStringLiteral("c"), 0); });
    s.bind(QStringLiteral("GroupHeader2OnBeforePrint"), [](ScriptContext &c) {
        // Black is chosen and set on every call, so a red or blue from the previous header does
        // not stay on MemoOperacao.
        QColor cor = Qt::black;
        // The verified operation is checked first, so a row verifying 230 whose operation to
        // perform is 190 is painted red, not blue. A null field converts to 0 and matches neither.
        if (c.field(QStringLiteral("Consulta"), QStringLiteral("CODOPERVERIF")).toInt() == 230)
            cor = Qt::red;
        else if (c.field(QStringLiteral("Consulta"), QStringLiteral("CODOPERR")).toInt() == 190)
            cor = Qt::blue;
        c.object(QStringLiteral("MemoOperacao")).setFontColor(cor);
        // Adds one header to the count, so after three operation headers c is 3.
        c.setVariable(QStringLiteral("c"), c.variable(QStringLiteral("c")).toInt() + 1);
    });
}

} // namespace

// The dataset reads through sqlConsulta into cdsConsulta, and the script reads its fields as
// "Consulta". Both ranges start with " and" after "where 1=1", and each has its own group title.
// dadossis is joined on 1=1, so every row carries empresa, which is why companyVariable is off.
// Rows are ordered by flow, then operation to perform, then verified operation.
extern const ReportWindowDefinition relCadFluxo = {
    .number = 48,
    .windowClass = "TfrmRelCadFluxo",
    .caption = "Relatório de fluxos cadastrados",
    .runButton = "btnVisualizar",
    .templates = {{":/templates/RelCadFluxo.json", "frxReport1"}},
    .datasets = {{.name = "Consulta", .query = "sqlConsulta", .clientDataset = "cdsConsulta"}},
    .lookupQuery = "sqlPesquisa",
    .filters = {CodeRange{.ini = "edtFluxIni",
                          .fim = "edtFluxFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_FLUXO,
                          .condition = " and f.cod_fluxo between cast(? as bigint) and cast(? as bigint)",
                          .group = "Filtro de fluxo:"},
                CodeRange{.ini = "edtOpRIni",
                          .fim = "edtOpRFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_CADOPERACAO,
                          .condition = " and opVop.codoperr between cast(? as bigint) and cast(? as bigint)",
                          .group = "Filtro de Operação a realizar:"}},
    .baseSql = " select f.*,opVop.codoperr,o.descricao,opVop.codoperverif,oV.descricao,emp.empresa\n"
               " from op_fluxo f\n"
               " inner join op_operveroper opVop on opVop.codfluxo = f.cod_fluxo\n"
               " inner join op_cadoperacao o on opVop.codoperr = o.cod_operacao\n"
               " inner join op_cadoperacao oV on opVop.codoperverif = oV.cod_operacao\n"
               " inner join dadossis emp on 1=1\n"
               " where 1=1",
    .closingSql = " order by f.cod_fluxo,opVop.codoperr,opVop.codoperverif ",
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .hooks = {.scripts = flowScripts},
};

} // namespace kavim::reports::registers
