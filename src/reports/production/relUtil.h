#pragma once
// What the production reports and the tire labels share: the operation tables (a short list
// for the reports that walk all operation tables, a long list for the rework check of one
// tire), the rework pass of a tire, running one statement on the production database, the
// billed tire cards of the ERP and the crossing of an ERP result into a report's dataset.
// None of these shows a window of its own; errors go to the simple message box.
// Every value reaches the databases as a bound parameter.

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kavim::report {
class ClientDataset;
}

namespace relUtil {

// An error that goes up to the calling report (the text is the database's or ours).
class Erro : public std::runtime_error {
public:
    explicit Erro(const QString &texto) : std::runtime_error(texto.toStdString()), m_texto(texto) {}
    const QString &texto() const { return m_texto; }

private:
    QString m_texto;
};

// Where the simple messages of this unit go (default: the simple message box). Tests record them.
void setMensagem(std::function<void(const QString &)> mensagem);

// Operation code -> table. Short list: the 19 per-operation tables; empty text (and no
// message) for any other code, also for a code that is not a number.
QString retornaTabelaOperacao(const QString &codigo);
// Long list: the short list plus 100 and 360 (the tire's own row in OP_CADPNEU), 195 and 310.
// Any other code shows "Erro ao executar a função retornaNomeTabelaDB!" and gives empty text.
QString retornaNomeTabelaDB(int codigo);
// The codes of each list, sorted.
QList<int> operacoesListaCurta();
QList<int> operacoesListaLonga();

// REPROCESSO of the tire in OP_CADPNEU. A database error shows its text; a tire that is not
// found (or a code that is not a number) shows "Erro código do pneu não encontrado ao
// analisar situação reprocesso!". In both cases the answer is 0.
int retornaReprocessoPneu(const QString &codPneu, QSqlDatabase db = {});

// A production query (db defaults to sdm1->conLocal) with the text and bound values, opened.
// On failure it shows "Erro ao executar a função criaQuerySql. Detalhes:" + CR + the error
// and is returned not active. The caller owns it (liberaQuery).
std::unique_ptr<QSqlQuery> criaQuerySql(const QString &sql, const QVariantList &valores = {}, QSqlDatabase db = {});

// Whether the operation's table (long list) has a row of the tire in that rework pass.
// When criaQuerySql fails, the query is run a second time and its error goes up as Erro.
// An operation outside the long list: the message of retornaNomeTabelaDB, answer false.
bool existeOperacaoReprocesso(int codOperacao, qint64 codPneu, int reprocesso, QSqlDatabase db = {});

// Frees the query, sets the pointer to nothing and lets the window process pending events.
void liberaQuery(std::unique_ptr<QSqlQuery> &query);

// The rework rule: the highest pass, from the tire's current one down to 0, in which the
// operation has a record of the tire; 0 when none has. *verificacoes counts the checks made.
int reprocessoDaOperacao(int codOperacao, const QString &codPneu, QSqlDatabase db = {}, int *verificacoes = nullptr);

// The filter of the billed tire cards: ten texts, empty = no limit; dates as the date edits
// show them (dd/mm/yyyy).
struct TFiltroFaturados {
    QString minCli, maxCli;
    QString minPneu, maxPneu;
    QString minDesenho, maxDesenho;
    QString minMed, maxMed;
    QString minDt, maxDt;
    bool operator==(const TFiltroFaturados &) const = default;
};

// The ERP statement of carregaFichasFaturadas in the ERP's dialect, with ? for each value,
// and the values in order (texts, and dates as QDate). Throws Erro for a tire code that is
// not a whole number or a date that is not a date.
QString sqlFichasFaturadas(const TFiltroFaturados &filtro, bool somenteFaturados, QVariantList *valores);

// Runs that statement on the ERP connection (erp defaults to sdm1->conDBFlocal), leaving the
// cards in the temporary table #temporario of the connection, and returns the cards (ordered
// by tire code) as an open query; the caller owns it. When there are cards, the filter is
// overwritten with the ranges found (dates back as dd/mm/yyyy). No error guard: an engine
// error (#temporario still there) goes up as Erro. Close and reopen the ERP connection
// before the next call.
std::unique_ptr<QSqlQuery> carregaFichasFaturadas(TFiltroFaturados &filtro, bool somenteFaturados,
                                                  QSqlDatabase erp = {});

// Crosses the ERP result into the dataset: for each row the key is built from the dataset's
// key field by tipoChave ('Z': integer with `largura` digits, leading zeros; 'P': text
// right-aligned in `largura` with blanks; any other: the text unchanged) and looked up
// exactly in the ERP field. Found: when both field lists are given, target i takes the text
// of source i. Not found: the row is deleted when deletaSemMatch is set. The ERP result is
// indexed once, so the cost grows linearly. Throws Erro for a field the query or the dataset
// lacks, or a source list shorter than the target list (before anything is changed).
void cruzaComFaturados(kavim::report::ClientDataset &dados, QSqlQuery &erp, bool deletaSemMatch, int largura,
                       QChar tipoChave, const QStringList &camposOrigem, const QStringList &camposDestino,
                       const QString &chaveErp, const QString &chaveDados);

} // namespace relUtil
