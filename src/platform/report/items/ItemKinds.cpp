// The registry of object types and what the types share.

#include "ItemKind.h"

#include "platform/report/model/TemplateJson.h"

namespace kavim::report {

// One line per object type: its module's kind.
const ItemKind &textItemKind();
const ItemKind &lineItemKind();
const ItemKind &shapeItemKind();
const ItemKind &pictureItemKind();
const ItemKind &barcodeItemKind();
const ItemKind &crossTabItemKind();
const ItemKind &chartItemKind();

namespace {

// Built once, on first use, in the order shown. `findItemKind` returns the first kind whose name
// matches.
const std::vector<const ItemKind *> &kinds()
{
    static const std::vector<const ItemKind *> all = {&textItemKind(),    &lineItemKind(),    &shapeItemKind(),
                                                      &pictureItemKind(), &barcodeItemKind(), &crossTabItemKind(),
                                                      &chartItemKind()};
    return all;
}

} // namespace

// Linear, case-sensitive search by the template's "type". Returns null for an unknown name.
const ItemKind *findItemKind(const QString &typeName)
{
    for (const ItemKind *k : kinds())
        if (k->typeName() == typeName)
            return k;
    return nullptr;
}

QStringList itemTypeNames()
{
    QStringList names;
    for (const ItemKind *k : kinds())
        names << k->typeName();
    return names;
}

// Binds the object's compiled text and its highlight condition to the loader's checker. Overrides
// such as the cross table's call this after their own checks.
void ItemKind::check(const JsonPlace &, ObjectDef &d, Binder &checker, const LoadScope &) const
{
    d.compiled.bind(checker);
    if (d.highlight.condition)
        d.highlight.condition->bind(checker);
}

// Cloned so that binding during a run writes into the object's own trees and not into shared ones.
void ItemKind::ownExpressions(ObjectDef &d) const
{
    d.compiled = d.compiled.clone();
    if (d.highlight.condition)
        d.highlight.condition = d.highlight.condition->clone();
}

void ItemKind::bind(ItemContext &ctx, RunObject &o, int) const
{
    // The RunObject holds a const definition. Binding writes into the trees that `ownExpressions`
    // gave this copy.
    const_cast<ObjectDef &>(*o.def).compiled.bind(ctx.binder());
    if (o.def->highlight.condition)
        o.def->highlight.condition->bind(ctx.binder());
}

bool ItemKind::layout(ItemContext &ctx, RunObject &o, Placed &p) const
{
    // The default lays nothing out: it only records the object's plain (not highlighted) style.
    p.style = ctx.styleOf(o, false);
    return true;
}

void emitText(ItemContext &ctx, RunObject &o, Placed &p, PItem &item)
{
    // Runs in both passes, so the remembered value advances the same way whether or not texts are
    // kept.
    if (o.def->suppressRepeated) { // decided where it lands: a new page shows the value again
        if (o.hasLast && p.text == o.lastText) {
            p.text.clear();
        } else {
            o.lastText = p.text;
            o.hasLast = true;
        }
    }
    // The counting pass adds nothing to the pool, and the emit cache is left as it was.
    if (ctx.countingPass())
        return;
    PreparedReport &out = ctx.prepared();
    // The same text as last emitted reuses that slice of the pool, so a box printing one value on
    // every row adds it once. A text cleared by suppression is compared like any other.
    if (o.hasLastEmit && QStringView(out.pool).mid(o.lastOffset, o.lastLength) == p.text) {
        item.offset = o.lastOffset;
        item.length = o.lastLength;
    } else {
        out.addText(item, p.text);
        o.lastOffset = item.offset;
        o.lastLength = item.length;
        o.hasLastEmit = true;
    }
}

} // namespace kavim::report
