/*
 * Defines the expression tree node classes and the value rules they share. The parser builds trees
 * of these nodes. bind then resolves field references and records the builtins in use through a
 * Binder, and eval walks the tree against an EvalContext that supplies field, variable and builtin
 * values. clone makes a deep copy that keeps names; FieldRef's copy drops its bound indices, so
 * each copy is bound on its own. Values are QVariant throughout: num turns any value into a
 * double, compareValues orders mixed values, and Binary::arith keeps integer results integral.
 */
#pragma once
// The node types of expression trees (literals, fields, variables, built-ins, operators and
// functions) and the value rules they share. Internal to the expression parser and evaluator
// (Expression.cpp, ExpressionParser.cpp).

#include "platform/report/Expression.h"
#include "platform/report/Format.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace kavim::report::exprnodes {

inline bool isNumber(const QVariant &v)
{
    return isNumericValue(v);
}
// Bool counts as an integer type, so arith keeps results with booleans as qlonglong when they fit.
inline bool isInteger(const QVariant &v)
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
inline bool isTemporal(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QTime;
}
// Days since 1899-12-30 (the usual date serial), for date arithmetic and comparisons.
inline double toSerial(const QVariant &v)
{
    // QDate gives whole days, QTime a fraction of a day, and QDateTime both. For example,
    // 1900-01-01 gives 2 and 06:00 gives 0.25.
    static const QDate base(1899, 12, 30);
    if (v.typeId() == QMetaType::QDate)
        return base.daysTo(v.toDate());
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    const QDateTime dt = v.toDateTime();
    return base.daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}
// Null or invalid gives 0 with ok true. Numbers and temporals convert directly. Other values go
// through their trimmed text, first as written, then with commas turned into dots, so "3,5" gives
// 3.5. Unparseable text gives 0, and ok is false only when that text is non-blank, so "" gives 0
// with ok true.
inline double num(const QVariant &v, bool *ok = nullptr)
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
    if (ok)
        *ok = good || v.toString().trimmed().isEmpty();
    return good ? d : 0;
}

class Literal : public Expr {
public:
    explicit Literal(QVariant v) : value(std::move(v)) {}
    QVariant value;
    QVariant eval(EvalContext &) const override { return value; }
    void bind(Binder &) override {}
    bool isConstant() const override { return true; }
    ExprPtr clone() const override { return std::make_shared<Literal>(value); }
};

// ds and col stay -1 until bind resolves dataset and field. clone copies only the names, so the
// copy needs its own bind.
class FieldRef : public Expr {
public:
    QString dataset, field;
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

// Looked up by the lowercase name at evaluation, with no binding step. name keeps the spelling as
// written, which the parser uses for band names.
class VariableRef : public Expr {
public:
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
    // Only records with the binder which builtin the tree uses; the value is read at evaluation.
    void bind(Binder &b) override { b.usesBuiltin(which); }
    ExprPtr clone() const override { return std::make_shared<BuiltinRef>(which); }
};

enum class Op { Add, Sub, Mul, Div, Mod, IntDiv, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

// Numbers, temporals and nulls, unless both are null, compare as doubles with null as 0, so null <
// 5 and dates compare by serial. Two nulls are equal. A number against text that num accepts
// compares numerically, so 10 vs "9" gives 1, and blank text counts as 0. Everything else compares
// default texts case-sensitively, so 10 vs "abc" compares "10" with "abc".
inline int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if ((isNumber(a) || isTemporal(a) || an) && (isNumber(b) || isTemporal(b) || bn) && !(an && bn)) {
        const double x = num(a), y = num(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (an && bn)
        return 0;
    if (isNumber(a) || isNumber(b)) {
        bool oka = false, okb = false;
        const double x = num(a, &oka), y = num(b, &okb);
        if (oka && okb)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(defaultText(a), defaultText(b), Qt::CaseSensitive) < 0
               ? -1
               : (defaultText(a) == defaultText(b) ? 0 : 1);
}

class Binary : public Expr {
public:
    Op op;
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
        // And and Or short-circuit: the right side is evaluated only when it decides the result,
        // and the result is a bool.
        if (op == Op::And)
            return isTrue(l->eval(ctx)) && isTrue(r->eval(ctx));
        if (op == Op::Or)
            return isTrue(l->eval(ctx)) || isTrue(r->eval(ctx));
        const QVariant a = l->eval(ctx);
        const QVariant b = r->eval(ctx);
        switch (op) {
        case Op::Add:
            // With one string side and one numeric side, both parsing and neither blank, the sum
            // is numeric: 1 + "2" gives the double 3, since text is not an integer type. Otherwise
            // the texts are joined, so "1" + "2" gives "12" and "a" + 1 gives "a1".
            if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
                if ((isNumber(a) || isNumber(b)) &&
                    !(a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)) {
                    bool oka, okb;
                    const double x = num(a, &oka), y = num(b, &okb);
                    if (oka && okb && !defaultText(a).isEmpty() && !defaultText(b).isEmpty())
                        return arith(a, b, x + y);
                }
                return defaultText(a) + defaultText(b);
            }
            // Only a QDate plus a number moves by days, with the number truncated: date + 1.9 adds
            // one day. A QDateTime falls through to serial arithmetic and yields a number.
            if (isTemporal(a) && isNumber(b) && a.typeId() == QMetaType::QDate)
                return a.toDate().addDays(static_cast<qint64>(b.toDouble()));
            return arith(a, b, num(a) + num(b));
        case Op::Sub:
            // A date minus a date falls to arith on their serials, giving the day difference as a
            // double.
            if (a.typeId() == QMetaType::QDate && isNumber(b))
                return a.toDate().addDays(-static_cast<qint64>(b.toDouble()));
            return arith(a, b, num(a) - num(b));
        case Op::Mul:
            return arith(a, b, num(a) * num(b));
        case Op::Div: {
            // Division always yields a double, so 7 / 2 gives 3.5. A divisor of 0 throws,
            // including null or unparseable text, which num turns into 0.
            const double d = num(b);
            if (d == 0)
                throw ExpressionError(QStringLiteral("Divisão por zero"));
            return num(a) / d;
        }
        case Op::Mod:
        case Op::IntDiv: {
            // Both sides are truncated toward zero before C++ integer / and %, which also
            // truncate. So -7 div 2 is -3, -7 mod 2 is -1, and 7.9 mod 2 uses 7 and gives 1.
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
    // The result is integral only when both operands are integer types or null and its magnitude
    // is under 9e15; it is then rounded to qlonglong. So 2 * 3 gives qlonglong 6 and 2 * 1.5 gives
    // the double 3.
    static QVariant arith(const QVariant &a, const QVariant &b, double result)
    {
        const bool ints = (isInteger(a) || a.isNull()) && (isInteger(b) || b.isNull());
        if (ints && std::fabs(result) < 9e15)
            return static_cast<qlonglong>(std::llround(result));
        return result;
    }
};

class Unary : public Expr {
public:
    // When negate is false the node is a logical not and returns a bool through isTrue.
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
        // Integers stay qlonglong; anything else goes through num, so -'5' gives the double -5.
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
    // The parser checks argument counts against kFunctions, so args are indexed directly here. IIF
    // evaluates only the branch it picks.
    QVariant eval(EvalContext &ctx) const override
    {
        switch (fn) {
        case Fn::IIF:
            return isTrue(args[0]->eval(ctx)) ? args[1]->eval(ctx) : args[2]->eval(ctx);
        case Fn::Trim:
            return defaultText(args[0]->eval(ctx)).trimmed();
        case Fn::UpperCase:
            return defaultText(args[0]->eval(ctx)).toUpper();
        case Fn::LowerCase:
            return defaultText(args[0]->eval(ctx)).toLower();
        case Fn::Length:
            return static_cast<qlonglong>(defaultText(args[0]->eval(ctx)).size());
        case Fn::IntToStr: {
            const QVariant v = args[0]->eval(ctx);
            // Truncates toward zero, so IntToStr(2.9) gives "2" and IntToStr('-3.7') gives "-3".
            return QString::number(static_cast<qlonglong>(std::llround(std::trunc(num(v)))));
        }
        case Fn::FloatToStr:
            return formatGeneral(num(args[0]->eval(ctx)));
        case Fn::DateToStr: {
            const QVariant v = args[0]->eval(ctx);
            // Only QDateTime values get the dd/MM/yyyy form; QDate and other values go through
            // defaultText.
            return v.typeId() == QMetaType::QDateTime ? v.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                                      : defaultText(v);
        }
        case Fn::StrToInt: {
            bool ok = false;
            // A strict whole-number parse after trimming, so '12.0' and '' both throw.
            const qlonglong v = defaultText(args[0]->eval(ctx)).trimmed().toLongLong(&ok);
            if (!ok)
                throw ExpressionError(
                    QStringLiteral("'%1' não é um número inteiro válido").arg(defaultText(args[0]->eval(ctx))));
            return v;
        }
        case Fn::StrToFloat: {
            bool ok = false;
            // Goes through num, so comma decimals such as '3,5' are accepted and blank text gives
            // 0 without an error.
            const double v = num(args[0]->eval(ctx), &ok);
            if (!ok)
                throw ExpressionError(
                    QStringLiteral("'%1' não é um número válido").arg(defaultText(args[0]->eval(ctx))));
            return v;
        }
        case Fn::Copy: {
            // from is 1-based, and from below 1 copies from the start. A negative count gives
            // empty text. Copy('abcdef', 2, 3) gives "bcd".
            const QString s = defaultText(args[0]->eval(ctx));
            const int from = static_cast<int>(num(args[1]->eval(ctx)));
            const int count = static_cast<int>(num(args[2]->eval(ctx)));
            return from < 1 ? s.mid(0, qMax(0, count)) : s.mid(from - 1, qMax(0, count));
        }
        case Fn::Round:
            // llround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3; the result
            // is always qlonglong.
            return static_cast<qlonglong>(std::llround(num(args[0]->eval(ctx))));
        case Fn::Abs: {
            const QVariant v = args[0]->eval(ctx);
            // Integers stay qlonglong; other values become a double through num.
            if (isInteger(v))
                return qAbs(v.toLongLong());
            return std::fabs(num(v));
        }
        }
        return QVariant();
    }
};

// name is lowercase, matched against the lowered call name, and arity is the exact argument count
// the parser requires.
struct FnInfo {
    const char *name;
    Fn fn;
    int arity;
};
inline const FnInfo kFunctions[] = {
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

} // namespace kavim::report::exprnodes
