// Report 33: each autoclave cycle with its tires (their position, size and the accessories
// mounted on them at the same rework pass), grouped by cycle and process. A tire whose
// vulcanization is not its first (a rework pass after an earlier vulcanization) prints red;
// the footer counts retreads and repairs.

#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/inspection/InspectionFilters.h"

#include <QColor>

#include <memory>

namespace kavim::reports::inspection {

using namespace kavim::reportwindow;

namespace {

// The dataset name appears both in the definition's datasets and in the script's field reads. The
// two must match, or the detail handler reads its fields from another dataset.
const char *const kDados = "frxDBDataset1";

// The cycle-start period on i.data is a named constant because the variables hook reads its text
// for "periodo".
const OptionalPeriod kRodada{.ini = "edtDtRodadaIni",
                             .fim = "edtDtRodadaFim",
                             .labelIni = "Inicial:",
                             .labelFim = "Final:",
                             .condition = "  and i.data between ? and ?",
                             .group = "Período da Rodada:"};
// The vulcanization period on v.data is a named constant too, because its text goes to "periodoV".
const OptionalPeriod kVulca{.ini = "edtDtVulcaIni",
                            .fim = "edtDtVulcaFim",
                            .labelIni = "Inicial:",
                            .labelFim = "Final:",
                            .condition = "  and v.data between ? and ?",
                            .group = "Período da Vulcanização:"};

// The objects of the detail line, all printed in the line's colour.
const char *const kLinha[] = {"MemoPneu",     "MemoPosicao", "MemoMedida",   "MemoEnvelope", "MemoInerlope",
                              "MemoProtetor", "MemoSaco",    "MemoUsrVulca", "MemoDataV"};

// The counts and the line's colour live in the handlers' own state between rows: the colour
// is set on the line's objects only when it changes (a colour set stays in force for the
// following rows), and the totals reach the footer's variables when the footer prints.
struct EstadoRodada {
    // Counts the rows whose trimmed DESC_PROCESSO is exactly "RECAPE".
    int recapes = 0;
    // Counts every other row, so recapes plus consertos always equals the detail rows handled.
    int consertos = 0;
    // Holds the colour last set on the line's objects. It starts false, matching the black the
    // main block sets.
    bool vermelho = false;
};

// A single state object is shared by the three handlers through the shared_ptr they capture, so it
// outlives this function.
void bindScripts(ReportWindow &, report::Report &rep)
{
    auto estado = std::make_shared<EstadoRodada>();
    // Resets the state on each run, so a second run of the same report does not carry over the
    // counts or the colour.
    rep.scripts().setMainBlock([estado](report::ScriptContext &c) {
        *estado = EstadoRodada{};
        for (const char *nome : kLinha)
            c.object(QString::fromLatin1(nome)).setFontColor(QColor(Qt::black));
        c.setVariable(QStringLiteral("totalRecape"), 0);
        c.setVariable(QStringLiteral("totalConserto"), 0);
    });
    // Runs once before each detail row prints. It updates the counts first, then the colour.
    rep.scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [estado](report::ScriptContext &c) {
        const QString d = QString::fromLatin1(kDados);
        // The comparison is exact and case-sensitive after trimming. For example, "RECAPE  "
        // counts as a retread, while "Recape" counts as a repair.
        if (c.field(d, QStringLiteral("DESC_PROCESSO")).toString().trimmed() == QLatin1String("RECAPE"))
            ++estado->recapes;
        else
            ++estado->consertos;
        // A row is red only when both checks hold. REPROCESSO must be above 0, and REP, the tire's
        // count of op_vulca rows, must be above 1. For example, reprocesso 1 with rep 2 is red,
        // and reprocesso 0 with rep 3 stays black.
        const bool vermelho =
            c.field(d, QStringLiteral("REPROCESSO")).toInt() > 0 && c.field(d, QStringLiteral("REP")).toInt() > 1;
        // Rows with the same colour as the row before skip the loop, since the colour already set
        // stays in force.
        if (vermelho != estado->vermelho) {
            estado->vermelho = vermelho;
            const QColor cor = vermelho ? QColor(Qt::red) : QColor(Qt::black);
            for (const char *nome : kLinha)
                c.object(QString::fromLatin1(nome)).setFontColor(cor);
        }
    });
    // Copies the totals into the footer's variables. Until this runs they hold the 0 the main
    // block set.
    rep.scripts().bind(QStringLiteral("Footer1OnBeforePrint"), [estado](report::ScriptContext &c) {
        c.setVariable(QStringLiteral("totalRecape"), estado->recapes);
        c.setVariable(QStringLiteral("totalConserto"), estado->consertos);
    });
}

} // namespace

// The base query ends in "where 1=1", so each filter condition can begin with "and". The inner
// join on op_montavulca with the same reprocesso drops vulcanizations that have no assembly record
// at that pass. The end-of-cycle table is left-joined, so cycles not yet ended still print with
// empty end fields.
extern const ReportWindowDefinition relRodadaAuto = {
    .number = 33,
    .windowClass = "TfrmRelRodadaAuto",
    .caption = "Relatório de Rodadas da Autoclave",
    .runButton = "btn1",
    .templates = {{":/templates/RelRodadaAuto.json", "frxLaser"}},
    .datasets = {{.name = kDados}},
    .focus = "edtPneuIni",
    .filters = {CodeRange{.ini = "edtPneuIni",
                          .fim = "edtPneuFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = "  and p.cod_pneu between ? and ?",
                          .group = "Filtro de Cód. Pneu:"},
                kRodada, kVulca,
                CodeRange{.ini = "edtAutoIni",
                          .fim = "edtAutoFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_AUTOCLAVE,
                          .condition = "  and v.cod_auto between ? and ?",
                          .group = "Filtro de Autoclave:"}},
    .baseSql = " select\n"
               "        i.cod_ini nRodade,\n"
               "        (a.cod_autoclave||' - '||a.desc_autoclave)autoclave,\n"
               "        i.data dtInicio,\n"
               "        i.hora hInicio,\n"
               "        et.data dtFim,\n"
               "        et.hora hFim,\n"
               "        (i.cod_usuario||' - '||i.nome_usuario)usuarioIni,\n"
               "        (et.cod_usuario||' - '||et.nome_usuario)usuarioFim,\n"
               "        v.cod_pneu pneu,\n"
               "        v.num_ordem posicao,\n"
               "        (m.cod_medida||' - '||m.desc_medida)medida,\n"
               "        (acE.cod_aces||' - '||acE.desc_aces)envelope,\n"
               "        (acI.cod_aces||' - '||acI.desc_aces)inerlope,\n"
               "        (acS.cod_aces||' - '||acS.desc_aces)saco,\n"
               "        (acP.cod_aces||' - '||acP.desc_aces)protetor,\n"
               "        (v.cod_usuario||' - '||v.nome_usuario)usrVulca,\n"
               "        v.data datav,\n"
               "        v.hora horav,\n"
               "        emp.empresa,(select count(cod_pneu) from op_vulca where cod_pneu = v.cod_pneu  )rep\n"
               "        ,v.reprocesso,pro.cod_processo,pro.desc_processo\n"
               " from op_vulca v\n"
               " inner join op_montavulca mv on mv.cod_pneu=v.cod_pneu\n"
               " and mv.reprocesso=v.reprocesso\n"
               " left join op_acessorios acE on acE.cod_aces=mv.numenv --envelope\n"
               " left join op_acessorios acI on acI.cod_aces=mv.numiner --invelope\n"
               " left join op_acessorios acS on acS.cod_aces=mv.numsaco --Saco de ar\n"
               " left join op_acessorios acP on acP.cod_aces=mv.numpro --Protetor\n"
               " inner join op_autoclave a on a.cod_autoclave=v.cod_auto\n"
               " inner join op_iniauto i on i.cod_ini=v.iniciado\n"
               " left join op_encauto_t eT on et.cod_ini=v.iniciado\n"
               " inner join op_cadpneu p on p.cod_pneu=v.cod_pneu\n"
               " inner join op_medida m on m.cod_medida=p.cod_medida\n"
               "  inner join op_processo pro on p.cod_processo = pro.cod_processo\n"
               " inner join dadossis emp on 1=1\n"
               " where 1=1",
    .closingSql = " order by nRodade,cod_processo,v.num_ordem ",
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .minimumWidth = 560,
    .hooks = {.variables =
                  [](ReportWindow &w, report::Report &r) {
                      // The cycle filter's period text goes to "periodo", and the next line sends
                      // the vulcanization filter's text to "periodoV".
                      r.setVariableText(QStringLiteral("periodo"), kRodada.text(w, QString()));
                      r.setVariableText(QStringLiteral("periodoV"), kVulca.text(w, QString()));
                  },
              .scripts = bindScripts},
};

} // namespace kavim::reports::inspection
