#pragma once
// A prepared report: pages of positioned primitives (texts with a resolved style, lines,
// rectangles, pictures, bar codes, vector drawings such as charts), compact in memory (shared styles, one text pool).
// Every output reads it: preview, printing, PDF and images paint it; text and CSV rebuild a
// grid from the positioned texts. It can be saved to a file and opened again.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavim::report {

struct PStyle {
    QString family;        // the resolved (installed) font family
    float size = 10;       // points
    quint8 fontFlags = 0;  // 1 bold, 2 italic, 4 underline; dot-matrix 8 condensed, 16 wide
    quint8 frameSides = 0; // Side bits
    quint8 frameStyle = 0; // LineStyle
    quint8 hAlign = 0;     // 0 left, 1 right, 2 center, 3 justify
    quint8 vAlign = 0;     // 0 top, 1 center, 2 bottom
    quint8 wordWrap = 1;
    quint8 brush = 1; // Qt::BrushStyle of the fill
    quint16 rotation = 0;
    float frameWidth = 1;
    QRgb fontColor = 0xff000000;
    QRgb fill = 0; // alpha 0 = no fill
    QRgb frameColor = 0xff000000;
    bool operator==(const PStyle &o) const;
};

enum class PKind : quint8 { Text, Rect, RoundRect, Ellipse, Line, Picture, Barcode, Chart };

// PageBand: the item belongs to a page header, page footer or column footer (not to the flow).
namespace PFlag {
enum : quint8 { NotPrintable = 1, Arrow = 2, ShowText = 4, GroupHeader = 8, PageBand = 16 };
}

// 32 bytes. Text: style, text (offset/length in the pool). Line: x,y = start, w,h = delta.
// Picture: `offset` = picture index. Barcode: text = data, style = font and rotation.
// Chart: `offset` = index of its vector drawing.
struct PItem {
    PKind kind = PKind::Text;
    quint8 flags = 0;
    quint16 reserved = 0;
    float x = 0, y = 0, w = 0, h = 0;
    quint32 style = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

// One element of a vector drawing, in units relative to the drawing item's top left corner:
// a shape (a path, filled and/or outlined) or a text in a box (font and colour from a style).
struct PDrawItem {
    QPainterPath path; // empty for a text
    QRgb fill = 0;     // alpha 0 = no fill
    QRgb pen = 0;      // alpha 0 = no outline
    float penWidth = 1;
    QRectF rect; // a text's box
    QString text;
    quint32 style = 0;    // a text's style
    quint16 align = 0;    // Qt::Alignment of a text in its box
    quint16 rotation = 0; // 0, or 90 (a text read upwards)
};

struct PDrawing {
    std::vector<PDrawItem> items;
};

struct PPage {
    float width = 0, height = 0; // units of 96 per inch
    float widthMm = 210, heightMm = 297;
    bool landscape = false;
    std::vector<PItem> items;
};

struct POutline {
    QString text;
    int level = 0;
    int page = 0;
    float y = 0;
};

// A group whose details the preview can collapse and expand (one entry per printed header,
// reprinted headers included).
struct PDrillGroup {
    int id = 0; // the group's number in the run
    int page = 0;
    float x = 0, y = 0, w = 0, h = 0; // the header's area, where a click toggles it
    bool collapsed = false;           // collapsed when prepared: its details were not laid out
    int parent = 0;                   // the enclosing drill-down group, 0 = none
};

// A run of items of one page that are details of a drill-down group (its rows and the headers
// and footers of its inner groups): items [first, end) within the band area top..bottom.
struct PDrillSpan {
    int group = 0;
    int page = 0;
    quint32 first = 0, end = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
};

class PreparedReport {
public:
    std::vector<PStyle> styles;
    QString pool; // every text, back to back
    std::vector<PPage> pages;
    std::vector<POutline> outline;
    std::vector<PDrillGroup> drillGroups;
    std::vector<PDrillSpan> drillSpans;
    std::vector<QImage> pictures;
    std::vector<PDrawing> drawings; // vector drawings (charts)
    QStringList warnings;           // font substitutions and the like
    QString title;
    bool showPrintDialog = true;
    QString printer;
    // A dot-matrix report: character-cell pages printed as raw printer commands, the
    // printer initialisation string first.
    bool dotMatrix = false;
    QByteArray printerInit;

    QStringView text(const PItem &item) const { return QStringView(pool).mid(item.offset, item.length); }
    int pageCount() const { return static_cast<int>(pages.size()); }

    // Adds a style (shared when equal) and returns its index.
    quint32 addStyle(const PStyle &style);
    // Appends a text to the pool.
    void addText(PItem &item, QStringView text);

    // Bytes held by the prepared report (items, styles, pool, pictures).
    size_t memoryBytes() const;
    // Trims spare capacity once preparation is over.
    void squeeze();

    // The prepared-report file ("fp"): a versioned binary format.
    bool save(const QString &path, QString *error = nullptr) const;
    bool load(const QString &path, QString *error = nullptr);

    // Whether the drill-down group's details are in the report (it was expanded when prepared),
    // so that it can be collapsed and expanded without the data.
    bool hasDetails(int group) const;
    // The report with the details of the given drill-down groups (and of the groups inside
    // them) hidden: the items below close the gap on each page, pages left without any item of
    // the flow are dropped; the headers and footers of those groups stay.
    PreparedReport withCollapsedGroups(const QSet<int> &groups) const;

    // All texts of a page in reading order (top to bottom, left to right).
    QStringList pageTexts(int page) const;

private:
    std::vector<std::pair<size_t, quint32>> m_styleHashes;
};

} // namespace kavim::report
