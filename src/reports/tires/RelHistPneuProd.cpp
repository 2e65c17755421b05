// Report 1: the history of tires in production. Every event of the chosen tires (their
// entry, each operation of each rework pass, the releases and blocks of their flow) from one
// query that unites the operation tables, with operator, pass, date, time and a detail text
// built from each operation's own data. The period filters the tire's entry date: a tire
// entered in the period is listed with its whole history.

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/tires/TireFilters.h"

#include <QColor>

namespace kavim::reports::tires {

using namespace kavim::reportwindow;

namespace {

// One select per event table, in the order of the union: tire, operation code, pass, date,
// time, operator, detail text, patches prepared. A detail whose pieces are missing (a
// supplier code without its row) is null, as a concatenation with null is.
const char *const kHistorySql =
    "select a.cod_pneu,e.cod_cli,c.nome_cli,v.codigo_ven,v.nome_ven,e.numnota,\n"
    " e.dtentrada,m.desc_medida,d.desc_desenho,pr.desc_processo,p.numpneu,\n"
    " a.cod_operacao, iif( a.cod_operacao <> '997', op.descricao, 'Libera/Bloqueia Fluxo') descricao,operador,\n"
    " a.reprocesso,a.data, substring(a.hora from 1 for 8)hora,Detalhe,qtdeManc,p.operacao,p.EXP_SAI,p.EXP_ENT,\n"
    " iif(p.fluxo_liberado='S','Liberado','Bloqueado')fLiberado\n"
    " from (\n"
    // 1 entry
    "  select p.cod_pneu, '100' cod_operacao, p.reprocesso, e.dtentrada data, e.hora,\n"
    "   (e.cod_usuario||' - '||e.nome_usuario) operador, 'Nº Coleta: '||p.numcoleta Detalhe, 0 qtdeManc\n"
    "   from op_cadpneu p inner join op_entpneu e on p.cod_entrada = e.cod_entrada\n"
    "  union all\n"
    // 2 flow releases and blocks
    "  select h.cod_pneu, '997', 0, h.data, h.hora, h.usuario,\n"
    "   'Fluxo '||trim(iif(h.status = 'S', 'Liberado', 'Bloqueado'))||' pelo usuário: '||h.usuario, 0\n"
    "   from hist_lib_flux h\n"
    "  union all\n"
    // 3 initial examination
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   case x.cod_sitpneu when 1 then '1 - Recape' when 2 then '2 - Conserto' when 3 then '3 - Recape c/ Manchao.'\n"
    "    when 4 then '4 - Recape c/ OBS.'\n"
    "     ||iif(p.cod_obs1 is not null, ' OBS1: '||p.cod_obs1||' - '||o1.desc_obs, '')\n"
    "     ||iif(p.cod_obs2 is not null, ' - OBS2: '||p.cod_obs2||' - '||o2.desc_obs, '')\n"
    "     ||iif(p.cod_obs3 is not null, ' - OBS3: '||p.cod_obs3||' - '||o3.desc_obs, '')\n"
    "    else '9 - Recusado' end, 0\n"
    "   from op_examini x inner join op_cadpneu p on p.cod_pneu = x.cod_pneu\n"
    "   left join op_obsexameini o1 on o1.cod_obs = p.cod_obs1\n"
    "   left join op_obsexameini o2 on o2.cod_obs = p.cod_obs2\n"
    "   left join op_obsexameini o3 on o3.cod_obs = p.cod_obs3\n"
    "  union all\n"
    // 4 buffing
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Nº Raspadeira: '||x.maqraspa||' - Perímetro do Pneu: '||cast(x.perimetro as integer)\n"
    "    ||' - Raio do Pneu: '||x.raio||' - Cód. Pre-mold.:'\n"
    "    ||iif(x.cod_premold is null, ' REAPROVEITADO ', x.cod_premold||' - '||pm.desc_premold), 0\n"
    "   from op_raspa x left join op_premold pm on pm.cod_premold = x.cod_premold\n"
    "  union all\n"
    // 5 skiving
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   case x.cod_sitpneu when 1 then 'Pneu aprovado s/ restrição'\n"
    "    when 2 then 'Pneu aprovado c/ exigência de Manchao.'\n"
    "    when 3 then 'Pneu aprovado s/ exigência de Manc. e c/ OBS.'\n"
    "    else 'Pneu aprovado c/ exigência de Manc. e c/ OBS.' end, 0\n"
    "   from op_escare x\n"
    "  union all\n"
    // 6 grooving and belt removal
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Quantidade de canaleta: '||x.qtd_can||' - Retira cinta: '||iif(x.retcint = 1, 'Sim', 'Não'), 0\n"
    "   from op_cancint x\n"
    "  union all\n"
    // 7 patch preparation
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Quantidade de Manchoes: '||x.qtd_manc, x.qtd_manc\n"
    "   from op_prepmanc x\n"
    "  union all\n"
    // 8 patch application: each patch with its item and the item's last supplier
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Manchao(oes)( '\n"
    "   ||iif(x.cod_manc1 is not null, 'Cod. manchao: '||trim(x.cod_manc1)||' - '||i1.descricao||' - Qtd: '\n"
    "     ||x.qtd_manc1||' - Forn: '||coalesce(f1.nome_for, ''), '')\n"
    "   ||iif(x.cod_manc2 is not null, iif(x.cod_manc1 is not null, ' , ', '')||'Cod. manchao: '\n"
    "     ||trim(x.cod_manc2)||' - '||i2.descricao||' - Qtd: '||x.qtd_manc2||' - Forn: '||coalesce(f2.nome_for, ''), "
    "'')\n"
    "   ||iif(x.cod_manc3 is not null, iif(coalesce(x.cod_manc1, x.cod_manc2) is not null, ' , ', '')\n"
    "     ||'Cod. manchao: '||trim(x.cod_manc3)||' - '||i3.descricao||' - Qtd: '||x.qtd_manc3\n"
    "     ||' - Forn: '||coalesce(f3.nome_for, ''), '')\n"
    "   ||iif(x.cod_manc4 is not null, iif(coalesce(x.cod_manc1, x.cod_manc2, x.cod_manc3) is not null, ' , ', '')\n"
    "     ||'Cod. manchao: '||trim(x.cod_manc4)||' - '||i4.descricao||' - Qtd: '||x.qtd_manc4\n"
    "     ||' - Forn: '||coalesce(f4.nome_for, ''), '')\n"
    "   ||iif(x.cod_manc5 is not null,\n"
    "     iif(coalesce(x.cod_manc1, x.cod_manc2, x.cod_manc3, x.cod_manc4) is not null, ' , ', '')\n"
    "     ||'Cod. manchao: '||trim(x.cod_manc5)||' - '||i5.descricao||' - Qtd: '||x.qtd_manc5\n"
    "     ||' - Forn: '||coalesce(f5.nome_for, ''), '')\n"
    "   ||')', 0\n"
    "   from op_aplimanc x\n"
    "   left join item i1 on i1.coditem = x.cod_manc1 left join item_saldo s1 on s1.coditem = x.cod_manc1\n"
    "   left join forneced f1 on f1.codigo_for = s1.ult_forneced1\n"
    "   left join item i2 on i2.coditem = x.cod_manc2 left join item_saldo s2 on s2.coditem = x.cod_manc2\n"
    "   left join forneced f2 on f2.codigo_for = s2.ult_forneced1\n"
    "   left join item i3 on i3.coditem = x.cod_manc3 left join item_saldo s3 on s3.coditem = x.cod_manc3\n"
    "   left join forneced f3 on f3.codigo_for = s3.ult_forneced1\n"
    "   left join item i4 on i4.coditem = x.cod_manc4 left join item_saldo s4 on s4.coditem = x.cod_manc4\n"
    "   left join forneced f4 on f4.codigo_for = s4.ult_forneced1\n"
    "   left join item i5 on i5.coditem = x.cod_manc5 left join item_saldo s5 on s5.coditem = x.cod_manc5\n"
    "   left join forneced f5 on f5.codigo_for = s5.ult_forneced1\n"
    "  union all\n"
    // 9 intermediate examination 1
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   iif(x.cod_sitpneu = 1, 'Pneu aprovado s/ restiçoes', 'Pneu c/ defeito a ser reparado'), 0\n"
    "   from op_examint1 x\n"
    "  union all\n"
    // 10 cement
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Forn: '||x.cod_fornecedmp||' - '||f.descricao||' , Lote1: '||x.numlote1\n"
    "    ||iif(coalesce(x.numlote2, '') <> '', ' , Lote2: '||x.numlote2, ''), 0\n"
    "   from op_aplicola x left join op_fornecedmp f on f.cod_fornecedmp = x.cod_fornecedmp\n"
    "  union all\n"
    // 11 intermediate examination 2
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   iif(x.cod_sitpneu = 1, 'Pneu aprovado s/ restriçao',\n"
    "    'Pneu aprovado c/ defeito a ser reparado. Cód. def.: '||x.cod_defeito), 0\n"
    "   from op_examint2 x\n"
    "  union all\n"
    // 12 extrusion
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Forn: '||x.cod_fornecedmp||' - '||f.descricao||' , Lote1: '||x.numlote1\n"
    "    ||iif(coalesce(x.numlote2, '') <> '', ' , Lote2: '||x.numlote2, ''), 0\n"
    "   from op_extrus x left join op_fornecedmp f on f.cod_fornecedmp = x.cod_fornecedmp\n"
    "  union all\n"
    // 13 bonding gum
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'LIG: '||x.cod_ligacao||', Prod. referente: '||trim(ac.cod_item)||', Lote1: '||x.lote1\n"
    "    ||iif(coalesce(x.lote2, '') <> '', ' , Lote2: '||x.lote2, ''), 0\n"
    "   from OP_APLIC_LIG x inner join op_acessorios ac on ac.cod_aces = x.cod_ligacao\n"
    "  union all\n"
    // 14 tread covering, the tread of its buffing row
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Nº da Roletadeira: '||x.numroleta||' , Pré-mold.: '\n"
    "    ||iif(r.cod_premold is null, ' - ', r.cod_premold||' - '||pm.desc_premold)\n"
    "    ||iif(coalesce(x.lote1, '') <> '', ' , Lote1: '||x.lote1, '')\n"
    "    ||iif(coalesce(x.lote2, '') <> '', ' , Lote2: '||x.lote2, ''), 0\n"
    "   from op_cobertura x left join op_raspa r on r.cod_raspa = x.cod_raspa\n"
    "   left join op_premold pm on pm.cod_premold = r.cod_premold\n"
    "  union all\n"
    // 15 mounting
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Envelope: '||x.numenv||iif(x.numiner is not null, ' - Inerlope: '||x.numiner,\n"
    "    ' - Saco de Ar: '||x.numsaco||' - Protetor: '||x.numpro), 0\n"
    "   from op_montavulca x\n"
    "  union all\n"
    // 16 vulcanisation
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Nº AutoClave : '||x.cod_auto||' - Posiçao Pneu: '||x.num_ordem, 0\n"
    "   from op_vulca x\n"
    "  union all\n"
    // 17 autoclave closing
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Nº AutoClave: '||x.cod_auto, 0\n"
    "   from op_encautcla x\n"
    "  union all\n"
    // 18 intermediate examination 3
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   iif(x.cod_sitpneu = 1, 'Pneu aprovado s/ restriçoes',\n"
    "    'Pneu c/ defeito a ser reparado.'||' - Defeito: '||x.cod_defeito||' - '||df.desc_def), 0\n"
    "   from op_examint3 x left join op_defexameinter df on df.cod_defeito = x.cod_defeito\n"
    "  union all\n"
    // 19 final examination
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   case x.cod_sitpneu when 1 then '1 - Pneu aprovado s/ restriçoes'\n"
    "    when 2 then '2 - Pneu aprovado c/ defeito de exame'||' - Defeito: '||x.cod_defeito||' - '||df.desc_def\n"
    "    when 3 then '3 - Pneu recusado c/ reprocesso total'\n"
    "    when 4 then '4 - Pneu recusado c/ reprocesso parcial'\n"
    "    else '9 - Pneu recusado p/ Dano de Recusa' end, 0\n"
    "   from op_examfim x left join op_defexameinter df on df.cod_defeito = x.cod_defeito\n"
    "  union all\n"
    // 20 label emission
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   '-', 0\n"
    "   from op_emisetq x\n"
    "  union all\n"
    // 21 tread preparation
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Pré-mold.: '||x.cod_premold||' - '||pm.desc_premold||' , Lote1: '||x.cod_lote1\n"
    "    ||iif(coalesce(x.cod_lote2, '') <> '', ' , Lote2: '||x.cod_lote2, ''), 0\n"
    "   from op_prepbanda x left join op_premold pm on pm.cod_premold = x.cod_premold\n"
    "  union all\n"
    // 22 refusal at the initial examination
    "  select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - '||x.nome_usuario),\n"
    "   'Dano: '||x.cod_recusa1||' - '||d1.desc_dano\n"
    "    ||iif(x.cod_recusa2 is not null, ' , Dano2: '||x.cod_recusa2||' - '||d2.desc_dano, '')\n"
    "    ||' , Origem da 140: '||p.orig_rec, 0\n"
    "   from op_recexamini x inner join op_cadpneu p on p.cod_pneu = x.cod_pneu\n"
    "   left join op_dano d1 on d1.cod_dano = x.cod_recusa1 left join op_dano d2 on d2.cod_dano = x.cod_recusa2\n"
    " ) a\n"
    " left join op_cadoperacao op on a.cod_operacao = op.cod_operacao\n"
    " inner join op_cadpneu p on a.cod_pneu = p.cod_pneu\n"
    " inner join op_entpneu e on p.cod_entrada = e.cod_entrada\n"
    " inner join clientes c on e.cod_cli=c.codigo_cli\n"
    " inner join vendedor v on e.cod_vendedor=v.codigo_ven\n"
    " inner join op_medida m on p.cod_medida=m.cod_medida\n"
    " inner join op_desenho d on p.cod_desenho=d.cod_desenho\n"
    " inner join op_processo pr on p.cod_processo=pr.cod_processo\n"
    " where 1=1";

// The template's script: the tire counter, red rows of rework passes, the flow text.
void bindScripts(ReportWindow &, report::Report &rep)
{
    using report::ScriptContext;
    // Binds the handlers by the event names the template's script uses. The main block sets
    // contPneus to 0, so the counter starts from zero for each report.
    auto &s = rep.scripts();
    s.setMainBlock([](ScriptContext &c) { c.setVariable(QStringLiteral("contPneus"), 0); });
    // contPneus rises by one at each printing of GroupHeader1. It is read back with toInt, so an
    // unset value counts as 0.
    s.bind(QStringLiteral("GroupHeader1OnBeforePrint"), [](ScriptContext &c) {
        c.setVariable(QStringLiteral("contPneus"), c.variable(QStringLiteral("contPneus")).toInt() + 1);
    });
    // Runs for each detail row. It reads the current record of DADOSsql, the dataset filled by
    // kHistorySql.
    s.bind(QStringLiteral("MasterData1OnBeforePrint"), [](ScriptContext &c) {
        const QString dados = QStringLiteral("DADOSsql");
        // 997 is the operation code the union gives to flow releases and blocks. Trimming copes
        // with padded text, so "997 " still matches.
        const bool fluxo = c.field(dados, QStringLiteral("COD_OPERACAO")).toString().trimmed() == u"997";
        // Flow rows hide the pass memo, since the union always writes 0 as their reprocesso.
        c.object(QStringLiteral("MemoReprocesso")).setVisible(!fluxo);
        // Any pass number above 0 paints the row red. Pass 0, or a value toInt cannot read, paints
        // it black. Example: REPROCESSO 2 gives red and 0 gives black.
        const QColor cor =
            c.field(dados, QStringLiteral("REPROCESSO")).toInt() > 0 ? QColor(Qt::red) : QColor(Qt::black);
        // All six memos of the row get the same colour, including MemoReprocesso when it is
        // hidden.
        for (const char *nome :
             {"MemoOperacao", "MemoOperador", "MemoData", "MemoHora", "MemoDetalhe", "MemoReprocesso"})
            c.object(QString::fromLatin1(nome)).setFontColor(cor);
    });
    // FLIBERADO is text that the query computes from p.fluxo_liberado: "Liberado" for 'S' and
    // "Bloqueado" for anything else, null included.
    s.bind(QStringLiteral("GroupFooter1OnBeforePrint"), [](ScriptContext &c) {
        const bool liberado =
            c.field(QStringLiteral("DADOSsql"), QStringLiteral("FLIBERADO")).toString().trimmed() == u"Liberado";
        // A released flow prints red and a blocked one prints black.
        c.object(QStringLiteral("MemoFluxo")).setFontColor(liberado ? QColor(Qt::red) : QColor(Qt::black));
    });
}

} // namespace

// Report 1's window. kHistorySql, each filter's condition on its aliases (a, e, v, p) and
// closingSql together fill DADOSsql, and afterLoad then fills DADOSemp. The operation filter
// compares trimmed codes as text, so the order is character order: with bounds 100 and 220, both
// "150" and "1000" fall inside. The collector filter binds v.codigo_ven as text.
extern const ReportWindowDefinition relHistPneuProd = {
    .number = 1,
    .windowClass = "TfrmRelHistPneuProd",
    .caption = "Histórico de Pneus na Produção",
    .runButton = "btn1",
    .templates = {{":/templates/RelHistPneuProd.json", "frxReport1"}},
    .datasets = {{.name = "DADOSsql", .query = "ibqSQL", .clientDataset = "cds1"},
                 {.name = "DADOSemp", .query = "ibqEmP", .clientDataset = "cdsEmp"}},
    .focus = "edtPneuInii",
    .filters = {TireLookupRange{.ini = "edtPneuInii",
                                .fim = "edtPneuFim",
                                .group = "Filtro de Pneus:",
                                .condition = " and a.cod_pneu between (?) and (?)",
                                .dateIni = "edtDtIni",
                                .dateFim = "edtDtFim"},
                // Customer codes compare right-aligned in 5 characters: the trimmed code of the
                // entry and the typed bounds alike, so that a range keeps its numeric order.
                TireRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .group = "Filtro de Cliente:",
                          .condition = " and lpad(trim(e.cod_cli), 5) between (?)and(?) ",
                          .lookup = "CLIENTES",
                          .form = CodeForm::Customer,
                          .mask = "\\d{0,5}"},
                CodeRange{.ini = "edtColetIni",
                          .fim = "edtColetFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::VENDEDOR,
                          .condition = " and v.codigo_ven between (?)and(?) ",
                          .bind = Bind::Text,
                          .group = "Filtro de Coletador:"},
                TireRange{.ini = "edtOperIni",
                          .fim = "edtOperFim",
                          .group = "Filtro de Operação:",
                          .condition = " and trim(a.cod_operacao) between (?)and(?) ",
                          .lookup = "OP_CADOPERACAO",
                          .form = CodeForm::Text,
                          .mask = "\\d{0,5}"},
                CodeRange{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.COD_NUCLEO between (?)and(?) ",
                          .group = "Filtro de Núcleo:"},
                OptionalPeriod{.ini = "edtDtIni",
                               .fim = "edtDtFim",
                               .group = "Período:",
                               .condition = " and e.dtentrada between (?) and (?) "}},
    .baseSql = kHistorySql,
    .closingSql = "  order by cod_cli,cod_pneu,data,hora,cod_operacao",
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::StandardWarning},
    .companyVariable = false,
    .waitText = "Processando Relatório !",
    .minimumWidth = 560,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); },
              .afterLoad =
                  [](ReportWindow &w) {
                      // Loads EMPRESA from DADOSSIS into dataset 1, which is DADOSemp, the second
                      // entry of datasets. This happens after the main query has filled DADOSsql.
                      w.load(SqlBuilder(QStringLiteral("select EMPRESA from DADOSSIS")), 1);
                      // Always true; this hook does not look at whether DADOSsql came back empty.
                      return true;
                  },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // Reads the same two edits that the period filter applies to e.dtentrada, so
                      // the printed period is the tires' entry period.
                      r.setVariableText(QStringLiteral("periodo"),
                                        periodText(w.text("edtDtIni"), w.text("edtDtFim"), true));
                  },
              .scripts = bindScripts},
};

} // namespace kavim::reports::tires
