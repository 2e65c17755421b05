// Report 40: the examinations that sent a tire back through the operations (partial or total
// rework), each with up to four defects, per customer, by examination or by tire. One member
// per ticked examination; each examination's table comes from the production operation list.

#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "reports/rework/ReworkFilters.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>

namespace kavim::reports::rework {

using namespace kavim::reportwindow;

namespace {

// One examination that can send a tire back: its operation code picks its table, and the text
// fields are pasted into the SQL of member() as they stand, so each must already be valid SQL.
struct Member {
    int operation;
    const char *check;   // its check box
    const char *caption; // of the check box
    const char *alias;
    // A quoted SQL literal, so every row of this member carries the same examination text.
    const char *exame;   // the examination's text
    // Either a quoted literal or an expression over the member's own alias; for the final
    // examination it is worked out per row, so status 3 reads 'total' and status 4 'parcial'.
    const char *tpRepro; // partial or total
    // Appended after "alias.", so "cod_sitpneu in (3,4)" becomes "ef.cod_sitpneu in (3,4)"; the
    // three intermediate examinations keep only status 2.
    const char *verdict; // the verdicts that send a tire back
};

// The order here is the order of the check boxes and of the UNION ALL branches; 350 is the only
// member whose rework can be total.
const Member kMembers[] = {
    {220, "chExam1", "Exame Inter. I", "eI1", "'220 - Exame Intermediario 1'", "'parcial'", "cod_sitpneu=2"},
    {250, "chExame2", "Exame Inter. II", "eI2", "'250 - Exame Intermediario 2'", "'parcial'", "cod_sitpneu=2"},
    {280, "chExame3", "Exame Inter. III", "eI3", "'280 - Exame Intermediario 3'", "'parcial'", "cod_sitpneu=2"},
    {350, "chExameFinal", "Exame Final", "ef", "'350 - Exame Final'", "(iif(ef.cod_sitpneu=3,'total','parcial'))",
     "cod_sitpneu in (3,4)"},
};

// Its condition names alias p, which buildSql joins as op_cadpneu after the derived table.
const CodeRange kTires{.ini = "edtcodPini",
                       .fim = "edtCodPFim",
                       .labelIni = "Inicial:",
                       .labelFim = "Final:",
                       .table = FiltroCodigo::OP_CADPNEU,
                       .condition = " and p.cod_pneu between ? and ?",
                       .group = "Filtro de Pneus"};
// Customer codes are texts with leading blanks that the database compares as numbers with
// the typed code: each bound is a number.
const CodeRange kCustomers{.ini = "edtCliIni",
                           .fim = "edtCliFim",
                           .labelIni = "Inicial:",
                           .labelFim = "Final:",
                           .table = FiltroCodigo::CLIENTES,
                           .condition = " and c.codigo_cli between cast(? as bigint) and cast(? as bigint)",
                           .group = "Filtro de Clientes:"};

// One UNION ALL branch with the same columns in the same order for every member, as the outer
// select of buildSql reads them by name through x. Each defect column is left joined, so missing
// defects add nothing; with defects 5 and 7 set, the text is "5 - <desc 5> - 7 - <desc 7>", and
// with no first defect it begins with " - ".
QString member(const Member &m)
{
    return QStringLiteral(" select\n"
                          "   %1.cod_pneu,\n"
                          "   (\n"
                          "    iif(d1.cod_defeito is not null,d1.cod_defeito||' - '||d1.desc_def,' - ')||\n"
                          "    iif(d2.cod_defeito is not null,' - '||d2.cod_defeito||' - '||d2.desc_def,'')||\n"
                          "    iif(d3.cod_defeito is not null,' - '||d3.cod_defeito||' - '||d3.desc_def,'')||\n"
                          "    iif(d4.cod_defeito is not null,' - '||d4.cod_defeito||' - '||d4.desc_def,'')\n"
                          "   )defeito\n"
                          "   ,\n"
                          "   %2 tpRepro,\n"
                          "   %1.data,\n"
                          "   %1.hora,\n"
                          "   %1.cod_usuario,\n"
                          "   %1.nome_usuario,\n"
                          "   %3 exame\n"
                          "   from %4 %1\n"
                          "   left join op_defexameinter d1 on %1.cod_defeito=d1.cod_defeito\n"
                          "   left join op_defexameinter d2 on %1.cod_defeito2=d2.cod_defeito\n"
                          "   left join op_defexameinter d3 on %1.cod_defeito3=d3.cod_defeito\n"
                          "   left join op_defexameinter d4 on %1.cod_defeito4=d4.cod_defeito\n"
                          "   where\n"
                          "       %1.%5")
        .arg(QLatin1String(m.alias), QLatin1String(m.tpRepro), QLatin1String(m.exame), examinationTable(m.operation),
             QLatin1String(m.verdict));
}

// The examination check boxes in their group.
struct ExaminationChecks {
    void create(FilterForm &form) const
    {
        // The group box is created with the window as its parent, so the window owns it and the
        // check boxes inside it.
        auto *box = new QGroupBox(QStringLiteral("Filtro de Exames:"), form.window());
        auto *row = new QHBoxLayout(box);
        for (const Member &m : kMembers) {
            auto *c = new QCheckBox(QString::fromUtf8(m.caption), box);
            c->setObjectName(QLatin1String(m.check));
            // Every examination starts ticked, so the default run includes all four members.
            c->setChecked(true);
            row->addWidget(c);
        }
        form.root()->addWidget(box);
    }
    QStringList controlNames() const
    {
        // The check box names in kMembers order, one per member.
        QStringList n;
        for (const Member &m : kMembers)
            n << QLatin1String(m.check);
        return n;
    }
};

// At least one examination must be ticked, or buildSql would put nothing between the brackets of
// its derived table; the first ticked box found ends the check early, otherwise the warning is
// shown and the run stops.
bool validate(ReportWindow &w)
{
    for (const Member &m : kMembers)
        if (w.isChecked(m.check))
            return true;
    exibeMensagem(QStringLiteral("Marque ao menos um exame no filtro de exames!"), tmAviso, QMessageBox::Ok);
    return false;
}

// Builds the outer select around a derived table x made of one branch per ticked examination, then
// adds the tire and customer filters and the order. On a filter problem it warns, focuses the
// offending control and leaves out unchanged.
bool buildSql(ReportWindow &w, SqlBuilder &out)
{
    SqlBuilder sql(QStringLiteral(" select\n"
                                  "     x.cod_pneu,\n"
                                  "     x.defeito,\n"
                                  "     x.tpRepro,\n"
                                  "     x.data,\n"
                                  "     x.hora,\n"
                                  "     x.cod_usuario,\n"
                                  "     x.nome_usuario,\n"
                                  "     x.exame,\n"
                                  "     c.codigo_cli,\n"
                                  "     c.nome_cli,\n"
                                  "     d.empresa\n"
                                  " from\n"
                                  " ("));
    bool first = true;
    for (const Member &m : kMembers) {
        if (!w.isChecked(m.check))
            continue;
        // UNION ALL keeps duplicate rows; with 220 and 350 ticked the brackets hold member(220)
        // UNION ALL member(350).
        if (!first)
            sql.add(" UNION ALL ");
        sql.add(member(m));
        first = false;
    }
    // "where 1=1" lets each filter append its clause starting with " and"; dadossis is joined on
    // 1=1 only to add the company column to every row.
    sql.add(" )x\n"
            "  inner join op_cadpneu p on x.cod_pneu=p.cod_pneu\n"
            "  inner join op_entpneu et on p.cod_entrada=et.cod_entrada\n"
            "  inner join clientes c on et.cod_cli=c.codigo_cli\n"
            "  inner join dadossis d on 1=1\n"
            "  where 1=1");
    FilterProblem problem;
    // The || stops at the first failure, so the customer filter is not added when the tire range
    // is rejected, and problem holds only one message.
    if (!kTires.addCondition(w, sql, problem) || !kCustomers.addCondition(w, sql, problem)) {
        exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
        if (auto *c = w.findChild<QWidget *>(problem.control))
            c->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Index 1 is "Pneus": rows by customer, tire, date and time; otherwise by customer,
    // examination text and tire. The page hook picks template page 2 for the same index.
    sql.add(w.radioIndex("gRadioOrder") == 1 ? " order by codigo_cli,cod_pneu,data,hora "
                                             : " order by codigo_cli,exame,cod_pneu ");
    out = sql;
    return true;
}

} // namespace

extern const ReportWindowDefinition pneusRepro = {
    .number = 40,
    .windowClass = "TfrmPneusRepro",
    .caption = "frmPneusRepro",
    .templates = {{":/templates/PneusRepro.json", "frxLaser"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtcodPini",
    .filters = {kTires, kCustomers, ExaminationChecks{},
                RadioOption{.name = "gRadioOrder",
                            .caption = "Ordenar por:",
                            .items = {"Exames", "Pneus"},
                            .horizontal = true}},
    .noRecords = {"", NoRecordsKind::Silent},
    .companyVariable = false,
    .hooks = {.validate = validate,
              .buildSql = buildSql,
              .page = [](ReportWindow &w) { return w.radioIndex("gRadioOrder") == 1 ? 2 : 1; }},
};

} // namespace kavim::reports::rework
