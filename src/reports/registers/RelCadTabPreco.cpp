// Report 15: the plant's service price tables (retread prices per size and tread design, repair
// and patch prices per item) in three layouts: one column, three columns, and a letter of
// proposal to a customer (the letterhead LOGOCLIENTE.JPG beside the program, the plant's city
// and state, the customers the letter is addressed to).
//
// The host may also start the window hidden with a table code (the launcher fills both table
// edits and presses the preview button), which prints that table in the window's defaults:
// one column, zero prices left out.
//
// Repair and patch items share the general price list; an item whose code sorts (as text)
// before "   10" is a repair, every other one a patch.
//
// Choices of ours where the window's behaviour was open:
// - a proposal by price table names every customer assigned to the table, one per line, in
//   the order of their codes (not only the last one read);
// - in three columns a repair line shows its item as a patch line does (else only its price
//   would print, with nothing to say what it is the price of).

#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "shareddata/Tsdm1.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

namespace {

enum Layout { OneColumn = 0, ThreeColumns = 1, Proposal = 2 };
enum Filter { TableFilter = 0, CustomerFilter = 1, PriceFilter = 2 };

const char *const kCustomersProperty = "textoClientes";

bool holds(const ReportWindow &w, const char *edit)
{
    return !w.text(edit).trimmed().isEmpty();
}

void warn(ReportWindow &w, const QString &text, const char *focus)
{
    exibeMensagem(text, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(QLatin1String(focus)))
        c->setFocus(Qt::OtherFocusReason);
}

// The proposal is written to one customer, or to the customers of one price table.
bool checkProposal(ReportWindow &w)
{
    if (w.radioIndex("radiocoluna") != Proposal)
        return true;
    if (!holds(w, "edttabini") && !holds(w, "edtCliIni")) {
        warn(w, QStringLiteral("Informe o cliente ou a tabela de preços!"), "edtCliIni");
        return false;
    }
    if (holds(w, "edtCliIni") && w.text("edtCliIni").trimmed() != w.text("edtCliFim").trimmed()) {
        warn(w, QStringLiteral("Informe o cliente inicial e final iguais para imprimir a proposta!"), "edtCliFim");
        return false;
    }
    if (holds(w, "edttabini") && w.text("edttabini").trimmed() != w.text("edttabfim").trimmed()) {
        warn(w, QStringLiteral("Informe o tabela inicial e final iguais para imprimir a proposta!"), "edttabfim");
        return false;
    }
    return true;
}

// The price filter first, then the table range, then the customers' tables.
bool buildSql(ReportWindow &w, SqlBuilder &sql)
{
    sql.add(QString::fromUtf8(w.definition().baseSql));
    const Filters &filters = w.definition().filters;
    FilterProblem problem;
    for (Filter f : {PriceFilter, TableFilter, CustomerFilter}) {
        if (!filters[size_t(f)].addCondition(w, sql, problem)) {
            warn(w, problem.message, problem.control.toLatin1().constData());
            return false;
        }
    }
    sql.add(QString::fromUtf8(w.definition().closingSql));
    return true;
}

// The proposal's addressees: the one customer given, else every customer of the table.
bool readCustomers(ReportWindow &w)
{
    w.setProperty(kCustomersProperty, QString());
    if (w.radioIndex("radiocoluna") != Proposal || w.dataset().isEmpty())
        return true;
    const bool byCustomer = holds(w, "edtCliIni");
    QSqlQuery &aux = *w.lookupQuery();
    aux.finish();
    aux.prepare(byCustomer ? QStringLiteral(" SELECT * FROM CLIENTES WHERE CODIGO_CLI = cast(? as bigint)")
                           : QStringLiteral(" SELECT * FROM CLIENTES WHERE CODTAB_CLI = cast(? as bigint)"
                                            " order by CODIGO_CLI"));
    aux.addBindValue(w.text(byCustomer ? "edtCliIni" : "edttabini").trimmed().toLongLong());
    if (!aux.exec())
        throw errors::DatabaseError(aux.lastError().text());
    QStringList names;
    while (aux.next())
        names << aux.value(QStringLiteral("NOME_CLI")).toString().trimmed() + QStringLiteral(", (") +
                     aux.value(QStringLiteral("CIDADE_CLI")).toString().trimmed() + QStringLiteral(" - ") +
                     aux.value(QStringLiteral("ESTADO_CLI")).toString().trimmed() + QStringLiteral(")");
    aux.finish();
    w.setProperty(kCustomersProperty, names.join(QLatin1Char('\n')));
    return true;
}

void variables(ReportWindow &w, report::Report &r)
{
    r.setVariableText(QStringLiteral("CLIENTES"), w.property(kCustomersProperty).toString());
    // The proposal's letterhead, when the plant keeps one beside the program.
    const QString logo = QDir(sdm1 ? sdm1->homeDir() : QString()).filePath(QStringLiteral("LOGOCLIENTE.JPG"));
    QImage image;
    if (QFileInfo::exists(logo) && image.load(logo))
        r.setPicture(QStringLiteral("Picture1"), image);
    else
        r.setPicture(QStringLiteral("Picture1"), QImage());
}

// Three columns: the item of repair and patch lines, the design of retread lines.
void scripts(ReportWindow &, report::Report &r)
{
    r.scripts().bind(QStringLiteral("MasterData2OnBeforePrint"), [](report::ScriptContext &c) {
        const bool item =
            c.field(QStringLiteral("Dados"), QStringLiteral("DESCR")).toString().trimmed() != QLatin1String("Recape");
        c.object(QStringLiteral("MemoCodigo2")).setVisible(item);
        c.object(QStringLiteral("MemoDescricao2")).setVisible(item);
    });
}

} // namespace

extern const ReportWindowDefinition relCadTabPreco = {
    .number = 15,
    .windowClass = "TFrmRelCadTabPreco",
    .caption = "Tabela de Preços",
    .runButton = "btnVisualisa",
    .launch = Launch::PriceTable,
    .templates = {{":/templates/RelCadTabPreco.json", "frxReport1"}},
    .datasets = {{.name = "Dados", .query = "sqldados", .clientDataset = "cdsdados"}},
    .lookupQuery = "sqlAux",
    .filters = {CodeRange{.ini = "edttabini",
                          .fim = "edttabfim",
                          .labelIni = "Tabela Inicial:",
                          .labelFim = "Tabela Final:",
                          .table = FiltroCodigo::SICADTP,
                          .condition = "and ( codigo_tp between cast(? as bigint) and cast(? as bigint) )"},
                CodeRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .labelIni = "Cliente Inicial:",
                          .labelFim = "Cliente Final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = " and ( codigo_tp in (SELECT CODTAB_CLI FROM CLIENTES WHERE CODIGO_CLI between "
                                       "cast(? as bigint) and cast(? as bigint) ) ) "},
                RadioOption{.name = "radiopreco",
                            .caption = "Filtro Por Preço",
                            .items = {"Todos Valores", "Valores Diferente de zero"},
                            .selected = 1,
                            .conditions = {nullptr, "and ( Preco <> 0 )"}},
                RadioOption{.name = "radiocoluna",
                            .caption = "Nº Colunas",
                            .items = {"1 Coluna", "3 Colunas", "Proposta"},
                            .selected = OneColumn}},
    .baseSql =
        "select w.*,cidade,UF\n"
        "from (\n"
        "select sp.codigo_tp ,sp.nome_tp,'Recape'DEscr, obs_tabela,me.cod_medida Codigo,\n"
        "me.desc_medida Descricao,si.preco_novo Preco,de.cod_desenho CodDesenho,\n"
        "de.desc_desenho DescDesenho\n"
        "from sicadtp sp\n"
        "inner join sitpcf si on si.codcad_tp = sp.codigo_tp\n"
        "inner join op_medida me on me.cod_medida = si.cod_med\n"
        "inner join op_desenho de on de.cod_desenho = si.cod_des\n"
        "union\n"
        "select sp.codigo_tp ,sp.nome_tp,IIF( SE.CODITEM<'   10', 'Conserto', 'Manchão' )Descr,obs_tabela,im.coditem,\n"
        "im.descricao,se.preco_novo,null,null\n"
        "from sicadtp sp\n"
        "inner join sitpger se on se.codcad_tp = sp.codigo_tp\n"
        "inner join item im on se.coditem = im.coditem\n"
        ") w\n"
        "inner join dadossis d on 1=1\n"
        "where (1 = 1)",
    .closingSql = "order by codigo_tp,codigo,CodDesenho ",
    .noRecords = {"Nenhum Arquivo Encontrado", NoRecordsKind::Warning},
    .hooks = {.validate = checkProposal,
              .buildSql = buildSql,
              .afterLoad = readCustomers,
              .variables = variables,
              .scripts = scripts,
              .page = [](ReportWindow &w) { return w.radioIndex("radiocoluna") + 1; }},
};

} // namespace kavim::reports::registers
