#pragma once
// The template model: pages of bands of objects, template datasets by user name, report
// variables and options. Loaded from a JSON file (see templates/README.md) by loadTemplate,
// which validates the file and names the file and object at fault.
// Positions and sizes are in screen units of 96 per inch; paper sizes and margins in mm.

#include "Expression.h"

#include <QColor>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kavim::report {

class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

enum class BandType {
    ReportTitle,
    PageHeader,
    Header,
    GroupHeader,
    MasterData,
    GroupFooter,
    Footer,
    ColumnFooter,
    PageFooter,
    ReportSummary
};
enum class LineStyle : quint8 { Solid, Dash, Dot, DashDot, DashDotDot, Double };
enum class StretchMode : quint8 { None, Text, Max };

namespace Side {
enum : quint8 { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
}

// Dot-matrix reports are laid out in character cells: a column is 1/10 inch, a printer line
// 1/6 inch. The loader turns cells into units, so the band machinery is the same.
constexpr double kUnitsPerColumn = 9.6;
constexpr double kUnitsPerLine = 16.0;
// Character styles of a dot-matrix text box (also kept in PStyle::fontFlags).
namespace CharStyle {
enum : quint8 { Bold = 1, Condensed = 8, Wide = 16 };
}
// Width of one character of the given styles, in 1/120 inch: 10 cpi, condensed 17.1 cpi,
// double width 5 cpi, condensed double width 8.6 cpi.
inline int charPitch120(quint8 styles)
{
    const int base = (styles & CharStyle::Condensed) ? 7 : 12;
    return (styles & CharStyle::Wide) ? base * 2 : base;
}
inline double charPitchUnits(quint8 styles)
{
    return charPitch120(styles) * 96.0 / 120.0;
}

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double size = 10;
    bool bold = false, italic = false, underline = false;
    QColor color = Qt::black;
};

struct FrameSpec {
    quint8 sides = 0;
    LineStyle style = LineStyle::Solid;
    double width = 1;
    QColor color = Qt::black;
};

struct Highlight {
    QString conditionText;
    ExprPtr condition;
    bool setsFontColor = false, setsFill = false;
    QColor fontColor, fill;
};

class ItemKind;

// The part of an object that belongs to its type's module (items/): a chart's series, a cross
// table's levels, a bar code's expression. Copied with the object, so that every copy of a
// template (a report, a preparation) owns its own.
class ItemData {
public:
    virtual ~ItemData() = default;
    virtual std::unique_ptr<ItemData> copy() const = 0;
};

class ItemDataBox {
public:
    ItemDataBox() = default;
    template <class T> ItemDataBox(std::unique_ptr<T> data) : m_data(std::move(data)) {}
    ItemDataBox(const ItemDataBox &o) : m_data(o.m_data ? o.m_data->copy() : nullptr) {}
    ItemDataBox(ItemDataBox &&) noexcept = default;
    ItemDataBox &operator=(const ItemDataBox &o)
    {
        if (this != &o)
            m_data = o.m_data ? o.m_data->copy() : nullptr;
        return *this;
    }
    ItemDataBox &operator=(ItemDataBox &&) noexcept = default;
    ItemData *get() const { return m_data.get(); }

private:
    std::unique_ptr<ItemData> m_data;
};

// An object placed on a band. What every type shares is here: name, place, visibility, events,
// and the look of a box (text, font, alignment, fill, frame) that the types use as they need;
// the rest belongs to the type's module (`kind`, `data`).
struct ObjectDef {
    const ItemKind *kind = nullptr; // the object's type (items/ItemKind.h)
    QString name;
    QRectF rect;
    // Text box (and the texts of other types: a bar code's expression source).
    QString text;
    TextTemplate compiled;
    FontSpec font;
    Qt::Alignment hAlign = Qt::AlignLeft, vAlign = Qt::AlignTop;
    int rotation = 0; // 0, 90, 270
    bool wordWrap = true;
    QColor fill; // invalid = none
    Qt::BrushStyle brush = Qt::SolidPattern;
    FrameSpec frame;
    bool autoWidth = false;
    StretchMode stretch = StretchMode::None;
    QString format;
    QChar decimalSeparator;
    bool hideZeros = false, suppressRepeated = false;
    bool printable = true, visible = true;
    Highlight highlight;
    ItemDataBox data; // the type's own definition
    // Events (names of C++ handlers).
    QString onBeforePrint, onAfterPrint;
    // The type's own definition as T (null when the object is of another type).
    template <class T>
    const T *dataAs() const
    {
        return dynamic_cast<const T *>(data.get());
    }
    template <class T>
    T *dataAs()
    {
        return dynamic_cast<T *>(data.get());
    }
};

struct BandDef {
    BandType type = BandType::MasterData;
    QString name;
    double top = 0, height = 0;
    std::vector<ObjectDef> objects;
    bool visible = true;
    bool stretch = false;
    QString onBeforePrint, onAfterPrint;
    // MasterData
    QString dataset; // user name; empty = rowCount bands
    int rowCount = 1;
    int columns = 1;
    double columnWidth = 0, columnGap = 0;
    bool keepTogether = false, keepHeader = false, keepFooter = false, footerAfterEachRow = false;
    // GroupHeader
    QString conditionText;
    ExprPtr condition;
    bool startNewPage = false, reprintOnNewPage = false, drillDown = false, expanded = true;
    QString outlineSource;
    TextTemplate outlineText;
};

struct PageDef {
    QString name;
    double widthMm = 210, heightMm = 297;
    bool landscape = false;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    bool visible = true;
    bool printIfEmpty = true;
    int columns = 1; // page columns: the data flows down a column, then the next
    double columnWidth = 0, columnGap = 0;
    std::vector<BandDef> bands; // sorted by their vertical position
    QString onBeforePrint, onAfterPrint;
    // Paper width/height in mm after orientation.
    double paperWidthMm() const { return landscape ? qMax(widthMm, heightMm) : qMin(widthMm, heightMm); }
    double paperHeightMm() const { return landscape ? qMin(widthMm, heightMm) : qMax(widthMm, heightMm); }
};

struct ReportOptions {
    bool showPrintDialog = true;
    QString printer; // empty = the system's default printer
    QString title;   // the report's own title: names its files, PDF and HTML documents, the preview
};

struct ReportTemplate {
    QString name;                                       // component name, e.g. frxReport1
    QString source;                                     // file it came from (for messages)
    QStringList datasets;                               // user names
    std::vector<std::pair<QString, QString>> variables; // name -> default expression
    std::vector<PageDef> pages;                         // report pages 1, 2, ...
    ReportOptions options;
    // A dot-matrix report: pages in character cells, printed as raw printer commands
    // after the printer initialisation string.
    bool dotMatrix = false;
    QByteArray printerInit;
    // Every handler name the template binds, for checking against the registry.
    QStringList handlerNames() const;
};

constexpr double kUnitsPerMm = 96.0 / 25.4;

// Loads and validates a template (a file path or a ":/templates/x.json" resource).
ReportTemplate loadTemplate(const QString &path);
// Parses template JSON text; `source` names it in messages.
ReportTemplate parseTemplate(const QByteArray &json, const QString &source);

QString bandTypeName(BandType type);

// "1B 43 21 1B 12" -> the bytes; throws TemplateError naming `source` when not hex pairs.
QByteArray parseHexBytes(const QString &text, const QString &source);

} // namespace kavim::report
