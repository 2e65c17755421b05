#pragma once
// The outgoing-invoice synchronisation of the shared data module (SincronizaNFsaida): before
// the refused-tires report runs, refused tires (last operation 140) that still lack their
// outgoing invoice number or date get both from the ERP's service-order and invoice tables.
//
// How it writes: the ERP is read for every tire first (one prepared lookup, the 7-digit
// service-order code bound), then all updates go to OP_CADPNEU in one transaction on the
// production database, committed when the pass ends. An update the database rejects shows
// the database's text in the standard warning box and is skipped; the others are written. Any
// other fault (or the program ending) in the middle rolls the whole pass back, so no row is
// half-written and the next run completes what is left. Every value is a bound parameter.

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kavim::shareddata {

// The ranges that restrict the synchronisation (the invoice and date ranges of the window do
// not: the rows it completes have no invoice yet).
struct FaixasSincronizacao {
    std::optional<std::pair<qlonglong, qlonglong>> pneus; // tire codes
    std::optional<std::pair<QString, QString>> clientes;  // customer codes as stored (right-aligned in 5)
};

struct ResultadoSincronizacao {
    int pendentes = 0;   // refused tires without invoice number or date in the ranges
    int encontrados = 0; // of those, the ones whose service order has an invoice in the ERP
    int gravados = 0;    // rows written
    int rejeitados = 0;  // rows the database refused (reported and skipped)
};

class SincronizacaoNFsaida {
public:
    // An update the database refused: its text (default: the data module's standard warning).
    std::function<void(const QString &)> rejeitado;
    // After each tire of both phases: lets pending events through (default). A fault thrown
    // here ends the pass and rolls it back.
    std::function<void()> aposLinha;

    // Runs the pass; throws errors::DatabaseError for a read error or a failed commit (after
    // rolling back). `erp` is the local dBase connection over the company folder.
    ResultadoSincronizacao executa(QSqlDatabase producao, QSqlDatabase erp, const FaixasSincronizacao &faixas) const;

    // The statements, with their placeholders (tests, benchmark).
    static QString sqlPendentes(const FaixasSincronizacao &faixas);
    static QString sqlNotaDoPneu(); // in the ERP's dialect
    static QString sqlAtualizacao();
};

// The customer code as the register stores it: trimmed, right-aligned in 5 with blanks
// (what the CLIENTES lookup returns; a code typed without the lookup compares the same).
QString codigoClienteRegistro(const QString &texto);

// The data module's operation, with the eight texts of the window's tire, customer,
// outgoing-invoice and date ranges. Shows the progress text "Processando relatório ..." while
// it works. Tire bounds that are not whole numbers throw errors::DatabaseError's sibling
// std::invalid_argument (the window checks them before).
ResultadoSincronizacao SincronizaNFsaida(const QString &codpIni, const QString &codpFim, const QString &cliINI,
                                         const QString &cliFIM, const QString &NFSaiINI, const QString &NFsaiFIM,
                                         const QString &dtINI, const QString &dtFIM);

} // namespace kavim::shareddata
