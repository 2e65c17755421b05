// Report 32: passes per accessory (mountings whose vulcanisation at the same rework pass
// exists), with the cost per pass, in three views: analytic (per accessory), synthetic (per
// description) and monthly (a cross table of mountings per accessory and month). Scrapped
// accessories are left out. The SQL is one select per checked accessory kind, each with the
// window's ranges, joined by UNION ALL; every value is a bound parameter.
//
// An accessory with a useful life of 0 has no cost per pass: its unit and total values are 0
// in every view (as the analytic view with a period has always shown them), instead of a
// division by zero that would stop the report.

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/accessories/AccessoryFilters.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

namespace kavim::reports::accessories {

using namespace kavim::reportwindow;

namespace {

// Index of the checked grpRadioTpRel option, following its items Análitico, Sintético and Mensal.
enum Visao { Analitico = 0, Sintetico = 1, Mensal = 2 };
// Filters in the definition's order.
enum Filtro { Periodo, Acessorio, Fornecedor, Nucleo };

// One accessory kind: the check box that selects it, its tipo_aces code, the labels written into
// TIPO, and the op_montavulca column holding that kind's accessory.
struct Tipo {
    const char *check;
    const char *codigo; // tipo_aces
    const char *nome;   // TIPO of the passes views
    const char *mensal; // TIPO of the monthly view
    const char *coluna; // the mounting's column
};
// In the order of the SQL: envelope, inner envelope, air bag, protector.
const Tipo kTipos[] = {{"chEnv", "1", "ENVELOPE", "Envelope", "numenv"},
                       {"chIner", "2", "INNERLOPE", "Inerlope", "numiner"},
                       {"chSaco", "3", "SACO DE AR", "Saco de Ar", "numsaco"},
                       {"chPro", "4", "PROTETOR", "Protetor", "numpro"}};

// Takes the first filter of the definition and dereferences its OptionalDateRange view. It relies
// on Periodo being the filter at index 0.
const OptionalDateRange &periodo(const ReportWindow &w)
{
    return *w.definition().filters[Periodo].as<OptionalDateRange>();
}

// Adds the named filters' conditions in the given order and stops at the first failure. On failure
// it shows the problem's message, focuses the named control if it exists, and returns false so the
// SQL is abandoned.
bool adicionaFaixas(const ReportWindow &w, SqlBuilder &s, std::initializer_list<Filtro> filtros)
{
    // A single problem object is shared by all filters and read only after a failure.
    FilterProblem problema;
    for (Filtro f : filtros)
        if (!w.definition().filters[size_t(f)].addCondition(w, s, problema)) {
            exibeMensagem(problema.message, tmAviso, QMessageBox::Ok);
            if (auto *c = w.findChild<QWidget *>(problema.control))
                c->setFocus(Qt::OtherFocusReason);
            return false;
        }
    return true;
}

// The month count that divides the passes: 1 without a full period; else the whole months
// between the dates (days / 30.4375), plus one unless the dates are exactly 61 days apart.
int divisorMedia(const ReportWindow &w)
{
    // Without both dates the average is taken over one month.
    if (!periodo(w).isSet(w))
        return 1;
    const qint64 dias = w.date("dtDtIni").daysTo(w.date("dtDtFim"));
    // Truncates toward zero. For example, 30 days gives 0.98, so 0, then +1 gives 1. 61 days gives
    // 2.004, so 2, kept as 2. 62 days gives 2.04, so 2, then +1 gives 3. 90 days gives 2.96, so 2,
    // then +1 gives 3.
    const int meses = int(double(dias) / 30.4375);
    return dias == 61 ? meses : meses + 1;
}

bool sqlMensal(ReportWindow &w, SqlBuilder &s)
{
    // The outer select counts mountings per accessory, month and year, and labels each month as
    // number plus abbreviation (e.g. '03-MAR') for the cross table.
    s.add(" select tipo,acessorio,a.dt_entra,dt,count(acessorio),mes,ano,\n"
          " ( case mes when 01 then '01-JAN' when 02 then '02-FEV' when 03 then '03-MAR' when 04 then '04-ABR'\n"
          " when 05 then '05-MAI' when 06 then '06-JUN' when 07 then '07-JUL' when 08 then '08-AGO'\n"
          " when 09 then '09-SET' when 10 then '10-OUT' when 11 then '11-NOV' when 12 then '12-DEZ' END )M\n"
          " from (");
    // All four kinds are always selected here; the check boxes narrow the result afterwards
    // through tipo_aces. The last select gets no UNION ALL.
    for (size_t i = 0; i < std::size(kTipos); ++i) {
        const Tipo &t = kTipos[i];
        // %1 is the kind's monthly label, %2 the mounting column (used twice), and %3 the joiner.
        // For example, i=0 gives "SELECT 'Envelope' tipo,m.numenv acessorio,... WHERE m.numenv IS
        // NOT NULL UNION ALL".
        s.add(QStringLiteral(" SELECT '%1' tipo,m.%2 acessorio,\n"
                             " (extract(month from m.data )||'/'||extract(year from m.data))dt ,m.data,\n"
                             " extract(month from m.data )mes,extract(year from m.data)ano\n"
                             " FROM op_montavulca m WHERE m.%2 IS NOT NULL%3")
                  .arg(QLatin1String(t.mensal), QLatin1String(t.coluna),
                       i + 1 < std::size(kTipos) ? QStringLiteral(" UNION ALL") : QString()));
    }
    // Joins each row back to its accessory and supplier and leaves scrapped accessories out.
    // "where 1=1" lets every later condition begin with AND.
    s.add(" ) x inner join op_acessorios a on a.cod_aces = x.acessorio\n"
          " INNER JOIN op_fornecedmp f ON F.cod_fornecedmp=A.cod_formp\n"
          " where 1=1\n"
          " AND a.COD_MOT_SUCAT is null  ");
    // The period filter's own condition is empty, so the mounting-date condition and its two dates
    // are added here, and only when both dates are set.
    if (periodo(w).isSet(w)) {
        s.addCondition(" AND x.data between ? AND ? ");
        s.bindDate(w.date("dtDtIni")).bindDate(w.date("dtDtFim"));
    }
    // Only the accessory and supplier ranges are added, since this query joins no op_cadpneu for
    // the nucleus. The nucleus edits are disabled in this view.
    if (!adicionaFaixas(w, s, {Acessorio, Fornecedor}))
        return false;
    // For example, with chEnv and chPro checked this adds " and a.tipo_aces in (1,4)". With none
    // checked no kind condition is added.
    QStringList codigos;
    for (const Tipo &t : kTipos)
        if (w.isChecked(t.check))
            codigos << QLatin1String(t.codigo);
    if (!codigos.isEmpty()) // fixed codes of the window, not typed values
        s.addCondition(
            qPrintable(QStringLiteral(" and a.tipo_aces in (") + codigos.join(QLatin1Char(',')) + QStringLiteral(")")));
    // Groups by month, year, kind, accessory and entry date, in chronological order by year and
    // then month.
    s.add(" group by dt,mes,ano,tipo,acessorio,dt_entra order by ano,mes ");
    return true;
}

bool sqlPassadas(ReportWindow &w, SqlBuilder &s)
{
    const int visao = w.radioIndex("grpRadioTpRel");
    const bool comPeriodo = periodo(w).isSet(w);
    const int c = divisorMedia(w);
    // At least one kind must be checked. Otherwise a message is shown and the SQL is abandoned.
    bool algum = false;
    for (const Tipo &t : kTipos)
        algum = algum || w.isChecked(t.check);
    if (!algum) {
        TfrmMensagemQEL::Mensagem(QStringLiteral("Pelo menos um acessório deve ser marcado!"), 1);
        return false;
    }
    // Synthetic view: VALTOTAL sums cost/life per accessory, and VALUNIT divides that sum by the
    // passes. A life of 0 contributes 0 through iif.
    if (visao == Sintetico) {
        s.add(" SELECT tipo,DESC_ACES,\n"
              " sum(QTDE)qtde, ((SUM(QTDE))/cast(? as numeric(9,2)))MEDIA,\n"
              " (sum(iif(vidautil_aces = 0, 0, (custo_aces/vidautil_aces)))/ sum(QTDE))VALUNIT,\n"
              " sum(iif(vidautil_aces = 0, 0, (custo_aces/vidautil_aces)))VALTOTAL\n"
              " FROM (");
    } else if (comPeriodo) {
        // Example: cost 300, life 10 and 4 passes give VALUNIT 30 and VALTOTAL 120. A life of 0
        // gives 0 and 0.
        s.add(" SELECT tipo,COD_ACES,DESC_ACES,\n"
              " QTDE, ((SUM(QTDE))/cast(? as numeric(9,2)))MEDIA,\n"
              " iif(vidautil_aces= 0, 0 ,((custo_aces)/(vidautil_aces))) VALUNIT,\n"
              " iif(vidautil_aces= 0, 0 , ((custo_aces)/(vidautil_aces)*(QTDE)) ) VALTOTAL,\n"
              " vida,dtentrada,FORNECEDOR\n"
              " FROM (");
    } else {
        // Without a period the passes made before recording started count as well.
        s.add(" SELECT tipo,COD_ACES,DESC_ACES,\n"
              " (QTDE+numpasini)QTDE, ((SUM(QTDE))/cast(? as numeric(9,2)))MEDIA,\n"
              " (sum(iif(vidautil_aces = 0, 0, (custo_aces/vidautil_aces)))/ (QTDE+numpasini))VALUNIT,\n"
              " sum(iif(vidautil_aces = 0, 0, (custo_aces/vidautil_aces)))VALTOTAL,vida,dtentrada,FORNECEDOR\n"
              " FROM (");
    }
    // The single placeholder of MEDIA in the chosen head. It is bound here, before the ranges'
    // parameters, because its placeholder comes first in the text.
    s.bindNumber(c);
    bool primeiro = true;
    // One select per checked kind. primeiro keeps the UNION all joiner off the first one.
    for (const Tipo &t : kTipos) {
        if (!w.isChecked(t.check))
            continue;
        if (!primeiro)
            s.add(" UNION all ");
        primeiro = false;
        // Counts each accessory's mountings that have a vulcanisation at the same rework pass, and
        // only unscrapped accessories. %3 adds " AND V.reprocesso=M.reprocesso" to the op_cadpneu
        // join for code "1" only.
        s.add(QStringLiteral(
                  "SELECT '%1' TIPO,A.cod_aces, DESC_ACES,A.vidautil_aces,A.custo_aces,\n"
                  " a.vidautil_aces vida,a.dt_entra dtentrada ,(F.cod_fornecedmp||' - '||F.descricao)FORNECEDOR,\n"
                  " a.numpasini,(count(cod_aces))QTDE\n"
                  " FROM op_acessorios A\n"
                  " INNER JOIN op_montavulca M ON M.%2=A.cod_aces\n"
                  " INNER JOIN op_vulca V ON V.cod_pneu=M.cod_pneu AND v.reprocesso = M.reprocesso\n"
                  " INNER JOIN op_cadpneu p ON V.cod_pneu=p.cod_pneu%3\n"
                  " INNER JOIN op_fornecedmp f ON F.cod_fornecedmp=A.cod_formp\n"
                  " WHERE 1=1 \n"
                  " AND a.COD_MOT_SUCAT is null  ")
                  .arg(QLatin1String(t.nome), QLatin1String(t.coluna),
                       QLatin1String(t.codigo) == QLatin1String("1") ? QStringLiteral(" AND V.reprocesso=M.reprocesso")
                                                                     : QString()));
        // The period and the ranges are added inside each kind's select, so their parameters
        // repeat once per checked kind. For example, two kinds with a period bind 1 + 2×2 date
        // values before any range values.
        if (comPeriodo) {
            s.addCondition(" AND M.data between ? AND ? ");
            s.bindDate(w.date("dtDtIni")).bindDate(w.date("dtDtFim"));
        }
        // The nucleus range applies here because op_cadpneu p is joined.
        if (!adicionaFaixas(w, s, {Acessorio, Fornecedor, Nucleo}))
            return false;
        // GROUP BY closes each kind's select, so all of its conditions must be added before this
        // point.
        s.add(" GROUP BY A.cod_aces,DESC_ACES,A.vidautil_aces,A.custo_aces, a.vidautil_aces ,a.dt_entra,FORNECEDOR,"
              "a.numpasini ");
    }
    // The synthetic view regroups by kind and description; the other views keep one row per
    // accessory.
    if (visao == Sintetico)
        s.add(" ) A GROUP BY TIPO,DESC_ACES ORDER BY TIPO,A.DESC_ACES ");
    else
        s.add(" ) A GROUP BY QTDE,TIPO,DESC_ACES,COD_ACES,vida,dtentrada,FORNECEDOR ,numpasini,custo_aces "
              ",vidautil_aces\n"
              " ORDER BY TIPO,A.COD_ACES,A.DESC_ACES ");
    return true;
}

// Builds into a fresh builder and assigns sql only on success, so a failed build leaves sql as it
// was passed in.
bool montaSql(ReportWindow &w, SqlBuilder &sql)
{
    SqlBuilder s;
    // The monthly view takes its own SQL; the analytic and synthetic views share sqlPassadas.
    if (!(w.radioIndex("grpRadioTpRel") == Mensal ? sqlMensal(w, s) : sqlPassadas(w, s)))
        return false;
    sql = s;
    return true;
}

bool depoisDeCarregar(ReportWindow &w)
{
    // An empty result shows its own message and returns false.
    if (w.dataset(0).isEmpty()) {
        TfrmMensagemQEL::Mensagem(w.radioIndex("grpRadioTpRel") == Mensal
                                      ? QStringLiteral("Nenhum Registro encontrado!")
                                      : QStringLiteral("Nenhum registro encontrado!"),
                                  1);
        return false;
    }
    // Loads the company name into dataset 1 ("DADOSemp").
    w.load(SqlBuilder(QStringLiteral("select EMPRESA from DADOSSIS")), 1);
    // Without a period, the synthetic head sums QTDE without numpasini, so the user is told that
    // initial passes are not counted.
    if (w.radioIndex("grpRadioTpRel") == Sintetico && !periodo(w).isSet(w))
        TfrmMensagemQEL::Mensagem(QStringLiteral("O relatório não contemplará a passada Inicial dos acessorios"), 1);
    return true;
}

void variaveis(ReportWindow &w, report::Report &r)
{
    // The period text is empty when the period is not fully set.
    r.setVariableText(QStringLiteral("periodo"),
                      periodo(w).isSet(w) ? w.text("dtDtIni") + QStringLiteral(" a ") + w.text("dtDtFim") : QString());
    // The monthly template gets only the period variable.
    if (w.radioIndex("grpRadioTpRel") == Mensal)
        return;
    // The same month count that is bound into MEDIA.
    r.setVariableText(QStringLiteral("divisorMed"), QString::number(divisorMedia(w)));
    // Index 0 is "Sim", which passes "true".
    r.setVariableText(QStringLiteral("media"),
                      w.radioIndex("rgMedia") == 0 ? QStringLiteral("true") : QStringLiteral("false"));
    r.setVariableText(QStringLiteral("valores"),
                      w.radioIndex("grpValores") == 0 ? QStringLiteral("true") : QStringLiteral("false"));
}

// Scripts are bound for the analytic and synthetic layouts only. n selects the object-name suffix
// of the template in use; for example, the synthetic view shows or hides "MemoValUnit2".
void bindScripts(ReportWindow &w, report::Report &rep)
{
    const int visao = w.radioIndex("grpRadioTpRel");
    if (visao == Mensal)
        return;
    const QString n = visao == Sintetico ? QStringLiteral("2") : QStringLiteral("1");
    const bool media = w.radioIndex("rgMedia") == 0;
    const bool valores = w.radioIndex("grpValores") == 0;
    auto &s = rep.scripts();
    // The averages and the divisor, and the unit and total values, shown or hidden as chosen.
    s.setMainBlock([media, n](report::ScriptContext &c) {
        // The three average objects are shown or hidden together.
        for (const char *nome : {"CapMedia", "MemoMedia", "MemoDivisor"})
            c.object(QLatin1String(nome) + n).setVisible(media);
    });
    // The same lambda serves both the page header and the master data, so the captions and every
    // row follow the grpValores choice.
    auto mostraValores = [valores, n](report::ScriptContext &c) {
        for (const char *nome : {"CapValUnit", "CapValTotal", "MemoValUnit", "MemoValTotal", "MemoGrpValUnit",
                                 "MemoGrpValTotal", "MemoTotValUnit", "MemoTotValTotal"})
            c.object(QLatin1String(nome) + n).setVisible(valores);
    };
    s.bind(QStringLiteral("PageHeader") + n + QStringLiteral("OnBeforePrint"), mostraValores);
    s.bind(QStringLiteral("MasterData") + n + QStringLiteral("OnBeforePrint"), mostraValores);
}

void criada(ReportWindow &w)
{
    // The close button is renamed to btn2.
    w.closeButton()->setObjectName(QStringLiteral("btn2"));
    // "Marcar Todos" sets the four kinds to its own state.
    if (auto *todos = w.findChild<QCheckBox *>(QStringLiteral("chTodos")))
        QObject::connect(todos, &QCheckBox::toggled, &w, [&w](bool on) {
            for (const Tipo &t : kTipos)
                if (auto *c = w.findChild<QCheckBox *>(QLatin1String(t.check)))
                    c->setChecked(on);
        });
    // The nucleus does not apply to the monthly view.
    if (auto *grupo = w.findChild<QGroupBox *>(QStringLiteral("grpRadioTpRel"))) {
        // The nucleus edits are enabled in every view except the monthly one.
        auto atualiza = [&w] {
            const bool mensal = w.radioIndex("grpRadioTpRel") == Mensal;
            for (const char *nome : {"edtNucleoIni", "edtNucleoFim"})
                if (auto *e = w.edit(nome))
                    e->setEnabled(!mensal);
        };
        // toggled fires on both the radio being unchecked and the one being checked, so atualiza
        // runs twice per change with the same result.
        for (QRadioButton *b : grupo->findChildren<QRadioButton *>())
            QObject::connect(b, &QRadioButton::toggled, &w, atualiza);
        // Called once to set the starting state from the initially checked view.
        atualiza();
    }
}

} // namespace

// The period's condition is left empty because both SQL builders add the date condition
// themselves. buildSql produces the whole SQL, so no baseSql is given. noRecords is Silent, and
// depoisDeCarregar shows the empty-result message instead.
extern const ReportWindowDefinition passAcess = {
    .number = 32,
    .windowClass = "TfrmPassAcess",
    .caption = "Passadas de Acessórios",
    .runButton = "btn1",
    // The analytic and the synthetic layouts of fReport1 (two templates: their datasets' columns
    // differ), and the monthly cross table.
    .templates = {{":/templates/PassAcess.json", "fReport1"},
                  {":/templates/PassAcessSint.json", "fReport1"},
                  {":/templates/PassAcessMes.json", "frxReportMes"}},
    .datasets = {{.name = "DADOSsql", .query = "sqlSQL", .clientDataset = "cds1"},
                 {.name = "DADOSemp", .query = "sqlEmp", .clientDataset = "cdsEmp"}},
    .focus = "dtDtIni",
    .filters = {OptionalDateRange{DateRange{.ini = "dtDtIni",
                                            .fim = "dtDtFim",
                                            .labelIni = "Inicial:",
                                            .labelFim = "Final:",
                                            .condition = "",
                                            .period = DefaultPeriod::MonthBefore30d,
                                            .group = "Período:"}},
                CodeRange{.ini = "edtAcesIni",
                          .fim = "edtAcesFim",
                          .labelIni = "Inicial (F8):",
                          .labelFim = "Final (F8):",
                          .table = FiltroCodigo::OP_ACESSORIOS,
                          .condition = " AND A.COD_ACES BETWEEN cast(? as bigint) AND cast(? as bigint)",
                          .group = "Acessório:"},
                CodeRange{.ini = "edtForIni",
                          .fim = "edtForFim",
                          .labelIni = "Inicial (F8):",
                          .labelFim = "Final (F8):",
                          .table = FiltroCodigo::OP_FORNECEDMP,
                          .condition = " AND F.cod_fornecedmp BETWEEN (cast(? as bigint)) AND (cast(? as bigint))",
                          .group = "Fornecedor:"},
                CodeRange{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Inicial (F8):",
                          .labelFim = "Final (F8):",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.COD_NUCLEO between (cast(? as bigint))and(cast(? as bigint)) ",
                          .group = "Núcleo:"},
                CheckOption{.name = "chEnv", .caption = "Envelope", .group = "Tipo de Acessório:"},
                CheckOption{.name = "chIner", .caption = "Inerlope", .group = "Tipo de Acessório:"},
                CheckOption{.name = "chSaco", .caption = "Saco de Ar", .group = "Tipo de Acessório:"},
                CheckOption{.name = "chPro", .caption = "Protetor", .group = "Tipo de Acessório:"},
                CheckOption{.name = "chTodos", .caption = "Marcar Todos", .group = "Tipo de Acessório:"},
                RadioOption{.name = "grpRadioTpRel",
                            .caption = "Tipo de Relatório:",
                            .items = {"Análitico", "Sintético", "Mensal"},
                            .horizontal = true},
                RadioOption{.name = "grpValores",
                            .caption = "Exibir valores:",
                            .items = {"Sim", "Não"},
                            .selected = 1,
                            .horizontal = true},
                RadioOption{
                    .name = "rgMedia", .caption = "Mostrar Média ?:", .items = {"Sim", "Não"}, .horizontal = true}},
    .noRecords = {"", NoRecordsKind::Silent},
    .companyVariable = false,
    .minimumWidth = 560,
    .hooks = {.created = criada,
              .buildSql = montaSql,
              .afterLoad = depoisDeCarregar,
              .variables = variaveis,
              .scripts = bindScripts,
              .chooseTemplate =
                  [](ReportWindow &w) {
                      // Maps the view to an index in templates: analytic 0, synthetic 1, monthly
                      // 2.
                      const int v = w.radioIndex("grpRadioTpRel");
                      return v == Mensal ? 2 : (v == Sintetico ? 1 : 0);
                  }},
};

} // namespace kavim::reports::accessories
