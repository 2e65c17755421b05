// Benchmark of the billed tire cards: carregaFichasFaturadas with a customer range on a
// 500,000-card ERP folder (against a plain scan of the cards), and cruzaComFaturados of
// 25,000 / 50,000 / 100,000 dataset rows against the 500,000-row ERP result, whose time per
// row must stay flat (linear growth).
//   bench_relutil [cards]
#include "platform/dbf/DbfConnection.h"
#include "platform/dbf/DbfWriter.h"
#include "platform/report/ClientDataset.h"
#include "reports/production/relUtil.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace kavim::dbf;

namespace {

// Right-justifies n to width w with the fill character c, e.g. pad(12, 7, u'0') gives "0000012";
// wider numbers are not truncated.
QString pad(qint64 n, int w, QChar c = u' ')
{
    return QString::number(n).rightJustified(w, c);
}

// Builds a sample ERP folder of five tables: cards, customers, products, invoices and service
// invoices, in which every card's invoice number has a matching invoice row.
void writeErp(const QString &dir, int cards)
{
    DbfWriterOptions o;
    o.syncEachRecord = false;
    std::vector<DbfFieldSpec> card = {{"CODIGO_FIC", 'C', 7}, {"CODCLI_FIC", 'C', 5},    {"DESEN_FIC", 'C', 5},
                                      {"MEDI_FIC", 'C', 5},   {"PROCES_FIC", 'C', 5},    {"NO_NF", 'N', 10},
                                      {"SER_NO_NF", 'C', 3},  {"VRRECA_FIC", 'N', 12, 2}};
    for (int i = 1; i <= 6; ++i) {
        card.push_back({QStringLiteral("VRM%1_FIC").arg(i), 'N', 12, 2});
        card.push_back({QStringLiteral("QTDM%1_FIC").arg(i), 'N', 5});
    }
    auto fic = DbfWriter::create(dir + QStringLiteral("/SIFICHAP.DBF"), card, o);
    auto cli =
        DbfWriter::create(dir + QStringLiteral("/CLIENTES.DBF"), {{"CODIGO_CLI", 'C', 5}, {"PROMOT_CLI", 'C', 5}}, o);
    auto pro = DbfWriter::create(dir + QStringLiteral("/SIESTPRO.DBF"), {{"CODIGO_PRO", 'C', 5}}, o);
    auto nf =
        DbfWriter::create(dir + QStringLiteral("/SINF.DBF"),
                          {{"CODIGO_NF", 'N', 10}, {"SERIE_NF", 'C', 3}, {"DATA_NF", 'D'}, {"NF_CAN", 'C', 1}}, o);
    auto ser = DbfWriter::create(dir + QStringLiteral("/SINFSERV.DBF"),
                                 {{"NO_REG", 'N', 10},
                                  {"NO_NF_REG", 'N', 10},
                                  {"SERIE_NF", 'C', 3},
                                  {"DATA_NF", 'D'},
                                  {"VRTOTAL_NF", 'N', 12, 2},
                                  {"VR_DESC", 'N', 12, 2}},
                                 o);
    // 50 products and 2,000 customers; customer c gets promoter c % 50 + 1.
    for (int p = 1; p <= 50; ++p)
        pro->append({pad(p, 5)});
    for (int c = 1; c <= 2000; ++c)
        cli->append({pad(c, 5), pad(c % 50 + 1, 5)});
    // Four consecutive cards share one invoice and one customer: cards 1..4 go to invoice 100000
    // and customer 1, card 5 to invoice 100001 and customer 2; customers wrap after 2,000
    // invoices.
    const int perInvoice = 4;
    for (int t = 1; t <= cards; ++t) {
        const int invoice = 100000 + (t - 1) / perInvoice;
        QVariantList v = {pad(t, 7, u'0'),     pad(((t - 1) / perInvoice) % 2000 + 1, 5),
                          pad(t % 40 + 1, 5),  pad(t % 60 + 1, 5),
                          pad(t % 6 + 1, 5),   invoice,
                          QStringLiteral("1"), 200.0 + t % 300};
        // Only slot 1 of every third card has a value (25.0, quantity 1); all other slots are
        // zero.
        for (int i = 1; i <= 6; ++i)
            v << (i == 1 && t % 3 == 0 ? 25.0 : 0.0) << (i == 1 && t % 3 == 0 ? 1 : 0);
        fic->append(v);
        // Invoice rows are written once, at each invoice's first card (t = 1, 5, 9 ...). An
        // invoice is flagged "S" when divisible by 37, its service row's register is 500000 plus
        // the number, and every third invoice has a discount of 45.
        if ((t - 1) % perInvoice == 0) {
            const QDate d = QDate(2024, 1, 1).addDays((t / perInvoice) % 365);
            nf->append(
                {invoice, QStringLiteral("1"), d, invoice % 37 == 0 ? QStringLiteral("S") : QStringLiteral("N")});
            ser->append({500000 + invoice, invoice, QStringLiteral("1"), d, 900.0, invoice % 3 == 0 ? 45.0 : 0.0});
        }
    }
    // All five writers are closed before the connection opens the folder.
    fic->close();
    cli->close();
    pro->close();
    nf->close();
    ser->close();
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // relUtil's messages are sent to stderr so they do not mix with the printed timings.
    relUtil::setMensagem([](const QString &t) { std::fprintf(stderr, "%s\n", qPrintable(t)); });
    // A missing count gives 500,000 cards; anything below 1,000 is raised to 1,000.
    const int cards = argc > 1 ? std::max(1000, atoi(argv[1])) : 500000;
    QTemporaryDir dir;
    writeErp(dir.path(), cards);
    std::printf("ERP folder: %d tire cards, 2000 customers\n", cards);

    DbfConnection erp;
    if (!erp.open(dir.path())) {
        std::fprintf(stderr, "%s\n", qPrintable(erp.lastError()));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    {
        QSqlQuery scan(erp.database());
        // No trimmed numeric code equals 'x', so the condition holds for every card and the whole
        // table is read, as a baseline for the load below.
        scan.exec(QStringLiteral("select count(*) from sifichap where trim(codcli_fic) <> 'x'"));
        scan.next();
    }
    const double scanMs = ms(t);

    // customer range 100..300 of 2000 (a tenth of the cards), billed only
    relUtil::TFiltroFaturados f;
    f.minCli = QStringLiteral("100");
    f.maxCli = QStringLiteral("300");
    t.restart();
    auto fichas = relUtil::carregaFichasFaturadas(f, true, erp.database());
    int rows = 0;
    // The result is read to its end inside the timing, so the load time includes fetching every
    // selected card.
    while (fichas->next())
        ++rows;
    const double loadMs = ms(t);
    std::printf("scan of the cards                          %9.1f ms\n", scanMs);
    std::printf("carregaFichasFaturadas, customers 100-300  %9.1f ms   %d cards   ratio to the scan %.2f\n", loadMs,
                rows, loadMs / scanMs);
    // The first result is released before its connection closes, and the connection is reopened so
    // the cross below starts from a fresh one.
    fichas.reset();
    erp.close();
    erp.open(dir.path());

    // cruzaComFaturados against every card
    relUtil::TFiltroFaturados all;
    // An empty filter loads every card; erpRows counts them, and that result is the same one each
    // cross below runs against.
    auto todas = relUtil::carregaFichasFaturadas(all, false, erp.database());
    int erpRows = 0;
    while (todas->next())
        ++erpRows;
    // The per-row time of the first size (25,000 rows) is the reference the larger sizes are
    // divided by; flat growth keeps their ratio near 1.
    double perRowFirst = 0;
    for (int n : {25000, 50000, 100000}) {
        kavim::report::ClientDataset ds;
        ds.addColumn(QStringLiteral("COD_PNEU"), QMetaType::LongLong);
        ds.addColumn(QStringLiteral("NFSAI"), QMetaType::QString);
        ds.reserve(n);
        for (int i = 0; i < n; ++i)
            ds.appendRow({qlonglong(i * 7 % (cards + cards / 5) + 1), QString()}); // about a sixth unmatched
        t.restart();
        relUtil::cruzaComFaturados(ds, *todas, true, 7, u'Z', {QStringLiteral("NFserv")}, {QStringLiteral("NFSAI")},
                                   QStringLiteral("codigo_fic"), QStringLiteral("COD_PNEU"));
        const double e = ms(t);
        // Milliseconds times 1000 over rows gives microseconds per row, e.g. 50 ms over 25,000
        // rows is 2 us/row.
        const double perRow = e * 1000.0 / n;
        if (perRowFirst == 0)
            perRowFirst = perRow;
        // The "kept" count is the dataset's row count after the cross, which can differ from the n
        // rows it started with.
        std::printf("cruzaComFaturados %6d rows x %d ERP rows %9.1f ms   %.2f us/row   ratio to 25,000 rows per row "
                    "%.2f   kept %d\n",
                    n, erpRows, e, perRow, perRow / perRowFirst, ds.rowCount());
    }
    return 0;
}
