/*
 * Turns a JSON report template into a ReportTemplate. parseTemplate reads the top-level keys and
 * then walks pages, bands and objects through page, band and object. Each of these reads its keys
 * through small typed helpers that throw TemplateError naming the path of the object at fault. A
 * Ctx value carries the source name, that path and the dot-matrix flag down this recursion. It is
 * copied at each page, band and object, so the path grows only along the current branch.
 * Dot-matrix templates give positions in character lines and columns, which are converted with
 * kUnitsPerLine, kUnitsPerColumn and kUnitsPerMm. Once all pages are built, a second pass enforces
 * unique names and binds every compiled expression to LoadChecker, which checks dataset and band
 * references without reading any data.
 */
#include "Template.h"

#include "CrossTab.h"
#include "Chart.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kavim::report {

namespace {

// Error context for the parser. It is small and copied by value, so a callee can extend object
// without changing its caller's path.
struct Ctx {
    QString source;
    QString object;         // path of the object at fault, e.g. "Page1/MasterData1/Memo3"
    bool dotMatrix = false; // character cells instead of units and millimetres
    // Never returns, so helpers can call it where a bad value would otherwise need a return. The
    // message is "source: object: what", with a fixed placeholder in place of the object when the
    // path is still empty (template-level keys).
    [[noreturn]] void fail(const QString &what) const
    {
        throw TemplateError(
            QStringLiteral("%1: %2: %3").arg(source, object.isEmpty() ? QStringLiteral("(modelo)") : object, what));
    }
};

// Rejects the first key of o that is not in allowed, matching exactly and case-sensitively; an
// object with no keys passes. Each caller lists every key its reader accepts, so a misspelt
// property fails loudly instead of being ignored.
void checkKeys(const Ctx &c, const QJsonObject &o, std::initializer_list<const char *> allowed)
{
    // QJsonObject iterates its keys in sorted order, so when several keys are unknown the error
    // names the alphabetically first one.
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        for (const char *a : allowed)
            if (it.key() == QLatin1String(a)) {
                ok = true;
                break;
            }
        if (!ok)
            c.fail(QStringLiteral("propriedade desconhecida \"%1\"").arg(it.key()));
    }
}

// A missing key yields def, and a present key must be a JSON number. An explicit null is not
// undefined, so {"size": null} fails instead of falling back to the default.
double number(const Ctx &c, const QJsonObject &o, const char *key, double def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isDouble())
        c.fail(QStringLiteral("\"%1\" deve ser um número").arg(QLatin1String(key)));
    return v.toDouble();
}

// Same contract as number: missing gives def, and anything but true/false (including null or 0/1)
// fails.
bool boolean(const Ctx &c, const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isBool())
        c.fail(QStringLiteral("\"%1\" deve ser true ou false").arg(QLatin1String(key)));
    return v.toBool();
}

// Same contract for strings; with the default def a missing key reads as an empty QString, which
// callers use to test "not given".
QString string(const Ctx &c, const QJsonObject &o, const char *key, const QString &def = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isString())
        c.fail(QStringLiteral("\"%1\" deve ser um texto").arg(QLatin1String(key)));
    return v.toString();
}

// Resolves a colour in two steps. The trimmed, lowercased text is first looked up in the named
// table, so " clRed " gives 255,0,0. Otherwise the trimmed text, in its original case, goes to
// QColor::fromString, which accepts forms such as "#rrggbb". The "clnone" entry deliberately maps
// to an invalid QColor, the same value the fill keys use as their default.
QColor color(const Ctx &c, const QString &text, const char *key)
{
    static const QHash<QString, QColor> delphi = {{QStringLiteral("clred"), QColor(255, 0, 0)},
                                                  {QStringLiteral("clblack"), QColor(0, 0, 0)},
                                                  {QStringLiteral("clblue"), QColor(0, 0, 255)},
                                                  {QStringLiteral("clyellow"), QColor(255, 255, 0)},
                                                  {QStringLiteral("clskyblue"), QColor(0xA6, 0xCA, 0xF0)},
                                                  {QStringLiteral("clwhite"), QColor(255, 255, 255)},
                                                  {QStringLiteral("clgreen"), QColor(0, 128, 0)},
                                                  {QStringLiteral("clsilver"), QColor(192, 192, 192)},
                                                  {QStringLiteral("clgray"), QColor(128, 128, 128)},
                                                  {QStringLiteral("clmoneygreen"), QColor(0xC0, 0xDC, 0xC0)},
                                                  {QStringLiteral("clcream"), QColor(0xFF, 0xFB, 0xF0)},
                                                  {QStringLiteral("clnavy"), QColor(0, 0, 128)},
                                                  {QStringLiteral("clmaroon"), QColor(128, 0, 0)},
                                                  {QStringLiteral("clinfobk"), QColor(0xFF, 0xFF, 0xE1)},
                                                  {QStringLiteral("clnone"), QColor()}};
    const QString lower = text.trimmed().toLower();
    if (delphi.contains(lower))
        return delphi.value(lower);
    QColor col = QColor::fromString(text.trimmed());
    // Only an unparsable string fails; key is passed in just to name the property in the message.
    if (!col.isValid())
        c.fail(QStringLiteral("\"%1\": cor inválida \"%2\"").arg(QLatin1String(key), text));
    return col;
}

// Reads an optional colour key: missing gives def, a non-string fails, and a string is resolved by
// color.
QColor colorKey(const Ctx &c, const QJsonObject &o, const char *key, const QColor &def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isString())
        c.fail(QStringLiteral("\"%1\" deve ser uma cor (\"#rrggbb\" ou nome)").arg(QLatin1String(key)));
    return color(c, v.toString(), key);
}

// Case-insensitive match against the six names, so "DashDot" and "dashdot" both give
// LineStyle::DashDot; anything else fails with the accepted list.
LineStyle lineStyle(const Ctx &c, const QString &s)
{
    static const QHash<QString, LineStyle> styles = {{QStringLiteral("solid"), LineStyle::Solid},
                                                     {QStringLiteral("dash"), LineStyle::Dash},
                                                     {QStringLiteral("dot"), LineStyle::Dot},
                                                     {QStringLiteral("dashdot"), LineStyle::DashDot},
                                                     {QStringLiteral("dashdotdot"), LineStyle::DashDotDot},
                                                     {QStringLiteral("double"), LineStyle::Double}};
    if (!styles.contains(s.toLower()))
        c.fail(
            QStringLiteral("\"style\": estilo de linha inválido \"%1\" (solid, dash, dot, dashdot, dashdotdot, double)")
                .arg(s));
    return styles.value(s.toLower());
}

// Parses a "font" object on top of def, so each omitted key inherits the caller's default. The
// barcode and chart readers rely on this to pass their own family or size. A missing value returns
// def untouched.
FontSpec font(const Ctx &c, const QJsonValue &v, const FontSpec &def)
{
    if (v.isUndefined())
        return def;
    if (!v.isObject())
        c.fail(QStringLiteral("\"font\" deve ser um objeto"));
    const QJsonObject o = v.toObject();
    checkKeys(c, o, {"family", "size", "bold", "italic", "underline", "color"});
    FontSpec f = def;
    f.family = string(c, o, "family", def.family);
    f.size = number(c, o, "size", def.size);
    // The size must lie in (0, 400]: 0 and negative sizes fail, and 400 itself is accepted.
    if (f.size <= 0 || f.size > 400)
        c.fail(QStringLiteral("\"size\": tamanho de fonte inválido (de 0 a 400)"));
    f.bold = boolean(c, o, "bold", def.bold);
    f.italic = boolean(c, o, "italic", def.italic);
    f.underline = boolean(c, o, "underline", def.underline);
    f.color = colorKey(c, o, "color", def.color);
    return f;
}

// Parses a "frame" object. When the key is absent, the default-constructed FrameSpec is returned,
// and callers that want a frame by default overwrite its sides afterwards.
FrameSpec frame(const Ctx &c, const QJsonValue &v)
{
    FrameSpec f;
    if (v.isUndefined())
        return f;
    if (!v.isObject())
        c.fail(QStringLiteral("\"frame\" deve ser um objeto"));
    const QJsonObject o = v.toObject();
    checkKeys(c, o, {"sides", "style", "width", "color"});
    // "sides" defaults to "all" when the frame object is present. "none" leaves sides as FrameSpec
    // default-constructs it. Any other text is a set of letters, so "LB" lowercases to "lb" and
    // ORs Left|Bottom. A repeated letter is harmless because of the OR.
    const QString sides = string(c, o, "sides", QStringLiteral("all")).toLower();
    if (sides == u"all")
        f.sides = Side::All;
    else if (sides != u"none")
        for (QChar ch : sides) {
            switch (ch.unicode()) {
            case u'l':
                f.sides |= Side::Left;
                break;
            case u't':
                f.sides |= Side::Top;
                break;
            case u'r':
                f.sides |= Side::Right;
                break;
            case u'b':
                f.sides |= Side::Bottom;
                break;
            // Any character outside l, t, r, b, including a space, rejects the whole sides string.
            default:
                c.fail(QStringLiteral("\"sides\": lados da moldura inválidos \"%1\" (use all, none ou letras LTRB)")
                           .arg(sides));
            }
        }
    // The style defaults to solid, the width to 1 and the colour to black. A width of 0 is
    // allowed; only negative widths fail.
    f.style = lineStyle(c, string(c, o, "style", QStringLiteral("solid")));
    f.width = number(c, o, "width", 1);
    if (f.width < 0)
        c.fail(QStringLiteral("\"width\": a espessura da moldura não pode ser negativa"));
    f.color = colorKey(c, o, "color", Qt::black);
    return f;
}

// "rect" is required and must be exactly four numbers [left, top, width, height]. Left and top may
// be negative, but a negative width or height fails.
QRectF rect(const Ctx &c, const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("rect"));
    if (!v.isArray() || v.toArray().size() != 4)
        c.fail(QStringLiteral("\"rect\" deve ser [esquerda, topo, largura, altura]"));
    const QJsonArray a = v.toArray();
    for (const QJsonValue &x : a)
        if (!x.isDouble())
            c.fail(QStringLiteral("\"rect\" deve conter números"));
    const QRectF r(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
    if (r.width() < 0 || r.height() < 0)
        c.fail(QStringLiteral("\"rect\": largura e altura não podem ser negativas"));
    return r;
}

// Compiles an expression and turns a parser ExpressionError into a TemplateError, prefixed with
// what and located by the context. No return follows the catch because fail never returns.
ExprPtr expression(const Ctx &c, const QString &text, const char *what)
{
    try {
        return parseExpression(text);
    } catch (const ExpressionError &e) {
        c.fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), e.message()));
    }
}

// Same conversion for text templates (literal text with bracketed fields). Here the parser's
// message is used as it stands, without a prefix.
TextTemplate textTemplate(const Ctx &c, const QString &text)
{
    try {
        return parseTextTemplate(text);
    } catch (const ExpressionError &e) {
        c.fail(e.message());
    }
}

// A text box of a dot-matrix page: placed by "cell" [line, column, width(, height)] (line and
// column from 1 within the band, width in characters) with "style" condensed/bold/wide.
ObjectDef dotMatrixText(const Ctx &c, const QJsonObject &o, ObjectDef &d, const QString &type)
{
    // Dot-matrix pages support only text objects. Any other type, including the default-free names
    // line or shape, is rejected before any key is read.
    if (type != u"text")
        c.fail(QStringLiteral("página matricial aceita só objetos \"text\" (sem molduras ou figuras)"));
    checkKeys(c, o,
              {"type", "name", "cell", "visible", "printable", "onBeforePrint", "onAfterPrint", "text", "field",
               "style", "align", "format", "decimalSeparator", "hideZeros", "suppressRepeated"});
    // toArray on a non-array gives an empty array, but the isArray test is checked first so a
    // wrong type gets the shape message.
    const QJsonValue cell = o.value(QLatin1String("cell"));
    const QJsonArray a = cell.toArray();
    if (!cell.isArray() || a.size() < 3 || a.size() > 4)
        c.fail(QStringLiteral("\"cell\" deve ser [linha, coluna, largura] ou [linha, coluna, largura, altura]"));
    // The height slot defaults to 1, so a three-element cell such as [2, 5, 10] is one line tall.
    int v[4] = {0, 0, 0, 1};
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Each entry must be a whole number from 1 to 1000; comparing with floor rejects values
        // such as 2.5 before toInt is used.
        if (!a[i].isDouble() || a[i].toDouble() != std::floor(a[i].toDouble()) || a[i].toDouble() < 1 ||
            a[i].toDouble() > 1000)
            c.fail(QStringLiteral("\"cell\" deve conter inteiros a partir de 1"));
        v[i] = a[i].toInt();
    }
    // "style" is an optional space-separated, case-insensitive list such as "bold wide". Extra
    // spaces are skipped, and any unknown word fails.
    const QString styles = string(c, o, "style").toLower();
    for (const QString &st : styles.split(u' ', Qt::SkipEmptyParts)) {
        if (st == u"bold")
            d.charStyles |= CharStyle::Bold;
        else if (st == u"condensed")
            d.charStyles |= CharStyle::Condensed;
        else if (st == u"wide")
            d.charStyles |= CharStyle::Wide;
        else
            c.fail(QStringLiteral("estilo de caractere inválido \"%1\" (condensed, bold, wide)").arg(st));
    }
    d.type = ObjectType::Text;
    d.cellChars = v[2];
    // Built after the styles are parsed because the width depends on their pitch. Worked example:
    // cell [2, 5, 10] gives left = 4 × kUnitsPerColumn, top = 1 × kUnitsPerLine, width = 10 ×
    // charPitchUnits(styles) and height = 1 × kUnitsPerLine. Positions are 1-based, widths are
    // counts.
    d.rect = QRectF((v[1] - 1) * kUnitsPerColumn, (v[0] - 1) * kUnitsPerLine, v[2] * charPitchUnits(d.charStyles),
                    v[3] * kUnitsPerLine);
    d.visible = boolean(c, o, "visible", true);
    d.printable = boolean(c, o, "printable", true);
    d.onBeforePrint = string(c, o, "onBeforePrint");
    d.onAfterPrint = string(c, o, "onAfterPrint");
    // "field" is a shorthand for a one-field text, so it cannot be combined with "text".
    if (o.contains(QLatin1String("field")) && o.contains(QLatin1String("text")))
        c.fail(QStringLiteral("use \"text\" ou \"field\", não ambos"));
    // "field": "Total" becomes the template text "[Total]"; with neither key present the text is
    // empty.
    d.text =
        o.contains(QLatin1String("field")) ? QStringLiteral("[%1]").arg(string(c, o, "field")) : string(c, o, "text");
    d.compiled = textTemplate(c, d.text);
    // The printer's own monospace font, 10 characters per inch at 12 points.
    d.font.family = QStringLiteral("Courier New");
    d.font.size = 12;
    // The bold attribute of the font follows the Bold character style chosen above.
    d.font.bold = d.charStyles & CharStyle::Bold;
    const QString align = string(c, o, "align", QStringLiteral("left")).toLower();
    if (align == u"left")
        d.hAlign = Qt::AlignLeft;
    else if (align == u"right")
        d.hAlign = Qt::AlignRight;
    else if (align == u"center")
        d.hAlign = Qt::AlignHCenter;
    else
        c.fail(QStringLiteral("\"align\" inválido \"%1\" (left, right, center)").arg(align));
    // Word wrap is always off here: a dot-matrix cell holds exactly cellChars characters on its
    // line.
    d.wordWrap = false;
    d.format = string(c, o, "format");
    // An empty or missing decimalSeparator keeps the ObjectDef default; one character replaces it;
    // longer text fails.
    const QString dec = string(c, o, "decimalSeparator");
    if (dec.size() > 1)
        c.fail(QStringLiteral("\"decimalSeparator\" deve ter um caractere"));
    if (dec.size() == 1)
        d.decimalSeparator = dec.at(0);
    d.hideZeros = boolean(c, o, "hideZeros", false);
    d.suppressRepeated = boolean(c, o, "suppressRepeated", false);
    return d;
}

// A cross table's level list ("rows" or "columns").
std::vector<CrossTabLevel> crossTabLevels(const Ctx &c, const QJsonObject &o, const char *key, bool rows)
{
    // Each axis needs a non-empty array of level objects; a missing key, a non-array or [] all
    // fail with the same message.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray() || v.toArray().isEmpty())
        c.fail(
            QStringLiteral("tabela cruzada sem \"%1\" (uma lista de níveis {\"field\": ...})").arg(QLatin1String(key)));
    std::vector<CrossTabLevel> levels;
    for (const QJsonValue &lv : v.toArray()) {
        if (!lv.isObject())
            c.fail(QStringLiteral("nível inválido em \"%1\"").arg(QLatin1String(key)));
        const QJsonObject lo = lv.toObject();
        // Only row levels accept "width"; column levels are still given the width default of 80
        // below because the key cannot appear there.
        if (rows)
            checkKeys(c, lo, {"field", "caption", "total", "format", "width"});
        else
            checkKeys(c, lo, {"field", "caption", "total", "format"});
        CrossTabLevel l;
        l.field = string(c, lo, "field");
        if (l.field.isEmpty())
            c.fail(QStringLiteral("nível de \"%1\" sem \"field\"").arg(QLatin1String(key)));
        l.caption = string(c, lo, "caption");
        // A total is requested by the presence of "total", and its text becomes the caption. So
        // "total": "" asks for a total row or column with an empty caption.
        l.hasTotal = lo.contains(QLatin1String("total"));
        l.totalCaption = string(c, lo, "total");
        l.format = string(c, lo, "format");
        l.width = number(c, lo, "width", 80);
        if (l.width <= 0)
            c.fail(QStringLiteral("\"width\" do nível \"%1\" deve ser positivo").arg(l.field));
        levels.push_back(l);
    }
    return levels;
}

std::shared_ptr<const CrossTabDef> crossTab(const Ctx &c, const QJsonObject &o)
{
    // Builds the shared, then const, definition of a cross table. Its dataset is checked against
    // the declared datasets only later, in parseTemplate's second pass.
    auto x = std::make_shared<CrossTabDef>();
    x->dataset = string(c, o, "dataset");
    if (x->dataset.isEmpty())
        c.fail(QStringLiteral("tabela cruzada sem \"dataset\""));
    x->rows = crossTabLevels(c, o, "rows", true);
    x->columns = crossTabLevels(c, o, "columns", false);
    const QJsonValue cv = o.value(QLatin1String("cell"));
    // The "cell" object is required. It describes the aggregate shown at each row/column
    // intersection.
    if (!cv.isObject())
        c.fail(QStringLiteral("tabela cruzada sem \"cell\" ({\"field\", \"function\": sum ou count})"));
    const QJsonObject co = cv.toObject();
    checkKeys(c, co, {"field", "function", "format", "header", "width", "align"});
    x->cellField = string(c, co, "field");
    const QString function = string(c, co, "function", QStringLiteral("sum")).toLower();
    if (function == u"sum")
        x->function = CrossTabFunction::Sum;
    else if (function == u"count")
        x->function = CrossTabFunction::Count;
    else
        c.fail(QStringLiteral("\"function\" inválida \"%1\" (sum, count)").arg(function));
    // Count needs no field because it only counts rows, but Sum must name the field it adds up.
    if (x->function == CrossTabFunction::Sum && x->cellField.isEmpty())
        c.fail(QStringLiteral("a soma da célula precisa de \"field\""));
    x->cellFormat = string(c, co, "format");
    x->cellHeader = string(c, co, "header");
    // The cell width defaults to 60 and the row height to 18. Both must be strictly positive.
    // rowHeight, headerFill and totalFill are read from the crosstab object itself, not from
    // "cell".
    x->cellWidth = number(c, co, "width", 60);
    if (x->cellWidth <= 0)
        c.fail(QStringLiteral("\"width\" da célula deve ser positivo"));
    const QString align = string(c, co, "align", QStringLiteral("right")).toLower();
    if (align == u"left")
        x->cellAlign = Qt::AlignLeft;
    else if (align == u"right")
        x->cellAlign = Qt::AlignRight;
    else if (align == u"center")
        x->cellAlign = Qt::AlignHCenter;
    else
        c.fail(QStringLiteral("\"align\" inválido \"%1\" (left, right, center)").arg(align));
    x->rowHeight = number(c, o, "rowHeight", 18);
    if (x->rowHeight <= 0)
        c.fail(QStringLiteral("\"rowHeight\" deve ser positivo"));
    x->headerFill = colorKey(c, o, "headerFill", QColor());
    x->totalFill = colorKey(c, o, "totalFill", QColor());
    return x;
}

// Parses one object. The Ctx is taken by value so that appending the name to the path affects only
// this object and its helpers.
ObjectDef object(Ctx c, const QJsonObject &o)
{
    ObjectDef d;
    d.name = string(c, o, "name");
    // The name is checked before it is added to the path, so a nameless object is reported at its
    // band's path.
    if (d.name.isEmpty())
        c.fail(QStringLiteral("objeto sem \"name\""));
    c.object += u'/' + d.name;
    const QString type = string(c, o, "type", QStringLiteral("text")).toLower();
    // Dot-matrix templates go down a separate reader and skip "rect" and all the graphic types
    // below.
    if (c.dotMatrix)
        return dotMatrixText(c, o, d, type);
    // Keys common to every type are read before the type branch, so a bad rect fails before the
    // type's unknown-key check runs.
    d.rect = rect(c, o);
    d.visible = boolean(c, o, "visible", true);
    d.printable = boolean(c, o, "printable", true);
    d.onBeforePrint = string(c, o, "onBeforePrint");
    d.onAfterPrint = string(c, o, "onAfterPrint");
    if (type == u"text") {
        d.type = ObjectType::Text;
        checkKeys(c, o,
                  {"type",
                   "name",
                   "rect",
                   "visible",
                   "printable",
                   "onBeforePrint",
                   "onAfterPrint",
                   "text",
                   "field",
                   "font",
                   "align",
                   "valign",
                   "rotation",
                   "wordWrap",
                   "fill",
                   "brush",
                   "frame",
                   "autoWidth",
                   "stretch",
                   "format",
                   "decimalSeparator",
                   "hideZeros",
                   "suppressRepeated",
                   "highlight"});
        if (o.contains(QLatin1String("field")) && o.contains(QLatin1String("text")))
            c.fail(QStringLiteral("use \"text\" ou \"field\", não ambos"));
        // As in dotMatrixText, "field" is turned into the template "[field]" and then compiled
        // like any text.
        d.text = o.contains(QLatin1String("field")) ? QStringLiteral("[%1]").arg(string(c, o, "field"))
                                                    : string(c, o, "text");
        d.compiled = textTemplate(c, d.text);
        d.font = font(c, o.value(QLatin1String("font")), FontSpec());
        const QString align = string(c, o, "align", QStringLiteral("left")).toLower();
        if (align == u"left")
            d.hAlign = Qt::AlignLeft;
        else if (align == u"right")
            d.hAlign = Qt::AlignRight;
        else if (align == u"center")
            d.hAlign = Qt::AlignHCenter;
        else if (align == u"justify")
            d.hAlign = Qt::AlignJustify;
        else
            c.fail(QStringLiteral("\"align\" inválido \"%1\" (left, right, center, justify)").arg(align));
        const QString valign = string(c, o, "valign", QStringLiteral("top")).toLower();
        if (valign == u"top")
            d.vAlign = Qt::AlignTop;
        else if (valign == u"center")
            d.vAlign = Qt::AlignVCenter;
        else if (valign == u"bottom")
            d.vAlign = Qt::AlignBottom;
        else
            c.fail(QStringLiteral("\"valign\" inválido \"%1\" (top, center, bottom)").arg(valign));
        // Only the three right-angle rotations are accepted; the number is truncated to int before
        // the check.
        d.rotation = static_cast<int>(number(c, o, "rotation", 0));
        if (d.rotation != 0 && d.rotation != 90 && d.rotation != 270)
            c.fail(QStringLiteral("\"rotation\" deve ser 0, 90 ou 270"));
        // Text wraps by default, unlike dot-matrix text.
        d.wordWrap = boolean(c, o, "wordWrap", true);
        d.fill = colorKey(c, o, "fill", QColor());
        d.frame = frame(c, o.value(QLatin1String("frame")));
        d.autoWidth = boolean(c, o, "autoWidth", false);
        const QString stretch = string(c, o, "stretch", QStringLiteral("none")).toLower();
        if (stretch == u"none")
            d.stretch = StretchMode::None;
        else if (stretch == u"text")
            d.stretch = StretchMode::Text;
        else if (stretch == u"max")
            d.stretch = StretchMode::Max;
        else
            c.fail(QStringLiteral("\"stretch\" inválido \"%1\" (none, text, max)").arg(stretch));
        d.format = string(c, o, "format");
        const QString dec = string(c, o, "decimalSeparator");
        if (dec.size() > 1)
            c.fail(QStringLiteral("\"decimalSeparator\" deve ter um caractere"));
        if (dec.size() == 1)
            d.decimalSeparator = dec.at(0);
        d.hideZeros = boolean(c, o, "hideZeros", false);
        d.suppressRepeated = boolean(c, o, "suppressRepeated", false);
        // The highlight is optional. When present it needs a non-blank condition, which is
        // compiled now so syntax errors surface at load time.
        const QJsonValue h = o.value(QLatin1String("highlight"));
        if (!h.isUndefined()) {
            if (!h.isObject())
                c.fail(QStringLiteral("\"highlight\" deve ser um objeto"));
            const QJsonObject ho = h.toObject();
            checkKeys(c, ho, {"condition", "fontColor", "fill"});
            d.highlight.conditionText = string(c, ho, "condition");
            if (d.highlight.conditionText.trimmed().isEmpty())
                c.fail(QStringLiteral("\"highlight\" sem \"condition\""));
            d.highlight.condition = expression(c, d.highlight.conditionText, "condição de destaque");
            // setsFontColor and setsFill record whether each key was actually given. This
            // separates "not set" from the colour value, which still gets a default of black or an
            // invalid QColor.
            d.highlight.setsFontColor = ho.contains(QLatin1String("fontColor"));
            d.highlight.fontColor = colorKey(c, ho, "fontColor", Qt::black);
            d.highlight.setsFill = ho.contains(QLatin1String("fill"));
            d.highlight.fill = colorKey(c, ho, "fill", QColor());
        }
    } else if (type == u"line") {
        d.type = ObjectType::Line;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "frame", "arrow"});
        d.frame = frame(c, o.value(QLatin1String("frame")));
        // A line always draws its stroke: sides is forced to All whatever "sides" said, and only
        // the style, width and colour of "frame" matter.
        d.frame.sides = Side::All;
        d.arrow = boolean(c, o, "arrow", false);
    } else if (type == u"shape") {
        d.type = ObjectType::Shape;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "shape", "curve",
                   "fill", "brush", "frame"});
        const QString shape = string(c, o, "shape", QStringLiteral("rectangle")).toLower();
        if (shape == u"rectangle")
            d.shape = ShapeKind::Rectangle;
        else if (shape == u"roundrect")
            d.shape = ShapeKind::RoundRect;
        else if (shape == u"ellipse")
            d.shape = ShapeKind::Ellipse;
        else
            c.fail(QStringLiteral("\"shape\" inválido \"%1\" (rectangle, roundRect, ellipse)").arg(shape));
        // The corner curve defaults to 5 for a roundRect and 0 for the other shapes; an explicit
        // "curve" overrides it for any shape.
        d.curve = number(c, o, "curve", d.shape == ShapeKind::RoundRect ? 5 : 0);
        d.fill = colorKey(c, o, "fill", QColor());
        d.frame = frame(c, o.value(QLatin1String("frame")));
        // Without a "frame" key a shape gets an outline on all sides. With one, "sides" defaults
        // to "all" anyway unless stated.
        if (!o.contains(QLatin1String("frame")))
            d.frame.sides = Side::All;
    } else if (type == u"picture") {
        d.type = ObjectType::Picture;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "picture",
                   "keepAspect", "frame"});
        d.picture = string(c, o, "picture");
        // The picture name is required; the image itself is not read here.
        if (d.picture.isEmpty())
            c.fail(QStringLiteral("figura sem \"picture\" (o nome com que a janela entrega a figura)"));
        d.keepAspect = boolean(c, o, "keepAspect", true);
        d.frame = frame(c, o.value(QLatin1String("frame")));
    } else if (type == u"barcode") {
        d.type = ObjectType::Barcode;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "expression",
                   "rotation", "showText", "font", "zoom"});
        d.text = string(c, o, "expression");
        if (d.text.trimmed().isEmpty())
            c.fail(QStringLiteral("código de barras sem \"expression\""));
        // The barcode content is a full expression, not a text template, and is compiled here like
        // the highlight condition.
        d.barcodeExpr = expression(c, d.text, "expressão do código de barras");
        d.rotation = static_cast<int>(number(c, o, "rotation", 0));
        if (d.rotation != 0 && d.rotation != 90 && d.rotation != 270)
            c.fail(QStringLiteral("\"rotation\" deve ser 0, 90 ou 270"));
        d.showText = boolean(c, o, "showText", true);
        d.zoom = number(c, o, "zoom", 1);
        // zoom must lie in (0, 20].
        if (d.zoom <= 0 || d.zoom > 20)
            c.fail(QStringLiteral("\"zoom\" deve estar entre 0 e 20"));
        // The barcode's caption font defaults to its own family at 9 points; a "font" object
        // overrides individual fields.
        FontSpec def;
        def.family = QStringLiteral("Arial Black");
        def.size = 9;
        d.font = font(c, o.value(QLatin1String("font")), def);
    } else if (type == u"crosstab") {
        d.type = ObjectType::CrossTab;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "dataset", "rows",
                   "columns", "cell", "rowHeight", "font", "fill", "frame", "headerFill", "totalFill"});
        // crossTab validates the table's own keys; the keys listed above for the object are
        // checked first.
        d.crossTab = crossTab(c, o);
        d.font = font(c, o.value(QLatin1String("font")), FontSpec());
        d.fill = colorKey(c, o, "fill", QColor());
        d.frame = frame(c, o.value(QLatin1String("frame")));
        // Like shapes, a cross table is fully framed when "frame" is absent.
        if (!o.contains(QLatin1String("frame")))
            d.frame.sides = Side::All;
    } else if (type == u"chart") {
        d.type = ObjectType::Chart;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "title", "legend",
                   "showValues", "series", "font", "frame"});
        // Charts start from a default font of 8 points.
        FontSpec def;
        def.size = 8;
        d.font = font(c, o.value(QLatin1String("font")), def);
        d.frame = frame(c, o.value(QLatin1String("frame")));
        // parseChart reads the chart keys on its own. Its TemplateError is rethrown through this
        // object's Ctx so the message carries the object path.
        try {
            d.chart = parseChart(o);
        } catch (const TemplateError &e) {
            c.fail(e.message());
        }
    } else {
        c.fail(
            QStringLiteral(
                "\"type\": tipo de objeto desconhecido \"%1\" (text, line, shape, picture, barcode, crosstab, chart)")
                .arg(type));
    }
    return d;
}

// Unlike the other enumerations, band types match case-sensitively: "masterdata" fails.
BandType bandType(const Ctx &c, const QString &s)
{
    static const QHash<QString, BandType> types = {{QStringLiteral("ReportTitle"), BandType::ReportTitle},
                                                   {QStringLiteral("PageHeader"), BandType::PageHeader},
                                                   {QStringLiteral("Header"), BandType::Header},
                                                   {QStringLiteral("GroupHeader"), BandType::GroupHeader},
                                                   {QStringLiteral("MasterData"), BandType::MasterData},
                                                   {QStringLiteral("GroupFooter"), BandType::GroupFooter},
                                                   {QStringLiteral("Footer"), BandType::Footer},
                                                   {QStringLiteral("ColumnFooter"), BandType::ColumnFooter},
                                                   {QStringLiteral("PageFooter"), BandType::PageFooter},
                                                   {QStringLiteral("ReportSummary"), BandType::ReportSummary}};
    if (!types.contains(s))
        c.fail(QStringLiteral("\"type\": tipo de banda desconhecido \"%1\"").arg(s));
    return types.value(s);
}

// Parses one band and its objects. The Ctx is a copy, so the band name extends the path only for
// this band.
BandDef band(Ctx c, const QJsonObject &o, const QStringList &datasets)
{
    BandDef b;
    b.name = string(c, o, "name");
    if (b.name.isEmpty())
        c.fail(QStringLiteral("banda sem \"name\""));
    c.object += u'/' + b.name;
    b.type = bandType(c, string(c, o, "type"));
    checkKeys(c, o, {"type",        "name",          "top",
                     "height",      "objects",       "visible",
                     "stretch",     "onBeforePrint", "onAfterPrint",
                     "dataset",     "rowCount",      "columns",
                     "columnWidth", "columnGap",     "keepTogether",
                     "keepHeader",  "keepFooter",    "footerAfterEachRow",
                     "condition",   "startNewPage",  "reprintOnNewPage",
                     "drillDown",   "expanded",      "outlineText"});
    // The default of -1 stands for "missing". Any negative top fails, because the vertical
    // position orders the bands and determines how they nest.
    b.top = number(c, o, "top", -1);
    if (b.top < 0)
        c.fail(QStringLiteral("banda sem \"top\" (a posição vertical que define a ordem e o aninhamento)"));
    b.height = number(c, o, "height", 0);
    if (b.height < 0)
        c.fail(QStringLiteral("\"height\" não pode ser negativo"));
    b.visible = boolean(c, o, "visible", true);
    b.stretch = boolean(c, o, "stretch", false);
    b.onBeforePrint = string(c, o, "onBeforePrint");
    b.onAfterPrint = string(c, o, "onAfterPrint");
    const bool isData = b.type == BandType::MasterData;
    const bool isGroup = b.type == BandType::GroupHeader;
    // Fails when a key that belongs to another band type appears; it returns at once for bands
    // that are allowed those keys.
    auto only = [&](bool allowed, std::initializer_list<const char *> keys, const char *where) {
        if (allowed)
            return;
        for (const char *k : keys)
            if (o.contains(QLatin1String(k)))
                c.fail(QStringLiteral("\"%1\" só vale para %2").arg(QLatin1String(k), QLatin1String(where)));
    };
    only(isData,
         {"dataset", "rowCount", "columns", "columnWidth", "columnGap", "keepHeader", "keepFooter",
          "footerAfterEachRow"},
         "MasterData");
    only(isGroup, {"condition", "startNewPage", "reprintOnNewPage", "drillDown", "expanded", "outlineText"},
         "GroupHeader");
    only(isData || isGroup, {"keepTogether"}, "MasterData e GroupHeader");
    // Read for every band type, but only MasterData and GroupHeader can carry the key after the
    // check above, so others get false.
    b.keepTogether = boolean(c, o, "keepTogether", false);
    if (isData) {
        b.dataset = string(c, o, "dataset");
        // An empty dataset is accepted; a non-empty one must appear in the template's "datasets"
        // list.
        if (!b.dataset.isEmpty() && !datasets.contains(b.dataset))
            c.fail(QStringLiteral("conjunto de dados \"%1\" não declarado em \"datasets\"").arg(b.dataset));
        b.rowCount = static_cast<int>(number(c, o, "rowCount", 1));
        b.columns = static_cast<int>(number(c, o, "columns", 1));
        // 1 to 50 columns. A multi-column data band must give a positive columnWidth, which is
        // checked in the template's own units before any dot-matrix scaling.
        if (b.columns < 1 || b.columns > 50)
            c.fail(QStringLiteral("\"columns\" deve estar entre 1 e 50"));
        b.columnWidth = number(c, o, "columnWidth", 0);
        b.columnGap = number(c, o, "columnGap", 0);
        if (b.columns > 1 && b.columnWidth <= 0)
            c.fail(QStringLiteral("banda em colunas sem \"columnWidth\""));
        b.keepHeader = boolean(c, o, "keepHeader", false);
        b.keepFooter = boolean(c, o, "keepFooter", false);
        b.footerAfterEachRow = boolean(c, o, "footerAfterEachRow", false);
        // On dot-matrix pages columnWidth and columnGap are given in characters and are scaled to
        // units after validation.
        if (c.dotMatrix) {
            b.columnWidth *= kUnitsPerColumn;
            b.columnGap *= kUnitsPerColumn;
        }
    }
    // Top and height are given in lines on dot-matrix pages. Scaling every band by the same factor
    // keeps the ordering by top that pageCommon sorts on.
    if (c.dotMatrix) { // lines
        b.top *= kUnitsPerLine;
        b.height *= kUnitsPerLine;
    }
    if (isGroup) {
        b.conditionText = string(c, o, "condition");
        if (b.conditionText.trimmed().isEmpty())
            c.fail(QStringLiteral("GroupHeader sem \"condition\""));
        // A GroupHeader must have a non-blank condition, which is compiled now; the outline text
        // is compiled even when it was not given.
        b.condition = expression(c, b.conditionText, "condição do grupo");
        b.startNewPage = boolean(c, o, "startNewPage", false);
        b.reprintOnNewPage = boolean(c, o, "reprintOnNewPage", false);
        b.drillDown = boolean(c, o, "drillDown", false);
        b.expanded = boolean(c, o, "expanded", true);
        b.outlineSource = string(c, o, "outlineText");
        b.outlineText = textTemplate(c, b.outlineSource);
    }
    // "objects" is optional: when it is missing, toArray gives an empty array and the band has no
    // objects.
    const QJsonValue objs = o.value(QLatin1String("objects"));
    if (!objs.isUndefined() && !objs.isArray())
        c.fail(QStringLiteral("\"objects\" deve ser uma lista"));
    for (const QJsonValue &v : objs.toArray()) {
        if (!v.isObject())
            c.fail(QStringLiteral("objeto inválido na lista \"objects\""));
        b.objects.push_back(object(c, v.toObject()));
        // A cross table grows down the page flow, across pages: not on a band fixed to the page.
        if (b.objects.back().type == ObjectType::CrossTab &&
            (b.type == BandType::PageHeader || b.type == BandType::PageFooter || b.type == BandType::ColumnFooter ||
             b.type == BandType::ReportTitle || b.columns > 1))
            Ctx{c.source, c.object + u'/' + b.objects.back().name}.fail(QStringLiteral(
                "tabela cruzada só em banda do corpo (MasterData de uma coluna, Header, Footer, GroupHeader, "
                "GroupFooter, ReportSummary)"));
    }
    return b;
}

// Reads the keys shared by both page kinds and parses the bands. It runs after the page geometry
// is set.
void pageCommon(const Ctx &c, const QJsonObject &o, PageDef &p, const QStringList &datasets)
{
    p.visible = boolean(c, o, "visible", true);
    p.printIfEmpty = boolean(c, o, "printIfEmpty", true);
    p.onBeforePrint = string(c, o, "onBeforePrint");
    p.onAfterPrint = string(c, o, "onAfterPrint");
    const QJsonValue bands = o.value(QLatin1String("bands"));
    if (!bands.isArray())
        c.fail(QStringLiteral("página sem lista \"bands\""));
    for (const QJsonValue &v : bands.toArray()) {
        if (!v.isObject())
            c.fail(QStringLiteral("banda inválida na lista \"bands\""));
        p.bands.push_back(band(c, v.toObject(), datasets));
    }
    // Bands are ordered by top. The stable sort keeps file order for bands with equal tops.
    std::stable_sort(p.bands.begin(), p.bands.end(), [](const BandDef &a, const BandDef &b) { return a.top < b.top; });
}

// A dot-matrix page: "size" [columns, lines], "margins" in columns (left, right) and lines
// (top, bottom), page columns in columns.
PageDef dotMatrixPage(const Ctx &c, const QJsonObject &o, PageDef &p, const QStringList &datasets)
{
    const QJsonArray size = o.value(QLatin1String("size")).toArray();
    // Both sizes must be whole numbers from 1 to 500. QJsonValue::toInt returns 0 for a
    // non-integral number, so such sizes fail the lower bound.
    if (size.size() != 2 || !size[0].isDouble() || !size[1].isDouble() || size[0].toInt() < 1 || size[1].toInt() < 1 ||
        size[0].toInt() > 500 || size[1].toInt() > 500)
        c.fail(QStringLiteral("página matricial sem \"size\" [colunas, linhas]"));
    p.widthMm = size[0].toInt() * kUnitsPerColumn / kUnitsPerMm;
    p.heightMm = size[1].toInt() * kUnitsPerLine / kUnitsPerMm;
    // Orientation is fixed because the size is given as the printer lays it out.
    p.landscape = false;
    const QJsonValue margins = o.value(QLatin1String("margins"));
    double m[4] = {0, 0, 0, 0};
    // Margins are optional, default to zero and, when given, must be four non-negative numbers in
    // the order left columns, top lines, right columns, bottom lines.
    if (margins.isArray() && margins.toArray().size() == 4) {
        for (int i = 0; i < 4; ++i) {
            const QJsonValue x = margins.toArray()[i];
            if (!x.isDouble() || x.toDouble() < 0)
                c.fail(QStringLiteral("\"margins\" deve conter números de colunas e linhas"));
            m[i] = x.toDouble();
        }
    } else if (!margins.isUndefined()) {
        c.fail(QStringLiteral(
            "\"margins\" deve ser [colunas à esquerda, linhas no topo, colunas à direita, linhas na base]"));
    }
    p.leftMm = m[0] * kUnitsPerColumn / kUnitsPerMm;
    p.topMm = m[1] * kUnitsPerLine / kUnitsPerMm;
    p.rightMm = m[2] * kUnitsPerColumn / kUnitsPerMm;
    p.bottomMm = m[3] * kUnitsPerLine / kUnitsPerMm;
    // The page's column width and gap were validated in characters by page and are scaled to units
    // here.
    p.columnWidth *= kUnitsPerColumn;
    p.columnGap *= kUnitsPerColumn;
    pageCommon(c, o, p, datasets);
    return p;
}

// Parses one page. Its name replaces the path (rather than appending), so every nested error
// starts at the page.
PageDef page(Ctx c, const QJsonObject &o, const QStringList &datasets)
{
    PageDef p;
    p.name = string(c, o, "name");
    if (p.name.isEmpty())
        c.fail(QStringLiteral("página sem \"name\""));
    c.object = p.name;
    // The accepted keys depend on the template kind: dot-matrix pages use size instead of paper
    // and orientation.
    if (c.dotMatrix)
        checkKeys(c, o,
                  {"name", "size", "margins", "visible", "printIfEmpty", "onBeforePrint", "onAfterPrint", "bands",
                   "columns", "columnWidth", "columnGap"});
    else
        checkKeys(c, o,
                  {"name", "paper", "orientation", "margins", "visible", "printIfEmpty", "onBeforePrint",
                   "onAfterPrint", "bands", "columns", "columnWidth", "columnGap"});
    p.columns = static_cast<int>(number(c, o, "columns", 1));
    // Page columns range from 1 to 20. As for bands, more than one column requires a positive
    // columnWidth.
    if (p.columns < 1 || p.columns > 20)
        c.fail(QStringLiteral("\"columns\" deve estar entre 1 e 20"));
    p.columnWidth = number(c, o, "columnWidth", 0);
    p.columnGap = number(c, o, "columnGap", 0);
    if (p.columns > 1 && p.columnWidth <= 0)
        c.fail(QStringLiteral("página em colunas sem \"columnWidth\""));
    if (c.dotMatrix)
        return dotMatrixPage(c, o, p, datasets);
    // A missing paper or "A4" in any case gives 210 × 297 mm. Otherwise it must be [width, height]
    // in mm, each from 10 to 2000.
    const QJsonValue paper = o.value(QLatin1String("paper"));
    if (paper.isUndefined() ||
        (paper.isString() && paper.toString().compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)) {
        p.widthMm = 210;
        p.heightMm = 297;
    } else if (paper.isArray() && paper.toArray().size() == 2 && paper.toArray()[0].isDouble() &&
               paper.toArray()[1].isDouble()) {
        p.widthMm = paper.toArray()[0].toDouble();
        p.heightMm = paper.toArray()[1].toDouble();
        if (p.widthMm < 10 || p.heightMm < 10 || p.widthMm > 2000 || p.heightMm > 2000)
            c.fail(QStringLiteral("tamanho de papel fora dos limites"));
    } else {
        c.fail(QStringLiteral("\"paper\" deve ser \"A4\" ou [largura, altura] em mm"));
    }
    // Only portrait and landscape are valid. For A4 the result is just the landscape flag.
    const QString orientation = string(c, o, "orientation", QStringLiteral("portrait")).toLower();
    if (orientation != u"portrait" && orientation != u"landscape")
        c.fail(QStringLiteral("\"orientation\" deve ser portrait ou landscape"));
    p.landscape = orientation == u"landscape";
    if (paper.isArray()) // a custom size is given as laid out: width x height
        p.landscape = false;
    // A custom size is swapped instead of flagged. For example [100, 150] with landscape becomes
    // widthMm 150, heightMm 100, landscape false.
    if (paper.isArray() && orientation == u"landscape") {
        std::swap(p.widthMm, p.heightMm);
        p.landscape = false;
    }
    const QJsonValue margins = o.value(QLatin1String("margins"));
    // A single number sets all four margins. A negative value fails, and testing leftMm suffices
    // since all four are equal.
    if (margins.isDouble()) {
        p.leftMm = p.topMm = p.rightMm = p.bottomMm = margins.toDouble();
        if (p.leftMm < 0)
            c.fail(QStringLiteral("\"margins\" não pode ser negativo"));
    } else if (margins.isArray() && margins.toArray().size() == 4) {
        const QJsonArray m = margins.toArray();
        for (const QJsonValue &x : m)
            if (!x.isDouble() || x.toDouble() < 0)
                c.fail(QStringLiteral("\"margins\" deve conter números não negativos"));
        p.leftMm = m[0].toDouble();
        p.topMm = m[1].toDouble();
        p.rightMm = m[2].toDouble();
        p.bottomMm = m[3].toDouble();
    } else if (!margins.isUndefined()) {
        c.fail(QStringLiteral("\"margins\" deve ser um número ou [esquerda, topo, direita, base] em mm"));
    }
    pageCommon(c, o, p, datasets);
    return p;
}

// Checks the datasets and bands that expressions name, without touching any data.
class LoadChecker : public Binder {
public:
    LoadChecker(const Ctx &c, const QStringList &datasets, const PageDef &page)
        : m_c(c), m_datasets(datasets), m_page(page)
    {}
    // Set by the caller before each bind so that errors name the band or object whose expression
    // is being checked.
    QString object;
    // Dataset names match case-insensitively. The field name and the two int outputs are ignored,
    // so nothing is resolved against real data.
    void bindField(const QString &dataset, const QString &, int &, int &) override
    {
        for (const QString &d : m_datasets)
            if (d.compare(dataset, Qt::CaseInsensitive) == 0)
                return;
        Ctx c = m_c;
        c.object = object;
        c.fail(QStringLiteral("conjunto de dados \"%1\" não declarado em \"datasets\"").arg(dataset));
    }
    // An aggregate must name a MasterData band on the same page, matched case-insensitively. The
    // -1 result is only a placeholder that lets binding continue.
    int bindAggregate(const AggregateExpr &a) override
    {
        for (const BandDef &b : m_page.bands)
            if (b.type == BandType::MasterData && b.name.compare(a.bandName, Qt::CaseInsensitive) == 0)
                return -1;
        Ctx c = m_c;
        c.object = object;
        c.fail(QStringLiteral("agregado sobre banda de dados inexistente \"%1\"").arg(a.bandName));
    }

private:
    Ctx m_c;
    // The dataset list and page are held by reference, so a checker must not outlive them;
    // parseTemplate builds one per page inside its loop.
    const QStringList &m_datasets;
    const PageDef &m_page;
};

} // namespace

// The reverse of bandType's table, returning the same spelling; an out-of-range value gives an
// empty string.
QString bandTypeName(BandType t)
{
    switch (t) {
    case BandType::ReportTitle:
        return QStringLiteral("ReportTitle");
    case BandType::PageHeader:
        return QStringLiteral("PageHeader");
    case BandType::Header:
        return QStringLiteral("Header");
    case BandType::GroupHeader:
        return QStringLiteral("GroupHeader");
    case BandType::MasterData:
        return QStringLiteral("MasterData");
    case BandType::GroupFooter:
        return QStringLiteral("GroupFooter");
    case BandType::Footer:
        return QStringLiteral("Footer");
    case BandType::ColumnFooter:
        return QStringLiteral("ColumnFooter");
    case BandType::PageFooter:
        return QStringLiteral("PageFooter");
    case BandType::ReportSummary:
        return QStringLiteral("ReportSummary");
    }
    return QString();
}

// Parses space-separated two-digit hex bytes: "1B 40" gives the two bytes 0x1B and 0x40. Repeated
// spaces are skipped, and text with no pairs gives an empty array. Unlike the Ctx helpers it
// throws with source as the whole location.
QByteArray parseHexBytes(const QString &text, const QString &source)
{
    QByteArray bytes;
    for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint b = pair.toUInt(&ok, 16);
        // Each token must be exactly two characters and parse as base 16, so "1B4", "G1" and "7"
        // all fail.
        if (!ok || pair.size() != 2 || b > 0xff)
            throw TemplateError(
                QStringLiteral(
                    "%1: byte inválido \"%2\" (escreva os bytes em hexadecimal separados por espaço, ex. \"1B 40\")")
                    .arg(source, pair));
        bytes.append(char(b));
    }
    return bytes;
}

// Lists every distinct non-empty event-handler name in order of first appearance, walking pages,
// then their bands, then their objects. Duplicates are dropped by exact, case-sensitive
// comparison.
QStringList ReportTemplate::handlerNames() const
{
    QStringList names;
    auto add = [&](const QString &n) {
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    };
    for (const PageDef &p : pages) {
        add(p.onBeforePrint);
        add(p.onAfterPrint);
        for (const BandDef &b : p.bands) {
            add(b.onBeforePrint);
            add(b.onAfterPrint);
            for (const ObjectDef &o : b.objects) {
                add(o.onBeforePrint);
                add(o.onAfterPrint);
            }
        }
    }
    return names;
}

ReportTemplate parseTemplate(const QByteArray &json, const QString &source)
{
    // The template-level context starts with an empty path and the dot-matrix flag off; the flag
    // is switched on below before any page is parsed.
    Ctx c{source, QString(), false};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        const int line = json.left(err.offset).count('\n') + 1;
        c.fail(QStringLiteral("JSON inválido na linha %1: %2").arg(line).arg(err.errorString()));
    }
    if (!doc.isObject())
        c.fail(QStringLiteral("o modelo deve ser um objeto JSON"));
    const QJsonObject o = doc.object();
    checkKeys(c, o, {"report", "datasets", "variables", "options", "dotMatrix", "pages"});
    ReportTemplate t;
    t.source = source;
    t.name = string(c, o, "report");
    if (t.name.isEmpty())
        c.fail(QStringLiteral("modelo sem \"report\" (o nome do componente)"));
    // Dataset names must be non-empty strings and unique ignoring case. A missing "datasets" key
    // yields an empty list through toArray.
    for (const QJsonValue &v : o.value(QLatin1String("datasets")).toArray()) {
        if (!v.isString() || v.toString().isEmpty())
            c.fail(QStringLiteral("\"datasets\" deve ser uma lista de nomes"));
        if (t.datasets.contains(v.toString(), Qt::CaseInsensitive))
            c.fail(QStringLiteral("\"datasets\": conjunto de dados repetido \"%1\"").arg(v.toString()));
        t.datasets << v.toString();
    }
    const QJsonValue vars = o.value(QLatin1String("variables"));
    if (!vars.isUndefined() && !vars.isObject())
        c.fail(QStringLiteral("\"variables\" deve ser um objeto nome: expressão"));
    const QJsonObject vo = vars.toObject();
    // Each variable's value must be a string. A non-blank one is compiled only to report syntax
    // errors now, and the raw text is what is stored. Variables are stored in the object's sorted
    // key order.
    for (auto it = vo.begin(); it != vo.end(); ++it) {
        if (!it.value().isString())
            c.fail(QStringLiteral("variável \"%1\": a expressão deve ser um texto").arg(it.key()));
        if (!it.value().toString().trimmed().isEmpty())
            expression(c, it.value().toString(), QStringLiteral("variável \"%1\"").arg(it.key()).toUtf8().constData());
        t.variables.emplace_back(it.key(), it.value().toString());
    }
    const QJsonValue opts = o.value(QLatin1String("options"));
    if (opts.isObject()) {
        const QJsonObject oo = opts.toObject();
        checkKeys(c, oo, {"printDialog", "printer", "title"});
        // The print dialog is shown by default.
        t.options.showPrintDialog = boolean(c, oo, "printDialog", true);
        t.options.printer = string(c, oo, "printer");
        // A printer set to the reserved name compared here, in any case, is stored as empty, the
        // same as giving no printer.
        if (t.options.printer.compare(QStringLiteral("Padrão"), Qt::CaseInsensitive) == 0)
            t.options.printer.clear();
        t.options.title = string(c, oo, "title");
    } else if (!opts.isUndefined()) {
        c.fail(QStringLiteral("\"options\" deve ser um objeto"));
    }
    const QJsonValue dm = o.value(QLatin1String("dotMatrix"));
    if (dm.isObject()) {
        const QJsonObject dmo = dm.toObject();
        checkKeys(c, dmo, {"init"});
        // The flag is set on both the result and the Ctx before "pages" is read, because page,
        // band and object choose their dot-matrix readers from c.dotMatrix.
        t.dotMatrix = c.dotMatrix = true;
        t.printerInit = parseHexBytes(string(c, dmo, "init"), source + QStringLiteral(": dotMatrix/init"));
    } else if (!dm.isUndefined()) {
        c.fail(QStringLiteral("\"dotMatrix\" deve ser um objeto {\"init\": \"1B 40\"}"));
    }
    const QJsonValue pages = o.value(QLatin1String("pages"));
    // At least one page is required.
    if (!pages.isArray() || pages.toArray().isEmpty())
        c.fail(QStringLiteral("modelo sem páginas (\"pages\")"));
    for (const QJsonValue &v : pages.toArray()) {
        if (!v.isObject())
            c.fail(QStringLiteral("página inválida na lista \"pages\""));
        t.pages.push_back(page(c, v.toObject(), t.datasets));
    }
    // Unique names (scripts address objects and bands by name) and references.
    QSet<QString> names;
    for (const PageDef &p : t.pages) {
        auto unique = [&](const QString &n, const QString &where) {
            if (names.contains(n.toLower()))
                Ctx{source, where, false}.fail(QStringLiteral("nome repetido \"%1\"").arg(n));
            names.insert(n.toLower());
        };
        unique(p.name, p.name);
        for (const BandDef &b : p.bands) {
            unique(b.name, p.name + u'/' + b.name);
            for (const ObjectDef &ob : b.objects)
                unique(ob.name, p.name + u'/' + b.name + u'/' + ob.name);
        }
    }
    // Binding runs only after every band of a page is parsed, because an aggregate may name a data
    // band that appears later in the file.
    for (PageDef &p : t.pages) {
        LoadChecker checker(c, t.datasets, p);
        for (BandDef &b : p.bands) {
            checker.object = p.name + u'/' + b.name;
            if (b.condition)
                b.condition->bind(checker);
            // Bound for every band; a band without outline text has an empty compiled template.
            b.outlineText.bind(checker);
            for (ObjectDef &ob : b.objects) {
                checker.object = p.name + u'/' + b.name + u'/' + ob.name;
                // The cross table's dataset is checked here, ignoring case, against the declared
                // list.
                if (ob.crossTab && !t.datasets.contains(ob.crossTab->dataset, Qt::CaseInsensitive))
                    Ctx{source, checker.object}.fail(
                        QStringLiteral("conjunto de dados \"%1\" não declarado em \"datasets\"")
                            .arg(ob.crossTab->dataset));
                ob.compiled.bind(checker);
                if (ob.highlight.condition)
                    ob.highlight.condition->bind(checker);
                if (ob.barcodeExpr)
                    ob.barcodeExpr->bind(checker);
                // checkChart validates the chart against the page and datasets, and its errors are
                // relocated to this object. Then each series' x and y expressions are bound like
                // the others.
                if (ob.type == ObjectType::Chart) {
                    try {
                        checkChart(ob.chart, p, t.datasets);
                    } catch (const TemplateError &e) {
                        Ctx{source, checker.object}.fail(e.message());
                    }
                    for (const ChartSeriesDef &s : ob.chart.series) {
                        s.x->bind(checker);
                        s.y->bind(checker);
                    }
                }
            }
        }
    }
    return t;
}

// Reads a template file and parses it; the path serves as the source name in every error message.
ReportTemplate loadTemplate(const QString &path)
{
    QFile f(path);
    // An unreadable file throws TemplateError with Qt's error text instead of returning an empty
    // template.
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("%1: não foi possível abrir o modelo: %2").arg(path, f.errorString()));
    return parseTemplate(f.readAll(), path);
}

} // namespace kavim::report
