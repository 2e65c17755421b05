/*
 * Implements the shared listing window of the ten master-data reports, whose differences all come
 * from the DefinicaoCadastro each window holds by reference, so the definition must outlive it.
 * Building the window lays out one row of paired edits per range filter, wires lookups, masks and
 * copy-on-exit behaviour, and binds the report template to the window's client dataset. A preview
 * click hands reportrun::run a ReportRun. In its load step, montaSql turns the edits' texts into
 * SQL and bound values, the data query runs that SQL, and carregaDataset copies the rows into the
 * dataset the template prints.
 */
#include "reports/registers/RelCadastro.h"

#include "framework/clock/Clock.h"
#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "launcher/ReportWindows.h"
#include "lookups/PesquisaGeral.h"
#include "platform/report/Report.h"
#include "framework/reportrun/ReportRun.h"
#include "shareddata/Tsdm1.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVBoxLayout>

// Registers the "registers" Qt resource holding the templates; the function-local static runs
// Q_INIT_RESOURCE a single time however many windows are built, and it must run before
// Report::fromFile opens a ":/templates/..." path.
static void initRegisterTemplates()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(registers);
        return true;
    }();
    (void)done;
}

namespace kavim::registers {

// ---------------------------------------------------------------- SQL of a run

namespace {

// Strips trailing ':' and ';' repeatedly after trimming, so a caption such as "Cliente Inicial;"
// reads "Cliente Inicial" inside an error message.
QString rotuloSemDoisPontos(const char *rotulo)
{
    QString r = QString::fromUtf8(rotulo).trimmed();
    while (r.endsWith(QLatin1Char(':')) || r.endsWith(QLatin1Char(';')))
        r.chop(1);
    return r;
}

} // namespace

// Texts come two per filter, so filter i reads indexes 2i and 2i+1. Example with the drawing
// window: drawing edits empty, rubber edits "3" and "7". The first filter is skipped, and the
// second uses its condicaoSemAnterior " where cod_borra ..." because nothing came before it. The
// closing line follows, and valores is [3, 7].
SqlMontado montaSql(const DefinicaoCadastro &def, const QStringList &textos)
{
    SqlMontado r;
    QStringList linhas = QString::fromUtf8(def.sqlBase).split(QLatin1Char('\n'));
    bool anterior = false; // an earlier filter added its line
    for (size_t i = 0; i < def.filtros.size(); ++i) {
        const FiltroFaixa &f = def.filtros[i];
        // QStringList::value returns an empty string past the end, so a short list behaves like
        // empty edits: numeric and text ranges are skipped, while date filters fail validation.
        const QString ini = textos.value(int(2 * i));
        const QString fim = textos.value(int(2 * i + 1));
        QVariantList valores;
        if (f.tipo == TipoValor::Data) {
            const char *nomes[2] = {f.ini, f.fim};
            const char *rotulos[2] = {f.rotuloIni, f.rotuloFim};
            const QString texto[2] = {ini, fim};
            for (int k = 0; k < 2; ++k) {
                // The format is strict: a day or month typed without its leading zero gives an
                // invalid date, and so does a blank mask.
                const QDate d = QDate::fromString(texto[k].trimmed(), QStringLiteral("dd/MM/yyyy"));
                // The first bad value stops the build; campoErro carries the edit's objectName so
                // executa can put the focus back on it.
                if (!d.isValid()) {
                    r.erro = QStringLiteral("Informe uma data válida em %1!").arg(rotuloSemDoisPontos(rotulos[k]));
                    r.campoErro = QString::fromLatin1(nomes[k]);
                    return r;
                }
                valores << d;
            }
        } else {
            if (ini.trimmed().isEmpty() || fim.trimmed().isEmpty())
                continue; // a range with one empty edit adds nothing
            if (f.tipo == TipoValor::Numero) {
                const char *nomes[2] = {f.ini, f.fim};
                const char *rotulos[2] = {f.rotuloIni, f.rotuloFim};
                const QString texto[2] = {ini, fim};
                for (int k = 0; k < 2; ++k) {
                    bool ok = false;
                    // Trimming first lets blanks surround the number, and a sign is accepted; text
                    // such as "12a", a decimal, or a value beyond the qlonglong range sets ok to
                    // false.
                    const qlonglong n = texto[k].trimmed().toLongLong(&ok);
                    if (!ok) {
                        r.erro = QStringLiteral("O valor \"%1\" informado em %2 não é um código numérico válido!")
                                     .arg(texto[k].trimmed(), rotuloSemDoisPontos(rotulos[k]));
                        r.campoErro = QString::fromLatin1(nomes[k]);
                        return r;
                    }
                    valores << n;
                }
            } else {
                valores << ini << fim; // as typed: product codes keep their blanks and zeros
            }
        }
        // The alternative line applies only while no earlier filter has written, which is how the
        // first present condition gets "where" and the later ones get "and".
        const char *cond = (!anterior && f.condicaoSemAnterior) ? f.condicaoSemAnterior : f.condicao;
        // Split so a condition written on two lines, like the entry window's date range, stays two
        // lines in the joined text.
        linhas << QString::fromUtf8(cond).split(QLatin1Char('\n'));
        // Appends the values one by one, in the same order as the "?" placeholders of the line
        // just added; executa binds them positionally in this order.
        r.valores << valores;
        anterior = true;
    }
    // The closing line, usually ORDER BY, goes after every condition line.
    if (def.fechamento)
        linhas << QString::fromUtf8(def.fechamento);
    r.texto = linhas.join(QLatin1Char('\n'));
    return r;
}

// Names compare case-insensitively through toUpper. Example: DESCRICAO, CODIGO, descricao gives
// DESCRICAO, CODIGO, descricao_1. For A, A_1, A the third becomes A_2, because A_1 is already
// taken.
QStringList nomesColunas(const QStringList &nomesDoBanco)
{
    QStringList out;
    QHash<QString, int> vistos;
    for (const QString &n : nomesDoBanco) {
        const QString chave = n.toUpper();
        const int vezes = vistos.value(chave, 0);
        vistos.insert(chave, vezes + 1);
        QString nome = vezes == 0 ? n : QStringLiteral("%1_%2").arg(n).arg(vezes);
        // A generated name may itself be taken by a later column: keep counting.
        while (vezes > 0 && vistos.contains(nome.toUpper()))
            nome = QStringLiteral("%1_%2").arg(n).arg(vistos[chave]++);
        // Records the generated name so a later column of that exact name is itself renamed
        // instead of colliding.
        if (vezes > 0)
            vistos.insert(nome.toUpper(), 1);
        out << nome;
    }
    return out;
}

// Expects a query that has already been executed and sits before its first row; the columns take
// their names from nomesColunas and their types from the record's fields, and each row is appended
// in result order.
void carregaDataset(QSqlQuery &query, report::ClientDataset &dataset)
{
    const QSqlRecord rec = query.record();
    QStringList banco;
    for (int i = 0; i < rec.count(); ++i)
        banco << rec.fieldName(i);
    const QStringList nomes = nomesColunas(banco);
    std::vector<report::ClientDataset::Column> cols;
    for (int i = 0; i < rec.count(); ++i)
        cols.push_back({nomes[i], static_cast<QMetaType::Type>(rec.field(i).metaType().id()), {}});
    dataset.setColumns(cols);
    QVariantList linha;
    while (query.next()) {
        // One list is reused for every row; clearing it first keeps each appended row at exactly
        // rec.count() values.
        linha.clear();
        for (int i = 0; i < rec.count(); ++i)
            linha << query.value(i);
        dataset.appendRow(linha);
    }
}

// ---------------------------------------------------------------- the window

TFrmRelCadastro::TFrmRelCadastro(const DefinicaoCadastro &def, QWidget *parent) : QDialog(parent), m_def(def)
{
    // The template resource must be registered before fromFile below opens it.
    initRegisterTemplates();
    setObjectName(QString::fromLatin1(def.classe));
    setWindowTitle(QString::fromUtf8(def.titulo));
    // Without the shared data module, both queries get a default-constructed QSqlDatabase.
    const QSqlDatabase db = sdm1 ? sdm1->conLocal : QSqlDatabase();
    m_dados = std::make_unique<QSqlQuery>(db);
    // A separate query serves code filters and lookups only when the definition names one;
    // otherwise configuraFiltros falls back to the data query.
    if (def.consultaPesquisa)
        m_pesquisa = std::make_unique<QSqlQuery>(db);
    // Order matters: configuraFiltros finds the edits through m_edits and edtDataIni, both filled
    // by montaTela.
    montaTela();
    configuraFiltros();
    // The template lives as long as the window; each run prepares it anew.
    m_relatorio = report::Report::fromFile(QString::fromLatin1(def.modelo));
    // The template prints whatever m_cds holds at run time. m_relatorio is declared after m_cds,
    // so it is destroyed first, and the bound pointer never outlives the dataset.
    m_relatorio->bindDataset(QString::fromLatin1(def.conjunto), &m_cds);
}

TFrmRelCadastro::~TFrmRelCadastro() = default;

// Returns nullptr for an unknown name; only the pairs of non-date filters are registered here.
ButtonEdit *TFrmRelCadastro::edit(const QString &nome) const
{
    return m_edits.value(nome);
}

// Filters with a group caption each get their own QGroupBox and grid. Ungrouped filters share one
// plain widget, created when the first of them appears. Each row is laid out as label, edit,
// label, edit in columns 0 to 3.
void TFrmRelCadastro::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    QGridLayout *grade = nullptr;
    int linha = 0;
    // Every new owner restarts the row count at zero, so each box lays its pairs out from its own
    // top row.
    auto novaGrade = [&](QWidget *dono) {
        grade = new QGridLayout(dono);
        grade->setColumnMinimumWidth(1, 110);
        grade->setColumnMinimumWidth(3, 110);
        linha = 0;
    };
    QWidget *soltos = nullptr;
    for (const FiltroFaixa &f : m_def.filtros) {
        QWidget *dono;
        if (f.grupo) {
            auto *box = new QGroupBox(QString::fromUtf8(f.grupo), this);
            raiz->addWidget(box);
            novaGrade(box);
            dono = box;
        } else {
            if (!soltos) {
                soltos = new QWidget(this);
                raiz->addWidget(soltos);
                novaGrade(soltos);
            }
            dono = soltos;
        }
        auto *lIni = new QLabel(QString::fromUtf8(f.rotuloIni), dono);
        auto *lFim = new QLabel(QString::fromUtf8(f.rotuloFim), dono);
        QWidget *eIni;
        QWidget *eFim;
        // The window has a single pair of date members, and textosFiltros and configuraFiltros
        // read these members for any date filter.
        if (f.tipo == TipoValor::Data) {
            edtDataIni = new DateEdit(dono);
            edtDataFim = new DateEdit(dono);
            eIni = edtDataIni;
            eFim = edtDataFim;
        } else {
            auto *a = new ButtonEdit(dono);
            auto *b = new ButtonEdit(dono);
            // The search button shows only when a code filter or the window's own lookup will
            // answer its click.
            const bool botao = f.codigo.has_value() || f.lookup;
            a->buttonAction()->setVisible(botao);
            b->buttonAction()->setVisible(botao);
            m_edits.insert(QString::fromLatin1(f.ini), a);
            m_edits.insert(QString::fromLatin1(f.fim), b);
            eIni = a;
            eFim = b;
        }
        // These objectNames are the definition's names, which foco, campoErro and findChild rely
        // on.
        eIni->setObjectName(QString::fromLatin1(f.ini));
        eFim->setObjectName(QString::fromLatin1(f.fim));
        lIni->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(f.ini));
        lFim->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(f.fim));
        lIni->setBuddy(eIni);
        lFim->setBuddy(eFim);
        grade->addWidget(lIni, linha, 0, Qt::AlignRight);
        grade->addWidget(eIni, linha, 1);
        grade->addWidget(lFim, linha, 2, Qt::AlignRight);
        grade->addWidget(eFim, linha, 3);
        ++linha;
    }
    // The stretch keeps the filter rows at the top and the buttons at the bottom when the dialog
    // grows.
    raiz->addStretch(1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    btnVisualizar = new TeBitBtn2(TeBitBtn2::ePreview, this);
    btnVisualizar->setObjectName(QString::fromLatin1(m_def.botao));
    btnFechar = new TeBitBtn2(TeBitBtn2::eFechar, this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    botoes->addWidget(btnVisualizar);
    botoes->addWidget(btnFechar);
    raiz->addLayout(botoes);
    connect(btnVisualizar, &QPushButton::clicked, this, &TFrmRelCadastro::executa);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::close);
    setMinimumWidth(520);
}

void TFrmRelCadastro::configuraFiltros()
{
    // Code filters and own lookups share this query; when the definition names no lookup query, it
    // is the data query itself.
    QSqlQuery *consulta = m_pesquisa ? m_pesquisa.get() : m_dados.get();
    for (const FiltroFaixa &f : m_def.filtros) {
        if (f.tipo == TipoValor::Data) {
            // The window's own period: the current month; leaving the initial date moves the
            // final date to the end of that date's month.
            const QDate hoje = Clock::today();
            // Example: any day of a 30-day month gives the 1st as the initial date, and adding one
            // month then subtracting a day gives the 30th; the same arithmetic yields the 28th or
            // 29th in February.
            const QDate primeiro(hoje.year(), hoje.month(), 1);
            edtDataIni->setDate(primeiro);
            edtDataFim->setDate(primeiro.addMonths(1).addDays(-1));
            connect(edtDataIni, &widgets::MaskedEdit::exited, this, [this] {
                const QDate d = edtDataIni->date();
                if (d.isValid())
                    edtDataFim->setDate(QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1));
            });
            // Date pairs take no code filter, lookup, copy-on-exit or digit mask.
            continue;
        }
        ButtonEdit *ini = edit(QString::fromLatin1(f.ini));
        ButtonEdit *fim = edit(QString::fromLatin1(f.fim));
        // Product codes go through configuraPesquisaProduto with the system's item size and type,
        // falling back to 0 and a null QChar without the shared data module.
        if (f.codigo) {
            TconfiguraPesquisas *cfg;
            if (*f.codigo == FiltroCodigo::ITEM)
                cfg = configuraPesquisaProduto(ini, fim, consulta, sdm1 ? sdm1->vgb_TamItem : 0,
                                               sdm1 ? sdm1->vgbTipoItem : QChar());
            else
                cfg = configuraPesquisa(*f.codigo, ini, fim, consulta);
            // Only configurations actually returned are kept in filtrosCodigo.
            if (cfg)
                filtrosCodigo.push_back(cfg);
        } else {
            // The window's own pair: the lookup (if any) writes its result, even an empty one,
            // and leaving the initial edit copies it into the final edit.
            for (ButtonEdit *e : {ini, fim}) {
                if (f.lookup) {
                    e->setClickKey(Qt::Key_F8);
                    // f is a reference into the definition's filter vector, which stays valid
                    // while the window exists; F8 acts like the button click.
                    connect(e, &widgets::MaskedEdit::buttonClicked, this, [this, &f, e] { lookupProprio(f, e); });
                }
            }
            // Leaving the initial edit overwrites the final one, so a single code typed in the
            // initial edit becomes a one-value range.
            connect(ini, &widgets::MaskedEdit::exited, this, [ini, fim] { fim->setText(ini->text()); });
        }
        if (f.somenteDigitos) {
            ini->setRegExpMask(QStringLiteral("\\d*"));
            fim->setRegExpMask(QStringLiteral("\\d*"));
        }
    }
}

// Runs the general lookup on the data query and writes its answer into the clicked edit, replacing
// any previous text.
void TFrmRelCadastro::lookupProprio(const FiltroFaixa &f, ButtonEdit *e)
{
    e->setText(abrePesquisaGeral(QString::fromLatin1(f.lookup), m_dados.get()));
}

// Produces the texts in the exact layout montaSql indexes: initial then final, one pair per
// filter, in definition order.
QStringList TFrmRelCadastro::textosFiltros() const
{
    QStringList t;
    for (const FiltroFaixa &f : m_def.filtros) {
        if (f.tipo == TipoValor::Data) {
            t << edtDataIni->text() << edtDataFim->text();
        } else {
            t << edit(QString::fromLatin1(f.ini))->text() << edit(QString::fromLatin1(f.fim))->text();
        }
    }
    return t;
}

void TFrmRelCadastro::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_focado limits the definition's focus to the first show, so showing the window again keeps
    // the user's focus.
    if (!m_focado && m_def.foco) {
        m_focado = true;
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(m_def.foco)))
            w->setFocus(Qt::OtherFocusReason);
    }
}

void TFrmRelCadastro::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the dialog directly; every other key keeps QDialog's handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Default has no scripts; only the flow window overrides this hook.
void TFrmRelCadastro::preparaScripts(report::Report &) {}

// Maps the definition's TipoAviso to a message kind; the confirmation kind still offers only OK.
void TFrmRelCadastro::mostraSemRegistros()
{
    const QString texto = QString::fromUtf8(m_def.mensagem);
    switch (m_def.aviso) {
    case TipoAviso::Aviso:
        exibeMensagem(texto, tmAviso, QMessageBox::Ok);
        break;
    case TipoAviso::Informacao:
        exibeMensagem(texto, tmInformacao, QMessageBox::Ok);
        break;
    case TipoAviso::Confirmacao:
        exibeMensagem(texto, tmConfirmacao, QMessageBox::Ok);
        break;
    case TipoAviso::JanelaKavim:
        TfrmMensagemQEL::Mensagem(texto, 1);
        break;
    }
}

void TFrmRelCadastro::executa()
{
    reportrun::ReportRun run;
    run.report = m_relatorio.get();
    // load reports false after a bad filter value, after showing the message and focusing the
    // offending edit; SQL failures are thrown as DatabaseError instead.
    run.load = [this] {
        // Nothing of the last run survives: query, dataset and SQL start afresh.
        m_dados->finish();
        m_dados->clear();
        m_cds.clear();
        m_ultimoSql = montaSql(m_def, textosFiltros());
        if (!m_ultimoSql.ok()) {
            exibeMensagem(m_ultimoSql.erro, tmAviso, QMessageBox::Ok);
            if (auto *w = findChild<QWidget *>(m_ultimoSql.campoErro))
                w->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // Set before prepare; the rows are read once, front to back, by carregaDataset.
        m_dados->setForwardOnly(true);
        if (!m_dados->prepare(m_ultimoSql.texto))
            throw errors::DatabaseError(m_dados->lastError());
        // Positional binding follows the order in which montaSql collected the values.
        for (const QVariant &v : m_ultimoSql.valores)
            m_dados->addBindValue(v);
        if (!m_dados->exec())
            throw errors::DatabaseError(m_dados->lastError());
        carregaDataset(*m_dados, m_cds);
        // Releases the result set once the rows live in m_cds.
        m_dados->finish();
        return true;
    };
    run.hasRecords = [this] { return !m_cds.isEmpty(); };
    run.noRecords = [this] { mostraSemRegistros(); };
    run.setVariables = [this](report::Report &r) {
        if (m_def.empresa)
            r.setVariableText(QStringLiteral("empresa"), sdm1 ? sdm1->VGB_NomeEmpresa : QString());
        // The period variable needs both date edits, so a window without a date filter never sets
        // it even if periodo is true.
        if (m_def.periodo && edtDataIni && edtDataFim)
            r.setVariableText(QStringLiteral("periodo"),
                              edtDataIni->text() + QStringLiteral(" a ") + edtDataFim->text());
    };
    // Scripts are bound again on each click, before the run starts.
    preparaScripts(*m_relatorio);
    reportrun::run(run, this);
}

} // namespace kavim::registers

// ---------------------------------------------------------------- the ten windows

using kavim::registers::definicaoCadastro;

// The class name, turned into a string, selects the definition; it must equal a classe string of
// the definitions exactly, since the result is dereferenced.
#define KAVIM_REGISTER_CTOR(Class)                                                                                     \
    Class::Class(QWidget *parent) : TFrmRelCadastro(*definicaoCadastro(#Class), parent) {}

KAVIM_REGISTER_CTOR(TFrmRelCadAutoClave)
KAVIM_REGISTER_CTOR(TFrmRelCadBorra)
KAVIM_REGISTER_CTOR(TFrmRelCadDesenho)
KAVIM_REGISTER_CTOR(TFrmRelCadEntPneu)
KAVIM_REGISTER_CTOR(Tfrmrelcadmodelo)
KAVIM_REGISTER_CTOR(TFrmRelCadMRaspa)
KAVIM_REGISTER_CTOR(TFrmRelCadPremoldado)
KAVIM_REGISTER_CTOR(TFRMRelCadTpneu)
KAVIM_REGISTER_CTOR(TFrmRelCadMedida)
KAVIM_REGISTER_CTOR(TfrmRelCadFluxo)

// The flow template's script: a counter of the operations to perform per flow, and the
// operation text painted red when it verifies the glue time (operation 230), blue when it is
// the patch application (operation 190, which verifies the patch preparation time).
void TfrmRelCadFluxo::preparaScripts(kavim::report::Report &relatorio)
{
    using kavim::report::ScriptContext;
    auto &s = relatorio.scripts();
    s.setMainBlock([](ScriptContext &c) { c.setVariable(QStringLiteral("c"), 0); });
    s.bind(QStringLiteral("GroupHeader1OnBeforePrint"),
           [](ScriptContext &c) { c.setVariable(QStringLiteral("c"), 0); });
    s.bind(QStringLiteral("GroupHeader2OnBeforePrint"), [](ScriptContext &c) {
        QColor cor = Qt::black;
        // The verification check comes first, so a row with operation 230 to verify is red even
        // when its operation to perform is 190.
        if (c.field(QStringLiteral("Consulta"), QStringLiteral("CODOPERVERIF")).toInt() == 230)
            cor = Qt::red;
        else if (c.field(QStringLiteral("Consulta"), QStringLiteral("CODOPERR")).toInt() == 190)
            cor = Qt::blue;
        // The colour is set on every header, so a row matching neither number returns to black
        // instead of keeping the previous colour.
        c.object(QStringLiteral("MemoOperacao")).setFontColor(cor);
        // The counter is reset by the main block and by each GroupHeader1, so it counts the
        // GroupHeader2 bands printed since the last outer group started.
        c.setVariable(QStringLiteral("c"), c.variable(QStringLiteral("c")).toInt() + 1);
    });
}

KAVIM_REPORT_WINDOW(TFrmRelCadAutoClave)
KAVIM_REPORT_WINDOW(TFrmRelCadBorra)
KAVIM_REPORT_WINDOW(TFrmRelCadDesenho)
KAVIM_REPORT_WINDOW(TFrmRelCadEntPneu)
KAVIM_REPORT_WINDOW(Tfrmrelcadmodelo)
KAVIM_REPORT_WINDOW(TFrmRelCadMRaspa)
KAVIM_REPORT_WINDOW(TFrmRelCadPremoldado)
KAVIM_REPORT_WINDOW(TFRMRelCadTpneu)
KAVIM_REPORT_WINDOW(TFrmRelCadMedida)
KAVIM_REPORT_WINDOW(TfrmRelCadFluxo)
