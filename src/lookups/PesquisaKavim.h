#pragma once
// The tire lookup: picks a tire in production from the tires that entered the plant in a
// period (30 days back by default) and returns its code; and the binder that attaches this
// lookup and a code check to a pair of tire-code edits.

#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FilterGrid.h"
#include "platform/widgets/MaskedEdit.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>

#include <memory>

class QSqlQuery;
class TeBitBtn2;

class TFrmPesquisaKavim : public QDialog {
    Q_OBJECT
public:
    // `modelo`: the connection whose driver, host and account the window's own connection
    // uses (the production connection); without one, the Firebird driver with ISC_USER.
    explicit TFrmPesquisaKavim(const QSqlDatabase &modelo = {}, QWidget *parent = nullptr);
    ~TFrmPesquisaKavim() override;

    void setConn(const QString &database);
    void setSql(const QString &sql) { SQL = sql; }
    void setDescCampos(const QStringList &lista) { descCampos = lista; }
    void setCmpoPk(const QString &campo) { campoPk = campo; }
    QString getCampoPk() const { return campoPk; }
    void setCampoData(const QString &campo) { campoData = campo; }
    QString getCampoData() const { return campoData; }
    // Runs the query of the period and shows its rows. A database error is thrown as
    // kavim::errors::DatabaseError.
    void startPesquisa();
    // The SQL text of the period query (the dates are bound parameters).
    QString sqlPeriodo() const;

    void btnOkClick();
    void btnFecharClick();

    QSqlDatabase conPrincipal;
    std::unique_ptr<QSqlQuery> ibqPesquisa;
    kavim::widgets::DateEdit *edtDtIni = nullptr;
    kavim::widgets::DateEdit *edtDtFim = nullptr;
    kavim::widgets::FilterGrid *cxgridPesq = nullptr;
    TeBitBtn2 *btnOk = nullptr;
    TeBitBtn2 *btnFechar = nullptr;

    QString SQL;
    QString campoPk;
    QString campoData;
    QStringList descCampos;
    QDate DTINI;
    QDate DTFIM;
    QString vgbResult;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void abreConsulta();
    void edtDtIniExit();
    void edtDtFimExit();
    QString m_connectionName;
};

// Opens the tire lookup on the database at `database` and returns the chosen tire code, or
// empty text when none was chosen.
QString pesquisaCadPneu(const QString &database, const QSqlDatabase &modelo = {});

class TconfEdtBotaoPesquisa : public QObject {
    Q_OBJECT
public:
    explicit TconfEdtBotaoPesquisa(QObject *owner);

    void setEdts(kavim::widgets::ButtonEdit *ini, kavim::widgets::ButtonEdit *fim);
    void setBd(const QString &database) { bd = database; }
    void setTabela(const QString &t) { tabela = t; }
    void setChavePk(const QString &campo) { chavePK = campo; }
    void setConn(const QSqlDatabase &c) { conn = c; }

    void onClicBtn(kavim::widgets::ButtonEdit *sender);
    void onExitEdtIni();
    void onExitEdtFim();
    // True when no row of the table has the code (a text that is no number has none).
    bool codigoInexistente(const QString &codigo) const;
    // The SQL text of the check (the code is a bound parameter).
    QString sqlVerificacao() const;

    QPointer<kavim::widgets::ButtonEdit> edtIni;
    QPointer<kavim::widgets::ButtonEdit> edtFim;
    QString tabela;
    QString chavePK;
    QChar tipoPk = QLatin1Char('N');
    QSqlDatabase conn;
    QString bd;
};

// Binds a pair of tire-code edits: lookup on the button or F8, digits-only mask, code check
// on leaving each edit, the final edit following the initial one.
TconfEdtBotaoPesquisa *configuraEdtBotaoPesquisa(kavim::widgets::ButtonEdit *edtIni, kavim::widgets::ButtonEdit *edtFim,
                                                 const QSqlDatabase &conn, QChar tipo, const QString &tabela);
