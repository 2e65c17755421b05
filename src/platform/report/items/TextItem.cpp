// The text box: literal text and [expressions] with a display format, font, alignment,
// rotation, fill, frame, highlight, auto width and stretch; and its dot-matrix form, placed in
// character cells and cut to its width.

#include "ItemKind.h"

#include "platform/report/DotMatrix.h"
#include "platform/report/Format.h"
#include "platform/report/model/TemplateJson.h"

#include <QJsonArray>

#include <cmath>

namespace kavim::report {

namespace {

// Inner padding in the box's units. Auto width adds 2*kPadX to the text's advance. Stretch
// measures at the box width less 2*kPadX, then adds 2*kPadY to the measured height.
constexpr float kPadX = 2.0f;
constexpr float kPadY = 1.0f;

// The ordinary text box kind. parse fills an ObjectDef from JSON, layout evaluates and sizes the
// box for each row, pageMoved re-evaluates page-dependent text, and putOnPage hands the placed
// text to emitText. The dot-matrix subclass changes only the parsing and the fit hook.
class TextKind : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("text"); }
    bool usesFont() const override { return true; }

    // Unknown keys are checked first, then each setting is read with its default: valign top,
    // rotation 0, wordWrap true, autoWidth false, stretch none. The text is compiled into a
    // template once here, so rows only evaluate it. valign and stretch are lowered before
    // comparison, so "Center" and "MAX" are accepted.
    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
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
        d.text = boxText(c, o);
        d.compiled = textTemplate(c, d.text);
        d.font = font(c, o.value(QLatin1String("font")), FontSpec());
        d.hAlign = hAlign(c, o, true);
        const QString valign = string(c, o, "valign", QStringLiteral("top")).toLower();
        if (valign == u"top")
            d.vAlign = Qt::AlignTop;
        else if (valign == u"center")
            d.vAlign = Qt::AlignVCenter;
        else if (valign == u"bottom")
            d.vAlign = Qt::AlignBottom;
        else
            c.fail(QStringLiteral("\"valign\" inválido \"%1\" (top, center, bottom)").arg(valign));
        // The number is truncated to int before the check, so 90.5 becomes 90 and is accepted.
        d.rotation = static_cast<int>(number(c, o, "rotation", 0));
        if (d.rotation != 0 && d.rotation != 90 && d.rotation != 270)
            c.fail(QStringLiteral("\"rotation\" deve ser 0, 90 ou 270"));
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
        parseFormat(c, o, d);
        // Highlight is optional. When present it must be an object with a non-blank condition.
        // setsFontColor and setsFill record whether each key appeared, so an absent key can be
        // told apart from one given with the default value.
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
            d.highlight.setsFontColor = ho.contains(QLatin1String("fontColor"));
            d.highlight.fontColor = colorKey(c, ho, "fontColor", Qt::black);
            d.highlight.setsFill = ho.contains(QLatin1String("fill"));
            d.highlight.fill = colorKey(c, ho, "fill", QColor());
        }
    }

    // The height a growing box's text needs at a width, measured in the box's font by the
    // preparation's text heights (the object keeps its font's number there).
    struct MeasuredFont final : ItemRun {
        // -1 until the first measurement asks TextHeights for the font's number. The number then
        // stays with the run object for later rows.
        int font = -1;
    };
    // Creates the run state on first use; a run already set is taken to hold a MeasuredFont. The
    // key joins the run's family with the definition's size and the bold, italic and underline
    // bits, where bold also counts forceBold. For example, bold Arial 10 gives "Arial|10|100".
    // Equal keys share one font number, and so share cached heights across boxes. Flags join the
    // horizontal alignment with word wrap, so wrapped and unwrapped heights are kept apart.
    static qreal stretchedHeight(ItemContext &ctx, RunObject &o, qreal width, const QString &text)
    {
        if (!o.run)
            o.run = std::make_unique<MeasuredFont>();
        auto &m = static_cast<MeasuredFont &>(*o.run);
        const ObjectDef &d = *o.def;
        if (m.font < 0) {
            const QString key = QStringLiteral("%1|%2|%3%4%5")
                                    .arg(o.font.family)
                                    .arg(d.font.size)
                                    .arg(d.font.bold || o.font.forceBold ? 1 : 0)
                                    .arg(d.font.italic ? 1 : 0)
                                    .arg(d.font.underline ? 1 : 0);
            m.font = ctx.textHeights().font(key, ctx.metricsOf(o));
        }
        const int flags = int(d.hAlign) | (d.wordWrap ? Qt::TextWordWrap : 0);
        return ctx.textHeights().height(m.font, width, flags, text);
    }

    // Returns false without evaluating anything only on the counting pass, for a box with neither
    // stretch nor auto width, since such a box keeps its rect whatever its text. Otherwise it
    // evaluates and fits the text, tests the highlight and resolves the style. It then widens the
    // box before heightening it, so the height is measured at the final width. Boxes rotated 90 or
    // 270 skip both resizes.
    bool layout(ItemContext &ctx, RunObject &o, Placed &p) const override
    {
        const ObjectDef &d = *o.def;
        if (ctx.countingPass() && d.stretch == StretchMode::None && !d.autoWidth)
            return false; // counting the pages: a box that cannot change the layout needs no text
        p.text = fit(d, ctx.evalText(ctx.currentText(o), &d));
        // Marks that p.text holds this row's text; pageMoved re-evaluates only boxes so marked.
        p.evaluated = true;
        bool highlighted = false;
        if (d.highlight.condition) {
            // Errors from the highlight condition are rethrown as ReportError prefixed with the
            // object's path, so the message names the box.
            try {
                highlighted = isTrue(d.highlight.condition->eval(ctx.evaluator()));
            } catch (const ExpressionError &e) {
                throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
            }
        }
        p.style = ctx.styleOf(o, highlighted);
        const bool vertical = d.rotation == 90 || d.rotation == 270;
        // w is the text advance plus padding on both sides plus one unit: an advance of 50 gives
        // 55. w may be below the designed width, so the box can also shrink. Right alignment keeps
        // the right edge. Centering splits the change over both sides: width 40 to 55 moves each
        // edge out by 7.5. Any other alignment keeps the left edge. Empty text keeps the designed
        // width.
        if (d.autoWidth && !p.text.isEmpty() && !vertical) {
            const qreal w = ctx.metricsOf(o).horizontalAdvance(p.text) + 2 * kPadX + 1;
            if (d.hAlign & Qt::AlignRight)
                p.rect.setLeft(p.rect.right() - w);
            else if (d.hAlign & Qt::AlignHCenter)
                p.rect.adjust(-(w - p.rect.width()) / 2, 0, (w - p.rect.width()) / 2, 0);
            else
                p.rect.setWidth(w);
        }
        // The measuring width is at least 1, so a box narrower than its padding still gets a
        // height. The box only grows. With a rect height of 12, a measured text height of 20 gives
        // h = 22 and the box becomes 22 high, while 8 gives 10 and the box stays 12.
        if (d.stretch != StretchMode::None && !p.text.isEmpty() && !vertical) {
            const qreal h = stretchedHeight(ctx, o, qMax<qreal>(1, p.rect.width() - 2 * kPadX), p.text) + 2 * kPadY;
            if (h > p.rect.height())
                p.rect.setHeight(h);
        }
        // Only Max mode marks the placed box to fill its band; Text mode grows by its own text
        // alone.
        p.fillsBand = d.stretch == StretchMode::Max;
        return true;
    }

    // A box that prints the page number says the new page's number.
    void pageMoved(ItemContext &ctx, RunObject &o, Placed &p) const override
    {
        // Only boxes that are both page dependent and evaluated get new text. A box skipped on the
        // counting pass is left alone.
        if (o.pageDependent && p.evaluated)
            p.text = fit(*o.def, ctx.evalText(ctx.currentText(o), o.def));
    }

    // Always succeeds: it tags the item as text and leaves its content to emitText.
    bool putOnPage(ItemContext &ctx, RunObject &o, Placed &p, PItem &item) const override
    {
        item.kind = PKind::Text;
        emitText(ctx, o, p, item);
        return true;
    }

protected:
    // Shared by both kinds. decimalSeparator must have at most one character; an empty value
    // leaves d.decimalSeparator as it was.
    static void parseFormat(const JsonPlace &c, const QJsonObject &o, ObjectDef &d)
    {
        using namespace json;
        d.format = string(c, o, "format");
        const QString dec = string(c, o, "decimalSeparator");
        if (dec.size() > 1)
            c.fail(QStringLiteral("\"decimalSeparator\" deve ter um caractere"));
        if (dec.size() == 1)
            d.decimalSeparator = dec.at(0);
        d.hideZeros = boolean(c, o, "hideZeros", false);
        d.suppressRepeated = boolean(c, o, "suppressRepeated", false);
    }
    // The text as the box prints it.
    virtual QString fit(const ObjectDef &, QString text) const { return text; }
};

// A dot-matrix box: its width in characters and its character styles.
struct CellBox : ItemData {
    // Width of the box in characters; fit cuts and pads each line to this count.
    int chars = 0;
    // CharStyle bits read from "style", OR-ed together.
    quint8 styles = 0;
    // Copies the whole CellBox, so copies of the item data keep the derived type and its fields.
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<CellBox>(*this); }
};

// A text box of a dot-matrix page: placed by "cell" [line, column, width(, height)] (line and
// column from 1 within the band, width in characters) with "style" condensed/bold/wide; no word
// wrap: every line as the printer prints it, cut to the box's characters and aligned inside
// them with blanks.
class DotMatrixTextKind : public TextKind {
public:
    // Accepts fewer keys than the plain box. cell entries must be whole numbers from 1 to 1000,
    // and height defaults to one line when only three are given. For example, [2, 5, 10] with no
    // style gives x = 4*kUnitsPerColumn, y = kUnitsPerLine, width 10*charPitchUnits(0) and height
    // kUnitsPerLine.
    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "cell", "visible", "printable", "onBeforePrint", "onAfterPrint", "text", "field",
                   "style", "align", "format", "decimalSeparator", "hideZeros", "suppressRepeated"});
        const QJsonValue cell = o.value(QLatin1String("cell"));
        const QJsonArray a = cell.toArray();
        if (!cell.isArray() || a.size() < 3 || a.size() > 4)
            c.fail(QStringLiteral("\"cell\" deve ser [linha, coluna, largura] ou [linha, coluna, largura, altura]"));
        int v[4] = {0, 0, 0, 1};
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Comparing with floor rejects fractions such as 2.5. isDouble rejects strings and
            // other non-numbers.
            if (!a[i].isDouble() || a[i].toDouble() != std::floor(a[i].toDouble()) || a[i].toDouble() < 1 ||
                a[i].toDouble() > 1000)
                c.fail(QStringLiteral("\"cell\" deve conter inteiros a partir de 1"));
            v[i] = a[i].toInt();
        }
        auto box = std::make_unique<CellBox>();
        // Style words are space separated and case-insensitive. A repeated word changes nothing,
        // since the styles are bits, and an empty style sets none.
        const QString styles = string(c, o, "style").toLower();
        for (const QString &st : styles.split(u' ', Qt::SkipEmptyParts)) {
            if (st == u"bold")
                box->styles |= CharStyle::Bold;
            else if (st == u"condensed")
                box->styles |= CharStyle::Condensed;
            else if (st == u"wide")
                box->styles |= CharStyle::Wide;
            else
                c.fail(QStringLiteral("estilo de caractere inválido \"%1\" (condensed, bold, wide)").arg(st));
        }
        box->chars = v[2];
        // Line and column count from 1, so both are shifted down by one before scaling. The width
        // uses the pitch of the chosen styles, so condensed or wide boxes span a different width
        // for the same character count.
        d.rect = QRectF((v[1] - 1) * kUnitsPerColumn, (v[0] - 1) * kUnitsPerLine, v[2] * charPitchUnits(box->styles),
                        v[3] * kUnitsPerLine);
        d.visible = boolean(c, o, "visible", true);
        d.printable = boolean(c, o, "printable", true);
        d.onBeforePrint = string(c, o, "onBeforePrint");
        d.onAfterPrint = string(c, o, "onAfterPrint");
        d.text = boxText(c, o);
        d.compiled = textTemplate(c, d.text);
        // The printer's own monospace font, 10 characters per inch at 12 points.
        d.font.family = QStringLiteral("Courier New");
        d.font.size = 12;
        // Only bold goes into the font; condensed and wide reach the renderer through fontFlags.
        d.font.bold = box->styles & CharStyle::Bold;
        d.hAlign = hAlign(c, o, false);
        d.wordWrap = false;
        parseFormat(c, o, d);
        d.data = std::move(box);
    }

    quint8 fontFlags(const ObjectDef &d) const override
    {
        // Masks out bold, which d.font.bold already carries, leaving condensed and wide.
        return d.dataAs<CellBox>()->styles & (CharStyle::Condensed | CharStyle::Wide);
    }

protected:
    // Each line goes through printableLine, then is aligned within chars. Right alignment drops
    // trailing blanks, keeps the left part of a long line, and pads a short one on the left.
    // Centering trims the line, cuts it, and adds half the spare room on the left, rounded down,
    // with no right padding. Left alignment only cuts. With chars 6, "ab" centered gives "  ab"
    // and right aligned gives "    ab".
    QString fit(const ObjectDef &d, QString text) const override
    {
        const int chars = d.dataAs<CellBox>()->chars;
        QStringList lines = text.split(u'\n');
        for (QString &line : lines) {
            line = printableLine(line);
            if (d.hAlign & Qt::AlignRight) {
                while (line.endsWith(u' '))
                    line.chop(1);
                line = line.size() >= chars ? line.left(chars) : line.rightJustified(chars);
            } else if (d.hAlign & Qt::AlignHCenter) {
                line = line.trimmed().left(chars);
                line = QString((chars - line.size()) / 2, u' ') + line;
            } else {
                line.truncate(chars);
            }
        }
        return lines.join(u'\n');
    }
};

} // namespace

const ItemKind &textItemKind()
{
    // Created on first call; every later call returns the same instance.
    static const TextKind kind;
    return kind;
}

const ItemKind &dotMatrixTextKind()
{
    static const DotMatrixTextKind kind;
    return kind;
}

} // namespace kavim::report
