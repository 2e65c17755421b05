#pragma once
// The general lookup: a window that lets the user pick one record of a register from a grid
// and hands the record's key back as text. A catalogue entry per register sets the title,
// the key field, the grid columns and the SQL; the window reads through the caller's query.

#include "platform/widgets/FilterGrid.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QSqlQuery;
class TeBitBtn2;

// One entry of the catalogue.
struct EntradaPesquisa {
    struct Coluna {
        const char *titulo; // UTF-8
        const char *campo;
        int largura;
    };
    const char *entrada; // "PreparaPesquisaCliente"
    const char *tabela;  // table name passed to executaPesquisa
    const char *titulo;  // window title (UTF-8)
    const char *chave;   // key field; empty: the first field of the result
    std::vector<Coluna> colunas;
    int colunaFoco = 1;                // focused column (0-based)
    bool recursoAvancadoLivre = false; // advanced box unticked and enabled (on-demand grid)
    bool esticaColunas = false;        // columns stretched to the grid's width
};

class TfrmPesquisaGeral : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPesquisaGeral(QWidget *parent = nullptr);
    ~TfrmPesquisaGeral() override;

    // ---- operations
    void preparaPesquisaGeral(QSqlQuery *DataSet, const QString &TituloPesquisa, const QString &chavePrimaria);
    void adicionaCampo(const QString &tituloCampo, const QString &Nomecampo, int largura);
    // Builds and runs the SQL of the table on the caller's query and shows its rows.
    // A database error is thrown as kavim::errors::DatabaseError (reaches the caller).
    void executaPesquisa(const QString &tabela);
    QString RetornaChavePesquisa() const;
    // The SQL text executaPesquisa runs for a table name.
    static QString sqlPesquisa(const QString &tabela);

    // ---- catalogue
    // Prepares the window with the entry of a table key (as evtBtnPesquisa names them).
    // Tables outside the catalogue get a plain lookup: " SELECT * FROM " + table, one column
    // per field, the first field as key.
    void preparaPesquisa(const QString &tabela, QSqlQuery *query);
    static const std::vector<EntradaPesquisa> &catalogo();
    static const EntradaPesquisa *entradaDaTabela(const QString &tabela);

    void PreparaPesquisaCliente(QSqlQuery *query);
    void PreparaPesquisaItem(QSqlQuery *query);
    void PreparaPesquisaVendedor(QSqlQuery *query);
    void PreparaPesquisaSiestpro(QSqlQuery *query);
    void PreparaPesquisaSICADTP(QSqlQuery *query);
    void PreparaPesquisaGropoProdutos(QSqlQuery *query);
    void PreparaPesquisaUCTABUSERS(QSqlQuery *query);
    void PreparaPesquisaNUCLEOS(QSqlQuery *query);
    void PreparaPesquisaOP_CADPNEU(QSqlQuery *query);
    void PreparaPesquisaOP_ENTPNEU(QSqlQuery *query);
    void PreparaPesquisaOP_PROCESSO(QSqlQuery *query);
    void PreparaPesquisaOP_OPERACAO(QSqlQuery *query);
    void PreparaPesquisaOP_MEDIDA(QSqlQuery *query);
    void PreparaPesquisaOP_MODELO(QSqlQuery *query);
    void PreparaPesquisaOP_DESENHO(QSqlQuery *query);
    void PreparaPesquisaOP_FABRICANTE(QSqlQuery *query);
    void PreparaPesquisaOP_TPBORRA(QSqlQuery *query);
    void PreparaPesquisaOP_TPPNEU(QSqlQuery *query);
    void PreparaPesquisaOP_PREMOLD(QSqlQuery *query);
    void PreparaPesquisaOP_AUTOCLAVE(QSqlQuery *query);
    void PreparaPesquisaOP_MAQRASPA(QSqlQuery *query);
    void PreparaPesquisaOP_FLUXO(QSqlQuery *query);
    void PreparaPesquisaOP_NCONF(QSqlQuery *query);
    void PreparaPesquisaOP_DANO(QSqlQuery *query);
    void PreparaPesquisaOP_DEFEXAMEINTER(QSqlQuery *query);
    void PreparaPesquisaOP_FORNECEDMP(QSqlQuery *query);
    void PreparaPesquisaOP_ACESSORIOS(QSqlQuery *query);
    void PreparaPesquisaOP_TPACESSORIO(QSqlQuery *query);

    // ---- handlers
    void btn1Click();
    void eBitBtn21Click();
    void chkRecursoAvancadoPropertiesChange();
    void cxImage1Click();

    // Opens the help on the grid's functions; set by the help window's code.
    static std::function<void(QWidget *parent)> &abreAjudaGrid();

    // ---- components
    kavim::widgets::FilterGrid *gridPesquisa = nullptr;
    QCheckBox *chkRecursoAvancado = nullptr;
    QLabel *cxImage1 = nullptr;
    TeBitBtn2 *btn1 = nullptr;
    TeBitBtn2 *eBitBtn21 = nullptr;

    bool Confirma = false;
    QString campoChavePrimaria;
    bool qryCarregado = false; // the caller's query already holds the rows to show
    int colunaFoco = 1;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aplicaEntrada(const EntradaPesquisa &entrada, QSqlQuery *query);
    QSqlQuery *m_query = nullptr;
    bool m_chaveDoPrimeiroCampo = false;
};

// Opens the lookup of a table on the caller's query: creates the window, prepares it, shows
// it modally, returns the chosen key (empty when cancelled) and destroys the window.
QString abrePesquisaGeral(const QString &tabela, QSqlQuery *query, const QString &filtro = {});

namespace kavim::lookups {
// Makes the general lookup the one the filters open (framework/filters/LookupService.h).
// Done when the window registry is first read; harmless to repeat.
void installLookupService();
} // namespace kavim::lookups
