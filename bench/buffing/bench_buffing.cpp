// Benchmark of the buffing and tread reports (25, 27, 49) on a sample plant (the `year` scale
// is the measure): each over the plant's whole base year, the window's whole run against the
// same statement fetched alone (see WindowRunBench.h). Goal for the heaviest: at most 1.2.
//
//   bench_buffing PLANT_DIR [RUNS [NUMBERS]]   (PRODUCAO.FDB and QELZANDUUC.FDB as the generator
//                                               makes them; NUMBERS: e.g. 25,27; default all)

#include "WindowRunBench.h"

#include "shareddata/Tsdm1.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace kavim;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_buffing PLANT_DIR [RUNS [NUMBERS]]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const QStringList chosen = QString::fromLocal8Bit(argc > 3 ? argv[3] : "25,27,49").split(u',');
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB")) ||
        !dm.connectUserControl(plant + QStringLiteral("/QELZANDUUC.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("buffing.fp"));

    QSqlQuery q(dm.conLocal);
    q.exec(QStringLiteral("select extract(year from min(data)) from op_raspa"));
    q.next();
    const int year = q.value(0).toInt();
    const QString ini = QStringLiteral("0101%1").arg(year), fim = QStringLiteral("3112%1").arg(year);
    const QString period = QStringLiteral("the whole of %1").arg(year);
    if (chosen.contains(QStringLiteral("25")))
        bench::compare(dm.conLocal, 25, qPrintable(period),
                       {{QStringLiteral("edtdateini"), ini}, {QStringLiteral("edtdatefim"), fim}}, out, runs);
    if (chosen.contains(QStringLiteral("27"))) {
        bench::compare(dm.conLocal, 27, qPrintable(period + QStringLiteral(", every buffed tire")),
                       {{QStringLiteral("edtdataini"), ini},
                        {QStringLiteral("edtdatafim"), fim},
                        {QStringLiteral("chkPerimetroMax_Min"), QStringLiteral("0")}},
                       out, runs);
        bench::compare(dm.conLocal, 27, qPrintable(period + QStringLiteral(", perimeters outside the limits")),
                       {{QStringLiteral("edtdataini"), ini}, {QStringLiteral("edtdatafim"), fim}}, out, runs);
    }
    if (chosen.contains(QStringLiteral("49")))
        bench::compare(dm.conLocal, 49, "every tread", {}, out, runs);
    return 0;
}
