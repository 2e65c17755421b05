// OpenDocument spreadsheet (ODS) and text (ODT), zipped with zlib: the "mimetype" entry
// first and stored uncompressed, then the manifest, content and styles (deflated).
//
// Pictures and bar codes: PNG pictures in Pictures/ of the zip. ODS: anchored to the first
// cell of their row, at their place. ODT: in a row of their own above the texts they precede.
//
// ODS: one table, typed cells (float, currency, percentage, date) with number styles, the
// column captions of the first page's header as the table's header rows (repeated on every
// printed page), rows as high as printed, the columns scaled to the paper's width, a page
// break where a report page began; repeated page headers and footers left out.
// ODT: every report page as a table of its own, on a page of its own, headers and footers
// included, as printed.

#include "ExportCommon.h"
#include "Exporters.h"
#include "ItemPictures.h"
#include "platform/report/Template.h"

#include <QDateTime>
#include <QtEndian>

#include <zlib.h>

#include <limits>
#include <unordered_map>

namespace kavim::report::exporters {

using namespace detail;

namespace {

// Report units are 96 per inch, written with four decimals; for example, 144 units gives
// "1.5000in".
QString inches(float units)
{
    return QString::number(units / 96.0, 'f', 4) + QStringLiteral("in");
}

QString borderSpec(const PStyle &s)
{
    const QString style = cssLineStyle(s);
    // Double frames get a fixed 2.25 pt. Other frames use frameWidth times 0.75 with a 0.5 pt
    // floor, so width 2 gives 1.50pt and width 0 gives 0.50pt.
    const double pt = s.frameStyle == quint8(LineStyle::Double) ? 2.25 : std::max(0.5, s.frameWidth * 0.75);
    return QStringLiteral("%1pt %2 %3").arg(pt, 0, 'f', 2).arg(style, hexColor(s.frameColor));
}

QString cellBorders(const PStyle &s)
{
    // Only the sides set in frameSides get a border attribute; with none set, the string is empty.
    QString out;
    if (s.frameSides & Side::Left)
        out += QStringLiteral(" fo:border-left=\"%1\"").arg(borderSpec(s));
    if (s.frameSides & Side::Top)
        out += QStringLiteral(" fo:border-top=\"%1\"").arg(borderSpec(s));
    if (s.frameSides & Side::Right)
        out += QStringLiteral(" fo:border-right=\"%1\"").arg(borderSpec(s));
    if (s.frameSides & Side::Bottom)
        out += QStringLiteral(" fo:border-bottom=\"%1\"").arg(borderSpec(s));
    return out;
}

QString textProps(const PStyle &s)
{
    // The family written here is the same documentFontFamily name that fontDecls declares, so
    // style:font-name refers to a declared font face.
    const QString family = xml(documentFontFamily(s.family));
    QString out =
        QStringLiteral(
            "<style:text-properties style:font-name=\"%1\" fo:font-family=\"%1\" fo:font-size=\"%2pt\" fo:color=\"%3\"")
            .arg(family)
            .arg(double(s.size))
            .arg(hexColor(s.fontColor));
    // fontFlags bits: 1 is bold, 2 italic, 4 underline; other bits are ignored.
    if (s.fontFlags & 1)
        out += QStringLiteral(" fo:font-weight=\"bold\"");
    if (s.fontFlags & 2)
        out += QStringLiteral(" fo:font-style=\"italic\"");
    if (s.fontFlags & 4)
        out += QStringLiteral(" style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
                              "style:text-underline-color=\"font-color\"");
    return out + QStringLiteral("/>");
}

QString textAlign(const PStyle &s)
{
    // hAlign is masked to two bits, so every value maps to one entry: 0 start, 1 end, 2 center, 3
    // justify.
    static const char *a[] = {"start", "end", "center", "justify"};
    return QLatin1String(a[s.hAlign & 3]);
}

QString verticalAlign(const PStyle &s)
{
    // vAlign 1 is middle, 2 is bottom, and any other value is top.
    return s.vAlign == 1 ? QStringLiteral("middle") : s.vAlign == 2 ? QStringLiteral("bottom") : QStringLiteral("top");
}

// Paragraphs of a cell: one per line of the text.
void appendParagraphs(QString &out, const QString &text, const QString &paraStyle)
{
    // Each line becomes its own text:p; an empty text splits into one empty string and still
    // writes one empty paragraph.
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        out += paraStyle.isEmpty() ? QStringLiteral("<text:p>")
                                   : QStringLiteral("<text:p text:style-name=\"%1\">").arg(paraStyle);
        // Runs of spaces keep their width.
        int spaces = 0;
        for (QChar c : line) {
            if (c == u' ') {
                ++spaces;
                continue;
            }
            // A run of n spaces becomes one literal space plus text:s with count n-1, because ODF
            // readers collapse repeated spaces. For example, three spaces give ' ' and <text:s
            // text:c="2"/>. A run is written only when a later character follows it, so spaces at
            // the end of a line are not written.
            if (spaces) {
                out += u' ';
                if (spaces > 1)
                    out += QStringLiteral("<text:s text:c=\"%1\"/>").arg(spaces - 1);
                spaces = 0;
            }
            // Each remaining character is escaped by appendXml one QChar at a time.
            appendXml(out, QStringView(&c, 1));
        }
        out += QStringLiteral("</text:p>");
    }
}

// Every namespace prefix used by the content, styles and meta documents, placed on each of their
// root elements, with ODF version 1.2.
const char *kNamespaces = " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                          " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
                          " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                          " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
                          " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
                          " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
                          " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
                          " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
                          " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                          " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
                          " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                          " office:version=\"1.2\"";

QString fontDecls(const PreparedReport &report)
{
    // Distinct font families in first-use order, each declared once; the same list goes into both
    // content.xml and styles.xml.
    QStringList families;
    for (const PStyle &s : report.styles) {
        const QString f = documentFontFamily(s.family);
        if (!families.contains(f))
            families << f;
    }
    QString out = QStringLiteral("<office:font-face-decls>");
    for (const QString &f : families)
        out += QStringLiteral("<style:font-face style:name=\"%1\" svg:font-family=\"'%1'\"/>").arg(xml(f));
    return out + QStringLiteral("</office:font-face-decls>");
}

QString stylesXml(const PreparedReport &report, bool text)
{
    // Page size and orientation come from the first page only, and the 10 mm margins are fixed.
    // Callers must ensure the report has at least one page, which both exporters check before
    // building.
    const PPage &pg = report.pages[0];
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles") +
                  QLatin1String(kNamespaces) + u'>';
    out += fontDecls(report);
    // The default style family depends on the document: paragraphs for text, table cells for a
    // spreadsheet.
    out += QStringLiteral("<office:styles><style:default-style style:family=\"%1\">"
                          "<style:text-properties style:font-name=\"Arial\" fo:font-family=\"Arial\" "
                          "fo:font-size=\"10pt\" fo:language=\"pt\" fo:country=\"BR\"/>"
                          "</style:default-style></office:styles>")
               .arg(text ? QStringLiteral("paragraph") : QStringLiteral("table-cell"));
    // One page layout, pm1, used by the master page Default, which the table style ta1 in
    // content.xml names.
    out += QStringLiteral(
               "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
               "fo:page-width=\"%1mm\" fo:page-height=\"%2mm\" style:print-orientation=\"%3\" "
               "fo:margin-top=\"10mm\" fo:margin-bottom=\"10mm\" fo:margin-left=\"10mm\" fo:margin-right=\"10mm\"%4/>"
               "</style:page-layout></office:automatic-styles>")
               .arg(double(pg.widthMm))
               .arg(double(pg.heightMm))
               .arg(pg.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
               // A sheet prints its columns on the paper's width, on as many pages as needed.
               .arg(text ? QString() : QStringLiteral(" style:scale-to-X=\"1\" style:scale-to-Y=\"0\""));
    out += QStringLiteral("<office:master-styles><style:master-page style:name=\"Default\" "
                          "style:page-layout-name=\"pm1\"/></office:master-styles>");
    return out + QStringLiteral("</office:document-styles>\n");
}

QString pictureName(int png)
{
    // Names are 1-based, so PNG index 0 is Pictures/imagem1.png. The manifest, the zip entries and
    // the frames all build names here, so they always agree.
    return QStringLiteral("Pictures/imagem%1.png").arg(png + 1);
}

// A picture's frame: anchored to a cell at (x, y) from its corner, or as a character of a paragraph.
QString pictureFrame(const ItemPicture &pic, bool asCharacter, float x = 0, float y = 0)
{
    // The frame's size is the item's size on the page. Frames anchored to a cell get z-index 1,
    // while as-char frames flow with the paragraph text at z-index 0.
    QString out =
        QStringLiteral("<draw:frame draw:name=\"Imagem%1\" draw:z-index=\"%2\" svg:width=\"%3\" svg:height=\"%4\"")
            .arg(pic.png + 1)
            .arg(asCharacter ? 0 : 1)
            .arg(inches(pic.item->w), inches(pic.item->h));
    if (asCharacter)
        out += QStringLiteral(" text:anchor-type=\"as-char\"");
    else
        out += QStringLiteral(" svg:x=\"%1\" svg:y=\"%2\"").arg(inches(x), inches(y));
    return out + QStringLiteral("><draw:image xlink:href=\"%1\" xlink:type=\"simple\" xlink:show=\"embed\" "
                                "xlink:actuate=\"onLoad\"/></draw:frame>")
                     .arg(pictureName(pic.png));
}

QString manifestXml(const QString &mime, const ItemPictures &pictures)
{
    QString entries;
    // Every PNG stored in the zip gets its own manifest entry, in the same index order as writeZip
    // adds them.
    for (size_t i = 0; i < pictures.pngs.size(); ++i)
        entries += QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"image/png\"/>")
                       .arg(pictureName(int(i)));
    // The root entry repeats the same media type that is stored in the mimetype entry.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
               "manifest:version=\"1.2\">"
               "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"%1\"/>"
               "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
               "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
               "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>%2"
               "</manifest:manifest>\n")
        .arg(mime, entries);
}

QString metaXml(const PreparedReport &report)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta") +
           QLatin1String(kNamespaces) +
           QStringLiteral("><office:meta><meta:generator>KavimRel</meta:generator><dc:title>%1</dc:title>"
                          "<meta:creation-date>%2</meta:creation-date></office:meta></office:document-meta>\n")
               .arg(xml(report.title), QDateTime::currentDateTime().toString(Qt::ISODate));
}

// A zip archive built in memory: entries stored or deflated, no extra fields.
class ZipBuilder {
public:
    // Packs the current local time into the zip's DOS date and time fields, shared by all entries.
    // Years before 1980 are clamped to 1980. Seconds are stored halved, so 14:30:59 is stored as
    // (14<<11)|(30<<5)|29 and reads back as 14:30:58.
    ZipBuilder()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        m_date = quint16(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
        m_time = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    }

    // Appends one local header with its data, and records what finish needs for the central
    // directory. It returns false only when deflate fails, and earlier entries are kept.
    bool add(const QByteArray &name, const QByteArray &data, bool store)
    {
        Entry e;
        e.name = name;
        e.usize = quint32(data.size());
        // The CRC covers the uncompressed data for both stored and deflated entries.
        e.crc =
            quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        QByteArray payload;
        if (store) {
            payload = data;
        } else {
            z_stream z = {};
            // Negative window bits produce raw deflate with no zlib header or trailer, the form
            // that zip method 8 expects.
            if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            // deflateBound gives an upper bound for one-shot output, so a single Z_FINISH call
            // should finish the stream; any result other than Z_STREAM_END fails the entry.
            payload.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef *>(payload.data());
            z.avail_out = uInt(payload.size());
            const int rc = deflate(&z, Z_FINISH);
            payload.resize(qsizetype(z.total_out));
            deflateEnd(&z);
            if (rc != Z_STREAM_END)
                return false;
            e.method = 8;
        }
        e.csize = quint32(payload.size());
        // Offset of this entry's local header, which the central directory record points back to.
        e.offset = quint32(m_out.size());
        // Local file header: signature, version 20, flags, method, time, date, CRC, both sizes,
        // name length and a zero extra-field length, followed by the name and the data.
        put32(0x04034b50);
        put16(20);
        put16(0x0800); // names in UTF-8
        put16(e.method);
        put16(m_time);
        put16(m_date);
        put32(e.crc);
        put32(e.csize);
        put32(e.usize);
        put16(quint16(name.size()));
        put16(0);
        m_out += name;
        m_out += payload;
        m_entries.push_back(e);
        return true;
    }

    // Writes one central directory record per entry in add order, then the end record with the
    // entry count, the directory's size and its start. Call it once, after the last add; a second
    // call would append another directory.
    QByteArray finish()
    {
        const quint32 cdStart = quint32(m_out.size());
        for (const Entry &e : m_entries) {
            put32(0x02014b50);
            put16(0x0314); // made by: unix, 2.0
            put16(20);
            put16(0x0800);
            put16(e.method);
            put16(m_time);
            put16(m_date);
            put32(e.crc);
            put32(e.csize);
            put32(e.usize);
            put16(quint16(e.name.size()));
            put16(0);
            put16(0);
            put16(0);
            put16(0);
            // External attributes: Unix mode 0100644 (regular file, rw-r--r--) in the high 16
            // bits, matching the Unix host given in "made by".
            put32(0100644u << 16);
            put32(e.offset);
            m_out += e.name;
        }
        const quint32 cdSize = quint32(m_out.size()) - cdStart;
        put32(0x06054b50);
        put16(0);
        put16(0);
        // Entry counts are 16-bit: the count on this disk and the total count.
        put16(quint16(m_entries.size()));
        put16(quint16(m_entries.size()));
        put32(cdSize);
        put32(cdStart);
        put16(0);
        return m_out;
    }

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0, csize = 0, usize = 0, offset = 0;
        quint16 method = 0;
    };
    void put16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_out.append(b, 2);
    }
    void put32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    QByteArray m_out;
    std::vector<Entry> m_entries;
    quint16 m_date = 0, m_time = 0;
};

bool writeZip(const QString &path, const QString &mime, const QByteArray &content, const QByteArray &styles,
              const QByteArray &meta, const ItemPictures &pictures, QString *error)
{
    ZipBuilder zip;
    // Entry order matters: mimetype goes first and uncompressed, as OpenDocument requires, so its
    // media type sits at a fixed place at the start of the file.
    bool ok = zip.add("mimetype", mime.toLatin1(), true) &&
              zip.add("META-INF/manifest.xml", manifestXml(mime, pictures).toUtf8(), false) &&
              zip.add("content.xml", content, false) && zip.add("styles.xml", styles, false) &&
              zip.add("meta.xml", meta, false);
    for (size_t i = 0; ok && i < pictures.pngs.size(); ++i)
        ok = zip.add(pictureName(int(i)).toUtf8(), pictures.pngs[i], true); // PNG is compressed already
    if (!ok)
        return setError(error, QStringLiteral("%1: erro ao compactar o arquivo").arg(path));
    // The whole archive is built in memory and written in one call.
    return writeWhole(path, zip.finish(), error);
}

// Number styles (data styles) of a spreadsheet cell.
QString dataStyle(const QString &name, const GridCell &cell)
{
    // Dates always show as day/month/year with long fields.
    if (cell.kind == GridCell::Date)
        return QStringLiteral("<number:date-style style:name=\"%1\"><number:day "
                              "number:style=\"long\"/><number:text>/</number:text>"
                              "<number:month number:style=\"long\"/><number:text>/</number:text><number:year "
                              "number:style=\"long\"/>"
                              "</number:date-style>")
            .arg(name);
    const NumberShape &sh = cell.shape;
    // Numbers keep exactly sh.decimals places and at least one integer digit. Grouping is on for
    // thousands or currency, so a currency value is grouped even when thousands is off.
    const QString number =
        QStringLiteral("<number:number number:decimal-places=\"%1\" number:min-decimal-places=\"%1\" "
                       "number:min-integer-digits=\"1\"%2/>")
            .arg(sh.decimals)
            .arg(sh.thousands || sh.currency ? QStringLiteral(" number:grouping=\"true\"") : QString());
    if (sh.currency)
        return QStringLiteral("<number:currency-style style:name=\"%1\"><number:currency-symbol number:language=\"pt\" "
                              "number:country=\"BR\">R$</number:currency-symbol>"
                              "<number:text> </number:text>%2</number:currency-style>")
            .arg(name, number);
    if (sh.percent)
        return QStringLiteral("<number:percentage-style "
                              "style:name=\"%1\">%2<number:text>%</number:text></number:percentage-style>")
            .arg(name, number);
    return QStringLiteral("<number:number-style style:name=\"%1\">%2</number:number-style>").arg(name, number);
}

} // namespace

// Builds the sheet grid once, then writes column styles, cell styles as they are first used, row
// styles by height, and the table body in grid order, leaving out repeated header and footer rows.
// Pictures are placed by anchorInSheet, and their rows are made taller through pictureRowHeights.
bool exportOds(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const SheetGrid grid = buildSheetGrid(report);
    LookNumbers ids;
    QString autoStyles;
    // One column style per grid column, co1 to coN, each holding that column's width in inches.
    for (int c = 0; c < grid.columnCount(); ++c)
        autoStyles +=
            QStringLiteral(
                "<style:style style:name=\"co%1\" style:family=\"table-column\"><style:table-column-properties "
                "style:column-width=\"%2\"/></style:style>")
                .arg(c + 1)
                .arg(inches(slotWidth(grid, c)));
    // ro1 and ro2 are fixed styles with optimal height, ro2 adding a page break before the row;
    // rows that need a fixed height get ro3 and up from rowStyle.
    autoStyles += QStringLiteral(
        "<style:style style:name=\"ro1\" style:family=\"table-row\"><style:table-row-properties "
        "style:use-optimal-row-height=\"true\"/></style:style>"
        "<style:style style:name=\"ro2\" style:family=\"table-row\"><style:table-row-properties "
        "fo:break-before=\"page\" style:use-optimal-row-height=\"true\"/></style:style>"
        "<style:style style:name=\"ta1\" style:family=\"table\" "
        "style:master-page-name=\"Default\"><style:table-properties table:display=\"true\"/></style:style>");
    // Cells with the same look key share one ce style. ids.number returns the known id or a new
    // one, and only a new id appends its style, plus any data style, to autoStyles.
    auto styleName = [&](const GridCell &cell) {
        const quint64 key = lookKey(cell);
        const auto [id, isNew] = ids.number(key);
        if (!isNew)
            return id;
        const QRgb fill = cellFill(grid, cell);
        const QString background =
            qAlpha(fill) ? QStringLiteral(" fo:background-color=\"%1\"").arg(hexColor(fill)) : QString();
        // The body asks for a style for an empty cell only when it has a fill, so such a style
        // holds just the background.
        if (cell.kind == GridCell::Empty) { // a background only
            autoStyles += QStringLiteral("<style:style style:name=\"ce%1\" "
                                         "style:family=\"table-cell\"><style:table-cell-properties%2/></style:style>")
                              .arg(id)
                              .arg(background);
            return id;
        }
        const PStyle &s = report.styles[cell.style];
        QString dataName;
        // Numbers and dates get a data style named N<id>, so the cell shows the report's format
        // while keeping its raw value.
        if (cell.kind == GridCell::Number || cell.kind == GridCell::Date) {
            dataName = QStringLiteral("N%1").arg(id);
            autoStyles += dataStyle(dataName, cell);
        }
        autoStyles +=
            QStringLiteral("<style:style style:name=\"ce%1\" style:family=\"table-cell\"%2>")
                .arg(id)
                .arg(dataName.isEmpty() ? QString() : QStringLiteral(" style:data-style-name=\"%1\"").arg(dataName));
        autoStyles += QStringLiteral("<style:table-cell-properties style:vertical-align=\"%1\"%2%3%4/>")
                          .arg(verticalAlign(s))
                          .arg(background)
                          .arg(cellBorders(s))
                          .arg(cell.text.contains(u'\n') ? QStringLiteral(" fo:wrap-option=\"wrap\"") : QString());
        autoStyles += QStringLiteral("<style:paragraph-properties fo:text-align=\"%1\"/>").arg(textAlign(s));
        autoStyles += textProps(s) + QStringLiteral("</style:style>");
        return id;
    };

    const ItemPictures pictures = collectItemPictures(report);
    const std::vector<SheetAnchor> anchors = anchorInSheet(grid, pictures);
    const std::vector<float> roomForPictures = pictureRowHeights(grid, pictures, anchors);
    std::unordered_map<quint64, QString> rowStyles; // (height in 1/100 in, page break) -> style
    auto rowStyle = [&](float height, bool pageBreak) -> QString {
        if (height <= 0)
            return pageBreak ? QStringLiteral("ro2") : QStringLiteral("ro1");
        // The key packs the height in hundredths of an inch above one page-break bit, so rows of
        // equal height share a style. For example, 48 units is 0.5 in, giving 50; with a break the
        // key is (50<<1)|1 = 101. Names start at ro3, after the fixed ro1 and ro2.
        const quint64 key = (quint64(qRound(height / 96.0 * 100)) << 1) | (pageBreak ? 1 : 0);
        auto it = rowStyles.find(key);
        if (it != rowStyles.end())
            return it->second;
        const QString name = QStringLiteral("ro%1").arg(rowStyles.size() + 3);
        autoStyles +=
            QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-row\"><style:table-row-properties%2 "
                           "style:row-height=\"%3\" style:use-optimal-row-height=\"false\"/></style:style>")
                .arg(name, pageBreak ? QStringLiteral(" fo:break-before=\"page\"") : QString(), inches(height));
        rowStyles.emplace(key, name);
        return name;
    };
    // Frames in the first cell of their row, placed from that cell's corner.
    std::unordered_map<int, QString> framesAt;
    // Horizontal offsets are measured from the first column's left edge, and a picture further
    // left is clamped to 0.
    const float left0 = grid.columnCount() ? grid.columnLeft[0] : 0;
    for (size_t k = 0; k < anchors.size(); ++k) {
        const SheetAnchor &a = anchors[k];
        // Frames for the same row are joined into one string; row -1 collects those with no
        // written row above them.
        if (!a.skip)
            framesAt[a.row] +=
                pictureFrame(pictures.items[k], false, std::max(0.0f, pictures.items[k].item->x - left0), a.dy);
    }

    QString body;
    body.reserve(int(grid.rows.size()) * 200);
    body += QStringLiteral("<table:table table:name=\"Relatório\" table:style-name=\"ta1\">");
    // Pictures with no row before them go into table:shapes, anchored to the table itself.
    if (auto top = framesAt.find(-1); top != framesAt.end())
        body += QStringLiteral("<table:shapes>") + top->second + QStringLiteral("</table:shapes>");
    for (int c = 0; c < grid.columnCount(); ++c)
        body += QStringLiteral("<table:table-column table:style-name=\"co%1\"/>").arg(c + 1);
    int written = 0;
    bool pendingBreak = false;
    for (size_t gridRow = 0; gridRow < grid.rows.size(); ++gridRow) {
        const GridRow &r = grid.rows[gridRow];
        // A break is noted at the first row of each later page, even when that row is a skipped
        // repeated header, and is applied to the next row actually written.
        if (r.pageStart && r.page > 0)
            pendingBreak = true;
        if (r.repeated)
            continue;
        const auto frames = framesAt.find(int(gridRow));
        const QString *rowFrames = frames == framesAt.end() ? nullptr : &frames->second;
        // The caption rows are the last captionRows of the first headerRows rows written. They are
        // wrapped in table-header-rows so they repeat on each printed page. For example,
        // headerRows 3 and captionRows 1 open the group before the third written row.
        const int captionsFrom = grid.headerRows - grid.captionRows;
        if (grid.captionRows > 0 && written == captionsFrom)
            body += QStringLiteral("<table:table-header-rows>");
        body += QStringLiteral("<table:table-row table:style-name=\"%1\">")
                    .arg(rowStyle(std::max(r.height, roomForPictures[gridRow]), pendingBreak && written > 0));
        pendingBreak = false;
        int emptyRun = 0;
        // Consecutive unfilled empty cells are collapsed into one cell with
        // number-columns-repeated.
        auto flushEmpty = [&] {
            if (emptyRun == 1)
                body += QStringLiteral("<table:table-cell/>");
            else if (emptyRun > 1)
                body += QStringLiteral("<table:table-cell table:number-columns-repeated=\"%1\"/>").arg(emptyRun);
            emptyRun = 0;
        };
        for (const GridCell &cell : r.cells) {
            // The first cell carries the row's frames, so it is written even when empty.
            const bool first = &cell == &r.cells.front();
            // Cells hidden under a span from their left are written as covered cells, which keeps
            // later cells in their columns.
            if (cell.covered) {
                flushEmpty();
                body += QStringLiteral("<table:covered-table-cell/>");
                continue;
            }
            if (cell.kind == GridCell::Empty && cell.fill == 0 && !(first && rowFrames)) {
                ++emptyRun;
                continue;
            }
            flushEmpty();
            if (cell.kind == GridCell::Empty) {
                body += QStringLiteral("<table:table-cell");
                if (cell.fill)
                    body += QStringLiteral(" table:style-name=\"ce%1\"").arg(styleName(cell));
                if (first && rowFrames)
                    body += u'>' + *rowFrames + QStringLiteral("</table:table-cell>");
                else
                    body += QStringLiteral("/>");
                continue;
            }
            body += QStringLiteral("<table:table-cell table:style-name=\"ce%1\"").arg(styleName(cell));
            if (cell.span > 1)
                body += QStringLiteral(" table:number-columns-spanned=\"%1\" table:number-rows-spanned=\"1\"")
                            .arg(cell.span);
            if (cell.kind == GridCell::Number) {
                if (cell.shape.currency)
                    body += QStringLiteral(" office:value-type=\"currency\" office:currency=\"BRL\"");
                else if (cell.shape.percent)
                    body += QStringLiteral(" office:value-type=\"percentage\"");
                else
                    body += QStringLiteral(" office:value-type=\"float\"");
                // Fifteen significant digits, enough to keep the stored value of a double as
                // written.
                body += QStringLiteral(" office:value=\"%1\"").arg(cell.number, 0, 'g', 15);
            } else if (cell.kind == GridCell::Date) {
                // The date is written as an ISO date next to its value type.
                body +=
                    QStringLiteral(" office:value-type=\"date\" office:date-value=\"%1\"").arg(isoDate(cell.number));
            } else {
                body += QStringLiteral(" office:value-type=\"string\"");
            }
            body += u'>';
            if (first && rowFrames)
                body += *rowFrames;
            appendParagraphs(body, cell.text, QString());
            body += QStringLiteral("</table:table-cell>");
        }
        emptyRun = 0; // trailing empty cells need not be written
        body += QStringLiteral("</table:table-row>");
        ++written;
        // Closes the header group right after the last header row is written.
        if (grid.captionRows > 0 && written == grid.headerRows)
            body += QStringLiteral("</table:table-header-rows>");
    }
    // When the grid ends inside the header rows, the group is closed here so the element is still
    // closed.
    if (grid.captionRows > 0 && written > grid.headerRows - grid.captionRows && written < grid.headerRows)
        body += QStringLiteral("</table:table-header-rows>");
    body += QStringLiteral("</table:table>");

    QString content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content") +
                      QLatin1String(kNamespaces) + u'>';
    content += fontDecls(report);
    content += QStringLiteral("<office:automatic-styles>") + autoStyles + QStringLiteral("</office:automatic-styles>");
    content += QStringLiteral("<office:body><office:spreadsheet>") + body +
               QStringLiteral("</office:spreadsheet></office:body></office:document-content>\n");
    // The spreadsheet's styles.xml carries the page layout that scales the columns to the paper's
    // width.
    return writeZip(path, QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), content.toUtf8(),
                    stylesXml(report, false).toUtf8(), metaXml(report).toUtf8(), pictures, error);
}

// Writes each report page as a table of its own, with a page break from ta2 before every page
// after the first, headers and footers included. pictureRows places pictures as rows of their own
// between the text rows.
bool exportOdt(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pageCount() == 0)
        return setError(error, QStringLiteral("O relatório não tem páginas"));
    const SheetGrid grid = buildSheetGrid(report);
    LookNumbers ids;
    float tableWidth = 0;
    QString autoStyles;
    for (int c = 0; c < grid.columnCount(); ++c) {
        // The table width is the sum of the column widths and is used by both table styles.
        tableWidth += slotWidth(grid, c);
        autoStyles +=
            QStringLiteral(
                "<style:style style:name=\"co%1\" style:family=\"table-column\"><style:table-column-properties "
                "style:column-width=\"%2\"/></style:style>")
                .arg(c + 1)
                .arg(inches(slotWidth(grid, c)));
    }
    // ce0 and P0 style the empty filler cells: no border and a 4 pt paragraph, so an empty row
    // stays low.
    autoStyles +=
        QStringLiteral("<style:style style:name=\"ta1\" style:family=\"table\" "
                       "style:master-page-name=\"Default\"><style:table-properties style:width=\"%1\" "
                       "table:align=\"left\"/></style:style>"
                       "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
                       "style:width=\"%1\" table:align=\"left\" fo:break-before=\"page\"/></style:style>"
                       "<style:style style:name=\"ce0\" style:family=\"table-cell\"><style:table-cell-properties "
                       "fo:padding=\"0.02in\" fo:border=\"none\"/></style:style>"
                       "<style:style style:name=\"P0\" style:family=\"paragraph\"><style:text-properties "
                       "fo:font-size=\"4pt\"/></style:style>")
            .arg(inches(tableWidth));
    auto styleId = [&](const GridCell &cell) {
        // A text document shows the text as printed: the look is the style and the background.
        const quint64 key =
            (quint64(cell.fill) << 33) | (cell.kind == GridCell::Empty ? 1ull << 32 : quint64(cell.style));
        const auto [id, isNew] = ids.number(key);
        if (!isNew)
            return id;
        const QRgb fill = cellFill(grid, cell);
        const QString background =
            qAlpha(fill) ? QStringLiteral(" fo:background-color=\"%1\"").arg(hexColor(fill)) : QString();
        if (cell.kind == GridCell::Empty) {
            autoStyles +=
                QStringLiteral(
                    "<style:style style:name=\"ce%1\" style:family=\"table-cell\"><style:table-cell-properties "
                    "fo:padding=\"0.02in\" fo:border=\"none\"%2/></style:style>")
                    .arg(id)
                    .arg(background);
            return id;
        }
        const PStyle &s = report.styles[cell.style];
        autoStyles +=
            QStringLiteral("<style:style style:name=\"ce%1\" style:family=\"table-cell\"><style:table-cell-properties "
                           "fo:padding=\"0.02in\" style:vertical-align=\"%2\"%3%4/></style:style>")
                .arg(id)
                .arg(verticalAlign(s))
                .arg(background)
                .arg(s.frameSides ? cellBorders(s) : QStringLiteral(" fo:border=\"none\""));
        autoStyles += QStringLiteral("<style:style style:name=\"P%1\" "
                                     "style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"%2\" "
                                     "fo:margin-top=\"0in\" fo:margin-bottom=\"0in\"/>%3</style:style>")
                          .arg(id)
                          .arg(textAlign(s), textProps(s));
        return id;
    };

    // Pictures in rows of their own, above the first row of texts that starts below their top;
    // pictures side by side share a row, each from the column it starts in.
    const ItemPictures pictures = collectItemPictures(report);
    // Index of the next picture to place. Pictures are used in collected order, page by page from
    // top to bottom, so each is written once.
    size_t nextPicture = 0;
    QString body;
    body.reserve(int(grid.rows.size()) * 200);
    const int ncol = grid.columnCount();
    // Writes the pictures of `page` whose top lies above beforeY. Pictures whose tops are within 2
    // units of the row's first picture share one row, each in the cell of the column where it
    // starts. For example, tops 100 and 101.5 share a row, and a top of 103 starts the next row.
    auto pictureRows = [&](int page, float beforeY) {
        while (nextPicture < pictures.items.size() && pictures.items[nextPicture].page == page &&
               pictures.items[nextPicture].item->y < beforeY) {
            const float top = pictures.items[nextPicture].item->y;
            // At least one cell, even for a grid with no columns, matching the single column that
            // startTable writes in that case.
            std::vector<QString> cells(size_t(std::max(1, ncol)));
            std::vector<bool> used(cells.size(), false);
            while (nextPicture < pictures.items.size() && pictures.items[nextPicture].page == page &&
                   pictures.items[nextPicture].item->y < std::min(beforeY, top + 2)) {
                const ItemPicture &pic = pictures.items[nextPicture++];
                // The column is clamped to the last cell, so a picture to the right of every
                // column still lands in the row.
                const size_t c = size_t(std::min(columnAt(grid, pic.item->x), int(cells.size()) - 1));
                cells[c] += pictureFrame(pic, true);
                used[c] = true;
            }
            body += QStringLiteral("<table:table-row>");
            // A cell holding pictures spans the unused cells to its right, which are written as
            // covered cells; unused cells before it are small empty fillers.
            for (size_t c = 0; c < cells.size();) {
                if (!used[c]) {
                    body += QStringLiteral(
                        "<table:table-cell table:style-name=\"ce0\" office:value-type=\"string\"><text:p "
                        "text:style-name=\"P0\"/></table:table-cell>");
                    ++c;
                    continue;
                }
                size_t end = c + 1;
                while (end < cells.size() && !used[end])
                    ++end;
                body += QStringLiteral("<table:table-cell table:style-name=\"ce0\" office:value-type=\"string\"");
                if (end - c > 1)
                    body += QStringLiteral(" table:number-columns-spanned=\"%1\"").arg(end - c);
                body += QStringLiteral("><text:p>") + cells[c] + QStringLiteral("</text:p></table:table-cell>");
                for (size_t k = c + 1; k < end; ++k)
                    body += QStringLiteral("<table:covered-table-cell/>");
                c = end;
            }
            body += QStringLiteral("</table:table-row>");
        }
    };
    int page = -1;
    // Page 0 uses ta1, which names the master page; later pages use ta2, which adds a page break
    // before the table.
    auto startTable = [&](int p) {
        body += QStringLiteral("<table:table table:name=\"Pagina%1\" table:style-name=\"%2\">")
                    .arg(p + 1)
                    .arg(p > 0 ? u"ta2" : u"ta1");
        for (int c = 0; c < std::max(1, ncol); ++c)
            body += QStringLiteral("<table:table-column table:style-name=\"co%1\"/>").arg(c + 1);
    };
    // Ends the current page and writes the pages before `next` that hold pictures only.
    auto endPagesBefore = [&](int next) {
        // Writes the current page's remaining pictures first, since 1e9 lies below any row, and
        // then closes its table.
        if (page >= 0) {
            pictureRows(page, 1e9f);
            body += QStringLiteral("</table:table>");
        }
        // Pages that hold pictures but no grid rows get a table of just their pictures, so those
        // pictures are still written.
        while (nextPicture < pictures.items.size() && pictures.items[nextPicture].page < next) {
            page = pictures.items[nextPicture].page;
            startTable(page);
            pictureRows(page, 1e9f);
            body += QStringLiteral("</table:table>");
        }
    };
    for (const GridRow &r : grid.rows) {
        if (r.page != page) {
            endPagesBefore(r.page);
            page = r.page;
            startTable(page);
        }
        // Pictures whose top lies above this row's top, with half a unit of slack, go before the
        // row.
        pictureRows(page, r.top + 0.5f);
        body += QStringLiteral("<table:table-row>");
        for (const GridCell &cell : r.cells) {
            if (cell.covered) {
                body += QStringLiteral("<table:covered-table-cell/>");
                continue;
            }
            if (cell.kind == GridCell::Empty) {
                body +=
                    QStringLiteral("<table:table-cell table:style-name=\"ce%1\" office:value-type=\"string\"><text:p "
                                   "text:style-name=\"P0\"/></table:table-cell>")
                        .arg(cell.fill ? styleId(cell) : 0);
                continue;
            }
            const int id = styleId(cell);
            body += QStringLiteral("<table:table-cell table:style-name=\"ce%1\" office:value-type=\"string\"").arg(id);
            if (cell.span > 1)
                body += QStringLiteral(" table:number-columns-spanned=\"%1\"").arg(cell.span);
            body += u'>';
            appendParagraphs(body, cell.text, QStringLiteral("P%1").arg(id));
            body += QStringLiteral("</table:table-cell>");
        }
        body += QStringLiteral("</table:table-row>");
    }
    // The largest int ends the last page and writes every remaining page that holds only pictures.
    endPagesBefore(std::numeric_limits<int>::max());

    QString content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content") +
                      QLatin1String(kNamespaces) + u'>';
    content += fontDecls(report);
    content += QStringLiteral("<office:automatic-styles>") + autoStyles + QStringLiteral("</office:automatic-styles>");
    content += QStringLiteral("<office:body><office:text>") + body +
               QStringLiteral("</office:text></office:body></office:document-content>\n");
    return writeZip(path, QStringLiteral("application/vnd.oasis.opendocument.text"), content.toUtf8(),
                    stylesXml(report, true).toUtf8(), metaXml(report).toUtf8(), pictures, error);
}

} // namespace kavim::report::exporters
