// Report 43: the validity periods of the production cost tables, per cost table and item, that
// overlap a chosen period. The period is applied to the loaded rows, not in the SQL: a
// validity is kept when it overlaps the period, both ends included; one whose end date is
// not set counts as ended before any period and is left out.
//
// The product filter follows the system's product code type (numeric or alphanumeric codes;
// no code filter for any other type); product and group codes compare as text.

#include "framework/filters/FilterFields.h"
#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"

#include <vector>

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

namespace {

enum Filter { PeriodFilter = 0, ProductFilter = 1, GroupFilter = 2 };

// The period's two dates, or a message naming the date that is not one.
bool period(ReportWindow &w, QDate *ini, QDate *fim)
{
    const auto *range = w.definition().filters[PeriodFilter].as<DateRange>();
    const char *names[2] = {range->ini, range->fim};
    const char *labels[2] = {range->labelIni, range->labelFim};
    QDate *dates[2] = {ini, fim};
    for (int k = 0; k < 2; ++k) {
        *dates[k] = QDate::fromString(w.text(names[k]).trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!dates[k]->isValid()) {
            exibeMensagem(QStringLiteral("Informe uma data válida em %1!").arg(labelWithoutColon(labels[k])), tmAviso,
                          QMessageBox::Ok);
            if (auto *e = w.dateEdit(names[k]))
                e->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

// Base text, product and group ranges, order; the period is applied after loading.
bool buildSql(ReportWindow &w, SqlBuilder &sql)
{
    QDate ini, fim;
    if (!period(w, &ini, &fim))
        return false;
    sql.add(QString::fromUtf8(w.definition().baseSql));
    FilterProblem problem;
    for (Filter f : {ProductFilter, GroupFilter}) {
        if (!w.definition().filters[size_t(f)].addCondition(w, sql, problem)) {
            exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
            if (auto *c = w.findChild<QWidget *>(problem.control))
                c->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    sql.add(QString::fromUtf8(w.definition().closingSql));
    return true;
}

// Keeps the validities that overlap the period (only the loaded rows change).
bool keepOverlapping(ReportWindow &w)
{
    QDate ini, fim;
    if (!period(w, &ini, &fim))
        return false;
    report::ClientDataset &ds = w.dataset();
    const int colIni = ds.columnIndex(QStringLiteral("DATA_INI"));
    const int colFim = ds.columnIndex(QStringLiteral("DATA_FIM"));
    std::vector<bool> keep(size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QDate start = ds.value(r, colIni).toDate();
        const QDate end = ds.value(r, colFim).toDate(); // not set: invalid, before any period
        keep[size_t(r)] = end.isValid() && end >= ini && !(start.isValid() && start > fim);
    }
    ds.keepRows(keep);
    ds.first();
    return true;
}

void variables(ReportWindow &w, report::Report &r)
{
    const auto *range = w.definition().filters[PeriodFilter].as<DateRange>();
    r.setVariableText(QStringLiteral("periodo"), w.text(range->ini) + QStringLiteral(" ate ") + w.text(range->fim));
}

} // namespace

extern const ReportWindowDefinition relCadVigenciaPreco = {
    .number = 43,
    .windowClass = "TfrmRelCadVigenciaPreco",
    .caption = "Relatório de Vigências de Preços",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadVigenciaPreco.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1", .query = "sqlRelatorio", .clientDataset = "cdsRelatorio"}},
    .filters = {DateRange{.ini = "edtDataIni",
                          .fim = "edtDataFim",
                          .labelIni = "Data Inicial",
                          .labelFim = "Data Final",
                          .condition = "",
                          .period = DefaultPeriod::MonthBefore30d},
                CodeRange{.ini = "edtProdIni",
                          .fim = "edtProdFim",
                          .labelIni = "Produto Inicial",
                          .labelFim = "Produto Final",
                          .table = FiltroCodigo::ITEM,
                          .condition = " AND CODITEM BETWEEN ? and ?",
                          .bind = Bind::Text},
                CodeRange{.ini = "edtGrupoIni",
                          .fim = "edtGrupoFim",
                          .labelIni = "Grupo Inicial",
                          .labelFim = "Grupo Final",
                          .table = FiltroCodigo::SIGRUPO,
                          .condition = " AND codigo_gru BETWEEN ? and ?",
                          .bind = Bind::Text}},
    .baseSql = "  SELECT  c.*,I.CODITEM,I.descricao,codigo_gru,desc_gru,T.DESCRICAO NOME_TAB\n"
               " FROM    OP_TAB_CUS  T\n"
               " INNER JOIN OP_CUST_PROD  c  ON T.COD_TAB=C.COD_CUS\n"
               " inner join item I           ON T.COD_TAB=I.TAB_CUST\n"
               " left  join sigrupo          ON codigo_gru=grupo\n"
               " where 1=1 ",
    .closingSql = " ORDER BY c.cod_cus,CODIGO_GRU, DESCRICAO ,DATA_INI ",
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::Warning},
    .minimumWidth = 440,
    .hooks = {.created = [](ReportWindow &w) { filters::configuraFormulario(&w, 400, 440); },
              .buildSql = buildSql,
              .afterLoad = keepOverlapping,
              .variables = variables},
};

} // namespace kavim::reports::registers
