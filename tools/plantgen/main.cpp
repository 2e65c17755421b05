// kavim-plantgen: creates the sample plant's databases.
//   kavim-plantgen --scale tiny|demo|year --seed N --out DIR [--source REPO_DIR] [--today YYYY-MM-DD]
//                  [--replace] [--quiet]

#include "plantgen/PlantGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

// Parses the command line into a PlantOptions, checks each value, then passes the options to
// generatePlant and reports the outcome. A bad scale, a non-numeric seed, a missing or empty
// --out, or a malformed --today each print an error and return 2 before any generation starts. A
// failed generation prints its error and returns 1. On success it prints the row count of each
// table, their sum, the tire and operation totals, the elapsed seconds and both database paths,
// then returns 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavim-plantgen"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates PRODUCAO.FDB and QELZANDUUC.FDB in the output folder and "
                                                    "fills them with a sample tire-retreading plant."));
    parser.addHelpOption();
    const QCommandLineOption scaleOpt(QStringLiteral("scale"), QStringLiteral("tiny, demo or year."),
                                      QStringLiteral("scale"), QStringLiteral("demo"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed of the plant (a whole number)."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("DIR"));
    const QCommandLineOption sourceOpt(QStringLiteral("source"),
                                       QStringLiteral("Repository with db/ (default: current folder)."),
                                       QStringLiteral("REPO_DIR"));
    const QCommandLineOption todayOpt(QStringLiteral("today"),
                                      QStringLiteral("Reference day for the current-month entries (default: today)."),
                                      QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"), QStringLiteral("Print only errors and the summary."));
    const QCommandLineOption replaceOpt(
        QStringLiteral("replace"),
        QStringLiteral("Replace PRODUCAO.FDB and QELZANDUUC.FDB when they exist in the output folder."));
    parser.addOptions({scaleOpt, seedOpt, outOpt, sourceOpt, todayOpt, quietOpt, replaceOpt});
    // process() handles --help and unknown options by itself and exits there, so the checks below
    // only run on a parsable command line.
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    kavim::plantgen::PlantOptions options;
    if (!kavim::plantgen::parseScale(parser.value(scaleOpt), &options.scale)) {
        err << "kavim-plantgen: unknown scale \"" << parser.value(scaleOpt) << "\" (use tiny, demo or year)\n";
        return 2;
    }
    bool ok = false;
    // Text that is not a whole number, such as "abc", leaves ok false and ends the run with code
    // 2.
    options.seed = parser.value(seedOpt).toULongLong(&ok);
    if (!ok) {
        err << "kavim-plantgen: the seed must be a whole number, not \"" << parser.value(seedOpt) << "\"\n";
        return 2;
    }
    // Checking isSet alone would let an empty value through, so the value is tested as well.
    if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty()) {
        err << "kavim-plantgen: --out DIR is required\n";
        return 2;
    }
    options.outDir = parser.value(outOpt);
    options.replaceExisting = parser.isSet(replaceOpt);
    // Without --source the current working directory is used, so a relative launch location
    // matters.
    options.sourceDir = parser.isSet(sourceOpt) ? parser.value(sourceOpt) : QDir::currentPath();
    // options.today is assigned only when --today is given; otherwise the PlantOptions default
    // stands.
    if (parser.isSet(todayOpt)) {
        // ISO parsing yields an invalid QDate for text in another layout or for a month of 13, and
        // that case is rejected below.
        options.today = QDate::fromString(parser.value(todayOpt), Qt::ISODate);
        if (!options.today.isValid()) {
            err << "kavim-plantgen: --today needs a date as YYYY-MM-DD, not \"" << parser.value(todayOpt) << "\"\n";
            return 2;
        }
    }
    // Under --quiet, progress stays unset. The lambda captures out by reference, which holds
    // because out outlives generatePlant. Each line is flushed so progress shows at once even when
    // stdout is piped.
    if (!parser.isSet(quietOpt))
        options.progress = [&out](const QString &line) {
            out << line << '\n';
            out.flush();
        };

    const kavim::plantgen::PlantResult r = kavim::plantgen::generatePlant(options);
    if (!r.ok) {
        err << "kavim-plantgen: " << r.error << '\n';
        return 1;
    }
    out << "rows per table:\n";
    qint64 total = 0;
    for (const auto &[table, rows] : r.rowCounts) {
        // A field width of -20 left-aligns the table name in 20 characters, so the counts form a
        // column.
        out << QStringLiteral("  %1 %2\n").arg(table, -20).arg(rows);
        total += rows;
    }
    // The seconds are printed with one decimal, so 3.14159 becomes 3.1.
    out << QStringLiteral("tires %1, operation rows %2, all rows %3, %4 s\n")
               .arg(r.tires)
               .arg(r.operationRows)
               .arg(total)
               .arg(r.seconds, 0, 'f', 1);
    out << "production database:   " << r.productionDb << '\n' << "user-control database: " << r.userControlDb << '\n';
    return 0;
}
