#include "TableViews.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace kavim::dbf::detail {

const MemoryIndex &TableView::memoryIndex(int field)
{
    auto &slot = memory[std::size_t(field)];
    if (!slot) {
        auto idx = std::make_unique<MemoryIndex>();
        idx->entries.reserve(count);
        DbfScanner scan(*table, 0, count);
        DbfCell c;
        while (scan.next()) {
            table->cell(scan.record(), field, c);
            idx->entries.push_back({keyFromCell(c), scan.recno()});
        }
        std::stable_sort(
            idx->entries.begin(), idx->entries.end(),
            [](const MemoryIndex::Entry &a, const MemoryIndex::Entry &b) { return compareKeys(a.key, b.key) < 0; });
        slot = std::move(idx);
    }
    return *slot;
}

// The texts of a text field that numeric affinity turns into numbers, by that number.
const MemoryIndex &TableView::numericIndex(int field)
{
    auto &slot = numeric[std::size_t(field)];
    if (!slot) {
        auto idx = std::make_unique<MemoryIndex>();
        for (const auto &e : memoryIndex(field).entries) {
            double d;
            if (e.key.kind == Key::Text && textAsNumber(e.key.s, d) && !std::isnan(d)) {
                Key k;
                k.kind = Key::Number;
                k.d = d;
                idx->entries.push_back({k, e.recno});
            }
        }
        std::stable_sort(
            idx->entries.begin(), idx->entries.end(),
            [](const MemoryIndex::Entry &a, const MemoryIndex::Entry &b) { return compareKeys(a.key, b.key) < 0; });
        slot = std::move(idx);
    }
    return *slot;
}

bool TableState::sameFields(const std::vector<DbfField> &a, const std::vector<DbfField> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].length != b[i].length ||
            a[i].offset != b[i].offset || a[i].decimals != b[i].decimals)
            return false;
    return true;
}

// The view a statement starting now reads; nullptr with error set when the table cannot be
// read. Costs two or three stats and a few bytes read when nothing changed.
std::shared_ptr<TableView> TableState::current()
{
    try {
        std::shared_ptr<DbfTable> table = view ? view->table : nullptr;
        if (!table || table->changedOnDisk()) {
            table = std::shared_ptr<DbfTable>(DbfTable::open(path, *options));
            if (!sameFields(table->fields(), declared))
                throw DbfError(QStringLiteral("the fields of %1 changed while the connection was open; connect "
                                              "again to read its new structure")
                                   .arg(QFileInfo(path).fileName()));
        } else {
            table->refreshRecordCount();
        }
        std::shared_ptr<CdxIndex> cdx = view && view->table == table ? view->cdx : nullptr;
        cdxFile();
        bool rootsChanged = false;
        if (cdx && (cdxPath.isEmpty() || cdx->changedOnDisk()))
            cdx.reset();
        if (cdx) {
            try {
                rootsChanged = cdx->reloadRoots();
            } catch (const DbfError &) {
                cdx.reset();
                rootsChanged = true;
            }
        } else if (!cdxPath.isEmpty()) {
            try {
                cdx = std::shared_ptr<CdxIndex>(CdxIndex::open(cdxPath));
            } catch (const DbfError &) {
                cdx.reset(); // a damaged index only costs speed: lookups use our own index
            }
        }
        // the view of files written in the last two seconds is taken again by the next statement
        // (a later write may have left the stamp unchanged)
        const auto wallNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        constexpr std::int64_t kQuietNs = 2000000000LL;
        const bool settled =
            wallNs - table->modifiedNs() >= kQuietNs && (!cdx || wallNs - cdx->modifiedNs() >= kQuietNs);
        if (view && view->settled && view->table == table && view->count == table->recordCount() && view->cdx == cdx &&
            !rootsChanged) {
            error.clear();
            return view;
        }
        auto v = std::make_shared<TableView>();
        v->table = table;
        v->count = table->recordCount();
        v->cdx = cdx;
        v->settled = settled;
        const std::size_t n = table->fields().size();
        v->tagOfField.assign(n, -1);
        v->builders.resize(n);
        v->memory.resize(n);
        v->numeric.resize(n);
        for (const auto &f : table->fields())
            v->affinity.push_back(affinityOf(f));
        if (cdx && !cdx->busy()) // an index the ERP is writing is not used (see cdxRows)
            checkTags(*v);
        view = v;
        knownRows = std::max<double>(1, v->count);
        error.clear();
        return view;
    } catch (const DbfError &e) {
        error = e.message();
        view.reset();
        return nullptr;
    }
}

QString TableState::cdxFile()
{
    if (cdxLooked && (cdxPath.isEmpty() || QFileInfo::exists(cdxPath)))
        return cdxPath;
    cdxLooked = true;
    cdxPath.clear();
    QFileInfo fi(path);
    const QDir dir = fi.absoluteDir();
    const QString base = fi.completeBaseName();
    for (const QString &ext : {QStringLiteral(".CDX"), QStringLiteral(".cdx"), QStringLiteral(".Cdx")})
        if (QFileInfo::exists(dir.filePath(base + ext)))
            return cdxPath = dir.filePath(base + ext);
    const QString want = base + QStringLiteral(".cdx");
    for (const QString &e : dir.entryList({base + QStringLiteral(".*")}, QDir::Files))
        if (e.compare(want, Qt::CaseInsensitive) == 0)
            return cdxPath = dir.filePath(e);
    return cdxPath;
}

// A tag is used for this view when the keys of its first and last active records, built as
// the ERP builds them, find those records: an index rewritten or left behind by the ERP is
// set aside and the records are found through our own index instead.
void TableState::checkTags(TableView &v)
{
    std::vector<std::uint32_t> sample;
    std::vector<char> rec(std::size_t(v.table->recordLength()));
    try {
        for (std::uint32_t r = 0; r < v.count && sample.size() < 1; ++r)
            if (v.table->readRecord(r, rec.data()))
                sample.push_back(r);
        for (std::uint32_t r = v.count, seen = 0; r > 0 && seen < 2; --r)
            if (v.table->readRecord(r - 1, rec.data())) {
                if (std::find(sample.begin(), sample.end(), r - 1) == sample.end())
                    sample.push_back(r - 1);
                ++seen;
            }
    } catch (const DbfError &) {
        return;
    }
    for (int t = 0; t < int(v.cdx->tags().size()); ++t) {
        const CdxTag &tag = v.cdx->tags()[std::size_t(t)];
        if (tag.unique || tag.descending)
            continue; // such a tag does not list every record in key order
        auto b = std::make_unique<CdxKeyBuilder>(tag, *v.table);
        if (!b->usable() || b->singleField() < 0 || v.tagOfField[std::size_t(b->singleField())] >= 0)
            continue;
        if (v.table->fields()[std::size_t(b->singleField())].type == 'T')
            continue; // date-time keys: their order is not that of the ISO texts we serve
        v.cdx->setFill(t, b->fill());
        bool ok = true;
        try {
            for (std::uint32_t r : sample) {
                if (!v.table->readRecord(r, rec.data()))
                    continue;
                const auto rows = v.cdx->find(t, b->keyForRecord(rec.data()));
                if (std::find(rows.begin(), rows.end(), r) == rows.end()) {
                    ok = false;
                    break;
                }
            }
        } catch (const DbfError &) {
            ok = false;
        }
        if (!ok)
            continue;
        const int f = b->singleField();
        v.tagOfField[std::size_t(f)] = t;
        v.builders[std::size_t(f)] = std::move(b);
    }
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace kavim::dbf::detail
