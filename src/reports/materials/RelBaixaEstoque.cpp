// Report 14: the stock consumption per item, either the write-offs the plant recorded
// (op_movimcf, optionally only the effective or only the pending ones) or the consumption
// computed from the operations: the tread weight at the covering, the accessory named at the
// covering, the bonding gum and the applied patches (counted on their stock product), each
// costed at the unit cost valid on its date.
//
// Readings that differ from the plant's first text, which gave plainly wrong results:
//   - a covering and a bonding-gum record take the perimeter of the buffing of their own rework
//     pass (the latest buffing up to it); joined by tire alone, a reworked tire's consumption
//     was counted once per buffing and pass;
//   - the computed consumption's CUSTMEDIO is the unit cost (its cost, each row's cost kept
//     to four decimals, divided by its quantity),
//     so that the report's cost, CUSTMEDIO times the quantity, is the cost of the rows; the
//     average cost per row times the whole quantity multiplied the cost by the quantity again.

#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/materials/MaterialFilters.h"
#include "reports/production/ProductionFilters.h"
#include "shareddata/Tsdm1.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QSqlQuery>

namespace kavim::reports::materials {

using namespace kavim::reportwindow;
using production::PeriodDates;
using production::PeriodIfSet;

namespace {

enum Origem { Realizada = 0, Prevista = 1 };

const char *const kRealizada = " SELECT CODITEM,DESCRICAO, M.CUSTMEDIO,COUNT(M.Cod_pneu)NROPNEUS,SUM(M.qtd)QTDE,unidade\n"
                               " FROM op_movimcf  M\n"
                               " INNER JOIN ITEM I ON CODITEM=CODITEM_MOV\n"
                               " INNER JOIN OP_CADPNEU PP ON PP.COD_PNEU = M.COD_PNEU\n"
                               " WHERE 1=1";

// The buffing of a record's rework pass: the latest one up to the record's pass.
#define KAVIM_RASPA_DO_PASSE(tabela)                                                                                   \
    "      INNER JOIN op_raspa   R  ON R.cod_pneu=C.cod_pneu and R.reprocesso=(select max(r2.reprocesso) from "         \
    "op_raspa r2\n"                                                                                                    \
    "                                  where r2.cod_pneu=C.cod_pneu and r2.reprocesso<=C.reprocesso)\n"

const char *const kPrevista =
    "  select CODITEM,DESCRICAO,\n"
    "   cast(sum(cast(qtde * VR_CUSTO as numeric(18,4))) as double precision) / nullif(sum(qtde), 0)  CUSTMEDIO,\n"
    "   COUNT(X.Cod_pneu)NROPNEUS,"
    "SUM(qtde)QTDE,sum(perimetro)perimetro,pesobanda,unidade\n"
    "  from (\n"
    "      SELECT C.COD_PNEU,C.DATA,P.COD_PROD, ( (pesobanda*PERIMETRO)) QTDE,perimetro,pesobanda\n"
    "      FROM op_cobertura C\n" KAVIM_RASPA_DO_PASSE(op_cobertura)
    "      INNER JOIN OP_PREMOLD P  ON R.COD_PREMOLD=P.cod_premold\n"
    "      where  1=1\n"
    " and pesobanda<99999\n"
    "      union all\n"
    "      SELECT C.COD_PNEU,C.DATA,a.COD_ITEM, ( (PESOMETRO*PERIMETRO)) QTDE,perimetro,PESOMETRO\n"
    "      FROM op_cobertura C\n" KAVIM_RASPA_DO_PASSE(op_cobertura)
    "      INNER JOIN op_acessorios  a  on a.cod_aces = c.cod_ligacao\n"
    "      where  1=1\n"
    "      union all\n"
    "      SELECT C.COD_PNEU,C.DATA,a.COD_ITEM, ( (PESOMETRO*PERIMETRO/1000)) QTDE,perimetro,PESOMETRO\n"
    "      FROM OP_APLIC_LIG C\n" KAVIM_RASPA_DO_PASSE(op_aplic_lig)
    "      INNER JOIN op_acessorios  a  on a.cod_aces = c.cod_ligacao\n"
    "      where  1=1\n"
    "      union  all\n"
    "      select cod_pneu,data,prodag_itm,qtd_manc1,0 perim,0 pesoban from (\n"
    "         select cod_pneu,data, cod_manc1,qtd_manc1\n"
    "         from op_aplimanc\n"
    "         union all\n"
    "         select cod_pneu,data, cod_manc2,qtd_manc2\n"
    "         from op_aplimanc\n"
    "         where cod_manc2 is not null\n"
    "         union all\n"
    "         select cod_pneu,data, cod_manc3,qtd_manc3\n"
    "         from op_aplimanc\n"
    "         where cod_manc3 is not null\n"
    "         union all\n"
    "         select cod_pneu,data, cod_manc4,qtd_manc4\n"
    "         from op_aplimanc\n"
    "         where cod_manc4 is not null\n"
    "         union all\n"
    "         select cod_pneu,data, cod_manc5,qtd_manc5\n"
    "         from op_aplimanc\n"
    "         where cod_manc5 is not null  ) w\n"
    "      inner join item i1 on cod_manc1=i1.coditem and prodag_itm is not null\n"
    "     WHERE 1=1\n"
    "      ) x\n"
    "  inner join item i on coditem =cod_prod\n"
    "  INNER JOIN OP_CADPNEU PP ON PP.COD_PNEU =X.COD_PNEU\n"
    " left join op_cust_prod ci on ci.COD_CUS=i.TAB_CUST and (DATA BETWEEN ci.data_ini and data_FIM)\n"
    " WHERE 1=1";
#undef KAVIM_RASPA_DO_PASSE

const PeriodIfSet kPeriod{.ini = "edtDataIni",
                          .fim = "edtDataFim",
                          .labelIni = "Data Inicial:",
                          .labelFim = "Data Final:",
                          .condition = nullptr};

// "Origem" is offered only where the plant records its stock write-offs; elsewhere the
// consumption is always computed.
bool baixaEstoque()
{
    QSqlQuery q(sdm1->conLocal);
    return q.exec(QStringLiteral(" SELECT BAIXA_ESTOQ FROM OP_PARAM ")) && q.next() &&
           q.value(0).toString() == QLatin1String("S");
}

Origem origem(const ReportWindow &w)
{
    const auto *g = w.findChild<QGroupBox *>(QStringLiteral("radioOrigem"));
    if (g && g->isHidden())
        return Prevista;
    return w.radioIndex("radioOrigem") == 0 ? Realizada : Prevista;
}

bool problema(ReportWindow &w, const FilterProblem &p)
{
    exibeMensagem(p.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(p.control))
        c->setFocus(Qt::OtherFocusReason);
    return false;
}

bool buildSql(ReportWindow &w, SqlBuilder &out)
{
    FilterProblem p;
    const PeriodDates periodo = kPeriod.dates(w, &p);
    if (!p.message.isEmpty())
        return problema(w, p);
    const Origem o = origem(w);
    SqlBuilder s(o == Realizada ? kRealizada : kPrevista);
    if (periodo.isSet())
        s.addCondition(o == Realizada ? " and data BETWEEN ? AND ?\n" : " and data BETWEEN ? AND ?")
            .bindDate(periodo.ini)
            .bindDate(periodo.fim);
    qlonglong a = 0, b = 0;
    if (production::numberRange(w, "edtPneuIni", "edtPneuFim", "Pneu Ini:", "Pneu Fim:", &a, &b, &p))
        s.addCondition(o == Realizada ? " and m.cod_pneu between ? and ?" : " and X.cod_pneu between ? and ?")
            .bind(a)
            .bind(b);
    if (!p.message.isEmpty())
        return problema(w, p);
    QString ia, ib;
    if (!w.text("edtITMIni").trimmed().isEmpty() && !w.text("edtITMFim").trimmed().isEmpty())
        s.addCondition(" and CODITEM between ? and ?").bindText(w.text("edtITMIni")).bindText(w.text("edtITMFim"));
    if (production::numberRange(w, "edtnucleoIni", "edtnucleoFim", "Núcleo Inicial:", "Núcleo Final:", &a, &b, &p))
        s.addCondition(" and PP.COD_NUCLEO between ? and ?").bind(a).bind(b);
    if (!p.message.isEmpty())
        return problema(w, p);
    if (o == Realizada) {
        const int mostra = w.radioIndex("radioMostraBaixa");
        if (mostra == 1)
            s.addCondition(" and EFETUADO ='S' ");
        else if (mostra == 2)
            s.addCondition(" and EFETUADO ='N' ");
        s.add(" GROUP BY CODITEM,DESCRICAO, M.CUSTMEDIO ,UNIDADE");
    } else {
        s.add(" GROUP BY CODITEM,DESCRICAO, pesobanda,UNIDADE");
    }
    out = s;
    return true;
}

// The recorded write-offs have no perimeter nor weight per unit: the detailed page shows them
// empty.
bool afterLoad(ReportWindow &w)
{
    report::ClientDataset &d = w.dataset(0);
    for (const char *column : {"PERIMETRO", "PESOBANDA"})
        if (d.columnIndex(QLatin1String(column)) < 0)
            d.addColumn(QLatin1String(column), QMetaType::Double);
    return true;
}

void created(ReportWindow &w)
{
    auto *origemBox = w.findChild<QGroupBox *>(QStringLiteral("radioOrigem"));
    auto *mostra = w.findChild<QGroupBox *>(QStringLiteral("radioMostraBaixa"));
    if (!origemBox || !mostra)
        return;
    if (!sdm1 || !baixaEstoque()) {
        origemBox->hide();
        mostra->hide();
        return;
    }
    auto atualiza = [&w, mostra] { mostra->setEnabled(w.radioIndex("radioOrigem") == Realizada); };
    for (QRadioButton *b : origemBox->findChildren<QRadioButton *>())
        QObject::connect(b, &QRadioButton::toggled, &w, atualiza);
    atualiza();
}

void variables(ReportWindow &w, report::Report &r)
{
    r.setVariableText(QStringLiteral("Periodo"), w.text(kPeriod.ini) + QStringLiteral(" até ") + w.text(kPeriod.fim));
    r.setVariableText(QStringLiteral("Empresa"), sdm1 ? sdm1->VGB_NomeEmpresa : QString());
}

} // namespace

extern const ReportWindowDefinition relBaixaEstoque = {
    .number = 14,
    .windowClass = "TfrmRelBaixaEstoque",
    .caption = "Relatório de Baixa de Estoque",
    .runButton = "btnVisualizar",
    .templates = {{":/templates/RelBaixaEstoque.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtDataIni",
    .filters = {kPeriod,
                CodeRange{.ini = "edtPneuIni",
                          .fim = "edtPneuFim",
                          .labelIni = "Pneu Ini:",
                          .labelFim = "Pneu Fim:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = ""},
                CodeRange{.ini = "edtnucleoIni",
                          .fim = "edtnucleoFim",
                          .labelIni = "Núcleo Inicial:",
                          .labelFim = "Núcleo Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = ""},
                ItemRange{.ini = "edtITMIni",
                          .fim = "edtITMFim",
                          .labelIni = "Cód. Item Inicial:",
                          .labelFim = "Cód. Item Final:",
                          .condition = ""},
                RadioOption{.name = "radioOrigem",
                            .caption = "Origem",
                            .items = {"Baixa Realizada", "Baixa Prevista"},
                            .selected = 1},
                RadioOption{.name = "radioMostraBaixa",
                            .caption = "Mostrar Baixas :  (obs baixas são efetivadas após emissão de NF)",
                            .items = {"Todas as Baixas", "Baixas Efetivadas", "Baixa Pendente"}},
                RadioOption{.name = "radioModeloRelatorio",
                            .caption = "Tipo Relatório",
                            .items = {"Simplificado", "Detalhado"}}},
    .noRecords = {"Nenhum Registro Encontrado!", NoRecordsKind::StandardWarning},
    .companyVariable = false,
    .hooks = {.created = created,
              .buildSql = buildSql,
              .afterLoad = afterLoad,
              .variables = variables,
              .page = [](ReportWindow &w) { return w.radioIndex("radioModeloRelatorio") == 1 ? 2 : 1; }},
};

} // namespace kavim::reports::materials
