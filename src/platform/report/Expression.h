#pragma once
// Expressions of templates, parsed once into a tree and evaluated per row:
//   fields  Dados."COD" (bare in square brackets) and <Dados."COD">, variables empresa / <contPneus>,
//   Date Time Now Page Page# TotalPages# <line> Line#, numbers, 'quoted literals' ('' is a quote),
//   + - * / mod div, = <> < > <= >=, and or not, brackets,
//   Trim IntToStr FloatToStr UpperCase LowerCase Length Copy IIF Round Abs,
//   COUNT(Band[,1]) SUM(expr,Band[,1]) AVG/MIN/MAX(expr,Band[,1]).
// A text of a text box mixes literal text and [expressions].

#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kavim::report {

class ExpressionError : public std::runtime_error {
public:
    explicit ExpressionError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

enum class Builtin { Date, Time, Now, Page, TotalPages, Line };
enum class AggregateKind { Count, Sum, Avg, Min, Max };

class AggregateExpr;
class Expr;
using ExprPtr = std::shared_ptr<Expr>;

class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual QVariant fieldValue(int dataset, int column) = 0;
    virtual QVariant variableValue(const QString &lowerName) = 0;
    virtual QVariant builtinValue(Builtin which) = 0;
    virtual QVariant aggregateValue(int slot) = 0;
};

class Binder {
public:
    virtual ~Binder() = default;
    // Resolves a field; throws ExpressionError for an unknown dataset or field.
    virtual void bindField(const QString &dataset, const QString &field, int &datasetIndex, int &column) = 0;
    // Registers an aggregate and returns its slot; throws for an unknown band.
    virtual int bindAggregate(const AggregateExpr &aggregate) = 0;
    virtual void usesBuiltin(Builtin) {}
};

class Expr {
public:
    virtual ~Expr() = default;
    virtual QVariant eval(EvalContext &ctx) const = 0;
    virtual void bind(Binder &binder) = 0;
    virtual bool isConstant() const { return false; }
    // An unbound copy of the tree: binding writes into the nodes (field columns, aggregate
    // slots), so every preparation binds and evaluates copies of its own.
    virtual ExprPtr clone() const = 0;
};

class AggregateExpr : public Expr {
public:
    AggregateKind kind;
    QString bandName;
    bool countHidden = false;
    ExprPtr argument; // null for COUNT
    int slot = -1;
    QVariant eval(EvalContext &ctx) const override { return ctx.aggregateValue(slot); }
    void bind(Binder &binder) override;
    ExprPtr clone() const override;
};

// Parses one expression; throws ExpressionError naming the position.
ExprPtr parseExpression(const QString &text);

// Truthiness of a condition value: booleans, non-zero numbers, non-empty text.
bool isTrue(const QVariant &value);

// A text of a text box: literal pieces and [expressions].
struct TextTemplate {
    struct Segment {
        QString literal; // used when expr is null
        ExprPtr expr;
        QString source; // the expression's text, for messages
    };
    std::vector<Segment> segments;
    // The whole text is one expression (its display format applies to the value).
    bool singleExpression() const { return segments.size() == 1 && segments[0].expr; }
    bool isConstant() const;
    bool isEmpty() const { return segments.empty(); }
    void bind(Binder &binder);
    // A copy whose expressions are unbound copies (see Expr::clone).
    TextTemplate clone() const;
};

// Splits a text into literal pieces and [expressions]; throws ExpressionError.
TextTemplate parseTextTemplate(const QString &text);

} // namespace kavim::report
