// Report 31: daily operations per operator. For a period it counts how many tires each
// operator passed through each production operation, per day, per operator or per day and
// plant section, and prints the counts as a cross table with the operation codes as columns.
// The statement is assembled at each run from the operation register: one member per
// registered operation, reading the table in which that operation records its work.

#include "reports/production/ProdOpdiaria.h"

#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/production/ProductionFilters.h"
#include "reports/production/relUtil.h"
#include "shareddata/Tsdm1.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace kavim::reports::production {

using namespace kavim::reportwindow;

namespace {

// The conditions on the union of the members.
const char *const kDateCondition = "and (data between ? and ?)     ";
// Like the date condition, these are applied to the outer union aliased a. They start with "and"
// so that they can follow its "where (1 = 1)".
const char *const kUserCondition = " and ( cod_usuario between ? and ? )";
const char *const kOperationCondition = " and ( cod_Operacao between ? and ? ) ";

// One member, up to its table name and from the table name to its WHERE.
const char *const kMemberHead = " select\n"
                                "     CASE EXTRACT(WEEKDAY FROM e.data)\n"
                                "         WHEN 0 THEN 'DOM.'\n"
                                "         WHEN 1 THEN 'SEG.'\n"
                                "         WHEN 2 THEN 'TER.'\n"
                                "         WHEN 3 THEN 'QUA.'\n"
                                "         WHEN 4 THEN 'QUI.'\n"
                                "         WHEN 5 THEN 'SEX.'\n"
                                "         WHEN 6 THEN 'SAB.'\n"
                                "       end dia ,data,nome_usuario,cod_usuario,\n"
                                "   count (nome_usuario) quantidade ,cod_operacao,n.cod_nucleo,n.descricao\n"
                                " from ";
// The inner joins keep only records whose tire is in op_cadpneu and whose tire has a section in
// nucleos. The trailing "where 1=1" lets the optional section and date conditions always be
// appended with AND.
const char *const kMemberJoins = " e\n"
                                 " inner join op_cadpneu p on p.cod_pneu = e.cod_pneu\n"
                                 " inner join nucleos n on n.cod_nucleo = p.cod_nucleo    where 1=1";
// This is appended inside each member before the date condition. The bind order in
// dailyOperationsSql follows that order, section bounds first and then dates.
const char *const kMemberSection = " AND p.cod_nucleo between ? and ?";
// The date is filtered inside every member as well as on the union, with the same two dates bound
// again outside.
const char *const kMemberDate = " AND E.DATA BETWEEN ? AND ?";
// The count in the member head is per this grouping: one row per day, operator, section and
// operation.
const char *const kMemberGroup = " group by e.data, nome_usuario,cod_usuario,n.cod_nucleo,n.descricao,cod_operacao";

// The two dates are used only when the period is set. Otherwise the filter keeps invalid dates and
// no date condition is added anywhere.
const PeriodIfSet kPeriod{.ini = "cxdtdtdateini",
                          .fim = "cxdtdtdatafim",
                          .labelIni = "Data Inicial",
                          .labelFim = "Data Final",
                          .condition = kDateCondition};
// The operation range limits two things: which register rows become union members, and the
// cod_Operacao condition on the union.
const CodeRange kOperations{.ini = "edtoperaini",
                            .fim = "edtoperafim",
                            .labelIni = "Operação Inicial",
                            .labelFim = "Operação Final",
                            .table = FiltroCodigo::OP_CADOPERACAO3,
                            .condition = kOperationCondition};
// Only the inner CodeRange is read, through kUsers.range in buildSql.
const UserRange kUsers{CodeRange{.ini = "btnuserini",
                                 .fim = "btnuserfim",
                                 .labelIni = "Usuário Inicial",
                                 .labelFim = "Usuário Final",
                                 .table = FiltroCodigo::UCTABUSERS,
                                 .condition = kUserCondition}};
const CodeRange kSections{.ini = "edtNucIni",
                          .fim = "edtNucFim",
                          .labelIni = "Núcleo Inicial",
                          .labelFim = "Núcleo Final",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = kMemberSection};

// The value of one range, or a problem shown to the user (false then).
bool readRange(const ReportWindow &w, const CodeRange &r, CodeBounds *bounds, FilterProblem *problem)
{
    // The bounds are written only when numberRange returns true. Success is judged by the problem
    // message alone, so a false return with no message leaves that filter unset without failing
    // the run.
    qlonglong first = 0, last = 0;
    if (numberRange(w, r.ini, r.fim, r.labelIni, r.labelFim, &first, &last, problem))
        *bounds = std::make_pair(first, last);
    return problem->message.isEmpty();
}

// Shows the problem and moves focus to the control it names. If no child widget has that name,
// only the message is shown.
void warn(ReportWindow &w, const FilterProblem &problem)
{
    exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(problem.control))
        c->setFocus(Qt::OtherFocusReason);
}

// Reads the period and then the operation, user and section ranges, in that order. It stops at the
// first problem, which is then shown. Next it collects the registered operation tables and builds
// the statement. When no operation qualifies, sql is left as it was and true is still returned.
bool buildSql(ReportWindow &w, SqlBuilder &sql)
{
    DailyOperationsFilter f;
    FilterProblem problem;
    const PeriodDates period = kPeriod.dates(w, &problem);
    // A failed or unset period leaves f.ini and f.fim as default invalid dates.
    if (problem.message.isEmpty() && period.isSet()) {
        f.ini = period.ini;
        f.fim = period.fim;
    }
    // The || chain short-circuits, so at most one problem is reported and later ranges are not
    // read once one fails.
    if (!problem.message.isEmpty() || !readRange(w, kOperations, &f.operations, &problem) ||
        !readRange(w, kUsers.range, &f.users, &problem) || !readRange(w, kSections, &f.sections, &problem)) {
        warn(w, problem);
        return false;
    }
    std::vector<OperationTable> tables;
    QString message;
    // Without sdm1 a default-constructed QSqlDatabase is passed. Database errors from the register
    // read propagate as thrown errors::DatabaseError.
    if (!registeredOperationTables(sdm1 ? sdm1->conLocal : QSqlDatabase(), f.operations, &tables, &message)) {
        exibeMensagem(message, tmAviso, QMessageBox::Ok);
        return false;
    }
    // No registered operation in the range: nothing to count, the run reports no records.
    if (!tables.empty())
        sql = dailyOperationsSql(tables, f);
    return true;
}

} // namespace

// The relUtil lookup by the code as text comes first. Only 195 and 310 have a fallback, through
// retornaNomeTabelaDB. Any other code with no lookup result yields an empty name, which
// registeredOperationTables rejects.
QString dailyOperationTable(int code)
{
    const QString table = relUtil::retornaTabelaOperacao(QString::number(code));
    if (!table.isEmpty())
        return table;
    if (code == 195 || code == 310)
        return relUtil::retornaNomeTabelaDB(code);
    return {};
}

// Embedded double quotes are doubled, so a name like A"B becomes "A""B", and the result is always
// wrapped in quotes.
QString quotedIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Reads the register, then the database's list of user tables, and resolves each operation's
// table. The first operation without a table, or whose table is not listed, fails the whole call.
bool registeredOperationTables(const QSqlDatabase &db, const CodeBounds &operations, std::vector<OperationTable> *out,
                               QString *message)
{
    out->clear();
    QSqlQuery reg(db);
    reg.setForwardOnly(true);
    QString text = QStringLiteral(" select * from op_CadOperacao where COD_OPERACAO<>100");
    // The two placeholders are bound below in the same order, first and then second.
    if (operations)
        text += QStringLiteral(" and COD_OPERACAO between ? and ?");
    text += QStringLiteral(" order by COD_OPERACAO ");
    if (!reg.prepare(text))
        throw errors::DatabaseError(reg.lastError());
    if (operations) {
        reg.addBindValue(operations->first);
        reg.addBindValue(operations->second);
    }
    if (!reg.exec())
        throw errors::DatabaseError(reg.lastError());
    std::vector<OperationTable> registered;
    while (reg.next())
        registered.push_back({reg.value(QStringLiteral("COD_OPERACAO")).toInt(),
                              reg.value(QStringLiteral("DESCRICAO")).toString().trimmed(), QString()});
    // The register result is released before the second query runs on the same connection.
    reg.finish();
    // An empty register or range returns true with an empty list and skips the system-table read.
    if (registered.empty())
        return true;

    // The tables the database itself lists (not views, not its system tables).
    QSqlQuery rel(db);
    rel.setForwardOnly(true);
    // The relation names are trimmed so they compare with the resolved names. The check below is
    // an exact QSet match, case included.
    if (!rel.exec(QStringLiteral("select trim(r.rdb$relation_name) from rdb$relations r "
                                 "where r.rdb$view_blr is null and coalesce(r.rdb$system_flag, 0) = 0")))
        throw errors::DatabaseError(rel.lastError());
    QSet<QString> tables;
    while (rel.next())
        tables.insert(rel.value(0).toString());

    for (OperationTable &op : registered) {
        // 360 is the tire's own row, like 100: no operation records of their own.
        if (op.code == 360)
            continue;
        op.table = dailyOperationTable(op.code);
        if (op.table.isEmpty()) {
            *message = QStringLiteral("A operação %1 - %2 do cadastro de operações não tem tabela de registros! "
                                      "Informe uma faixa de operações sem ela.")
                           .arg(op.code)
                           .arg(op.description);
            // The list is cleared on failure so the caller never receives a partial set of
            // members.
            out->clear();
            return false;
        }
        if (!tables.contains(op.table)) {
            *message = QStringLiteral("A tabela %1 da operação %2 - %3 não existe no banco de dados da produção!")
                           .arg(op.table)
                           .arg(op.code)
                           .arg(op.description);
            out->clear();
            return false;
        }
        out->push_back(op);
    }
    return true;
}

// Every value is bound positionally in text order. Each member binds the section bounds and then
// the dates; the outer date, user and operation bounds follow after all members. For example, 3
// tables with sections and dates give 12 member values and then up to 6 outer ones.
SqlBuilder dailyOperationsSql(const std::vector<OperationTable> &tables, const DailyOperationsFilter &f)
{
    const bool dates = f.ini.isValid() && f.fim.isValid();
    SqlBuilder sql(QStringLiteral("select * from ( "));
    for (size_t i = 0; i < tables.size(); ++i) {
        // UNION ALL keeps identical rows coming from different operation tables.
        if (i > 0)
            sql.add(" union all ");
        QString member =
            QString::fromLatin1(kMemberHead) + quotedIdentifier(tables[i].table) + QString::fromLatin1(kMemberJoins);
        if (f.sections)
            member += QString::fromLatin1(kMemberSection);
        if (dates)
            member += QString::fromLatin1(kMemberDate);
        member += QString::fromLatin1(kMemberGroup);
        sql.add(member);
        // The binds come right after their member's text so that their positions follow the
        // placeholders.
        if (f.sections)
            sql.bindNumber(f.sections->first).bindNumber(f.sections->second);
        if (dates)
            sql.bindDate(f.ini).bindDate(f.fim);
    }
    // The derived table needs the alias a before the outer where.
    sql.add(")a");
    sql.add(" where (1 = 1)");
    if (dates)
        sql.addCondition(kDateCondition).bindDate(f.ini).bindDate(f.fim);
    if (f.users)
        sql.addCondition(kUserCondition).bindNumber(f.users->first).bindNumber(f.users->second);
    if (f.operations)
        sql.addCondition(kOperationCondition).bindNumber(f.operations->first).bindNumber(f.operations->second);
    // Here dia is the weekday label text from the CASE, so rows sort by that text and then by
    // operator, not by calendar date.
    sql.add(" order by dia,Nome_usuario");
    return sql;
}

extern const ReportWindowDefinition prodOpdiaria = {
    .number = 31,
    .windowClass = "TfrmProdOpdiaria",
    .caption = "Relatório De Operações Diárias dos Operadores",
    .runButton = "eBitBtn21",
    .templates = {{":/templates/ProdOpdiaria.json", "frxRelatorio1"}},
    .datasets = {{.name = "dados"}},
    .focus = "cxdtdtdateini",
    .filters = {kPeriod, kOperations, kUsers, kSections,
                RadioOption{.name = "gRadioTpRel",
                            .caption = "Tipo do Relatório",
                            .items = {"Analítico", "Sintético", "Detalhar Núcleos"},
                            .horizontal = true}},
    .noRecords = {"Nenhum Registro Encontrado", NoRecordsKind::Silent},
    .minimumWidth = 560,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("eBitBtn22")); },
              .buildSql = buildSql,
              // The empty result is told in the simple message box.
              .afterLoad =
                  [](ReportWindow &w) {
                      // An empty first dataset shows the simple message box and returns false, so
                      // the report is not printed.
                      if (!w.dataset(0).isEmpty())
                          return true;
                      simpleMessage(QStringLiteral("Nenhum Registro Encontrado"));
                      return false;
                  },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // This is built from the two date fields' text as typed, so it is printed
                      // even when the period is left empty.
                      r.setVariableText(QStringLiteral("Mperiodo"), QStringLiteral("Período de ") +
                                                                        w.text(kPeriod.ini) + QStringLiteral(" ate  ") +
                                                                        w.text(kPeriod.fim));
                  },
              .page = [](ReportWindow &w) { return w.radioIndex("gRadioTpRel") + 1; }},
};

} // namespace kavim::reports::production
