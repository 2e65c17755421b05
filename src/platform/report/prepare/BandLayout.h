#pragma once
// A band's objects laid out and put on the page: the band's and each object's before-print
// handler, then each object's type lays it out (items/), the band stretches to the boxes
// that grow, and the objects go on the page as prepared items. This layer is what the
// objects see of the preparation (ItemContext).

#include "DataBinding.h"

namespace kavim::report {

class BandLayout : public DataBinding, public ItemContext {
public:
    using DataBinding::DataBinding;

    // ItemContext
    EvalContext &evaluator() override { return *this; }
    QString evalText(const TextTemplate &t, const ObjectDef *def) override;
    const TextTemplate &currentText(RunObject &o) override;
    bool countingPass() const override { return counting(); }
    PreparedReport &prepared() override { return out; }
    quint32 styleOf(RunObject &o, bool highlighted) override;
    QFontMetricsF &metricsOf(RunObject &o) override;
    TextHeights &textHeights() override { return m_heights; }
    QImage picture(const QString &name) const override;
    Binder &binder() override { return *this; }
    [[noreturn]] void fail(const QString &where, const QString &what) const override { RunModel::fail(where, what); }
    const DataSource *source(const QString &userName) const override;
    void forEachRow(const QString &userName, const std::function<void()> &each) override;
    bool feedFromDataBand(int object, int slot, const QString &dataBand) override;

protected:
    // Runs the band's handlers and lays out its visible objects.
    BandLayoutResult layoutBand(int b);
    // Puts a laid-out band on the current page at (x0, y0).
    void emitBand(BandLayoutResult &lay, float x0, float y0, int band);
    // A new pass: every object and band back to the template's state.
    void resetObjects();

    virtual PPage &currentPage() = 0;
    // The drill-down group whose details the band being put on the page belongs to (0 = none).
    virtual int detailOwner() const = 0;

private:
    TextHeights m_heights;
    void recordDetail(size_t first, float x0, float y0, float height);
};

} // namespace kavim::report
