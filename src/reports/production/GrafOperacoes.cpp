// Report 41: the operations chart. The initial examinations and buffings of a fixed period
// (February 2012) per operator and day, drawn by the report engine's chart as a pie or as bars.
// The window has no filter: the same data on every run, whatever the current date. Its three
// datasets (per operator and day, per operator and operation, per operator) are read at each
// run; the template's first page charts the first one.

#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"

#include <QVBoxLayout>

namespace kavim::reports::production {

using namespace kavim::reportwindow;

namespace {

// The union the three datasets wrap: the operator's records of each operation per day.
const char *const kUniao = "select\n"
                           "    ei.cod_usuario,\n"
                           "    ei.nome_usuario,\n"
                           "    ei.data,\n"
                           "    count(ei.cod_usuario)qtde,\n"
                           "    ei.cod_operacao oper\n"
                           "from op_examini eI\n"
                           "group by ei.cod_usuario, ei.nome_usuario,ei.data,oper\n"
                           "union all\n"
                           "select\n"
                           "    ei.cod_usuario,\n"
                           "    ei.nome_usuario,\n"
                           "    ei.data,\n"
                           "    count(ei.cod_usuario)qtde,\n"
                           "    ei.cod_operacao oper\n"
                           "from op_raspa eI\n"
                           "group by ei.cod_usuario, ei.nome_usuario,ei.data,oper\n"
                           ") a\n"
                           "where data between '01.02.2012' and '01.03.2012'\n"
                           "group by\n";

QString consulta(const char *colunas, const char *agrupamento)
{
    return QString::fromLatin1(colunas) + QStringLiteral("from\n(\n") + QString::fromLatin1(kUniao) +
           QString::fromLatin1(agrupamento);
}

// Per operator, operation and day.
QString sqlGraf1()
{
    return consulta("select\n    cod_usuario,\n    nome_usuario,\n    data,\n    qtde,\n    oper\n",
                    "    cod_usuario,\n    nome_usuario,\n    oper,\n    data,\n    qtde");
}
// Per operator and operation.
QString sqlGraf2()
{
    return consulta("select\n    cod_usuario,\n    nome_usuario,\n    sum(qtde) qtde,\n    oper\n",
                    "    cod_usuario,\n    nome_usuario,\n    oper");
}
// Per operator.
QString sqlGraf3()
{
    return consulta("select\n    cod_usuario,\n    nome_usuario,\n    sum(qtde) qtde\n", "    cod_usuario,\n    nome_usuario");
}

const RadioOption kTipo{.name = "gRadio1", .caption = "gRadio1", .items = {"Pizza", "Barras"}, .horizontal = true};

} // namespace

extern const ReportWindowDefinition grafOperacoes = {
    .number = 41,
    .windowClass = "TfrmGrafOperacoes",
    .caption = "frmGrafOperacoes",
    .templates = {{":/templates/GrafOperacoes.json", "frxReport1"}},
    .datasets = {{.name = "Graf1", .query = "sqlGraf1", .clientDataset = "cdsGraf1"},
                 {.name = "Graf2", .query = "sqlGraf2", .clientDataset = "cdsGraf2"},
                 {.name = "Graf3", .query = "sqlGraf3", .clientDataset = "cdsGraf3"}},
    .focus = "gRadio1_0",
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .minimumWidth = 320,
    .hooks = {// The chart kind is no filter of the data: a radio group of its own below.
              .layout = [](ReportWindow &w, QBoxLayout &root) {
                  auto *box = qobject_cast<QVBoxLayout *>(&root);
                  FilterForm form(&w, box);
                  kTipo.create(form);
              },
              .buildSql =
                  [](ReportWindow &, SqlBuilder &sql) {
                      sql = SqlBuilder(sqlGraf1());
                      return true;
                  },
              .afterLoad =
                  [](ReportWindow &w) {
                      w.load(SqlBuilder(sqlGraf2()), 1);
                      w.load(SqlBuilder(sqlGraf3()), 2);
                      return true;
                  },
              // "Pizza" draws the chart's first series, "Barras" its second.
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      const bool pizza = w.radioIndex(kTipo.name) != 1;
                      r.setChartSeriesActive(QStringLiteral("Chart1"), 0, pizza);
                      r.setChartSeriesActive(QStringLiteral("Chart1"), 1, !pizza);
                  }},
};

} // namespace kavim::reports::production
