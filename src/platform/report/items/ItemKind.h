#pragma once
// Object types, one module each (items/*Item.cpp): how a type reads its keys from a template,
// checks what it names, lays itself out on a band and puts itself on the prepared page. The
// preparation knows objects only through this interface and never asks for an object's type;
// a new type is a new module and one line in the registry (ItemKinds.cpp).

#include "TextHeights.h"

#include "platform/report/Fonts.h"
#include "platform/report/Prepared.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <QFontMetricsF>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace kavim::report {

struct JsonPlace;
class CrossTabOutput;
class DataSource;

// The type's own state during one preparation (a chart's points).
class ItemRun {
public:
    virtual ~ItemRun() = default;
};

// An object during one preparation.
struct RunObject {
    const ObjectDef *def = nullptr;
    int band = -1;
    ObjectState state;
    fonts::Resolved font;
    quint32 style[2] = {0, 0};
    quint32 styleVersion[2] = {~0u, ~0u};
    QString lastText; // suppressed repeated values: the value above
    bool hasLast = false;
    quint32 lastOffset = 0, lastLength = 0; // the text last put in the pool
    bool hasLastEmit = false;
    int picture = -2;           // -2 not looked up, -1 none
    bool pageDependent = false; // its text prints the page number
    std::unique_ptr<QFontMetricsF> metrics;
    QString path;
    std::unique_ptr<ItemRun> run;
    const ItemKind &kind() const { return *def->kind; }
};

// An object laid out on its band, before the band is placed on a page.
struct Placed {
    int object = -1;
    QRectF rect;
    QString text;
    quint32 style = 0;
    bool evaluated = false; // the text was evaluated (not skipped by the counting pass)
    bool fillsBand = false; // stretched to the bottom of the band once its height is known
};

// What an object sees of the preparation.
class ItemContext {
public:
    virtual ~ItemContext() = default;
    virtual EvalContext &evaluator() = 0;
    // A text's value, each expression formatted by `def`'s display format (plain when null).
    virtual QString evalText(const TextTemplate &text, const ObjectDef *def) = 0;
    // The text a box prints now: the one a script set (bound on first use), else the template's.
    virtual const TextTemplate &currentText(RunObject &o) = 0;
    // The first of two passes, which only counts the pages: texts are not kept.
    virtual bool countingPass() const = 0;
    virtual PreparedReport &prepared() = 0;
    // The object's style in the prepared report (its highlight's when `highlighted`).
    virtual quint32 styleOf(RunObject &o, bool highlighted) = 0;
    virtual QFontMetricsF &metricsOf(RunObject &o) = 0;
    // The heights of texts in their boxes, kept for the whole preparation (both passes).
    virtual TextHeights &textHeights() = 0;
    // The picture the window supplied under `name` (null when none).
    virtual QImage picture(const QString &name) const = 0;
    // Binding the run's expressions (fields and aggregates resolved against the datasets).
    virtual Binder &binder() = 0;
    [[noreturn]] virtual void fail(const QString &where, const QString &what) const = 0;
    // A template dataset bound by the window (null when not declared or not bound).
    virtual const DataSource *source(const QString &userName) const = 0;
    // Calls `each` with every row of a dataset as its current row, then restores the row.
    virtual void forEachRow(const QString &userName, const std::function<void()> &each) = 0;
    // Calls the object's rowPrinted(slot) for every row a data band of its page prints; false
    // when the page has no such data band.
    virtual bool feedFromDataBand(int object, int slot, const QString &dataBand) = 0;
    // Where an object that grows down the page flow (a cross table) is written.
    virtual CrossTabOutput &flow() = 0;
};

// What the loader's check sees around an object.
struct LoadScope {
    const PageDef &page;
    const BandDef &band;
    const QStringList &datasets;
};

class ItemKind {
public:
    virtual ~ItemKind() = default;
    // The "type" of the object in template files.
    virtual QString typeName() const = 0;

    // Template: reads the object's keys (name and type are read) and fails on unknown ones.
    virtual void parse(const JsonPlace &at, const QJsonObject &o, ObjectDef &d) const = 0;
    // Right after parsing: whether the object may stand on its band.
    virtual void checkBand(const JsonPlace &, const BandDef &, const ObjectDef &) const {}
    // After the whole template is read: binds the expressions to the loader's checker (the
    // datasets and data bands they name) and checks other references.
    virtual void check(const JsonPlace &at, ObjectDef &d, Binder &checker, const LoadScope &scope) const;
    // Its font is resolved (and a substitution reported).
    virtual bool usesFont() const { return false; }
    // Character styles added to the font flags of its style (dot-matrix boxes).
    virtual quint8 fontFlags(const ObjectDef &) const { return 0; }

    // Preparation: its own copies of the expression trees (binding writes into them).
    virtual void ownExpressions(ObjectDef &d) const;
    // Binds its expressions for the run (the context's binder names the object in faults).
    virtual void bind(ItemContext &ctx, RunObject &o, int index) const;
    // A pass starts.
    virtual void startPass(RunObject &) const {}
    // Evaluates and measures the object on its band. False: it leaves the band's stretch alone.
    virtual bool layout(ItemContext &ctx, RunObject &o, Placed &p) const;
    // The band moved to a new page before it was placed.
    virtual void pageMoved(ItemContext &, RunObject &, Placed &) const {}
    // Fills `item` (place, style and flags are set). False: nothing goes on the page.
    virtual bool putOnPage(ItemContext &ctx, RunObject &o, Placed &p, PItem &item) const = 0;
    // Grows down the page flow below its place, across pages (a cross table).
    virtual bool growsInFlow() const { return false; }
    virtual void growInFlow(ItemContext &, RunObject &, const Placed &) const {}
    // A dataset whose every row it takes in at once: a data band over it prints once.
    virtual QString takesWholeDataset(const ObjectDef &) const { return QString(); }
    // A row printed by a data band it is fed from (feedFromDataBand).
    virtual void rowPrinted(ItemContext &, RunObject &, int) const {}
    // Its band printed: what it gathered for that band's scope starts again.
    virtual void scopeEnded(RunObject &) const {}
};

// The registry of object types.
const ItemKind *findItemKind(const QString &typeName);
QStringList itemTypeNames();
// The text box of dot-matrix pages, the only type they take.
const ItemKind &dotMatrixTextKind();

// Text and bar code: the suppressed repeated value and the text put in the pool (the text last
// put there by the object is shared).
void emitText(ItemContext &ctx, RunObject &o, Placed &p, PItem &item);

} // namespace kavim::report
