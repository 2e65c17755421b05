// The customers' lookup over a large register: how long until the first rows are painted in
// the on-demand mode, against loading every row first (the mode of the other lookups), in
// one run on one database. Prints medians and their ratio.
//
//   bench_lookup [--customers N] [--runs R] [--keep DIR]

#include "lookups/PesquisaGeral.h"
#include "platform/firebird/FirebirdScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Returns the KAVIM_SOURCE_DIR environment variable when it is set and non-empty, and otherwise
// the directory fixed at build time by KAVIM_BENCH_SOURCE_DIR; main passes it to productionScripts
// to find the schema scripts.
QString sourceDir()
{
    const QString env = qEnvironmentVariable("KAVIM_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(KAVIM_BENCH_SOURCE_DIR) : env;
}

// Customers 1..n: codes right-aligned in five characters (letters after 99999).
QString customersScript(int n)
{
    // SET TERM swaps the statement terminator to ^ so that the semicolons inside EXECUTE BLOCK do
    // not end the block early. One block inserts all n rows and the script commits once at the
    // end. Codes below 100000 are left-padded with spaces (42 gives "   42"), and later ones
    // become 'A' plus four zero-padded digits (100500 gives "A0500").
    return QStringLiteral(
               "SET TERM ^ ;\n"
               "EXECUTE BLOCK AS\n"
               "  DECLARE i INTEGER = 1;\n"
               "  DECLARE cod VARCHAR(5);\n"
               "BEGIN\n"
               "  WHILE (i <= %1) DO BEGIN\n"
               "    IF (i < 100000) THEN cod = LPAD(i, 5);\n"
               "    ELSE cod = 'A' || LPAD(i - 100000, 4, '0');\n"
               "    INSERT INTO CLIENTES (CODIGO_CLI, STATUS_CLI, NOME_CLI, FANT_CLI, CIDADE_CLI, ESTADO_CLI, "
               "BAIRRO_CLI,\n"
               "                          END_CLI, NRO_CLI, CEP_CLI, FONE_CLI, CGC_CLI, EMAIL)\n"
               "    VALUES (:cod, 'A', 'Cliente ' || :i || ' Transportes e Recapagens Ltda', 'Fantasia ' || :i,\n"
               "            'Cidade ' || MOD(:i, 500), 'PR', 'Bairro ' || MOD(:i, 97), 'Rua ' || MOD(:i, 1000), :i,\n"
               "            '80000-000', '(41) 3333-' || LPAD(MOD(:i, 10000), 4, '0'), LPAD(:i, 14, '0'),\n"
               "            'cliente' || :i || '@exemplo.com.br');\n"
               "    i = i + 1;\n"
               "  END\n"
               "END^\n"
               "SET TERM ; ^\n"
               "COMMIT;\n")
        .arg(n);
}

// ms is the wall time from the start of openAndPaint until the first paint that shows rows.
// rowsLoaded is the number of rows the grid's model held at that moment.
struct Sample {
    double ms;
    int rowsLoaded;
};

// Opens the customers' lookup and waits until its grid has painted rows.
Sample openAndPaint(const QSqlDatabase &db, bool allRows)
{
    // The clock starts before the window is built, so building the window and preparing the query
    // both count toward the measured time.
    QElapsedTimer clock;
    clock.start();
    QSqlQuery query(db);
    TfrmPesquisaGeral janela;
    int paintedRows = 0;
    // The lambda writes into the local counter by reference. The wait loop below stops as soon as
    // a paint reports more than zero rows.
    QObject::connect(janela.gridPesquisa->view(), &kavim::widgets::GridView::painted,
                     [&paintedRows](int rows) { paintedRows = rows; });
    if (allRows) {
        // The same entry with every row loaded before the grid shows anything.
        janela.PreparaPesquisaCliente(&query);
        // The box is ticked after the lookup is prepared and before the window is shown, so the
        // first paint already comes from the all-rows mode.
        janela.chkRecursoAvancado->setChecked(true);
    } else {
        janela.PreparaPesquisaCliente(&query);
    }
    janela.show();
    // Events are processed in slices of at most 5 ms. If no rows are painted within 600000 ms, the
    // sample records about 600 s and whatever rows had been loaded by then.
    while (paintedRows == 0 && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // nsecsElapsed gives sub-millisecond precision: 12,345,678 ns becomes 12.345678 ms.
    const Sample s{clock.nsecsElapsed() / 1e6, janela.gridPesquisa->rowsModel()->loadedRows()};
    janela.hide();
    return s;
}

// v is taken by copy, so sorting it leaves the caller's vector untouched.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An empty vector yields 0. An odd size takes the middle value, and an even size averages the
    // two middle values: {3,1,4,2} sorts to {1,2,3,4} and gives 2.5.
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Both defaults apply only when the caller has not set the variable. ISC_USER is read back
    // below as the connection's user name.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ISC_USER"))
        qputenv("ISC_USER", "SYSDBA");
    QApplication app(argc, argv);
    int customers = 100500;
    int runs = 5;
    QString keep;
    const QStringList args = app.arguments();
    // The loop advances one argument at a time and reads the value after each flag. A flag given
    // last, with no value, is ignored. --runs is clamped to at least 1, while --customers is taken
    // as toInt returns it.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--customers"))
            customers = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }

    QTemporaryDir tmp;
    // The temporary directory is deleted when tmp goes out of scope. A --keep directory is created
    // if needed and left in place.
    const QString folder = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(folder);
    const QString dbPath = QDir(folder).filePath(QStringLiteral("LOOKUP_BENCH.FDB"));
    const QString scriptPath = QDir(folder).filePath(QStringLiteral("customers.sql"));
    {
        QFile f(scriptPath);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(scriptPath));
            return 1;
        }
        f.write(customersScript(customers).toUtf8());
    }
    QElapsedTimer build;
    build.start();
    // The customers script is appended after the production scripts, so it runs once CLIENTES
    // exists. An empty error string means success.
    const QString err =
        kavim::firebird::createDatabase(dbPath, kavim::firebird::productionScripts(sourceDir()) << scriptPath);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "creating the database failed:\n%s\n", qPrintable(err));
        return 1;
    }
    std::printf("database with %d customers built in %.1f s\n", customers, build.elapsed() / 1000.0);

    int result = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
        db.setDatabaseName(dbPath);
        db.setUserName(qEnvironmentVariable("ISC_USER"));
        if (!db.open()) {
            std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        // The warm-up sample is discarded.
        openAndPaint(db, false); // warm-up: engine caches, fonts
        std::vector<double> onDemand, all;
        int firstRows = 0, allRowsLoaded = 0;
        for (int r = 0; r < runs; ++r) {
            // Alternate the order so neither mode profits from the other's caches.
            const bool demandFirst = r % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                // On even runs k=0 gives false (on demand first) and k=1 gives true. On odd runs
                // k=0 gives true (all rows first).
                const bool allRows = (k == 0) != demandFirst;
                const Sample s = openAndPaint(db, allRows);
                (allRows ? all : onDemand).push_back(s.ms);
                (allRows ? allRowsLoaded : firstRows) = s.rowsLoaded;
            }
        }
        // Neither vector is empty here, because runs is at least 1 and every run adds one sample
        // to each.
        const double d = median(onDemand);
        const double a = median(all);
        std::printf("customers' lookup, %d runs each (medians):\n", runs);
        std::printf("  on demand, first rows painted:      %9.1f ms  (%d rows read)\n", d, firstRows);
        std::printf("  every row loaded, then painted:     %9.1f ms  (%d rows read)\n", a, allRowsLoaded);
        std::printf("  ratio all rows / first paint:       %9.1f\n", d > 0 ? a / d : 0.0);
        // The row counts come from the last sample of each mode. Equal counts, for example both
        // 100500, also fail.
        if (firstRows >= allRowsLoaded)
            result = 1; // the on-demand mode read everything: a fault worth a failing status
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return result;
}
