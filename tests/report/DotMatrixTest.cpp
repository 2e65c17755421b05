// Dot-matrix reports: character-cell pages, the ESC/P stream of the "prn" export, the
// preview painting of the cells, and raw printing to a CUPS queue.

#include "ReportFixtures.h"
#include "PrivateCups.h"
#include "TestSupport.h"

#include "platform/report/DotMatrix.h"
#include "platform/report/Export.h"
#include "platform/report/Render.h"

#include <cups/cups.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

using namespace kavim::report;
using namespace kavim::test;

namespace {

// A collection label form: 79 columns, 66 lines, 7 columns of left margin; a 34-line band of
// two labels 33 columns wide with a gap of 10.
const char *kLabels = R"({"report": "fImpMat", "datasets": ["EtiquetaColeta"], "dotMatrix": {"init": "1B 40"},
  "pages": [{"name": "Page1", "size": [79, 66], "margins": [7, 0, 0, 0], "bands": [
    {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 34, "dataset": "EtiquetaColeta",
     "columns": 2, "columnWidth": 33, "columnGap": 10, "objects": [
       {"name": "Cod", "cell": [1, 1, 7], "field": "EtiquetaColeta.\"COD_PNEU\"", "style": "bold wide"},
       {"name": "Cli", "cell": [2, 1, 32, 2], "field": "EtiquetaColeta.\"CLIENTES\""},
       {"name": "Marca", "cell": [4, 21, 12], "field": "EtiquetaColeta.\"MARCA\""},
       {"name": "Serv", "cell": [5, 1, 10], "field": "EtiquetaColeta.\"SERV\"", "style": "condensed"},
       {"name": "Fogo", "cell": [5, 21, 12], "field": "EtiquetaColeta.\"NUMPNEU\"", "align": "right"}]}]}]})";

std::unique_ptr<ClientDataset> labelRows()
{
    return makeDataset(
        {"COD_PNEU:int", "CLIENTES:text", "MARCA:text", "SERV:text", "NUMPNEU:text"},
        {{1001, QStringLiteral("00001 - JOSÉ AÇÃO ☃ TRANSPORTES E LOGÍSTICA"), "PIRELLI", "RECAP", "F-1"},
         {1002, QStringLiteral("00002 - B\x1b@ TRANSPORTES"), "MICHELIN", "RECAP", "F-2"},
         {1003, QStringLiteral("00003 - C\U0001F69A"), "GOODYEAR", "CONSERTO", "F-3"}});
}

PreparedReport prepareLabels(const ClientDataset &rows)
{
    auto report = makeReport(kLabels);
    report->bindDataset(QStringLiteral("EtiquetaColeta"), &rows);
    report->setPrinterInit(QByteArray("\x1b\x43\x21\x1b\x12", 5)); // as the label window does
    return report->prepare();
}

QByteArray sp(int n)
{
    return QByteArray(n, ' ');
}
QByteArray boldWide(const char *text)
{
    return QByteArray("\x1b"
                      "E\x1b"
                      "W\x01",
                      5) +
           text +
           QByteArray("\x1b"
                      "W\x00\x1b"
                      "F",
                      5);
}
QByteArray condensed(const char *text)
{
    return '\x0f' + QByteArray(text) + '\x12';
}

// The pages of a stream (after the initialisation string), each split into its printer lines.
std::vector<QList<QByteArray>> pagesOf(QByteArray stream, int initLength)
{
    stream.remove(0, initLength);
    std::vector<QList<QByteArray>> pages;
    QList<QByteArray> chunks = stream.split('\f');
    EXPECT_TRUE(chunks.last().isEmpty()) << "the stream ends with a form feed";
    chunks.removeLast();
    for (const QByteArray &page : chunks)
        pages.push_back(page.split('\n'));
    return pages;
}

} // namespace

TEST(DotMatrix, StreamPlacesFieldsAtTheirLineAndColumnWithStyles)
{
    const auto rows = labelRows();
    const PreparedReport prepared = prepareLabels(*rows);
    ASSERT_TRUE(prepared.dotMatrix);
    const QByteArray stream = dotMatrixStream(prepared);
    ASSERT_TRUE(stream.startsWith(QByteArray("\x1b\x43\x21\x1b\x12", 5)));
    EXPECT_EQ(stream.count('\f'), 2) << "three labels in two columns, one band row per 66-line form";

    const auto pages = pagesOf(stream, 5);
    ASSERT_EQ(pages.size(), 2u);
    const QList<QByteArray> &p1 = pages[0];
    ASSERT_EQ(p1.size(), 5) << "four line feeds down to the band's fifth line";
    // Line 1: tire codes bold and double width, the second label at column 7 + 33 + 10.
    EXPECT_EQ(p1[0], sp(7) + boldWide("1001") + sp(50 - 7 - 8) + boldWide("1002") + "\r");
    // Line 2: the customer cut to its 32 columns, in code page 850 (É 90, Ç 80, Ã C7, ☃ '?'),
    // control characters of the data printed as blanks.
    EXPECT_EQ(p1[1],
              sp(7) + QByteArray("00001 - JOS\x90 A\x80\xc7O ? TRANSPORTES") + sp(12) + "00002 - B @ TRANSPORTES\r");
    // Line 3 empty: the two-line customer box prints one line.
    EXPECT_EQ(p1[2], "\r");
    // The preview shows what the printer prints.
    EXPECT_TRUE(prepared.pageTexts(0).contains(QStringLiteral("00001 - JOSÉ AÇÃO ? TRANSPORTES ")))
        << pageTexts(prepared).join(u'#').toStdString();
    EXPECT_EQ(p1[3], sp(27) + "PIRELLI" + sp(50 + 20 - 27 - 7) + "MICHELIN\r");
    // Line 5: after a condensed text the next column is reached with ESC $ (1/60 inch);
    // the right-aligned fire number fills its 12 columns.
    EXPECT_EQ(p1[4], sp(7) + condensed("RECAP") + QByteArray("\x1b$\xa2\x00", 4) + sp(9) + "F-1" + sp(11) +
                         condensed("RECAP") + QByteArray("\x1b$\xa4\x01", 4) + sp(9) + "F-2");
    EXPECT_EQ(pages[1][0], sp(7) + boldWide("1003") + "\r");
    EXPECT_EQ(pages[1][1], sp(7) + "00003 - C?\r") << "a character beyond 16 bits is one '?'";

    // The prepared-report file keeps the dot-matrix form and its initialisation string.
    QTemporaryDir dir;
    const QString fp = dir.filePath(QStringLiteral("etiquetas.fp"));
    ASSERT_TRUE(prepared.save(fp));
    PreparedReport reopened;
    ASSERT_TRUE(reopened.load(fp));
    EXPECT_EQ(dotMatrixStream(reopened), stream);
    // The page range of a print: only page 2.
    EXPECT_EQ(dotMatrixStream(prepared, 1, 1), QByteArray("\x1b\x43\x21\x1b\x12", 5) + sp(7) + boldWide("1003") +
                                                   "\r\n" + sp(7) + "00003 - C?\r\n\r\n" + sp(27) + "GOODYEAR\r\n" +
                                                   sp(7) + condensed("CONSERTO") + QByteArray("\x1b$\xa2\x00", 4) +
                                                   sp(9) + "F-3\f");
}

TEST(DotMatrix, PrnExportWritesTheStreamAndRefusesOtherReports)
{
    const auto rows = labelRows();
    const PreparedReport prepared = prepareLabels(*rows);
    QTemporaryDir dir;
    const QString prn = dir.filePath(QStringLiteral("etiquetas.prn"));
    QString error;
    ASSERT_TRUE(exportReport(prepared, QStringLiteral("prn"), prn, &error)) << error.toStdString();
    QFile f(prn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), dotMatrixStream(prepared));

    const auto data = makeDataset({"COD:int"}, {{1}});
    auto listing =
        makeReport(onePage(R"({"type": "MasterData", "name": "MasterData1", "top": 0, "height": 16, "dataset": "Dados",
        "objects": [{"name": "Cod", "rect": [0, 0, 80, 16], "field": "Dados.\"COD\""}]})"));
    listing->bindDataset(QStringLiteral("Dados"), data.get());
    const QString other = dir.filePath(QStringLiteral("listagem.prn"));
    EXPECT_FALSE(exportReport(listing->prepare(), QStringLiteral("prn"), other, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("matriciais"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(other));
}

TEST(DotMatrix, TemplateErrorsNameTheObject)
{
    struct Case {
        const char *object;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"name": "L", "type": "line", "cell": [1, 1, 5]})", "só objetos \"text\""},
        {R"({"name": "T", "cell": [0, 1, 5], "text": "x"})", "inteiros a partir de 1"},
        {R"({"name": "T", "cell": [1, 1], "text": "x"})", "\"cell\" deve ser"},
        {R"({"name": "T", "cell": [1, 1, 5], "text": "x", "style": "italic"})",
         "estilo de caractere inválido \"italic\""},
        {R"({"name": "T", "rect": [0, 0, 5, 5], "cell": [1, 1, 5], "text": "x"})", "propriedade desconhecida \"rect\""},
    };
    for (const Case &c : cases) {
        const QByteArray json =
            QByteArray(R"({"report": "r", "dotMatrix": {"init": ""}, "pages": [{"name": "P", "size": [80, 66],
            "bands": [{"type": "MasterData", "name": "B", "top": 0, "height": 2, "objects": [)") +
            c.object + "]}]}]}";
        try {
            parseTemplate(json, QStringLiteral("m.json"));
            ADD_FAILURE() << "accepted " << c.object;
        } catch (const TemplateError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("m.json: P/B/"))) << e.message().toStdString();
        }
    }
    try {
        parseTemplate(
            R"({"report": "r", "dotMatrix": {"init": "1B 4G"}, "pages": [{"name": "P", "size": [80, 66], "bands": []}]})",
            QStringLiteral("m.json"));
        ADD_FAILURE() << "accepted a bad initialisation string";
    } catch (const TemplateError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"4G\""))) << e.message().toStdString();
    }
}

// The preview paints the cells with the monospace font at the pitch of each style.
TEST(DotMatrix, PageImageShowsCellsAtTheirPitch)
{
    const auto rows = labelRows();
    const PreparedReport prepared = prepareLabels(*rows);
    constexpr double dpi = 120; // 12 pixels per column, 20 per line
    const QImage img = renderPageImage(prepared, 0, dpi);
    ASSERT_NEAR(img.width(), 79 * 12, 1);
    ASSERT_NEAR(img.height(), 66 * 20, 1);
    ASSERT_TRUE(img.save(imageFolder() + QStringLiteral("/dotmatrix-labels.png")));
    // Ink extent, in columns, of a printer line between two columns (the capitals' rows, clear
    // of the accents of the line below).
    auto inkColumns = [&](int line, int fromCol, int toCol) {
        int left = INT_MAX, right = -1;
        for (int y = line * 20 + 4; y < line * 20 + 15; ++y)
            for (int x = fromCol * 12; x < toCol * 12; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        return std::pair<double, double>(left / 12.0, (right + 1) / 12.0);
    };
    const auto [codeLeft, codeRight] = inkColumns(0, 0, 50); // "1001" double width: 8 columns from column 7
    EXPECT_NEAR(codeLeft, 7, 0.6);
    EXPECT_NEAR(codeRight, 15, 0.8);
    const auto [cliLeft, cliRight] = inkColumns(1, 0, 50); // 31 characters (and a blank) from column 7
    EXPECT_NEAR(cliLeft, 7, 0.6);
    EXPECT_NEAR(cliRight, 38, 0.8);
    const auto [servLeft, servRight] = inkColumns(4, 0, 20); // "RECAP" condensed: 5 x 0.583 columns
    EXPECT_NEAR(servLeft, 7, 0.6);
    EXPECT_NEAR(servRight, 7 + 5 * 7.0 / 12, 0.6);
    const auto [rightLeft, rightRight] = inkColumns(0, 45, 79); // the second label at column 50
    EXPECT_NEAR(rightLeft, 50, 0.6);
    (void)rightRight;
}

TEST(DotMatrix, RawJobReachesTheQueueUnchanged)
{
    PrivateCups cups;
    QString why;
    KAVIM_REQUIRE_TOOL(cups.start(&why), why.toStdString());
    const auto rows = labelRows();
    const PreparedReport prepared = prepareLabels(*rows);
    const QByteArray stream = dotMatrixStream(prepared);
    QString error;
    ASSERT_TRUE(printRaw(stream, QStringLiteral("matricial"), QStringLiteral("Etiquetas"), &error))
        << error.toStdString();
    EXPECT_EQ(cups.output(int(stream.size())), stream);

    // Printing the report without the dialog goes the same raw way: to the template's
    // printer, else to the printer last chosen (kept in the user's settings).
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    setLastDotMatrixPrinter(QStringLiteral("matricial"));
    PreparedReport toLast = prepared;
    toLast.printer.clear();
    ASSERT_EQ(printReport(toLast, false, nullptr, &error), PrintOutcome::Printed) << error.toStdString();
    EXPECT_EQ(cups.output(int(stream.size()) * 2), stream + stream);
    // With the print dialog (accepted as it opens) the queue it offers, the last one chosen,
    // gets the job, and the choice is kept (the setting is changed while the dialog is open, so
    // only the program's own write puts the queue back).
    setLastDotMatrixPrinter(QStringLiteral("matricial"));
    {
        const kavim::test::WhenModal dialog([](QWidget *d) {
            setLastDotMatrixPrinter(QStringLiteral("outra"));
            QMetaObject::invokeMethod(d, "accept");
        });
        ASSERT_EQ(printReport(toLast, true, nullptr, &error), PrintOutcome::Printed) << error.toStdString();
    }
    EXPECT_EQ(cups.output(int(stream.size()) * 3), stream + stream + stream);
    EXPECT_EQ(lastDotMatrixPrinter(), QStringLiteral("matricial"));
    PreparedReport toNamed = prepared;
    toNamed.printer = QStringLiteral("outra");
    EXPECT_EQ(printReport(toNamed, false, nullptr, &error), PrintOutcome::Failed);
    EXPECT_EQ(error, QStringLiteral("Impressora \"outra\" não encontrada"));

    EXPECT_FALSE(printRaw(stream, QStringLiteral("nao-existe"), QString(), &error));
    EXPECT_EQ(error, QStringLiteral("Impressora \"nao-existe\" não encontrada"));
}

TEST(DotMatrix, UnknownQueueIsAnError)
{
    // A scheduler that cannot be reached is reported as well, never taken for success.
    QTemporaryDir dir;
    const QByteArray socket = dir.filePath(QStringLiteral("nenhum.sock")).toUtf8();
    cupsSetServer(socket.constData());
    QString error;
    EXPECT_FALSE(printRaw(QByteArray("x\f"), QStringLiteral("matricial"), QString(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Impressora \"matricial\""))) << error.toStdString();
    cupsSetServer(nullptr);
}
