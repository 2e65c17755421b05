// Report 44: operation inconsistencies between billing and production. For each chosen
// operation it lists the billed tires that left production without any record of that
// operation (in any rework pass), with the service-invoice date the ERP gives them.
//
// The ERP's billed tire cards of the typed customer, tire and invoice-date ranges are read first
// (relUtil's carregaFichasFaturadas); the ranges they span narrow the production query, whose
// rows are then crossed with the cards so that only billed tires remain.

#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/SqlDialect.h"
#include "platform/report/Report.h"
#include "reports/production/ProductionFilters.h"
#include "reports/production/relUtil.h"
#include "shareddata/Tsdm1.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

#include <memory>

namespace kavim::reports::production {

using namespace kavim::reportwindow;

namespace {

// The operation boxes, in the order their members join the statement.
constexpr int kOperacoes[] = {130, 140, 150, 160, 170, 180, 190, 195, 200, 220,
                              230, 250, 260, 265, 270, 280, 285, 290, 320, 350};

const char *const kTodos = "chSelectAll";

QString nomeCaixa(int codigo)
{
    return QStringLiteral("ch%1").arg(codigo);
}

// The table an operation box reads. The short list holds every box's table but that of label
// printing (195), which only the long list names; the box reads that table as well.
QString tabelaDaCaixa(int codigo)
{
    const QString curta = relUtil::retornaTabelaOperacao(QString::number(codigo));
    return curta.isEmpty() ? relUtil::retornaNomeTabelaDB(codigo) : curta;
}

// The operation check boxes in their group and "Todos", which ticks or clears them all and
// disables the group while it is ticked.
struct OperationBoxes {
    void create(FilterForm &form) const
    {
        auto *grupo = new QGroupBox(QStringLiteral("Operações:"));
        grupo->setObjectName(QStringLiteral("gbOperacoes"));
        auto *grade = new QGridLayout(grupo);
        int i = 0;
        for (int codigo : kOperacoes) {
            auto *c = new QCheckBox(QString::number(codigo), grupo);
            c->setObjectName(nomeCaixa(codigo));
            grade->addWidget(c, i / 10, i % 10);
            ++i;
        }
        form.root()->addWidget(grupo);
        auto *todos = new QCheckBox(QStringLiteral("Todos"));
        todos->setObjectName(QLatin1String(kTodos));
        form.root()->addWidget(todos);
    }
    void configure(ReportWindow &w) const
    {
        auto *todos = w.findChild<QCheckBox *>(QLatin1String(kTodos));
        auto *grupo = w.findChild<QGroupBox *>(QStringLiteral("gbOperacoes"));
        QObject::connect(todos, &QCheckBox::toggled, &w, [&w, todos, grupo](bool marcado) {
            for (QCheckBox *c : w.findChildren<QCheckBox *>())
                if (c != todos)
                    c->setChecked(marcado);
            grupo->setEnabled(!marcado);
        });
    }
    QStringList controlNames() const
    {
        QStringList out;
        for (int codigo : kOperacoes)
            out << nomeCaixa(codigo);
        out << QLatin1String(kTodos);
        return out;
    }
};

const CodeRange kPneu{.ini = "edtPneiIni",
                      .fim = "edtPneFim",
                      .labelIni = "Filtro de Pneu:",
                      .labelFim = "Filtro de Pneu final:",
                      .table = FiltroCodigo::OP_CADPNEU,
                      .condition = " and cod_pneu between ? and ?"};
const CodeRange kCliente{.ini = "edtCliIni",
                         .fim = "edtCliFim",
                         .labelIni = "Filtro de Cliente:",
                         .labelFim = "Filtro de Cliente final:",
                         .table = FiltroCodigo::CLIENTES,
                         .condition = " and c.codigo_cli between cast(? as bigint) and cast(? as bigint)"};
const CodeRange kProcesso{.ini = "edtProcIni",
                          .fim = "edtProcFim",
                          .labelIni = "Filtro de Processos:",
                          .labelFim = "Filtro de Processos final:",
                          .table = FiltroCodigo::OP_PROCESSO,
                          .condition = " and pro.cod_processo between ? and ?"};
const PeriodIfSet kDataNf{.ini = "edtDtIni",
                          .fim = "edtDtFim",
                          .labelIni = "Filtro de Data NF:",
                          .labelFim = "Filtro de Data NF final:",
                          .condition = nullptr};

// What a run keeps between its query and the crossing: the ERP's cards, open until the run ends.
class CartoesDaExecucao : public QObject {
public:
    explicit CartoesDaExecucao(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("cartoesErp")); }
    std::unique_ptr<QSqlQuery> fichas;
};

CartoesDaExecucao *cartoesDa(ReportWindow &w)
{
    auto *c = w.findChild<CartoesDaExecucao *>(QStringLiteral("cartoesErp"), Qt::FindDirectChildrenOnly);
    return c ? c : new CartoesDaExecucao(&w);
}

// The end of every run: the ERP query freed, the ERP connection closed (its temporary table
// goes with it), the preview button enabled again.
void fimDaExecucao(ReportWindow &w)
{
    relUtil::liberaQuery(cartoesDa(w)->fichas);
    if (sdm1)
        sdm1->conDBFlocal.disconnect();
    w.runButton()->setEnabled(true);
}

bool algumaMarcada(const ReportWindow &w)
{
    for (int codigo : kOperacoes)
        if (w.isChecked(nomeCaixa(codigo).toLatin1().constData()))
            return true;
    return false;
}

void aviso(ReportWindow &w, const FilterProblem &problem)
{
    exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(problem.control))
        c->setFocus(Qt::OtherFocusReason);
}

// A bound of the record as a whole number (a tire code "0000880", a customer "   12").
bool numero(const QString &texto, qlonglong *n)
{
    bool ok = false;
    *n = texto.trimmed().toLongLong(&ok);
    return ok;
}

bool montaSql(ReportWindow &w, SqlBuilder &out)
{
    w.runButton()->setEnabled(false);
    if (sdm1 && sdm1->VerificaDesliga())
        return false;
    // The typed ranges, checked before the ERP is asked.
    FilterProblem problem;
    qlonglong a = 0, b = 0;
    for (const CodeRange *r : {&kPneu, &kProcesso}) {
        numberRange(w, r->ini, r->fim, r->labelIni, r->labelFim, &a, &b, &problem);
        if (!problem.message.isEmpty()) {
            aviso(w, problem);
            return false;
        }
    }
    const PeriodDates datas = kDataNf.dates(w, &problem);
    if (!problem.message.isEmpty()) {
        aviso(w, problem);
        return false;
    }
    relUtil::TFiltroFaturados filtro;
    filtro.minCli = w.text(kCliente.ini).trimmed();
    filtro.maxCli = w.text(kCliente.fim).trimmed();
    filtro.minPneu = w.text(kPneu.ini).trimmed();
    filtro.maxPneu = w.text(kPneu.fim).trimmed();
    if (datas.isSet()) {
        filtro.minDt = w.text(kDataNf.ini);
        filtro.maxDt = w.text(kDataNf.fim);
    }
    CartoesDaExecucao *cartoes = cartoesDa(w);
    relUtil::liberaQuery(cartoes->fichas);
    if (sdm1) {
        sdm1->conDBFlocal.disconnect();
        if (!sdm1->conDBFlocal.connect())
            throw errors::DatabaseError(sdm1->conDBFlocal.lastError());
        try {
            cartoes->fichas = relUtil::carregaFichasFaturadas(filtro, true, sdm1->conDBFlocal.database());
        } catch (const relUtil::Erro &e) {
            throw errors::DatabaseError(e.texto());
        }
    }

    SqlBuilder sql(QStringLiteral(" select oper, cod_pneu, e.numcoleta,c.codigo_cli,c.nome_cli, "
                                  "ultOper,empresa,'00/00/0000' dt_sai, proc,pro.desc_processo\n"
                                  " from("));
    bool primeiro = true;
    for (int codigo : kOperacoes) {
        if (!w.isChecked(nomeCaixa(codigo).toLatin1().constData()))
            continue;
        const QString tabela = tabelaDaCaixa(codigo);
        if (tabela.isEmpty())
            continue; // every box has its table; nothing to read otherwise
        if (!primeiro)
            sql.add(QStringLiteral(" union all\n"));
        primeiro = false;
        // The code and the table come from the fixed list above, never from outside.
        sql.add(QStringLiteral(" select cod_pneu, %1 oper , cod_entrada codEnt, operacao ultOper, cod_processo proc\n"
                               " from op_cadpneu\n"
                               "     where exp_sai='S'\n"
                               "     and cod_pneu not in\n"
                               "     (select cod_pneu from %2)")
                    .arg(codigo)
                    .arg(tabela));
    }
    sql.add(QStringLiteral(" ) x\n"
                           " inner join op_entpneu e on e.cod_entrada = codEnt\n"
                           " inner join clientes c on c.codigo_cli = e.cod_cli\n"
                           " inner join op_processo pro on pro.cod_processo = proc\n"
                           " ,dadossis\n"
                           " where oper <> 100"));
    // The tire and customer ranges take the record's values (the ranges of the cards found).
    auto faixa = [&](const CodeRange &r, const QString &min, const QString &max) {
        if (w.text(r.ini).trimmed().isEmpty() || w.text(r.fim).trimmed().isEmpty())
            return true;
        qlonglong lo = 0, hi = 0;
        if (!numero(min, &lo) || !numero(max, &hi)) {
            // a typed code that is no number
            aviso(w, {QStringLiteral("O valor \"%1\" informado em %2 não é um código numérico válido!")
                          .arg(numero(min, &lo) ? max.trimmed() : min.trimmed(), labelWithoutColon(r.labelIni)),
                      QString::fromLatin1(r.ini)});
            return false;
        }
        sql.addCondition(r.condition).bindNumber(lo).bindNumber(hi);
        return true;
    };
    if (!faixa(kPneu, filtro.minPneu, filtro.maxPneu) || !faixa(kCliente, filtro.minCli, filtro.maxCli))
        return false;
    if (!FilterRef(kProcesso).addCondition(w, sql, problem)) {
        aviso(w, problem);
        return false;
    }
    sql.add(w.radioIndex("gRAgrup") == 1 ? " order by cod_pneu,oper" : " order by oper,cod_pneu,cod_cli");
    out = sql;
    return true;
}

// Only the billed tires remain, each with the date of its service invoice.
bool cruzaComCartoes(ReportWindow &w)
{
    CartoesDaExecucao *cartoes = cartoesDa(w);
    if (!cartoes->fichas) {
        // no ERP connection: no billed tire can be told
        w.dataset(0).keepRows(std::vector<bool>(size_t(w.dataset(0).rowCount()), false));
        return true;
    }
    // The crossing reads the two columns it needs of the cards, in the order of the ERP query (the
    // cards' own query selects every column of the card, and reading all of them for each card
    // is most of the crossing's time on a year of cards).
    QSqlQuery chaves(sdm1->conDBFlocal.database());
    chaves.setForwardOnly(true);
    if (!chaves.exec(dbf::translateErpSql(QStringLiteral("select codigo_fic, data_nf from #temporario order by rowid"))))
        throw errors::DatabaseError(chaves.lastError());
    try {
        relUtil::cruzaComFaturados(w.dataset(0), chaves, true, 7, u'Z', {QStringLiteral("data_nf")},
                                   {QStringLiteral("dt_sai")}, QStringLiteral("codigo_fic"),
                                   QStringLiteral("cod_pneu"));
    } catch (const relUtil::Erro &e) {
        throw errors::DatabaseError(e.texto());
    }
    return true;
}

void bindScripts(ReportWindow &, report::Report &rep)
{
    using report::ScriptContext;
    auto &s = rep.scripts();
    // The distinct tires printed on the first page.
    auto pneus = std::make_shared<QSet<qlonglong>>();
    s.setMainBlock([pneus](ScriptContext &c) {
        pneus->clear();
        c.setVariable(QStringLiteral("listPneus"), 0);
        c.setVariable(QStringLiteral("qtdPneu"), 0);
    });
    s.bind(QStringLiteral("MasterData1OnBeforePrint"), [pneus](ScriptContext &c) {
        pneus->insert(c.field(QStringLiteral("dados"), QStringLiteral("COD_PNEU")).toLongLong());
        c.setVariable(QStringLiteral("listPneus"), int(pneus->size()));
    });
    s.bind(QStringLiteral("GroupHeader2OnBeforePrint"), [](ScriptContext &c) {
        c.setVariable(QStringLiteral("qtdPneu"), c.variable(QStringLiteral("qtdPneu")).toInt() + 1);
    });
}

} // namespace

extern const ReportWindowDefinition relInconProdFat = {
    .number = 44,
    .windowClass = "TfrmRelrelInconProdFat",
    .caption = "Relatório de Inconsistências de Operações",
    .templates = {{":/templates/RelInconProdFat.json", "frxReport1"}},
    .datasets = {{.name = "dados"}},
    .focus = "ch130",
    .filters = {OperationBoxes{}, kPneu, kCliente, kProcesso, kDataNf,
                RadioOption{.name = "gRAgrup",
                            .caption = "Agrupamento",
                            .items = {"Operação / Pneu", "Pneu / Operação"},
                            .horizontal = true}},
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .waitText = "Processando Relatório",
    .minimumWidth = 620,
    .hooks = {.created =
                  [](ReportWindow &w) {
                      // After the run button's own handler: the end of every run, however it ended.
                      QObject::connect(w.runButton(), &QPushButton::clicked, &w, [&w] { fimDaExecucao(w); });
                      QObject::connect(&w, &QDialog::finished, &w, [] {
                          if (sdm1)
                              sdm1->conDBFlocal.disconnect();
                      });
                  },
              .validate =
                  [](ReportWindow &w) {
                      if (algumaMarcada(w))
                          return true;
                      TfrmMensagemQEL::Mensagem(QStringLiteral("Nenhuma operação Selecionada!"), 1);
                      if (auto *todos = w.findChild<QWidget *>(QLatin1String(kTodos)))
                          todos->setFocus(Qt::OtherFocusReason);
                      return false;
                  },
              .buildSql = montaSql,
              .afterLoad = cruzaComCartoes,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      r.setVariableText(QStringLiteral("periodo"),
                                        w.text(kDataNf.ini) + QStringLiteral(" a ") + w.text(kDataNf.fim));
                  },
              .scripts = bindScripts,
              .page = [](ReportWindow &w) { return w.radioIndex("gRAgrup") == 1 ? 2 : 1; }},
};

} // namespace kavim::reports::production
