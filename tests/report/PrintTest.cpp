// Printing a page report: through QPrinter into a PDF file, and through a CUPS queue of the
// test's own scheduler. The printed pages are read back (pdftotext) and must hold every text
// of the prepared pages, page by page.

#include "PrivateCups.h"
#include "ReportFixtures.h"
#include "TestSupport.h"

#include "platform/report/Print.h"

#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kavim::report;
using namespace kavim::test;

namespace {

// A listing of 120 rows: three A4 pages with a page header that numbers them.
PreparedReport listing(const QString &printer = QString())
{
    static std::unique_ptr<ClientDataset> data = [] {
        QList<QVariantList> rows;
        for (int i = 1; i <= 120; ++i)
            rows.push_back({i, QStringLiteral("Pneu número %1").arg(i)});
        return makeDataset({QStringLiteral("COD:int"), QStringLiteral("NOME:text")}, rows);
    }();
    auto report = makeReport(onePage(R"(
      {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 30,
       "objects": [{"type": "text", "name": "Titulo", "rect": [0, 0, 400, 20], "text": "Relação de Pneus - Página [Page#] de [TotalPages#]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 50, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Cod", "rect": [0, 0, 60, 20], "field": "Dados.\"COD\"", "align": "right"},
                   {"type": "text", "name": "Nome", "rect": [80, 0, 300, 20], "field": "Dados.\"NOME\""}]})"));
    report->bindDataset(QStringLiteral("Dados"), data.get());
    PreparedReport p = report->prepare();
    p.printer = printer;
    return p;
}

// Every text of every prepared page appears on the same page of the printed PDF.
void expectPagesPrinted(const PreparedReport &prepared, const QString &pdf)
{
    QStringList printed = pdfText(pdf).split(u'\f');
    while (!printed.isEmpty() && printed.last().trimmed().isEmpty())
        printed.removeLast();
    const QStringList expected = pageTexts(prepared);
    ASSERT_EQ(printed.size(), expected.size());
    for (int page = 0; page < expected.size(); ++page) {
        SCOPED_TRACE(page + 1);
        // pdftotext -layout keeps a line's texts apart by blanks: compare without them
        QString onPaper = printed[page];
        onPaper.remove(u' ');
        for (QString text : expected[page].split(u'|')) {
            text.remove(u' ');
            EXPECT_TRUE(onPaper.contains(text)) << text.toStdString() << " not on the printed page";
        }
    }
}

QString pdfInfo(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return {};
    return QString::fromUtf8(info.readAllStandardOutput());
}

} // namespace

TEST(Print, QPrinterWritesEveryPageIntoAPdfFile)
{
    KAVIM_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
                           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(),
                       "pdftotext and pdfinfo (poppler-utils)");
    const PreparedReport prepared = listing();
    ASSERT_EQ(prepared.pageCount(), 3);
    ScratchDir dir;
    const QString pdf = dir.file(QStringLiteral("impresso.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QString error;
    ASSERT_EQ(printReport(prepared, false, nullptr, &error, &printer), PrintOutcome::Printed) << error.toStdString();
    expectPagesPrinted(prepared, pdf);
    const QString info = pdfInfo(pdf);
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           3"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

// The template names a printer: the job goes to that CUPS queue (here one whose backend keeps
// what it receives), as a PDF that holds every page.
TEST(Print, ACupsQueueReceivesEveryPage)
{
    KAVIM_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                       "pdftotext (poppler-utils)");
    PrivateCups cups;
    QString why;
    KAVIM_REQUIRE_TOOL(cups.start(&why), why.toStdString());
    const QString received = cups.folder() + QStringLiteral("/relacao.out");
    ASSERT_TRUE(cups.addQueue(QStringLiteral("relacao"), received, &why)) << why.toStdString();

    const PreparedReport prepared = listing(QStringLiteral("relacao"));
    QString error;
    ASSERT_EQ(printReport(prepared, false, nullptr, &error), PrintOutcome::Printed) << error.toStdString();
    // The scheduler hands the job to the backend on its own time: wait for the whole file.
    QByteArray job;
    QElapsedTimer waited;
    waited.start();
    while (!job.trimmed().endsWith("%%EOF") && waited.elapsed() < 30000) {
        QThread::msleep(50);
        QFile f(received);
        if (f.open(QIODevice::ReadOnly))
            job = f.readAll();
    }
    ASSERT_TRUE(job.startsWith("%PDF-")) << "the queue received " << job.size() << " bytes";
    ASSERT_TRUE(job.trimmed().endsWith("%%EOF"));
    ScratchDir dir;
    const QString pdf = dir.file(QStringLiteral("recebido.pdf"));
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(job);
    out.close();
    expectPagesPrinted(prepared, pdf);
}
