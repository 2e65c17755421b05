// The line: horizontal, vertical or diagonal (the rectangle gives its start and extent), with
// the frame's style, width and colour and an optional arrow head at its end.

#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

namespace {

struct LineData : ItemData {
    bool arrow = false;
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<LineData>(*this); }
};

class LineKind : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("line"); }

    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "frame", "arrow"});
        d.frame = frame(c, o.value(QLatin1String("frame")));
        d.frame.sides = Side::All;
        auto line = std::make_unique<LineData>();
        line->arrow = boolean(c, o, "arrow", false);
        d.data = std::move(line);
    }

    bool putOnPage(ItemContext &, RunObject &o, Placed &, PItem &item) const override
    {
        item.kind = PKind::Line;
        if (o.def->dataAs<LineData>()->arrow)
            item.flags |= PFlag::Arrow;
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
