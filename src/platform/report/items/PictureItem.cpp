// The picture: the image the window supplies under the object's "picture" name, kept in
// proportion or stretched to the box; nothing prints when the window supplies none.

#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

namespace {

struct PictureData : ItemData {
    QString picture;
    bool keepAspect = true;
    std::unique_ptr<ItemData> copy() const override { return std::make_unique<PictureData>(*this); }
};

class PictureKind : public ItemKind {
public:
    QString typeName() const override { return QStringLiteral("picture"); }

    void parse(const JsonPlace &c, const QJsonObject &o, ObjectDef &d) const override
    {
        using namespace json;
        checkKeys(c, o,
                  {"type", "name", "rect", "visible", "printable", "onBeforePrint", "onAfterPrint", "picture",
                   "keepAspect", "frame"});
        auto pic = std::make_unique<PictureData>();
        pic->picture = string(c, o, "picture");
        if (pic->picture.isEmpty())
            c.fail(QStringLiteral("figura sem \"picture\" (o nome com que a janela entrega a figura)"));
        pic->keepAspect = boolean(c, o, "keepAspect", true);
        d.frame = frame(c, o.value(QLatin1String("frame")));
        d.data = std::move(pic);
    }

    bool putOnPage(ItemContext &ctx, RunObject &o, Placed &, PItem &item) const override
    {
        const PictureData &pic = *o.def->dataAs<PictureData>();
        if (o.picture == -2) { // one copy in the prepared report, however often it prints
            const QImage img = ctx.picture(pic.picture);
            if (img.isNull()) {
                o.picture = -1;
            } else {
                o.picture = int(ctx.prepared().pictures.size());
                ctx.prepared().pictures.push_back(img);
            }
        }
        if (o.picture < 0)
            return false;
        item.kind = PKind::Picture;
        item.offset = quint32(o.picture);
        item.length = pic.keepAspect ? 1 : 0;
        return true;
    }
};

} // namespace

const ItemKind &pictureItemKind()
{
    static const PictureKind kind;
    return kind;
}

} // namespace kavim::report
