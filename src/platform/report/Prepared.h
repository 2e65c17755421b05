#pragma once
// A prepared report: pages of positioned primitives (texts with a resolved style, lines,
// rectangles, pictures, bar codes), compact in memory (shared styles, one text pool).
// Every output reads it: preview, printing, PDF and images paint it; text and CSV rebuild a
// grid from the positioned texts. It can be saved to a file and opened again.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavim::report {

struct PStyle {
    QString family;          // the resolved (installed) font family
    float size = 10;         // points
    quint8 fontFlags = 0;    // 1 bold, 2 italic, 4 underline; dot-matrix 8 condensed, 16 wide
    quint8 frameSides = 0;   // Side bits
    quint8 frameStyle = 0;   // LineStyle
    quint8 hAlign = 0;       // 0 left, 1 right, 2 center, 3 justify
    quint8 vAlign = 0;       // 0 top, 1 center, 2 bottom
    quint8 wordWrap = 1;
    quint8 brush = 1;        // Qt::BrushStyle of the fill
    quint16 rotation = 0;
    float frameWidth = 1;
    QRgb fontColor = 0xff000000;
    QRgb fill = 0;           // alpha 0 = no fill
    QRgb frameColor = 0xff000000;
    bool operator==(const PStyle &o) const;
};

enum class PKind : quint8 { Text, Rect, RoundRect, Ellipse, Line, Picture, Barcode };

namespace PFlag { enum : quint8 { NotPrintable = 1, Arrow = 2, ShowText = 4, GroupHeader = 8 }; }

// 32 bytes. Text: style, text (offset/length in the pool). Line: x,y = start, w,h = delta.
// Picture: `offset` = picture index. Barcode: text = data, style = font and rotation.
struct PItem {
    PKind kind = PKind::Text;
    quint8 flags = 0;
    quint16 reserved = 0;
    float x = 0, y = 0, w = 0, h = 0;
    quint32 style = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

struct PPage {
    float width = 0, height = 0;   // units of 96 per inch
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

// A group whose details the preview can collapse and expand.
struct PDrillGroup {
    int id = 0;          // the group's number in the run
    int page = 0;
    float x = 0, y = 0, w = 0, h = 0; // the header's area, where a click toggles it
    bool collapsed = false;
};

class PreparedReport {
public:
    std::vector<PStyle> styles;
    QString pool;                         // every text, back to back
    std::vector<PPage> pages;
    std::vector<POutline> outline;
    std::vector<PDrillGroup> drillGroups;
    std::vector<QImage> pictures;
    QStringList warnings;                 // font substitutions and the like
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

    // All texts of a page in reading order (top to bottom, left to right).
    QStringList pageTexts(int page) const;

private:
    std::vector<std::pair<size_t, quint32>> m_styleHashes;
};

} // namespace kavim::report
