// Dot-matrix collection labels: building the prn byte stream of the prepared pages against
// preparing those pages from the dataset, in the same run. Prints the medians and their
// ratio (goal: the stream at most 0.5 of the preparation), and the bytes per label.
//
// Usage: bench_dotmatrix [LABELS] [RUNS]

#include "platform/report/ClientDataset.h"
#include "platform/report/DotMatrix.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavim::report;

namespace {

// The MasterData band has two columns, 33 wide with a gap of 10, so labels print in pairs. Code,
// client, size and brand appear twice in the band, so each label carries them in two places.
const char *kLabels = R"({"report": "fImpMat", "datasets": ["EtiquetaColeta"], "dotMatrix": {"init": "1B 43 21 1B 12"},
  "pages": [{"name": "Page1", "size": [79, 66], "margins": [7, 0, 0, 0], "bands": [
    {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 21, "dataset": "EtiquetaColeta",
     "columns": 2, "columnWidth": 33, "columnGap": 10, "objects": [
       {"name": "Cod", "cell": [2, 1, 7], "field": "EtiquetaColeta.\"COD_PNEU\"", "style": "bold wide"},
       {"name": "Cli", "cell": [4, 1, 32, 2], "field": "EtiquetaColeta.\"CLIENTES\""},
       {"name": "Med", "cell": [6, 1, 19], "field": "EtiquetaColeta.\"DESC_MEDIDA\""},
       {"name": "Marca", "cell": [6, 21, 12], "field": "EtiquetaColeta.\"MARCA\""},
       {"name": "Fogo", "cell": [7, 1, 19], "field": "EtiquetaColeta.\"NUMPNEU\""},
       {"name": "Serv", "cell": [8, 1, 19], "field": "EtiquetaColeta.\"SERV\"", "style": "condensed"},
       {"name": "Qtd", "cell": [9, 21, 12], "field": "EtiquetaColeta.\"QTDPNEU\"", "align": "right"},
       {"name": "Cod2", "cell": [12, 1, 7], "field": "EtiquetaColeta.\"COD_PNEU\"", "style": "bold wide"},
       {"name": "Cli2", "cell": [13, 1, 29], "field": "EtiquetaColeta.\"CLIENTES\""},
       {"name": "Med2", "cell": [15, 1, 19], "field": "EtiquetaColeta.\"DESC_MEDIDA\""},
       {"name": "Marca2", "cell": [15, 21, 12], "field": "EtiquetaColeta.\"MARCA\""},
       {"name": "Ent2", "cell": [20, 1, 19], "field": "EtiquetaColeta.\"DTENTRADA\"", "format": "dd/mm/yyyy"}]}]}]})";

// Sorts a copy and returns the middle element, the upper middle for an even count. It needs at
// least one element.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Counts below 1 are raised to 1, including non-numeric input that atoi turns into 0. This
    // keeps the bytes-per-label division at the end from dividing by zero.
    const int labels = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    ClientDataset data;
    // Column order here must match the value order of each appendRow list below, since values are
    // given in sequence.
    data.addColumn(QStringLiteral("COD_PNEU"), QMetaType::LongLong);
    data.addColumn(QStringLiteral("CLIENTES"), QMetaType::QString);
    data.addColumn(QStringLiteral("DESC_MEDIDA"), QMetaType::QString);
    data.addColumn(QStringLiteral("MARCA"), QMetaType::QString);
    data.addColumn(QStringLiteral("NUMPNEU"), QMetaType::QString);
    data.addColumn(QStringLiteral("SERV"), QMetaType::QString);
    data.addColumn(QStringLiteral("QTDPNEU"), QMetaType::Int);
    data.addColumn(QStringLiteral("DTENTRADA"), QMetaType::QDate);
    data.reserve(labels);
    // Client names repeat every 700 labels, with the same five-digit zero-padded number in both %1
    // places, e.g. i = 1234 gives 00534. The tire number is F followed by i*7 mod 99991, e.g. i =
    // 20000 gives F40009. Quantity cycles 1..12, and the entry date cycles over 365 days.
    for (int i = 0; i < labels; ++i)
        data.appendRow({qlonglong(1000000 + i),
                        QStringLiteral("%1 - TRANSPORTADORA SÃO JOÃO %1 LTDA").arg(i % 700, 5, 10, QLatin1Char('0')),
                        QStringLiteral("295/80R22.5"), QStringLiteral("MICHELIN"),
                        QStringLiteral("F%1").arg(i * 7 % 99991), QStringLiteral("RECAPAGEM A FRIO"), 1 + i % 12,
                        QDate(2025, 1, 1).addDays(i % 365)});

    Report report(parseTemplate(kLabels, QStringLiteral("bench.json")));
    // The dataset name must equal the one the template lists and its band fields use.
    report.bindDataset(QStringLiteral("EtiquetaColeta"), &data);
    std::vector<double> prepTimes, streamTimes;
    qsizetype bytes = 0;
    int pages = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // Only preparation is timed here. The stream is then built from this result, so its time
        // excludes reading the dataset.
        const PreparedReport prepared = report.prepare();
        prepTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        // The restart begins the stream's clock after preparation has finished.
        t.restart();
        const QByteArray stream = dotMatrixStream(prepared);
        streamTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        // The size comes from the last run and is divided by the label count, e.g. 3,000,000 bytes
        // over 30000 labels prints 100 bytes per label.
        bytes = stream.size();
        pages = prepared.pageCount();
    }
    // The ratio uses the two medians, so 0.5 means building the stream takes half as long as
    // preparing the pages.
    const double prep = median(prepTimes), stream = median(streamTimes);
    std::printf("labels %d, pages %d, runs %d\n", labels, pages, runs);
    std::printf("preparation (baseline)  %9.1f ms\n", prep);
    std::printf("prn stream              %9.1f ms   %.0f bytes per label\n", stream, double(bytes) / labels);
    std::printf("ratio stream/preparation %.3f (goal <= 0.5)\n", stream / prep);
    return 0;
}
