// Report 46: the accessories scrapped in a period, by accessory type, with the stock product
// and the scrapping reason; optionally (landscape layout) with the passes made and the cost
// of each pass. An accessory scrapped with a reason missing from the reason register is not
// listed (inner join), as the register of reasons is the list the plant reports on.

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/accessories/AccessoryFilters.h"
#include "shareddata/Tsdm1.h"

#include <QLocale>

namespace kavim::reports::accessories {

using namespace kavim::reportwindow;

namespace {

// Returns true when the first dataset holds at least one row, which lets the run go on. When it is
// empty, this hook shows "Nenhum Registro Encontrado" through simpleMessage and returns false, so
// the message comes from here. The definition's own noRecords entry is marked Silent.
bool semRegistros(ReportWindow &w)
{
    if (!w.dataset(0).isEmpty())
        return true;
    simpleMessage(QStringLiteral("Nenhum Registro Encontrado"));
    return false;
}

// Binds one handler to MasterData2's before-print event. It fills the passes and cost-per-pass
// memos from the current "Dados" row each time that row prints.
void bindScripts(ReportWindow &, report::Report &rep)
{
    // Cost of one pass: the accessory's cost over every pass it made (the initial ones
    // included); an accessory without passes has no cost per pass to show.
    rep.scripts().bind(QStringLiteral("MasterData2OnBeforePrint"), [](report::ScriptContext &c) {
        const QString d = QStringLiteral("Dados");
        // Adds both counters. For example, NUMPASINI 3 and NUMPASATUAL 5 give 8 passes.
        const qlonglong passadas = c.field(d, QStringLiteral("NUMPASINI")).toLongLong() +
                                   c.field(d, QStringLiteral("NUMPASATUAL")).toLongLong();
        // Holds the accessory's whole cost. For example, 400 over the 8 passes above gives a cost
        // of 50 per pass.
        const double custo = c.field(d, QStringLiteral("CUSTO_ACES")).toDouble();
        // Uses the Brazilian Portuguese locale, so numbers print with a decimal comma: 50.0
        // becomes "50,00".
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        // Prints the pass count with two decimals, so 8 passes show as "8,00".
        c.object(QStringLiteral("MemoPassadas2")).setText(br.toString(double(passadas), 'f', 2));
        // Checking for zero passes avoids a division by zero. That row then shows "-" in place of
        // a cost.
        c.object(QStringLiteral("MemoCustoPassada2"))
            .setText(passadas == 0 ? QStringLiteral("-") : br.toString(custo / double(passadas), 'f', 2));
    });
}

} // namespace

// Definition of report 46. The created hook renames the close button to "ebt2". The page hook
// picks template page 2 only when grpCust is on its second item, "Sim"; any other choice gives
// page 1.
extern const ReportWindowDefinition relAcessoriosSucateados = {
    .number = 46,
    .windowClass = "TFrmRelAcessoriosSucateados",
    .caption = "Relatório de Acessorios Sucateados",
    .runButton = "ebt1",
    .templates = {{":/templates/RelAcessoriosSucateados.json", "frxrprtdados"}},
    .datasets = {{.name = "Dados", .query = "sqldados", .clientDataset = "cdsdados"}},
    .focus = "cxdtdtdateini",
    .filters = {OptionalDateRange{DateRange{.ini = "cxdtdtdateini",
                                            .fim = "cxdtdtdatefim",
                                            .labelIni = "Data Inicial",
                                            .labelFim = "Data Final",
                                            .condition = " and ( ac.dt_sucat between ? and ?   )",
                                            .period = DefaultPeriod::MonthBefore30d}},
                CodeRange{.ini = "edtAcessorio_inicial",
                          .fim = "edtAcessorio_Final",
                          .labelIni = "Tipo Acessorio Inicial",
                          .labelFim = "Tipo Acessorio Final",
                          .table = FiltroCodigo::OP_TPACESSORIO,
                          .condition = " and (ta.cod_tpaces between cast(? as bigint) and cast(? as bigint))"},
                CodeRange{.ini = "edtitemini",
                          .fim = "edtitemfim",
                          .labelIni = "Acessorio Inicial",
                          .labelFim = "Acessorio Final",
                          .table = FiltroCodigo::OP_ACESSORIOS,
                          .condition = " and (ac.cod_aces between cast(? as bigint) and cast(? as bigint))"},
                RadioOption{
                    .name = "grpCust", .caption = "Exibir Custos?", .items = {"Não", "Sim"}, .horizontal = true}},
    .baseSql = "Select ac.cod_aces ,ac.desc_aces ,trim(ite.coditem) cod_item ,ite.descricao descItem,\n"
               " ac.dt_sucat data_sucateamento, su.desc_mot_suc, ta.descricao tpacessorio,\n"
               " ac.numpasini, ac.numpasatual, ac.custo_aces\n"
               " from op_acessorios ac\n"
               " inner join op_mot_sucat su on su.cod_mot_suc = ac.cod_mot_sucat and ac.dt_sucat is not null\n"
               " inner join item ite on ite.coditem = ac.cod_item\n"
               " inner join op_tpacessorio ta on ta.cod_tpaces = ac.tipo_aces\n"
               " where (1 = 1)",
    .closingSql = " order by ta.cod_tpaces,ac.dt_sucat,ite.coditem ",
    .noRecords = {"Nenhum Registro Encontrado", NoRecordsKind::Silent},
    .companyVariable = false,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("ebt2")); },
              .afterLoad = semRegistros,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // The company name comes from sdm1 and is empty when sdm1 is null. The
                      // generic company variable is turned off for this report.
                      r.setVariableText(QStringLiteral("Empresa"), sdm1 ? sdm1->VGB_NomeEmpresa : QString());
                      // Built from the edit texts exactly as typed. With both edits empty, the
                      // text is just " a ".
                      r.setVariableText(QStringLiteral("periodo"),
                                        w.text("cxdtdtdateini") + QStringLiteral(" a ") + w.text("cxdtdtdatefim"));
                  },
              .scripts = bindScripts,
              .page = [](ReportWindow &w) { return w.radioIndex("grpCust") == 1 ? 2 : 1; }},
};

} // namespace kavim::reports::accessories
