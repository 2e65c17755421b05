/*
 * Builds the launcher tests' program folder: a Firebird database made from a generated SQL script,
 * and Kavim.ini written from raw bytes. It also finds a report number whose window is not in this
 * build and gives the message for it.
 */
#include "LauncherFixture.h"

#include "launcher/ReportTable.h"
#include "launcher/ReportWindows.h"
#include "platform/firebird/FirebirdScript.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kavim::test {

QString createCompanyDb(const QString &folder, const CompanyRow &row, bool withRow)
{
    const QString script = QDir(folder).filePath(QStringLiteral("dadossis.sql"));
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray sql = "CREATE TABLE DADOSSIS (EMPRESA VARCHAR(60), TAM_ITEM INTEGER, TIPO_ITEM INTEGER, "
                     "CIDADE VARCHAR(40), UF VARCHAR(2));\n";
    // tipoItem goes into the INSERT unquoted, so it must already be an SQL literal. The script
    // file stays in the folder.
    if (withRow)
        sql += QStringLiteral("INSERT INTO DADOSSIS VALUES ('%1', %2, %3, 'Curitiba', 'PR');\n")
                   .arg(row.empresa)
                   .arg(row.tamItem)
                   .arg(row.tipoItem)
                   .toUtf8();
    sql += "COMMIT;\n";
    f.write(sql);
    f.close();
    const QString db = QDir(folder).filePath(QStringLiteral("PLANTA.FDB"));
    // A creation error is recorded as a failure, but the database path is still returned.
    const QString error = kavim::firebird::createDatabase(db, {script});
    EXPECT_EQ(error, QString());
    return db;
}

QString writeIni(const QString &folder, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Kavim.ini"));
    QFile f(path);
    // The QFile closes, flushing the bytes, when it leaves scope on return.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray standardIni(const QString &database, const QString &firma, const QByteArray &extra)
{
    return "; configuracao do Kavim\r\n[DATABASE]\r\nDIRETORIO=" + database.toUtf8() +
           "\r\n\r\n[FIRMA]\r\nPATH=" + firma.toUtf8() + "\r\n" + extra;
}

int unbuiltReportNumber()
{
    const QStringList built = kavim::launcher::builtWindowClasses();
    // Only Modal entries count, and the table's order decides which one is returned.
    for (const auto &e : kavim::launcher::reportTable())
        if (e.action == kavim::launcher::ReportAction::Modal && !built.contains(QLatin1String(e.windowClass)))
            return e.number;
    return 0;
}

QString notAvailableMessage(int number)
{
    // findReport's result is dereferenced, so `number` must be in the report table.
    return QStringLiteral("Kavim: O relatório %1 (%2) não está disponível nesta versão do programa.\n")
        .arg(number)
        .arg(kavim::launcher::findReport(number)->caption.trimmed());
}

} // namespace kavim::test
