/*
 * Parses and evaluates the expressions used in report texts, coercing values loosely between
 * numbers, dates and text. Parser reads a string by recursive descent into a tree of Expr nodes:
 * literals, field, variable and builtin references, unary and binary operators, function calls and
 * aggregates. A tree is used in three steps: parse, then bind (the Binder resolves field indices,
 * is told which builtins are read and assigns each aggregate a slot), then eval against an
 * EvalContext as often as needed. clone copies a tree but drops the field indices and aggregate
 * slots, so a clone must be bound again. parseTextTemplate splits a text into literal runs and
 * bracketed expressions. Syntax and runtime errors are thrown as ExpressionError.
 */
#include "Expression.h"

#include "Format.h"

#include <QDateTime>

#include <cmath>

namespace kavim::report {

namespace {

// Delegates to isNumericValue from Format.h, so the coercion and comparison helpers below share
// one test for numeric values.
bool isNumber(const QVariant &v)
{
    return isNumericValue(v);
}
// Bool counts as an integer type, so arith() and unary minus treat true and false as integers; for
// example -true evaluates to -1.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}
// These three types go through toSerial, so they compare and subtract as plain numbers.
bool isTemporal(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QTime;
}
// Days since 1899-12-30 (the usual date serial), for date arithmetic and comparisons.
double toSerial(const QVariant &v)
{
    // A QTime has no date and gives only the fraction of a day: 06:00 gives 0.25. A QDateTime adds
    // whole days and the fraction, so a date two days after the base at 06:00 gives 2.25.
    static const QDate base(1899, 12, 30);
    if (v.typeId() == QMetaType::QDate)
        return base.daysTo(v.toDate());
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    const QDateTime dt = v.toDateTime();
    return base.daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}
// Null or invalid values give 0 with ok true. Numbers pass through and temporal values become
// serials. Text is parsed, and ok reports whether the parse worked.
double num(const QVariant &v, bool *ok = nullptr)
{
    if (ok)
        *ok = true;
    if (v.isNull() || !v.isValid())
        return 0;
    if (isNumber(v))
        return v.toDouble();
    if (isTemporal(v))
        return toSerial(v);
    bool good = false;
    double d = v.toString().trimmed().toDouble(&good);
    if (!good) {
        QString t = v.toString().trimmed();
        t.replace(u',', u'.');
        d = t.toDouble(&good);
    }
    // Blank text counts as a valid zero, so StrToFloat on empty text returns 0 instead of
    // throwing.
    if (ok)
        *ok = good || v.toString().trimmed().isEmpty();
    return good ? d : 0;
}

// Always constant, and it binds nothing; the parser uses it for quoted text, numbers, true, false
// and null.
class Literal : public Expr {
public:
    explicit Literal(QVariant v) : value(std::move(v)) {}
    QVariant value;
    QVariant eval(EvalContext &) const override { return value; }
    void bind(Binder &) override {}
    bool isConstant() const override { return true; }
    ExprPtr clone() const override { return std::make_shared<Literal>(value); }
};

class FieldRef : public Expr {
public:
    QString dataset, field;
    // These stay -1 until bind resolves dataset and field. clone copies only the names, so a
    // cloned FieldRef must be bound before eval.
    int ds = -1, col = -1;
    QVariant eval(EvalContext &ctx) const override { return ctx.fieldValue(ds, col); }
    void bind(Binder &b) override { b.bindField(dataset, field, ds, col); }
    ExprPtr clone() const override
    {
        auto c = std::make_shared<FieldRef>();
        c->dataset = dataset;
        c->field = field;
        return c;
    }
};

class VariableRef : public Expr {
public:
    // lower is the lookup key, so variable names match in any case; name keeps the written form,
    // and call() uses it as an aggregate's band name.
    QString name, lower;
    QVariant eval(EvalContext &ctx) const override { return ctx.variableValue(lower); }
    void bind(Binder &) override {}
    ExprPtr clone() const override { return std::make_shared<VariableRef>(*this); }
};

class BuiltinRef : public Expr {
public:
    explicit BuiltinRef(Builtin w) : which(w) {}
    Builtin which;
    QVariant eval(EvalContext &ctx) const override { return ctx.builtinValue(which); }
    // bind tells the binder which builtin this expression reads.
    void bind(Binder &b) override { b.usesBuiltin(which); }
    ExprPtr clone() const override { return std::make_shared<BuiltinRef>(which); }
};

// And and Or are handled before the operands are evaluated, so they can skip the right side.
enum class Op { Add, Sub, Mul, Div, Mod, IntDiv, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

int compareValues(const QVariant &a, const QVariant &b)
{
    // Values take the numeric path when both sides are numeric, temporal or null, but not both
    // null. Null counts as 0, so null = 0 is true and null < 1 is true.
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if ((isNumber(a) || isTemporal(a) || an) && (isNumber(b) || isTemporal(b) || bn) && !(an && bn)) {
        const double x = num(a), y = num(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (an && bn)
        return 0;
    // For a number against text, the text is parsed: 10 against "9" gives 1. Text that fails to
    // parse falls through to the text comparison.
    if (isNumber(a) || isNumber(b)) {
        bool oka = false, okb = false;
        const double x = num(a, &oka), y = num(b, &okb);
        if (oka && okb)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The last case compares display texts case-sensitively by code unit, so "10" < "9" and "B" <
    // "a".
    return QString::compare(defaultText(a), defaultText(b), Qt::CaseSensitive) < 0
               ? -1
               : (defaultText(a) == defaultText(b) ? 0 : 1);
}

class Binary : public Expr {
public:
    Op op;
    // The parser builds left-nested chains, so "a - b - c" evaluates as (a - b) - c.
    ExprPtr l, r;
    void bind(Binder &b) override
    {
        l->bind(b);
        r->bind(b);
    }
    ExprPtr clone() const override
    {
        auto c = std::make_shared<Binary>();
        c->op = op;
        c->l = l->clone();
        c->r = r->clone();
        return c;
    }
    bool isConstant() const override { return l->isConstant() && r->isConstant(); }
    QVariant eval(EvalContext &ctx) const override
    {
        // The right operand is evaluated only when needed, and the result is always a bool.
        if (op == Op::And)
            return isTrue(l->eval(ctx)) && isTrue(r->eval(ctx));
        if (op == Op::Or)
            return isTrue(l->eval(ctx)) || isTrue(r->eval(ctx));
        const QVariant a = l->eval(ctx);
        const QVariant b = r->eval(ctx);
        switch (op) {
        case Op::Add:
            // When either side is text, "5" + 3 gives 8.0 (a double, because text is not an
            // integer type). "abc" + 3 concatenates the texts.
            if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
                if ((isNumber(a) || isNumber(b)) &&
                    !(a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)) {
                    bool oka, okb;
                    const double x = num(a, &oka), y = num(b, &okb);
                    // Both display texts must be non-empty, so an empty text joined to a number
                    // concatenates instead of adding 0.
                    if (oka && okb && !defaultText(a).isEmpty() && !defaultText(b).isEmpty())
                        return arith(a, b, x + y);
                }
                return defaultText(a) + defaultText(b);
            }
            // Only a QDate plus a number stays a date, and the days are truncated toward zero, so
            // adding 1.9 adds 1. A QDateTime plus a number falls through to arith and yields a
            // double serial.
            if (isTemporal(a) && isNumber(b) && a.typeId() == QMetaType::QDate)
                return a.toDate().addDays(static_cast<qint64>(b.toDouble()));
            return arith(a, b, num(a) + num(b));
        case Op::Sub:
            // Date minus date falls through to arith and gives the difference in days as a double.
            if (a.typeId() == QMetaType::QDate && isNumber(b))
                return a.toDate().addDays(-static_cast<qint64>(b.toDouble()));
            return arith(a, b, num(a) - num(b));
        case Op::Mul:
            return arith(a, b, num(a) * num(b));
        case Op::Div: {
            // The result is always a double: 6 / 3 gives 2.0. A zero divisor throws, and so does
            // text that reads as 0.
            const double d = num(b);
            if (d == 0)
                throw ExpressionError(QStringLiteral("Divisão por zero"));
            return num(a) / d;
        }
        case Op::Mod:
        case Op::IntDiv: {
            // Both sides are truncated toward zero first, then C++ integer rules apply: 7.9 div 2
            // gives 3, and -7 mod 2 gives -1.
            const qlonglong x = std::llround(std::trunc(num(a)));
            const qlonglong y = std::llround(std::trunc(num(b)));
            if (y == 0)
                throw ExpressionError(QStringLiteral("Divisão por zero"));
            return op == Op::Mod ? x % y : x / y;
        }
        case Op::Eq:
            return compareValues(a, b) == 0;
        case Op::Ne:
            return compareValues(a, b) != 0;
        case Op::Lt:
            return compareValues(a, b) < 0;
        case Op::Gt:
            return compareValues(a, b) > 0;
        case Op::Le:
            return compareValues(a, b) <= 0;
        case Op::Ge:
            return compareValues(a, b) >= 0;
        default:
            return QVariant();
        }
    }
    // The result stays an integer only when both operands are integer-typed or null: 7 * 3 gives
    // qlonglong 21, while 7 * 1.5 gives 10.5.
    static QVariant arith(const QVariant &a, const QVariant &b, double result)
    {
        const bool ints = (isInteger(a) || a.isNull()) && (isInteger(b) || b.isNull());
        // 9e15 lies below 2^53, where doubles still hold every integer exactly. Larger results
        // stay double.
        if (ints && std::fabs(result) < 9e15)
            return static_cast<qlonglong>(std::llround(result));
        return result;
    }
};

class Unary : public Expr {
public:
    bool negate = false; // else logical not
    ExprPtr e;
    void bind(Binder &b) override { e->bind(b); }
    ExprPtr clone() const override
    {
        auto c = std::make_shared<Unary>();
        c->negate = negate;
        c->e = e->clone();
        return c;
    }
    bool isConstant() const override { return e->isConstant(); }
    QVariant eval(EvalContext &ctx) const override
    {
        const QVariant v = e->eval(ctx);
        if (!negate)
            return !isTrue(v);
        // Integer-typed values are negated as qlonglong. Everything else goes through num as a
        // double, so negating non-numeric text gives -0.0.
        if (isInteger(v))
            return -v.toLongLong();
        return -num(v);
    }
};

enum class Fn {
    Trim,
    IntToStr,
    FloatToStr,
    UpperCase,
    LowerCase,
    Length,
    Copy,
    IIF,
    Round,
    Abs,
    StrToInt,
    StrToFloat,
    DateToStr
};

class Call : public Expr {
public:
    Fn fn;
    // The argument count is checked against kFunctions when parsing, so eval indexes args without
    // checks.
    std::vector<ExprPtr> args;
    void bind(Binder &b) override
    {
        for (auto &a : args)
            a->bind(b);
    }
    ExprPtr clone() const override
    {
        auto c = std::make_shared<Call>();
        c->fn = fn;
        for (const ExprPtr &a : args)
            c->args.push_back(a->clone());
        return c;
    }
    bool isConstant() const override
    {
        for (auto &a : args)
            if (!a->isConstant())
                return false;
        return true;
    }
    QVariant eval(EvalContext &ctx) const override
    {
        switch (fn) {
        case Fn::IIF:
            // Only the chosen branch is evaluated, so IIF(b = 0, 0, a / b) does not throw when b
            // is 0.
            return isTrue(args[0]->eval(ctx)) ? args[1]->eval(ctx) : args[2]->eval(ctx);
        case Fn::Trim:
            return defaultText(args[0]->eval(ctx)).trimmed();
        case Fn::UpperCase:
            return defaultText(args[0]->eval(ctx)).toUpper();
        case Fn::LowerCase:
            return defaultText(args[0]->eval(ctx)).toLower();
        case Fn::Length:
            // Counts UTF-16 code units, as QString::size does.
            return static_cast<qlonglong>(defaultText(args[0]->eval(ctx)).size());
        case Fn::IntToStr: {
            const QVariant v = args[0]->eval(ctx);
            // Truncates toward zero: 3.9 gives "3" and -3.9 gives "-3". Text goes through num, so
            // '1,5' gives "1".
            return QString::number(static_cast<qlonglong>(std::llround(std::trunc(num(v)))));
        }
        case Fn::FloatToStr:
            return formatGeneral(num(args[0]->eval(ctx)));
        case Fn::DateToStr: {
            const QVariant v = args[0]->eval(ctx);
            // Only QDateTime values are formatted as day/month/year. Everything else, plain QDate
            // included, goes through defaultText.
            return v.typeId() == QMetaType::QDateTime ? v.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                                      : defaultText(v);
        }
        case Fn::StrToInt: {
            bool ok = false;
            // Accepts only a plain integer after trimming, with no comma fallback, so '1,5' and
            // '1.0' throw. The argument is evaluated again to build the message.
            const qlonglong v = defaultText(args[0]->eval(ctx)).trimmed().toLongLong(&ok);
            if (!ok)
                throw ExpressionError(
                    QStringLiteral("'%1' não é um número inteiro válido").arg(defaultText(args[0]->eval(ctx))));
            return v;
        }
        case Fn::StrToFloat: {
            bool ok = false;
            // Goes through num, so it accepts comma decimals, numbers and dates (as serials), and
            // blank text gives 0.
            const double v = num(args[0]->eval(ctx), &ok);
            if (!ok)
                throw ExpressionError(
                    QStringLiteral("'%1' não é um número válido").arg(defaultText(args[0]->eval(ctx))));
            return v;
        }
        case Fn::Copy: {
            const QString s = defaultText(args[0]->eval(ctx));
            const int from = static_cast<int>(num(args[1]->eval(ctx)));
            const int count = static_cast<int>(num(args[2]->eval(ctx)));
            // from is 1-based, and values below 1 start at the first character. A negative count
            // gives empty text. Copy('abcdef', 2, 3) gives 'bcd', and a count past the end stops
            // at the end.
            return from < 1 ? s.mid(0, qMax(0, count)) : s.mid(from - 1, qMax(0, count));
        }
        case Fn::Round:
            // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The result is
            // always qlonglong.
            return static_cast<qlonglong>(std::llround(num(args[0]->eval(ctx))));
        case Fn::Abs: {
            const QVariant v = args[0]->eval(ctx);
            if (isInteger(v))
                return qAbs(v.toLongLong());
            return std::fabs(num(v));
        }
        }
        return QVariant();
    }
};

struct FnInfo {
    const char *name;
    Fn fn;
    int arity;
};
// call() compares these lowercase names with the lowercased call name, and the argument count must
// equal arity exactly.
const FnInfo kFunctions[] = {
    {"trim", Fn::Trim, 1},
    {"inttostr", Fn::IntToStr, 1},
    {"floattostr", Fn::FloatToStr, 1},
    {"uppercase", Fn::UpperCase, 1},
    {"lowercase", Fn::LowerCase, 1},
    {"length", Fn::Length, 1},
    {"copy", Fn::Copy, 3},
    {"iif", Fn::IIF, 3},
    {"round", Fn::Round, 1},
    {"abs", Fn::Abs, 1},
    {"strtoint", Fn::StrToInt, 1},
    {"strtofloat", Fn::StrToFloat, 1},
    {"datetostr", Fn::DateToStr, 1},
};

// Recursive descent, from lowest precedence to highest: or, and, not, comparison, + and -, then *,
// /, mod and div, then unary sign, then primary.
class Parser {
public:
    explicit Parser(const QString &t) : s(t) {}

    ExprPtr parseAll()
    {
        ExprPtr e = parseOr();
        skipWs();
        if (p < s.size())
            fail(QStringLiteral("texto inesperado '%1'").arg(s.mid(p, 12)));
        return e;
    }

private:
    // The text is held by reference and must outlive the parser. p is the current index, and each
    // rule advances it past what it consumed.
    const QString &s;
    int p = 0;

    [[noreturn]] void fail(const QString &what) const
    {
        // The message quotes the whole text and gives the 1-based position where parsing stopped.
        throw ExpressionError(QStringLiteral("Expressão inválida \"%1\" (posição %2): %3").arg(s).arg(p + 1).arg(what));
    }
    void skipWs()
    {
        while (p < s.size() && s.at(p).isSpace())
            ++p;
    }
    bool peekChar(QChar c)
    {
        // Skips whitespace but does not consume the character, so callers advance p themselves
        // after a match.
        skipWs();
        return p < s.size() && s.at(p) == c;
    }
    static bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
    // Matches a keyword (not followed by an identifier character).
    bool keyword(const char *kw)
    {
        // The match is case-insensitive and must not be followed by a name character, so "order"
        // is not read as the keyword "or".
        skipWs();
        const int n = static_cast<int>(qstrlen(kw));
        if (p + n > s.size())
            return false;
        if (QStringView(s).mid(p, n).compare(QLatin1String(kw), Qt::CaseInsensitive) != 0)
            return false;
        if (p + n < s.size() && identPart(s.at(p + n)))
            return false;
        p += n;
        return true;
    }
    QString identifier()
    {
        skipWs();
        if (p >= s.size() || !identStart(s.at(p)))
            fail(QStringLiteral("nome esperado"));
        const int b = p;
        while (p < s.size() && identPart(s.at(p)))
            ++p;
        // One trailing '#' is taken into the name, so Page#, Line# and TotalPages# read as single
        // names.
        if (p < s.size() && s.at(p) == u'#')
            ++p;
        return s.mid(b, p - b);
    }
    ExprPtr binary(Op op, ExprPtr l, ExprPtr r)
    {
        auto b = std::make_shared<Binary>();
        b->op = op;
        b->l = std::move(l);
        b->r = std::move(r);
        return b;
    }
    ExprPtr parseOr()
    {
        ExprPtr e = parseAnd();
        // A loop instead of recursion makes the chains left-associative.
        while (keyword("or"))
            e = binary(Op::Or, e, parseAnd());
        return e;
    }
    ExprPtr parseAnd()
    {
        ExprPtr e = parseNot();
        while (keyword("and"))
            e = binary(Op::And, e, parseNot());
        return e;
    }
    ExprPtr parseNot()
    {
        // Recursive, so "not not x" works. It binds looser than comparison, so "not a = b" means
        // not (a = b).
        if (keyword("not")) {
            auto u = std::make_shared<Unary>();
            u->e = parseNot();
            return u;
        }
        return parseComparison();
    }
    ExprPtr parseComparison()
    {
        ExprPtr e = parseAdditive();
        // At most one comparison is read. "a < b < c" leaves "< c" unread, and parseAll then
        // fails.
        skipWs();
        if (p >= s.size())
            return e;
        Op op;
        const QChar c = s.at(p);
        const QChar n = p + 1 < s.size() ? s.at(p + 1) : QChar();
        // The two-character operators are tested before '<' and '>' alone, so "<=" is not split
        // into "<" and "=".
        if (c == u'=') {
            op = Op::Eq;
            p += 1;
        } else if (c == u'<' && n == u'>') {
            op = Op::Ne;
            p += 2;
        } else if (c == u'<' && n == u'=') {
            op = Op::Le;
            p += 2;
        } else if (c == u'>' && n == u'=') {
            op = Op::Ge;
            p += 2;
        } else if (c == u'<') {
            op = Op::Lt;
            p += 1;
        } else if (c == u'>') {
            op = Op::Gt;
            p += 1;
        } else
            return e;
        return binary(op, e, parseAdditive());
    }
    ExprPtr parseAdditive()
    {
        ExprPtr e = parseMultiplicative();
        for (;;) {
            skipWs();
            if (p < s.size() && s.at(p) == u'+') {
                ++p;
                e = binary(Op::Add, e, parseMultiplicative());
            } else if (p < s.size() && s.at(p) == u'-') {
                ++p;
                e = binary(Op::Sub, e, parseMultiplicative());
            } else
                return e;
        }
    }
    ExprPtr parseMultiplicative()
    {
        ExprPtr e = parseUnary();
        for (;;) {
            skipWs();
            if (p < s.size() && s.at(p) == u'*') {
                ++p;
                e = binary(Op::Mul, e, parseUnary());
            } else if (p < s.size() && s.at(p) == u'/') {
                ++p;
                e = binary(Op::Div, e, parseUnary());
            } else if (keyword("mod"))
                e = binary(Op::Mod, e, parseUnary());
            else if (keyword("div"))
                e = binary(Op::IntDiv, e, parseUnary());
            else
                return e;
        }
    }
    ExprPtr parseUnary()
    {
        skipWs();
        // Unary sign binds tighter than *, so "-2 * 3" is (-2) * 3. Unary plus is dropped from the
        // tree.
        if (p < s.size() && s.at(p) == u'-') {
            ++p;
            auto u = std::make_shared<Unary>();
            u->negate = true;
            u->e = parseUnary();
            return u;
        }
        if (p < s.size() && s.at(p) == u'+') {
            ++p;
            return parseUnary();
        }
        return parsePrimary();
    }
    QString quoted(QChar q)
    {
        // s.at(p) == q
        ++p;
        QString out;
        for (;;) {
            if (p >= s.size())
                fail(QStringLiteral("aspas sem fechamento"));
            if (s.at(p) == q) {
                if (p + 1 < s.size() && s.at(p + 1) == q) {
                    out += q;
                    p += 2;
                    continue;
                }
                ++p;
                return out;
            }
            out += s.at(p++);
        }
    }
    // name, name."field", name.field
    ExprPtr reference(const QString &name)
    {
        // A dot makes a field of the named dataset, and a quoted field name may hold spaces. This
        // test comes before the builtin names, so "Page.x" is a field of a dataset named Page.
        skipWs();
        if (p < s.size() && s.at(p) == u'.') {
            ++p;
            skipWs();
            auto f = std::make_shared<FieldRef>();
            f->dataset = name;
            if (p < s.size() && s.at(p) == u'"')
                f->field = quoted(u'"');
            else
                f->field = identifier();
            return f;
        }
        // Builtins and constants match in any case. Any other bare name becomes a VariableRef.
        const QString lower = name.toLower();
        if (lower == u"date")
            return std::make_shared<BuiltinRef>(Builtin::Date);
        if (lower == u"time")
            return std::make_shared<BuiltinRef>(Builtin::Time);
        if (lower == u"now")
            return std::make_shared<BuiltinRef>(Builtin::Now);
        if (lower == u"page" || lower == u"page#")
            return std::make_shared<BuiltinRef>(Builtin::Page);
        if (lower == u"totalpages" || lower == u"totalpages#")
            return std::make_shared<BuiltinRef>(Builtin::TotalPages);
        if (lower == u"line" || lower == u"line#")
            return std::make_shared<BuiltinRef>(Builtin::Line);
        if (lower == u"true")
            return std::make_shared<Literal>(true);
        if (lower == u"false")
            return std::make_shared<Literal>(false);
        if (lower == u"null")
            return std::make_shared<Literal>(QVariant());
        auto v = std::make_shared<VariableRef>();
        v->name = name;
        v->lower = lower;
        return v;
    }
    ExprPtr parsePrimary()
    {
        skipWs();
        if (p >= s.size())
            fail(QStringLiteral("fim inesperado"));
        const QChar c = s.at(p);
        if (c == u'(') {
            ++p;
            ExprPtr e = parseOr();
            if (!peekChar(u')'))
                fail(QStringLiteral("')' esperado"));
            ++p;
            return e;
        }
        if (c == u'\'')
            return std::make_shared<Literal>(quoted(u'\''));
        if (c == u'"') // a field written without its dataset is not allowed; treat as text
            return std::make_shared<Literal>(quoted(u'"'));
        // Reads digits with an optional fraction, and a leading ".5" is allowed. There is no
        // exponent form: "1e3" reads 1, and parseAll then fails on "e3".
        if (c.isDigit() || (c == u'.' && p + 1 < s.size() && s.at(p + 1).isDigit())) {
            const int b = p;
            while (p < s.size() && s.at(p).isDigit())
                ++p;
            bool isFloat = false;
            if (p < s.size() && s.at(p) == u'.' && p + 1 < s.size() && s.at(p + 1).isDigit()) {
                isFloat = true;
                ++p;
                while (p < s.size() && s.at(p).isDigit())
                    ++p;
            }
            const QString t = s.mid(b, p - b);
            if (isFloat)
                return std::make_shared<Literal>(t.toDouble());
            bool ok = false;
            const qlonglong v = t.toLongLong(&ok);
            // An integer too large for qlonglong falls back to a double.
            return ok ? std::make_shared<Literal>(v) : std::make_shared<Literal>(t.toDouble());
        }
        // Angle brackets wrap any reference form, for example <name> or <dataset."field">.
        if (c == u'<') {
            ++p;
            const QString name = identifier();
            ExprPtr e = reference(name);
            skipWs();
            if (p >= s.size() || s.at(p) != u'>')
                fail(QStringLiteral("'>' esperado"));
            ++p;
            return e;
        }
        if (c == u'[') { // a nested [expression] reads as the expression
            ++p;
            ExprPtr e = parseOr();
            if (!peekChar(u']'))
                fail(QStringLiteral("']' esperado"));
            ++p;
            return e;
        }
        if (identStart(c)) {
            const QString name = identifier();
            // peekChar skips whitespace, so "trim (x)" is still a call.
            if (peekChar(u'('))
                return call(name);
            return reference(name);
        }
        fail(QStringLiteral("caractere inesperado '%1'").arg(c));
    }
    ExprPtr call(const QString &name)
    {
        ++p; // (
        std::vector<ExprPtr> args;
        if (!peekChar(u')')) {
            for (;;) {
                args.push_back(parseOr());
                if (peekChar(u',')) {
                    ++p;
                    continue;
                }
                break;
            }
        }
        if (!peekChar(u')'))
            fail(QStringLiteral("')' esperado"));
        ++p;
        const QString lower = name.toLower();
        // Aggregate names are checked before the function table, and in any case.
        static const QHash<QString, AggregateKind> aggregates = {{QStringLiteral("count"), AggregateKind::Count},
                                                                 {QStringLiteral("sum"), AggregateKind::Sum},
                                                                 {QStringLiteral("avg"), AggregateKind::Avg},
                                                                 {QStringLiteral("min"), AggregateKind::Min},
                                                                 {QStringLiteral("max"), AggregateKind::Max}};
        if (aggregates.contains(lower)) {
            auto a = std::make_shared<AggregateExpr>();
            a->kind = aggregates.value(lower);
            // COUNT takes the band first. SUM, AVG, MIN and MAX take the expression first, then
            // the band. Each may take one trailing option.
            size_t bandArg = a->kind == AggregateKind::Count ? 0 : 1;
            if (args.size() < bandArg + 1 || args.size() > bandArg + 2)
                fail(QStringLiteral("%1 espera %2 argumentos")
                         .arg(name.toUpper())
                         .arg(bandArg == 0 ? "(banda[,1])" : "(expressão,banda[,1])"));
            // The band argument must have parsed as a bare name that is not a builtin, true, false
            // or null. Its written case is kept in bandName.
            auto *band = dynamic_cast<VariableRef *>(args[bandArg].get());
            if (!band)
                fail(QStringLiteral("%1: nome de banda esperado").arg(name.toUpper()));
            a->bandName = band->name;
            if (bandArg == 1)
                a->argument = std::unique_ptr<Expr>(); // replaced below
            if (args.size() == bandArg + 2) {
                // The option must be a literal, and only its lowest bit matters: 1 or 3 set
                // countHidden, 2 does not.
                auto *flag = dynamic_cast<Literal *>(args[bandArg + 1].get());
                if (!flag)
                    fail(QStringLiteral("%1: opção numérica esperada").arg(name.toUpper()));
                a->countHidden = (flag->value.toInt() & 1) != 0;
            }
            if (bandArg == 1)
                a->argument = args[0];
            return a;
        }
        // The search is linear over kFunctions. A name that is found but given the wrong number of
        // arguments fails.
        for (const FnInfo &f : kFunctions) {
            if (lower == QLatin1String(f.name)) {
                if (static_cast<int>(args.size()) != f.arity)
                    fail(QStringLiteral("%1 espera %2 argumento(s)").arg(name).arg(f.arity));
                auto c = std::make_shared<Call>();
                c->fn = f.fn;
                c->args = std::move(args);
                return c;
            }
        }
        fail(QStringLiteral("função desconhecida %1").arg(name));
    }
};

} // namespace

// slot is not copied, so the clone gets a slot only from its own bind.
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

// The argument is bound first, so bindAggregate receives an aggregate whose argument is already
// resolved.
void AggregateExpr::bind(Binder &binder)
{
    if (argument)
        argument->bind(binder);
    slot = binder.bindAggregate(*this);
}

// Null or invalid is false. Bool is itself, and numbers are true when non-zero. Text is true
// unless blank, "0" or "false" in any case after trimming, so "0.0" is true and " FALSE " is
// false. Every other type, dates included, is true.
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

// Parses the whole text. Empty text or text left over after the expression throws ExpressionError.
ExprPtr parseExpression(const QString &text)
{
    Parser parser(text);
    return parser.parseAll();
}

bool TextTemplate::isConstant() const
{
    // A template with no expression segments counts as constant.
    for (const Segment &s : segments)
        if (s.expr && !s.expr->isConstant())
            return false;
    return true;
}

TextTemplate TextTemplate::clone() const
{
    TextTemplate t;
    t.segments.reserve(segments.size());
    // The source text is kept alongside the cloned tree.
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

// Splits text into segments in order. "Page [Page#] of [TotalPages#]" gives the literal "Page ",
// the expression Page#, the literal " of " and the expression TotalPages#. Neighbouring literal
// characters are merged into one segment.
TextTemplate parseTextTemplate(const QString &text)
{
    TextTemplate t;
    QString literal;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching ']' outside quotes, allowing nested brackets.
        int depth = 0;
        // depth starts at 0, and the '[' at i raises it to 1. Quoted runs are skipped whole, so in
        // "[iif(x, ']', 'y')]" the quoted bracket does not close the expression.
        int j = i;
        QChar quote;
        for (; j < n; ++j) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == u'\'' || d == u'"')
                quote = d;
            else if (d == u'[')
                ++depth;
            else if (d == u']' && --depth == 0)
                break;
        }
        if (j >= n) { // no closing bracket: the rest is literal text
            literal += text.mid(i);
            break;
        }
        const QString source = text.mid(i + 1, j - i - 1);
        // Empty or blank brackets stay in the text as written and are not parsed.
        if (source.trimmed().isEmpty()) {
            literal += text.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // The pending literal is flushed first, so the segments keep the order of the text.
        if (!literal.isEmpty()) {
            t.segments.push_back({literal, nullptr, QString()});
            literal.clear();
        }
        // A malformed expression throws ExpressionError out of the whole template parse.
        t.segments.push_back({QString(), parseExpression(source), source});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.segments.push_back({literal, nullptr, QString()});
    return t;
}

} // namespace kavim::report
