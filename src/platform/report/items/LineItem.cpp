// The line: horizontal, vertical or diagonal (the rectangle gives its start and extent), with
// the frame's style, width and colour and an optional arrow head at its end. `from` names the
// corner of the rectangle where the line starts (top left by default); it ends at the opposite
// corner, so a line may run leftwards or rise (a prepared line's extent may be negative).

#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

namespace {

struct LineData : ItemData {
    bool arrow = false;
    bool fromRight = false;  // starts at the right edge and runs leftwards
    bool fromBottom = false; // starts at the bottom edge and rises
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<LineData>(*this); }
};

class LineKind : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("line"); }

    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "frame", "arrow",
                   "from"});
        d.frame = frame(c, o.value(QLatin1String("frame")));
        d.frame.sides = Side::All;
        auto line = std::make_unique<LineData>();
        line->arrow = boolean(c, o, "arrow", false);
        const QString from = string(c, o, "from", QStringLiteral("topLeft"));
        static const QStringList corners = {QStringLiteral("topLeft"), QStringLiteral("topRight"),
                                            QStringLiteral("bottomLeft"), QStringLiteral("bottomRight")};
        if (!corners.contains(from))
            c.fail(QStringLiteral("\"from\": \"%1\" não é topLeft, topRight, bottomLeft nem bottomRight").arg(from));
        line->fromRight = from.endsWith(QLatin1String("Right"));
        line->fromBottom = from.startsWith(QLatin1String("bottom"));
        d.data = std::move(line);
    }

    bool putOnPage(ItemContext &, RunObject &o, Placed &, PItem &item) const override
    {
        item.kind = PKind::Line;
        const auto *line = o.def->dataAs<LineData>();
        if (line->arrow)
            item.flags |= PFlag::Arrow;
        if (line->fromRight) {
            item.x += item.w;
            item.w = -item.w;
        }
        if (line->fromBottom) {
            item.y += item.h;
            item.h = -item.h;
        }
        return true;
    }
};

} // namespace

const ItemKind &lineItemKind()
{
    static const LineKind kind;
    return kind;
}

} // namespace kavim::report
