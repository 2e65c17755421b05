#pragma once
// A program folder for the launcher tests: Kavim.ini and a small production database with
// the company row.

#include "TestSupport.h"

#include <QByteArray>
#include <QString>

namespace kavim::test {

struct CompanyRow {
    QString empresa = QStringLiteral("Recapadora Teste Ltda");
    int tamItem = 6;
    QString tipoItem = QStringLiteral("1"); // SQL literal: "1", "4", "12", "null"
};

// Creates FOLDER/PLANTA.FDB with DADOSSIS holding `row` (or no row when `withRow` is false).
QString createCompanyDb(const QString &folder, const CompanyRow &row = {}, bool withRow = true);

// Writes FOLDER/Kavim.ini with the given bytes.
QString writeIni(const QString &folder, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// A Kavim.ini pointing at `database`, company folder `firma`, CRLF line ends.
QByteArray standardIni(const QString &database, const QString &firma, const QByteArray &extra = {});

// A report number whose window is not part of this build (0 when every window is built),
// and the message the program gives for it.
int unbuiltReportNumber();
QString notAvailableMessage(int number);

} // namespace kavim::test
