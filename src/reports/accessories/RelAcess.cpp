// Report 16: the accessory register. Each accessory with the stock product it is, its type,
// useful life and cost, and the tire sizes it fits (one row per fitting size; accessories
// without a product, a type or any fitting size are not listed). Two layouts: the register with
// its sizes (the accessory groups expanded, or collapsed for the user to open in the preview)
// and a simplified list with the passes made and the share of useful life left.

#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "reports/accessories/AccessoryFilters.h"
#include "platform/report/Report.h"
#include "shareddata/Tsdm1.h"

#include <QComboBox>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace kavim::reports::accessories {

using namespace kavim::reportwindow;

namespace {

const QString kTodos = QStringLiteral("T O D O S ");

// The pair of accessory type combos: "T O D O S " first, then "code - description" per type
// of the register. A condition only when neither combo is on "T O D O S ".
struct TipoAcessorioCombos {
    const char *ini;
    const char *fim;

    void create(FilterForm &form) const
    {
        auto *a = new QComboBox;
        auto *b = new QComboBox;
        a->setObjectName(QString::fromLatin1(ini));
        b->setObjectName(QString::fromLatin1(fim));
        form.addPair(nullptr, "Tipo do Acessório Inicial:", a, "Tipo do Acessório Final:", b);
    }

    void configure(ReportWindow &w) const
    {
        QStringList itens{kTodos};
        if (sdm1) {
            QSqlQuery q(sdm1->conLocal);
            if (q.exec(QStringLiteral(" select * from OP_TPACESSORIO order by COD_TPACES ")))
                while (q.next())
                    itens << q.value(QStringLiteral("COD_TPACES")).toString() + QStringLiteral(" - ") +
                                 q.value(QStringLiteral("DESCRICAO")).toString().trimmed();
        }
        for (const char *nome : {ini, fim})
            if (auto *c = w.findChild<QComboBox *>(QString::fromLatin1(nome))) {
                c->addItems(itens);
                c->setCurrentIndex(0);
            }
    }

    // The type code of a combo's text: what stands before " - ", or 0 without a "-".
    static qlonglong codigo(const QString &texto)
    {
        if (!texto.contains(QLatin1Char('-')))
            return 0;
        return texto.section(QLatin1Char('-'), 0, 0).trimmed().toLongLong();
    }

    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
    {
        auto *a = w.findChild<QComboBox *>(QString::fromLatin1(ini));
        auto *b = w.findChild<QComboBox *>(QString::fromLatin1(fim));
        if (!a || !b || a->currentText() == kTodos || b->currentText() == kTodos)
            return true;
        sql.addCondition("   and TA.COD_TPACES between cast(? as bigint) and cast(? as bigint)");
        sql.bindNumber(codigo(a->currentText())).bindNumber(codigo(b->currentText()));
        return true;
    }

    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// Template pages: the register with its groups expanded, the same with them collapsed, the
// simplified list.
int pagina(ReportWindow &w)
{
    switch (w.radioIndex("radioTipoRelatorio")) {
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 1;
    }
}

void bindScripts(ReportWindow &, report::Report &rep)
{
    // Share of useful life left; a life of 0 has no share to show.
    rep.scripts().bind(QStringLiteral("GroupHeader3OnBeforePrint"), [](report::ScriptContext &c) {
        const double vida = c.field(QStringLiteral("Dados"), QStringLiteral("VIDAUTIL_ACES")).toDouble();
        const double atual = c.field(QStringLiteral("Dados"), QStringLiteral("NUMPASATUAL")).toDouble();
        QString texto = QStringLiteral("-");
        if (vida != 0) {
            const double resta = (vida - atual) / vida * 100.0;
            texto = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(resta, 'f', 2) + QStringLiteral("%");
        }
        c.object(QStringLiteral("MemoPassRest")).setText(texto);
    });
}

} // namespace

extern const ReportWindowDefinition relAcess = {
    .number = 16,
    .windowClass = "TfrmRelAcess",
    .caption = "Relatório de Acessórios",
    .runButton = "btn1",
    .templates = {{":/templates/RelAcess.json", "frxRelatorio"}},
    .datasets = {{.name = "Dados", .query = "sql_DADOS", .clientDataset = "cds_DADOS"}},
    .focus = "edtaceini",
    .filters = {CodeRange{.ini = "edtaceini",
                          .fim = "edtacefim",
                          .labelIni = "Acessório Inicial (F8):",
                          .labelFim = "Acessório Final (F8):",
                          .table = FiltroCodigo::OP_ACESSORIOS,
                          .condition = "   and ac.cod_aces between cast(? as bigint) and cast(? as bigint)"},
                CodeRange{.ini = "edtprodini",
                          .fim = "edtprodfim",
                          .labelIni = "Item Inicial (F8):",
                          .labelFim = "Item Final (F8):",
                          .table = FiltroCodigo::ITEM,
                          .condition = "   and ite.coditem between ? and ?",
                          .bind = Bind::Text},
                CodeRange{.ini = "edtmedini",
                          .fim = "edtmedfim",
                          .labelIni = "Medida Inicial (F8):",
                          .labelFim = "Medida Final (F8):",
                          .table = FiltroCodigo::OP_MEDIDA,
                          .condition = "   and me.cod_medida between cast(? as bigint) and cast(? as bigint)"},
                TipoAcessorioCombos{.ini = "comboTipoAcessorio", .fim = "comboTipoAcessorioFim"},
                OptionalDateRange{DateRange{.ini = "edtDtIni",
                                            .fim = "edtDtFim",
                                            .labelIni = "Data Inicial:",
                                            .labelFim = "Data Final:",
                                            .condition = "   and ac.dt_entra between ? and ?",
                                            .period = DefaultPeriod::MonthBefore30d}},
                RadioOption{.name = "radioTipoRelatorio",
                            .caption = "Tipo de Relatorio:",
                            .items = {"Compatibilidade Analitico", "Compatibilidade Sintetico", "Dados Simplificado"}}},
    .baseSql =
        "select ac.cod_aces ,ite.coditem,ite.descricao,ta.cod_tpaces,ta.descricao desc_AC,desc_aces,\n"
        " ac.vidautil_aces,ac.custo_aces,me.cod_medida,me.desc_medida,desc_aces,NUMPASINI ,NUMPASATUAL,COD_LINHA\n"
        " from op_acessorios ac\n"
        " inner join item ite on ite.coditem = ac.cod_item\n"
        " inner join op_tpacessorio ta on ta.cod_tpaces = ac.tipo_aces\n"
        " inner join op_acesxmed ace on ace.cod_aces = ac.cod_aces\n"
        " inner join op_medida me on me.cod_medida = ace.cod_med\n"
        " where 1 = 1",
    .closingSql = " order by ac.cod_aces ",
    .noRecords = {"Nenhum registro encontrado", NoRecordsKind::Information},
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); },
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      r.setVariableText(QStringLiteral("periodo"),
                                        w.text("edtDtIni") + QStringLiteral(" a ") + w.text("edtDtFim"));
                  },
              .scripts = bindScripts,
              .page = pagina},
};

} // namespace kavim::reports::accessories
