/*
 * Builds one sample plant per test process on first request: a generated production database, the
 * ERP files derived from it, and an ini that points at both. Tests get either that shared folder
 * or a file copy of it for cases that write. Tests then run the program in batch mode on a folder
 * through runBatch and check the effects with production, erp and execute, which open their own
 * connections and return every value as text. A generation error is recorded once and handed back
 * to every later caller of tinyPlant.
 */
#include "TiresPlant.h"

#include "erpgen/ErpGenerator.h"
#include "plantgen/PlantGenerator.h"
#include "platform/dbf/DbfConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace kavim::test::tires {

namespace {

// Writes the ini with CRLF line ends. DIRETORIO names this folder's PRODUCAO.FDB and PATH names
// its ERP subfolder. If the file can't be opened, nothing is written and no failure is reported.
void writeIni(const QString &dir)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("Kavim.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(
            QStringLiteral(
                "[DATABASE]\r\nDIRETORIO=%1\r\n\r\n[FIRMA]\r\nPATH=%2\r\n\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n")
                .arg(QDir(dir).filePath(QStringLiteral("PRODUCAO.FDB")), QDir(dir).filePath(QStringLiteral("ERP")))
                .toUtf8());
}

// Turns a cell into comparable text: null becomes empty, a date becomes yyyy-MM-dd whatever the
// locale, and anything else is trimmed, so a padded value such as ' 12 ' compares as '12'.
QString textOf(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().trimmed();
}

// On a failed exec it adds a non-fatal gtest failure naming the statement and the driver error,
// then returns no rows, so the caller's own checks fail on an empty result.
std::vector<QStringList> rowsOf(QSqlDatabase db, const QString &sql)
{
    std::vector<QStringList> out;
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return out;
    }
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << textOf(q.value(i));
        out.push_back(row);
    }
    return out;
}

} // namespace

const PlantFolder &tinyPlant(QString *error)
{
    // Held behind a static pointer that is never deleted, so the QTemporaryDir keeps the folder
    // for as long as the tests use it.
    struct Made {
        QTemporaryDir dir;
        PlantFolder plant;
        QString error;
    };
    // The lambda runs on the first call only; every later call returns the same folder and the
    // same recorded error without generating again.
    static Made *made = [] {
        auto *m = new Made;
        m->plant.dir = m->dir.path();
        plantgen::PlantOptions o;
        o.scale = plantgen::Scale::Tiny;
        o.seed = 7;
        o.outDir = m->dir.path();
        o.sourceDir = sourceDir();
        o.today = QDate::currentDate(); // the program's "current month" is the real one
        const auto r = plantgen::generatePlant(o);
        if (!r.ok) {
            m->error = r.error;
            return m;
        }
        // The ERP files are made from the production database just generated and go into the
        // plant's ERP subfolder. A failure in either step returns before the ini is written, with
        // error set.
        erpgen::ErpOptions e;
        e.productionDb = r.productionDb;
        e.outDir = m->plant.erp();
        const auto er = erpgen::generateErp(e);
        if (!er.ok) {
            m->error = er.error;
            return m;
        }
        writeIni(m->dir.path());
        return m;
    }();
    if (error)
        *error = made->error;
    return made->plant;
}

// With a non-null error that tinyPlant has set, this returns the scratch folder without copying
// anything. With a null error it copies whatever the shared folder holds.
PlantFolder copyOfTinyPlant(const ScratchDir &scratch, QString *error)
{
    const PlantFolder &from = tinyPlant(error);
    PlantFolder to{scratch.path()};
    if (error && !error->isEmpty())
        return to;
    QDir().mkpath(to.erp());
    for (const char *f : {"PRODUCAO.FDB", "QELZANDUUC.FDB"})
        QFile::copy(QDir(from.dir).filePath(QLatin1String(f)), QDir(to.dir).filePath(QLatin1String(f)));
    for (const QString &f : QDir(from.erp()).entryList(QDir::Files))
        QFile::copy(QDir(from.erp()).filePath(f), QDir(to.erp()).filePath(f));
    // Rewritten rather than copied, because the shared plant's ini names the shared folder's paths
    // and writes would otherwise go there.
    writeIni(to.dir);
    return to;
}

BatchResult runBatch(const PlantFolder &plant, int number, const Sets &sets, const QStringList &steps)
{
    // The batch gets the single number as its argument list and exports to saidaN.csv in the plant
    // folder; for example, number 3 writes saida3.csv.
    return runBatchToCsv({QString::number(number)}, plant.dir, sets,
                         QDir(plant.dir).filePath(QStringLiteral("saida%1.csv").arg(number)), 240000, steps);
}

std::vector<QStringList> production(const PlantFolder &plant, const QString &sql)
{
    // Each call opens its own connection to the plant's production file. If it can't open, a test
    // failure is added and no rows are returned.
    DbConnection con(plant.production());
    if (!con.isOpen()) {
        ADD_FAILURE() << con.errorText().toStdString();
        return {};
    }
    return rowsOf(con.db(), sql);
}

std::vector<QStringList> erp(const PlantFolder &plant, const QString &sql)
{
    dbf::DbfConnection con;
    if (!con.open(plant.erp())) {
        ADD_FAILURE() << con.lastError().toStdString();
        return {};
    }
    // The rows are collected into the vector before the dBase connection is closed.
    auto rows = rowsOf(con.database(), sql);
    con.close();
    return rows;
}

QStringList column(const std::vector<QStringList> &rows, int index)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r.value(index);
    return out;
}

bool execute(const PlantFolder &plant, const QStringList &statements)
{
    DbConnection con(plant.production());
    if (!con.isOpen()) {
        ADD_FAILURE() << con.errorText().toStdString();
        return false;
    }
    // Stops at the first statement that fails, leaving the later ones unrun; this function opens
    // no transaction of its own.
    for (const QString &sql : statements) {
        QSqlQuery q(con.db());
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return false;
        }
    }
    return true;
}

QStringList tireCodes(const BatchResult &r)
{
    // Five or more digits and nothing else: '12345' and '0012345' pass, while '1234', '12 345' and
    // 'TOTAL' do not.
    static const QRegularExpression code(QStringLiteral("^\\d{5,}$"));
    QStringList out;
    for (const QStringList &row : r.rows)
        if (code.match(row.first()).hasMatch())
            out << row.first();
    return out;
}

} // namespace kavim::test::tires
