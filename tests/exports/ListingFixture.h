/*
 * Builds the customer listing that the export tests share: a JSON template string, a dataset in
 * which each column value is a pure function of the row number, and a helper that binds the two
 * and prepares the report. listingData fills rows 1 to rows through the listing* helpers, so a
 * test can recompute any expected cell from its row number alone. prepareListing parses
 * kExportListing, binds the dataset under the name that the template's data band and fields use,
 * sets the variable the page header prints, and returns the prepared report.
 */
#pragma once
// A customer listing for the export tests and benchmark: page header with page numbers and
// column captions, detail rows (code with leading zeros, name, date, value, price in R$),
// page footer, and a total under the value column.

#include "platform/report/ClientDataset.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <QDate>

#include <memory>

namespace kavim::test {

// Total sits in the value column's horizontal span [490, 110], so it lines up under the VALOR
// cells it sums over MasterData1. The page header prints Page#/TotalPages# on each page.
inline const char *kExportListing = R"({"report": "frxListagem", "datasets": ["Dados"],
  "pages": [{"name": "Page1", "margins": 10, "bands": [
    {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 64,
     "objects": [
       {"type": "text", "name": "Titulo", "rect": [0, 0, 718, 24], "text": "Listagem de Clientes", "align": "center",
        "font": {"family": "Arial", "size": 14, "bold": true}},
       {"type": "text", "name": "Empresa", "rect": [0, 28, 400, 16], "text": "[empresa]"},
       {"type": "text", "name": "Pagina", "rect": [518, 28, 200, 16], "text": "Página: [Page#]/[TotalPages#]", "align": "right"},
       {"type": "text", "name": "CapCod", "rect": [0, 46, 70, 16], "text": "Código", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}},
       {"type": "text", "name": "CapNome", "rect": [70, 46, 330, 16], "text": "Nome", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}},
       {"type": "text", "name": "CapData", "rect": [400, 46, 90, 16], "text": "Cadastro", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}},
       {"type": "text", "name": "CapValor", "rect": [490, 46, 110, 16], "text": "Valor", "align": "right", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}},
       {"type": "text", "name": "CapPreco", "rect": [600, 46, 118, 16], "text": "Preço", "align": "right", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}}]},
    {"type": "MasterData", "name": "MasterData1", "top": 80, "height": 16, "dataset": "Dados",
     "objects": [
       {"type": "text", "name": "Cod", "rect": [0, 0, 70, 16], "field": "Dados.\"COD\""},
       {"type": "text", "name": "Nome", "rect": [70, 0, 330, 16], "field": "Dados.\"NOME\""},
       {"type": "text", "name": "Data", "rect": [400, 0, 90, 16], "field": "Dados.\"DATA\""},
       {"type": "text", "name": "Valor", "rect": [490, 0, 110, 16], "field": "Dados.\"VALOR\"", "format": "%2.2n", "align": "right"},
       {"type": "text", "name": "Preco", "rect": [600, 0, 118, 16], "field": "Dados.\"PRECO\"", "format": "%2.2m", "align": "right",
        "fill": "#fff2cc"}]},
    {"type": "Footer", "name": "Footer1", "top": 120, "height": 20,
     "objects": [{"type": "text", "name": "CapTotal", "rect": [0, 2, 400, 16], "text": "Total geral", "font": {"family": "Arial", "size": 8, "bold": true}},
                 {"type": "text", "name": "Total", "rect": [490, 2, 110, 16], "text": "[SUM(<Dados.\"VALOR\">,MasterData1,1)]",
                  "format": "%2.2n", "align": "right", "frame": {"sides": "T", "style": "double"}}]},
    {"type": "PageFooter", "name": "PageFooter1", "top": 160, "height": 20,
     "objects": [{"type": "text", "name": "Rodape", "rect": [0, 2, 718, 16], "text": "KavimRel - listagem de teste", "align": "center",
                  "font": {"family": "Arial", "size": 7, "italic": true}}]}
  ]}]})";

inline QString listingName(int i)
{
    return QStringLiteral("Cliente %1").arg(i);
}
inline QString listingCode(int i)
{
    // Zero-pads to a minimum width of four digits in base 10. Row 7 gives "0007", and row 12345
    // stays "12345" because the width is only a minimum.
    return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
}
inline double listingValue(int i)
{
    return i * 1234.5;
}
inline double listingPrice(int i)
{
    // Rows 7, 14, 21 and so on carry the negative price -12.25. The other rows rise by 0.5 from
    // 10, so row 3 gives 11.5.
    return i % 7 == 0 ? -12.25 : 10 + i * 0.5;
}
inline QDate listingDate(int i)
{
    // Dates cycle every 300 rows from a fixed first day. Row 1 is one day after it, and row 300
    // wraps back to the first day itself.
    return QDate(2026, 1, 1).addDays(i % 300);
}

inline std::unique_ptr<report::ClientDataset> listingData(int rows)
{
    auto ds = std::make_unique<report::ClientDataset>();
    // The column order must match the order of values that appendRow receives below, and the names
    // must match the ones the template's fields quote.
    ds->addColumn(QStringLiteral("COD"), QMetaType::QString);
    ds->addColumn(QStringLiteral("NOME"), QMetaType::QString);
    ds->addColumn(QStringLiteral("DATA"), QMetaType::QDate);
    ds->addColumn(QStringLiteral("VALOR"), QMetaType::Double);
    ds->addColumn(QStringLiteral("PRECO"), QMetaType::Double);
    for (int i = 1; i <= rows; ++i)
        ds->appendRow({listingCode(i), listingName(i), listingDate(i), listingValue(i), listingPrice(i)});
    return ds;
}

inline report::PreparedReport prepareListing(int rows)
{
    auto data = listingData(rows);
    // The report is given a raw pointer to the dataset while the unique_ptr data keeps ownership.
    // data therefore has to stay alive in this scope until prepare() has run.
    report::Report r(report::parseTemplate(kExportListing, QStringLiteral("listagem.json")));
    r.bindDataset(QStringLiteral("Dados"), data.get());
    r.setVariableText(QStringLiteral("empresa"), QStringLiteral("Recapadora D'Ávila Ltda"));
    return r.prepare();
}

} // namespace kavim::test
