// Pictures, bar codes and cell backgrounds in the spreadsheet and document exports: a zebra
// listing with a logo and a bar code in its page header. The pictures travel as PNG files
// (read back from the zips and the RTF), the zebra rows keep their background when
// LibreOffice reads the files back.

#include "ListingFixture.h"

#include "TestSupport.h"
#include "platform/report/ClientDataset.h"
#include "platform/report/Export.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/report/exporters/Exporters.h"
#include "platform/report/exporters/ItemPictures.h"
#include "platform/report/exporters/SheetGrid.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <zlib.h>

#include <gtest/gtest.h>

#include <map>

using namespace kavim::report;
using namespace kavim::report::exporters;
using kavim::test::ScratchDir;

namespace {

// Zebra spans the whole data band beneath the other text boxes and is filled only on even lines.
// Preco has a fill of its own. Faixa fills the header line in grey, and Qtd overlaps Faixa's right
// part on that same line.
const char *kZebraListing = R"({"report": "frxZebra", "datasets": ["Dados"],
  "pages": [{"name": "Page1", "margins": 10, "bands": [
    {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 82, "objects": [
      {"type": "picture", "name": "Logo", "rect": [0, 0, 120, 60], "picture": "LOGO"},
      {"type": "text", "name": "Titulo", "rect": [130, 4, 380, 20], "text": "Relatório de Borracha",
       "font": {"family": "Arial", "size": 12, "bold": true}},
      {"type": "barcode", "name": "Etiqueta", "rect": [530, 0, 188, 56], "expression": "'00123456'"},
      {"type": "text", "name": "Faixa", "rect": [0, 62, 718, 16], "text": "Tipos em uso", "fill": "#d9d9d9"},
      {"type": "text", "name": "Qtd", "rect": [490, 62, 228, 16], "text": "Página [Page#]", "align": "right"}]},
    {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 16, "dataset": "Dados", "objects": [
      {"type": "text", "name": "Zebra", "rect": [0, 0, 718, 16], "text": "",
       "highlight": {"condition": "<line> mod 2 = 0", "fill": "#e6eef7"}},
      {"type": "text", "name": "Cod", "rect": [0, 0, 70, 16], "field": "Dados.\"COD\""},
      {"type": "text", "name": "Nome", "rect": [70, 0, 330, 16], "field": "Dados.\"NOME\"",
       "font": {"family": "Arial", "size": 10, "bold": true, "color": "#204080"}},
      {"type": "text", "name": "Obs", "rect": [400, 0, 90, 16], "field": "Dados.\"OBS\""},
      {"type": "text", "name": "Preco", "rect": [490, 0, 228, 16], "field": "Dados.\"PRECO\"", "format": "%2.2m",
       "align": "right", "fill": "#fff2cc"}]}]}]})";

// ARGB forms of the template's #e6eef7 and #fff2cc fills, compared both against grid fill entries
// and against decoded pixels.
constexpr QRgb kZebra = 0xffe6eef7, kPriceFill = 0xfffff2cc;
const QColor kLogo(200, 30, 30);

QString rowName(int i)
{
    return QStringLiteral("Borracha %1").arg(i);
}

PreparedReport zebraListing(int rows)
{
    ClientDataset ds;
    ds.addColumn(QStringLiteral("COD"), QMetaType::QString);
    ds.addColumn(QStringLiteral("NOME"), QMetaType::QString);
    ds.addColumn(QStringLiteral("OBS"), QMetaType::QString);
    ds.addColumn(QStringLiteral("PRECO"), QMetaType::Double);
    for (int i = 1; i <= rows; ++i) // the remark is empty on every third row: an empty cell of the zebra row
        ds.appendRow({QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), rowName(i),
                      i % 3 ? QStringLiteral("ok") : QString(), 10.5 * i});
    // ds lives on this stack frame and r receives a raw pointer to it, so prepare() has to run
    // before the function returns.
    Report r(parseTemplate(kZebraListing, QStringLiteral("zebra.json")));
    r.bindDataset(QStringLiteral("Dados"), &ds);
    // A flat-coloured logo can be told apart from the bar code by its centre pixel alone.
    QImage logo(60, 30, QImage::Format_RGB32);
    logo.fill(kLogo);
    r.setPicture(QStringLiteral("LOGO"), logo);
    return r.prepare();
}

const PreparedReport &zebra()
{
    // A function-local static, built on the first call and reused by every test that only reads
    // it.
    static const PreparedReport p = zebraListing(90); // two pages
    return p;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of a zip file (stored or deflated), by name, read through its central directory.
std::map<QString, QByteArray> unzip(const QByteArray &zip)
{
    std::map<QString, QByteArray> out;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    // Finds the end-of-central-directory record, which is 22 bytes without a comment. Its entry
    // count sits at offset 10 and the central directory's start offset at offset 16.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return out;
    qsizetype at = u32(end + 16);
    // Walks the central directory while each 46-byte fixed header fits in the buffer and carries
    // the central header signature. A malformed entry stops the walk instead of reading past the
    // end.
    for (int n = u16(end + 10); n > 0 && at + 46 <= zip.size() && u32(at) == 0x02014b50; --n) {
        // Reads the central header fields: the method at offset 10, the compressed and
        // uncompressed sizes at 20 and 24, the name, extra and comment lengths at 28 to 32, and
        // the local header offset at 42.
        const quint16 method = u16(at + 10), nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        const quint32 csize = u32(at + 20), usize = u32(at + 24), local = u32(at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        // The data starts after the 30-byte local header plus that header's own name and extra
        // lengths, which can differ from the central ones. For example, a local header at 0 with
        // an 8-byte name and no extra puts the data at 38.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        QByteArray bytes = zip.mid(data, csize);
        // Method 8 is raw deflate, so negative window bits skip the zlib header. The entry is
        // inflated in one Z_FINISH call into a buffer of the recorded uncompressed size, and it
        // comes back empty unless the stream ends cleanly. Any other method keeps its bytes as
        // stored.
        if (method == 8) {
            QByteArray plain(qsizetype(usize), Qt::Uninitialized);
            z_stream z = {};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef *>(bytes.data());
            z.avail_in = uInt(bytes.size());
            z.next_out = reinterpret_cast<Bytef *>(plain.data());
            z.avail_out = uInt(plain.size());
            const int rc = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            bytes = rc == Z_STREAM_END ? plain : QByteArray();
        }
        out[name] = bytes;
        // Moves to the next central entry: the 46 fixed bytes plus the three variable lengths.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

// The PNG pictures of an export, in file order (repeats included).
QList<QByteArray> picturesOf(const QString &format, const QByteArray &file)
{
    QList<QByteArray> pngs;
    if (format == u"rtf") {
        // Each RTF picture group marked pngblip has its control words on one line, followed by hex
        // digits spread over lines. The newlines are removed before the hex is decoded.
        static const QRegularExpression pict(QStringLiteral("\\{\\\\pict\\\\pngblip[^\\n]*\\n([0-9a-f\\n]+)\\}"));
        for (const auto &m : pict.globalMatch(QString::fromLatin1(file)))
            pngs << QByteArray::fromHex(m.captured(1).remove(u'\n').toLatin1());
        return pngs;
    }
    // For zip formats the std::map yields entries sorted by name, and each stored file appears
    // once.
    for (const auto &[name, bytes] : unzip(file))
        if (name.endsWith(u".png"))
            pngs << bytes;
    return pngs;
}

QString zbarDecode(const QString &png)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), png});
    // The output is read whatever the exit status, so a process that fails to start yields an
    // empty string and the comparison fails.
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(SheetGrid, ZebraBoxesFillTheCellsOfTheirRow)
{
    const PreparedReport &p = zebra();
    ASSERT_GE(p.pageCount(), 2);
    const SheetGrid g = buildSheetGrid(p);
    ASSERT_EQ(g.columnCount(), 4) << "code, name, remark, price";
    int checked = 0;
    for (const GridRow &r : g.rows) {
        // Only detail rows have a name starting with "Borracha ". mid(9) drops that prefix, so
        // "Borracha 42" gives 42.
        if (!r.cells[1].text.startsWith(u"Borracha "))
            continue;
        const int i = r.cells[1].text.mid(9).toInt();
        SCOPED_TRACE(i);
        ++checked;
        // Even lines expect the zebra colour. Odd lines expect the fill entry whose value is 0,
        // the one a cell without background points to.
        const QRgb zebraOrNone = i % 2 == 0 ? kZebra : 0;
        for (int c : {0, 1, 2})
            EXPECT_EQ(g.fills[r.cells[size_t(c)].fill], zebraOrNone) << "column " << c;
        // Rows 3, 6, 9 and so on have an empty remark, so that cell is Empty. On rows 6, 12 and so
        // on it still carries the zebra fill.
        EXPECT_EQ(r.cells[2].kind, i % 3 ? GridCell::Text : GridCell::Empty);
        EXPECT_EQ(g.fills[r.cells[3].fill], kPriceFill) << "the text box's own fill wins";
    }
    EXPECT_EQ(checked, 90);
    // The title row lies outside every filled box; the band's filled box shows behind the
    // whole row, the text printed over it included.
    for (const GridCell &cell : g.rows[0].cells)
        EXPECT_EQ(cell.fill, 0);
    // Faixa and Qtd print on one line, so the grey fill reaches every cell of that row, the page
    // counter's cell included.
    ASSERT_EQ(g.rows[1].cells[0].text, QStringLiteral("Tipos em uso"));
    for (const GridCell &cell : g.rows[1].cells)
        EXPECT_EQ(g.fills[cell.fill], 0xffd9d9d9u);
}

TEST(Exports, PicturesAndBarCodesTravelAsPng)
{
    const PreparedReport &p = zebra();
    ScratchDir dir;
    // Without zbarimg only the scan step is skipped. The tool requirement is raised at the very
    // end, after every other check has run.
    const bool zbar = !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
    // Distinct pictures in the file: spreadsheets hold the page header's logo and bar code once,
    // text documents repeat them on every page.
    struct Case {
        const char *format;
        int pictures;
    };
    for (const Case &c :
         {Case{"xlsx", 2}, Case{"ods", 2}, Case{"odt", 2 * p.pageCount()}, Case{"rtf", 2 * p.pageCount()}}) {
        const QString format = QLatin1String(c.format);
        SCOPED_TRACE(c.format);
        const QString path = dir.file(QStringLiteral("zebra.") + format);
        QString error;
        ASSERT_TRUE(exportReport(p, format, path, &error)) << error.toStdString();
        const QByteArray file = readAll(path);
        const QList<QByteArray> pngs = picturesOf(format, file);
        if (format == u"rtf") {
            ASSERT_EQ(pngs.size(), c.pictures);
        } else {
            ASSERT_EQ(pngs.size(), 2) << "one file per distinct picture";
            const auto entries = unzip(file);
            QString placed;
            if (format == u"xlsx") {
                placed = QString::fromUtf8(entries.at(QStringLiteral("xl/drawings/drawing1.xml")));
                EXPECT_EQ(placed.count(QStringLiteral("<xdr:pic>")), c.pictures);
                // The logo at the sheet's top left, 120 x 60 pixels (9525 EMU each).
                static const QRegularExpression logoAt(
                    QStringLiteral("<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</"
                                   "xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
                                   ".*?<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\""));
                const auto m = logoAt.match(placed);
                ASSERT_TRUE(m.hasMatch()) << placed.toStdString();
                // An EMU is 9525 per pixel at 96 dpi, so 120 px is 1143000 EMU. The tolerance of
                // one pixel absorbs rounding.
                EXPECT_NEAR(m.captured(1).toDouble(), 120 * 9525, 9525);
                EXPECT_NEAR(m.captured(2).toDouble(), 60 * 9525, 9525);
            } else {
                placed = QString::fromUtf8(entries.at(QStringLiteral("content.xml")));
                EXPECT_EQ(placed.count(QStringLiteral("<draw:frame ")), c.pictures);
                // 1.25 in by 0.625 in is the logo's 120 x 60 rect at 96 pixels per inch.
                EXPECT_TRUE(placed.contains(QStringLiteral("svg:width=\"1.2500in\" svg:height=\"0.6250in\"")));
                const QString manifest = QString::fromUtf8(entries.at(QStringLiteral("META-INF/manifest.xml")));
                for (const char *name : {"Pictures/imagem1.png", "Pictures/imagem2.png"})
                    EXPECT_TRUE(manifest.contains(QLatin1String(name)) && placed.contains(QLatin1String(name))) << name;
            }
        }
        // The logo keeps its colour; the bar code still scans.
        QImage logo, bars;
        ASSERT_TRUE(logo.loadFromData(pngs[0], "PNG"));
        ASSERT_TRUE(bars.loadFromData(pngs[1], "PNG"));
        // The two PNGs can arrive in either order, so the logo is recognised by its centre colour
        // and swapped into place if needed.
        if (logo.pixelColor(logo.width() / 2, logo.height() / 2) != kLogo)
            std::swap(logo, bars);
        EXPECT_EQ(logo.pixelColor(logo.width() / 2, logo.height() / 2), kLogo);
        // The logo is stored at kItemPictureDpi, so its width is the 120 px on-page width scaled
        // from 96 dpi to that resolution.
        EXPECT_NEAR(logo.width(), 120 * kItemPictureDpi / 96, 1);
        if (zbar) {
            const QString png = dir.file(QStringLiteral("barras_%1.png").arg(format));
            ASSERT_TRUE(bars.save(png));
            EXPECT_EQ(zbarDecode(png), QStringLiteral("CODE-128:00123456"));
        }
    }
    // SpreadsheetML has no pictures: the export holds the texts and nothing else.
    const QString xml = dir.file(QStringLiteral("zebra.xml"));
    ASSERT_TRUE(exportReport(p, QStringLiteral("xml"), xml));
    EXPECT_TRUE(readAll(xml).contains("Relatório de Borracha"));
    KAVIM_REQUIRE_TOOL(zbar, "zbarimg (zbar-tools), which reads the bar codes back");
}

TEST(Exports, ZebraRowsKeepTheirBackgroundInLibreOffice)
{
    KAVIM_REQUIRE_TOOL(!kavim::test::libreOfficeProgram().isEmpty(),
                       "LibreOffice (soffice): scripts/setup installs it");
    // Twelve rows keep the LibreOffice conversions short while still giving six even and six odd
    // lines.
    const PreparedReport p = zebraListing(12);
    ScratchDir dir;
    const QString profile = dir.file(QStringLiteral("profile"));
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    struct Case {
        const char *format;
        const char *filter;
    };
    for (const Case &c :
         {Case{"xlsx", ""}, Case{"ods", ""}, Case{"xml", "MS Excel 2003 XML"}, Case{"html", "HTML (StarCalc)"}}) {
        SCOPED_TRACE(c.format);
        const QString path = dir.file(QStringLiteral("zebra_%1.%1").arg(QLatin1String(c.format)));
        ASSERT_TRUE(exportReport(p, QLatin1String(c.format), path));
        QString why;
        // Every format is converted to LibreOffice's HTML, so fills and fonts are compared in the
        // same markup. The xml and html inputs name their import filter explicitly.
        ASSERT_TRUE(kavim::test::libreOfficeConvert(profile, {path}, QStringLiteral("html:HTML (StarCalc)"), out,
                                                    QLatin1String(c.filter), &why))
            << why.toStdString();
        const QString html =
            QString::fromUtf8(readAll(QStringLiteral("%1/zebra_%2.html").arg(out, QLatin1String(c.format)))).toLower();
        ASSERT_FALSE(html.isEmpty()) << why.toStdString();
        // The table row of each listing row, as LibreOffice writes it back.
        for (int i = 1; i <= 12; ++i) {
            SCOPED_TRACE(i);
            // Appending '<' makes the match end at a cell's end, so "borracha 1" does not match
            // inside "borracha 12".
            const qsizetype at = html.indexOf(rowName(i).toLower() + u'<');
            ASSERT_GE(at, 0);
            // Cuts the table row from the last <tr before the name to the next </tr> after it.
            const qsizetype from = html.lastIndexOf(QStringLiteral("<tr"), at),
                            to = html.indexOf(QStringLiteral("</tr>"), at);
            const QString row = html.mid(from, to - from);
            // An even line needs at least three zebra-coloured cells (code, name and remark), and
            // an odd line must have fewer. The price cell keeps its own fill either way.
            EXPECT_EQ(row.count(QStringLiteral("#e6eef7")) >= 3, i % 2 == 0) << row.toStdString();
            EXPECT_TRUE(row.contains(QStringLiteral("#fff2cc"))) << row.toStdString();
            if (QByteArray(c.format) != "html") { // a page's style sheet is not read as a table
                EXPECT_TRUE(row.contains(QStringLiteral("#204080"))) << "font colour";
                EXPECT_TRUE(row.contains(QStringLiteral("<b>"))) << "bold";
            }
        }
    }
}

// A GIF page keeps the exact colours of its fills (zebra rows, a filled caption band, a filled
// price cell) and its white paper: its palette comes from the page.
TEST(Exports, GifPagesKeepTheirFills)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("zebra.gif"));
    QString error;
    ASSERT_TRUE(exportReport(zebra(), QStringLiteral("gif"), path, &error)) << error.toStdString();
    // Conversion to RGB32 makes palette entries read back as plain RGB pixels, so they can be
    // compared with the fill constants.
    const QImage page = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    std::map<QRgb, int> area;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ++area[page.pixel(x, y)];
    // Each colour must cover more than 500 pixels, so a fill that was blended or quantised into a
    // nearby colour fails.
    for (const QRgb fill : {kZebra, kPriceFill, QRgb(0xffd9d9d9), QRgb(0xffffffff)})
        EXPECT_GT(area[fill], 500) << std::hex << fill;
}

// Spreadsheets print as the report does: the columns on the paper's width, every row as
// high as printed, and only the column captions repeated at the top of each printed page
// (not the title, the company or the page counter "Página: 1/3").
TEST(Exports, SpreadsheetsPrintOnThePaperWidthWithTheCaptionsAsTitles)
{
    const PreparedReport p = kavim::test::prepareListing(130); // three pages
    ScratchDir dir;
    QString error;
    ASSERT_TRUE(exportReport(p, QStringLiteral("xlsx"), dir.file(QStringLiteral("r.xlsx")), &error))
        << error.toStdString();
    ASSERT_TRUE(exportReport(p, QStringLiteral("ods"), dir.file(QStringLiteral("r.ods")), &error))
        << error.toStdString();
    auto xlsx = unzip(readAll(dir.file(QStringLiteral("r.xlsx"))));
    const QString sheet = QString::fromUtf8(xlsx["xl/worksheets/sheet1.xml"]);
    EXPECT_TRUE(sheet.contains(QStringLiteral("fitToPage=\"1\""))) << "fit to the page";
    EXPECT_TRUE(sheet.contains(QStringLiteral("fitToHeight=\"0\""))) << "on the width only";
    // Every row element carries customHeight, so no row falls back to the spreadsheet's default
    // height.
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), sheet.count(QStringLiteral(" customHeight=\"1\"")));
    // Rows: the title, the company and page counter, the captions (row 3), the details.
    const QString workbook = QString::fromUtf8(xlsx["xl/workbook.xml"]);
    EXPECT_TRUE(workbook.contains(QStringLiteral("_xlnm.Print_Titles")));
    // Only row 3, the captions, repeats; the title row and the company row above it do not.
    EXPECT_TRUE(workbook.contains(QStringLiteral("!$3:$3"))) << workbook.toStdString();

    auto ods = unzip(readAll(dir.file(QStringLiteral("r.ods"))));
    const QString content = QString::fromUtf8(ods["content.xml"]);
    // Only the header-rows block is inspected, so the title and page counter printed elsewhere in
    // the sheet do not count.
    const qsizetype from = content.indexOf(QStringLiteral("<table:table-header-rows>"));
    const qsizetype to = content.indexOf(QStringLiteral("</table:table-header-rows>"));
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    const QString titles = content.mid(from, to - from);
    EXPECT_TRUE(titles.contains(QStringLiteral(">Código<"))) << titles.toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("Listagem de Clientes")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Página")));
    EXPECT_FALSE(content.contains(QStringLiteral("<table:table-row table:style-name=\"ro1\">")))
        << "rows as high as printed, not of the office suite's height";
    // scale-to-X="1" fits the sheet's width on one page, the ODS counterpart of fitToPage with
    // fitToHeight 0.
    EXPECT_TRUE(QString::fromUtf8(ods["styles.xml"]).contains(QStringLiteral("style:scale-to-X=\"1\"")));
}
