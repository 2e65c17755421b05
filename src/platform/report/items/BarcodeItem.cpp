// The bar code: Code 128 of an expression's value, rotated 0, 90 or 270 degrees, with its
// human-readable text below (Arial Black 9 unless the template says otherwise) and a module
// width ("zoom") in units. The symbol itself is drawn by the outputs (Barcode.h).

#include "ItemKind.h"

#include "platform/report/Format.h"
#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

namespace {

// Per-item data of a bar code. copy() copies every field as it is, the expression pointer
// included.
struct BarcodeData : ItemData {
    ExprPtr expression;
    // Whether the human-readable text is shown; read from "showText", true by default.
    bool showText = true;
    double zoom = 1; // module width in units of 1/96 inch
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<BarcodeData>(*this); }
};

class BarcodeKind : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("barcode"); }
    bool usesFont() const override { return true; }

    // Reads a bar code item from JSON. An unknown key, a blank expression, a rotation other than
    // 0, 90 or 270, or a zoom outside (0, 20] each fail through c.fail. The expression source is
    // kept in d.text and also parsed. The font falls back on the defaults built below.
    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "expression",
                   "rotation", "showText", "font", "zoom"});
        auto bar = std::make_unique<BarcodeData>();
        d.text = string(c, o, "expression");
        if (d.text.trimmed().isEmpty())
            c.fail(QStringLiteral("código de barras sem \"expression\""));
        bar->expression = expression(c, d.text, "expressão do código de barras");
        d.rotation = static_cast<int>(number(c, o, "rotation", 0));
        if (d.rotation != 0 && d.rotation != 90 && d.rotation != 270)
            c.fail(QStringLiteral("\"rotation\" deve ser 0, 90 ou 270"));
        bar->showText = boolean(c, o, "showText", true);
        bar->zoom = number(c, o, "zoom", 1);
        if (bar->zoom <= 0 || bar->zoom > 20)
            c.fail(QStringLiteral("\"zoom\" deve estar entre 0 e 20"));
        FontSpec def;
        def.family = QStringLiteral("Arial Black");
        def.size = 9;
        d.font = font(c, o.value(QLatin1String("font")), def);
        d.data = std::move(bar);
    }

    // Runs the base checks first, then binds the bar code's expression against the checker.
    void check(const JsonPlace &at, ObjectDef &d, Binder &checker, const LoadScope &scope) const override
    {
        ItemKind::check(at, d, checker, scope);
        d.dataAs<BarcodeData>()->expression->bind(checker);
    }

    // Replaces the expression pointer that copy() carried over with the result of clone().
    void ownExpressions(ObjectDef &d) const override
    {
        ItemKind::ownExpressions(d);
        BarcodeData &bar = *d.dataAs<BarcodeData>();
        bar.expression = bar.expression->clone();
    }

    void bind(ItemContext &ctx, RunObject &o, int index) const override
    {
        ItemKind::bind(ctx, o, index);
        o.def->dataAs<BarcodeData>()->expression->bind(ctx.binder());
    }

    // Evaluates the expression into p.text in its default text form. An evaluation error becomes a
    // ReportError prefixed with the object's path.
    bool layout(ItemContext &ctx, RunObject &o, Placed &p) const override
    {
        try {
            p.text = defaultText(o.def->dataAs<BarcodeData>()->expression->eval(ctx.evaluator()));
        } catch (const ExpressionError &e) {
            throw ReportError(QStringLiteral("%1: %2").arg(o.path, e.message()));
        }
        p.style = ctx.styleOf(o, false);
        return true;
    }

    // Marks the item as a bar code, sets ShowText when wanted, and stores the zoom in hundredths
    // in reserved: a zoom of 1.5 becomes 150, and the highest, 20, becomes 2000.
    bool putOnPage(ItemContext &ctx, RunObject &o, Placed &p, PItem &item) const override
    {
        const BarcodeData &bar = *o.def->dataAs<BarcodeData>();
        item.kind = PKind::Barcode;
        if (bar.showText)
            item.flags |= PFlag::ShowText;
        item.reserved = quint16(qRound(bar.zoom * 100));
        emitText(ctx, o, p, item);
        return true;
    }
};

} // namespace

// One BarcodeKind, shared by every caller and built on first use.
const ItemKind &barcodeItemKind()
{
    static const BarcodeKind kind;
    return kind;
}

} // namespace kavim::report
