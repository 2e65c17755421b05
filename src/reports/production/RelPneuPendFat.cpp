// Report 37: tires still waiting for billing or for production, from the production database,
// grouped by collector, by collector and customer, by operation or by salesman. The kind of
// pending decides on the tire's last operation and whether it has left the plant.

#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/production/ProductionFilters.h"

namespace kavim::reports::production {

using namespace kavim::reportwindow;

namespace {

// The text ends in "where", so buildSql must append one kPending condition right after it, before
// any filter adds its " and ..." text. Each "--" remark runs only to its "\n", so the statement
// carries on past it. Every join is inner, so a tire with no matching entry, customer, process,
// operation, measure, design, collector or salesman row never appears.
const char *const kPendingSql = "select sep.codigo_pro, e.cod_entrada, -- NF Entrada\n"
                                " p.cod_pneu,    -- Nº Pneu\n"
                                " e.dtentrada,   -- Dt. Entrada\n"
                                " p.preventrega, -- Dt. Saída\n"
                                " c.codigo_cli,\n"
                                " c.nome_cli,\n"
                                " pro.desc_processo as processo,  -- Processo\n"
                                " med.desc_medida as medida,      -- Medida\n"
                                " des.desc_desenho as desenho,    -- Desenho\n"
                                " (op.cod_operacao || ' - ' || op.descricao)as operacao,  -- Operação\n"
                                " emp.empresa,\n"
                                " (sep.codigo_pro || ' - ' || sep.nome_pro)  as nomeColet\n"
                                " ,v.codigo_ven,v.nome_ven\n"
                                " from op_cadpneu p\n"
                                " inner join op_entpneu e on e.cod_entrada=p.cod_entrada\n"
                                " inner join clientes c on c.codigo_cli = e.cod_cli\n"
                                " inner join dadossis emp on 1=1\n"
                                " inner join op_processo pro on p.cod_processo = pro.cod_processo\n"
                                " inner join op_cadoperacao op  on op.cod_operacao=p.operacao\n"
                                " inner join op_medida med on med.cod_medida = p.cod_medida\n"
                                " inner join op_desenho des on des.cod_desenho = p.cod_desenho\n"
                                " inner join siestpro sep on sep.codigo_pro = e.cod_repre\n"
                                " inner join vendedor v on v.codigo_ven = e.COD_VENDEDOR\n"
                                " where";

// Per item of the kind of pending: the line after WHERE and the report's kind.
struct Pending {
    // Follows "where" directly, so unlike the filter conditions it carries no leading "and".
    const char *condition;
    // Text that the variables hook gives to the report's tpRelatorio variable.
    const char *kind;
};
// Indexed by the chosen item of gRadioTpPend, so its order must match that option's items. Item 0
// keeps tires not yet out (exp_sai 'N') whose last operation is 140 or 350. Item 1 keeps tires
// whose last operation is any other. Item 2 keeps every tire not yet out, whatever its operation.
const Pending kPending[] = {
    {"  p.EXP_SAI='N' and op.cod_operacao in (140,350)", "Faturamento"},
    {"  op.cod_operacao not in (140,350)", "Produção"},
    {" p.exp_sai='N' ", " Faturamento "},
};

// Per item of the grouping: the order of the rows (the page is the item's number).
const char *const kOrder[] = {
    " order by sep.codigo_pro,operacao,e.cod_entrada,p.cod_pneu,e.cod_entrada ",
    " order by sep.codigo_pro,C.CODIGO_CLI,operacao,e.cod_entrada,p.cod_pneu,e.cod_entrada ",
    " order by operacao,p.cod_pneu,e.cod_entrada ",
    " order by codigo_ven,operacao,e.cod_entrada,p.cod_pneu,e.cod_entrada ",
};

// Used both as a filter of the definition and again by the variables hook, which prints the period
// only when its dates are set.
const PeriodIfSet kPeriod{.ini = "edtDataEntIni",
                          .fim = "edtDataFim",
                          .labelIni = "Data NF Entrada:",
                          .labelFim = "Data NF Entrada final:",
                          .condition = " and  e.dtentrada between ? and ?"};

// The chosen radio item, or 0 for any index outside 0..count-1 (such as -1 when nothing is
// chosen), so kPending and kOrder are never read past their ends. For example, index 4 with count
// 4 gives 0.
int item(const ReportWindow &w, const char *group, int count)
{
    const int i = w.radioIndex(group);
    return i >= 0 && i < count ? i : 0;
}

bool buildSql(ReportWindow &w, SqlBuilder &out)
{
    SqlBuilder sql(QString::fromUtf8(kPendingSql));
    // Added before the filters so that this condition stands right after "where" and their " and
    // ..." texts follow it.
    sql.add(kPending[item(w, "gRadioTpPend", 3)].condition);
    FilterProblem problem;
    // Each filter of the definition adds its text and bound values in the order listed. The first
    // one that reports a problem ends the build, with its message shown and the focus on the
    // control it names, and out is left as it was.
    for (const FilterRef &f : w.definition().filters) {
        if (!f.addCondition(w, sql, problem)) {
            exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
            if (auto *c = w.findChild<QWidget *>(problem.control))
                c->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // The page hook uses the same clamped grouping index plus one, so each order is paired with
    // its page: item 2 orders by operation and prints page 3.
    sql.add(kOrder[item(w, "gRadioAgrup", 4)]);
    out = sql;
    return true;
}

} // namespace

// The filters here apply their conditions in the order they are listed.
extern const ReportWindowDefinition relPneuPendFat = {
    .number = 37,
    .windowClass = "TfrmRelPneuPendFat",
    .caption = "Pneus Pendentes no Faturamento / Produção",
    .runButton = "btnVisualiza",
    .templates = {{":/templates/RelPneuPendFat.json", "frxLaser1"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtDataEntIni",
    // The collector, customer and salesman codes are texts (with leading zeros or blanks) that
    // the database compares as numbers with the typed code: each bound is a number.
    .filters = {kPeriod,
                CodeRange{.ini = "edtColetIni",
                          .fim = "edtColetFinal",
                          .labelIni = "Coletador:",
                          .labelFim = "Coletador final:",
                          .table = FiltroCodigo::SIESTPRO,
                          .condition =
                              "   and sep.codigo_pro >= cast(? as bigint) and sep.codigo_pro <= cast(? as bigint)"},
                CodeRange{.ini = "edtClienteIni",
                          .fim = "edtClienteFim",
                          .labelIni = "Cliente:",
                          .labelFim = "Cliente final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = "   and c.codigo_cli between cast(? as bigint) and  cast(? as bigint)"},
                CodeRange{.ini = "edtOperIni",
                          .fim = "edtOperFim",
                          .labelIni = "Operação:",
                          .labelFim = "Operação final:",
                          .table = FiltroCodigo::OP_CADOPERACAO3,
                          .condition = "   and op.cod_operacao between ? and  ?"},
                CodeRange{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Núcleo:",
                          .labelFim = "Núcleo final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.COD_NUCLEO between (?)and(?) "},
                CodeRange{.ini = "edtVendIni",
                          .fim = "edtVendFim",
                          .labelIni = "Vendedor:",
                          .labelFim = "Vendedor final:",
                          .table = FiltroCodigo::VENDEDOR,
                          .condition = "   and v.codigo_ven between cast(? as bigint) and  cast(? as bigint)"},
                RadioOption{
                    .name = "gRadioTpPend",
                    .caption = "Tipo de pendência:",
                    .items = {"Faturamento (Após: 140 ou  350)", "Produção (Não fez 140 ou 350)", "Não Faturados"}},
                RadioOption{.name = "gRadioAgrup",
                            .caption = "Agrupamento:",
                            .items = {"Somente por Coletador", "Coletador e Cliente", "Somente operações",
                                      "Somente por Vendedor"}}},
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .minimumWidth = 600,
    .hooks = {.buildSql = buildSql,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // Uses the same clamped index as buildSql, so the printed kind matches the
                      // condition that chose the rows.
                      r.setVariableText(QStringLiteral("tpRelatorio"),
                                        QString::fromUtf8(kPending[item(w, "gRadioTpPend", 3)].kind));
                      // Only asks whether a period was given; there is no problem holder to fill
                      // and no warning here.
                      const PeriodDates d = kPeriod.dates(w, nullptr);
                      // With no period the variable is an empty text rather than " a ".
                      r.setVariableText(QStringLiteral("periodo"),
                                        d.isSet() ? w.text(kPeriod.ini) + QStringLiteral(" a ") + w.text(kPeriod.fim)
                                                  : QString());
                  },
              .page = [](ReportWindow &w) { return item(w, "gRadioAgrup", 4) + 1; }},
};

} // namespace kavim::reports::production
