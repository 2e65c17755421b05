// Report 38: the material used per tire that left production: the tread weight (tread weight
// per unit of perimeter times the buffed perimeter), its cost from the cost table valid on the
// final examination's date, the customer's table price, and the sale price billed in the ERP,
// completed from the ERP's billed tire cards. With both dates filled, only the tires whose
// invoice falls in the period stay.
//
// The tread of a tire is the one of its latest buffing up to its current rework pass: a tire
// buffed again in a rework pass is listed once, with the tread it left with (joined by tire
// alone, each buffing of each pass made a row of its own and the tire was counted twice).

#include "framework/messages/Messages.h"
#include "framework/messages/WaitWindow.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/SqlDialect.h"
#include "platform/report/Report.h"
#include "reports/materials/MaterialFilters.h"
#include "reports/production/ProductionFilters.h"
#include "reports/production/relUtil.h"
#include "shareddata/Tsdm1.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace kavim::reports::materials {

using namespace kavim::reportwindow;
using production::PeriodDates;
using production::PeriodIfSet;

namespace {

const char *const kBaseSql =
    " select\n"
    "     p.cod_pneu, --pneu\n"
    "     (p.cod_medida||' - '||m.desc_medida)medida,\n"
    "     pm.cod_premold,\n"
    "     pm.desc_premold,\n"
    "     e.cod_cli,\n"
    "     c.nome_cli,\n"
    "     c.cidade_cli,\n"
    "     colet.codigo_pro,\n"
    "     colet.nome_pro,\n"
    "     (pro.cod_processo||' - '||pro.desc_processo)processo,\n"
    "     e.dtentrada,--data entrada\n"
    "     (iif(rec.cod_pneu is null, exf.data,rec.data))dataSai,\n"
    "     (iif(r.cod_raspa is not null, trunc((pm.pesobanda*r.perimetro),2),null))peso,\n"
    "      'preço venda'PrecoV,\n"
    "      trunc((ci.vr_custo*trunc((pm.pesobanda*r.perimetro),2)),2)precoBanda,\n"
    "      iif(tabp.preco_novo is null,0,tabp.preco_novo) precoTab,\n"
    "      emp.empresa\n"
    " from op_cadpneu p\n"
    " inner join op_medida m on m.cod_medida=p.cod_medida\n"
    " inner join op_entpneu e on e.cod_entrada=p.cod_entrada\n"
    " inner join clientes c on c.codigo_cli=e.cod_cli\n"
    " inner join siestpro colet on colet.codigo_pro=e.cod_repre\n"
    " inner join op_processo pro on pro.cod_processo=p.cod_processo\n"
    " left join op_recexamini rec on rec.cod_pneu=p.cod_pneu and rec.reprocesso=p.reprocesso\n"
    " left join op_examfim exF on exF.cod_pneu=p.cod_pneu and exF.reprocesso=p.reprocesso\n"
    " inner join op_premold pm on pm.cod_premold=p.cod_premold\n"
    " inner join op_raspa r on r.cod_pneu=p.cod_pneu and r.reprocesso=(select max(r2.reprocesso) from op_raspa r2\n"
    "                          where r2.cod_pneu=p.cod_pneu and r2.reprocesso<=p.reprocesso)\n"
    " inner join item     i on coditem=pm.cod_prod\n"
    " left join op_cust_prod ci on i.tab_cust=ci.cod_cus and (exF.DATA BETWEEN ci.data_ini and CI.data_FIM)\n"
    " left join sitpcf tabP on tabp.codcad_tp=c.codtab_cli and tabp.cod_med=m.cod_medida and tabp.cod_des = "
    "p.cod_desenho\n"
    " inner join dadossis emp on 1=1\n"
    " where p.exp_sai='S'";

// The ERP's billed tire cards: the product invoice (not cancelled) of each card.
const char *const kErpSql = "SELECT CODIGO_FIC,NO_NF,VRRECA_FIC,DATA_NF\n"
                            "FROM SIFICHAP P\n"
                            "INNER JOIN SINF S ON P.NO_NF=S.CODIGO_NF AND S.CODCLI_NF=P.CODCLI_FIC and S.NF_CAN<>'S'\n"
                            "                            and s.serie_nf = p.ser_no_nf and p.no_nf is not null\n"
                            "order by codigo_fic";

const char *const kErrorText = "Alguns dos valores nos cadastros dos pré-moldados,\n"
                               "ou valores lançados no perimetro dos pneus podem\n"
                               "estar fora do valor aceitavel, favor verificá-los!\n"
                               "Erro: ";

const PlainPeriod kPeriod{{.ini = "edtDtIni",
                           .fim = "edtDtFim",
                           .labelIni = "Filtro de Data de Saída:",
                           .labelFim = "Data de Saída final:",
                           .condition = nullptr}};

int layout(const ReportWindow &w)
{
    return w.radioIndex("gRadio1") == 1 ? 1 : 0;
}

QSqlDatabase erpDatabase()
{
    if (!sdm1->conDBFlocal.isConnected() && !sdm1->conDBFlocal.connect())
        throw relUtil::Erro(sdm1->conDBFlocal.lastError());
    return sdm1->conDBFlocal.database();
}

// Completes every row from the ERP's billed cards and keeps, with both dates filled, only the
// rows invoiced in the period.
void completeFromErp(ReportWindow &w)
{
    report::ClientDataset &d = w.dataset(0);
    d.addColumn(QStringLiteral("nfSai"), QMetaType::QString);
    d.addColumn(QStringLiteral("vrVenda"), QMetaType::Double);
    d.addColumn(QStringLiteral("dataNfSai"), QMetaType::QDate);
    if (d.isEmpty())
        return;
    QSqlQuery erp(erpDatabase());
    erp.setForwardOnly(true);
    if (!erp.exec(kavim::dbf::translateErpSql(QString::fromUtf8(kErpSql))))
        throw relUtil::Erro(erp.lastError().text());
    relUtil::cruzaComFaturados(d, erp, false, 7, u'Z', {QStringLiteral("NO_NF"), QStringLiteral("VRRECA_FIC"),
                                                        QStringLiteral("DATA_NF")},
                               {QStringLiteral("nfSai"), QStringLiteral("vrVenda"), QStringLiteral("dataNfSai")},
                               QStringLiteral("CODIGO_FIC"), QStringLiteral("COD_PNEU"));
    erp.finish();

    // The sale price as a number (the ERP gives its text), and the period.
    const PeriodDates period = kPeriod.dates(w, nullptr);
    std::vector<bool> keep(size_t(d.rowCount()), true);
    bool dropped = false;
    for (d.first(); !d.eof(); d.next()) {
        const QVariant venda = d.field(QStringLiteral("vrVenda"));
        if (!venda.isNull() && venda.typeId() != QMetaType::Double) {
            bool ok = false;
            const double v = venda.toString().toDouble(&ok);
            if (!ok)
                throw relUtil::Erro(QStringLiteral("Valor de venda inválido na ficha do pneu %1: \"%2\"")
                                        .arg(d.field(QStringLiteral("COD_PNEU")).toString(), venda.toString()));
            d.setField(QStringLiteral("vrVenda"), v);
        }
        if (period.isSet()) {
            const QDate nf = d.field(QStringLiteral("dataNfSai")).toDate();
            if (!nf.isValid() || nf < period.ini || nf > period.fim) {
                keep[size_t(d.recNo())] = false;
                dropped = true;
            }
        }
        if (d.recNo() % 256 == 255)
            QCoreApplication::processEvents(); // the window stays painted during a long walk
    }
    if (dropped)
        d.keepRows(keep);
    d.first();
}

bool afterLoad(ReportWindow &w)
{
    completeFromErp(w);
    return true;
}

// Any error while the rows are read and completed (a tread weight or perimeter whose product
// does not fit, an ERP file that cannot be read) ends the run with this message.
void loadFailed(ReportWindow &, const QString &error)
{
    exibeAguarde(QString(), false);
    TfrmMensagemQEL::Mensagem(QString::fromUtf8(kErrorText) + error, 1);
}

void variables(ReportWindow &w, report::Report &r)
{
    const QString ini = w.text(kPeriod.period.ini).trimmed(), fim = w.text(kPeriod.period.fim).trimmed();
    r.setVariableText(QStringLiteral("periodo"),
                      !ini.isEmpty() && !fim.isEmpty() ? ini + QStringLiteral(" a ") + fim : QString());
}

} // namespace

// The customer and collector codes are texts that the database compares as numbers with the
// typed code; the other codes are numbers.
extern const ReportWindowDefinition relCustMatUtil = {
    .number = 38,
    .windowClass = "TfrmRelCustMatUtil",
    .caption = "Relatório de Custo do Material Utilizado por Pneu",
    .runButton = "btnVisualizar",
    .templates = {{":/templates/RelCustMatUtil.json", "frxLaser"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtCliIni",
    .filters = {CodeRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .labelIni = "Filtro de Cliente:",
                          .labelFim = "Cliente final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = " and c.codigo_cli between (cast(? as bigint)) and (cast(? as bigint))"},
                CodeRange{.ini = "edtPneuIni",
                          .fim = "edtPneuFim",
                          .labelIni = "Filtro de Pneu:",
                          .labelFim = "Pneu final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = " and p.cod_pneu between (?) and (?)"},
                CodeRange{.ini = "edtColetIni",
                          .fim = "edtColetFim",
                          .labelIni = "Filtro de Coletador:",
                          .labelFim = "Coletador final:",
                          .table = FiltroCodigo::SIESTPRO,
                          .condition = " and colet.codigo_pro between (cast(? as bigint)) and (cast(? as bigint))"},
                CodeRange{.ini = "edtMedIni",
                          .fim = "edtMedFim",
                          .labelIni = "Filtro de Medida:",
                          .labelFim = "Medida final:",
                          .table = FiltroCodigo::OP_MEDIDA,
                          .condition = " and m.cod_medida between (?) and (?)"},
                CodeRange{.ini = "edtBandIni",
                          .fim = "edtBandFim",
                          .labelIni = "Filtro de Banda:",
                          .labelFim = "Banda final:",
                          .table = FiltroCodigo::OP_PREMOLD,
                          .condition = "  AND PM.cod_premold BETWEEN (?) AND (?)"},
                CodeRange{.ini = "edtProcIni",
                          .fim = "edtProcFim",
                          .labelIni = "Filtro de Processo:",
                          .labelFim = "Processo final:",
                          .table = FiltroCodigo::OP_PROCESSO,
                          .condition = " AND PRO.cod_processo BETWEEN (?) AND (?)"},
                TextEquals{.name = "edtCidade",
                           .label = "Filtro de Cidade:",
                           .condition = " and upper(c.cidade_cli)=upper(?) "},
                CodeRange{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Núcleo:",
                          .labelFim = "Núcleo final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.COD_NUCLEO between (?)and(?) "},
                kPeriod,
                // the order of the rows follows the layout: per customer, or per tread and customer
                RadioOption{.name = "gRadio1",
                            .caption = "Tipo de Relatório:",
                            .items = {"Analítico", "Sintético"},
                            .conditions = {" order by e.cod_cli,p.cod_pneu",
                                           " order by pm.cod_premold,e.cod_cli,p.cod_pneu"}}},
    .baseSql = kBaseSql,
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .waitText = "Processando Relatório!",
    .minimumWidth = 560,
    .hooks = {.afterLoad = afterLoad,
              .variables = variables,
              .page = [](ReportWindow &w) { return layout(w) + 1; },
              .loadFailed = loadFailed},
};

} // namespace kavim::reports::materials
