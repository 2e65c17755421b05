// Sample-plant generator benchmark.
//   bench_plantgen [--scale tiny|demo|year] [--runs N] [--source REPO_DIR]
// Generates the plant N times and, in each run, measures a baseline on the same database
// file: plain prepared inserts of the same number of operation-like rows (same column
// kinds, same commit interval). Prints the medians and the ratio generator/baseline per
// row, so the figure does not depend on how busy the machine is.

#include "plantgen/PlantGenerator.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTime>

#include <algorithm>
#include <vector>

namespace {

// No empty check is made. main calls this only after at least one run has pushed a value into each
// vector. {5,1,3} gives 3, and {4,1,3,2} gives (2+3)/2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Seconds to insert `rows` rows of an operation-like table with a prepared statement.
double baselineSeconds(const QString &dbPath, qint64 rows, QString *error)
{
    // Stays -1 when the database cannot be opened, and error then carries the driver's message.
    double seconds = -1;
    {
        // The scope destroys db before the named connection is removed at the end of the function.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
        db.setDatabaseName(dbPath);
        db.setUserName(qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery ddl(db);
            // The table has nine columns, matching the nine placeholders in the insert. COD_PNEU
            // runs from 1 to rows and REPROCESSO is always 0, so the primary key never repeats.
            ddl.exec(QStringLiteral("CREATE TABLE BENCH_BASE (COD_PNEU NUMERIC(18,0) NOT NULL, COD_OPERACAO INTEGER, "
                                    "DATA DATE, HORA TIME, REPROCESSO INTEGER NOT NULL, COD_USUARIO INTEGER, "
                                    "NOME_USUARIO VARCHAR(50), EXTRA1 INTEGER, EXTRA2 VARCHAR(20), "
                                    "PRIMARY KEY (COD_PNEU, REPROCESSO))"));
            // Timing starts after the CREATE TABLE, so only the inserts are measured.
            QElapsedTimer t;
            t.start();
            const QDate day(2025, 1, 2);
            qint64 done = 0;
            // Each pass is one transaction of up to 50000 rows with the statement prepared once.
            // For example, 120000 rows take three passes of 50000, 50000 and 20000. done carries
            // over between passes.
            while (done < rows && error->isEmpty()) {
                db.transaction();
                QSqlQuery q(db);
                q.prepare(QStringLiteral("INSERT INTO BENCH_BASE VALUES (?,?,?,?,?,?,?,?,?)"));
                for (int i = 0; i < 50000 && done < rows; ++i, ++done) {
                    q.bindValue(0, done + 1);
                    q.bindValue(1, 150);
                    // The values cycle over 360 days from 2 January, times up to 30000 s after
                    // 08:00, 40 users, 7 integers and 60 strings.
                    q.bindValue(2, day.addDays(int(done % 360)));
                    q.bindValue(3, QTime(8, 0).addSecs(int(done % 30000)));
                    q.bindValue(4, 0);
                    q.bindValue(5, int(done % 40) + 1);
                    q.bindValue(6, QStringLiteral("Operador %1").arg(done % 40));
                    q.bindValue(7, int(done % 7));
                    q.bindValue(8, QStringLiteral("L2501-%1").arg(done % 60));
                    // A failed insert stops the batch. The rows inserted so far are still
                    // committed, and the outer loop then ends because error is set.
                    if (!q.exec()) {
                        *error = q.lastError().text();
                        break;
                    }
                }
                db.commit();
            }
            // Milliseconds become seconds: 4321 ms gives 4.321.
            seconds = t.elapsed() / 1000.0;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    kavim::plantgen::PlantOptions options;
    // A fixed "today" date keeps the generated plant the same across runs.
    options.scale = kavim::plantgen::Scale::Demo;
    options.sourceDir = QDir::currentPath();
    options.today = QDate(2026, 2, 16);
    int runs = 1;
    const QStringList args = app.arguments();
    // Arguments are read in flag-value pairs. A --scale that parseScale rejects falls through to
    // the usage message and exit code 2.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale") && kavim::plantgen::parseScale(args[i + 1], &options.scale))
            continue;
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--source"))
            options.sourceDir = args[i + 1];
        else {
            QTextStream(stderr) << "usage: bench_plantgen [--scale tiny|demo|year] [--runs N] [--source REPO_DIR]\n";
            return 2;
        }
    }
    std::vector<double> genSeconds, baseSeconds, ratios;
    qint64 rows = 0, tires = 0, opRows = 0;
    for (int run = 0; run < runs; ++run) {
        // The directory, together with the production database inside it, is removed at the end of
        // each iteration. The baseline must therefore run before then.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kavim-bench-plantgen-XXXXXX"));
        options.outDir = dir.path();
        const kavim::plantgen::PlantResult r = kavim::plantgen::generatePlant(options);
        if (!r.ok) {
            QTextStream(stderr) << "bench_plantgen: " << r.error << '\n';
            return 1;
        }
        rows = 0;
        // The baseline inserts this total of all tables' rows into its single table, so the work
        // is compared row for row.
        for (const auto &[table, n] : r.rowCounts)
            rows += n;
        tires = r.tires;
        opRows = r.operationRows;
        QString error;
        const double base = baselineSeconds(r.productionDb, rows, &error);
        if (!error.isEmpty()) {
            QTextStream(stderr) << "bench_plantgen: baseline failed: " << error << '\n';
            return 1;
        }
        genSeconds.push_back(r.seconds);
        baseSeconds.push_back(base);
        // The per-run ratio puts both sides under the same machine load. Its median can differ
        // from the ratio of the two medians.
        ratios.push_back(r.seconds / base);
        out << QStringLiteral("run %1: generator %2 s, baseline %3 s for %4 rows, ratio %5\n")
                   .arg(run + 1)
                   .arg(r.seconds, 0, 'f', 1)
                   .arg(base, 0, 'f', 1)
                   .arg(rows)
                   .arg(r.seconds / base, 0, 'f', 2);
        out.flush();
    }
    out << QStringLiteral("scale %1: %2 tires, %3 operation rows, %4 rows in all\n")
               .arg(kavim::plantgen::scaleName(options.scale))
               .arg(tires)
               .arg(opRows)
               .arg(rows);
    // The rows-per-second figure divides the last run's row total by the median generator time.
    out << QStringLiteral("median of %1 runs: generator %2 s (%3 rows/s), baseline inserts %4 s, "
                          "ratio generator/baseline %5\n")
               .arg(runs)
               .arg(median(genSeconds), 0, 'f', 1)
               .arg(double(rows) / median(genSeconds), 0, 'f', 0)
               .arg(median(baseSeconds), 0, 'f', 1)
               .arg(median(ratios), 0, 'f', 2);
    return 0;
}
