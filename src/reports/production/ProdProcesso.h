#pragma once
// Report 42, tires by process: the billed mode's side of the ERP. The billed tire cards of the
// filters are read once from the ERP's tire cards and service invoices (through the local dBase
// engine); their tire, customer and size ranges narrow the production query, and the production
// rows are then crossed with the cards (each card indexed once by its 7-digit tire code, so the
// crossing grows linearly).

#include "framework/reportwindow/SqlBuilder.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

namespace kavim::report {
class ClientDataset;
}

namespace kavim::reports::production {

// The filters of the window as the ERP query reads them: the edit texts (empty = no limit).
struct BilledCardsFilter {
    QString cliIni, cliFim;   // customer codes
    QString pneuIni, pneuFim; // tire codes
    QString colIni, colFim;   // collector codes
    QString proIni, proFim;   // process codes
    QString medIni, medFim;   // size codes
    QString desIni, desFim;   // design codes
    QDate dtIni, dtFim;       // service-invoice dates (both valid, or no limit)
};

// What the crossing writes into a production row.
struct BilledCard {
    QString dataNf; // service-invoice date, dd/mm/yyyy
    double valor = 0; // repairs + retreading value - discount share
    QString nf;     // service-invoice registration number
};

struct BilledCards {
    // The ranges found among the cards (decimal texts); all "0" when none was found, so that
    // the production query finds nothing.
    QString minPneu = QStringLiteral("0"), maxPneu = QStringLiteral("0");
    QString minCli = QStringLiteral("0"), maxCli = QStringLiteral("0");
    QString minM = QStringLiteral("0"), maxM = QStringLiteral("0");
    QHash<QString, BilledCard> porPneu; // 7-digit tire code -> its first card
};

// The ERP statement (ERP dialect, a placeholder per value) and its values. Codes the ERP keeps
// right-aligned in 5 characters (customers, processes, sizes, designs) are sent that way from
// their numeric value; collectors as 5 digits with zeros; tires as 7 digits with zeros. Throws
// errors::DatabaseError naming the filter for a code that is not a whole number.
reportwindow::SqlBuilder billedCardsSql(const BilledCardsFilter &filter);

// Runs it on `erp`, reads the cards and their ranges in one pass. Throws errors::DatabaseError on
// an engine error.
BilledCards loadBilledCards(QSqlDatabase erp, const BilledCardsFilter &filter);

// Keeps the rows whose COD_PNEU has a billed card and fills their DTSAI, VAL and NFSAI from
// it; deletes the others. Returns the rows kept.
int confereFaturados(report::ClientDataset &dados, const BilledCards &cards);

} // namespace kavim::reports::production
