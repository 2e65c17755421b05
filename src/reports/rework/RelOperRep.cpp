// Report 47: the operations that examinations ordered redone, per tire and examination of
// origin, with whether each was redone (partial rework); or the tires that the final
// examination sent back in full, with how often in the period (total rework).
//
// An order's examination is looked up in the table of its own examination of origin: the
// examination tables number their records each on their own, so a record with the same number
// in another examination table of the same tire is not the order's examination.

#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/rework/ReworkFilters.h"

#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace kavim::reports::rework {

using namespace kavim::reportwindow;

namespace {

// The four origin check boxes, in the order 220, 250, 280 and 350; partialSql pairs index i with
// kExaminations[i].
const char *const kOrigins[] = {"chEx1", "chEx2", "chEx3", "chExF"};
const char *const kOriginCaptions[] = {"220 - Exame Inter. I", "250 - Exame Inter. II", "280 - Exame Inter. III",
                                       "350 - Exame Final"};
const char *const kTotal = "rg1";

// No condition of its own: addTires copies it with the condition for the alias each query uses (p,
// exF or e).
const CodeRange kTires{.ini = "edtPneuIni",
                       .fim = "edtPneufim",
                       .labelIni = "Inicial:",
                       .labelFim = "Final:",
                       .table = FiltroCodigo::OP_CADPNEU,
                       .condition = "",
                       .group = "Filtro de Pneus:"};
const GroupedPeriod kPeriod{production::PeriodIfSet{.ini = "edtDtIni",
                                                    .fim = "edtDtFim",
                                                    .labelIni = "Data Inicial:",
                                                    .labelFim = "Data Final:",
                                                    .condition = nullptr},
                            "Data do Exame:"};

// The examinations of origin: four check boxes and "Todos", which ticks all four or, when all
// four are ticked, clears them.
struct OriginChecks {
    void create(FilterForm &form) const
    {
        auto *box = new QGroupBox(QStringLiteral("Filtro de Operações de Origem:"), form.window());
        box->setObjectName(QStringLiteral("grpOrigem"));
        auto *row = new QHBoxLayout(box);
        for (int i = 0; i < 4; ++i) {
            auto *c = new QCheckBox(QString::fromUtf8(kOriginCaptions[i]), box);
            c->setObjectName(QLatin1String(kOrigins[i]));
            row->addWidget(c);
        }
        auto *all = new QPushButton(QStringLiteral("Todos"), box);
        all->setObjectName(QStringLiteral("btnSelAll"));
        row->addWidget(all);
        form.root()->addWidget(box);
    }
    void configure(ReportWindow &w) const
    {
        auto *all = w.findChild<QAbstractButton *>(QStringLiteral("btnSelAll"));
        // The lambda holds the window by reference; the connection is tied to &w, so it ends when
        // the window is destroyed. With two of four ticked all four become ticked; only when all
        // four are ticked are all cleared.
        QObject::connect(all, &QAbstractButton::clicked, &w, [&w] {
            QList<QCheckBox *> boxes;
            bool allTicked = true;
            for (const char *n : kOrigins) {
                auto *c = w.findChild<QCheckBox *>(QLatin1String(n));
                boxes << c;
                allTicked = allTicked && c->isChecked();
            }
            for (QCheckBox *c : boxes)
                c->setChecked(!allTicked);
        });
    }
    QStringList controlNames() const
    {
        QStringList n;
        for (const char *o : kOrigins)
            n << QLatin1String(o);
        return n << QStringLiteral("btnSelAll");
    }
};

// Entering the origin group with both tire edits filled clears the examination period.
class ClearPeriodOnEnter : public QObject {
public:
    // Parented to the window, which therefore owns the filter.
    ClearPeriodOnEnter(ReportWindow &w) : QObject(&w), m_w(w) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only FocusIn counts, and only when both tire edits hold non-blank text; the dates are
        // cleared, not validated.
        if (event->type() == QEvent::FocusIn && !m_w.text(kTires.ini).trimmed().isEmpty() &&
            !m_w.text(kTires.fim).trimmed().isEmpty()) {
            m_w.dateEdit(kPeriod.period.ini)->clear();
            m_w.dateEdit(kPeriod.period.fim)->clear();
        }
        // The base call does not consume the event, so the focus change goes on as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    ReportWindow &m_w;
};

bool isTotal(const ReportWindow &w)
{
    // Index 1 of the "Tipo do Relatório" radio is "Reprocesso Total".
    return w.radioIndex(kTotal) == 1;
}

// "Reprocesso Total" leaves the examinations of origin out of the choice.
void followKind(ReportWindow &w)
{
    // Called at creation and on every radio toggle, so the origin controls stay enabled only for
    // the partial kind.
    const bool partial = !isTotal(w);
    for (const char *n : kOrigins)
        w.findChild<QWidget *>(QLatin1String(n))->setEnabled(partial);
    w.findChild<QWidget *>(QStringLiteral("btnSelAll"))->setEnabled(partial);
}

// The examination's date, time and operator: from the examination of origin that holds the
// order's record; '-' as operator when none does.
QString fromExamination(const char *column, const char *none)
{
    // Each ex join also requires opr.oper_orig to equal its own operation, so at most one of the
    // four matches a row and the first non-null branch is that one; none matching gives the
    // fallback expression.
    return QStringLiteral("        iif(ex1.cod_exam is not null, ex1.%1 ,\n"
                          "           iif(ex2.cod_exam is not null, ex2.%1,\n"
                          "              iif(ex3.cod_exam is not null,ex3.%1,\n"
                          "                 iif(exf.cod_exam is not null, exF.%1,%2)\n"
                          "                 )\n"
                          "              )\n"
                          "           )")
        .arg(QLatin1String(column), QLatin1String(none));
}

QString examinationDate()
{
    // The same expression serves the dt column and the period clause, so the filter compares
    // exactly the date that is shown.
    return QStringLiteral("       ( cast(\n") + fromExamination("data", "null") + QStringLiteral("as date)\n       )");
}

bool addTires(const ReportWindow &w, SqlBuilder &sql, const char *condition)
{
    // A local copy, so kTires itself keeps its empty condition for every later call.
    CodeRange r = kTires;
    r.condition = condition;
    FilterProblem problem;
    // On failure the warning is shown and focus moves to the control named in the problem, when
    // the window has one.
    if (r.addCondition(w, sql, problem))
        return true;
    exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(problem.control))
        c->setFocus(Qt::OtherFocusReason);
    return false;
}

bool partialSql(ReportWindow &w, SqlBuilder &sql)
{
    // One row per redo order of a tire, with the names of the origin, redone and current
    // operations, and the examination's date, time and operator taken through fromExamination.
    sql.add(QStringLiteral(" select p.cod_pneu , opR.oper_orig, opR.oper_rep, opr.realizada,p.operacao,\n"
                           "      DescOrig.descricao descOrig,DescRep.descricao descRep,DescUlt.descricao descUlt,\n"
                           "       c.codigo_cli,c.nome_cli,\n") +
            examinationDate() + QStringLiteral("dt,\n       ( cast(\n") + fromExamination("hora", "null") +
            QStringLiteral("as time)\n       )hr,\n       (\n") + fromExamination("cod_usuario", "'-'") +
            QStringLiteral("\n       )id_usuario,\n       (\n") + fromExamination("nome_usuario", "'-'") +
            QStringLiteral("\n       )usuario"));
    sql.add(QStringLiteral("   from op_cadpneu p\n"
                           "   inner join op_operacoes_rep opR on opR.cod_pneu = p.cod_pneu --and opR.reprocesso = "
                           "p.reprocesso\n"
                           "   left join %1 ex1 on ex1.cod_exam = opr.cod_exam  and ex1.cod_pneu = p.cod_pneu and "
                           "opr.oper_orig = 220\n"
                           "   left join %2 ex2 on ex2.cod_exam = opr.cod_exam  and ex2.cod_pneu = p.cod_pneu and "
                           "opr.oper_orig = 250\n"
                           "   left join %3 ex3 on ex3.cod_exam = opr.cod_exam  and ex3.cod_pneu = p.cod_pneu and "
                           "opr.oper_orig = 280\n"
                           "   left join %4 exF on exF.cod_exam = opr.cod_exam   and exF.cod_pneu = p.cod_pneu and "
                           "opr.oper_orig = 350\n"
                           "   inner join op_cadoperacao DescOrig on DescOrig.cod_operacao = opr.oper_orig\n"
                           "   inner join op_cadoperacao DescRep on DescRep.cod_operacao = opr.oper_rep\n"
                           "   inner join op_cadoperacao DescUlt on DescUlt.cod_operacao = p.operacao\n"
                           "   inner join op_entpneu e on e.cod_entrada = p.cod_entrada\n"
                           "   inner join clientes c on c.codigo_cli = e.cod_cli\n"
                           " where 1=1")
                .arg(examinationTable(220), examinationTable(250), examinationTable(280), examinationTable(350)));
    // The tire bounds are bound before the period dates because their ? marks come first in the
    // text.
    if (!addTires(w, sql, " and p.cod_pneu between ? and ?"))
        return false;
    QStringList ticked;
    for (int i = 0; i < 4; ++i)
        if (w.isChecked(kOrigins[i]))
            ticked << QString::number(kExaminations[i]);
    // No origin ticked adds no clause, so all four origins are reported rather than none.
    if (!ticked.isEmpty())
        sql.add(QStringLiteral(" and  opR.oper_orig in ( \n") + ticked.join(QStringLiteral("\n,\n")) +
                QStringLiteral("\n) "));
    const production::PeriodDates d = kPeriod.dates(w);
    if (d.isSet()) {
        // The period on the examination's date (the clause in balanced brackets).
        sql.add(QStringLiteral(" and (") + examinationDate() + QStringLiteral(" between ? and ?)"));
        // Bound after the tire values, matching the order of the ? marks.
        sql.bindDate(d.ini).bindDate(d.fim);
    }
    sql.add("   order by p.cod_pneu,opr.oper_orig,opr.oper_rep");
    return true;
}

// Lists each final examination with status 3 and joins, per tire, the count of such examinations;
// period and tire filters are applied to both the count and the listing.
bool totalSql(ReportWindow &w, SqlBuilder &sql)
{
    const production::PeriodDates d = kPeriod.dates(w);
    sql.add(" select\n"
            " e.cod_pneu\n"
            " ,p.operacao\n"
            " ,e.data\n"
            " ,e.hora\n"
            " ,e.cod_usuario\n"
            " ,e.nome_usuario\n"
            " ,c.codigo_cli\n"
            " ,c.nome_cli\n"
            " ,X.qtd\n"
            " from op_examfim e\n"
            " inner join op_cadpneu p on p.cod_pneu = e.cod_pneu\n"
            " inner join op_entpneu en on en.cod_entrada = p.cod_entrada\n"
            " inner join clientes c on c.codigo_cli = en.cod_cli\n"
            " inner join\n"
            " (\n"
            " select exF.cod_pneu,count(exF.cod_pneu)qtd\n"
            " from op_examfim exF\n"
            " where\n"
            " exF.cod_sitpneu = 3");
    // Values are bound in text order: subquery period, subquery tires, outer period, outer tires,
    // so the same dates and bounds may each be bound twice.
    if (d.isSet()) {
        sql.add("and exF.data between ? and ?");
        sql.bindDate(d.ini).bindDate(d.fim);
    }
    if (!addTires(w, sql, " and exF.cod_pneu between ? and ?"))
        return false;
    // Grouping by tire makes qtd the number of status 3 final examinations of that tire within the
    // filters.
    sql.add(" group by exF.cod_pneu\n"
            ")X  on x.cod_pneu = p.cod_pneu\n"
            "\n"
            " where e.cod_sitpneu = 3 ");
    if (d.isSet()) {
        sql.add(" and e.data between ? and ?");
        sql.bindDate(d.ini).bindDate(d.fim);
    }
    if (!addTires(w, sql, " and e.cod_pneu between ? and ?"))
        return false;
    sql.add(" order by e.cod_pneu ");
    return true;
}

bool checkPeriod(ReportWindow &w)
{
    FilterProblem problem;
    // Only the problem message matters here; the dates themselves are read again when the SQL is
    // built.
    kPeriod.period.dates(w, &problem);
    if (problem.message.isEmpty())
        return true;
    exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(problem.control))
        c->setFocus(Qt::OtherFocusReason);
    return false;
}

bool buildSql(ReportWindow &w, SqlBuilder &out)
{
    // The period is checked first, so a bad date stops the run before either kind's SQL is built.
    if (!checkPeriod(w))
        return false;
    SqlBuilder sql;
    // The kind is read from the radio at run time; a failing builder has already warned, so
    // nothing more is done.
    if (!(isTotal(w) ? totalSql(w, sql) : partialSql(w, sql)))
        return false;
    out = sql;
    return true;
}

// The page of the other kind names the columns of its own statement: its dataset gets them,
// and no row, from that statement run for its first 0 rows.
bool describeOtherKind(ReportWindow &w)
{
    SqlBuilder other;
    // Builds the statement of the kind not being run, with the same filters, so its bound values
    // line up with its ? marks.
    if (!(isTotal(w) ? partialSql(w, other) : totalSql(w, other)))
        return false;
    QString text = other.text();
    // The first "select" is the outer one, as both builders begin with it; "first 0" returns the
    // columns and no rows.
    text.replace(text.indexOf(QLatin1String("select")), 6, QStringLiteral("select first 0"));
    SqlBuilder columnsOnly(text);
    // Values are copied in their original order, as the text change adds no ? marks.
    for (const QVariant &v : other.values())
        columnsOnly.bind(v);
    w.load(columnsOnly, 1);
    return true;
}

void bindScripts(ReportWindow &w, report::Report &rep)
{
    // The rows of this run's kind are the main dataset (its emptiness is the run's "no
    // records"); the other kind's page reads the second one.
    const bool total = isTotal(w);
    // The two datasets swap roles with the kind, so each name always reads the rows its page
    // expects.
    rep.bindDataset(QStringLiteral("frxDBDataset1"), &w.dataset(total ? 1 : 0));
    rep.bindDataset(QStringLiteral("frxReptotal"), &w.dataset(total ? 0 : 1));

    using report::ScriptContext;
    auto &s = rep.scripts();
    // All three counters start at zero at the start of the report script.
    s.setMainBlock([](ScriptContext &c) {
        c.setVariable(QStringLiteral("totalOper"), 0);
        c.setVariable(QStringLiteral("totalPneus"), 0);
        c.setVariable(QStringLiteral("countReoTot"), 0);
    });
    auto add = [](ScriptContext &c, const char *name) {
        // Adds one to the named script variable, read as an integer.
        c.setVariable(QLatin1String(name), c.variable(QLatin1String(name)).toInt() + 1);
    };
    s.bind(QStringLiteral("GroupHeader1OnBeforePrint"), [add](ScriptContext &c) { add(c, "totalPneus"); });
    s.bind(QStringLiteral("MasterData1OnBeforePrint"), [add](ScriptContext &c) {
        // Trimmed before comparing, so a padded "S " still counts as done; any other value, empty
        // included, prints red.
        const bool done =
            c.field(QStringLiteral("frxDBDataset1"), QStringLiteral("REALIZADA")).toString().trimmed() == u"S";
        const QColor color = done ? QColor(Qt::black) : QColor(Qt::red);
        for (const char *name : {"MemoOperRep", "MemoRealizada", "MemoDt", "MemoHr", "MemoUsuario"})
            c.object(QLatin1String(name)).setFontColor(color);
        // Counts the operations printed in the current group; the footer of group 1 resets it to
        // zero.
        add(c, "totalOper");
    });
    s.bind(QStringLiteral("GroupFooter1OnAfterPrint"),
           [](ScriptContext &c) { c.setVariable(QStringLiteral("totalOper"), 0); });
    s.bind(QStringLiteral("GroupHeader3OnBeforePrint"), [add](ScriptContext &c) { add(c, "countReoTot"); });
}

} // namespace

extern const ReportWindowDefinition relOperRep = {
    .number = 47,
    .windowClass = "TfrmRelOperRep",
    .caption = "Operações em Reprocesso por Pneu",
    .templates = {{":/templates/RelOperRep.json", "frxReport1"}},
    .datasets = {{.name = "frxDBDataset1"},
                 {.name = "frxReptotal", .query = "sql_total", .clientDataset = "cds_total"}},
    .focus = "edtPneuIni",
    .filters = {kTires, OriginChecks{}, kPeriod,
                RadioOption{.name = kTotal,
                            .caption = "Tipo do Relatório:",
                            .items = {"Reprocesso Parcial", "Reprocesso Total"},
                            .horizontal = true}},
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .minimumWidth = 600,
    .hooks = {.created =
                  [](ReportWindow &w) {
                      auto *filter = new ClearPeriodOnEnter(w);
                      for (const char *n : kOrigins)
                          w.findChild<QWidget *>(QLatin1String(n))->installEventFilter(filter);
                      w.findChild<QWidget *>(QStringLiteral("btnSelAll"))->installEventFilter(filter);
                      for (auto *r : w.findChild<QGroupBox *>(QLatin1String(kTotal))->findChildren<QRadioButton *>())
                          QObject::connect(r, &QRadioButton::toggled, &w, [&w] { followKind(w); });
                      // Run once at creation so the enabled state matches the radio before any
                      // toggle happens.
                      followKind(w);
                  },
              .buildSql = buildSql,
              .afterLoad = describeOtherKind,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      const production::PeriodDates d = kPeriod.dates(w);
                      // The text of both date edits as typed when a period is set; "-" otherwise.
                      r.setVariableText(QStringLiteral("periodo"), d.isSet() ? w.text(kPeriod.period.ini) +
                                                                                   QStringLiteral(" a ") +
                                                                                   w.text(kPeriod.period.fim)
                                                                             : QStringLiteral("-"));
                  },
              .scripts = bindScripts,
              .page = [](ReportWindow &w) { return isTotal(w) ? 2 : 1; }},
};

} // namespace kavim::reports::rework
