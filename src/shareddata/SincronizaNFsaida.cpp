/*
 * Fills in the invoice number (NO_NF) and its date (DTPRO_FIC) of production tires with operation
 * 140 that lack either, taking both from the ERP's card and invoice tables. executa works in three
 * steps in order: it reads every pending tire code from the production connection, looks each one
 * up in SIFICHAP joined to sinf by its card code, then writes every pair found in one transaction.
 * SincronizaNFsaida turns the typed ranges into bound values, shows a wait window, connects
 * conDBFlocal when needed and runs executa on sdm1's two connections.
 */
#include "shareddata/SincronizaNFsaida.h"

#include "framework/errors/ErrorReport.h"
#include "framework/helpers/ValueHelpers.h"
#include "framework/messages/WaitWindow.h"
#include "platform/dbf/SqlDialect.h"
#include "shareddata/Tsdm1.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>
#include <vector>

namespace kavim::shareddata {

namespace {

struct Conclusao {
    qlonglong pneu;
    QVariant nota;
    QVariant data;
};

// Only the first 10 characters are read as an ISO date, so a "yyyy-MM-dd hh:mm" value keeps its
// day; null or unparsable text binds as a typed null date.
QVariant dataDoErp(const QVariant &v)
{
    if (v.isNull())
        return QVariant(QMetaType(QMetaType::QDate));
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

// A null or non-numeric invoice number binds as a typed null integer, which writes NO_NF as null.
QVariant notaDoErp(const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok && !v.isNull() ? QVariant(n) : QVariant(QMetaType(QMetaType::LongLong));
}

} // namespace

QString codigoClienteRegistro(const QString &texto)
{
    return alinhaDireita(trim(texto), 5);
}

// Each range adds two placeholders, tires before customers, the order in which executa binds them.
QString SincronizacaoNFsaida::sqlPendentes(const FaixasSincronizacao &f)
{
    QString sql = QStringLiteral("select p.cod_pneu,p.NO_NF,p.DTPRO_FIC from OP_CADPNEU p\n"
                                 " inner join op_entpneu e on p.cod_entrada=e.cod_entrada\n"
                                 " where ( NO_NF is null or DTPRO_FIC is null ) and OPERACAO =140");
    if (f.pneus)
        sql += QStringLiteral("\n and p.cod_pneu between (?) and (?)");
    if (f.clientes)
        sql += QStringLiteral("\n and e.cod_cli between (?) and (?)");
    sql += QStringLiteral("\n order  by cod_pneu ");
    return sql;
}

QString SincronizacaoNFsaida::sqlNotaDoPneu()
{
    return QStringLiteral(" select NO_NF,s.data_nf,PROCES_FIC from SIFICHAP p\n"
                          " inner join sinf s on s.codigo_nf = p.no_nf and s.serie_nf = p.ser_no_nf\n"
                          " where codigo_fic = ?");
}

QString SincronizacaoNFsaida::sqlAtualizacao()
{
    return QStringLiteral("update OP_CADPNEU set NO_NF = ?, DTPRO_FIC = ? where COD_PNEU = ?");
}

ResultadoSincronizacao SincronizacaoNFsaida::executa(QSqlDatabase producao, QSqlDatabase erp,
                                                     const FaixasSincronizacao &faixas) const
{
    ResultadoSincronizacao r;
    // Runs after each looked-up and each written row: the caller's aposLinha hook, or else event
    // processing when an application exists.
    auto depoisDaLinha = [this] {
        if (aposLinha)
            aposLinha();
        else if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    };

    // The tires to complete, read whole before anything is written.
    std::vector<qlonglong> pendentes;
    {
        QSqlQuery q(producao);
        q.setForwardOnly(true);
        if (!q.prepare(sqlPendentes(faixas)))
            throw errors::DatabaseError(q.lastError());
        if (faixas.pneus)
            q.addBindValue(faixas.pneus->first), q.addBindValue(faixas.pneus->second);
        if (faixas.clientes)
            q.addBindValue(faixas.clientes->first), q.addBindValue(faixas.clientes->second);
        if (!q.exec())
            throw errors::DatabaseError(q.lastError());
        while (q.next())
            pendentes.push_back(q.value(0).toLongLong());
    }
    r.pendentes = int(pendentes.size());

    // The invoice of each tire's service order (the 7-digit card code), one prepared lookup.
    std::vector<Conclusao> conclusoes;
    if (!pendentes.empty()) {
        QSqlQuery nf(erp);
        nf.setForwardOnly(true);
        if (!nf.prepare(dbf::translateErpSql(sqlNotaDoPneu())))
            throw errors::DatabaseError(nf.lastError());
        for (qlonglong pneu : pendentes) {
            // Tire 1234 is looked up as card "0001234".
            nf.bindValue(0, QString::number(pneu).rightJustified(7, u'0'));
            if (!nf.exec())
                throw errors::DatabaseError(nf.lastError());
            // A tire with no card row is skipped: 10 pending with 7 cards found gives pendentes 10
            // and encontrados 7.
            if (nf.next())
                conclusoes.push_back({pneu, notaDoErp(nf.value(0)), dataDoErp(nf.value(1))});
            // Releases the result so the same prepared lookup can run for the next tire.
            nf.finish();
            depoisDaLinha();
        }
    }
    r.encontrados = int(conclusoes.size());
    // Nothing found: no transaction is opened and gravados and rejeitados stay at their initial
    // values.
    if (conclusoes.empty())
        return r;

    // One transaction for the whole pass.
    if (!producao.transaction())
        throw errors::DatabaseError(producao.lastError());
    // A row the database refuses is counted and skipped without stopping the pass; a throw from
    // prepare or commit rolls back every row written so far.
    try {
        QSqlQuery up(producao);
        if (!up.prepare(sqlAtualizacao()))
            throw errors::DatabaseError(up.lastError());
        for (const Conclusao &c : conclusoes) {
            up.bindValue(0, c.nota);
            up.bindValue(1, c.data);
            up.bindValue(2, c.pneu);
            if (up.exec()) {
                ++r.gravados;
            } else {
                // The database refused this row: its text is shown, the row skipped.
                ++r.rejeitados;
                const QSqlError e = up.lastError();
                // The driver's own text when it has one, otherwise Qt's combined message.
                const QString texto = e.databaseText().isEmpty() ? e.text() : e.databaseText();
                if (rejeitado)
                    rejeitado(texto);
                else if (sdm1)
                    sdm1->dspPneuUpdateError(texto);
            }
            depoisDaLinha();
        }
        up.finish();
        if (!producao.commit())
            throw errors::DatabaseError(producao.lastError());
    } catch (...) {
        producao.rollback();
        throw;
    }
    return r;
}

// The last four arguments are ignored. A range applies only when both its ends hold text; one
// empty end drops that range.
ResultadoSincronizacao SincronizaNFsaida(const QString &codpIni, const QString &codpFim, const QString &cliINI,
                                         const QString &cliFIM, const QString &, const QString &, const QString &,
                                         const QString &)
{
    FaixasSincronizacao f;
    if (!trim(codpIni).isEmpty() && !trim(codpFim).isEmpty()) {
        bool ok1 = false, ok2 = false;
        const qlonglong a = trim(codpIni).toLongLong(&ok1), b = trim(codpFim).toLongLong(&ok2);
        if (!ok1 || !ok2)
            throw std::invalid_argument("SincronizaNFsaida: tire code is not a whole number");
        f.pneus = std::make_pair(a, b);
    }
    if (!trim(cliINI).isEmpty() && !trim(cliFIM).isEmpty())
        f.clientes = std::make_pair(codigoClienteRegistro(cliINI), codigoClienteRegistro(cliFIM));

    exibeAguarde(QStringLiteral("Processando relatório ..."));
    // Clears the wait window whenever the function leaves, also through an exception.
    struct Fecha {
        ~Fecha() { exibeAguarde(QString()); }
    } fecha;
    // An open conDBFlocal is reused; its connect error is thrown as a database error.
    if (!sdm1->conDBFlocal.isConnected() && !sdm1->conDBFlocal.connect())
        throw errors::DatabaseError(sdm1->conDBFlocal.lastError());
    SincronizacaoNFsaida s;
    return s.executa(sdm1->conLocal, sdm1->conDBFlocal.database(), f);
}

} // namespace kavim::shareddata
