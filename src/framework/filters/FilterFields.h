#pragma once
// Filter fields of the report windows: code filters on a pair of button edits (mask, key
// filtering, completion with zeros or blanks, lookup on F8 or the button, existence and
// range checks on leaving an edit, the final edit kept in step with the initial one), date
// ranges on a pair of date edits (month defaults, key filtering, range check), the standard
// form set-up and the ESC handler. A window configures each filter with one call in its
// creation code and afterwards only reads the edits' texts.
//
// Every value checked against the database is a bound parameter; the table and key column
// of the check come only from the fixed table of code filters below.

#include "platform/widgets/DateEdit.h"
#include "platform/widgets/MaskedEdit.h"

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QString>

class QSqlQuery;
class QWidget;

namespace kavim::filters {

using widgets::ButtonEdit;
using widgets::DateEdit;

// ---------------------------------------------------------------- code filters

// The code filters that windows configure: one row each of the fixed table.
enum class FiltroCodigo {
    CLIENTES,
    SICADTP,
    OP_ENTPNEU,
    OP_TPPNEU,
    ITEM,
    ITEM_ALFA,
    OP_MEDIDA,
    OP_AUTOCLAVE,
    OP_CADOPERACAO,
    OP_CADOPERACAO3,
    OP_NCONF,
    OP_FLUXO,
    OP_DESENHO,
    OP_TPBORRA,
    OP_PREMOLD,
    OP_FORNECEDMP,
    OP_FABRICANTE,
    OP_MODELO,
    OP_DANO,
    OP_ACESSORIOS,
    OP_DEFEXAMEINTER,
    OP_MAQRASPA,
    OP_TPACESSORIO,
    NUCLEOS,
    UCTABUSERS,
    VENDEDOR,
    OP_PROCESSO,
    SIGRUPO,
    OP_CADPNEU,
    SIESTPRO,
};

struct DefinicaoFiltro {
    FiltroCodigo filtro;
    const char *tabela;    // table key: table checked and lookup opened
    const char *chave;     // key column
    const char *descricao; // description of the not-found message (UTF-8)
    int tamanho;           // -1: given by the caller (product codes)
    char tipo;             // 'N', 'Z', 'P', '@', 'G'
};
// The fixed table (30 rows).
const DefinicaoFiltro &definicaoFiltro(FiltroCodigo filtro);
int quantidadeFiltros();
const DefinicaoFiltro &definicaoFiltroIndice(int index);

// The regular-expression input mask of a kind and length.
QString mascaraCodigo(QChar tipo, int tamanho);

class TconfiguraPesquisas : public QObject {
    Q_OBJECT
public:
    // Owned by (and destroyed with) the initial edit.
    explicit TconfiguraPesquisas(ButtonEdit *inicio);

    QSqlQuery *query = nullptr;                // the window's query, used for the checks and the lookup
    QPointer<ButtonEdit> edtInicioAconfigurar; // initial edit (required)
    QPointer<ButtonEdit> edtFimAconfigurar;    // final edit (may be absent)
    QString nomebela;                          // table key ("OP_CADPNEU")
    QString OrigemInformacao;                  // " Medidas " (one blank on each side)
    QString ChavePrimaria;                     // " COD_MEDIDA " (one blank on each side)
    QString filtro;                            // extra filter text for the lookup (empty in this system)
    int tamanhoCampo = 0;                      // 0 = free length
    QChar tipo = QLatin1Char('N');

    // The handlers, public so that the batch mode and tests can drive them like the edits do.
    void evtEntrada();                           // entering: mask on both edits
    bool evtTecla(const QKeyEvent &event) const; // key filtering: false drops the key
    void evtValidacao(QString &texto, QString &erro, bool &isErro) const;
    void evtBotao(ButtonEdit *edit); // lookup button / F8
    void evtSaida(ButtonEdit *edit); // leaving an edit

    // The text of the existence check last run, and its bound value.
    QString sqlVerificacao() const;

    // Attaches the handlers to an edit (replacing what was bound to the same events).
    void instala(ButtonEdit *edit);

private:
    void mantemPar(ButtonEdit *saindo);
    QString mensagemInicialMaior(bool numeros) const;
};

// The base of all code filters. Shows "A query e o Botão inicial são informações
// obrigatórias!" and returns nullptr when the initial edit or the query is missing.
TconfiguraPesquisas *configuraPesquisa(ButtonEdit *inicio, ButtonEdit *fim, QSqlQuery *query,
                                       const QString &filtro = {});

// One row of the table; `tamanho` is used for the product rows only.
TconfiguraPesquisas *configuraPesquisa(FiltroCodigo filtro, ButtonEdit *inicio, ButtonEdit *fim, QSqlQuery *query,
                                       int tamanho = 0);

// One operation per row.
TconfiguraPesquisas *configuraPesquisaCLIENTES(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaSICADTP(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_ENTPNEU(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_TPPNEU(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaITEM(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query, int tamanho);
TconfiguraPesquisas *configuraPesquisaITEMAlfa(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query, int tamanho);
TconfiguraPesquisas *configuraPesquisaOP_MEDIDA(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_AUTOCLAVE(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_CADOPERACAO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_CADOPERACAO3(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_NCONF(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_FLUXO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_DESENHO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_TPBORRA(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_PREMOLD(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_FORNECEDMP(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_FABRICANTE(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_MODELO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_DANO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_ACESSORIOS(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_DEFEXAMEINTER(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_MAQRASPA(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_TPACESSORIO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaNUCLEOS(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaUCTABUSERS(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaVENDEDOR(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_PROCESSO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaSIGRUPO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaOP_CADPNEU(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);
TconfiguraPesquisas *configuraPesquisaSIESTPRO(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query);

// The product filter by the system's product code type (sdm1.vgbTipoItem): "1" numeric
// codes (kind 'P'), "4" alphanumeric codes (kind '@'); any other value configures nothing
// (nullptr) and the edits accept any text unchecked.
TconfiguraPesquisas *configuraPesquisaProduto(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query, int tamanho,
                                              QChar tipoItem);

// Opens the lookup of a table key and returns the chosen code, or empty text (also after the
// unsupported-table message for a key outside the list).
QString evtBtnPesquisa(const QString &tabela, const QString &filtro, QSqlQuery *query);
// The table keys evtBtnPesquisa knows (compared exactly).
const QStringList &tabelasEvtBtnPesquisa();

// ---------------------------------------------------------------- date ranges

class TconfiguraEditData : public QObject {
    Q_OBJECT
public:
    explicit TconfiguraEditData(DateEdit *inicio);
    QPointer<DateEdit> edtInicioAconfigurar;
    QPointer<DateEdit> edtFimAconfigurar;

    static bool validaKeyPress(const QKeyEvent &event);
    static void validateError(QString &texto, QString &erro, bool &isErro);
    void evtSaidaEdt(DateEdit *edit);
};

// Sets the month defaults (the month of the day 30 days before today) and attaches the key
// filtering, the error text and the leaving checks to both edits.
TconfiguraEditData *configuraEditData(DateEdit *inicio, DateEdit *fim);

// ---------------------------------------------------------------- forms

// ESC closes the window that sent the key.
class TconfiguraForm : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void FormKeyDown(QWidget *form, QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Single fixed border, only the close button in the title bar, centred on the screen, the
// given client size, ESC handler when asked; `normalizaControles` makes every combo box a
// fixed list with its first item selected.
void configuraFormulario(QWidget *form, int alturaCliente, int larguraCliente, bool instalaEsc = true,
                         bool normalizaControles = false);

} // namespace kavim::filters
