#pragma once
// The tables of a connected folder as the dBase module sees them: per table its state (path,
// declared columns, the reason it cannot be read) and the view a statement reads, renewed when
// the files change; the folder's registry of tables.

#include "CdxIndex.h"
#include "DbfConnection.h"
#include "DbfTable.h"
#include "SqliteKeys.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavim::dbf::detail {

// ---------------------------------------------------------------------------------------------
// A table file as the connection sees it during one statement: the mapping, the number of
// records served, the index tags that were checked against those records, and the indexes the
// connection built over them. A statement takes the current view when its cursor opens; a view
// is renewed when the files changed (stamps, header count, tag roots), so every statement reads
// the files as they are when it starts and keeps that view to its end.

struct TableView {
    std::shared_ptr<DbfTable> table;
    std::uint32_t count = 0;
    std::shared_ptr<CdxIndex> cdx;
    std::vector<std::uint32_t> roots;                     // tag roots the view was checked with
    std::vector<int> tagOfField;                          // checked CDX tag per field, -1 none
    std::vector<std::unique_ptr<CdxKeyBuilder>> builders; // per field (when tagged)
    std::vector<std::unique_ptr<MemoryIndex>> memory;     // per field, built on first use
    std::vector<std::unique_ptr<MemoryIndex>> numeric;    // text fields as numbers, on first use
    std::vector<Affinity> affinity;
    // Whether the files had been quiet for a while when the view was taken. File systems stamp
    // modifications with a coarse clock, so a write soon after an earlier one may leave the
    // stamp as it was: a view of files written shortly before serves one statement only.
    bool settled = false;

    const MemoryIndex &memoryIndex(int field);
    // The texts of a text field that numeric affinity turns into numbers, by that number.
    const MemoryIndex &numericIndex(int field);
};

struct Registry;

struct TableState {
    Registry *registry = nullptr;
    QString name;
    QString path;
    const DbfOpenOptions *options = nullptr;
    bool connected = false;
    std::vector<DbfField> declared; // the columns SQLite knows, from the first reading
    QString error;                  // why the table cannot be read now ("" when it can)
    std::shared_ptr<TableView> view;
    double knownRows = 1000;
    std::int64_t lastUse = 0;

    // The structural index: same name, extension .cdx in any case, whatever the header flag says.
    // Found once (a folder listing only when the usual spellings are absent) and again only when
    // the file found is gone.
    QString cdxPath;
    bool cdxLooked = false;

    static bool sameFields(const std::vector<DbfField> &a, const std::vector<DbfField> &b);
    // The view a statement starting now reads; nullptr with error set when the table cannot be
    // read. Costs two or three stats and a few bytes read when nothing changed.
    std::shared_ptr<TableView> current();
    QString cdxFile();
    // A tag is used for this view when the keys of its first and last active records, built as
    // the ERP builds them, find those records: an index rewritten or left behind by the ERP is
    // set aside and the records are found through our own index instead.
    static void checkTags(TableView &v);
};

// Milliseconds of the steady clock.
std::int64_t nowMs();

struct Registry {
    DbfOpenOptions options;
    std::vector<std::unique_ptr<TableState>> tables;
    std::int64_t lastSweep = 0;

    // Tables not used for a while give their mappings back (no statement holds their view).
    void sweep(std::int64_t now)
    {
        if (now - lastSweep < 5000)
            return;
        lastSweep = now;
        for (auto &t : tables)
            if (t->view && t->view.use_count() == 1 && now - t->lastUse > kIdleMs)
                t->view.reset();
    }
    static constexpr std::int64_t kIdleMs = 30000;
};

} // namespace kavim::dbf::detail
