// kavim-erpgen: the ERP's dBase files of the sample plant, from its production database.
//   kavim-erpgen PRODUCAO.FDB OUTPUT_FOLDER [--seed N]
#include "ErpGenerator.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so only the user's arguments are scanned.
    const QStringList args = app.arguments().mid(1);
    kavim::erpgen::ErpOptions o;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        // --seed takes the following argument; text that is not a number gives seed 0, and a
        // trailing --seed with no value counts as a positional argument.
        if (args[i] == u"--seed" && i + 1 < args.size())
            o.seed = args[++i].toULongLong();
        else
            positional << args[i];
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: kavim-erpgen PRODUCAO.FDB OUTPUT_FOLDER [--seed N]\n");
        return 2;
    }
    o.productionDb = positional[0];
    o.outDir = positional[1];
    // Progress lines go to stderr, so stdout holds only the table counts printed at the end.
    o.progress = [](const QString &s) { std::fprintf(stderr, "erpgen: %s\n", qPrintable(s)); };
    const auto r = kavim::erpgen::generateErp(o);
    if (!r.ok) {
        std::fprintf(stderr, "erpgen: %s\n", qPrintable(r.error));
        return 1;
    }
    // One "TABLE rows" line per file, in the map's alphabetical order.
    for (const auto &[table, rows] : r.rowCounts)
        std::printf("%s %lld\n", qPrintable(table), static_cast<long long>(rows));
    return 0;
}
