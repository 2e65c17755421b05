// The shape: rectangle, rounded rectangle (its corner curve) or ellipse, with fill and frame;
// scripts may change its fill colour and brush.

#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

namespace {

// The three outlines a shape can take. Each maps to one prepared item kind in `putOnPage`.
enum class ShapeKind : quint8 { Rectangle, RoundRect, Ellipse };

// `curve` is kept for every shape but only sets the rounding of a rounded rectangle.
struct ShapeData : ItemData {
    ShapeKind shape = ShapeKind::Rectangle;
    double curve = 0;
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<ShapeData>(*this); }
};

class ShapeItem : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("shape"); }

    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "shape", "curve",
                   "fill", "brush", "frame"});
        auto s = std::make_unique<ShapeData>();
        // Lower-cased before matching, so "roundRect" and "roundrect" both select the rounded
        // rectangle.
        const QString shape = string(c, o, "shape", QStringLiteral("rectangle")).toLower();
        if (shape == u"rectangle")
            s->shape = ShapeKind::Rectangle;
        else if (shape == u"roundrect")
            s->shape = ShapeKind::RoundRect;
        else if (shape == u"ellipse")
            s->shape = ShapeKind::Ellipse;
        else
            c.fail(QStringLiteral("\"shape\" inválido \"%1\" (rectangle, roundRect, ellipse)").arg(shape));
        // The default curve is 5 for a rounded rectangle and 0 for the other shapes. A given value
        // is taken for any shape.
        s->curve = number(c, o, "curve", s->shape == ShapeKind::RoundRect ? 5 : 0);
        d.fill = colorKey(c, o, "fill", QColor());
        d.frame = frame(c, o.value(QLatin1String("frame")));
        // Without a "frame" key the shape is outlined on every side. A given frame keeps its own
        // sides.
        if (!o.contains(QLatin1String("frame")))
            d.frame.sides = Side::All;
        d.data = std::move(s);
    }

    bool putOnPage(ItemContext &, RunObject &o, Placed &, PItem &item) const override
    {
        const ShapeData &s = *o.def->dataAs<ShapeData>();
        item.kind = s.shape == ShapeKind::Rectangle
                        ? PKind::Rect
                        : (s.shape == ShapeKind::RoundRect ? PKind::RoundRect : PKind::Ellipse);
        // The curve travels in `length` as hundredths, with negatives clamped to 0. For example, 5
        // gives 500 and 1.234 gives 123 (the fraction is cut off).
        item.length = quint32(qMax(0.0, s.curve) * 100);
        return true;
    }
};

} // namespace

const ItemKind &shapeItemKind()
{
    // One shared instance, created on first call, serves every shape object.
    static const ShapeItem kind;
    return kind;
}

} // namespace kavim::report
