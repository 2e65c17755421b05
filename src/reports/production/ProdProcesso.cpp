// Report 42: tires by process. The tires of each vulcanization process, either those already
// billed (with the billed value of the ERP's tire card and service invoice) or those produced
// (final examination done), analytic (every tire) or synthetic (per size, tires collapsed).
//
// Billed mode: the billed tire cards of the filters are read from the ERP first; the production
// query is narrowed by the tire, customer and size ranges found there (the typed customer, tire
// and size ranges act only through the ERP), and every production row is then crossed with its
// card: rows without one are dropped, the others get the invoice date, number and value.

#include "reports/production/ProdProcesso.h"

#include "framework/errors/ErrorReport.h"
#include "framework/helpers/ValueHelpers.h"
#include "framework/messages/Messages.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/SqlDialect.h"
#include "platform/report/ClientDataset.h"
#include "platform/report/Report.h"
#include "reports/production/ProductionFilters.h"
#include "shareddata/Tsdm1.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace kavim::reports::production {

using namespace kavim::reportwindow;

namespace {

// The production query of both modes. val, dtSai and nfSai are constant columns (zero, ten blanks,
// fifteen zeros) that confereFaturados overwrites in billed mode and that stay as they are for
// produced tires. Each tire row is joined with dadossis on 1=1 only to carry emp.empresa, and the
// left join with OP_EXAMFIM matches the exam of the tire's current reprocesso, whose date the
// produced mode filters on. The closing "where 1=1" lets every filter append its own " and ..."
// condition.
const char *const kProducaoSql = " select\n"
                                 " p.cod_pneu,        p.numpneu,       e.numnota,\n"
                                 " p.cod_fabricante,  f.nome_fabric,   p.cod_medida,\n"
                                 " m.desc_medida,     p.cod_desenho,   d.desc_desenho,\n"
                                 " p.cod_premold,     pm.desc_premold, e.numcoleta,\n"
                                 " e.cod_repre,       re.nome_pro,     p.cod_processo,\n"
                                 " pro.desc_processo, 0.0000 val,       emp.empresa,\n"
                                 " e.cod_cli,         c.nome_cli,      '          ' dtSai,\n"
                                 " '000000000000000' nfSai\n"
                                 " from op_cadpneu p\n"
                                 " inner join op_entpneu    e   on  e.cod_entrada   = p.cod_entrada\n"
                                 " inner join op_fabricante f   on  f.cod_fabric    = p.cod_fabricante\n"
                                 " inner join op_medida     m   on  m.cod_medida    = p.cod_medida\n"
                                 " inner join op_desenho    d   on  d.cod_desenho   = p.cod_desenho\n"
                                 " left join op_premold    pm  on pm.cod_premold   = p.cod_premold\n"
                                 " inner join siestpro      re  on re.codigo_pro    = e.cod_repre\n"
                                 " inner join op_processo   pro on pro.cod_processo = p.cod_processo\n"
                                 " inner join clientes      c   on c.codigo_cli     = e.cod_cli\n"
                                 " inner join dadossis      emp on 1=1\n"
                                 " left join OP_EXAMFIM    exf on exf.cod_pneu = p.cod_pneu and exf.reprocesso = "
                                 "p.reprocesso\n"
                                 " where  1=1";

// The conditions on the production query. Customer and collector codes are texts with blanks
// or zeros that the database compares as numbers with the typed code: bound as numbers.
const char *const kCondCliente = " and c.codigo_cli between cast(? as bigint) and cast(? as bigint)";
// Kept as named constants, like kCondCliente, because montaSql also uses this one and kCondMedida
// in billed mode, binding the codes found among the ERP cards instead of the typed ones.
const char *const kCondPneu = " and p.cod_pneu between ? and ?";
const char *const kCondMedida = " and m.cod_medida between ? and ?";

// Each CodeRange ties two edits (by object name) and their captions to the lookup table of its
// codes and to the condition it appends with both codes bound. The same constants are listed as
// the window's filters and are read again by montaSql and filtroDasFichas.
const CodeRange kPneu{.ini = "edtPneuIni",
                      .fim = "edtPneuFim",
                      .labelIni = "Filtro de Pneu:",
                      .labelFim = "Filtro de Pneu final:",
                      .table = FiltroCodigo::OP_CADPNEU,
                      .condition = kCondPneu};
// Applied to the production query in both modes; in billed mode it also reaches the ERP as
// c.promot_cli.
const CodeRange kColetador{.ini = "edtColIni",
                           .fim = "edtColFim",
                           .labelIni = "Filtro deColetador:",
                           .labelFim = "Filtro de Coletador final:",
                           .table = FiltroCodigo::SIESTPRO,
                           .condition = " and re.codigo_pro between cast(? as bigint) and cast(? as bigint)"};
const CodeRange kMedida{.ini = "edtMedIni",
                        .fim = "edtMedFim",
                        .labelIni = "Filtro de Medida:",
                        .labelFim = "Filtro de Medida final:",
                        .table = FiltroCodigo::OP_MEDIDA,
                        .condition = kCondMedida};
const CodeRange kCliente{.ini = "edtCliIni",
                         .fim = "edtCliFim",
                         .labelIni = "Filtro de Cliente:",
                         .labelFim = "Filtro de Cliente final:",
                         .table = FiltroCodigo::CLIENTES,
                         .condition = kCondCliente};
const CodeRange kProcesso{.ini = "edtProIni",
                          .fim = "edtProFim",
                          .labelIni = "Filtro de Processo:",
                          .labelFim = "Filtro de Processo final:",
                          .table = FiltroCodigo::OP_PROCESSO,
                          .condition = " and pro.cod_processo between ? and ?"};
const CodeRange kDesenho{.ini = "edtDesIni",
                         .fim = "edtDesFim",
                         .labelIni = "Filtro de Desenho:",
                         .labelFim = "Filtro de Desenho final:",
                         .table = FiltroCodigo::OP_DESENHO,
                         .condition = " and d.cod_desenho between ? and ?"};
// Núcleo never reaches the ERP: filtroDasFichas neither checks nor copies it, so in billed mode it
// only narrows the production query.
const CodeRange kNucleo{.ini = "edtNucleoIni",
                        .fim = "edtNucleoFim",
                        .labelIni = "Filtro de Núcleo:",
                        .labelFim = "Filtro de Núcleo final:",
                        .table = FiltroCodigo::NUCLEOS,
                        .condition = " and p.COD_NUCLEO between (?)and(?) "};
// Adds no condition by itself: in produced mode montaSql binds these dates to exf.data, in billed
// mode they go to the ERP as service-invoice dates.
const PeriodIfSet kData{.ini = "edtDtIni",
                        .fim = "edtDtFim",
                        .labelIni = "Filtro de Data:",
                        .labelFim = "Filtro de Data final:",
                        .condition = nullptr};

// Index of the first item of gRadioProdFat; any other index runs the produced mode.
constexpr int kFaturados = 0; // "Somente Faturados"

// The billed cards of the last run, kept by the window between its query and the crossing.
class FichasDaExecucao : public QObject {
public:
    // The fixed object name is what fichasDa looks for, so a window holds one instance.
    explicit FichasDaExecucao(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("fichasFaturadas")); }
    BilledCards fichas;
};

// Returns the window's holder, creating it as a direct child on first use. montaSql fills it and
// afterLoad reads it back, so both must go through here to see the same cards.
FichasDaExecucao *fichasDa(ReportWindow &w)
{
    auto *f = w.findChild<FichasDaExecucao *>(QStringLiteral("fichasFaturadas"), Qt::FindDirectChildrenOnly);
    return f ? f : new FichasDaExecucao(&w);
}

bool faturados(const ReportWindow &w)
{
    return w.radioIndex("gRadioProdFat") == kFaturados;
}

void aviso(ReportWindow &w, const FilterProblem &problem)
{
    // Shows the problem as a warning, then focuses the edit it names; findChild searches every
    // level below the window, and when no widget has that name only the message appears.
    exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
    if (auto *c = w.findChild<QWidget *>(problem.control))
        c->setFocus(Qt::OtherFocusReason);
}

// The whole number of a code text; false when it is none.
bool inteiro(const QString &texto, qlonglong *n)
{
    // Trimming first lets blank-padded codes such as "   12" parse; an empty or non-numeric text
    // leaves ok false.
    bool ok = false;
    *n = kavim::trim(texto).toLongLong(&ok);
    return ok;
}

// The text of a code as the ERP keeps it, from the code's numeric value.
QString direita5(const QString &texto, const char *filtro)
{
    qlonglong n = 0;
    if (!inteiro(texto, &n))
        throw errors::DatabaseError(
            QStringLiteral("O código \"%1\" do %2 não é um número!").arg(texto, QLatin1String(filtro)));
    // E.g. processo " 012" reads as 12 and is sent as "12" right-aligned in 5 characters.
    return kavim::alinhaDireita(QString::number(n), 5);
}

QString zeros(const QString &texto, int largura, const char *filtro)
{
    qlonglong n = 0;
    if (!inteiro(texto, &n))
        throw errors::DatabaseError(
            QStringLiteral("O código \"%1\" do %2 não é um número!").arg(texto, QLatin1String(filtro)));
    // E.g. tire "880" with width 7 becomes "0000880"; the number passes through double before it
    // is formatted.
    return kavim::zerosEsquerda(largura, 0, double(n));
}

bool par(const QString &a, const QString &b)
{
    // A range takes part only when both edits hold text; one blank edit drops the whole range.
    return !kavim::trim(a).isEmpty() && !kavim::trim(b).isEmpty();
}

// The decimal text of a code's integer value ("   12" -> "12", "0000880" -> "880"); empty
// when it is no number.
QString textoInteiro(const QVariant &v)
{
    qlonglong n = 0;
    // A null value gives an empty text too, which makes faixaErp skip that range.
    return !v.isNull() && inteiro(v.toString(), &n) ? QString::number(n) : QString();
}

// A range of the ERP's cards as bound numbers; none when either bound is no number (a card with
// a blank code): the crossing still keeps exactly the billed tires.
void faixaErp(SqlBuilder &sql, const char *condicao, const QString &min, const QString &max)
{
    // E.g. minCli "3" and maxCli "41" bind 3 and 41. The default "0" texts bind 0 and 0, so with
    // no cards the query finds no tire.
    qlonglong a = 0, b = 0;
    if (inteiro(min, &a) && inteiro(max, &b))
        sql.addCondition(condicao).bindNumber(a).bindNumber(b);
}

// The typed filters of the billed mode, checked as the production query would check them.
bool filtroDasFichas(ReportWindow &w, BilledCardsFilter *f)
{
    // One problem serves every range: numberRange writes it only for a bad code, and a blank edit
    // leaves it empty, so the loop goes on.
    FilterProblem problem;
    qlonglong a = 0, b = 0;
    // The customer range is not checked here, since billedCardsSql right-aligns its text without
    // reading it as a number.
    for (const CodeRange *r : {&kPneu, &kColetador, &kMedida, &kProcesso, &kDesenho}) {
        numberRange(w, r->ini, r->fim, r->labelIni, r->labelFim, &a, &b, &problem);
        if (!problem.message.isEmpty()) {
            aviso(w, problem);
            return false;
        }
    }
    const PeriodDates d = kData.dates(w, &problem);
    if (!problem.message.isEmpty()) {
        aviso(w, problem);
        return false;
    }
    // The raw texts are copied; billedCardsSql converts them to the ERP's code formats.
    f->cliIni = w.text(kCliente.ini);
    f->cliFim = w.text(kCliente.fim);
    f->pneuIni = w.text(kPneu.ini);
    f->pneuFim = w.text(kPneu.fim);
    f->colIni = w.text(kColetador.ini);
    f->colFim = w.text(kColetador.fim);
    f->proIni = w.text(kProcesso.ini);
    f->proFim = w.text(kProcesso.fim);
    f->medIni = w.text(kMedida.ini);
    f->medFim = w.text(kMedida.fim);
    f->desIni = w.text(kDesenho.ini);
    f->desFim = w.text(kDesenho.fim);
    // Otherwise dtIni and dtFim stay invalid and the ERP statement gets no date condition.
    if (d.isSet()) {
        f->dtIni = d.ini;
        f->dtFim = d.fim;
    }
    return true;
}

bool montaSql(ReportWindow &w, SqlBuilder &out)
{
    // The radio is read once so that the reset, the ERP load and the conditions below all follow
    // the same mode.
    const bool fat = faturados(w);
    FichasDaExecucao *estado = fichasDa(w);
    // Cleared every run, so a produced run, or a billed run without sdm1, sees the default "0"
    // ranges and an empty index instead of the previous run's cards.
    estado->fichas = BilledCards();
    // The ERP connection starts afresh.
    if (sdm1)
        sdm1->conDBFlocal.disconnect();
    if (fat) {
        BilledCardsFilter f;
        if (!filtroDasFichas(w, &f))
            return false;
        // Without sdm1 no card is loaded: the default ranges bind 0 to 0 and the crossing keeps no
        // row.
        if (sdm1) {
            if (!sdm1->conDBFlocal.connect())
                throw errors::DatabaseError(sdm1->conDBFlocal.lastError());
            estado->fichas = loadBilledCards(sdm1->conDBFlocal.database(), f);
        }
    }
    const BilledCards &fx = estado->fichas;

    // Each addCondition appends its text and the bind calls after it append their values in the
    // same order, so the order of the filters below is also the order of the placeholders' values.
    SqlBuilder sql(QString::fromUtf8(kProducaoSql));
    // Billed mode takes tires with p.exp_sai='S', produced mode those with p.operacao = 350.
    sql.addCondition(fat ? " and p.exp_sai='S' " : " and p.operacao = 350 ");
    FilterProblem problem;
    // Appends a filter's condition, or shows its problem and lets montaSql stop the build.
    auto filtro = [&](const FilterRef &f) {
        if (f.addCondition(w, sql, problem))
            return true;
        aviso(w, problem);
        return false;
    };
    // In billed mode the typed customer, tire and size ranges act only through the ERP: here the
    // lowest and highest codes among the cards narrow the query.
    if (fat)
        faixaErp(sql, kCondCliente, fx.minCli, fx.maxCli);
    else if (!filtro(kCliente))
        return false;
    if (fat)
        faixaErp(sql, kCondPneu, fx.minPneu, fx.maxPneu);
    else if (!filtro(kPneu))
        return false;
    // Collector and process apply in both modes, as do design and núcleo below.
    if (!filtro(kColetador) || !filtro(kProcesso))
        return false;
    if (fat)
        faixaErp(sql, kCondMedida, fx.minM, fx.maxM);
    else if (!filtro(kMedida))
        return false;
    if (!filtro(kDesenho) || !filtro(kNucleo))
        return false;
    // In billed mode the period has already gone to the ERP as ser.data_nf.
    if (!fat) {
        const PeriodDates d = kData.dates(w, &problem);
        if (!problem.message.isEmpty()) {
            aviso(w, problem);
            return false;
        }
        if (d.isSet())
            sql.addCondition(" and exf.data between ? and ?").bindDate(d.ini).bindDate(d.fim);
    }
    // Sorted by process, then size, then tire, the order the template's process and size groups
    // read the rows in.
    sql.add(" order by pro.cod_processo,p.cod_medida,m.desc_medida,p.cod_pneu");
    // out is written only on success; every early return leaves it as it was.
    out = sql;
    return true;
}

// The script of the template: titles per mode, the value and outgoing-invoice columns only for
// billed tires (a produced tire has neither), and the count of sizes of each process on the
// synthetic page.
void bindScripts(ReportWindow &, report::Report &rep)
{
    using report::ScriptContext;
    auto &s = rep.scripts();
    // Reads the report variable that the variables hook sets to "S" in billed mode and "N"
    // otherwise.
    auto fat = [](ScriptContext &c) { return c.reportVariable(QStringLiteral("faturados")).toString() == u"S"; };
    s.setMainBlock([](ScriptContext &c) { c.setVariable(QStringLiteral("qtdeMedida"), 0); });
    s.bind(QStringLiteral("Page1OnBeforePrint"), [fat](ScriptContext &c) {
        const bool f = fat(c);
        c.object(QStringLiteral("Titulo1"))
            .setText(f ? QStringLiteral("Relatório  de Pneus Faturados por Processo - Analítico")
                       : QStringLiteral("Relatório  de Pneus Produzidos por Processo - Analítico"));
        // The value and invoice columns and their sums show only in billed mode.
        for (const char *nome : {"CapValor1", "Valor1", "SomaProcesso1", "SomaTotal1", "Cap1_3", "Det1_3"})
            c.object(QLatin1String(nome)).setVisible(f);
    });
    s.bind(QStringLiteral("Page2OnBeforePrint"), [fat](ScriptContext &c) {
        const bool f = fat(c);
        c.object(QStringLiteral("Titulo2"))
            .setText(f ? QStringLiteral("Relatório  de Pneus Faturados por Processo - Sintético")
                       : QStringLiteral("Relatório  de Pneus Produzidos por Processo - Sintético"));
        for (const char *nome : {"CapMedio2", "CapTotal2", "CapValor2", "Valor2", "MediaMedida2", "SomaMedida2",
                                 "SomaProcesso2", "MediaProcesso2", "SomaTotal2", "Cap2_3", "Det2_3"})
            c.object(QLatin1String(nome)).setVisible(f);
    });
    // Counts the size groups printed; on the synthetic page the count returns to zero after each
    // process footer, so each process starts from zero.
    s.bind(QStringLiteral("GroupHeaderMedidaOnBeforePrint"), [](ScriptContext &c) {
        c.setVariable(QStringLiteral("qtdeMedida"), c.variable(QStringLiteral("qtdeMedida")).toInt() + 1);
    });
    s.bind(QStringLiteral("GroupFooterProcesso2OnAfterPrint"),
           [](ScriptContext &c) { c.setVariable(QStringLiteral("qtdeMedida"), 0); });
}

} // namespace

// conserto sums six value-times-quantity products, and the discount expression follows under the
// alias desconto. The order of this select list is what loadBilledCards' column enum indexes, so
// both change together.
SqlBuilder billedCardsSql(const BilledCardsFilter &f)
{
    SqlBuilder sql(QStringLiteral(" select\n"
                                  " p.codigo_fic, p.codcli_fic,\n"
                                  " c.promot_cli, p.proces_fic,\n"
                                  " p.medi_fic,      p.desen_fic,\n"
                                  " ser.data_nf,     p.vrreca_fic,\n"
                                  " cast(ser.no_reg as sql_varchar) no_nf,      p.ser_no_nf,\n"
                                  " (\n"
                                  "  (vrm1_fic*qtdm1_fic)+\n"
                                  "  (vrm2_fic*qtdm2_fic)+\n"
                                  "  (vrm3_fic*qtdm3_fic)+\n"
                                  "  (vrm4_fic*qtdm4_fic)+\n"
                                  "  (vrm5_fic*qtdm5_fic)+\n"
                                  "  (vrm6_fic*qtdm6_fic)\n"
                                  "  )conserto,"));
    sql.add(kavim::expressaoDesconto(QStringLiteral("p"), QStringLiteral("ser")) + QStringLiteral("desconto"));
    sql.add(QStringLiteral(" from sifichap p\n"
                           " inner join clientes c    on c.codigo_cli   = p.codcli_fic\n"
                           " left join siestpro pro  on pro.codigo_pro = c.promot_cli\n"
                           " inner join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf\n"
                           "where 1=1 and p.proces_fic <> '    6'"));
    // Customer codes are trimmed and right-aligned as typed, with no numeric check: "12" is sent
    // as "   12".
    if (par(f.cliIni, f.cliFim))
        sql.addCondition(" and p.codcli_fic between ? and ?")
            .bindText(kavim::alinhaDireita(kavim::trim(f.cliIni), 5))
            .bindText(kavim::alinhaDireita(kavim::trim(f.cliFim), 5));
    if (par(f.pneuIni, f.pneuFim))
        sql.addCondition(" and p.codigo_fic between ? and ?")
            .bindText(zeros(f.pneuIni, 7, "pneu"))
            .bindText(zeros(f.pneuFim, 7, "pneu"));
    // E.g. collector "7" is sent as "00007".
    if (par(f.colIni, f.colFim))
        sql.addCondition(" and c.promot_cli between ? and ?")
            .bindText(zeros(f.colIni, 5, "coletador"))
            .bindText(zeros(f.colFim, 5, "coletador"));
    if (par(f.proIni, f.proFim))
        sql.addCondition(" and p.proces_fic between ? and ?")
            .bindText(direita5(f.proIni, "processo"))
            .bindText(direita5(f.proFim, "processo"));
    if (par(f.medIni, f.medFim))
        sql.addCondition(" and p.medi_fic between ? and ?")
            .bindText(direita5(f.medIni, "medida"))
            .bindText(direita5(f.medFim, "medida"));
    if (par(f.desIni, f.desFim))
        sql.addCondition(" and p.desen_fic between ? and ?")
            .bindText(direita5(f.desIni, "desenho"))
            .bindText(direita5(f.desFim, "desenho"));
    // The invoice dates count only when both are valid.
    if (f.dtIni.isValid() && f.dtFim.isValid())
        sql.addCondition(" and ser.data_nf between ? and ?").bindDate(f.dtIni).bindDate(f.dtFim);
    sql.add(" order by p.codigo_fic");
    return sql;
}

BilledCards loadBilledCards(QSqlDatabase erp, const BilledCardsFilter &filter)
{
    // The cards are read once, straight from the statement (ordered by tire code): each tire's
    // first card goes into the index, and the ranges (the highest and lowest tire, customer and
    // size codes of all the cards, as texts) are taken on the way, instead of writing the cards
    // into a temporary table and reading it twice.
    const SqlBuilder sql = billedCardsSql(filter);
    // Forward-only, since the cards are read in one pass.
    QSqlQuery fichas(erp);
    fichas.setForwardOnly(true);
    // The builder's text is translated into the ERP dialect before prepare, and its values are
    // bound by position in the order the builder collected them.
    if (!fichas.prepare(dbf::translateErpSql(sql.text())))
        throw errors::DatabaseError(fichas.lastError());
    for (const QVariant &v : sql.values())
        fichas.addBindValue(v);
    if (!fichas.exec())
        throw errors::DatabaseError(fichas.lastError());
    // Positions in billedCardsSql's select list; column 9, ser_no_nf, is not read.
    enum { Codigo = 0, Cliente = 1, Medida = 4, DataNf = 6, Recapagem = 7, NotaFiscal = 8, Conserto = 10, Desconto = 11 };
    // Lowest and highest text of a column: nulls are skipped and the first non-null value sets
    // both. For codes of equal width padded on the left with blanks or zeros, text order is the
    // same as numeric order.
    struct Faixa {
        QString min, max;
        bool vazia = true;
        void inclui(const QVariant &v)
        {
            if (v.isNull())
                return;
            const QString t = v.toString();
            if (vazia || t < min)
                min = t;
            if (vazia || t > max)
                max = t;
            vazia = false;
        }
    } pneus, clientes, medidas;
    BilledCards r;
    while (fichas.next()) {
        const QVariant codigo = fichas.value(Codigo);
        // Ranges take in every card, even the repeated cards of a tire already indexed.
        pneus.inclui(codigo);
        clientes.inclui(fichas.value(Cliente));
        medidas.inclui(fichas.value(Medida));
        const QString chave = codigo.toString();
        // Only the first card read for a tire is kept; its later cards are skipped.
        if (r.porPneu.contains(chave))
            continue;
        BilledCard c;
        const QString dataNf = fichas.value(DataNf).toString();
        // A value whose text starts with an ISO yyyy-MM-dd date is shown as dd/MM/yyyy; any other
        // text is kept as read.
        const QDate data = QDate::fromString(dataNf.left(10), Qt::ISODate);
        c.dataNf = data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : dataNf;
        // A discount share that the engine could not compute (no invoice total) counts as none.
        c.valor = fichas.value(Conserto).toDouble() + fichas.value(Recapagem).toDouble() -
                  fichas.value(Desconto).toDouble();
        c.nf = fichas.value(NotaFiscal).toString();
        r.porPneu.insert(chave, c);
    }
    // With no card, or only blank tire codes, the "0" defaults remain and the production query
    // finds nothing.
    if (!pneus.vazia && !pneus.max.trimmed().isEmpty()) {
        // textoInteiro yields an empty text for a bound that is no number, and faixaErp then adds
        // no condition for that range.
        r.maxPneu = textoInteiro(pneus.max);
        r.minPneu = textoInteiro(pneus.min);
        r.maxCli = textoInteiro(clientes.max);
        r.minCli = textoInteiro(clientes.min);
        r.maxM = textoInteiro(medidas.max);
        r.minM = textoInteiro(medidas.min);
    }
    return r;
}

int confereFaturados(report::ClientDataset &dados, const BilledCards &cards)
{
    // Every column the crossing writes is checked first; the first one missing throws, naming it.
    for (const char *campo : {"COD_PNEU", "DTSAI", "VAL", "NFSAI"})
        if (dados.columnIndex(QLatin1String(campo)) < 0)
            throw errors::DatabaseError(QStringLiteral("Campo %1 não encontrado no conjunto de dados").arg(campo));
    const int chave = dados.columnIndex(QStringLiteral("COD_PNEU"));
    // One flag per row, indexed by the row number that recNo also gives to value.
    std::vector<bool> manter(size_t(dados.rowCount()), false);
    int mantidos = 0;
    for (dados.first(); !dados.eof(); dados.next()) {
        bool ok = false;
        // COD_PNEU is read as a number and rebuilt as the 7-digit key: 880 gives "0000880". A code
        // that is no number finds no card, and its row is dropped.
        const qlonglong n = dados.value(dados.recNo(), chave).toLongLong(&ok);
        const auto it = ok ? cards.porPneu.constFind(kavim::zerosEsquerda(7, 0, double(n))) : cards.porPneu.constEnd();
        if (it == cards.porPneu.constEnd())
            continue;
        dados.setField(QStringLiteral("DTSAI"), it->dataNf);
        dados.setField(QStringLiteral("VAL"), it->valor);
        dados.setField(QStringLiteral("NFSAI"), it->nf);
        manter[size_t(dados.recNo())] = true;
        // Events are processed once per 1024 rows kept, and only when an application object
        // exists.
        if ((++mantidos & 1023) == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // The unflagged rows are removed, and the cursor goes back to the first row kept.
    dados.keepRows(manter);
    dados.first();
    return mantidos;
}

// Item order matters: index 0 of gRadioProdFat is the billed mode, and index 1 of gRadioTipo picks
// the synthetic page.
extern const ReportWindowDefinition prodProcesso = {
    .number = 42,
    .windowClass = "TfrmProdProcesso",
    .caption = "Pneus por Processo",
    .templates = {{":/templates/ProdProcesso.json", "frxLaser"}},
    .datasets = {{.name = "frxDBDataset1"}},
    .focus = "edtPneuIni",
    .filters = {kPneu, kColetador, kMedida, kCliente, kProcesso, kDesenho, kNucleo, kData,
                RadioOption{.name = "gRadioProdFat",
                            .caption = "Estado do Pneu:",
                            .items = {"Somente Faturados", "Somente Produzidos"},
                            .horizontal = true},
                RadioOption{.name = "gRadioTipo",
                            .caption = "Tipo do Relatório:",
                            .items = {"Analítico", "Sintético"},
                            .horizontal = true}},
    .noRecords = {"Nenhum registro encontrado!", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .waitText = "Processando Relatório !",
    .minimumWidth = 620,
    .hooks = {.created =
                  [](ReportWindow &w) {
                      // Closing the window closes the ERP connection too.
                      QObject::connect(&w, &QDialog::finished, &w, [] {
                          // Runs on every close of the dialog, even if no billed run ever
                          // connected.
                          if (sdm1)
                              sdm1->conDBFlocal.disconnect();
                      });
                  },
              .buildSql = montaSql,
              .afterLoad =
                  [](ReportWindow &w) {
                      // The crossing runs only in billed mode; the count of rows kept is not used
                      // and the load always goes on.
                      if (faturados(w))
                          confereFaturados(w.dataset(0), fichasDa(w)->fichas);
                      return true;
                  },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      r.setVariableText(QStringLiteral("faturados"),
                                        faturados(w) ? QStringLiteral("S") : QStringLiteral("N"));
                      // Built from the raw edit texts, so blank edits still print "Período:  à ".
                      r.setVariableText(QStringLiteral("periodo"), QStringLiteral("Período: ") + w.text(kData.ini) +
                                                                       QStringLiteral(" à ") + w.text(kData.fim));
                  },
              .scripts = bindScripts,
              .page = [](ReportWindow &w) { return w.radioIndex("gRadioTipo") == 1 ? 2 : 1; }},
};

} // namespace kavim::reports::production
