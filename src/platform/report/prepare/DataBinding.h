#pragma once
// The data side of a preparation: the window's datasets and their current rows, report and
// script variables, aggregates over the rows a data band prints, the objects fed by those rows
// (charts), and the template's script handlers. It is the context every expression is bound
// to (fields and aggregates resolved once per run) and evaluated in.

#include "RunModel.h"

namespace kavim::report {

class DataBinding : public RunModel, public EvalContext, public Binder {
public:
    explicit DataBinding(Report &r, Preparation *owner) : RunModel(r), m_owner(owner) {}

    struct Aggregate {
        AggregateExpr *expr = nullptr;
        int dataBand = -1;
        int ownerBand = -1;
        double sum = 0;
        // The same sum in units of 1/10000 while every value added has at most four decimals
        // (money, weights, quantities): such a sum is exact, never a binary approximation.
        qint64 units = 0;
        bool exact = true;
        qint64 count = 0;
        QVariant min, max;
    };
    // An object fed by the rows a data band prints (ItemContext::feedFromDataBand).
    struct Feed {
        int object = -1;
        int slot = -1;
        int dataBand = -1;
    };

    QHash<QString, ExprPtr> variables; // report variables, own copies, lower-case name
    std::vector<const DataSource *> sources;
    std::vector<int> currentRow;
    QHash<QString, QVariant> scriptVars;
    std::vector<Aggregate> aggs;
    std::vector<Feed> feeds;

    // Binding context: the band, object and path whose expressions are being bound.
    int bindingBand = -1;
    int bindingObject = -1;
    QString bindingPath;
    bool usesTotalPages = false;

    // Binder
    void bindField(const QString &dataset, const QString &field, int &ds, int &col) override;
    int bindAggregate(const AggregateExpr &a) override;
    void usesBuiltin(Builtin b) override;
    // EvalContext
    QVariant fieldValue(int ds, int col) override;
    QVariant variableValue(const QString &lower) override;
    QVariant builtinValue(Builtin w) override;
    QVariant aggregateValue(int slot) override;

    // Script handlers: the main block, and the handler bound under `name` (none when empty).
    void runScript(const ScriptHandler &h, const QString &name);
    void runHandler(const QString &name);

    // Names as handlers and templates write them, resolved once per preparation: handlers run
    // and name objects, variables and fields on every row, and the case-insensitive lookups
    // would fold the name's case each time.
    ObjectState *namedState(const QString &name);
    const QString &variableKey(const QString &name);

protected:
    // The datasets and variables of the run, then the structure (RunModel).
    void bindSources();
    // Binds every expression of the template against the datasets.
    void bindExpressions(ItemContext &items);
    // A new pass: aggregates, script variables and current rows start again.
    void resetData();
    // A data band printed (or hid) a row: aggregates and fed objects take it in.
    void accumulate(int dataBand, bool printed, ItemContext &items);
    // What a band's aggregates and fed objects gathered starts again after it printed.
    void resetOwned(int band);

    virtual int pageNumber() const = 0;
    virtual int lineNumber() const = 0;

private:
    static void resetAgg(Aggregate &a);
    QHash<QString, const ScriptHandler *> m_handlerByName;
    QHash<QString, ObjectState *> m_stateByName;
    QHash<QString, QString> m_variableKeys;
    Preparation *m_owner;
    int m_variableDepth = 0;
};

} // namespace kavim::report
