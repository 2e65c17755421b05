/*
 * Runs the ERP statement that fills #temporario with the service orders of the period's
 * non-cancelled invoices. That table is then read twice on the same connection: once into an index
 * from order code to exit date, and once for the ranges of customer, order and measure codes.
 * confereFaturados later walks the production dataset and keeps only the rows whose tire code,
 * padded to seven digits, is in the index. It also writes the invoice's exit date into those rows.
 */
#include "reports/tires/NotasFaturadas.h"

#include "framework/errors/ErrorReport.h"
#include "platform/dbf/SqlDialect.h"
#include "platform/report/ClientDataset.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace kavim::reports::tires {

namespace {

// The decimal text of a code's integer value ("   12" -> "12", "0010033" -> "10033").
QString textoInteiro(const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // Empty or non-numeric text yields "0", the same value FaixasFaturados starts with, so vazio()
    // reads it as no invoice.
    return ok ? QString::number(n) : QStringLiteral("0");
}

} // namespace

QString sqlNotasDoPeriodo()
{
    return QStringLiteral("select CODCLI_FIC codigo_cli , p.codigo_fic , nf.dt_sai, p.medi_fic\n"
                          " into #temporario\n"
                          " from sifichap p\n"
                          " inner join sinf nf on p.no_nf = nf.codigo_nf and p.ser_no_nf = nf.serie_nf"
                          " and p.no_nf is not null\n"
                          " inner join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf\n"
                          " where nf.nf_can<>'S' AND nf.dt_sai between ? and ? ORDER BY CODIGO_FIC ; ");
}

NotasDoPeriodo maxFiltros(QSqlDatabase erp, const QDate &inicio, const QDate &fim)
{
    NotasDoPeriodo r;
    {
        // Each query lives in its own block, so it is destroyed before the next statement runs on
        // the connection.
        QSqlQuery cria(erp);
        if (!cria.prepare(dbf::translateErpSql(sqlNotasDoPeriodo())))
            throw errors::DatabaseError(cria.lastError());
        cria.addBindValue(inicio);
        cria.addBindValue(fim);
        if (!cria.exec())
            throw errors::DatabaseError(cria.lastError());
    }
    {
        QSqlQuery linhas(erp);
        // The rows are read once, in rowid order. The check below keeps only the first date per
        // code, so a repeated order takes the date of its first row.
        linhas.setForwardOnly(true);
        if (!linhas.exec(
                dbf::translateErpSql(QStringLiteral("select codigo_fic, dt_sai from #temporario order by rowid"))))
            throw errors::DatabaseError(linhas.lastError());
        while (linhas.next()) {
            const QString codigo = linhas.value(0).toString();
            if (!r.saida.contains(codigo)) // the search from the first row finds the first one
                r.saida.insert(codigo, QDate::fromString(linhas.value(1).toString().left(10), Qt::ISODate));
        }
    }
    QSqlQuery faixas(erp);
    if (!faixas.exec(dbf::translateErpSql(
            QStringLiteral(" select max (codigo_cli) maxCLi,min(codigo_cli)minCLi,max(codigo_fic)maxFic,"
                           "min(codigo_fic)minFic,max(medi_fic)maxM,min(medi_fic)minM from #temporario; "))))
        throw errors::DatabaseError(faixas.lastError());
    // With no rows in the period, the aggregates come back null or blank, and every range keeps
    // its default "0".
    if (faixas.next() && !faixas.value(0).isNull() && !faixas.value(0).toString().trimmed().isEmpty()) {
        r.faixas.maxCli = textoInteiro(faixas.value(0));
        r.faixas.minCli = textoInteiro(faixas.value(1));
        r.faixas.maxPneu = textoInteiro(faixas.value(2));
        r.faixas.minPneu = textoInteiro(faixas.value(3));
        r.faixas.maxM = textoInteiro(faixas.value(4));
        r.faixas.minM = textoInteiro(faixas.value(5));
    }
    return r;
}

int confereFaturados(report::ClientDataset &dados, const QHash<QString, QDate> &saida)
{
    const int chave = dados.columnIndex(QStringLiteral("COD_PNEU"));
    if (chave < 0 || dados.columnIndex(QStringLiteral("SAIDAEXAMFIM")) < 0)
        throw errors::DatabaseError(QStringLiteral("COD_PNEU/SAIDAEXAMFIM não encontrado no conjunto de dados"));
    std::vector<bool> manter(size_t(dados.rowCount()), false);
    int mantidos = 0;
    for (dados.first(); !dados.eof(); dados.next()) {
        const QVariant v = dados.value(dados.recNo(), chave);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // Pads the integer to seven digits to match the index keys: 10033 becomes "0010033". A
        // code that is not an integer never matches.
        const auto it = ok ? saida.constFind(QString::number(n).rightJustified(7, u'0')) : saida.constEnd();
        if (it == saida.constEnd())
            continue;
        dados.setField(QStringLiteral("SAIDAEXAMFIM"), it.value());
        manter[size_t(dados.recNo())] = true;
        ++mantidos;
        // Events are processed after every 1024 kept rows, when (mantidos & 1023) is 0, so the
        // interface keeps responding. This is skipped when no application object exists.
        if ((mantidos & 1023) == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // Rows never marked keep false and are removed, which deletes every tire without an invoice in
    // the period.
    dados.keepRows(manter);
    // Rewinds to the first row so that later readers start at the top.
    dados.first();
    return mantidos;
}

} // namespace kavim::reports::tires
