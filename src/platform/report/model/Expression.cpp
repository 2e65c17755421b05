// Expression trees: aggregates, truth of a condition value, texts with [expressions].

#include "ExpressionNodes.h"

namespace kavim::report {

using namespace exprnodes;

// Deep-copies the argument. slot is left unset, so the copy gets its own slot when bound.
ExprPtr AggregateExpr::clone() const
{
    auto c = std::make_shared<AggregateExpr>();
    c->kind = kind;
    c->bandName = bandName;
    c->countHidden = countHidden;
    if (argument)
        c->argument = argument->clone();
    return c;
}

// The argument's references are bound before the aggregate itself is registered and its slot kept.
void AggregateExpr::bind(Binder &binder)
{
    if (argument)
        argument->bind(binder);
    slot = binder.bindAggregate(*this);
}

// Null or invalid is false, and a bool is itself. A number is true when nonzero. Trimmed text is
// false when blank, "false" in any case, or "0", so " FALSE " is false and "no" is true. Any other
// type is true.
bool isTrue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        return !t.isEmpty() && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && t != u"0";
    }
    return true;
}

bool TextTemplate::isConstant() const
{
    // Literal segments have no expr and never make the template non-constant.
    for (const Segment &s : segments)
        if (s.expr && !s.expr->isConstant())
            return false;
    return true;
}

TextTemplate TextTemplate::clone() const
{
    TextTemplate t;
    t.segments.reserve(segments.size());
    for (const Segment &s : segments)
        t.segments.push_back({s.literal, s.expr ? s.expr->clone() : nullptr, s.source});
    return t;
}

void TextTemplate::bind(Binder &binder)
{
    for (Segment &s : segments)
        if (s.expr)
            s.expr->bind(binder);
}

} // namespace kavim::report
