/*
 * A date-bounded lookup over a tire register, plus a helper that ties a pair of button edits to
 * it. TFrmPesquisaKavim opens its own named connection, either cloned from a model database or a
 * fresh QIBASE one. It appends a date range to the caller's SQL, loads the rows into a FilterGrid
 * and returns the chosen key in vgbResult. Callers set the connection, SQL, captions, key field
 * and date field before startPesquisa, then exec. TconfEdtBotaoPesquisa, made by
 * configuraEdtBotaoPesquisa, opens pesquisaCadPneu from the edit's button or F8, rejects typed
 * codes not found in the table, and keeps the final code from going below the initial one.
 */
#include "lookups/PesquisaKavim.h"

#include "platform/firebird/FirebirdDriver.h"

#include "framework/clock/Clock.h"
#include "framework/errors/ErrorReport.h"
#include "framework/look/Look.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"

#include <QAtomicInt>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

using kavim::widgets::ButtonEdit;
using kavim::widgets::DataMode;
using kavim::widgets::DateEdit;
using kavim::widgets::FilterGrid;
using kavim::widgets::MaskedEdit;

namespace {

// Upper-cases only the ASCII letters a–z, by subtracting 32 from their code, and leaves accented
// letters as they are. For example, " Nº Pneu " becomes " Nº PNEU " and " CÓDIGO " is unchanged.
QString maiusculasAscii(const QString &texto)
{
    QString s = texto;
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

// Key filter for the period edits. It accepts keys with no text (arrows, function keys), backspace
// (code 8), slash and digits. It refuses any other printable key and any text longer than one
// character, so "a" returns false.
bool teclaPeriodo(const QKeyEvent &e)
{
    const QString t = e.text();
    if (t.isEmpty())
        return true;
    const QChar c = t.at(0);
    return t.size() == 1 &&
           (c.unicode() == 8 || c == QLatin1Char('/') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
}

} // namespace

TFrmPesquisaKavim::TFrmPesquisaKavim(const QSqlDatabase &modelo, QWidget *parent) : QDialog(parent)
{
    // Shared by all windows, so each window gets a distinct connection name ending in 0, 1, 2….
    // QSqlDatabase keys connections by name, and the destructor's removeDatabase must reach only
    // this window's connection.
    static QAtomicInt contador;
    m_connectionName = QStringLiteral("kavim-pesquisa-pneu-%1").arg(contador.fetchAndAddRelaxed(1));
    if (modelo.isValid()) {
        // The program's driver (it has no name to clone by): reads legacy NONE texts too.
        conPrincipal = kavim::firebird::cloneFirebirdConnection(modelo, m_connectionName);
    } else {
        // With no valid model, a Qt QIBASE connection is built. Its user comes from ISC_USER,
        // falling back to the default user, and its password from ISC_PASSWORD. The database name
        // arrives later through setConn.
        conPrincipal = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_connectionName);
        const QString user = qEnvironmentVariable("ISC_USER");
        conPrincipal.setUserName(user.isEmpty() ? QStringLiteral("SYSDBA") : user);
        conPrincipal.setPassword(qEnvironmentVariable("ISC_PASSWORD"));
    }

    setObjectName(QStringLiteral("FrmPesquisaKavim"));
    setWindowTitle(QStringLiteral("Pesquisa ..."));
    resize(980, 520);

    auto *grupo = new QGroupBox(QStringLiteral("Opções de filtro:"), this);
    edtDtIni = new DateEdit(grupo);
    edtDtIni->setObjectName(QStringLiteral("edtDtIni"));
    edtDtFim = new DateEdit(grupo);
    edtDtFim->setObjectName(QStringLiteral("edtDtFim"));
    auto *lblIni = new QLabel(QStringLiteral("Data &Inicial:"), grupo);
    lblIni->setBuddy(edtDtIni);
    auto *lblFim = new QLabel(QStringLiteral("Data Fi&nal:"), grupo);
    lblFim->setBuddy(edtDtFim);
    auto *nota = new QLabel(QString::fromUtf8("A tela de pesquisa traz os registros referentes aos últimos 30 dias, se "
                                              "necessário utilize os filtros de período ao lado para trazer registros "
                                              "mais antigos."),
                            grupo);
    nota->setWordWrap(true);
    QFont negrito = nota->font();
    negrito.setBold(true);
    nota->setFont(negrito);
    kavim::look::enableEnterAsTab(grupo); // Enter goes from one date of the period to the next
    auto *g = new QGridLayout(grupo);
    g->addWidget(lblIni, 0, 0);
    g->addWidget(edtDtIni, 1, 0);
    g->addWidget(lblFim, 0, 1);
    g->addWidget(edtDtFim, 1, 1);
    g->addWidget(nota, 0, 2, 2, 1);
    g->setColumnStretch(2, 1);

    cxgridPesq = new FilterGrid(this);
    cxgridPesq->setObjectName(QStringLiteral("cxgridPesq"));
    cxgridPesq->view()->setObjectName(QStringLiteral("dataViewPesq"));
    cxgridPesq->view()->setProperty("kavimOwnEnter", true);
    cxgridPesq->setFilterApply(FilterGrid::FilterApply::OnLeavingCell);

    btnOk = new TeBitBtn2(TeBitBtn2::eConfirmar, this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Auto-default is off so that Enter in the date edits does not press the confirm button. Enter
    // in the grid still confirms, through enterPressed.
    btnOk->setAutoDefault(false);
    btnFechar = new TeBitBtn2(TeBitBtn2::eFechar, this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setAutoDefault(false);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnOk);
    botoes->addWidget(btnFechar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grupo);
    layout->addWidget(cxgridPesq, 1);
    layout->addLayout(botoes);

    for (DateEdit *e : {edtDtIni, edtDtFim}) {
        e->setKeyFilter(&teclaPeriodo);
        connect(e, &MaskedEdit::validationFailed, this, [](const QString &erro) { exibeMensagem(erro, tmInformacao); });
    }
    connect(edtDtIni, &MaskedEdit::exited, this, [this] { edtDtIniExit(); });
    connect(edtDtFim, &MaskedEdit::exited, this, [this] { edtDtFimExit(); });
    connect(btnOk, &QPushButton::clicked, this, &TFrmPesquisaKavim::btnOkClick);
    connect(btnFechar, &QPushButton::clicked, this, &TFrmPesquisaKavim::btnFecharClick);
    connect(cxgridPesq, &FilterGrid::enterPressed, this, [this] { btnOk->click(); });
    // Activating a row confirms it only when the focused column is not the first one.
    connect(cxgridPesq, &FilterGrid::rowActivated, this, [this] {
        if (cxgridPesq->focusedColumn() != 0)
            btnOk->click();
    });

    // The default period runs from 30 days before today up to today. The first abreConsulta,
    // reached through startPesquisa, uses it.
    const QDate hoje = kavim::Clock::today();
    DTINI = hoje.addDays(-30);
    DTFIM = hoje;
}

TFrmPesquisaKavim::~TFrmPesquisaKavim()
{
    // The order matters. Rows go before the query they came from, and the query goes before its
    // connection is closed. The QSqlDatabase handle is reset before removeDatabase, because Qt
    // keeps a connection that is still referenced.
    cxgridPesq->rowsModel()->clear();
    ibqPesquisa.reset();
    conPrincipal.close();
    conPrincipal = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Closing first makes the new database name take effect at the next open in abreConsulta.
void TFrmPesquisaKavim::setConn(const QString &database)
{
    conPrincipal.close();
    conPrincipal.setDatabaseName(database);
}

// SQL must end inside a WHERE clause so that " AND" continues it. With campoData "e.DTENTRADA",
// the text "…WHERE 1=1 " gains "\n AND e.DTENTRADA BETWEEN ? AND ?".
QString TFrmPesquisaKavim::sqlPeriodo() const
{
    return SQL + QStringLiteral("\n AND ") + campoData + QStringLiteral(" BETWEEN ? AND ?");
}

// Reopens the connection on demand, since done() and closeEvent close it. It builds a new
// forward-only query each time and binds DTINI then DTFIM, in the order of the two placeholders.
// Any failure throws DatabaseError to the caller. The grid is cleared first because its old query
// is about to be replaced.
void TFrmPesquisaKavim::abreConsulta()
{
    cxgridPesq->rowsModel()->clear();
    if (!conPrincipal.isOpen() && !conPrincipal.open())
        throw kavim::errors::DatabaseError(conPrincipal.lastError());
    ibqPesquisa = std::make_unique<QSqlQuery>(conPrincipal);
    ibqPesquisa->setForwardOnly(true);
    if (!ibqPesquisa->prepare(sqlPeriodo()))
        throw kavim::errors::DatabaseError(ibqPesquisa->lastError());
    ibqPesquisa->addBindValue(DTINI);
    ibqPesquisa->addBindValue(DTFIM);
    if (!ibqPesquisa->exec())
        throw kavim::errors::DatabaseError(ibqPesquisa->lastError());
    cxgridPesq->setQuery(ibqPesquisa.get(), DataMode::AllRows);
}

void TFrmPesquisaKavim::startPesquisa()
{
    cxgridPesq->clearColumns();
    abreConsulta();
    // Captions and widths: 15 pixels per character of the caption or of the first row's value.
    const auto &colunas = cxgridPesq->rowsModel()->columns();
    // Captions go only to as many columns as both the result and descCampos have. Extra result
    // columns keep whatever caption the grid gave them, and extra descriptions are ignored.
    const int n = qMin(int(colunas.size()), int(descCampos.size()));
    for (int i = 0; i < n; ++i) {
        const QString legenda = maiusculasAscii(descCampos.at(i));
        const QString valor = cxgridPesq->rowsModel()->rowCount() > 0
                                  ? cxgridPesq->rowsModel()->index(0, i).data().toString()
                                  : QString();
        cxgridPesq->rowsModel()->setColumnCaption(i, legenda);
        // For example, " CLIENTE " has 9 characters, and a first-row value of 30 characters gives
        // 15*30 = 450 pixels. With no rows, the caption alone sets the width.
        const int largura = 15 * int(qMax(legenda.size(), valor.size()));
        cxgridPesq->rowsModel()->setColumnWidth(i, largura);
        cxgridPesq->header()->resizeSection(i, largura);
    }
    cxgridPesq->setFilterRowVisible(true);
}

// Leaving the initial date moves the final date to 30 days after it. An invalid initial date, such
// as a blank one, leaves the final date untouched.
void TFrmPesquisaKavim::edtDtIniExit()
{
    if (edtDtIni->date().isValid())
        edtDtFim->setDate(edtDtIni->date().addDays(30));
}

// The period is replaced and the query rerun only when both dates are valid. Either way, focus
// moves to the grid on its first column.
void TFrmPesquisaKavim::edtDtFimExit()
{
    if (edtDtIni->date().isValid() && edtDtFim->date().isValid()) {
        DTINI = edtDtIni->date();
        DTFIM = edtDtFim->date();
        abreConsulta();
    }
    cxgridPesq->setFocusedColumn(0);
    cxgridPesq->view()->setFocus(Qt::OtherFocusReason);
}

void TFrmPesquisaKavim::btnOkClick()
{
    // A double holding a whole number is written through qlonglong, giving plain digits (42.0
    // gives "42"). Any other value uses toString, and a null value gives empty text.
    const QVariant v = cxgridPesq->currentValue(campoPk);
    if (v.typeId() == QMetaType::Double && v.toDouble() == double(qlonglong(v.toDouble())))
        vgbResult = QString::number(qlonglong(v.toDouble()));
    else
        vgbResult = v.isNull() ? QString() : v.toString();
    accept();
}

void TFrmPesquisaKavim::btnFecharClick()
{
    // Cleared so that a cancelled window makes pesquisaCadPneu return empty text.
    vgbResult.clear();
    reject();
}

void TFrmPesquisaKavim::closeEvent(QCloseEvent *event)
{
    conPrincipal.close();
    QDialog::closeEvent(event);
}

// done runs for accept, reject and Escape alike. Releasing the rows, the query and the connection
// here frees the database as soon as the window closes.
void TFrmPesquisaKavim::done(int result)
{
    cxgridPesq->rowsModel()->clear();
    ibqPesquisa.reset();
    conPrincipal.close();
    QDialog::done(result);
}

bool TFrmPesquisaKavim::eventFilter(QObject *watched, QEvent *event)
{
    return QDialog::eventFilter(watched, event);
}

// The window lives on the stack, so its connection is removed when this function returns. The SQL
// ends in "WHERE 1=1 " so that sqlPeriodo can append AND. The nine captions pair in order with the
// nine selected columns, and COD_PNEU is the value read from the current row on confirmation.
QString pesquisaCadPneu(const QString &database, const QSqlDatabase &modelo)
{
    TFrmPesquisaKavim janela(modelo, QApplication::activeWindow());
    janela.setConn(database);
    janela.setSql(
        QStringLiteral(" select COD_PNEU,NUMPNEU,Desc_Processo,Desc_medida,Desc_Modelo,Codigo_cli,Nome_cli,"
                       "cidade_cli,e.dtentrada\n from op_cadpneu  p\n inner join op_entpneu     e on  "
                       "p.cod_entrada=e.cod_entrada\n inner join clientes       c on codigo_cli=e.cod_cli\n"
                       " inner join op_processo pro on pro.cod_processo = p.cod_processo\n inner join "
                       "op_medida m on m.cod_medida  = p.cod_medida\n inner join op_modelo mD on mD.cod_modelo "
                       "= p.cod_modelo\n WHERE 1=1 "));
    janela.setDescCampos({QStringLiteral(" CÓDIGO "), QStringLiteral(" Nº Pneu "), QStringLiteral(" PROCESSO "),
                          QStringLiteral(" MEDIDA "), QStringLiteral(" MODELO "), QStringLiteral(" CÓD. CLIENTE "),
                          QStringLiteral(" CLIENTE "), QStringLiteral(" CIDADE "), QStringLiteral(" Dt. Ent ")});
    janela.setCmpoPk(QStringLiteral("COD_PNEU"));
    janela.setCampoData(QStringLiteral("e.DTENTRADA"));
    janela.setWindowTitle(QStringLiteral("PESQUISA CADPNEU"));
    janela.startPesquisa();
    janela.exec();
    return janela.vgbResult;
}

// ---------------------------------------------------------------- TconfEdtBotaoPesquisa

TconfEdtBotaoPesquisa::TconfEdtBotaoPesquisa(QObject *owner) : QObject(owner) {}

void TconfEdtBotaoPesquisa::setEdts(ButtonEdit *ini, ButtonEdit *fim)
{
    edtIni = ini;
    edtFim = fim;
}

// For example, key COD_PNEU and table OP_CADPNEU give " SELECT COD_PNEU FROM OP_CADPNEU WHERE
// COD_PNEU = ?".
QString TconfEdtBotaoPesquisa::sqlVerificacao() const
{
    return QStringLiteral(" SELECT ") + chavePK + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") +
           chavePK + QStringLiteral(" = ?");
}

bool TconfEdtBotaoPesquisa::codigoInexistente(const QString &codigo) const
{
    // Only tables whose key is known are checked (the key is set for the tire table).
    if (chavePK.isEmpty())
        return false;
    // Spaces are trimmed before parsing, so " 12 " checks code 12. The number is bound as a
    // parameter, and the method returns true when no row matches.
    bool numero = false;
    const qlonglong valor = codigo.trimmed().toLongLong(&numero);
    if (!numero)
        return true; // a text that is no number is no code of a numeric key
    QSqlQuery q(conn);
    if (!q.prepare(sqlVerificacao()))
        throw kavim::errors::DatabaseError(q.lastError());
    q.addBindValue(valor);
    if (!q.exec())
        throw kavim::errors::DatabaseError(q.lastError());
    return !q.next();
}

void TconfEdtBotaoPesquisa::onClicBtn(ButtonEdit *sender)
{
    // Only the tire table opens a lookup; for any other table the button does nothing. The edit
    // receives the result, which is empty text when the lookup is cancelled.
    if (!sender || tabela.toUpper() != QLatin1String("OP_CADPNEU"))
        return;
    sender->setText(pesquisaCadPneu(bd, conn));
}

void TconfEdtBotaoPesquisa::onExitEdtIni()
{
    if (!edtIni)
        return;
    // An empty edit is accepted. A code that does not exist keeps focus in the edit and leaves the
    // final edit untouched. Otherwise the final edit is copied from the initial one, so one code
    // on its own forms a one-code range.
    if (!edtIni->text().isEmpty() && codigoInexistente(edtIni->text())) {
        simpleMessage(QStringLiteral("ESTE CÓDIGO NÃO EXISTE!"));
        MaskedEdit::redirectFocus(edtIni);
        return;
    }
    if (edtFim)
        edtFim->setText(edtIni->text());
}

void TconfEdtBotaoPesquisa::onExitEdtFim()
{
    if (!edtFim || edtFim->text().isEmpty())
        return;
    if (codigoInexistente(edtFim->text())) {
        simpleMessage(QStringLiteral("ESTE CÓDIGO NÃO EXISTE!"));
        MaskedEdit::redirectFocus(edtFim);
        return;
    }
    // With an empty (or non-numeric) initial edit there is nothing to compare.
    bool okIni = false, okFim = false;
    const qlonglong ini = edtIni ? edtIni->text().trimmed().toLongLong(&okIni) : 0;
    const qlonglong fim = edtFim->text().trimmed().toLongLong(&okFim);
    // For example, initial 50 and final 20 send focus back to the final edit and show the message.
    // Equal values pass.
    if (okIni && okFim && fim < ini) {
        MaskedEdit::redirectFocus(edtFim);
        simpleMessage(QStringLiteral("O intervalo final não pode ser menor que o inicial!"));
    }
}

TconfEdtBotaoPesquisa *configuraEdtBotaoPesquisa(ButtonEdit *edtIni, ButtonEdit *edtFim, const QSqlDatabase &conn,
                                                 QChar tipo, const QString &tabela)
{
    if (!edtIni)
        return nullptr;
    // The helper is owned by the edit's parent widget, or by the edit itself when it has none, so
    // Qt deletes it with the form.
    QObject *dono = edtIni->parentWidget() ? static_cast<QObject *>(edtIni->parentWidget()) : edtIni;
    auto *c = new TconfEdtBotaoPesquisa(dono);
    c->setBd(conn.databaseName());
    c->setConn(conn);
    c->setTabela(tabela);
    c->setEdts(edtIni, edtFim);
    c->tipoPk = tipo;
    if (tabela.toUpper() == QLatin1String("OP_CADPNEU"))
        c->setChavePk(QStringLiteral("COD_PNEU"));
    auto liga = [c](ButtonEdit *e, bool inicial) {
        // Every receiver of these two signals is disconnected, not just an earlier helper. This
        // stops a repeated configuration on the same edits from stacking handlers.
        QObject::disconnect(e, &MaskedEdit::buttonClicked, nullptr, nullptr);
        QObject::disconnect(e, &MaskedEdit::exited, nullptr, nullptr);
        QObject::connect(e, &MaskedEdit::buttonClicked, c, [c, e] { c->onClicBtn(e); });
        // The edit is limited to digits, emptied, and given F8 as the key that acts like a click
        // on its button.
        e->setRegExpMask(QStringLiteral("[\\d]*"));
        e->clear();
        e->setClickKey(Qt::Key_F8);
        if (inicial)
            QObject::connect(e, &MaskedEdit::exited, c, [c] { c->onExitEdtIni(); });
        else
            QObject::connect(e, &MaskedEdit::exited, c, [c] { c->onExitEdtFim(); });
    };
    liga(edtIni, true);
    if (edtFim)
        liga(edtFim, false);
    return c;
}
