// Report 45: the patches per stock item, either as applied in production (the five patch slots
// of each patch application) or as billed on the ERP's tire cards (the six repair slots of each
// card whose invoice exists), with quantities and, for the billed ones, values.
//
// Two readings differ from the plant's first text, which gave plainly wrong results:
//   - the billed tire filter compares the card number with the tire code written with 7
//     digits and leading zeros (the first 7 characters of the completed 10-digit code never
//     equal a card number, so the filter always found nothing);
//   - each billed repair slot is valued with its own value column (slot n's vrm<n>_fic), not
//     with the first slot's for every slot.

#include "framework/helpers/ValueHelpers.h"
#include "framework/messages/Messages.h"
#include "framework/messages/WaitWindow.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/SqlDialect.h"
#include "platform/report/Report.h"
#include "reports/materials/MaterialFilters.h"
#include "reports/production/ProductionFilters.h"
#include "shareddata/Tsdm1.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>

namespace kavim::reports::materials {

using namespace kavim::reportwindow;
using production::PeriodDates;
using production::PeriodIfSet;

namespace {

enum Modo { Utilizados = 0, Faturados = 1 };

const PeriodIfSet kPeriod{.ini = "edtDATAINI",
                          .fim = "edtDATAFIM",
                          .labelIni = "Data produção Inicial:",
                          .labelFim = "Data produção Final: ",
                          .condition = nullptr};

const char *const kSemRegistros = "Nenhum Arquivo Encontrado";

Modo modo(const ReportWindow &w)
{
    return w.radioIndex("rgRadiocxrdgrp1") == 1 ? Faturados : Utilizados;
}

bool problema(ReportWindow &w, const FilterProblem &p)
{
    exibeMensagem(p.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(p.control))
        c->setFocus(Qt::OtherFocusReason);
    return false;
}

// A code range as whole numbers (customers, collectors, tires); false without both codes.
bool numeros(const ReportWindow &w, const char *ini, const char *fim, const char *labelIni, const char *labelFim,
             qlonglong *a, qlonglong *b, FilterProblem *p)
{
    return production::numberRange(w, ini, fim, labelIni, labelFim, a, b, p);
}

// ---------------------------------------------------------------- patches applied in production

bool sqlUtilizados(ReportWindow &w, SqlBuilder &out, const PeriodDates &periodo)
{
    SqlBuilder s(" Select trim(i.coditem) coditem  ,trim(i.descricao) descricao ,  sum(qtd_manc1) qua from( ");
    for (int n = 1; n <= 5; ++n) {
        if (n > 1)
            s.add("union all");
        s.add(QStringLiteral(" select ap.cod_manc%1,ap.qtd_manc%1,ap.cod_pneu pneu\n"
                             " from op_aplimanc ap\n"
                             " where (ap.cod_manc1 is not null)")
                  .arg(n));
        if (periodo.isSet()) {
            s.add("and ( ap.data between ? and ? )");
            s.bindDate(periodo.ini).bindDate(periodo.fim);
        }
    }
    s.add(" )x\n"
          "   inner join item       i   on i.coditem       = cod_manc1\n"
          "   inner join op_cadpneu cp  on cp.cod_pneu     = pneu\n"
          "   inner join op_entpneu ep  on ep.cod_entrada  = cp.cod_entrada\n"
          "   inner join clientes   cli on cli.codigo_cli  = ep.cod_cli\n"
          "   inner join siestpro   col on col.codigo_pro  = ep.cod_repre\n"
          "   left join op_premold pre on pre.cod_premold = cp.cod_premold\n"
          "   left join nucleos nu on nu.cod_nucleo = cp.cod_nucleo\n"
          "   where ( 1 = 1 )");
    FilterProblem p;
    qlonglong a = 0, b = 0;
    if (numeros(w, "edtCliIni", "edtCliFim", "Cliente Inicial:", "Cliente Final:", &a, &b, &p))
        s.addCondition(" and ( cli.codigo_cli between cast(? as bigint) and cast(? as bigint) )").bind(a).bind(b);
    if (!p.message.isEmpty())
        return problema(w, p);
    // The item codes are texts the database compares as numbers with the typed code.
    if (numeros(w, "edtManchaoIni", "edtManchaoFinal", "Manchão Inicial:", "Manchão Final:", &a, &b, &p))
        s.addCondition(" and (i.coditem between cast(? as bigint) and cast(? as bigint)) ").bind(a).bind(b);
    if (!p.message.isEmpty())
        return problema(w, p);
    if (numeros(w, "edtColetorIni", "edtColetorFim", "Coletador Inicial:", "Coletador Final:", &a, &b, &p))
        s.addCondition(" and (col.codigo_pro between cast(? as bigint) and cast(? as bigint)) ").bind(a).bind(b);
    if (!p.message.isEmpty())
        return problema(w, p);
    if (numeros(w, "edtPneuIni", "edtPneuFim", "Pneu Inicial:", "Pneu Final:", &a, &b, &p))
        s.addCondition(" and (pneu between ? and ?)").bind(a).bind(b);
    if (!p.message.isEmpty())
        return problema(w, p);
    s.add(" group by I.coditem,i.descricao");
    out = s;
    return true;
}

// ---------------------------------------------------------------- patches billed in the ERP

// The ERP statement (its dialect) with its values; false after a message.
bool sqlFaturados(ReportWindow &w, SqlBuilder &out, const PeriodDates &periodo)
{
    SqlBuilder s(" select trim(I.coditem)coditem,trim(i.descricao)descricao,\n"
                 "   sum(qtdm1_fic) qtd,\n"
                 "   sum(qtdm1_fic*vrm1_fic)vrTot,truncate(sum(qtdm1_fic*vrm1_fic)/sum(qtdm1_fic),2) vr_unit\n"
                 " from(");
    for (int n = 1; n <= 6; ++n) {
        // the union's columns take the first member's names
        s.add(QStringLiteral(" select  manc%1_fic,  (s.qtdm%1_fic) qtdm1_fic,( s.vrm%1_fic) "
                             "vrm1_fic,s.codigo_fic,s.codcli_fic,s.no_nf,s.ser_no_nf\n"
                             " from sifichap s\n"
                             " where manc%1_fic is not null")
                  .arg(n));
        if (n < 6)
            s.add("union all");
    }
    s.add(" )X\n"
          "   inner join item   i    on I.coditem    = manc1_fic\n"
          "   inner join clientes cli on cli.codigo_cli =codcli_fic\n"
          "   inner join SIESTPRO col ON col.CODIGO_PRO = cli.promot_cli\n"
          "   inner join sinf sin on sin.codigo_nf = no_nf and ser_no_nf = sin.serie_nf\n"
          " where ( 1 = 1 )");
    FilterProblem p;
    QString a, b;
    // ERP codes are texts right-aligned in 5 with blanks.
    auto cinco = [](const QString &t) { return kavim::alinhaDireita(kavim::trim(t), 5); };
    if (filledRange(w, "edtCliIni", "edtCliFim", &a, &b))
        s.addCondition("  and ( cli.codigo_cli between ? and ? )").bindText(cinco(a)).bindText(cinco(b));
    if (filledRange(w, "edtManchaoIni", "edtManchaoFinal", &a, &b))
        s.addCondition("  and (i.coditem between ? and ?) ").bindText(cinco(a)).bindText(cinco(b));
    if (periodo.isSet())
        s.addCondition(" and ( sin.DATA_NF between ? and ? )").bindDate(periodo.ini).bindDate(periodo.fim);
    if (filledRange(w, "edtColetorIni", "edtColetorFim", &a, &b))
        s.addCondition("  and (col.codigo_pro between ? and ?) ").bindText(cinco(a)).bindText(cinco(b));
    qlonglong x = 0, y = 0;
    if (numeros(w, "edtPneuIni", "edtPneuFim", "Pneu Inicial:", "Pneu Final:", &x, &y, &p))
        s.addCondition(" and (codigo_fic between ? and ?)")
            .bindText(kavim::zerosEsquerda(7, 0, double(x)))
            .bindText(kavim::zerosEsquerda(7, 0, double(y)));
    if (!p.message.isEmpty())
        return problema(w, p);
    s.add(" group by I.coditem,i.descricao\n   order by i.coditem");
    out = s;
    return true;
}

// The statement of the billed mode, kept between building it and running it on the ERP.
class RunState : public QObject {
public:
    explicit RunState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("manchoesRun")); }
    SqlBuilder erp;
};

RunState *stateOf(ReportWindow &w)
{
    auto *s = w.findChild<RunState *>(QStringLiteral("manchoesRun"), Qt::FindDirectChildrenOnly);
    return s ? s : new RunState(&w);
}

bool buildSql(ReportWindow &w, SqlBuilder &out)
{
    FilterProblem p;
    const PeriodDates periodo = kPeriod.dates(w, &p);
    if (!p.message.isEmpty())
        return problema(w, p);
    if (modo(w) == Utilizados)
        return sqlUtilizados(w, out, periodo);
    SqlBuilder erp;
    if (!sqlFaturados(w, erp, periodo))
        return false;
    stateOf(w)->erp = erp;
    out = SqlBuilder(); // read from the ERP by afterLoad
    return true;
}

bool afterLoad(ReportWindow &w)
{
    if (modo(w) == Faturados) {
        if (!sdm1->conDBFlocal.isConnected() && !sdm1->conDBFlocal.connect())
            throw std::runtime_error(sdm1->conDBFlocal.lastError().toStdString());
        const SqlBuilder &sql = stateOf(w)->erp;
        QSqlQuery q(sdm1->conDBFlocal.database());
        q.setForwardOnly(true);
        if (!q.prepare(kavim::dbf::translateErpSql(sql.text())))
            throw std::runtime_error(q.lastError().text().toStdString());
        for (const QVariant &v : sql.values())
            q.addBindValue(v);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        loadDataset(q, w.dataset(1));
        q.finish();
        // The run's main dataset, whose rows decide between the report and the message,
        // holds the rows of the chosen mode (with the column of the hidden production page).
        w.dataset(0) = w.dataset(1);
        w.dataset(0).addColumn(QStringLiteral("QUA"), QMetaType::Double);
    } else {
        // the hidden billed page's columns, without rows
        w.dataset(1).setColumns({{QStringLiteral("coditem"), QMetaType::QString, {}},
                                 {QStringLiteral("descricao"), QMetaType::QString, {}},
                                 {QStringLiteral("qtd"), QMetaType::Double, {}},
                                 {QStringLiteral("vrTot"), QMetaType::Double, {}},
                                 {QStringLiteral("vr_unit"), QMetaType::Double, {}}});
    }
    if (w.dataset(0).isEmpty()) {
        exibeAguarde(QString(), false);
        simpleMessage(QString::fromUtf8(kSemRegistros));
        return false;
    }
    return true;
}

void variables(ReportWindow &w, report::Report &r)
{
    const PeriodDates d = kPeriod.dates(w, nullptr);
    r.setVariableText(QStringLiteral("periodo"), d.isSet() ? d.ini.toString(QStringLiteral("dd/MM/yyyy")) +
                                                                 QStringLiteral(" A ") +
                                                                 d.fim.toString(QStringLiteral("dd/MM/yyyy"))
                                                           : QString());
    r.setVariableText(QStringLiteral("tipo"),
                      modo(w) == Faturados ? QStringLiteral("/ Faturado") : QStringLiteral("por pneu"));
}

// The date labels follow the kind of patches: production dates or invoice dates.
void created(ReportWindow &w)
{
    auto *ini = w.findChild<QLabel *>(QStringLiteral("lbledtDATAINI"));
    auto *fim = w.findChild<QLabel *>(QStringLiteral("lbledtDATAFIM"));
    if (ini)
        ini->setObjectName(QStringLiteral("lbldini"));
    if (fim)
        fim->setObjectName(QStringLiteral("lbldfim"));
    auto *grupo = w.findChild<QGroupBox *>(QStringLiteral("rgRadiocxrdgrp1"));
    if (!grupo || !ini || !fim)
        return;
    auto rotula = [&w, ini, fim] {
        const bool faturados = modo(w) == Faturados;
        ini->setText(faturados ? QStringLiteral("Data da Nota Fiscal Inicial:") : QStringLiteral("Data produção Inicial:"));
        fim->setText(faturados ? QStringLiteral("Data da Nota Fiscal Final:") : QStringLiteral("Data produção Final: "));
    };
    for (QRadioButton *b : grupo->findChildren<QRadioButton *>())
        QObject::connect(b, &QRadioButton::toggled, &w, [rotula](bool on) {
            if (on)
                rotula();
        });
}

} // namespace

extern const ReportWindowDefinition relManchoesUtilizados = {
    .number = 45,
    .windowClass = "TfrmRelManchoesUtilizados",
    .caption = "Relatório de Mançhões Utilizados",
    .runButton = "btnVisualizar",
    .templates = {{":/templates/RelManchoesUtilizados.json", "frxrprtdados"}},
    .datasets = {{.name = "Dados"}, {.name = "dadosdbf", .query = "sql_dbf", .clientDataset = "cds_dbf"}},
    .focus = "edtDATAINI",
    .filters = {kPeriod,
                CodeRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .labelIni = "Cliente Inicial:",
                          .labelFim = "Cliente Final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = ""},
                ItemRange{.ini = "edtManchaoIni",
                          .fim = "edtManchaoFinal",
                          .labelIni = "Manchão Inicial:",
                          .labelFim = "Manchão Final:",
                          .condition = "",
                          .fixedLength = 5},
                CodeRange{.ini = "edtColetorIni",
                          .fim = "edtColetorFim",
                          .labelIni = "Coletador Inicial:",
                          .labelFim = "Coletador Final:",
                          .table = FiltroCodigo::SIESTPRO,
                          .condition = ""},
                CodeRange{.ini = "edtPneuIni",
                          .fim = "edtPneuFim",
                          .labelIni = "Pneu Inicial:",
                          .labelFim = "Pneu Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = ""},
                RadioOption{.name = "rgRadiocxrdgrp1", .caption = "Manchões", .items = {"Utilizados", "Faturados"}}},
    .noRecords = {kSemRegistros, NoRecordsKind::Silent},
    .waitText = "Carregando Dados.... ",
    .hooks = {.created = created,
              .buildSql = buildSql,
              .afterLoad = afterLoad,
              .variables = variables,
              .page = [](ReportWindow &w) { return modo(w) == Faturados ? 2 : 1; }},
};

} // namespace kavim::reports::materials
