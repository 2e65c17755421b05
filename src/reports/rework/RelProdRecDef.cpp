// Report 28: the defects found at the intermediate and final examinations, per operation
// and customer. Only the first defect of each examination record counts; a record without
// one is not listed. Each examination's table comes from the production operation list.

#include "framework/filters/FilterFields.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/rework/ReworkFilters.h"

namespace kavim::reports::rework {

using namespace kavim::reportwindow;

namespace {

// A range of typed codes with a general lookup on its buttons (its result, even empty, is
// written). Leaving an edit that holds "0" empties it (operations only); then leaving the
// initial edit copies it into the final one.
struct LookupRange {
    // The edits' names, labels, SQL condition and lookup table. Creation, the condition and the
    // control names all pass straight to it; only configure adds behaviour of its own.
    PlainRange range;
    // Only kOperations sets this. When true, leaving either edit with exactly "0" after trimming
    // clears it, so " 0 " is cleared but "00" is kept.
    bool zeroEmpties = false;

    void create(FilterForm &form) const { range.create(form); }
    // Needs both edits to exist already, since w.edit looks them up by the names held in range.
    void configure(ReportWindow &w) const
    {
        ButtonEdit *a = w.edit(range.ini);
        ButtonEdit *b = w.edit(range.fim);
        // Converted once and captured by value, so each lambda keeps its own copy of the table
        // name.
        const QString table = QString::fromLatin1(range.lookup);
        for (ButtonEdit *e : {a, b}) {
            // F8 works like a click on the edit's button, so the same lookup opens from the
            // keyboard.
            e->setClickKey(Qt::Key_F8);
            // The lookup runs against the window's first query. The connection's context object is
            // w, so the connection ends with the window that the lambda captures by reference.
            QObject::connect(e, &widgets::MaskedEdit::buttonClicked, &w,
                             [&w, e, table] { e->setText(filters::evtBtnPesquisa(table, QString(), &w.query(0))); });
            if (zeroEmpties)
                QObject::connect(e, &widgets::MaskedEdit::exited, &w, [e] {
                    // The check runs on the trimmed text, but clear() empties the whole edit.
                    if (e->text().trimmed() == u"0")
                        e->clear();
                });
        }
        // This is connected after the zero check, and Qt runs directly connected slots in
        // connection order. So on leaving the initial operation edit, "0" is cleared first and the
        // final edit receives the empty text. Example: initial "0" leaves both edits empty;
        // initial "220" overwrites the final edit with "220".
        QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] { b->setText(a->text()); });
    }
    // Appends the range's between condition with the edits' values, or fills problem and returns
    // false. The result comes entirely from range.
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
    {
        return range.addCondition(w, sql, problem);
    }
    QStringList controlNames() const { return range.controlNames(); }
};

// Tire codes, with a lookup on the tire register. zeroEmpties stays false, so a typed "0" remains
// a real bound.
const LookupRange kTires{PlainRange{.ini = "edtCodPIni",
                                    .fim = "edtCodPFim",
                                    .labelIni = "Inicial:",
                                    .labelFim = "Final:",
                                    .condition = " and cod_pneu between (?) and (?)",
                                    .lookup = "OP_CADPNEU",
                                    .group = "Filtro de Pneu:"}};
// The user range binds on codUser, the alias that member() gives each examination record's user
// code.
const production::UserRange kUsers{CodeRange{.ini = "edtUserIni",
                                             .fim = "edtUserFim",
                                             .labelIni = "Inicial:",
                                             .labelFim = "Final:",
                                             .table = FiltroCodigo::UCTABUSERS,
                                             .condition = " and codUser between (?) and (?)",
                                             .group = "Filtro de Usuário:"}};
// The trailing true turns on zeroEmpties for the operation edits. afterLoad reads these same two
// edits again to explain an empty result.
const LookupRange kOperations{PlainRange{.ini = "edtOperIni",
                                         .fim = "edtOperFim",
                                         .labelIni = "Inicial:",
                                         .labelFim = "Final:",
                                         .condition = " and oper between (?) and (?)",
                                         .lookup = "OP_CADOPERACAO",
                                         .group = "Filtro de Operação:"},
                              true};
// Filters dataEX, the examination record's own date taken from member(), not the tire's entry
// date.
const GroupedPeriod kPeriod{production::PeriodIfSet{.ini = "dtIni",
                                                    .fim = "dtFim",
                                                    .labelIni = "Data Inicial:",
                                                    .labelFim = "Data Final:",
                                                    .condition = " and dataEX between (?) and (?)"},
                            "Filtro de Data:"};
// Filters on the section of the tire register, reached through the alias cp that is joined after
// the union.
const CodeRange kSections{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Núcleo Inicial:",
                          .labelFim = "Núcleo Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and cp.COD_NUCLEO between (?)and(?) ",
                          .group = "Filtro de Núcleo:"};

// One member of the union: the examination records of one examination with their first defect.
QString member(int operation, const char *alias)
{
    // %1 is the alias. It names the examination table and, with the prefix "de", its defect join.
    // %2 is the lower-case table from examinationTable. The inner join drops any record whose
    // cod_defeito is null or not present in op_defexameinter, which is why a record without a
    // defect is not listed. Example: member(250, "ex2") reads examinationTable(250) as ex2, joined
    // to op_defexameinter dex2.
    return QStringLiteral("  select\n"
                          "      %1.cod_pneu cpneu,\n"
                          "      %1.cod_defeito,\n"
                          "      de%1.desc_def,\n"
                          "      %1.data dataEX,\n"
                          "      %1.hora horaEX,\n"
                          "      %1.cod_usuario codUser,\n"
                          "      %1.nome_usuario userEx,\n"
                          "      %1.cod_operacao oper\n"
                          "  from %2 %1\n"
                          "  inner join op_defexameinter de%1 on %1.cod_defeito=de%1.cod_defeito")
        .arg(QLatin1String(alias), examinationTable(operation));
}

// Writes the statement into out only when every filter accepts. On failure, out is left untouched,
// a warning is shown and the offending control gets the focus.
bool buildSql(ReportWindow &w, SqlBuilder &out)
{
    // The outer select reads the union's column aliases (dataEX, codUser, userEx, oper). The
    // filter conditions use these same names, so one condition covers all four examinations at
    // once.
    SqlBuilder sql(QStringLiteral(" select\n"
                                  "      cod_pneu,\n"
                                  "      c.codigo_cli,\n"
                                  "      c.nome_cli,\n"
                                  "      cod_defeito,\n"
                                  "      desc_def,\n"
                                  "      dataEX,\n"
                                  "      horaEX,\n"
                                  "      codUser,\n"
                                  "      userEx,\n"
                                  "      oper,\n"
                                  "      op.descricao,\n"
                                  "      empresa\n"
                                  "  from\n"
                                  "  ("));
    // One alias per entry of kExaminations, in the same order. The loop bound of 4 matches the
    // length of both arrays.
    const char *aliases[] = {"ex1", "ex2", "ex3", "exF"};
    for (int i = 0; i < 4; ++i) {
        // union all keeps duplicate rows, so two identical records from different examinations
        // both appear.
        if (i > 0)
            sql.add("  union all");
        sql.add(member(kExaminations[i], aliases[i]));
    }
    // The inner joins drop any record whose operation, tire, entry or customer is missing.
    // dadossis is joined on 1=1, so its columns (empresa) repeat on every row, once per dadossis
    // row. "where 1=1" lets every filter condition start with " and".
    sql.add("  )t\n"
            "  inner join op_cadoperacao op on t.oper=op.cod_operacao\n"
            "  inner join op_cadpneu cp on t.cpneu=cp.cod_pneu\n"
            "  inner join op_entpneu e on cp.cod_entrada=e.cod_entrada\n"
            "  inner join clientes c on e.cod_cli=c.codigo_cli\n"
            "  inner join dadossis on 1=1\n"
            "  where 1=1");
    FilterProblem problem;
    // && stops at the first filter that fails. problem therefore holds that filter's message and
    // control, and the later filters are not asked.
    const bool ok = kTires.addCondition(w, sql, problem) && kUsers.addCondition(w, sql, problem) &&
                    kOperations.addCondition(w, sql, problem) && kPeriod.addCondition(w, sql, problem) &&
                    kSections.addCondition(w, sql, problem);
    if (!ok) {
        // Shown as a warning with a single OK button.
        exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
        // findChild gives null when no widget has that name, and then the focus is left where it
        // is.
        if (auto *c = w.findChild<QWidget *>(problem.control))
            c->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Added only after every filter, since the conditions must come before order by.
    sql.add("  order by oper,codigo_cli,data,hora");
    // The builder is copied out only once it is complete.
    out = sql;
    return true;
}

// No rows because the operation range names no examination: the message about the
// examinations the filter admits instead of the plain no-records message.
bool afterLoad(ReportWindow &w)
{
    // Any loaded row means no special message is needed. Returning true lets the normal flow
    // continue.
    if (!w.dataset(0).isEmpty())
        return true;
    // Both bounds are trimmed. An empty bound on either side keeps the ordinary path.
    const QString ini = w.text(kOperations.range.ini).trimmed(), fim = w.text(kOperations.range.fim).trimmed();
    // Compares exact text against the decimal form of each code, so "250" matches but "0250" does
    // not.
    auto isExamination = [](const QString &t) {
        for (int code : kExaminations)
            if (t == QString::number(code))
                return true;
        return false;
    };
    // The special message appears only when both bounds are filled and neither one is an
    // examination code. Example: 100 to 200 shows it. 100 to 250, or an empty final bound, falls
    // through to return true.
    if (!ini.isEmpty() && !fim.isEmpty() && !isExamination(ini) && !isExamination(fim)) {
        TfrmMensagemQEL::Mensagem(
            QStringLiteral("O filtro de operações admite somente as seguintes\noperações: 220,250,280,350"), 1);
        // Returning false stops the flow right after the message box.
        return false;
    }
    return true;
}

} // namespace

// Report 28's window. buildSql fills frxDBDataset1 and afterLoad checks it. The filters are listed
// in the same order in which buildSql applies their conditions.
extern const ReportWindowDefinition relProdRecDef = {
    .number = 28,
    .windowClass = "TfrmRelProdRecDef",
    .caption = "Relatório de Pneus em reprocesso por defeito",
    .runButton = "btn1",
    .templates = {{":/templates/RelProdRecDef.json", "fReportRelatorio"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtCodPIni",
    .filters = {kTires, kUsers, kOperations, kPeriod, kSections},
    .noRecords = {" Nenhum registro encontrado !", NoRecordsKind::MessageWindow},
    .waitText = "Processando relatorio !",
    .minimumWidth = 560,
    .hooks = {.created =
                  [](ReportWindow &w) {
                      // Renames the close button to btn2, next to the run button btn1.
                      w.closeButton()->setObjectName(QStringLiteral("btn2"));
                      // Leaving the final tire with both tire edits filled clears the period
                      // (the whole history of those tires).
                      ButtonEdit *a = w.edit(kTires.range.ini);
                      // This is connected on the final tire edit only. Leaving the initial edit
                      // first copies its text into the final edit (LookupRange::configure) but
                      // does not clear the period.
                      ButtonEdit *b = w.edit(kTires.range.fim);
                      DateEdit *d1 = w.dateEdit(kPeriod.period.ini);
                      DateEdit *d2 = w.dateEdit(kPeriod.period.fim);
                      // The dates are captured as pointers, and w is the connection's context, so
                      // the slot ends together with the window.
                      QObject::connect(b, &widgets::MaskedEdit::exited, &w, [a, b, d1, d2] {
                          if (!a->text().trimmed().isEmpty() && !b->text().trimmed().isEmpty()) {
                              // With both dates cleared, the period filter drops out, because it
                              // takes part only while both edits hold a date.
                              d1->clear();
                              d2->clear();
                          }
                      });
                  },
              .buildSql = buildSql,
              .afterLoad = afterLoad,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // The template's periodo variable is the two date texts joined by " a ",
                      // whatever the edits show at print time, empty ones included.
                      r.setVariableText(QStringLiteral("periodo"), w.text(kPeriod.period.ini) + QStringLiteral(" a ") +
                                                                       w.text(kPeriod.period.fim));
                  }},
};

} // namespace kavim::reports::rework
