// Outputs of a prepared report: PDF read back with pdftotext, plain text, CSV, the
// prepared-report file, page images (looked at) and a bar code that a reader decodes.

#include "ReportFixtures.h"

#include "TestSupport.h"
#include "platform/dbf/CodePage.h"
#include "platform/report/Barcode.h"
#include "platform/report/Export.h"
#include "platform/report/Fonts.h"
#include "platform/report/Render.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kavim::report;
using namespace kavim::test;

namespace {

// A listing with a framed header, a group, zebra rows, money and a footer.
const char *kListing = R"({"report": "frxListagem", "datasets": ["Dados"], "variables": {"empresa": "''"},
  "pages": [{"name": "Page1", "bands": [
    {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 64,
     "objects": [
       {"type": "text", "name": "Titulo", "rect": [0, 0, 718, 26], "text": "Relatório de Teste", "align": "center",
        "font": {"family": "Arial", "size": 14, "bold": true}, "frame": {"sides": "all", "width": 1.5}},
       {"type": "text", "name": "Empresa", "rect": [0, 30, 400, 16], "text": "[empresa]"},
       {"type": "text", "name": "Pagina", "rect": [518, 30, 200, 16], "text": "Página: [Page#]/[TotalPages#]", "align": "right"},
       {"type": "text", "name": "CapCod", "rect": [0, 48, 80, 16], "text": "Código", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}},
       {"type": "text", "name": "CapNome", "rect": [80, 48, 400, 16], "text": "Nome; apelido", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}},
       {"type": "text", "name": "CapValor", "rect": [560, 48, 158, 16], "text": "Valor", "align": "right", "font": {"family": "Arial", "size": 8, "bold": true}, "frame": {"sides": "B"}}]},
    {"type": "GroupHeader", "name": "GroupHeader1", "top": 80, "height": 20, "condition": "Dados.\"GRP\"",
     "objects": [{"type": "text", "name": "Grupo", "rect": [0, 2, 718, 18], "text": "Grupo: [Dados.\"GRP\"]", "fill": "#dde6f0",
                  "font": {"family": "Tahoma", "size": 9, "bold": true}}]},
    {"type": "MasterData", "name": "MasterData1", "top": 120, "height": 16, "dataset": "Dados",
     "objects": [
       {"type": "text", "name": "Zebra", "rect": [0, 0, 718, 16], "text": "", "highlight": {"condition": "<line> mod 2 = 0", "fill": "#ececec"}},
       {"type": "text", "name": "Cod", "rect": [0, 0, 80, 16], "field": "Dados.\"COD\"", "font": {"family": "Courier New", "size": 8}},
       {"type": "text", "name": "Nome", "rect": [80, 0, 400, 16], "field": "Dados.\"NOME\"", "font": {"family": "Arial", "size": 8}},
       {"type": "text", "name": "Valor", "rect": [560, 0, 158, 16], "field": "Dados.\"VALOR\"", "format": "%2.2n", "align": "right",
        "font": {"family": "Arial", "size": 8}}]},
    {"type": "GroupFooter", "name": "GroupFooter1", "top": 160, "height": 20,
     "objects": [{"type": "text", "name": "SomaGrupo", "rect": [400, 2, 318, 16], "text": "Soma: [SUM(<Dados.\"VALOR\">,MasterData1,1)]",
                  "format": "%2.2m", "align": "right", "frame": {"sides": "T", "style": "dot"}}]},
    {"type": "Footer", "name": "Footer1", "top": 200, "height": 40,
     "objects": [{"type": "text", "name": "Total", "rect": [0, 4, 718, 18], "text": "Total de registros: [COUNT(MasterData1,1)]",
                  "frame": {"sides": "T", "style": "double"}},
                 {"type": "line", "name": "Seta", "rect": [0, 30, 120, 0], "arrow": true},
                 {"type": "shape", "name": "Caixa", "rect": [600, 24, 118, 14], "shape": "roundRect", "fill": "#fff2cc"}]}
  ]}]})";

// Rows COD 1..n with VALOR i × 1234,5 and GRP "Grupo k" for k = (i - 1) / 4 + 1, so rows 1-4 make
// Grupo 1 and 70 rows make 18 groups, the last with 2 rows. Row 2's name holds a semicolon and
// double quotes, which are the CSV separator and quote character.
std::unique_ptr<ClientDataset> listingData(int n)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({i, QStringLiteral("Cliente %1%2").arg(i).arg(i == 2 ? QStringLiteral("; \"Zé\"") : QString()),
                        i * 1234.5, QStringLiteral("Grupo %1").arg((i - 1) / 4 + 1)});
    return makeDataset({QStringLiteral("COD:int"), QStringLiteral("NOME:text"), QStringLiteral("VALOR:double"),
                        QStringLiteral("GRP:text")},
                       rows);
}

PreparedReport prepareListing(int rows)
{
    // The dataset lives in a static so that the raw pointer given to bindDataset stays valid after
    // this function returns. Each call replaces the dataset of the call before.
    static std::unique_ptr<ClientDataset> keep;
    keep = listingData(rows);
    auto r = std::make_unique<Report>(parseTemplate(kListing, QStringLiteral("listagem.json")));
    r->bindDataset(QStringLiteral("Dados"), keep.get());
    // setVariableText takes the value as plain text, so the apostrophe needs no quoting as it
    // would in an expression.
    r->setVariableText(QStringLiteral("empresa"), QStringLiteral("Recapadora D'Avila Ltda"));
    return r->prepare();
}

TEST(Export, PdfTextIsExtractableAndFontsEmbedded)
{
    ScratchDir dir;
    // 70 rows of 16 units with group bands in between need more than one page, so the first and
    // the last "Página" texts differ.
    const PreparedReport p = prepareListing(70);
    ASSERT_GE(p.pageCount(), 2);
    QString error;
    ASSERT_TRUE(exportPdf(p, dir.file(QStringLiteral("r.pdf")), &error)) << error.toStdString();
    const QString text = pdfText(dir.file(QStringLiteral("r.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Relatório de Teste")));
    EXPECT_TRUE(text.contains(QStringLiteral("Recapadora D'Avila Ltda")));
    // Page 1 must show the final total, which shows that TotalPages# is filled in after the whole
    // report is laid out.
    EXPECT_TRUE(text.contains(QStringLiteral("Página: 1/%1").arg(p.pageCount())));
    EXPECT_TRUE(text.contains(QStringLiteral("Página: %1/%1").arg(p.pageCount())));
    EXPECT_TRUE(text.contains(QStringLiteral("Cliente 2; \"Zé\"")));
    // The last row is 70 × 1234,5 = 86415, printed by "%2.2n" with a dot for thousands and a comma
    // for decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("86.415,00")));          // 70 * 1234.5
    // The first group footer sums rows 1..4: 1234,5 × (1 + 2 + 3 + 4) = 12345. "%2.2m" adds the
    // currency sign.
    EXPECT_TRUE(text.contains(QStringLiteral("Soma: R$ 12.345,00"))); // rows 1..4
    EXPECT_TRUE(text.contains(QStringLiteral("Total de registros: 70")));
    // The group header asks for Tahoma. This only checks that some warning names it.
    EXPECT_FALSE(p.warnings.filter(QStringLiteral("Tahoma")).isEmpty()); // the substitution is reported
    // The fonts are embedded (pdffonts lists them as embedded subsets).
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {dir.file(QStringLiteral("r.pdf"))});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(QStringLiteral("LiberationSans"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("LiberationMono"))) << list.toStdString();
    // pdffonts prints a header line and a dashed line before the font rows, so both are skipped.
    // Every remaining non-blank row must show "yes".
    for (const QString &line : list.split(u'\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << "not embedded: " << line.toStdString();
        }
    }
}

QString fromAnsi(const QByteArray &bytes)
{
    // CSV and plain text are written in Windows-1252, so they are decoded with that code page
    // before they are compared with QString literals.
    return kavim::dbf::CodePage::byName(u"cp1252")->decode(bytes.constData(), size_t(bytes.size()));
}

TEST(Export, TextAndCsvRebuildTheGrid)
{
    ScratchDir dir;
    // Five rows are few enough for one page, so the caption line appears exactly once.
    const PreparedReport p = prepareListing(5);
    QString error;
    ASSERT_TRUE(exportCsv(p, dir.file(QStringLiteral("r.csv")), &error)) << error.toStdString();
    ASSERT_TRUE(exportText(p, dir.file(QStringLiteral("r.txt")), &error)) << error.toStdString();
    QFile csv(dir.file(QStringLiteral("r.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csv.readAll();
    EXPECT_TRUE(csvBytes.contains("Z\xe9")) << "Windows-1252, not UTF-8";
    // Lines end in CRLF. Blank lines are dropped so that the checks only see lines that hold text.
    const QStringList lines = fromAnsi(csvBytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("1;Cliente 1;1.234,50"))) << lines.join(u'\n').toStdString();
    // The name with a semicolon and quotes is wrapped in quotes, and each inner quote is doubled.
    // Plain fields and numbers are left bare.
    EXPECT_TRUE(lines.contains(QStringLiteral("2;\"Cliente 2; \"\"Zé\"\"\";2.469,00")))
        << lines.join(u'\n').toStdString();
    // The caption "Nome; apelido" is quoted because it contains the separator.
    EXPECT_TRUE(lines.contains(QStringLiteral("Código;\"Nome; apelido\";Valor")));
    QFile txt(dir.file(QStringLiteral("r.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray txtBytes = txt.readAll();
    EXPECT_TRUE(txtBytes.contains("Relat\xf3rio")) << "Windows-1252, not UTF-8";
    const QString text = fromAnsi(txtBytes);
    EXPECT_FALSE(text.contains(QStringLiteral("\r\n\r\n"))); // no empty lines
    // The plain-text export draws no frames with '|', although the template has framed texts.
    EXPECT_FALSE(text.contains(u'|'));
    // Every text at the report's own place on a grid of 6-unit characters (the margin left
    // out): captions over their data, right-aligned values ending where their caption ends,
    // the title centred over the page, no line wider than the page.
    const QStringList txtLines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The page width minus the left edge that textOrigin returns, in characters of kTextCharWidth
    // units, is the widest any line may be.
    const int pageChars = int((p.pages[0].width - textOrigin(p)) / kTextCharWidth);
    // Objects end at x 718 and names start at x 80. With 6-unit characters that is about 119,7,
    // which rounds to column 120, and 13,3, which rounds to column 13.
    const int valueEnd = qRound(718 / kTextCharWidth), nameAt = qRound(80 / kTextCharWidth);
    int captions = 0, values = 0;
    for (const QString &line : txtLines) {
        EXPECT_LE(line.size(), pageChars) << line.toStdString();
        if (line.startsWith(QStringLiteral("Código"))) {
            ++captions;
            EXPECT_EQ(line.indexOf(QStringLiteral("Nome; apelido")), nameAt) << line.toStdString();
            // A line ends at its right-aligned value, so its length equals the column where the
            // value's box ends.
            EXPECT_EQ(line.size(), valueEnd) << line.toStdString(); // "Valor" right-aligned
        } else if (line.contains(QStringLiteral("Cliente "))) {
            ++values;
            EXPECT_EQ(line.indexOf(QStringLiteral("Cliente ")), nameAt) << line.toStdString();
            EXPECT_EQ(line.size(), valueEnd) << line.toStdString();
        } else if (line.contains(QStringLiteral("Relatório de Teste"))) {
            // "Relatório" has 9 characters and "Relatório de Teste" has 18, so the start plus 9 is
            // the title's middle. That should be within 2 of half the 718-unit width.
            const int middle = line.indexOf(QStringLiteral("Relatório")) + 9;
            EXPECT_NEAR(middle, valueEnd / 2, 2) << line.toStdString();
        }
    }
    // Five data lines and one caption line show that no row was split or repeated.
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(values, 5);
}

// Characters outside Windows-1252 become '?' in plain text and CSV; those it has (the euro
// sign, curly quotes) keep their code page bytes.
TEST(Export, TextAndCsvWriteTheAnsiCodePage)
{
    // One single-row band with one text, so the txt and the csv file must both hold exactly the
    // same single line of bytes.
    const char *tpl = R"({"report": "frxTexto", "pages": [{"name": "Page1", "bands": [
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "rowCount": 1,
       "objects": [{"type": "text", "name": "T", "rect": [0, 0, 400, 16], "text": "Preço “5 €” → ok"}]}]}]})";
    Report r(parseTemplate(tpl, QStringLiteral("t.json")));
    const PreparedReport p = r.prepare();
    ScratchDir dir;
    for (const char *format : {"txt", "csv"}) {
        const QString file = dir.file(QStringLiteral("r.") + QLatin1String(format));
        // exportReport chooses the writer from the format name. The error argument is left out
        // here.
        ASSERT_TRUE(exportReport(p, QLatin1String(format), file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Each character found in Windows-1252 is one byte. The arrow, which it lacks, becomes
        // '?', and the line ends in CRLF.
        EXPECT_EQ(f.readAll(), QByteArray("Pre\xe7o \x93"
                                          "5 \x80\x94 ? ok\r\n"))
            << format;
    }
}

TEST(Export, PreparedReportSavesAndOpensAgain)
{
    ScratchDir dir;
    // 30 rows give a report with several groups, so both pages and styles are checked after the
    // round trip.
    const PreparedReport p = prepareListing(30);
    QString error;
    ASSERT_TRUE(exportReport(p, QStringLiteral("fp"), dir.file(QStringLiteral("r.fp")), &error)) << error.toStdString();
    PreparedReport back;
    ASSERT_TRUE(back.load(dir.file(QStringLiteral("r.fp")), &error)) << error.toStdString();
    ASSERT_EQ(back.pageCount(), p.pageCount());
    // Saved and loaded texts must match page by page, including page numbers already filled in.
    for (int i = 0; i < p.pageCount(); ++i)
        EXPECT_EQ(back.pageTexts(i), p.pageTexts(i));
    EXPECT_EQ(back.styles.size(), p.styles.size());
    EXPECT_EQ(back.warnings, p.warnings);
    // A damaged file is refused with a message, and the report it was loading into is kept.
    QFile f(dir.file(QStringLiteral("r.fp")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cutting the file to half its size makes it damaged.
    f.resize(f.size() / 2);
    f.close();
    EXPECT_FALSE(back.load(dir.file(QStringLiteral("r.fp")), &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed load leaves the pages loaded before in place.
    EXPECT_EQ(back.pageCount(), p.pageCount());
    // "xls" is not a format exportReport accepts, so it returns false.
    EXPECT_FALSE(exportReport(p, QStringLiteral("xls"), dir.file(QStringLiteral("r.xls")), &error));
}

TEST(Export, PageImagesAndDecodableBarcode)
{
    // The listing's first page, for looking at.
    const PreparedReport listing = prepareListing(12);
    // This image is only saved for a person to look at. Nothing is asserted about its pixels.
    ASSERT_TRUE(renderPageImage(listing, 0, 96).save(imageFolder() + QStringLiteral("/listing.png")));

    // A label with a rotated Code 128 C bar code, in three columns.
    const QByteArray json =
        R"({"report": "frxEtiqueta", "datasets": ["Dados"], "pages": [{"name": "Page1", "paper": [110, 160], "margins": 4,
      "bands": [{"type": "MasterData", "name": "MasterData1", "top": 0, "height": 200, "dataset": "Dados", "columns": 3, "columnWidth": 130, "columnGap": 6,
        "objects": [{"type": "shape", "name": "Borda", "rect": [0, 0, 128, 196], "shape": "roundRect"},
                    {"type": "text", "name": "Cod", "rect": [4, 4, 120, 18], "text": "Pneu [Dados.\"COD\"]", "font": {"family": "Arial", "size": 9, "bold": true}},
                    {"type": "barcode", "name": "Barra", "rect": [30, 26, 60, 166], "expression": "<Dados.\"COD\">", "rotation": 90}]}]}]})";
    // COD values with 6, 7 and 2 digits fill the three columns of one label row.
    auto ds = makeDataset({QStringLiteral("COD:int")}, {{123456}, {7654321}, {42}});
    Report r(parseTemplate(json, QStringLiteral("etiqueta.json")));
    r.bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport labels = r.prepare();
    ASSERT_EQ(labels.pageCount(), 1);
    const QString png = imageFolder() + QStringLiteral("/labels.png");
    // The label page is rendered with a larger third argument than the listing, and this image is
    // what zbarimg reads.
    ASSERT_TRUE(renderPageImage(labels, 0, 300).save(png));
    // Exactly one warning names the font that replaced the bar code's human-readable text.
    EXPECT_TRUE(labels.warnings.filter(QStringLiteral("Arial Black")).size() ==
                1); // human-readable text font substituted, reported

    // This test needs zbarimg on the path to decode the bar codes.
    KAVIM_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(), "zbarimg (zbar-tools)");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), png});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    const QString decoded = QString::fromUtf8(zbar.readAllStandardOutput());
    EXPECT_TRUE(decoded.contains(QStringLiteral("CODE-128:123456"))) << decoded.toStdString();
    // Code 128 C encodes digits in pairs, so the 7 digits of 7654321 get a leading zero to make 8.
    EXPECT_TRUE(decoded.contains(QStringLiteral("CODE-128:07654321")))
        << decoded.toStdString(); // odd digits: leading zero
    EXPECT_TRUE(decoded.contains(QStringLiteral("CODE-128:42"))) << decoded.toStdString();
}

} // namespace
