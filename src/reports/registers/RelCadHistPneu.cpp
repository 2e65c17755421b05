// Report 21: the process map of tires in production. One panel per tire and initial-examination
// record: the tire's identification and a diagram of the retreading operations, drawn by the
// template's own boxes, texts and lines. The script handler below decides per record which
// boxes are filled light blue (operations passed, with their date and time shown), which one
// is yellow (the tire's current operation at its current rework pass), and which connecting
// lines show, by the tire's kind of process (a process flow of 0 is a repair, anything else a
// retread).
//
// Every operation table but the initial examination is joined on the tire and its current
// rework pass; the initial examination on the tire alone, so a tire prints one panel per
// examination record. The panels of one tire are numbered 0, 1, ... in print order
// ("Reprocesso atual: ").

#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/messages/WaitWindow.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/report/Report.h"

#include <QColor>
#include <QMessageBox>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

namespace kavim::reports::registers {

using namespace kavim::reportwindow;

namespace {

// The diagram's boxes: shape, the column suffix of its operation, its date-and-time text box.
struct Box {
    const char *shape;
    const char *suffix;
    const char *dateBox;
};

enum BoxId {
    ExameInicial,
    RecExaIni,
    PrepBanda,
    Raspa,
    Canaleta,
    Escareacao,
    PrepManchao,
    ApliManchao,
    ExameInter1,
    AplicaCola,
    ExameInter2,
    Extrus,
    AplicLig,
    Cobertura,
    MontVulca,
    Vulcanizacao,
    EncAutoClave,
    ExameFinal,
    BoxCount
};

constexpr std::array<Box, BoxCount> kBoxes = {{
    {"Ret_Exame_inicial", "EXAME_INICIAL", "dados_exaini"},
    {"Ret_recpenu", "REC_PNEU", "dados_rec_exam_ini"},
    {"Ret_prep_banda", "PRP_BANDA", "dados_prep_banda"},
    {"Ret_Raspa", "RASPA", "dados_raspa"},
    {"Ret_Canaleta", "CANALETA", "dados_canaleta"},
    {"Ret_Escareacao", "ESCAREACAO", "dados_escare"},
    {"Ret_Prep_Manchao", "PREP_MACHAO", "dados_prep_manchao"},
    {"Ret_Apli_Manchao", "APLI_MACHAO", "dados_apl_manchao"},
    {"Ret_Ex_Inter_1", "EXAME_INTER_1", "dados_exa_inter1"},
    {"Ret_Apli_Cola", "APLICA_COLA", "dados_aplcola"},
    {"Ret_Ex_Inter_2", "PREP_EXAME_INTER_2", "dados_exa_inter2"},
    {"Ret_Extrus2", "EXTRUS", "dados_extrus"},
    {"Ret_AplicLig", "APLIC_LIG", "dados_AplicLig"},
    {"Ret_Cobertura", "COBERTURA", "dados_cobertura"},
    {"Ret_Mont_Vulca", "MONTAVULCANIZACAO", "dados_montavul"},
    {"Ret_Vulcanizacao", "VULCANIZACAO", "dados_vulca"},
    {"Ret_Enc_AutoClave", "ENCE_AUTO_CLAVE", "dados_enc_auto_clave"},
    {"Ret_Exame_Fim", "EXAME_FINAL", "dados_exafim"},
}};

constexpr const char *kLines[] = {
    "Liga_exini_raspa",
    "Liga_Exini_escare",
    "Liga_Raspa_canaleta",
    "Liga_Raspa_escare",
    "Liga_canaleta_escare",
    "Liga_Escare_exa_inter1",
    "Liga_Escare_PreManchao",
    "Liga_PrepManchao_AplManchao",
    "Liga_ApliManchao_exainter1",
    "Liga_exainter1_aplcola",
    "Liga_exainter1_MontaVulca",
    "Liga_aplcola_exainter2",
    "Liga_exainter2_extrus",
    "Liga_extrus_265",
    "Liga_265_270",
    "Liga_cobertura_Montavulca",
    "Liga_montaVulca_vulcanizacao",
    "Liga_Vulcanizacao_AutoClace",
    "Liga_AutoClave_Exafim",
};

// The current operation: its code, the text appended to "Processo Atual: ", its box.
struct Current {
    int code;
    const char *text;
    BoxId box;
};

constexpr Current kCurrent[] = {
    {130, " 130 - Exame Inicial ", ExameInicial},
    {140, " 140 - Recusa Inicial de Pneu ", RecExaIni},
    {150, " 150 - Raspa", Raspa},
    {160, " 160 - Canaleta/Cinta", Canaleta},
    {170, " 170 - Escareação", Escareacao},
    {180, " 180 - Prep. Manchão", PrepManchao},
    {190, " 190 - Apli. Manchão", ApliManchao},
    {200, " 200 - Preparação de Banda", PrepBanda},
    {220, " 220 - Exame Inter. I", ExameInter1},
    {230, " 230 - Apli. Cola", AplicaCola},
    {250, " 250 - Exame Inter. II", ExameInter2},
    {260, " 260 - Extrusosa/Enchim.", Extrus},
    {265, " 265 - Aplic. Ligação", AplicLig},
    {270, " 270 - Cobertura", Cobertura},
    {285, " 285 - Mont. Vulcanizaçãoo", MontVulca},
    {290, " 290 - Vulcanização", Vulcanizacao},
    {320, " 320 - Enc. Auto Clave ", EncAutoClave},
    {350, " 350 - Exame Final ", ExameFinal},
};

const QColor kDone(0xA6, 0xCA, 0xF0); // sky blue
const QColor kCurrentColor(Qt::yellow);
const QColor kOther(Qt::white);

constexpr int kLineCount = int(std::size(kLines));

// The objects and column names the script uses, resolved once per preparation (the
// preparation's objects live as long as it does). Every change goes through here, so that an
// object whose colour or visibility stays the same from one panel to the next is left alone.
class PanelState {
public:
    // Before each pass of a preparation (the objects are back to the template's state):
    // nothing resolved, nothing set, no panel seen.
    void reset()
    {
        m_resolved = false;
        for (auto *group : {&m_box, &m_date})
            for (Shadow &s : *group)
                s = Shadow();
        for (Shadow &s : m_line)
            s = Shadow();
        m_previousTire = QVariant();
        m_number = -1;
        m_shownNumber = -1;
        m_currentText.clear();
    }

    void beforePanel(report::ScriptContext &c)
    {
        if (!m_resolved)
            resolve(c);
        m_c = &c;
        // The panels of one tire numbered from 0, in print order.
        const QVariant tire = field(m_cod);
        m_number = (m_number >= 0 && tire == m_previousTire) ? m_number + 1 : 0;
        m_previousTire = tire;
        if (m_number != m_shownNumber) {
            m_reproatual->setText(QStringLiteral("Reprocesso atual: ") + QString::number(m_number));
            m_shownNumber = m_number;
        }

        // Every box white with a solid fill and its date hidden, every line black and visible.
        for (int b = 0; b < BoxCount; ++b) {
            fill(BoxId(b), kOther);
            showDate(BoxId(b), false);
        }
        for (int l = 0; l < kLineCount; ++l)
            line(l, true);
        if (field(m_processo).toString().trimmed() == QLatin1String("0"))
            repair();
        else
            retread();

        // "Processo Atual: " with the current operation, and its box yellow (over the blue of
        // the path), when the tire's record in that operation's table belongs to its current pass.
        QString text = QStringLiteral("Processo Atual: ");
        const QVariant op = field(m_operacao);
        const QVariant pass = field(m_reprocesso);
        for (const Current &k : kCurrent) {
            if (op.isNull() || op.toInt() != k.code)
                continue;
            const QVariant reproc = field(m_reproc[k.box]);
            if (!pass.isNull() && !reproc.isNull() && reproc.toLongLong() == pass.toLongLong()) {
                text += QString::fromUtf8(k.text);
                fill(k.box, kCurrentColor);
            }
            break;
        }
        if (text != m_currentText) {
            m_procat->setText(text);
            m_currentText = text;
        }
        apply();
    }

private:
    using Field = report::ScriptContext::FieldRef;
    struct Shadow {
        report::ObjectState *state = nullptr;
        QColor color, appliedColor; // wanted for this panel, last set on the object
        bool visible = true, appliedVisible = true;
        bool known = false; // set on the object at least once in this preparation
    };

    void resolve(report::ScriptContext &c)
    {
        for (int b = 0; b < BoxCount; ++b) {
            m_box[b].state = &c.object(QLatin1String(kBoxes[b].shape));
            m_box[b].state->setBrushStyle(Qt::SolidPattern);
            m_date[b].state = &c.object(QLatin1String(kBoxes[b].dateBox));
            const QString suffix = QLatin1String(kBoxes[b].suffix);
            m_present[b] = ref(c, (b == PrepBanda ? QStringLiteral("HORA_") : QStringLiteral("DATA_")) + suffix);
            m_reproc[b] = ref(c, QStringLiteral("REPROC_") + suffix);
        }
        for (int l = 0; l < kLineCount; ++l) {
            m_line[l].state = &c.object(QLatin1String(kLines[l]));
            m_line[l].state->setFrameColor(Qt::black);
        }
        m_cod = ref(c, QStringLiteral("COD_PNEU"));
        m_processo = ref(c, QStringLiteral("PROCESSO"));
        m_operacao = ref(c, QStringLiteral("ULT_OPERACAO"));
        m_reprocesso = ref(c, QStringLiteral("NUN_REPROCESSO"));
        m_procat = &c.object(QStringLiteral("procat"));
        m_reproatual = &c.object(QStringLiteral("reproatual"));
        m_resolved = true;
    }

    static Field ref(report::ScriptContext &c, const QString &name)
    {
        return c.fieldRef(QStringLiteral("Dados"), name);
    }
    QVariant field(const Field &f) const { return m_c->field(f); }
    // An operation counts as passed when its date is there (Prep. Banda: its time).
    bool present(BoxId b) const { return !field(m_present[b]).isNull(); }

    // The panel's wanted state is gathered first, then only what differs from the panel before
    // is changed on the objects.
    void fill(BoxId b, const QColor &color) { m_box[b].color = color; }
    void showDate(BoxId b, bool on) { m_date[b].visible = on; }
    void line(int index, bool visible) { m_line[index].visible = visible; }
    void apply()
    {
        for (Shadow &s : m_box)
            if (!s.known || s.color != s.appliedColor) {
                s.state->setColor(s.color);
                s.appliedColor = s.color;
                s.known = true;
            }
        for (auto *group : {&m_date[0], &m_line[0]}) {
            const int n = group == &m_date[0] ? int(BoxCount) : kLineCount;
            for (int i = 0; i < n; ++i) {
                Shadow &s = group[i];
                if (!s.known || s.visible != s.appliedVisible) {
                    s.state->setVisible(s.visible);
                    s.appliedVisible = s.visible;
                    s.known = true;
                }
            }
        }
    }
    void line(const char *name, bool visible)
    {
        for (int l = 0; l < kLineCount; ++l)
            if (qstrcmp(kLines[l], name) == 0)
                return line(l, visible);
    }
    // Blue with its date shown when the operation was passed; true when it was.
    bool done(BoxId b)
    {
        if (!present(b))
            return false;
        fill(b, kDone);
        showDate(b, true);
        return true;
    }

    void retread()
    {
        line("Liga_Exini_escare", false);
        line("Liga_exainter1_MontaVulca", false);
        done(ExameInicial);
        done(Raspa);
        const bool canaleta = done(Canaleta);
        if (canaleta)
            line("Liga_Raspa_escare", false);
        if (done(Escareacao)) {
            if (canaleta) {
                line("Liga_Raspa_escare", false);
            } else {
                line("Liga_Raspa_canaleta", false);
                line("Liga_canaleta_escare", false);
            }
        }
        if (done(PrepManchao))
            line("Liga_Escare_exa_inter1", false);
        const bool apliManchao = done(ApliManchao);
        const bool inter1 = done(ExameInter1);
        if (inter1) {
            if (apliManchao) {
                line("Liga_Escare_exa_inter1", false);
            } else {
                line("Liga_ApliManchao_exainter1", false);
                line("Liga_Escare_PreManchao", false);
                line("Liga_PrepManchao_AplManchao", false);
            }
        }
        for (BoxId b : {AplicaCola, ExameInter2, Extrus, AplicLig})
            done(b);
        const bool cobertura = done(Cobertura);
        if (done(MontVulca)) {
            if (cobertura)
                line("Liga_exainter1_MontaVulca", false);
            else if (inter1)
                line("Liga_cobertura_Montavulca", false);
        }
        for (BoxId b : {Vulcanizacao, EncAutoClave, ExameFinal, PrepBanda, RecExaIni})
            done(b);
    }

    void repair()
    {
        static const char *const visible[] = {"Liga_Exini_escare",           "Liga_Escare_PreManchao",
                                              "Liga_PrepManchao_AplManchao", "Liga_ApliManchao_exainter1",
                                              "Liga_exainter1_MontaVulca",   "Liga_montaVulca_vulcanizacao",
                                              "Liga_Vulcanizacao_AutoClace", "Liga_AutoClave_Exafim"};
        for (int l = 0; l < kLineCount; ++l)
            line(l, std::any_of(std::begin(visible), std::end(visible),
                                [&](const char *v) { return qstrcmp(v, kLines[l]) == 0; }));
        for (BoxId b : {ExameInicial, Escareacao, PrepManchao, ApliManchao, ExameInter1, MontVulca, Vulcanizacao,
                        EncAutoClave, ExameFinal, PrepBanda, RecExaIni})
            done(b);
    }

    report::ScriptContext *m_c = nullptr;
    bool m_resolved = false;
    std::array<Shadow, BoxCount> m_box, m_date;
    std::array<Shadow, kLineCount> m_line;
    std::array<Field, BoxCount> m_present, m_reproc;
    report::ObjectState *m_procat = nullptr, *m_reproatual = nullptr;
    Field m_cod, m_processo, m_operacao, m_reprocesso;
    QVariant m_previousTire;
    int m_number = -1, m_shownNumber = -1;
    QString m_currentText;
};

void scripts(ReportWindow &, report::Report &r)
{
    auto state = std::make_shared<PanelState>();
    r.scripts().setMainBlock([state](report::ScriptContext &) { state->reset(); });
    r.scripts().bind(QStringLiteral("MasterData1OnBeforePrint"),
                     [state](report::ScriptContext &c) { state->beforePanel(c); });
}

// The standard SQL (base text and the two ranges); the wait text changes before the data is read.
bool buildSql(ReportWindow &w, SqlBuilder &sql)
{
    FilterProblem problem;
    if (!w.buildStandardSql(sql, problem)) {
        exibeAguarde(QString());
        exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
        if (auto *c = w.findChild<QWidget *>(problem.control))
            c->setFocus(Qt::OtherFocusReason);
        return false;
    }
    exibeAguarde(QStringLiteral("Processando Relatório !"));
    return true;
}

} // namespace

extern const ReportWindowDefinition relCadHistPneu = {
    .number = 21,
    .windowClass = "TFrmRelCadHistPneu",
    .caption = "Histórico do pneu ",
    .runButton = "btnbtenviar",
    .templates = {{":/templates/RelCadHistPneu.json", "frxrelatorio"}},
    .datasets = {{.name = "Dados"}},
    .focus = "edtini",
    .filters = {PlainRange{.ini = "edtini",
                           .fim = "edtfim",
                           .labelIni = "Cód. Pneu Inicial:",
                           .labelFim = "Cód. Pneu Final:",
                           .condition = " and (ocp.cod_pneu BETWEEN  cast(? as bigint) and cast(? as bigint))"},
                PlainRange{.ini = "edtclini",
                           .fim = "edtclifim",
                           .labelIni = "Cliente Inicial:",
                           .labelFim = "Cliente Final:",
                           .condition = " and (cli.codigo_cli BETWEEN  cast(? as bigint) and cast(? as bigint))",
                           .lookup = "CLIENTES"}},
    .baseSql = "select distinct des.desc_desenho,medd.desc_medida,prex.desc_premold,\n"
               "ocp.cod_pneu ,ocp.operacao Ult_operacao , ocp.preventrega , epn.dtentrada Data_Entrada,\n"
               "opp.fluxo_processo Processo ,ocp.reprocesso Nun_Reprocesso,\n"
               "pbp.data Data_prp_Banda ,pbp.hora Hora_prp_Banda ,pbp.reprocesso Reproc_prp_Banda,\n"
               "rcp.data Data_Rec_Pneu ,rcp.hora Hora_Rec_Pneu ,rcp.reprocesso Reproc_Rec_Pneu,\n"
               "e_ini.data Data_Exame_Inicial ,e_ini.hora Hora_Exame_Inicial ,e_ini.reprocesso Reproc_Exame_Inicial,\n"
               "ra.data Data_raspa ,ra.hora Hora_raspa ,ra.reprocesso Reproc_raspa,\n"
               "ca.data Data_Canaleta ,ca.hora Hora_Canaleta ,ca.reprocesso Reproc_Canaleta,\n"
               "es.data Data_escareacao ,es.hora Hora_escareacao ,es.reprocesso Reproc_escareacao,\n"
               "pm.data Data_Prep_machao ,pm.hora Hora_Prep_machao ,pm.reprocesso Reproc_Prep_machao,\n"
               "am.data Data_Apli_machao ,am.hora Hora_Apli_machao ,am.reprocesso Reproc_Apli_machao,\n"
               "exi1.data Data_Exame_Inter_1 ,exi1.hora Hora_Exame_Inter_1 ,exi1.reprocesso Reproc_Exame_Inter_1,\n"
               "apc.data Data_Aplica_Cola ,apc.hora Hora_Aplica_Cola ,apc.reprocesso Reproc_Aplica_Cola,\n"
               "exi2.data Data_Prep_Exame_Inter_2 ,exi2.hora Hora_Prep_Exame_Inter_2 ,exi2.reprocesso "
               "Reproc_Prep_Exame_Inter_2,\n"
               "ext.data Data_Extrus ,ext.hora Hora_Extrus ,ext.reprocesso Reproc_Extrus,\n"
               "aplL.data Data_Aplic_Lig ,aplL.hora Hora_Aplic_Lig ,aplL.reprocesso Reproc_Aplic_Lig,\n"
               "cob.data Data_Cobertura ,cob.hora Hora_Cobertura ,cob.reprocesso Reproc_Cobertura,\n"
               "mov.data Data_MontaVulcanizacao ,mov.hora Hora_MontaVulcanizacao ,mov.reprocesso "
               "Reproc_MontaVulcanizacao,\n"
               "vul.data Data_Vulcanizacao ,vul.hora Hora_Vulcanizacao ,vul.reprocesso Reproc_Vulcanizacao,\n"
               "eau.data Data_Ence_auto_clave ,eau.hora Hora_Ence_auto_clave ,eau.reprocesso Reproc_Ence_auto_clave,\n"
               "ex3.data Data_Exame_inter_3 ,ex3.hora Hora_Exame_inter_3 ,ex3.reprocesso Reproc_Exame_inter_3,\n"
               "exf.data Data_Exame_Final ,exf.hora Hora_Exame_Final ,exf.reprocesso Reproc_exame_Final,\n"
               "opp.desc_processo des_processo ,opp.desc_processo des_processo,\n"
               "cli.nome_cli Nome_Cliente ,cli.codigo_cli Codigo_Cliente\n"
               "from op_cadpneu ocp\n"
               "left join op_examini e_ini on e_ini.cod_pneu = ocp.cod_pneu -- Exame Inicial\n"
               "left join op_processo opp on opp.cod_processo = ocp.cod_processo\n"
               "left join op_entpneu epn on epn.cod_entrada = ocp.cod_entrada\n"
               "left join op_prepbanda pbp on pbp.cod_pneu = ocp.cod_pneu and pbp.reprocesso = ocp.reprocesso\n"
               "left join op_recexamini rcp on rcp.cod_pneu = ocp.cod_pneu and rcp.reprocesso = ocp.reprocesso\n"
               "left join op_raspa ra on ra.cod_pneu = ocp.cod_pneu and ra.reprocesso = ocp.reprocesso\n"
               "left join op_escare es on es.cod_pneu = ocp.cod_pneu and es.reprocesso = ocp.reprocesso\n"
               "left join op_cancint ca on ca.cod_pneu = ocp.cod_pneu and ca.reprocesso = ocp.reprocesso\n"
               "left join op_prepmanc pm on pm.cod_pneu = ocp.cod_pneu and pm.reprocesso = ocp.reprocesso\n"
               "left join op_aplimanc am on am.cod_pneu = ocp.cod_pneu and am.reprocesso = ocp.reprocesso\n"
               "left join op_examint1 exi1 on exi1.cod_pneu = ocp.cod_pneu and exi1.reprocesso = ocp.reprocesso\n"
               "left join op_aplicola apc on apc.cod_pneu = ocp.cod_pneu and apc.reprocesso = ocp.reprocesso\n"
               "left join op_examint2 exi2 on exi2.cod_pneu = ocp.cod_pneu and exi2.reprocesso = ocp.reprocesso\n"
               "left join op_extrus ext on ext.cod_pneu = ocp.cod_pneu and ext.reprocesso = ocp.reprocesso\n"
               "left join op_aplic_lig aplL on aplL.cod_pneu = ocp.cod_pneu and aplL.reprocesso = ocp.reprocesso\n"
               "left join op_cobertura cob on cob.cod_pneu = ocp.cod_pneu and cob.reprocesso = ocp.reprocesso\n"
               "left join op_montavulca mov on mov.cod_pneu = ocp.cod_pneu and mov.reprocesso = ocp.reprocesso\n"
               "left join op_vulca vul on vul.cod_pneu = ocp.cod_pneu and vul.reprocesso = ocp.reprocesso\n"
               "left join op_encautcla eau on eau.cod_pneu = ocp.cod_pneu and eau.reprocesso = ocp.reprocesso\n"
               "left join op_examint3 ex3 on ex3.cod_pneu = ocp.cod_pneu and ex3.reprocesso = ocp.reprocesso\n"
               "left join op_examfim exf on exf.cod_pneu = ocp.cod_pneu and exf.reprocesso = ocp.reprocesso\n"
               "inner join clientes cli on cli.codigo_cli = epn.cod_cli\n"
               "inner join op_desenho des on des.cod_desenho = ocp.cod_desenho\n"
               "inner join op_medida medd on medd.cod_medida = ocp.cod_medida\n"
               "left join op_premold prex on prex.cod_premold = ocp.cod_premold\n"
               "left join op_prexmed prex2 on prex2.cod_prexmed = prex.cod_premold\n"
               "where 1=1",
    .noRecords = {"Nenhum Registro Encontrado", NoRecordsKind::Warning},
    .waitText = "aguarde",
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); },
              .buildSql = buildSql,
              .scripts = scripts},
};

} // namespace kavim::reports::registers
