// Tire labels (numbers 2, 3, 5, 6 and 11): the final-examination label with the verdict in
// words and a bar code of the tire code, the same label for a tire refused at the initial
// examination, and the buffing label. 2, 5 and 11 print one tire's label straight to the
// printer (the launcher creates the window hidden and presses its print button); 3 and 6 open
// the window for reprints into the preview. The layout of each label is chosen by the plant's
// parameter row; customers show by name or by trade name as the plant's parameter says.

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "labels/LabelPrinting.h"
#include "platform/report/Report.h"
#include "reports/production/relUtil.h"
#include "shareddata/Tsdm1.h"

#include <QSqlRecord>

namespace kavim::reports::labels {

using namespace kavim::reportwindow;

namespace {

const char *const kDados = "frxDBDataset1";
const char *const kRaspa = "etiquetaRaspa";

// The run mode: sdm1's param as the launcher set it, else the window's number.
QString modo(const ReportWindow &w)
{
    if (sdm1 && !sdm1->param.isEmpty())
        return sdm1->param;
    return QString::number(w.context().number);
}

bool ehRaspa(const QString &m)
{
    return m == u"5" || m == u"6";
}

// The buffing label's rework-pass filter: set by a direct print 5, kept until the process ends.
QString &filtroReprocessoRaspa()
{
    static QString filtro;
    return filtro;
}

// One column of OP_PARAM as a whole number (-1 when null or not a number).
int parametro(const char *coluna)
{
    const auto row = sdm1 ? sdm1->lerOpParam() : std::optional<QSqlRecord>();
    if (!row || row->indexOf(QLatin1String(coluna)) < 0)
        return -1;
    const QVariant v = row->value(QLatin1String(coluna));
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return v.isNull() || !ok ? -1 : n;
}

bool nomeFantasia()
{
    const auto row = sdm1 ? sdm1->lerOpParam() : std::optional<QSqlRecord>();
    return row && row->value(QStringLiteral("NOME_CLI_FANT")).toString().trimmed() == u"S";
}

// Verdict code -> the words printed on the final-exam label; empty: the box keeps its text.
QString situacao(int codigo)
{
    switch (codigo) {
    case 1:
    case 2:
        return QStringLiteral("APROVADO");
    case 3:
        return QStringLiteral("RECUSADO C/ REP. TOTAL");
    case 4:
        return QStringLiteral("RECUSADO C/ REP. PARCIAL");
    case 5:
        return QStringLiteral("RECUSADO P/ DANO RECUSA");
    case 9:
        return QStringLiteral("PNEU RECUSADO");
    default:
        return QString();
    }
}

// The optional date, customer and tire clauses of every label query, on the given date column.
bool clausulas(const ReportWindow &w, SqlBuilder &sql, const char *data, FilterProblem &problem)
{
    const QDate ini = QDate::fromString(w.text("edtDataIni").trimmed(), QStringLiteral("dd/MM/yyyy"));
    const QDate fim = QDate::fromString(w.text("edtDataFim").trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (ini.isValid() && fim.isValid())
        sql.add(QStringLiteral(" and %1 between (?)and(?) ").arg(QLatin1String(data))).bindDate(ini).bindDate(fim);
    const CodeRange cliente{.ini = "edtCliIni",
                            .fim = "edtCliFim",
                            .labelIni = "Inicial (F8):",
                            .labelFim = "Final (F8):",
                            .table = FiltroCodigo::CLIENTES,
                            .condition = " and c.codigo_cli between (?)and(?) ",
                            .bind = Bind::Text};
    const CodeRange pneu{.ini = "edtPneuIni",
                         .fim = "edtPneuFim",
                         .labelIni = "Inicial (F8):",
                         .labelFim = "Final (F8):",
                         .table = FiltroCodigo::OP_CADPNEU,
                         .condition = " and p.cod_pneu between (cast(? as bigint))and(cast(? as bigint)) "};
    return cliente.addCondition(w, sql, problem) && pneu.addCondition(w, sql, problem);
}

// The final-exam label (2, 3) or the refused-at-initial-examination label (11).
void sqlExame(SqlBuilder &sql, bool recusa, bool fantasia)
{
    const char *cliente = fantasia ? "c.fant_cli nome_cli" : "c.nome_cli";
    const char *joins =
        " inner join op_cadpneu p on %1.cod_pneu=p.cod_pneu inner join op_entpneu e on p.cod_entrada=e.cod_entrada"
        " inner join clientes c on e.cod_cli=c.codigo_cli inner join vendedor v on e.cod_vendedor=v.codigo_ven"
        " inner join op_medida m on p.cod_medida=m.cod_medida left join op_prepbanda pb on p.cod_pneu=pb.cod_pneu"
        " left join op_premold pm on pb.cod_premold=pm.cod_premold"
        " inner join op_fabricante f on p.cod_fabricante=f.cod_fabric";
    if (recusa) {
        sql.add(QStringLiteral("select %1,c.cidade_cli||'/'||C.estado_cli ESTADO,v.nome_ven,p.cod_pneu,")
                    .arg(QLatin1String(cliente)));
        sql.add(QStringLiteral(
                    "m.desc_medida,p.numpneu,pm.desc_premold,'9'cod_sitpneu,f.nome_fabric, rec.data,"
                    "substring( rec.hora from 1 for 8)hora,p.reprocesso, (d1.cod_dano||' - '||d1.desc_dano)dano1,"
                    "(d2.cod_dano||' - '||d2.desc_dano)dano2, pro.cod_processo,pro.desc_processo,p.obspneu"
                    " from OP_RECEXAMINI rec") +
                QString::fromLatin1(joins).arg(QStringLiteral("rec")) +
                QStringLiteral(" left join op_dano d1 on rec.cod_recusa1=d1.cod_dano"
                               " left join op_dano d2 on rec.cod_recusa2=d2.cod_dano"
                               " inner join op_processo pro on p.cod_processo = pro.cod_processo"
                               " where 1=1 and rec.reprocesso=p.reprocesso"));
        return;
    }
    // The damage text the plant chose: 1 = the second description, otherwise the first.
    const QString dano = parametro("ORIG_DESC_DANO_LAUDO") == 1 ? QStringLiteral("DESC_DANO2")
                                                                : QStringLiteral("DESC_DANO");
    sql.add(QStringLiteral("select distinct %1,c.cidade_cli||'/'||C.estado_cli ESTADO,v.nome_ven,p.cod_pneu,")
                .arg(QLatin1String(cliente)));
    sql.add(QStringLiteral("m.desc_medida,p.numpneu,pm.desc_premold,ef.cod_sitpneu,f.nome_fabric, ef.data,"
                           "substring( ef.hora from 1 for 8)hora,ef.reprocesso, (d1.cod_dano||' - '||d1.%1)dano1,"
                           "(d2.cod_dano||' - '||d2.%1)dano2, pro.cod_processo,pro.desc_processo,p.obspneu"
                           " from op_examfim ef")
                .arg(dano) +
            QString::fromLatin1(joins).arg(QStringLiteral("ef")) +
            QStringLiteral(" left join op_recexamini rec on p.cod_pneu=rec.cod_pneu"
                           " left join op_dano d1 on rec.cod_recusa1=d1.cod_dano"
                           " left join op_dano d2 on rec.cod_recusa2=d2.cod_dano"
                           " inner join op_processo pro on p.cod_processo = pro.cod_processo"
                           " where 1=1 and p.reprocesso=ef.reprocesso"));
}

// The buffing label. With the rework-pass filter (a direct print 5) the label is that of the
// buffing of that pass, the tire's latest buffed one, even when the tire has gone on to a later
// pass since; without it, the buffing of the tire's current pass.
void sqlRaspa(SqlBuilder &sql, bool fantasia, const QString &passe)
{
    sql.add(fantasia ? "select p.cod_pneu,(c.codigo_cli||' - '||c.fant_cli)cliente,"
                     : "select p.cod_pneu,(c.codigo_cli||' - '||c.nome_cli)cliente,");
    sql.add("(p.cod_fabricante||' - '||f.nome_fabric)fab, (m.cod_medida||' - '||m.desc_medida)med,"
            " (p.cod_premold||' - '||pm.desc_premold)preMold,r.perimetro, mr.desc_maq Raspa,r.data dtRaspa,"
            "r.hora hRaspa, (current_date)dEtiqueta,(current_time)hEtiqueta,p.reprocesso from op_cadPneu p"
            " inner join op_entpneu e on p.cod_entrada=e.cod_entrada inner join clientes c on e.cod_cli=c.codigo_cli"
            " inner join op_fabricante f on p.cod_fabricante=f.cod_fabric"
            " inner join op_medida m on p.cod_medida=m.cod_medida");
    if (passe.isEmpty())
        sql.add(" inner join op_raspa r on p.cod_pneu=r.cod_pneu and p.reprocesso=r.reprocesso");
    else
        sql.add(" inner join op_raspa r on p.cod_pneu=r.cod_pneu and r.reprocesso = cast(? as integer)")
            .bindNumber(passe.toLongLong());
    sql.add(" inner join op_premold pm on pm.cod_premold=r.cod_premold"
            " inner join op_maqraspa mr on r.maqraspa=mr.cod_maq where 1=1");
}

bool montaSql(ReportWindow &w, SqlBuilder &sql)
{
    const QString m = modo(w);
    const bool fantasia = nomeFantasia();
    const char *data = "ef.data";
    if (ehRaspa(m)) {
        if (m == u"5") {
            const QString codigo = sdm1 ? sdm1->VGB_auxCod : w.text("edtPneuIni");
            filtroReprocessoRaspa() = QString::number(relUtil::reprocessoDaOperacao(150, codigo));
        }
        sqlRaspa(sql, fantasia, filtroReprocessoRaspa());
        data = "r.data";
    } else {
        sqlExame(sql, m == u"11", fantasia);
        if (m == u"11")
            data = "rec.data";
    }
    FilterProblem problem;
    if (!clausulas(w, sql, data, problem)) {
        exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
        if (auto *c = w.findChild<QWidget *>(problem.control))
            c->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (ehRaspa(m))
        sql.add(" order by cod_pneu ");
    return true;
}

// The layout page of the run; a value outside the layouts (a parameter never set) is layout 1.
int pagina(ReportWindow &w)
{
    const bool raspa = ehRaspa(modo(w));
    const int n = parametro(raspa ? "MODELO_ETIQUETA_RASPA" : "MODELO_ETIQUETA_EXAMF");
    return n >= 1 && n <= (raspa ? 2 : 3) ? n : 1;
}

void criada(ReportWindow &w)
{
    const QString m = modo(w);
    w.closeButton()->setObjectName(QStringLiteral("btn1"));
    // The buffing template reads the window's one client dataset under its own name.
    w.report(1).bindDataset(QString::fromLatin1(kRaspa), &w.dataset(0));
    const bool direta = m == u"2" || m == u"5" || m == u"11";
    if (direta) {
        const QString codigo = sdm1 ? sdm1->VGB_auxCod : w.context().argument(2);
        for (const char *e : {"edtPneuIni", "edtPneuFim"})
            if (auto *edit = w.findChild<QLineEdit *>(QLatin1String(e)))
                edit->setText(codigo);
        for (const char *e : {"edtDataIni", "edtDataFim"})
            if (auto *edit = w.findChild<QLineEdit *>(QLatin1String(e)))
                edit->clear();
    }
    if (m == u"2" || m == u"3")
        w.setWindowTitle(QStringLiteral("Reimpressão Etiquetas Exame Final"));
    else if (m == u"5")
        w.setWindowTitle(QStringLiteral("Reimpressão Etiquetas Raspa"));
    else if (m == u"6")
        w.setWindowTitle(QStringLiteral("Reimpressão Etiqueta de Corte de Banda"));
    const bool oculta = w.context().directPrint;
    kavim::labels::useLabelPrinting(w.report(0), QStringLiteral("ExameFinal"), oculta);
    kavim::labels::useLabelPrinting(w.report(1), QStringLiteral("Raspa"), oculta);
    // The verdict in words on every final-exam layout.
    for (int layout = 1; layout <= 3; ++layout) {
        const QString memo = QStringLiteral("MemoSituacao%1").arg(layout);
        w.report(0).scripts().bind(QStringLiteral("Etiqueta%1OnBeforePrint").arg(layout),
                                   [memo](report::ScriptContext &c) {
                                       const QString texto = situacao(
                                           c.field(QString::fromLatin1(kDados), QStringLiteral("COD_SITPNEU")).toInt());
                                       c.object(memo).setText(texto.isEmpty() ? QStringLiteral("TESTE") : texto);
                                   });
    }
}

bool valida(ReportWindow &w)
{
    if (w.text("edtPneuIni").trimmed().isEmpty() || w.text("edtPneuFim").trimmed().isEmpty()) {
        simpleMessage(QStringLiteral("O filtro de pneu não pode ser vazio!"));
        if (auto *e = w.findChild<QWidget *>(QStringLiteral("edtPneuIni")))
            e->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

} // namespace

extern const ReportWindowDefinition impEtiqueta = {
    .number = 2,
    .windowClass = "TfrmImpEtiqueta",
    .caption = "Impressão de Etiquetas",
    .runButton = "btn2",
    .launch = Launch::HiddenClick,
    .param = "2",
    .moreNumbers = {{3, Launch::Modal, "3"},
                    {5, Launch::HiddenClick, "5"},
                    {6, Launch::Modal, "6"},
                    {11, Launch::HiddenClick, "11"}},
    .templates = {{":/templates/ImpEtiqueta.json", "frxReport1"}, {":/templates/EtRasp.json", "frxEtRasp"}},
    .datasets = {{.name = kDados, .query = "ibqEtiqueta", .clientDataset = "cds1"}},
    .focus = "edtPneuIni",
    .filters = {DateRange{.ini = "edtDataIni",
                          .fim = "edtDataFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .condition = "",
                          .period = DefaultPeriod::MonthBefore30d,
                          .group = "Filtro de Data:"},
                CodeRange{.ini = "edtCliIni",
                          .fim = "edtCliFim",
                          .labelIni = "Inicial (F8):",
                          .labelFim = "Final (F8):",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = "",
                          .bind = Bind::Text,
                          .group = "Filtro de Cliente:"},
                CodeRange{.ini = "edtPneuIni",
                          .fim = "edtPneuFim",
                          .labelIni = "Inicial (F8):",
                          .labelFim = "Final (F8):",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = "",
                          .group = "Filtro de Pneu:"}},
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .hidePageAfterRun = true,
    .hooks = {.created = criada,
              .validate = valida,
              .buildSql = montaSql,
              .chooseTemplate = [](ReportWindow &w) { return ehRaspa(modo(w)) ? 1 : 0; },
              .page = pagina},
};

} // namespace kavim::reports::labels
