// Report 4: tires per customer. A radio group chooses which tires and which date the period
// applies to: all tires by entry date, refused tires by refusal date, produced tires by
// final-examination date, or invoiced tires by the exit date of the outgoing invoice. The
// invoiced mode crosses the production database with the ERP's service orders and invoices
// (through the local dBase engine) and keeps only the tires really invoiced in the period.
//
// In the invoiced mode the code ranges found in the ERP narrow the production query; the
// user's own customer, size and tire ranges still apply as well (they are not replaced).

#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/tires/NotasFaturadas.h"
#include "reports/tires/TireFilters.h"
#include "shareddata/Tsdm1.h"

#include <QColor>
#include <QLocale>

#include <cmath>

namespace kavim::reports::tires {

using namespace kavim::reportwindow;

namespace {

// Inner joins drop any tire that lacks a row in any of the joined tables (manufacturer, model,
// size, process, design, representative or seller), even op_modelo, whose columns are never
// selected. Left joins keep tires with no refusal, damage, final-examination or pre-mould row.
// "where 1=1" lets every later condition start with " and".
const char *const kBaseSql =
    "select c.codigo_cli, c.nome_cli, c.cidade_cli,e.dtentrada, e.numnota, p.cod_pneu, f.nome_fabric,\n"
    " md.desc_medida,r.nome_pro, pr.desc_processo, d.desc_desenho, p.numpneu,\n"
    " (e.cod_vendedor||' - '||v.nome_ven)cod_vendedor,\n"
    " (da.desc_dano||' - '||coalesce(da1.desc_dano,''))danos,\n"
    " ef.data saidaExamFim,md.cod_medida,pm.largbanda,p.operacao\n"
    " from clientes c\n"
    " inner join op_entpneu e on c.codigo_cli = e.cod_cli\n"
    " inner join op_cadpneu p on e.cod_entrada = p.cod_entrada\n"
    " inner join op_fabricante f on p.cod_fabricante=f.cod_fabric\n"
    " inner join op_modelo m on p.cod_modelo = m.cod_modelo\n"
    " inner join op_medida md on p.cod_medida = md.cod_medida\n"
    " inner join op_processo pr on p.cod_processo = pr.cod_processo\n"
    " inner join op_desenho d on p.cod_desenho = d.cod_desenho\n"
    " inner join siestpro r on e.cod_repre = r.codigo_pro\n"
    " inner join vendedor v on e.cod_vendedor=v.codigo_ven\n"
    " left join op_recexamini rec on p.cod_pneu = rec.cod_pneu and p.reprocesso=rec.reprocesso\n"
    " left join op_dano da on rec.cod_recusa1=da.cod_dano\n"
    " left join op_dano da1 on rec.cod_recusa2=da1.cod_dano\n"
    " left join op_examfim ef on p.cod_pneu=ef.cod_pneu and p.reprocesso=ef.reprocesso\n"
    " left join op_premold pm on p.cod_premold=pm.cod_premold\n"
    " where 1=1";

// The values are the indexes of the grpFiltro items, in the order the RadioOption lists them, so
// radioIndex can be compared to them directly.
enum Modo { Todos = 0, Recusados = 1, Produzidos = 2, Faturados = 3 };

// The period's condition per mode (the invoiced mode filters by the ERP instead).
const char *const kPeriodo[] = {" and e.dtentrada between (?) and (?)", " and rec.data between (?) and (?)",
                                " and ef.data between (?) and (?)"};

// Filters in the order their conditions are added.
enum Filtro { Cliente, Vendedor, Representante, Processo, Medida, Desenho, Pneu, NumPneu, Largura, Fabricante, Nucleo };

// The invoices of the period, kept by the window between the query and the invoice check.
class NotasDaExecucao : public QObject {
public:
    // The object name is what notasDa searches for; both must use the same text, or every lookup
    // would create a new, empty holder.
    explicit NotasDaExecucao(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("notasFaturadas")); }
    // Reset and, in the invoiced mode, filled by montaSql on every run; read by depoisDeCarregar
    // after the query has loaded.
    NotasDoPeriodo notas;
};

// The holder is created on first use as a direct child of the window, so it lives as long as the
// window and carries the invoices from montaSql to depoisDeCarregar.
NotasDaExecucao *notasDa(ReportWindow &w)
{
    auto *n = w.findChild<NotasDaExecucao *>(QStringLiteral("notasFaturadas"), Qt::FindDirectChildrenOnly);
    return n ? n : new NotasDaExecucao(&w);
}

// Builds the query for the chosen mode. On a bad period or filter it warns, focuses the control at
// fault and returns false, leaving `sql` untouched.
bool montaSql(ReportWindow &w, SqlBuilder &sql)
{
    const int modo = w.radioIndex("grpFiltro");
    const QDate ini = w.date("edtDtEntIni"), fim = w.date("edtDtEntFim");
    // The period is required in every mode, even though the invoiced mode does not put it in the
    // SQL.
    if (!ini.isValid() || !fim.isValid()) {
        exibeMensagem(QStringLiteral("Informe um período válido!"), tmAviso, QMessageBox::Ok);
        // Focuses the end edit when the start date is valid, otherwise the start edit.
        if (auto *e = w.dateEdit(ini.isValid() ? "edtDtEntFim" : "edtDtEntIni"))
            e->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The ERP side is read on a fresh connection (its temporary table lives until then).
    NotasDaExecucao *estado = notasDa(w);
    // Cleared first, so a run in another mode, or one without sdm1, never checks against a
    // previous run's invoices.
    estado->notas = {};
    // The local dBase connection is always dropped, and is reopened only in the invoiced mode. A
    // failed reopen throws DatabaseError instead of returning false.
    if (sdm1) {
        sdm1->conDBFlocal.disconnect();
        if (modo == Faturados && !sdm1->conDBFlocal.connect())
            throw errors::DatabaseError(sdm1->conDBFlocal.lastError());
    }
    // maxFiltros reads the period's invoices from the ERP. Its code ranges narrow the query below,
    // and its exit data is what confereFaturados checks after loading.
    if (modo == Faturados && sdm1)
        estado->notas = maxFiltros(sdm1->conDBFlocal.database(), ini, fim);

    SqlBuilder s(QString::fromUtf8(kBaseSql));
    if (modo == Faturados) {
        // No date condition here: the invoiced period is applied after loading, by
        // confereFaturados against the ERP exits. The SQL keeps only tires with exp_sai = 'S'.
        s.addCondition(" and p.exp_sai='S' ");
    } else {
        // The index is range-checked: a radio index outside 0..2 (for example -1 when no item is
        // checked) falls back to the entry-date condition.
        s.addCondition(kPeriodo[modo >= 0 && modo < 3 ? modo : 0]);
        s.bindDate(ini).bindDate(fim);
    }
    const FaixasFaturados &fx = estado->notas.faixas;
    // Converts both ERP bounds the same way codeValue converts the user's edits, then appends a
    // "between" with its two parameters bound in order.
    auto faixaErp = [&](const char *condicao, CodeForm forma, const QString &a, const QString &b) {
        QVariant va, vb;
        codeValue(forma, a, &va);
        codeValue(forma, b, &vb);
        s.addCondition(condicao).bind(va).bind(vb);
    };
    FilterProblem problema;
    const Filters &filtros = w.definition().filters;
    // Walks only the first eleven filters (Cliente..Nucleo), by position in .filters. The period
    // and the mode are read directly above. Each ERP range is added right after the user filter on
    // the same column, so both apply. For example, customers 100-200 typed by the user and 150-300
    // found in the ERP leave 150-200.
    for (int i = Cliente; i <= Nucleo; ++i) {
        if (!filtros[size_t(i)].addCondition(w, s, problema)) {
            exibeMensagem(problema.message, tmAviso, QMessageBox::Ok);
            if (auto *c = w.findChild<QWidget *>(problema.control))
                c->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (modo == Faturados && i == Cliente)
            faixaErp(" and c.codigo_cli between (?) and (?)", CodeForm::Customer, fx.minCli, fx.maxCli);
        if (modo == Faturados && i == Medida)
            faixaErp(" and p.cod_medida between (?) and (?)", CodeForm::Number, fx.minM, fx.maxM);
        // The mode conditions go after the design filter. Refused needs a first damage on the
        // initial examination; produced needs operation 350.
        if (i == Desenho && modo == Recusados)
            s.addCondition(" and da.desc_dano is not null ");
        if (i == Desenho && modo == Produzidos)
            s.addCondition(" and p.operacao = 350 ");
        if (modo == Faturados && i == Pneu)
            faixaErp(" and p.cod_pneu between (?) and (?)", CodeForm::Number, fx.minPneu, fx.maxPneu);
    }
    // Sorting by customer and then by tire keeps each customer's tires together.
    s.add(" order by c.codigo_cli,cod_pneu ");
    // `sql` is assigned only on this successful path.
    sql = s;
    return true;
}

// In the invoiced mode, drops the loaded rows that the ERP exits of the period do not confirm. It
// then loads the company name into the second dataset, but only when rows remain. It always
// returns true.
bool depoisDeCarregar(ReportWindow &w)
{
    if (w.radioIndex("grpFiltro") == Faturados)
        confereFaturados(w.dataset(0), notasDa(w)->notas.saida);
    if (!w.dataset(0).isEmpty())
        w.load(SqlBuilder(QStringLiteral("select EMPRESA from DADOSSIS")), 1);
    return true;
}

// The main block zeroes both counters. Each group header counts a customer, and each detail row
// counts a tire and colours its memos.
void bindScripts(ReportWindow &, report::Report &rep)
{
    using report::ScriptContext;
    auto &s = rep.scripts();
    s.setMainBlock([](ScriptContext &c) {
        c.setVariable(QStringLiteral("contCli"), 0);
        c.setVariable(QStringLiteral("contPneu"), 0);
    });
    s.bind(QStringLiteral("GroupHeader1OnBeforePrint"), [](ScriptContext &c) {
        c.setVariable(QStringLiteral("contCli"), c.variable(QStringLiteral("contCli")).toInt() + 1);
    });
    s.bind(QStringLiteral("MasterData1OnBeforePrint"), [](ScriptContext &c) {
        const QString dados = QStringLiteral("DADOSsql");
        c.setVariable(QStringLiteral("contPneu"), c.variable(QStringLiteral("contPneu")).toInt() + 1);
        // DANOS is null for a tire with no first damage, because concatenating a null in the SQL
        // yields null. Any non-blank text marks the row as refused, printed in red.
        const bool recusado = !c.field(dados, QStringLiteral("DANOS")).toString().trimmed().isEmpty();
        const QColor cor = recusado ? QColor(Qt::red) : QColor(Qt::black);
        // These thirteen memos are recoloured on every row, so a black row after a red one is
        // reset.
        for (const char *nome :
             {"MemoPneu", "MemoNota", "MemoEntrada", "MemoSaida", "MemoMedida", "MemoOperacao", "MemoFabricante",
              "MemoProcesso", "MemoDesenho", "MemoNumPneu", "MemoVendedor", "MemoDanos", "MemoLargura"})
            c.object(QString::fromLatin1(nome)).setFontColor(cor);
        // A tread width of 0 (or none) prints "-" without the unit.
        const double largura = c.field(dados, QStringLiteral("LARGBANDA")).toDouble();
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        c.object(QStringLiteral("MemoLargura"))
            .setText(largura == 0
                         ? QStringLiteral("-")
                         : br.toString(largura, 'f', largura == std::floor(largura) ? 0 : 2) + QStringLiteral(" mm"));
    });
}

} // namespace

// montaSql reads .filters by position, so the first eleven entries must stay in Filtro order. The
// DateRange's empty condition adds nothing; montaSql applies the period itself. The width range
// copies its start to its end on exit even when the start is blank; the manufacturer range never
// copies.
extern const ReportWindowDefinition relPneuCliA = {
    .number = 4,
    .windowClass = "TfrmRelPneuCliA",
    .caption = "Relatório de Pneus por Cliente",
    .runButton = "btn1",
    .templates = {{":/templates/RelPneuCliA.json", "frxReport1"}},
    .datasets = {{.name = "DADOSsql", .query = "ibqSQL", .clientDataset = "cds1"},
                 {.name = "DADOSemp", .query = "ibqEmP", .clientDataset = "cdsEmp"}},
    .focus = "edtCliIni",
    // In the order their conditions are added (see Filtro); the period and the mode last.
    .filters = {TireRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .group = "Filtros por Cliente:",
                          .condition = " and c.codigo_cli between (?) and (?)",
                          .lookup = "CLIENTES",
                          .form = CodeForm::Customer},
                TireRange{.ini = "edtVenIni",
                          .fim = "edtVenFim",
                          .group = "Filtros por Vendedor:",
                          .condition = " and e.cod_vendedor between (?) and (?)",
                          .lookup = "VENDEDOR",
                          .form = CodeForm::Zero5},
                TireRange{.ini = "edtRepIni",
                          .fim = "edtRepFim",
                          .group = "Filtros por Representante:",
                          .condition = " and e.cod_repre between (?) and (?)",
                          .lookup = "SIESTPRO",
                          .form = CodeForm::Zero5},
                TireRange{.ini = "edtProcIni",
                          .fim = "edtProcFim",
                          .group = "Filtros por Processo:",
                          .condition = " and pr.cod_processo between (?) and (?)",
                          .lookup = "OP_PROCESSO"},
                TireRange{.ini = "edtMedIni",
                          .fim = "edtMedFim",
                          .group = "Filtros por Medida:",
                          .condition = " and p.cod_medida between (?) and (?)",
                          .lookup = "OP_MEDIDA"},
                TireRange{.ini = "edtDesIni",
                          .fim = "edtDesFim",
                          .group = "Filtros por Desenho:",
                          .condition = " and p.cod_desenho between (?) and (?)",
                          .lookup = "OP_DESENHO"},
                TireRange{.ini = "edtCodPneuIni",
                          .fim = "edtCodPneuFim",
                          .group = "Filtros por Pneu:",
                          .condition = " and p.cod_pneu between (?) and (?)",
                          .lookup = "OP_CADPNEU"},
                TireRange{.ini = "edtNPneuIni",
                          .fim = "edtNPneuFim",
                          .group = "Filtro Nº Pneu:",
                          .condition = " and p.numpneu between (?) and (?)",
                          .form = CodeForm::Text},
                TireRange{.ini = "edtLargIni",
                          .fim = "edtLargFim",
                          .group = "Largura da Banda:",
                          .condition = " and pm.largbanda between (?) and (?)",
                          .form = CodeForm::Decimal,
                          .copy = CopyRule::Always},
                TireRange{.ini = "edtFabriIni",
                          .fim = "edtFabriFim",
                          .group = "Fabricante:",
                          .condition = " and p.COD_FABRICANTE between (?) and (?)",
                          .copy = CopyRule::Never},
                CodeRange{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.COD_NUCLEO between (?)and(?) ",
                          .group = "Núcleo:"},
                DateRange{.ini = "edtDtEntIni",
                          .fim = "edtDtEntFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .condition = "",
                          .group = "Período:"},
                RadioOption{.name = "grpFiltro",
                            .caption = "",
                            .items = {"Todos (Trata a data de Ent.)", "Recusados", "Produzidos", "Faturados"},
                            .horizontal = true}},
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::StandardWarning},
    .companyVariable = false,
    .waitText = "Processando Relatório!",
    .minimumWidth = 560,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); },
              .buildSql = montaSql,
              .afterLoad = depoisDeCarregar,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // With optional set to false, the text is always "start a end", even when an
                      // edit is blank.
                      r.setVariableText(QStringLiteral("periodo"),
                                        periodText(w.text("edtDtEntIni"), w.text("edtDtEntFim"), false));
                  },
              .scripts = bindScripts},
};

} // namespace kavim::reports::tires
