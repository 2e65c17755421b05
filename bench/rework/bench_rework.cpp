// Benchmark of the operations to redo per tire (report 47) on a sample plant (the `year` scale
// is the measure): the partial-rework kind over the plant's whole base year with every origin
// (and the total-rework kind for comparison), the window's whole run against the same statement
// fetched alone (see ../buffing/WindowRunBench.h). Goal for the partial kind: at most 1.2.
//
//   bench_rework PLANT_DIR [RUNS]   (PRODUCAO.FDB and QELZANDUUC.FDB as the generator makes them)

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
        std::fprintf(stderr, "usage: bench_rework PLANT_DIR [RUNS]\n");
        return 2;
    }
    const QString plant = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    Tsdm1 dm(plant);
    if (!dm.connectLocal(plant + QStringLiteral("/PRODUCAO.FDB")) ||
        !dm.connectUserControl(plant + QStringLiteral("/QELZANDUUC.FDB"))) {
        std::fprintf(stderr, "cannot open the plant\n");
        return 1;
    }
    dm.lerConfiguracoesGlobais();
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("rework.fp"));

    QSqlQuery q(dm.conLocal);
    q.exec(QStringLiteral("select extract(year from min(data)) from op_examfim"));
    q.next();
    const int year = q.value(0).toInt();
    const bench::Settings period = {{QStringLiteral("edtDtIni"), QStringLiteral("0101%1").arg(year)},
                                    {QStringLiteral("edtDtFim"), QStringLiteral("3112%1").arg(year)}};
    bench::compare(dm.conLocal, 47, "partial rework, every origin, the whole year", period, out, runs);
    bench::compare(dm.conLocal, 47, "total rework, the whole year",
                   period + bench::Settings{{QStringLiteral("rg1"), QStringLiteral("1")}}, out, runs);
    return 0;
}
