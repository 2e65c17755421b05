#pragma once
// The ERP's dBase files of the sample plant, made from its production database so that both
// tell the same story: one tire card (SIFICHAP) per tire with the tire's customer, design, size
// and process; product invoices (SINF) for the tires that left, some of them cancelled; service
// invoices (SINFSERV) with totals and discounts for the billed ones; and the ERP's own copies of
// the registers the reports join (CLIENTES, SIESTPRO, ITEM). Code page cp850, as the ERP writes.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace kavim::erpgen {

struct ErpOptions {
    QString productionDb; // PRODUCAO.FDB made by the plant generator (Firebird path)
    QString outDir;       // receives the .DBF files (replaced when present)
    quint64 seed = 1;
    std::function<void(const QString &)> progress;
};

struct ErpResult {
    bool ok = false;
    QString error;
    std::map<QString, qint64> rowCounts; // records written per file
};

ErpResult generateErp(const ErpOptions &options);

} // namespace kavim::erpgen
