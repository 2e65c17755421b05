#pragma once
// The invoiced mode of the tires-per-customer report: which production tires were really
// invoiced in a period, read from the ERP's service orders (SIFICHAP) and outgoing invoices
// (SINF, SINFSERV) through the local dBase engine.
//
// maxFiltros leaves the service orders of the period's non-cancelled invoices in the ERP
// connection's temporary table #temporario (as the ERP's engine would) and returns the code
// ranges found, which only narrow the production query; confereFaturados then keeps exactly
// the tires that have such an invoice and puts the invoice's exit date in their row. The ERP
// rows are read once into an index, so the check grows linearly with the rows.

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

namespace kavim::report {
class ClientDataset;
}

namespace kavim::reports::tires {

// Decimal texts of the integer values (all "0" when the period has no invoice).
struct FaixasFaturados {
    QString minCli = QStringLiteral("0"), maxCli = QStringLiteral("0");
    QString minPneu = QStringLiteral("0"), maxPneu = QStringLiteral("0");
    QString minM = QStringLiteral("0"), maxM = QStringLiteral("0");
    bool vazio() const { return maxCli == QLatin1String("0") && maxPneu == QLatin1String("0"); }
};

struct NotasDoPeriodo {
    FaixasFaturados faixas;
    QHash<QString, QDate> saida; // 7-digit service-order code -> exit date of its invoice (first found)
};

// The ERP statement that fills #temporario (ERP dialect, two date placeholders).
QString sqlNotasDoPeriodo();

// Runs it on `erp` (a fresh connection: #temporario must not exist yet) and reads the result
// and its ranges. Throws errors::DatabaseError on an engine error.
NotasDoPeriodo maxFiltros(QSqlDatabase erp, const QDate &inicio, const QDate &fim);

// Keeps the rows whose COD_PNEU, written with 7 digits, has an invoice of the period and
// sets their SAIDAEXAMFIM to its exit date; deletes the others. Returns the rows kept.
int confereFaturados(report::ClientDataset &dados, const QHash<QString, QDate> &saida);

} // namespace kavim::reports::tires
