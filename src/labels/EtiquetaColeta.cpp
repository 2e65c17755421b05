// Collection labels (numbers 7, 8 and 10): the two-copy label of each collected tire (one copy
// stays on the tire, one goes with the production follow-up), on the plant's follow-up sheet
// model: five pre-printed dot-matrix forms or an A4 laser sheet. 7 prints the labels of one
// collection (optionally of one of its tires) and 10 those of one tire, straight to the
// printer; 8 opens the window for reprints with the user's filters, printed or previewed.

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "labels/LabelPrinting.h"
#include "platform/report/Report.h"
#include "shareddata/Tsdm1.h"

#include <QSqlRecord>

namespace kavim::reports::labels {

using namespace kavim::reportwindow;

namespace {

// User name of the window's one dataset: the datasets entry registers it, criada binds the laser
// template's dataset under it, and model 4's script reads its fields through it.
const char *const kEtiqueta = "EtiquetaColeta";

// The label mode as text: sdm1's param when sdm1 exists and param is non-empty, else the launch
// number, so number 10 without a param reads "10".
QString modo(const ReportWindow &w)
{
    if (sdm1 && !sdm1->param.isEmpty())
        return sdm1->param;
    return QString::number(w.context().number);
}

// The follow-up sheet model from sdm1, or 1 without sdm1. Model 3 gives template 0 (matricial) and
// page 3; model 6 gives template 1 (laser) and page 1.
int modelo()
{
    return sdm1 ? sdm1->vgbINI_ModeloFichaAcompanhamento : 1;
}

// The entry-date pair with the window's own rules: the initial date is copied into the final
// one on leaving it; a final date left empty takes the initial one; a final date before the
// initial one is refused with a message and replaced by the initial date. The condition is
// added only when both edits hold a date.
struct DataEntrada {
    const char *ini = "edtDtEntIni";
    const char *fim = "edtDtEntFim";

    // configure looks these edits up again by objectName, so the names set here must match ini and
    // fim.
    void create(FilterForm &form) const
    {
        auto *a = new DateEdit;
        auto *b = new DateEdit;
        a->setObjectName(QString::fromLatin1(ini));
        b->setObjectName(QString::fromLatin1(fim));
        for (DateEdit *e : {a, b})
            e->setSlashKeyAllowed(false); // digits only: the mask puts the slashes in
        form.addPair("Filtro de Data de Entrada", "Inicial:", a, "Final:", b);
    }

    void configure(ReportWindow &w) const
    {
        DateEdit *a = w.dateEdit(ini);
        DateEdit *b = w.dateEdit(fim);
        if (!a || !b)
            return;
        // Leaving the initial date overwrites the final one, even a final date already typed.
        QObject::connect(a, &widgets::MaskedEdit::exited, &w, [a, b] { b->setText(a->text()); });
        QObject::connect(b, &widgets::MaskedEdit::exited, &w, [a, b] {
            if (b->isEmpty()) {
                b->setText(a->text());
                return;
            }
            // Only two valid dates are compared: an incomplete date passes here and later keeps
            // the condition out of the SQL.
            if (a->date().isValid() && b->date().isValid() && b->date() < a->date()) {
                exibeMensagem(QStringLiteral("Data Inicial não pode ser maior que a Data Final!"), tmInformacao,
                              QMessageBox::Ok);
                // The final date is reset to the initial one, and focus goes back to the initial
                // edit.
                b->setText(a->text());
                a->setFocus(Qt::OtherFocusReason);
            }
        });
    }

    // Never reports a problem: with either date missing or invalid the pair adds no condition and
    // the run covers all dates. The leading "and" relies on the base ending in "where 1=1".
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
    {
        const QDate a = w.date(ini), b = w.date(fim);
        if (a.isValid() && b.isValid())
            sql.addCondition(" and e.dtentrada between (?)and(?) ").bindDate(a).bindDate(b);
        return true;
    }

    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// The standard SQL (base, filters, closing line) is built into its own builder and appended after
// a select head chosen here, because the base text starts in the middle of the column list. Its
// values are copied in order, so the placeholders still line up.
bool montaSql(ReportWindow &w, SqlBuilder &sql)
{
    // Without sdm1 an empty record is used; its NOME_CLI_FANT is not "S", so the legal name is
    // shown.
    const auto row = sdm1 ? sdm1->lerOpParam() : std::optional<QSqlRecord>(QSqlRecord());
    if (!row) // the database could not be read: the error report has shown why
        return false;
    // Only "S" after trimming selects the fantasy name; any other value, empty included, selects
    // the legal name.
    const bool fantasia = row->value(QStringLiteral("NOME_CLI_FANT")).toString().trimmed() == u"S";
    SqlBuilder filtros;
    FilterProblem problem;
    // A filter value that cannot be used stops the run with its message, before any SQL runs.
    if (!w.buildStandardSql(filtros, problem)) {
        exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
        return false;
    }
    // The head ends with a comma; the base's first line continues the column list from
    // m.desc_medida.
    sql.add(fantasia ? "select p.cod_pneu,(c.codigo_cli||' - '||c.fant_cli)clientes,"
                     : "select p.cod_pneu,(c.codigo_cli||' - '||c.nome_cli)clientes,");
    sql.add(filtros.text());
    for (const QVariant &v : filtros.values())
        sql.bind(v);
    return true;
}

// Model 4's collection caption: the transport invoice typed in, else the entry invoice, else
// the collection number.
void bindScripts(report::Report &matricial)
{
    // Example: CODNF_MAN 0, NFENT 512 gives "NF (R): 512"; a CODNF_MAN of 77 gives "NF (T): 77"
    // whatever the other two fields hold.
    matricial.scripts().bind(QStringLiteral("MasterData4OnBeforePrint"), [](report::ScriptContext &c) {
        const QString d = QString::fromLatin1(kEtiqueta);
        const qlonglong transporte = c.field(d, QStringLiteral("CODNF_MAN")).toLongLong();
        const qlonglong entrada = c.field(d, QStringLiteral("NFENT")).toLongLong();
        const qlonglong coleta = c.field(d, QStringLiteral("NUMCOLETA")).toLongLong();
        c.setVariable(QStringLiteral("NRO_COLETA"),
                      transporte != 0 ? QStringLiteral("NF (T): %1").arg(transporte)
                      : entrada != 0  ? QStringLiteral("NF (R): %1").arg(entrada)
                                      : QStringLiteral("COL: %1").arg(coleta));
    });
}

void criada(ReportWindow &w)
{
    const QString m = modo(w);
    // The close button answers to btn2 in this window, alongside its run button btn1, for whatever
    // finds controls by objectName.
    w.closeButton()->setObjectName(QStringLiteral("btn2"));
    w.report(1).bindDataset(QString::fromLatin1(kEtiqueta), &w.dataset(0));
    // Sets the same text into both edits of a pair found by objectName; a missing edit is skipped.
    auto preenche = [&w](const char *a, const char *b, const QString &texto) {
        for (const char *e : {a, b})
            if (auto *edit = w.findChild<QLineEdit *>(QLatin1String(e)))
                edit->setText(texto);
    };
    // Mode 7: the entry dates are emptied so their condition drops out, and the collection range
    // becomes the single collection from sdm1's auxiliary code, or ARG2 without sdm1.
    if (m == u"7") {
        preenche("edtDtEntIni", "edtDtEntFim", QString());
        preenche("edtNcolIni", "edtNcolFim", sdm1 ? sdm1->VGB_auxCod : w.context().argument(2));
        // A tire code left in sdm1 narrows the labels to that one tire of the collection.
        if (sdm1 && !sdm1->vgb_codPneu.isEmpty())
            preenche("edtPneuIni", "edtPneuFim", sdm1->vgb_codPneu);
        // Cleared after use, so a later opening of the window does not filter on the same tire
        // again.
        if (sdm1)
            sdm1->vgb_codPneu.clear();
    } else if (m == u"8") {
        w.setWindowTitle(QStringLiteral("Relatório Etiquetas Cadastro Pneu"));
    } else if (m == u"10") {
        // Mode 10: the dates are emptied, and the tire range is set to the one tire from the
        // auxiliary code or ARG2.
        preenche("edtDtEntIni", "edtDtEntFim", QString());
        preenche("edtPneuIni", "edtPneuFim", sdm1 ? sdm1->VGB_auxCod : w.context().argument(2));
    }
    // Model 4's caption script is bound on report 0 only; nothing here binds a handler on the
    // laser template.
    bindScripts(w.report(0));
    for (int i = 0; i < w.reportCount(); ++i)
        kavim::labels::useLabelPrinting(w.report(i), QStringLiteral("Coleta"), w.context().directPrint);
}

// A model outside the six of the follow-up sheet names no layout: said before anything is read.
bool valida(ReportWindow &)
{
    // Runs as validate, before the SQL is built, so an out-of-range model never reaches
    // chooseTemplate or page; a model 9, for example, stops the run with a message.
    const int n = modelo();
    if (n >= 1 && n <= 6)
        return true;
    exibeMensagem(QStringLiteral("Modelo de ficha de acompanhamento inválido (TP_FICHA_ACOM = %1 no Kavim.ini): "
                                 "informe um modelo de 1 a 6.")
                      .arg(n),
                  tmAviso, QMessageBox::Ok);
    return false;
}

} // namespace

// Numbers 7 and 10 run hidden once and print directly; number 8 opens modally. Filters add their
// conditions, and their bound values, in the order listed. The preview is shown only on a run that
// is not a direct print and has chkPrevisualizar checked.
extern const ReportWindowDefinition etiquetaColeta = {
    .number = 7,
    .windowClass = "TfrmEtiquetaColeta",
    .caption = "Reimpressão de Etiquetas de Coleta",
    .runButton = "btn1",
    .launch = Launch::HiddenClick,
    .param = "7",
    .moreNumbers = {{8, Launch::Modal, "8"}, {10, Launch::HiddenClick, "10"}},
    .templates = {{":/templates/EtiquetaColetaMatricial.json", "fImpMat"},
                  {":/templates/EtiquetaColetaLaser.json", "frxLaser"}},
    .datasets = {{.name = kEtiqueta, .query = "ibqEtiquetaColeta", .clientDataset = "cds1"}},
    .focus = "edtCodCliIni",
    .filters = {CodeRange{.ini = "edtCodCliIni",
                          .fim = "edtCodCliFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = " and c.codigo_cli between (?)and(?) ",
                          .bind = Bind::Text,
                          .group = "Filtro de Cliente"},
                CodeRange{.ini = "edtNcolIni",
                          .fim = "edtNcolFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_ENTPNEU,
                          .condition = " and e.numcoleta between (cast(? as bigint))and(cast(? as bigint)) ",
                          .group = "Filtro de Nº Coleta"},
                CodeRange{.ini = "edtColetadorIni",
                          .fim = "edtColetadorFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::VENDEDOR,
                          .condition = " and v.codigo_ven between (?)and(?) ",
                          .bind = Bind::Text,
                          .group = "Filtro de Coletador"},
                CodeRange{.ini = "edtRepIni",
                          .fim = "edtRepFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::SIESTPRO,
                          .condition = " and rep.codigo_pro  between (?)and(?) ",
                          .bind = Bind::Text,
                          .group = "Filtro de Representante"},
                DataEntrada{},
                CodeRange{.ini = "edtPneuIni",
                          .fim = "edtPneuFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = " and p.cod_pneu between (cast(? as bigint))and(cast(? as bigint)) ",
                          .group = "Filtro de Pneu"},
                CheckOption{.name = "chkPrevisualizar", .caption = "Pre Visualizar antes de imprimir?"}},
    .baseSql = "m.desc_medida,p.numpneu,pr.desc_processo serv,e.numnota nfEnt, d.desc_desenho,f.nome_fabric marca,"
               "v.nome_ven,e.qtdpneu,e.dtentrada,\n"
               " e.hora,rep.nome_pro,e.numcoleta,p.PREVENTREGA,CODNF_MAN,p.preventrega,\n"
               " md.cod_modelo,md.desc_modelo,iif(e.CODNF_MAN is not null,e.CODNF_MAN,e.numnota)nf ,p.obspneu\n"
               " from op_entpneu e inner join clientes c on e.cod_cli=c.codigo_cli\n"
               " inner join op_cadpneu p on e.cod_entrada=p.cod_entrada\n"
               " inner join op_medida m on p.cod_medida=m.cod_medida\n"
               " inner join op_processo pr on p.cod_processo=pr.cod_processo\n"
               " inner join op_desenho d on p.cod_desenho=d.cod_desenho\n"
               " inner join op_fabricante f on p.cod_fabricante=f.cod_fabric\n"
               " inner join vendedor v on e.cod_vendedor=v.codigo_ven\n"
               " inner join siestpro rep on e.cod_repre=rep.codigo_pro\n"
               " inner join op_modelo md on md.cod_modelo = p.cod_modelo where 1=1",
    .closingSql = " order by p.cod_pneu ",
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::Warning},
    .companyVariable = false,
    .waitText = "Processando Relatório",
    .hooks = {.created = criada,
              .validate = valida,
              .buildSql = montaSql,
              .chooseTemplate = [](ReportWindow &) { return modelo() == 6 ? 1 : 0; },
              .page = [](ReportWindow &) { return modelo() == 6 ? 1 : modelo(); },
              .preview = [](ReportWindow &w) { return !w.context().directPrint && w.isChecked("chkPrevisualizar"); }},
};

} // namespace kavim::reports::labels
