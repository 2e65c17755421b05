// Spreadsheet, document and image exports: the rebuilt table, files that LibreOffice reads
// back with the texts and numbers in the right cells, OpenDocument zips, page images that
// Qt loads, and failures that leave nothing behind.

#include "ListingFixture.h"

#include "TestSupport.h"
#include "platform/report/Export.h"
#include "platform/report/Render.h"
#include "platform/report/exporters/Exporters.h"
#include "platform/report/exporters/SheetGrid.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kavim::report;
using namespace kavim::report::exporters;
using namespace kavim::test;

namespace {

// Exercises the report exporters against a shared multi-page client listing. Sheet exports
// collapse the listing into one table, and the tests check the Brazilian number and date texts
// they parse, the header rows kept once and the totals. Round trips through LibreOffice turn each
// exported file back into CSV or plain text, and each listing row is found by its name to check
// the cells beside it. Further tests check the OpenDocument zip layout, per-page image files
// against a rendered reference, failed exports that leave an existing file untouched, the offered
// format list, HTML pictures inlined as PNG, and RTF page breaks seen through a PDF printed by
// LibreOffice.
constexpr int kRows = 130; // three pages

// Built once, on the first call, through a function-local static, then shared by const reference
// with every test that needs the 130-row listing, so its preparation cost is paid once per test
// run.
const PreparedReport &listing()
{
    static const PreparedReport p = prepareListing(kRows);
    return p;
}

// Reads a ';' separated file of ours into rows of cells.
std::vector<QStringList> readCsv(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file yields no rows; callers treat an empty result as a conversion
    // that produced no CSV.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return kavim::test::parseCsv(QString::fromUtf8(f.readAll()), u';');
}

// Where row `i` of the listing lies in a table read back: the row whose cells include its name.
const QStringList *findRow(const std::vector<QStringList> &rows, const QString &text)
{
    // QStringList::contains compares whole cells, so a row matches only if one cell equals the
    // text exactly. The first such row wins, and the pointer stays valid only while `rows` lives.
    for (const QStringList &r : rows)
        if (r.contains(text))
            return &r;
    return nullptr;
}

int countRowsWith(const std::vector<QStringList> &rows, const QString &text)
{
    // Counts rows holding a cell exactly equal to the text; the tests use it to count how many
    // times the column captions appear.
    int n = 0;
    for (const QStringList &r : rows)
        n += r.contains(text) ? 1 : 0;
    return n;
}

} // namespace

TEST(SheetGrid, BrazilianNumbersAndDates)
{
    // One parse expectation: whether the text is a number, its value, and the shape (decimal
    // digits, thousands dots, currency sign, percent) that the exporter keeps for the cell format.
    struct Case {
        const char *text;
        bool number;
        double value;
        int decimals;
        bool thousands, currency, percent;
    };
    const Case cases[] = {
        {"1.234,50", true, 1234.5, 2, true, false, false},
        {"R$ 12,00", true, 12, 2, false, true, false},
        {"-R$ 1.012,25", true, -1012.25, 2, true, true, false},
        {"R$ -3,10", true, -3.1, 2, false, true, false},
        {"-7", true, -7, 0, false, false, false},
        {"0,5", true, 0.5, 1, false, false, false},
        {"12,5%", true, 0.125, 1, false, false, true},
        {"1.234.567", true, 1234567, 0, true, false, false},
        {"0", true, 0, 0, false, false, false},
        {"0012", false, 0, 0, false, false, false},  // a code keeps its zeros
        {"12.34", false, 0, 0, false, false, false}, // not a Brazilian number
        {"1.2345,00", false, 0, 0, false, false, false},
        {"1234567890123456", false, 0, 0, false, false, false}, // beyond a double's digits
        {"Total: 12", false, 0, 0, false, false, false},
        {"12,", false, 0, 0, false, false, false},
        {"", false, 0, 0, false, false, false},
    };
    for (const Case &c : cases) {
        // Seeded with -99, so a parse that reports success without writing a value fails the value
        // check below.
        double v = -99;
        NumberShape s;
        const bool ok = parseBrazilianNumber(QString::fromUtf8(c.text), &v, &s);
        EXPECT_EQ(ok, c.number) << c.text;
        // Shape fields are checked only for texts meant to parse; an unexpected success has
        // already failed the check above.
        if (ok && c.number) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            EXPECT_EQ(s.decimals, c.decimals) << c.text;
            EXPECT_EQ(s.thousands, c.thousands) << c.text;
            EXPECT_EQ(s.currency, c.currency) << c.text;
            EXPECT_EQ(s.percent, c.percent) << c.text;
        }
    }
    QDate d;
    // 2024 is a leap year, so 29/02 is accepted and 31/02 is not; the ISO form is refused because
    // only day/month/year is read.
    EXPECT_TRUE(parseBrazilianDate(u"29/02/2024", &d));
    EXPECT_EQ(d, QDate(2024, 2, 29));
    EXPECT_FALSE(parseBrazilianDate(u"31/02/2024", &d));
    EXPECT_FALSE(parseBrazilianDate(u"2024-02-01", &d));
}

TEST(SheetGrid, ListingBecomesOneTableWithoutRepeatedPageBands)
{
    const PreparedReport &p = listing();
    ASSERT_GE(p.pageCount(), 3);
    const SheetGrid g = buildSheetGrid(p);
    ASSERT_EQ(g.columnCount(), 5) << "code, name, date, value, price";
    std::vector<const GridRow *> kept;
    // Rows flagged as repeated are the header rows printed again on later pages; dropping them
    // leaves the single table a spreadsheet keeps.
    for (const GridRow &r : g.rows)
        if (!r.repeated)
            kept.push_back(&r);
    // Title, company/page line and captions once, then the detail rows, the total and one page footer.
    EXPECT_EQ(g.headerRows, 3);
    int details = 0, captions = 0, footers = 0;
    for (const GridRow *r : kept) {
        const auto &c = r->cells;
        if (c[0].text == u"Código")
            ++captions;
        if (c[0].text == u"KavimRel - listagem de teste")
            ++footers;
        if (c[1].text.startsWith(u"Cliente ")) {
            ++details;
            // "Cliente " is eight characters, so mid(8) yields the row number: "Cliente 64" gives
            // 64.
            const int i = c[1].text.mid(8).toInt();
            EXPECT_EQ(c[0].kind, GridCell::Text);
            EXPECT_EQ(c[0].text, listingCode(i));
            EXPECT_EQ(c[2].kind, GridCell::Date);
            // Date cells hold a day count from 1899-12-30, the spreadsheet epoch: 1 stands for
            // 1899-12-31.
            EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(c[2].number)), listingDate(i));
            EXPECT_EQ(c[3].kind, GridCell::Number);
            EXPECT_DOUBLE_EQ(c[3].number, listingValue(i));
            EXPECT_EQ(c[4].kind, GridCell::Number);
            EXPECT_DOUBLE_EQ(c[4].number, listingPrice(i));
            EXPECT_TRUE(c[4].shape.currency);
        }
    }
    EXPECT_EQ(details, kRows);
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(footers, 1);
    // The title spans the table; the page number line keeps the last page's number nowhere.
    EXPECT_EQ(kept[0]->cells[0].text, QStringLiteral("Listagem de Clientes"));
    EXPECT_GT(kept[0]->cells[0].span, 1);
    // If several rows start with "Total geral", the last one is kept; its value column must equal
    // the sum of listingValue over rows 1 to kRows.
    const GridRow *total = nullptr;
    for (const GridRow *r : kept)
        if (r->cells[0].text == u"Total geral")
            total = r;
    ASSERT_TRUE(total);
    double sum = 0;
    for (int i = 1; i <= kRows; ++i)
        sum += listingValue(i);
    EXPECT_DOUBLE_EQ(total->cells[3].number, sum);
    // Text documents keep every page: each later page starts with its own header rows.
    int pageStarts = 0;
    for (const GridRow &r : g.rows)
        if (r.pageStart) {
            ++pageStarts;
            if (r.page > 0) {
                EXPECT_TRUE(r.repeated);
            }
        }
    // Each printed page, the first included, contributes exactly one row marked as a page start.
    EXPECT_EQ(pageStarts, p.pageCount());
}

// Every data row is identical, so a header detector that compared page texts loosely would drop
// data rows on page 2; all 100 must survive as non-repeated rows.
TEST(SheetGrid, DataRowsLikeTheFirstPageAreNotTakenForHeaders)
{
    // Every row prints the same text: nothing on page 2 may be dropped but the real header.
    auto ds = std::make_unique<ClientDataset>();
    ds->addColumn(QStringLiteral("COD"), QMetaType::QString);
    ds->addColumn(QStringLiteral("NOME"), QMetaType::QString);
    ds->addColumn(QStringLiteral("DATA"), QMetaType::QDate);
    ds->addColumn(QStringLiteral("VALOR"), QMetaType::Double);
    ds->addColumn(QStringLiteral("PRECO"), QMetaType::Double);
    for (int i = 0; i < 100; ++i)
        ds->appendRow({QStringLiteral("0001"), QStringLiteral("Mesmo"), QDate(2026, 1, 1), 1.0, 1.0});
    // The template binds its band to the dataset named "Dados", the same listing layout with five
    // columns.
    Report r(parseTemplate(kExportListing, QStringLiteral("listagem.json")));
    r.bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r.prepare();
    ASSERT_GE(p.pageCount(), 2);
    const SheetGrid g = buildSheetGrid(p);
    int details = 0;
    for (const GridRow &row : g.rows)
        if (!row.repeated && row.cells[1].text == u"Mesmo")
            ++details;
    EXPECT_EQ(details, 100);
}

TEST(Exports, LibreOfficeReadsTablesBack)
{
    KAVIM_REQUIRE_TOOL(!kavim::test::libreOfficeProgram().isEmpty(),
                       "LibreOffice (soffice): scripts/setup installs it");
    ScratchDir dir;
    const PreparedReport &p = listing();
    QStringList sheets, docs;
    // The order matters: sheets receives xlsx, ods, xml and html in that order, and sheets[0] to
    // sheets[3] below rely on it.
    for (const char *f : {"xlsx", "ods", "xml", "html", "rtf", "odt"}) {
        const QString format = QString::fromLatin1(f);
        const QString path = dir.file(QStringLiteral("listagem_%1.%1").arg(format));
        QString error;
        ASSERT_TRUE(exportReport(p, format, path, &error)) << f << ": " << error.toStdString();
        (format == u"rtf" || format == u"odt" ? docs : sheets) << path;
    }
    const QString profile = dir.file(QStringLiteral("profile"));
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    // Values as stored, not as shown: numbers come back as numbers.
    const QString csv = QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,true,false,false");
    QString why;
    // xlsx and ods convert with no import filter named, while the xml and html files each need an
    // explicit import filter for LibreOffice to open them as spreadsheets.
    const QStringList nonHtml = {sheets[0], sheets[1]};
    ASSERT_TRUE(kavim::test::libreOfficeConvert(profile, nonHtml, csv, out, QString(), &why)) << why.toStdString();
    ASSERT_TRUE(
        kavim::test::libreOfficeConvert(profile, {sheets[2]}, csv, out, QStringLiteral("MS Excel 2003 XML"), &why))
        << why.toStdString();
    ASSERT_TRUE(
        kavim::test::libreOfficeConvert(profile, {sheets[3]}, csv, out, QStringLiteral("HTML (StarCalc)"), &why))
        << why.toStdString();
    ASSERT_TRUE(
        kavim::test::libreOfficeConvert(profile, docs, QStringLiteral("txt:Text (encoded):UTF8"), out, QString(), &why))
        << why.toStdString();

    for (const char *f : {"xlsx", "ods", "xml", "html"}) {
        SCOPED_TRACE(f);
        // LibreOffice names each output after its input, so listagem_xlsx.xlsx becomes
        // listagem_xlsx.csv in `out`.
        const auto rows = readCsv(QStringLiteral("%1/listagem_%2.csv").arg(out, QString::fromLatin1(f)));
        ASSERT_FALSE(rows.empty()) << "no CSV from " << f << ": " << why.toStdString();
        // The HTML sheet keeps every page's header rows, so its captions appear once per page; the
        // other sheets carry them once.
        const bool pagesKept = QByteArray(f) == "html";
        // Rows sampled: the first, two in between and the last.
        for (int i : {1, 7, 64, kRows}) {
            const QStringList *r = findRow(rows, listingName(i));
            ASSERT_TRUE(r) << "row of " << listingName(i).toStdString();
            // Cells are located relative to the name cell: the code sits just before it, the date
            // right after it, then the value at +2 and the price at +3.
            const qsizetype at = r->indexOf(listingName(i));
            ASSERT_GE(at, 1);
            // Guarantees that at + 3 exists before the value and price are read.
            ASSERT_GE(r->size(), at + 4);
            EXPECT_EQ(r->at(at - 1), listingCode(i)) << "the code keeps its leading zeros";
            EXPECT_DOUBLE_EQ(r->at(at + 2).toDouble(), listingValue(i)) << r->join(u'|').toStdString();
            EXPECT_DOUBLE_EQ(r->at(at + 3).toDouble(), listingPrice(i)) << r->join(u'|').toStdString();
        }
        EXPECT_EQ(countRowsWith(rows, QStringLiteral("Código")), pagesKept ? p.pageCount() : 1) << "column captions";
    }
    for (const char *f : {"rtf", "odt"}) {
        SCOPED_TRACE(f);
        QFile txt(QStringLiteral("%1/listagem_%2.txt").arg(out, QString::fromLatin1(f)));
        ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << why.toStdString();
        // After trimming and dropping blank lines, the checks below expect the code, name, date
        // and value cells on consecutive lines.
        QStringList lines = QString::fromUtf8(txt.readAll()).split(u'\n');
        for (QString &l : lines)
            l = l.trimmed();
        lines.removeAll(QString());
        EXPECT_TRUE(lines.contains(QStringLiteral("Recapadora D'Ávila Ltda")));
        for (int i : {1, 64, kRows}) {
            const qsizetype at = lines.indexOf(listingName(i));
            ASSERT_GE(at, 1) << listingName(i).toStdString();
            EXPECT_EQ(lines.at(at - 1), listingCode(i));
            EXPECT_EQ(lines.at(at + 1), listingDate(i).toString(QStringLiteral("dd/MM/yyyy")));
            // The value prints in Brazilian Portuguese with two decimals: 1234.5 reads "1.234,50".
            EXPECT_EQ(lines.at(at + 2),
                      QLocale(QLocale::Portuguese, QLocale::Brazil).toString(listingValue(i), 'f', 2));
        }
        // Text documents keep every printed page, so the caption row appears once per page.
        EXPECT_EQ(lines.count(QStringLiteral("Código")), p.pageCount()) << "pages kept as printed";
    }
}

// The OpenDocument format requires `mimetype` as the zip's first entry, stored uncompressed, so
// the type can be read at a fixed offset.
TEST(Exports, OpenDocumentZipStartsWithStoredMimetype)
{
    ScratchDir dir;
    for (const auto &[format, mime] : {std::pair{"ods", "application/vnd.oasis.opendocument.spreadsheet"},
                                       std::pair{"odt", "application/vnd.oasis.opendocument.text"}}) {
        const QString path = dir.file(QStringLiteral("r.") + QLatin1String(format));
        ASSERT_TRUE(exportReport(listing(), QLatin1String(format), path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(200);
        ASSERT_TRUE(head.startsWith("PK\x03\x04"));
        // Reads a little-endian 16-bit field of the zip local file header.
        const auto u16 = [&](int at) { return quint8(head[at]) | (quint8(head[at + 1]) << 8); };
        // Offset 8 of the local header holds the compression method; 0 means stored.
        EXPECT_EQ(u16(8), 0) << "stored, not compressed";
        // Offsets 26 and 28 hold the name and extra-field lengths; the name starts at offset 30
        // and the stored data follows the extra field.
        const int nameLen = u16(26), extraLen = u16(28);
        EXPECT_EQ(head.mid(30, nameLen), QByteArray("mimetype"));
        EXPECT_EQ(head.mid(30 + nameLen + extraLen, int(strlen(mime))), QByteArray(mime));
    }
}

TEST(Exports, PageImagesLoadInQt)
{
    ScratchDir dir;
    const PreparedReport &p = listing();
    // The reference and the checked file both use page index 1, so the same page is compared.
    const QImage reference = renderPageImage(p, 1, kImageDpi);
    for (const char *f : {"png", "bmp", "jpeg", "tiff", "gif"}) {
        SCOPED_TRACE(f);
        const QString path = dir.file(QStringLiteral("pagina.") + QLatin1String(f));
        QString error;
        ASSERT_TRUE(exportReport(p, QLatin1String(f), path, &error)) << error.toStdString();
        const QStringList files = imageFileNames(path, p.pageCount());
        ASSERT_EQ(files.size(), p.pageCount());
        for (const QString &file : files)
            ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        QImageReader reader(files[1]);
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(img.size(), reference.size());
        // The page's texts are there: dark pixels where the reference has them.
        int dark = 0, matching = 0;
        // Sampling every third pixel in both directions keeps the loop short while still covering
        // the text strokes.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                if (qGray(reference.pixel(x, y)) < 100) {
                    ++dark;
                    // A looser threshold in the export (160 against 100) lets lossy formats such
                    // as jpeg still count a text pixel as present.
                    matching += qGray(img.pixel(x, y)) < 160 ? 1 : 0;
                }
        ASSERT_GT(dark, 100);
        // At least 80% of the reference's dark samples must be dark in the export: 500 dark
        // samples need more than 400 matches.
        EXPECT_GT(matching, dark * 8 / 10);
    }
    // The first page keeps the given name and later pages gain a _N suffix before the extension.
    EXPECT_EQ(
        imageFileNames(QStringLiteral("/x/rel.png"), 3),
        (QStringList{QStringLiteral("/x/rel.png"), QStringLiteral("/x/rel_2.png"), QStringLiteral("/x/rel_3.png")}));
}

TEST(Exports, FailedExportReportsAndKeepsTheOldFile)
{
    ScratchDir dir;
    const PreparedReport &p = listing();
    for (const QString &f : formatIds()) {
        SCOPED_TRACE(f.toStdString());
        QString error;
        // The folder `falta` does not exist inside the scratch directory, so every format must
        // fail and report why.
        EXPECT_FALSE(exportReport(p, f, dir.file(QStringLiteral("falta/r.") + f), &error));
        EXPECT_FALSE(error.isEmpty());
        // A report without pages writes nothing over an existing file.
        const QString existing = dir.file(QStringLiteral("existente.") + f);
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("antigo");
        }
        // A report with no pages must fail without touching the existing file or leaving a `.part`
        // file beside it.
        EXPECT_FALSE(exportReport(PreparedReport(), f, existing, &error));
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("antigo"));
        EXPECT_FALSE(QFile::exists(existing + QStringLiteral(".part")));
    }
}

TEST(Exports, EveryBatchFormatIsOffered)
{
    const QStringList formats = exportFormats();
    // Each id that batch runs may ask for must be in the offered list, `fp` included.
    for (const char *f :
         {"pdf", "txt", "csv", "html", "xlsx", "xml", "rtf", "ods", "odt", "png", "jpeg", "bmp", "tiff", "gif", "fp"})
        EXPECT_TRUE(formats.contains(QLatin1String(f))) << f;
}

TEST(Exports, HtmlCarriesPicturesAsPng)
{
    const QByteArray json = R"({"report": "frxLogo", "datasets": [],
      "pages": [{"name": "Page1", "margins": 10, "bands": [
        {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 80, "objects": [
          {"type": "picture", "name": "Logo", "rect": [0, 0, 120, 60], "picture": "logo"},
          {"type": "text", "name": "Titulo", "rect": [130, 0, 400, 20], "text": "Tabela de Preços"}]}]}]})";
    Report r(parseTemplate(json, QStringLiteral("logo.json")));
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(QColor(200, 30, 30));
    r.setPicture(QStringLiteral("logo"), logo);
    const PreparedReport p = r.prepare();
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("r.html"));
    QString error;
    ASSERT_TRUE(exportReport(p, QStringLiteral("html"), path, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("Tabela de Preços")));
    const qsizetype at = html.indexOf(QStringLiteral("data:image/png;base64,"));
    ASSERT_GE(at, 0);
    // 22 is the length of the "data:image/png;base64," prefix.
    const qsizetype start = at + 22;
    // The base64 payload runs to the closing quote of the attribute that holds it.
    const QByteArray png = QByteArray::fromBase64(html.mid(start, html.indexOf(u'"', start) - start).toLatin1());
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_EQ(back.size(), logo.size());
    // A fill color read back unchanged at (5, 5) shows that the picture went through PNG without
    // loss.
    EXPECT_EQ(back.pixelColor(5, 5), QColor(200, 30, 30));
}

// Every report page starts a page of the RTF document in an office suite too (not only in
// Word): in LibreOffice's print of it, each report page's title heads a page of its own.
TEST(Exports, RtfPageBreaksHonouredByLibreOffice)
{
    KAVIM_REQUIRE_TOOL(!kavim::test::libreOfficeProgram().isEmpty() &&
                           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                       "LibreOffice (soffice) and pdftotext (poppler-utils)");
    ScratchDir dir;
    const PreparedReport &p = listing();
    // The check below expects exactly three printed pages, one per office page.
    ASSERT_EQ(p.pageCount(), 3);
    const QString rtf = dir.file(QStringLiteral("paginas.rtf"));
    QString why;
    ASSERT_TRUE(exportReport(p, QStringLiteral("rtf"), rtf, &why)) << why.toStdString();
    ASSERT_TRUE(kavim::test::libreOfficeConvert(dir.file(QStringLiteral("perfil")), {rtf}, QStringLiteral("pdf"),
                                                dir.file(QStringLiteral("pdf")), QString(), &why))
        << why.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {dir.file(QStringLiteral("pdf/paginas.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    // One office page per report page, each holding that page's title: no page lost to a
    // dropped break, no blank page from a break that did not fit under a full table.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast(); // pdftotext ends the last page with a form feed
    ASSERT_EQ(pages.size(), p.pageCount());
    for (const QString &page : pages)
        EXPECT_EQ(page.count(QStringLiteral("Listagem de Clientes")), 1) << page.left(200).toStdString();
}
