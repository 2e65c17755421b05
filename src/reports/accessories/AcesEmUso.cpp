// Report 12: the accessories in use, that is, mounted on tires whose autoclave cycle has not
// been closed at the mounting's rework pass (a tire closed at one pass and mounted again at
// the next is in use again), per customer. Accessories mounted
// more than a day ago (since the mounting day's midnight, by the program's clock) print red.

#include "framework/clock/Clock.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"
#include "reports/accessories/AccessoryFilters.h"

#include <QColor>
#include <QGroupBox>

namespace kavim::reports::accessories {

using namespace kavim::reportwindow;

namespace {

// Name of the main dataset. It is used both in the definition's datasets and in the row script's
// field lookups, so the two must stay equal.
const char *const kDados = "frxDBDataset1";

// The accessory range, on the column of the kind chosen in `rgTpAces`; the radio group is
// enabled only while both accessory edits hold text, and only then is the range applied.
struct AcessorioPorTipo {
    // The accessory code edits. Their own condition is left empty because addCondition replaces it
    // with the condition of the chosen kind.
    CodeRange range;
    // Radio group whose checked index selects the entry of conditions.
    RadioOption tipo;
    // Indexed by the radio index: 0 Envelope uses aEnv, 1 Inerlope uses aIner, 2 Protetor uses aP,
    // 3 Saco de Ar uses aSaco. This order must follow the radio items.
    std::vector<const char *> conditions; // per kind of the radio group

    // The range's edits are created first, then the radio group, on the same filter form.
    void create(FilterForm &form) const
    {
        range.create(form);
        tipo.create(form);
    }

    void configure(ReportWindow &w) const
    {
        range.configure(w);
        // The group is found by an object name equal to tipo.name. If the group or either edit is
        // missing, no enabling link is made.
        auto *grupo = w.findChild<QGroupBox *>(QString::fromLatin1(tipo.name));
        ButtonEdit *a = w.edit(range.ini);
        ButtonEdit *b = w.edit(range.fim);
        if (!grupo || !a || !b)
            return;
        // For example, clearing the final code disables the group, and a disabled group makes
        // addCondition skip the accessory range entirely.
        auto atualiza = [grupo, a, b] { grupo->setEnabled(!a->text().isEmpty() && !b->text().isEmpty()); };
        // Called once so the group matches the edits' starting text before any change happens.
        atualiza();
        // The group is the connection's context, so the lambda is disconnected when the group is
        // destroyed.
        QObject::connect(a, &QLineEdit::textChanged, grupo, atualiza);
        QObject::connect(b, &QLineEdit::textChanged, grupo, atualiza);
    }

    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
    {
        auto *grupo = w.findChild<QGroupBox *>(QString::fromLatin1(tipo.name));
        // A negative index means no option is checked.
        const int i = w.radioIndex(tipo.name);
        // In each of these cases the range is left out and the result is success with no problem
        // set.
        if (!grupo || !grupo->isEnabled() || i < 0 || size_t(i) >= conditions.size())
            return true;
        // Works on a copy so the shared definition stays unchanged. For example, index 2 turns the
        // range into " and aP.cod_aces between ...".
        CodeRange escolhido = range;
        escolhido.condition = conditions[size_t(i)];
        return escolhido.addCondition(w, sql, problem);
    }

    // Control names of both parts, with the range first.
    QStringList controlNames() const { return range.controlNames() + tipo.controlNames(); }
};

// When the main query returned rows, loads the company name into dataset 1 ("Emp"). It always
// returns true.
bool depoisDeCarregar(ReportWindow &w)
{
    // The company query is skipped when no rows came back.
    if (!w.dataset(0).isEmpty())
        w.load(SqlBuilder(QStringLiteral("select empresa from dadossis")), 1);
    return true;
}

void bindScripts(ReportWindow &, report::Report &rep)
{
    // Runs for each MasterData1 row before it prints, reading every field from the current row of
    // kDados.
    rep.scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [](report::ScriptContext &c) {
        const QString d = QString::fromLatin1(kDados);
        // A null DATA yields an invalid QDate, which keeps the row black.
        const QDate montagem = c.field(d, QStringLiteral("DATA")).toDate();
        // More than a day since the mounting day began.
        const bool antigo = montagem.isValid() && QDateTime(montagem, QTime(0, 0)).secsTo(Clock::now()) > 24 * 3600;
        // Example: mounted on day D, the row at D+1 00:30 is 24.5 hours past D's midnight and
        // prints red. At exactly D+1 00:00 it is 86400 seconds, which is not greater, so it prints
        // black.
        const QColor cor = antigo ? QColor(Qt::red) : QColor(Qt::black);
        // The same colour is applied to all eight memos, so the whole line reads red or black.
        for (const char *nome :
             {"MemoPneu", "MemoEnv", "MemoIner", "MemoSaco", "MemoPro", "MemoAutoclave", "MemoData", "MemoHora"})
            c.object(QString::fromLatin1(nome)).setFontColor(cor);
        // An accessory kind not used on the tire prints nothing.
        const std::pair<const char *, const char *> kinds[] = {
            {"NUMENV", "DENV"}, {"NUMINER", "DINER"}, {"NUMSACO", "DSACO"}, {"NUMPRO", "DPRO"}};
        // Parallel to kinds: index k pairs a code field and a description field with its memo.
        const char *memos[] = {"MemoEnv", "MemoIner", "MemoSaco", "MemoPro"};
        // For each kind, the memo shows "code - description" (for example 15 and " ENV X " give
        // "15 - ENV X"). It is empty when the code is null or 0.
        for (int k = 0; k < 4; ++k) {
            const QVariant codigo = c.field(d, QString::fromLatin1(kinds[k].first));
            c.object(QString::fromLatin1(memos[k]))
                .setText(codigo.isNull() || codigo.toLongLong() == 0
                             ? QString()
                             : codigo.toString() + QStringLiteral(" - ") +
                                   c.field(d, QString::fromLatin1(kinds[k].second)).toString().trimmed());
        }
        // A null description from the left-joined autoclave trims to an empty string and prints
        // "Não inserido!". Otherwise the memo shows COD_AUTO followed by the description.
        const QString autoclave = c.field(d, QStringLiteral("DESC_AUTOCLAVE")).toString().trimmed();
        c.object(QStringLiteral("MemoAutoclave"))
            .setText(autoclave.isEmpty() ? QStringLiteral("Não inserido!")
                                         : QString::number(c.field(d, QStringLiteral("COD_AUTO")).toLongLong()) +
                                               QStringLiteral(" - ") + autoclave);
    });
}

} // namespace

// Tire codes are bound as bigint and customer codes as text. The accessory range follows the
// chosen kind, and the optional period applies to mv.data. Because baseSql ends in a where clause,
// every condition starts with " and". The created hook renames the close button to btnSair.
extern const ReportWindowDefinition acesEmUso = {
    .number = 12,
    .windowClass = "TfrmAcesEmUso",
    .caption = "Relatório de Acessorios em uso",
    .runButton = "btnExibir",
    .templates = {{":/templates/AcesEmUso.json", "fReport1"}},
    .datasets = {{.name = kDados, .query = "sqlConsulta", .clientDataset = "cdsConsulta"},
                 {.name = "Emp", .query = "sqlEmp", .clientDataset = "cdsEmp"}},
    .focus = "edtCodpIni",
    .filters = {CodeRange{.ini = "edtCodpIni",
                          .fim = "edtCodPfim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = " and mv.cod_pneu between (cast(? as bigint)) and ( cast(? as bigint))",
                          .group = "Código Pneu"},
                CodeRange{.ini = "edtCodcIni",
                          .fim = "edtCodcFim",
                          .labelIni = "Inicial:",
                          .labelFim = "Final:",
                          .table = FiltroCodigo::CLIENTES,
                          .condition = " and c.codigo_cli between (?) and ( ?)",
                          .bind = Bind::Text,
                          .group = "Código Cliente"},
                AcessorioPorTipo{.range = CodeRange{.ini = "edtCodaIni",
                                                    .fim = "edtCodaFim",
                                                    .labelIni = "Inicial:",
                                                    .labelFim = "Final:",
                                                    .table = FiltroCodigo::OP_ACESSORIOS,
                                                    .condition = "",
                                                    .group = "Código Acessorio"},
                                 .tipo = RadioOption{.name = "rgTpAces",
                                                     .caption = "Tipo de Acessorio",
                                                     .items = {"Envelope", "Inerlope", "Protetor", "Saco de Ar"},
                                                     .horizontal = true},
                                 .conditions = {" and aEnv.cod_aces between cast(? as bigint) and cast(? as bigint)",
                                                " and aIner.cod_aces between cast(? as bigint) and cast(? as bigint)",
                                                " and aP.cod_aces between cast(? as bigint) and cast(? as bigint)",
                                                " and aSaco.cod_aces between cast(? as bigint) and cast(? as bigint)"}},
                OptionalDateRange{DateRange{.ini = "edtIni",
                                            .fim = "edtFim",
                                            .labelIni = "Inicial:",
                                            .labelFim = "Final:",
                                            .condition = " and mv.data between (?) and ( ?)",
                                            .period = DefaultPeriod::MonthBefore30d,
                                            .group = "Período"}}},
    .baseSql = "select mv.cod_pneu,enc.cod_pneu p,mv.numenv,mv.numiner,mv.numsaco,mv.numpro,\n"
               " aEnv.desc_aces dEnv, aIner.desc_aces dIner, asaco.desc_aces dsaco, ap.desc_aces dpro,\n"
               " mv.data,mv.hora,c.codigo_cli,c.fant_cli,c.cidade_cli, c.estado_cli, v.cod_auto,auto.desc_autoclave\n"
               " from op_montavulca mV\n"
               " left join op_encautcla enc on mv.cod_pneu=enc.cod_pneu and enc.reprocesso=mv.reprocesso\n"
               " left join op_acessorios aEnv on mv.numenv=aEnv.cod_aces\n"
               " left join op_acessorios aIner on mv.numiner=aIner.cod_aces\n"
               " left join op_acessorios aSaco on mv.numsaco=aSaco.cod_aces\n"
               " left join op_acessorios aP on mv.numpro=aP.cod_aces\n"
               " inner join op_cadpneu p on mv.cod_pneu=p.cod_pneu\n"
               " left join op_vulca v on v.cod_pneu=p.cod_pneu and v.reprocesso=p.reprocesso\n"
               " left join op_autoclave auto on auto.cod_autoclave=v.cod_auto\n"
               " inner join op_entpneu e on p.cod_entrada=e.cod_entrada\n"
               " inner join clientes c on e.cod_cli=c.codigo_cli\n"
               " where enc.cod_pneu is null",
    .closingSql = " order by codigo_cli,cod_pneu ",
    .noRecords = {"Nenhum registro encontrado !", NoRecordsKind::MessageWindow},
    .companyVariable = false,
    .minimumWidth = 560,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btnSair")); },
              .afterLoad = depoisDeCarregar,
              .variables =
                  [](ReportWindow &w, report::Report &r) {
                      // The text of the two date edits, as shown, joined by " a ".
                      r.setVariableText(QStringLiteral("periodo"),
                                        w.text("edtIni") + QStringLiteral(" a ") + w.text("edtFim"));
                  },
              .scripts = bindScripts},
};

} // namespace kavim::reports::accessories
