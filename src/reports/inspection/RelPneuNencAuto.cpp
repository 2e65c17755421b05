// Report 29: the tires in vulcanization whose rework pass has no end-of-cycle record yet, with
// the days they have been open, counted from the vulcanization day to the program's today
// (its clock, which tests and scripts can fix). A tire open more than a day prints red.
//
// The end-of-cycle record is looked for at the vulcanization's own rework pass: a tire closed
// at pass 0 and vulcanized again at pass 1 is open until pass 1 is closed.

#include "framework/clock/Clock.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/inspection/InspectionFilters.h"

#include <QColor>

#include <memory>

namespace kavim::reports::inspection {

using namespace kavim::reportwindow;

namespace {

const char *const kDados = "frxDBDataset1";

const OptionalPeriod kEntradaVulca{.ini = "dtIni",
                                   .fim = "dtFim",
                                   .labelIni = "Inicial:",
                                   .labelFim = "Final:",
                                   .condition = " and v.data between (?) and (?)",
                                   .endDate = EndDate::SharedDateRange,
                                   .group = "Data Ent. Vulcanização:"};

const char *const kBase = " select\n"
                          "      v.cod_pneu,\n"
                          "      v.cod_auto,\n"
                          "      v.num_ordem,\n"
                          "      v.data,\n"
                          "      v.hora,\n"
                          "      v.nome_usuario,\n"
                          "      d.empresa,\n"
                          "      (cast(? as date)-v.data)difDt\n"
                          "  from op_vulca v\n"
                          "      inner join dadossis d on 1=1\n"
                          "      where not exists (select\n"
                          "                                    enc.cod_pneu\n"
                          "                                  from op_encautcla enc\n"
                          "                                  where enc.cod_pneu = v.cod_pneu\n"
                          "                                    and enc.reprocesso = v.reprocesso)";

const char *const kLinha[] = {"MemoCodPneu", "MemoOrdem", "MemoDataVulca", "MemoHora", "MemoOperador", "MemoDifDt"};

// As in the cycles' report: the line count and colour live in the handlers' own state, the
// colour is set only when it changes, and the count reaches `Cont` when the footer prints.
struct EstadoLinhas {
    int linhas = 0;
    bool vermelho = false;
};

void bindScripts(ReportWindow &, report::Report &rep)
{
    auto estado = std::make_shared<EstadoLinhas>();
    rep.scripts().setMainBlock([estado](report::ScriptContext &c) {
        *estado = EstadoLinhas{};
        for (const char *nome : kLinha)
            c.object(QString::fromLatin1(nome)).setFontColor(QColor(Qt::black));
        c.setVariable(QStringLiteral("Cont"), 0);
    });
    rep.scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [estado](report::ScriptContext &c) {
        ++estado->linhas;
        const bool vermelho = c.field(QString::fromLatin1(kDados), QStringLiteral("DIFDT")).toLongLong() > 1;
        if (vermelho != estado->vermelho) {
            estado->vermelho = vermelho;
            const QColor cor = vermelho ? QColor(Qt::red) : QColor(Qt::black);
            for (const char *nome : kLinha)
                c.object(QString::fromLatin1(nome)).setFontColor(cor);
        }
    });
    rep.scripts().bind(QStringLiteral("Footer1OnBeforePrint"),
                       [estado](report::ScriptContext &c) { c.setVariable(QStringLiteral("Cont"), estado->linhas); });
}

} // namespace

extern const ReportWindowDefinition relPneuNencAuto = {
    .number = 29,
    .windowClass = "TfrmRelPneuNencAuto",
    .caption = " Pneu não encerrados na Vulcanização",
    .runButton = "btn1",
    .templates = {{":/templates/RelPneuNencAuto.json", "fReportConsulta"}},
    .datasets = {{.name = kDados}},
    .focus = "edtCodPini",
    .filters = {CodeRange{.ini = "edtCodPini",
                          .fim = "edtCodPfim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = " and v.cod_pneu between (?) and (?)",
                          .group = "Cód. Pneu:"},
                CodeRange{.ini = "edtAutoIni",
                          .fim = "edtAutoFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_AUTOCLAVE,
                          .condition = " and v.cod_auto between (?) and (?)",
                          .group = "Cód. Auto Clave:"},
                kEntradaVulca},
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); },
              .buildSql =
                  [](ReportWindow &w, SqlBuilder &sql) {
                      return sqlWithLeadingValues(w, sql, kBase, {QVariant(Clock::today())},
                                                  " order by cod_auto,cod_pneu,data,hora ");
                  },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      r.setVariableText(QStringLiteral("periodo"),
                                        w.text(kEntradaVulca.ini) + QStringLiteral(" a ") + w.text(kEntradaVulca.fim));
                  },
              .scripts = bindScripts},
};

} // namespace kavim::reports::inspection
