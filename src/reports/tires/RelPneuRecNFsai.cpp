// Report 9: tires refused at the initial examination (last operation 140), listed by the
// outgoing invoice that returns them to their customer, with their refusal damages. Before
// every run the data module's invoice synchronisation completes the refused tires that still
// lack their invoice number or date from the ERP (restricted by the tire and customer ranges).

#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/tires/TireFilters.h"
#include "shareddata/SincronizaNFsaida.h"
#include "shareddata/Tsdm1.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kavim::reports::tires {

using namespace kavim::reportwindow;

namespace {

// The damage text column by OP_PARAM.ORIG_DESC_DANO_LAUDO (0 DESC_DANO, 1 DESC_DANO2).
const char *const kBaseSql[2] = {
    "select p.cod_pneu,p.NO_NF,p.numpneu,(c.codigo_cli||' - '||c.nome_cli)cliente,\n"
    " m.desc_medida,p.numrecape,p.dtpro_fic,c.codigo_cli,(n.cod_nucleo||' - '||n.descricao)nucleo,\n"
    " ( d1.cod_dano|| iif(d2.cod_dano is not null,' , '||d2.cod_dano,'') )codDano,\n"
    " ( d1.DESC_DANO|| iif(d2.cod_dano is not null,' , '||d2.DESC_DANO,'') )descDano\n",
    "select p.cod_pneu,p.NO_NF,p.numpneu,(c.codigo_cli||' - '||c.nome_cli)cliente,\n"
    " m.desc_medida,p.numrecape,p.dtpro_fic,c.codigo_cli,(n.cod_nucleo||' - '||n.descricao)nucleo,\n"
    " ( d1.cod_dano|| iif(d2.cod_dano is not null,' , '||d2.cod_dano,'') )codDano,\n"
    " ( d1.DESC_DANO2|| iif(d2.cod_dano is not null,' , '||d2.DESC_DANO2,'') )descDano\n"};

// Only tires whose last operation is 140, that already have an invoice number, and that have a
// refusal row with a first damage reach the report. The second damage is optional, through the
// left join.
const char *const kFromSql = " from op_cadpneu p\n"
                             " inner join op_entpneu e on p.cod_entrada = e.cod_entrada\n"
                             " inner join clientes c on e.cod_cli = c.codigo_cli\n"
                             " inner join op_medida m on p.cod_medida = m.cod_medida\n"
                             " inner join op_recexamini r on p.cod_pneu = r.cod_pneu\n"
                             " inner join op_dano d1 on r.cod_recusa1 = d1.cod_dano\n"
                             " left join op_dano d2 on r.cod_recusa2 = d2.cod_dano\n"
                             " inner join nucleos n on n.cod_nucleo = p.cod_nucleo\n"
                             " where p.operacao=140 and p.NO_NF is not null";

// The filters in the order of the window; their conditions go in the order below.
enum Filtro { Pneu, NotaSaida, Periodo, Cliente, Nucleo };
// Entries are positions in .filters, which follow the window's order (Filtro). Conditions and
// their bound values are appended in this array's order instead. The rgOrder radio, at position 5,
// is not a filter here.
constexpr Filtro kOrdemCondicoes[] = {Pneu, Nucleo, Cliente, NotaSaida, Periodo};

// Reads the first OP_PARAM row on every call: 1 selects DESC_DANO2, and any other value, or no
// row, selects DESC_DANO. Without sdm1 it returns 0. A failed query throws. The result indexes
// kBaseSql, so it is only ever 0 or 1.
int colunaDano()
{
    if (!sdm1)
        return 0;
    QSqlQuery q(sdm1->conLocal);
    if (!q.exec(QStringLiteral("SELECT ORIG_DESC_DANO_LAUDO FROM OP_PARAM")))
        throw errors::DatabaseError(q.lastError());
    return q.next() && q.value(0).toInt() == 1 ? 1 : 0;
}

bool montaSql(ReportWindow &w, SqlBuilder &sql)
{
    // The column choice is re-read for each run, so a parameter change takes effect on the next
    // run.
    SqlBuilder s(QString::fromUtf8(kBaseSql[colunaDano()]));
    s.add(kFromSql);
    FilterProblem problema;
    // Stops at the first invalid filter; nothing after it, the synchronisation included, runs.
    for (Filtro f : kOrdemCondicoes) {
        if (!w.definition().filters[size_t(f)].addCondition(w, s, problema)) {
            exibeMensagem(problema.message, tmAviso, QMessageBox::Ok);
            if (auto *c = w.findChild<QWidget *>(problema.control))
                c->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // Index 1 ("por Cliente") sorts by customer first; any other index, none included, sorts by
    // invoice.
    s.add(w.radioIndex("rgOrder") == 1 ? " order by c.codigo_cli,p.NO_NF,P.COD_PNEU "
                                       : " order by p.NO_NF,c.codigo_cli,P.COD_PNEU ");
    // The values are sound: complete the refused tires' invoices before the report reads them.
    if (sdm1)
        shareddata::SincronizaNFsaida(w.text("edtCodPini"), w.text("edtCodPFim"), w.text("edtCodCliIni"),
                                      w.text("edtCodCliFim"), w.text("edtNFsaiIni"), w.text("edtNFsaiFim"),
                                      w.text("edtDtIni"), w.text("edtDtFim"));
    // The synchronisation runs before this query is handed over, so the invoices it completes are
    // visible when the report loads. It receives the raw edit texts, blanks included.
    sql = s;
    return true;
}

} // namespace

// montaSql indexes .filters through Filtro and kOrdemCondicoes, so the first five entries must
// keep this order. The period starts on the current month with no exit checks. The invoice range's
// button only shows "Não implementado ...".
extern const ReportWindowDefinition relPneuRecNFsai = {
    .number = 9,
    .windowClass = "TfrmRelPneuRecNFsai",
    .caption = "Relatório de Pneus Recusados p/ NF de Saída",
    .runButton = "btn1",
    .templates = {{":/templates/RelPneuRecNFsai.json", "frxReport1"}},
    .datasets = {{.name = "Pneu", .query = "SQLpneuNf", .clientDataset = "cds1"},
                 {.name = "empresa", .query = "ibqEmpresa", .clientDataset = "cdsEmpresa"}},
    .focus = "edtCodPini",
    .filters = {TireRange{.ini = "edtCodPini",
                          .fim = "edtCodPFim",
                          .group = "Filtro Cód. Pneu:",
                          .condition = " and p.cod_pneu between (?) and (?) ",
                          .lookup = "OP_CADPNEU"},
                TireRange{.ini = "edtNFsaiIni",
                          .fim = "edtNFsaiFim",
                          .group = "Filtro NF Saída:",
                          .condition = " and p.NO_NF between (?) and (?) ",
                          .lookup = TireRange::kNotImplemented},
                OptionalPeriod{.ini = "edtDtIni",
                               .fim = "edtDtFim",
                               .group = "Filtro Período:",
                               .condition = " and p.dtpro_fic between (?) and (?) ",
                               .currentMonth = true,
                               .checks = false},
                TireRange{.ini = "edtCodCliIni",
                          .fim = "edtCodCliFim",
                          .group = "Filtro Cód. Cliente:",
                          .condition = " and c.codigo_cli between (?) and (?) ",
                          .lookup = "CLIENTES",
                          .form = CodeForm::Customer},
                CodeRange{.ini = "edtNucIni",
                          .fim = "edtNucFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.cod_nucleo  between (?) and (?) ",
                          .group = "Filtro de Núcleo:"},
                RadioOption{.name = "rgOrder", .caption = "Tipo de Ordenação:", .items = {"por NF", "por Cliente"}}},
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::StandardWarning},
    .companyVariable = false,
    .minimumWidth = 560,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); },
              .buildSql = montaSql,
              .afterLoad =
                  [](ReportWindow &w) {
                      // The company name is loaded only when the tire query returned rows.
                      if (!w.dataset(0).isEmpty())
                          w.load(SqlBuilder(QStringLiteral("select empresa from dadossis")), 1);
                      return true;
                  },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // Because optional is false, blank date edits still give "start a end", e.g.
                      // " a " when both are empty.
                      r.setVariableText(QStringLiteral("periodo"),
                                        periodText(w.text("edtDtIni"), w.text("edtDtFim"), false));
                  }},
};

} // namespace kavim::reports::tires
