#pragma once
// The master-data listing reports (autoclaves, rubber types, tread designs, tire entries, tire
// models, buffing machines, pre-molded treads, tire types, tire sizes, process flows).
//
// The ten windows share one run procedure and differ only by the data of their definition
// (DefinicaoCadastro): captions, filters, SQL fragments, template, no-records message. The
// SQL of a run is the definition's base text, one condition line per range filter whose two
// edits both hold text, and the closing line; every typed value is a bound parameter:
//   - codes typed as numbers are bound as numbers ("cast(? as bigint)"), so that they also
//     compare as numbers against the text columns of customer and salesman codes, exactly as
//     an unquoted number does; a text that is no whole number is refused with a message;
//   - product codes are bound as text (leading zeros and letters compare as text);
//   - dates are bound as dates.

#include "framework/filters/FilterFields.h"
#include "platform/report/ClientDataset.h"

#include <QDialog>
#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class TeBitBtn2;

namespace kavim::report {
class Report;
}

namespace kavim::registers {

// How the two texts of a range filter reach the SQL.
enum class TipoValor {
    Numero, // a whole number (digits, optional sign, blanks around)
    Texto,  // the text as typed
    Data,   // the two date edits of the period (always applied)
};

// How the run's no-records message is shown.
enum class TipoAviso {
    Aviso,       // message box, warning
    Informacao,  // message box, information
    Confirmacao, // message box of the confirmation kind, OK button only
    JanelaKavim, // the message window ("Kavim", Ok)
};

struct FiltroFaixa {
    const char *ini;       // objectName of the initial edit
    const char *fim;       // objectName of the final edit
    const char *rotuloIni; // caption of the label before the initial edit (UTF-8)
    const char *rotuloFim;
    std::optional<FiltroCodigo> codigo; // code filter configured on the pair (none: window's own)
    const char *lookup;                 // table key of the window's own lookup (no code filter), or nullptr
    TipoValor tipo;
    // The condition line with two "?" placeholders (the cast is part of the text).
    const char *condicao;
    // The condition when no earlier filter added its line (the where/and switch), or nullptr
    // when the line never changes.
    const char *condicaoSemAnterior;
    const char *grupo;   // caption of the group box the pair sits in, or nullptr
    bool somenteDigitos; // own regular-expression mask "\d*" on both edits
};

struct DefinicaoCadastro {
    int numero;                   // report number
    const char *classe;           // window class
    const char *titulo;           // window caption (UTF-8)
    const char *modelo;           // template resource
    const char *nomeModelo;       // template component name
    const char *conjunto;         // template dataset user name
    const char *botao;            // objectName of the run button
    const char *consultaDados;    // objectName of the data query
    const char *consultaDataset;  // objectName of the client dataset
    const char *consultaPesquisa; // query the code filters and lookups use ("sqlPesquisa"), or nullptr (= data query)
    const char *foco;             // edit focused when the window is shown, or nullptr
    std::vector<FiltroFaixa> filtros;
    const char *sqlBase;    // lines separated by '\n'
    const char *fechamento; // closing line, or nullptr
    const char *mensagem;   // no-records message (UTF-8)
    TipoAviso aviso;
    bool empresa; // sets the report variable empresa
    bool periodo; // sets the report variable periodo from the date edits
};

// The definitions of the ten windows, in report-number order.
const std::vector<DefinicaoCadastro> &definicoesCadastro();
const DefinicaoCadastro *definicaoCadastro(const char *classe);

// The SQL text of one run and its bound values, or the message of an invalid value.
struct SqlMontado {
    QString texto;
    QVariantList valores;
    QString erro;      // not empty: a value that cannot be used (nothing is run)
    QString campoErro; // objectName of the edit at fault
    bool ok() const { return erro.isEmpty(); }
};

// Builds the run's SQL from the edits' texts (two per filter, in filter order; a date
// filter's texts are dd/mm/yyyy).
SqlMontado montaSql(const DefinicaoCadastro &def, const QStringList &textos);

// The columns of a result as the template sees them: a repeated column name gets "_1",
// "_2", ... (the second DESCRICAO is DESCRICAO_1).
QStringList nomesColunas(const QStringList &nomesDoBanco);
// Loads the executed query into the dataset under those names.
void carregaDataset(QSqlQuery &query, report::ClientDataset &dataset);

// The window of the family. The concrete classes only pass their definition.
class TFrmRelCadastro : public QDialog {
    Q_OBJECT
public:
    TFrmRelCadastro(const DefinicaoCadastro &def, QWidget *parent);
    ~TFrmRelCadastro() override;

    const DefinicaoCadastro &definicao() const { return m_def; }

    // The run (the preview button's click handler).
    void executa();

    // The SQL of the last run and its values (tests).
    const SqlMontado &ultimoSql() const { return m_ultimoSql; }

    // The edits by objectName.
    ButtonEdit *edit(const QString &nome) const;
    DateEdit *edtDataIni = nullptr;
    DateEdit *edtDataFim = nullptr;

    TeBitBtn2 *btnVisualizar = nullptr; // objectName from the definition
    TeBitBtn2 *btnFechar = nullptr;

    QSqlQuery *consultaDados() { return m_dados.get(); }
    report::ClientDataset &dataset() { return m_cds; }
    report::Report &relatorio() { return *m_relatorio; }

    // The code filter objects configured on the window's pairs.
    std::vector<TconfiguraPesquisas *> filtrosCodigo;

    // Binds the template's script handlers (the flow template's counter and colours).
    virtual void preparaScripts(report::Report &relatorio);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void montaTela();
    void configuraFiltros();
    void lookupProprio(const FiltroFaixa &f, ButtonEdit *edit);
    QStringList textosFiltros() const;
    void mostraSemRegistros();

    const DefinicaoCadastro &m_def;
    std::unique_ptr<QSqlQuery> m_dados;
    std::unique_ptr<QSqlQuery> m_pesquisa;
    report::ClientDataset m_cds;
    std::unique_ptr<report::Report> m_relatorio;
    QHash<QString, ButtonEdit *> m_edits;
    SqlMontado m_ultimoSql;
    bool m_focado = false;
};

} // namespace kavim::registers

// The ten windows, named as the launcher's dispatch table names them.
class TFrmRelCadAutoClave : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadAutoClave(QWidget *parent = nullptr);
};

class TFrmRelCadBorra : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadBorra(QWidget *parent = nullptr);
};

class TFrmRelCadDesenho : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadDesenho(QWidget *parent = nullptr);
};

class TFrmRelCadEntPneu : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadEntPneu(QWidget *parent = nullptr);
};

class Tfrmrelcadmodelo : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit Tfrmrelcadmodelo(QWidget *parent = nullptr);
};

class TFrmRelCadMRaspa : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadMRaspa(QWidget *parent = nullptr);
};

class TFrmRelCadPremoldado : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadPremoldado(QWidget *parent = nullptr);
};

class TFRMRelCadTpneu : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFRMRelCadTpneu(QWidget *parent = nullptr);
};

class TFrmRelCadMedida : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TFrmRelCadMedida(QWidget *parent = nullptr);
};

class TfrmRelCadFluxo : public kavim::registers::TFrmRelCadastro {
    Q_OBJECT
public:
    explicit TfrmRelCadFluxo(QWidget *parent = nullptr);
    void preparaScripts(kavim::report::Report &relatorio) override;
};
