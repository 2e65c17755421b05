/*
 * Lays out a band's objects, puts them on the current page as prepared items, and answers the
 * objects' calls back for text, styles, font metrics, pictures and data rows. layoutBand runs the
 * band's and each object's before-print handler. It lets each visible object's kind size it,
 * stretches the band to the boxes that grew, and then extends the band-filling boxes to the final
 * height. emitBand turns that result into page items at an origin and records the items of
 * non-page bands as drill-down spans. Styles are cached per object and per highlight state against
 * the state's version, and resetObjects clears state and stamps at each pass.
 */
#include "BandLayout.h"

#include "platform/report/Fonts.h"
#include "platform/report/Format.h"

#include <QImage>

namespace kavim::report {

namespace {

// Horizontal code: 0 left, 1 right, 2 centre, 3 justify. The tests run in that order, so a mask
// holding both AlignRight and AlignHCenter gives 1.
quint8 alignCode(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & Qt::AlignJustify)
        return 3;
    return 0;
}
// Vertical code: 1 centre, 2 bottom, otherwise 0 (top). AlignVCenter wins when both it and
// AlignBottom are set.
quint8 valignCode(Qt::Alignment a)
{
    if (a & Qt::AlignVCenter)
        return 1;
    if (a & Qt::AlignBottom)
        return 2;
    return 0;
}

} // namespace

QString BandLayout::evalText(const TextTemplate &t, const ObjectDef *def)
{
    // A template that is one plain literal is returned as it is, with nothing reserved or
    // evaluated.
    if (t.segments.size() == 1 && !t.segments[0].expr)
        return t.segments[0].literal;
    // Room for the literals and a short value per expression, so that the text is not
    // reallocated at every piece.
    qsizetype room = 0;
    // Example: the literals "Total: " (7) and " kg" (3) around one expression reserve 7 + 24 + 3 =
    // 34 characters.
    for (const TextTemplate::Segment &seg : t.segments)
        room += seg.expr ? 24 : seg.literal.size();
    QString s;
    s.reserve(room);
    for (const TextTemplate::Segment &seg : t.segments) {
        if (!seg.expr) {
            s += seg.literal;
            continue;
        }
        QVariant v;
        try {
            // An expression error is rethrown as ReportError carrying the binding path and the
            // expression's source, so the message shows where the failing text lives.
            v = seg.expr->eval(*this);
        } catch (const ExpressionError &e) {
            throw ReportError(QStringLiteral("%1: [%2]: %3").arg(bindingPath, seg.source, e.message()));
        }
        // With a definition, hideZeros drops only a zero value and keeps the literals around it.
        // Other values use the definition's format and decimal separator, and without a definition
        // defaultText is used.
        if (def) {
            if (def->hideZeros && isZeroValue(v))
                continue;
            s += formatValue(v, def->format, def->decimalSeparator);
        } else {
            s += defaultText(v);
        }
    }
    return s;
}

// Text set through the object's state replaces the definition's compiled text, and it is bound
// only on its first use after being set.
const TextTemplate &BandLayout::currentText(RunObject &o)
{
    if (!o.state.m_textSet)
        return o.def->compiled;
    if (o.state.m_needsBind) {
        // The band and object index tell the binder whom the template belongs to, for example for
        // aggregates and Page. bindingObject goes back to -1 so later binds are not charged to
        // this object.
        bindingBand = o.band;
        // The index comes from o's address, so o must be an element of objects.
        bindingObject = int(&o - objects.data());
        o.state.m_compiled.bind(*this);
        o.state.m_needsBind = false;
        bindingObject = -1;
    }
    return o.state.m_compiled;
}

quint32 BandLayout::styleOf(RunObject &o, bool highlighted)
{
    const int k = highlighted ? 1 : 0;
    // Slot 0 holds the normal style and slot 1 the highlighted one. A slot is rebuilt only when
    // its stamp differs from the state's current version.
    if (o.styleVersion[k] == o.state.m_version)
        return o.style[k];
    const ObjectDef &d = *o.def;
    PStyle s;
    s.family = o.font.family;
    s.size = float(d.font.size);
    // Font flag bits are 1 bold (also when forced), 2 italic and 4 underline, OR'd with the flags
    // the object's kind adds.
    s.fontFlags = quint8((d.font.bold || o.font.forceBold ? 1 : 0) | (d.font.italic ? 2 : 0) |
                         (d.font.underline ? 4 : 0) | o.kind().fontFlags(d));
    s.frameSides = d.frame.sides;
    s.frameStyle = quint8(d.frame.style);
    s.frameWidth = float(d.frame.width);
    s.frameColor = o.state.m_frameColor.rgba();
    s.hAlign = alignCode(d.hAlign);
    s.vAlign = valignCode(d.vAlign);
    s.wordWrap = d.wordWrap ? 1 : 0;
    s.rotation = quint16(d.rotation);
    s.brush = quint8(o.state.m_brush);
    QColor fill = o.state.m_fill;
    QColor font = o.state.m_fontColor;
    // Highlighting replaces fill and font colour only where it sets them, so every other field is
    // the same in both slots.
    if (highlighted) {
        if (d.highlight.setsFill)
            fill = d.highlight.fill;
        if (d.highlight.setsFontColor)
            font = d.highlight.fontColor;
    }
    // An invalid font colour becomes opaque black 0xff000000, and an invalid fill becomes 0.
    s.fontColor = font.isValid() ? font.rgba() : 0xff000000;
    s.fill = fill.isValid() ? fill.rgba() : 0;
    // addStyle returns the id kept in the slot, and the version stamp lets the next call with an
    // unchanged state reuse it.
    o.style[k] = out.addStyle(s);
    o.styleVersion[k] = o.state.m_version;
    return o.style[k];
}

QFontMetricsF &BandLayout::metricsOf(RunObject &o)
{
    // Metrics are built once per object, at 96 dpi on the reference device, from its family, size,
    // bold, italic and underline. resetObjects does not drop them.
    if (!o.metrics) {
        const ObjectDef &d = *o.def;
        o.metrics =
            std::make_unique<QFontMetricsF>(fonts::makeFont(o.font.family, d.font.size, d.font.bold || o.font.forceBold,
                                                            d.font.italic, d.font.underline, 96),
                                            fonts::referenceDevice());
    }
    return *o.metrics;
}

QImage BandLayout::picture(const QString &name) const
{
    // Picture names are looked up lower-cased, and an unknown name gives a null QImage.
    return report.m_pictures.value(name.toLower());
}

const DataSource *BandLayout::source(const QString &userName) const
{
    // Dataset names are matched case-insensitively. An unknown name gives nullptr, and so does a
    // dataset the report did not bind.
    const int ds = datasetIndex.value(userName.toLower(), -1);
    return ds < 0 ? nullptr : sources[size_t(ds)];
}

void BandLayout::forEachRow(const QString &userName, const std::function<void()> &each)
{
    const int ds = datasetIndex.value(userName.toLower(), -1);
    if (ds < 0 || !sources[size_t(ds)])
        return;
    // Restore puts the dataset's current row back on scope exit, also when each throws, so a walk
    // over the rows leaves the enclosing band on its own row.
    struct Restore {
        int &row;
        int saved;
        ~Restore() { row = saved; }
    } restore{currentRow[size_t(ds)], currentRow[size_t(ds)]};
    // Calls each once per row with the current row set to 0..n-1. An unknown or unbound dataset
    // calls nothing.
    for (int r = 0, n = sources[size_t(ds)]->rowCount(); r < n; ++r) {
        currentRow[size_t(ds)] = r;
        each();
    }
}

bool BandLayout::feedFromDataBand(int object, int slot, const QString &dataBand)
{
    const int page = bands[size_t(objects[size_t(object)].band)].page;
    int band = -1;
    // Looks for a master-data band with that name on the object's page, ignoring case; when
    // several match, the last one is taken.
    for (size_t bi = 0; bi < bands.size(); ++bi)
        if (bands[bi].page == page && bands[bi].def->type == BandType::MasterData &&
            bands[bi].def->name.compare(dataBand, Qt::CaseInsensitive) == 0)
            band = int(bi);
    if (band < 0)
        return false;
    // The feed makes accumulate call rowPrinted for this slot on each printed row of that band,
    // and makes resetOwned call scopeEnded when the object's band is reset.
    feeds.push_back({object, slot, band});
    return true;
}

void BandLayout::resetObjects()
{
    for (RunObject &o : objects) {
        o.state = ObjectState();
        o.state.m_visible = o.def->visible;
        o.state.m_fill = o.def->fill;
        o.state.m_fontColor = o.def->font.color;
        o.state.m_frameColor = o.def->frame.color;
        o.state.m_brush = o.def->brush;
        // Both style slots are stamped ~0u, and styleOf rebuilds a slot whenever its stamp differs
        // from the state's version.
        o.styleVersion[0] = o.styleVersion[1] = ~0u;
        o.hasLast = false;
        o.hasLastEmit = false;
        o.picture = -2;
        // startPass runs after the state has been reset from the definition, so the kind sees the
        // template's values.
        o.kind().startPass(o);
    }
    for (RunBand &b : bands) {
        b.state = ObjectState();
        b.state.m_visible = b.def->visible;
    }
}

BandLayoutResult BandLayout::layoutBand(int b)
{
    RunBand &band = bands[size_t(b)];
    BandLayoutResult lay;
    bindingPath = band.path;
    // The band's handler runs before the visibility check, so it can hide the band; a hidden band
    // gives a result with visible false and no items.
    runHandler(band.def->onBeforePrint);
    if (!band.state.m_visible)
        return lay;
    lay.visible = true;
    lay.height = float(band.def->height);
    lay.placed.reserve(band.objects.size());
    bool anyFills = false;
    for (int oi : band.objects) {
        RunObject &o = objects[size_t(oi)];
        const ObjectDef &d = *o.def;
        // While an object is handled, bindingPath names it so errors point at it; the band's path
        // is restored before returning.
        bindingPath = o.path;
        runHandler(d.onBeforePrint);
        if (!o.state.m_visible)
            continue;
        Placed p;
        p.object = oi;
        p.rect = d.rect;
        // The kind fills p and returns true when its box grew, and only then, in a stretching
        // band, does the height follow the box bottom: a band of height 20 with a box growing to
        // 35 becomes 35.
        const bool stretches = o.kind().layout(*this, o, p);
        if (stretches && band.def->stretch)
            lay.height = qMax(lay.height, float(p.rect.bottom()));
        anyFills = anyFills || p.fillsBand;
        lay.placed.push_back(std::move(p));
        runHandler(d.onAfterPrint);
    }
    // Band-filling boxes are resized only after every object is placed, so they reach the final
    // height: a box at top 5 in a band stretched to 35 gets height 30.
    if (anyFills)
        for (Placed &p : lay.placed)
            if (p.fillsBand)
                p.rect.setHeight(lay.height - p.rect.top());
    bindingPath = band.path;
    return lay;
}

void BandLayout::emitBand(BandLayoutResult &lay, float x0, float y0, int band)
{
    const BandType type = bands[size_t(band)].def->type;
    // Items of page headers, page footers and column footers are flagged PageBand, and they are
    // never recorded as drill-down details.
    const bool pageBand =
        type == BandType::PageHeader || type == BandType::PageFooter || type == BandType::ColumnFooter;
    const bool groupHeader = type == BandType::GroupHeader;
    PPage &page = currentPage();
    // The index of this band's first item lets recordDetail cover just the items added below.
    const size_t first = page.items.size();
    for (Placed &p : lay.placed) {
        RunObject &o = objects[size_t(p.object)];
        PItem it;
        it.x = x0 + float(p.rect.x());
        it.y = y0 + float(p.rect.y());
        it.w = float(p.rect.width());
        it.h = float(p.rect.height());
        it.style = p.style;
        if (!o.def->printable)
            it.flags |= PFlag::NotPrintable;
        if (pageBand)
            it.flags |= PFlag::PageBand;
        if (groupHeader)
            it.flags |= PFlag::GroupHeader;
        // The object's kind completes the item and decides whether it goes on the page.
        if (o.kind().putOnPage(*this, o, p, it))
            page.items.push_back(it);
    }
    // Spans are recorded only outside the counting pass.
    if (!pageBand && !counting())
        recordDetail(first, x0, y0, lay.height);
}

// Items of a drill-down group's details are recorded by group, so that a saved report can
// still hide them and close the gap without the data.
void BandLayout::recordDetail(size_t first, float x0, float y0, float height)
{
    const int group = detailOwner();
    if (group == 0)
        return;
    PPage &cur = currentPage();
    const int page = pageNumber() - 1;
    const auto end = quint32(cur.items.size());
    // The horizontal extent starts at x0 and widens over each item, whatever the sign of its
    // width. With x0 5, an item at 10 of width 30 and one at 50 of width -20, the extent is 5..50.
    float left = x0, right = x0;
    for (size_t i = first; i < cur.items.size(); ++i) {
        const PItem &it = cur.items[i];
        left = qMin(left, qMin(it.x, it.x + it.w));
        right = qMax(right, qMax(it.x, it.x + it.w));
    }
    // A band whose items directly follow the last span of the same group on the same page widens
    // that span, so consecutive detail rows form one span.
    if (!out.drillSpans.empty()) {
        PDrillSpan &last = out.drillSpans.back();
        if (last.group == group && last.page == page && last.end == quint32(first)) {
            last.end = end;
            last.top = qMin(last.top, y0);
            last.bottom = qMax(last.bottom, y0 + height);
            last.left = qMin(last.left, left);
            last.right = qMax(right, last.right);
            return;
        }
    }
    // A new span holds the group, the zero-based page, the item range [first, end) and the box
    // from left, y0 to right, y0 + height.
    out.drillSpans.push_back({group, page, quint32(first), end, left, y0, right, y0 + height});
}

} // namespace kavim::report
