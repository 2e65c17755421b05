#include "DbfConnection.h"

#include "CdxIndex.h"
#include "DbfTable.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <sqlite3.h>

namespace kavim::dbf {

namespace {

// ---------------------------------------------------------------------------------------------
// Values in SQLite's order: NULL < numbers < text < blob; text by bytes (BINARY collation).

struct Key {
    enum Kind { Null = 0, Number = 1, Text = 2, Blob = 3 } kind = Null;
    bool isInt = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

int compareKeys(const Key &a, const Key &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case Key::Null:
        return 0;
    case Key::Number:
        if (a.isInt && b.isInt)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        {
            const double x = a.isInt ? double(a.i) : a.d;
            const double y = b.isInt ? double(b.i) : b.d;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    default: {
        const int c = std::memcmp(a.s.data(), b.s.data(), std::min(a.s.size(), b.s.size()));
        if (c != 0)
            return c;
        return a.s.size() < b.s.size() ? -1 : a.s.size() > b.s.size() ? 1 : 0;
    }
    }
}

Key keyFromCell(const DbfCell &c)
{
    Key k;
    switch (c.kind) {
    case DbfCell::Null:
        break;
    case DbfCell::Integer:
        k.kind = Key::Number;
        k.isInt = true;
        k.i = c.i;
        break;
    case DbfCell::Real:
        k.kind = Key::Number;
        k.d = c.d;
        break;
    case DbfCell::Text:
        k.kind = Key::Text;
        k.s = c.s;
        break;
    case DbfCell::Blob:
        k.kind = Key::Blob;
        k.s = c.s;
        break;
    }
    return k;
}

enum class Affinity { Text, Numeric, Blob };

Affinity affinityOf(const DbfField &f)
{
    if (f.isBinary())
        return Affinity::Blob;
    switch (f.type) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
    case 'O':
    case '+':
    case 'L':
        return Affinity::Numeric;
    default:
        return Affinity::Text;
    }
}

const char *declaredType(const DbfField &f)
{
    if (f.isBinary())
        return "BLOB";
    switch (f.type) {
    case 'N':
        return f.decimals == 0 ? "INTEGER" : "REAL";
    case 'I':
    case '+':
    case 'L':
        return "INTEGER";
    case 'F':
    case 'B':
    case 'Y':
    case 'O':
        return "REAL";
    default:
        return "TEXT";
    }
}

// The argument of a constraint with the column's affinity applied, as SQLite compares it.
// False when the value cannot be looked up in an index of the column (then we scan).
bool argumentKey(sqlite3_value *v, Affinity aff, Key &out)
{
    switch (aff) {
    case Affinity::Text:
        switch (sqlite3_value_type(v)) {
        case SQLITE_TEXT:
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
            out.kind = Key::Text;
            out.s.assign(t ? t : "", std::size_t(sqlite3_value_bytes(v)));
            return true;
        }
        default:
            return false;
        }
    case Affinity::Numeric:
        switch (sqlite3_value_numeric_type(v)) {
        case SQLITE_INTEGER:
            out.kind = Key::Number;
            out.isInt = true;
            out.i = sqlite3_value_int64(v);
            return true;
        case SQLITE_FLOAT:
            out.kind = Key::Number;
            out.d = sqlite3_value_double(v);
            return true;
        default:
            return false;
        }
    case Affinity::Blob:
        return false;
    }
    return false;
}

// An index of one column built by one full scan: (value, record) pairs in SQLite's order.
struct MemoryIndex {
    struct Entry {
        Key key;
        std::uint32_t recno;
    };
    std::vector<Entry> entries;
};

// ---------------------------------------------------------------------------------------------

struct TableState {
    QString name;
    QString path;
    std::unique_ptr<DbfTable> table;
    QString openError;
    std::unique_ptr<CdxIndex> cdx;
    std::vector<int> tagOfField;                          // usable CDX tag per field, -1 none
    std::vector<std::unique_ptr<CdxKeyBuilder>> builders; // per field (when tagged)
    std::vector<std::unique_ptr<MemoryIndex>> memory;     // per field, built on first use
    std::vector<Affinity> affinity;

    void open()
    {
        try {
            table = DbfTable::open(path);
        } catch (const DbfError &e) {
            openError = e.message();
            return;
        }
        const auto &fields = table->fields();
        tagOfField.assign(fields.size(), -1);
        builders.resize(fields.size());
        memory.resize(fields.size());
        for (const auto &f : fields)
            affinity.push_back(affinityOf(f));
        openCdx();
    }

    // The structural index: same name, extension .cdx in any case, whatever the header flag says.
    void openCdx()
    {
        QFileInfo fi(path);
        const QString want = fi.completeBaseName() + QStringLiteral(".cdx");
        for (const QString &e : fi.absoluteDir().entryList(QDir::Files)) {
            if (e.compare(want, Qt::CaseInsensitive) != 0)
                continue;
            try {
                cdx = CdxIndex::open(fi.absoluteDir().filePath(e));
            } catch (const DbfError &) {
                cdx.reset(); // a damaged index only costs speed: lookups use our own index
                return;
            }
            for (int t = 0; t < int(cdx->tags().size()); ++t) {
                const CdxTag &tag = cdx->tags()[std::size_t(t)];
                if (tag.unique || tag.descending)
                    continue; // such a tag does not list every record in key order
                auto b = std::make_unique<CdxKeyBuilder>(tag, *table);
                if (!b->usable() || b->singleField() < 0 || tagOfField[std::size_t(b->singleField())] >= 0)
                    continue;
                cdx->setFill(t, b->fill());
                if (!verifyTag(t, *b))
                    continue;
                const int f = b->singleField();
                tagOfField[std::size_t(f)] = t;
                builders[std::size_t(f)] = std::move(b);
            }
            return;
        }
    }

    // A tag is trusted when the keys of a few records, built as the ERP builds them, find them.
    bool verifyTag(int tag, const CdxKeyBuilder &b)
    {
        try {
            DbfScanner scan(*table);
            int checked = 0;
            while (checked < 3 && scan.next()) {
                const QByteArray key = b.keyForRecord(scan.record());
                const auto rows = cdx->find(tag, key);
                if (std::find(rows.begin(), rows.end(), scan.recno()) == rows.end())
                    return false;
                ++checked;
            }
            return true;
        } catch (const DbfError &) {
            return false;
        }
    }

    const MemoryIndex &memoryIndex(int field)
    {
        auto &slot = memory[std::size_t(field)];
        if (!slot) {
            auto idx = std::make_unique<MemoryIndex>();
            idx->entries.reserve(table->recordCount());
            DbfScanner scan(*table);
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
};

struct Registry {
    std::vector<std::unique_ptr<TableState>> tables;
};

struct DbfVtab : sqlite3_vtab {
    TableState *state = nullptr;
};

struct DbfCursor : sqlite3_vtab_cursor {
    std::unique_ptr<DbfScanner> scanner;
    bool listMode = false;
    std::vector<std::uint32_t> rows;
    std::size_t pos = 0;
    std::vector<char> buf;
    const char *rec = nullptr;
    std::uint32_t recno = 0;
    bool eof = true;
    DbfCell cell;
};

enum PlanFlags { kEq = 1, kLower = 2, kLowerIncl = 4, kUpper = 8, kUpperIncl = 16 };

void setError(sqlite3_vtab *vt, const QString &msg)
{
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", msg.toUtf8().constData());
}

QString quoteIdent(const QString &s)
{
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

int xConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    auto *reg = static_cast<Registry *>(aux);
    if (argc < 4) {
        *err = sqlite3_mprintf("dbf: a table number is required");
        return SQLITE_ERROR;
    }
    bool ok = false;
    const int n = QString::fromUtf8(argv[3]).toInt(&ok);
    if (!ok || n < 0 || n >= int(reg->tables.size())) {
        *err = sqlite3_mprintf("dbf: unknown table number %s", argv[3]);
        return SQLITE_ERROR;
    }
    TableState *st = reg->tables[std::size_t(n)].get();
    if (!st->table && st->openError.isEmpty())
        st->open();
    QString schema = QStringLiteral("CREATE TABLE x(");
    if (!st->table) {
        schema += QStringLiteral("\"_error\" TEXT)");
    } else {
        QStringList cols;
        QStringList seen;
        for (const auto &f : st->table->fields()) {
            QString name = f.name;
            for (int k = 2; seen.contains(name, Qt::CaseInsensitive); ++k)
                name = f.name + u'_' + QString::number(k); // dBase allows two fields of one name
            seen << name;
            cols << quoteIdent(name) + u' ' + QLatin1String(declaredType(f));
        }
        schema += cols.join(u',') + u')';
    }
    const int rc = sqlite3_declare_vtab(db, schema.toUtf8().constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("dbf: cannot declare %s", st->name.toUtf8().constData());
        return rc;
    }
    auto *vt = new DbfVtab;
    std::memset(static_cast<sqlite3_vtab *>(vt), 0, sizeof(sqlite3_vtab));
    vt->state = st;
    *out = vt;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab *vt)
{
    sqlite3_free(vt->zErrMsg);
    delete static_cast<DbfVtab *>(vt);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    auto *vt = static_cast<DbfVtab *>(vtab);
    const double rows = vt->state->table ? double(std::max<std::uint32_t>(1, vt->state->table->recordCount())) : 1.0;
    int eqCons = -1, eqCol = -1;
    struct Range {
        int lower = -1, upper = -1;
    };
    std::map<int, Range> ranges;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0 || !vt->state->table)
            continue;
        const Affinity aff = vt->state->affinity[std::size_t(c.iColumn)];
        if (aff == Affinity::Blob)
            continue;
        if (aff == Affinity::Text) {
            const char *coll = sqlite3_vtab_collation(info, i);
            if (coll && sqlite3_stricmp(coll, "BINARY") != 0)
                continue;
        }
        switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            if (eqCons < 0 || vt->state->tagOfField[std::size_t(c.iColumn)] >= 0) {
                eqCons = i;
                eqCol = c.iColumn;
            }
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
        case SQLITE_INDEX_CONSTRAINT_GE:
            ranges[c.iColumn].lower = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
        case SQLITE_INDEX_CONSTRAINT_LE:
            ranges[c.iColumn].upper = i;
            break;
        default:
            break;
        }
    }
    const double logRows = std::log2(rows + 1);
    if (eqCons >= 0) {
        info->aConstraintUsage[eqCons].argvIndex = 1;
        info->idxNum = (eqCol << 8) | kEq;
        info->estimatedCost = 4 + logRows;
        info->estimatedRows = std::max<sqlite3_int64>(1, sqlite3_int64(rows / 100));
        return SQLITE_OK;
    }
    int bestCol = -1, bestBounds = 0;
    for (const auto &[col, r] : ranges) {
        const int bounds = (r.lower >= 0) + (r.upper >= 0);
        if (bounds > bestBounds) {
            bestBounds = bounds;
            bestCol = col;
        }
    }
    if (bestCol >= 0) {
        const Range r = ranges[bestCol];
        int flags = 0, arg = 1;
        if (r.lower >= 0) {
            info->aConstraintUsage[r.lower].argvIndex = arg++;
            flags |= kLower | (info->aConstraint[r.lower].op == SQLITE_INDEX_CONSTRAINT_GE ? kLowerIncl : 0);
        }
        if (r.upper >= 0) {
            info->aConstraintUsage[r.upper].argvIndex = arg++;
            flags |= kUpper | (info->aConstraint[r.upper].op == SQLITE_INDEX_CONSTRAINT_LE ? kUpperIncl : 0);
        }
        info->idxNum = (bestCol << 8) | flags;
        const double share = bestBounds == 2 ? 0.1 : 0.3;
        info->estimatedCost = logRows + rows * share;
        info->estimatedRows = std::max<sqlite3_int64>(1, sqlite3_int64(rows * share));
        return SQLITE_OK;
    }
    info->idxNum = 0;
    info->estimatedCost = rows * 2 + 10;
    info->estimatedRows = sqlite3_int64(rows);
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *c = new DbfCursor;
    std::memset(static_cast<sqlite3_vtab_cursor *>(c), 0, sizeof(sqlite3_vtab_cursor));
    *out = c;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor *cur)
{
    delete static_cast<DbfCursor *>(cur);
    return SQLITE_OK;
}

// Moves the cursor to the next active record (list or scan). Throws DbfError.
void advance(DbfCursor *c, TableState *st)
{
    if (!c->listMode) {
        c->eof = !c->scanner->next();
        if (!c->eof) {
            c->rec = c->scanner->record();
            c->recno = c->scanner->recno();
        }
        return;
    }
    while (c->pos < c->rows.size()) {
        const std::uint32_t r = c->rows[c->pos++];
        if (r >= st->table->recordCount())
            continue; // an index entry beyond the records we serve
        if (st->table->readRecord(r, c->buf.data())) {
            c->rec = c->buf.data();
            c->recno = r;
            c->eof = false;
            return;
        }
    }
    c->eof = true;
}

// Record numbers for the plan through a CDX tag; false when the tag cannot answer these values.
bool cdxRows(TableState *st, int col, int flags, sqlite3_value *a, sqlite3_value *b, std::vector<std::uint32_t> &out)
{
    const int tag = st->tagOfField[std::size_t(col)];
    if (tag < 0)
        return false;
    const CdxKeyBuilder &kb = *st->builders[std::size_t(col)];
    auto keyOf = [&](sqlite3_value *v, QByteArray &key) -> bool {
        switch (kb.kind()) {
        case CdxKeyBuilder::Kind::Character: {
            if (sqlite3_value_type(v) != SQLITE_TEXT)
                return false;
            const QString text =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
            for (QChar ch : text)
                if (ch.unicode() < 0x20 || ch.unicode() >= 0x80)
                    return (flags & kEq) && !(key = kb.keyForText(text)).isNull(); // ranges: ASCII only
            key = kb.keyForText(text);
            return !key.isNull();
        }
        case CdxKeyBuilder::Kind::Numeric:
        case CdxKeyBuilder::Kind::Integer: {
            const int t = sqlite3_value_numeric_type(v);
            if (t != SQLITE_INTEGER && t != SQLITE_FLOAT)
                return false;
            const double d = sqlite3_value_double(v);
            if (kb.kind() == CdxKeyBuilder::Kind::Integer && d != std::floor(d))
                return false;
            key = kb.keyForNumber(d);
            return !key.isNull();
        }
        case CdxKeyBuilder::Kind::Date: {
            if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) != 10)
                return false;
            const QDate d = QDate::fromString(
                QString::fromLatin1(reinterpret_cast<const char *>(sqlite3_value_text(v)), 10), Qt::ISODate);
            key = kb.keyForDate(d);
            return !key.isNull();
        }
        }
        return false;
    };
    QByteArray lo, hi;
    if (flags & kEq) {
        if (!keyOf(a, lo)) {
            // a character value longer than the key or outside the code page cannot be stored
            if (kb.kind() == CdxKeyBuilder::Kind::Character && sqlite3_value_type(a) == SQLITE_TEXT) {
                out.clear();
                return true;
            }
            return false;
        }
        out = st->cdx->find(tag, lo);
    } else {
        sqlite3_value *lov = (flags & kLower) ? a : nullptr;
        sqlite3_value *hiv = (flags & kUpper) ? ((flags & kLower) ? b : a) : nullptr;
        if ((lov && !keyOf(lov, lo)) || (hiv && !keyOf(hiv, hi)))
            return false;
        out.clear();
        // inclusive bounds: the values are rechecked by SQLite, a superset is enough
        st->cdx->scan(tag, lov ? &lo : nullptr, true, hiv ? &hi : nullptr, true,
                      [&](const QByteArray &, std::uint32_t r) {
                          out.push_back(r);
                          return true;
                      });
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Record numbers for the plan through the connection's own index; false to scan instead.
bool memoryRows(TableState *st, int col, int flags, sqlite3_value *a, sqlite3_value *b, std::vector<std::uint32_t> &out)
{
    const Affinity aff = st->affinity[std::size_t(col)];
    Key lo, hi;
    sqlite3_value *lov = (flags & kEq) ? a : (flags & kLower) ? a : nullptr;
    sqlite3_value *hiv = (flags & kEq) ? a : (flags & kUpper) ? ((flags & kLower) ? b : a) : nullptr;
    if ((lov && sqlite3_value_type(lov) == SQLITE_NULL) || (hiv && sqlite3_value_type(hiv) == SQLITE_NULL)) {
        out.clear(); // a comparison with NULL is never true
        return true;
    }
    if ((lov && !argumentKey(lov, aff, lo)) || (hiv && !argumentKey(hiv, aff, hi)))
        return false;
    const MemoryIndex &idx = st->memoryIndex(col);
    auto less = [](const MemoryIndex::Entry &e, const Key &k) { return compareKeys(e.key, k) < 0; };
    auto greater = [](const Key &k, const MemoryIndex::Entry &e) { return compareKeys(k, e.key) < 0; };
    auto first = idx.entries.begin();
    auto last = idx.entries.end();
    if (lov)
        first = std::lower_bound(idx.entries.begin(), idx.entries.end(), lo, less);
    else // no lower bound: NULLs never satisfy a comparison
        first = std::partition_point(idx.entries.begin(), idx.entries.end(),
                                     [](const MemoryIndex::Entry &e) { return e.key.kind == Key::Null; });
    if (hiv)
        last = std::upper_bound(first, idx.entries.end(), hi, greater);
    out.clear();
    for (auto it = first; it < last; ++it)
        out.push_back(it->recno);
    std::sort(out.begin(), out.end());
    return true;
}

int xFilter(sqlite3_vtab_cursor *cur, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *c = static_cast<DbfCursor *>(cur);
    auto *vt = static_cast<DbfVtab *>(cur->pVtab);
    TableState *st = vt->state;
    if (!st->table) {
        setError(cur->pVtab, st->openError);
        return SQLITE_ERROR;
    }
    try {
        c->buf.resize(std::size_t(st->table->recordLength()));
        const int flags = idxNum & 0xFF;
        const int col = idxNum >> 8;
        c->listMode = false;
        if (flags && argc >= 1 && col < int(st->table->fields().size())) {
            sqlite3_value *a = argv[0];
            sqlite3_value *b = argc > 1 ? argv[1] : nullptr;
            if (cdxRows(st, col, flags, a, b, c->rows) || memoryRows(st, col, flags, a, b, c->rows)) {
                c->listMode = true;
                c->pos = 0;
            }
        }
        if (!c->listMode)
            c->scanner = std::make_unique<DbfScanner>(*st->table);
        advance(c, st);
    } catch (const DbfError &e) {
        setError(cur->pVtab, e.message());
        return SQLITE_ERROR;
    } catch (const std::exception &e) {
        setError(cur->pVtab, QString::fromUtf8(e.what()));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor *cur)
{
    auto *c = static_cast<DbfCursor *>(cur);
    try {
        advance(c, static_cast<DbfVtab *>(cur->pVtab)->state);
    } catch (const DbfError &e) {
        setError(cur->pVtab, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor *cur)
{
    return static_cast<DbfCursor *>(cur)->eof ? 1 : 0;
}

int xColumn(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int col)
{
    auto *c = static_cast<DbfCursor *>(cur);
    TableState *st = static_cast<DbfVtab *>(cur->pVtab)->state;
    try {
        st->table->cell(c->rec, col, c->cell);
    } catch (const DbfError &e) {
        const QByteArray m = e.message().toUtf8();
        sqlite3_result_error(ctx, m.constData(), int(m.size()));
        return SQLITE_OK;
    }
    const DbfCell &v = c->cell;
    switch (v.kind) {
    case DbfCell::Null:
        sqlite3_result_null(ctx);
        break;
    case DbfCell::Integer:
        sqlite3_result_int64(ctx, v.i);
        break;
    case DbfCell::Real:
        sqlite3_result_double(ctx, v.d);
        break;
    case DbfCell::Text:
        sqlite3_result_text(ctx, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
        break;
    case DbfCell::Blob:
        sqlite3_result_blob(ctx, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *rowid)
{
    *rowid = sqlite3_int64(static_cast<DbfCursor *>(cur)->recno) + 1;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.iVersion = 1;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    return m;
}

const sqlite3_module kModule = makeModule();

// truncate(x, n): x cut (not rounded) to n decimals, as the ERP engine's TRUNCATE.
void truncateFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double x = sqlite3_value_double(argv[0]);
    const int n = argc > 1 ? std::clamp(sqlite3_value_int(argv[1]), -15, 15) : 0;
    const double f = std::pow(10.0, n);
    // a tiny nudge so that 1.15 stored as 1.1499999 still truncates to 1.15
    const double scaled = x * f;
    const double cut = std::trunc(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
    sqlite3_result_double(ctx, cut / f);
}

} // namespace

bool attachDbfFolder(sqlite3 *db, const QString &folder, QStringList *tables, QString *error)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        if (error)
            *error = QStringLiteral("the ERP data folder \"%1\" does not exist").arg(folder);
        return false;
    }
    auto *reg = new Registry;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QStringList names;
    for (const QString &f : files) {
        QFileInfo fi(dir.filePath(f));
        if (fi.suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) != 0)
            continue;
        const QString name = fi.completeBaseName();
        if (names.contains(name, Qt::CaseInsensitive))
            continue; // two files whose names differ only in case: the first one wins
        names << name;
        auto st = std::make_unique<TableState>();
        st->name = name;
        st->path = fi.absoluteFilePath();
        reg->tables.push_back(std::move(st));
    }
    int rc = sqlite3_create_module_v2(db, "dbf", &kModule, reg, [](void *p) { delete static_cast<Registry *>(p); });
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot register the dBase module: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }
    sqlite3_create_function_v2(db, "truncate", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, truncateFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "truncate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, truncateFunction,
                               nullptr, nullptr, nullptr);
    for (int i = 0; i < names.size(); ++i) {
        const QString sql =
            QStringLiteral("CREATE VIRTUAL TABLE main.%1 USING dbf(%2)").arg(quoteIdent(names[i])).arg(i);
        char *err = nullptr;
        rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            if (error)
                *error = QStringLiteral("cannot expose table %1: %2").arg(names[i], QString::fromUtf8(err ? err : ""));
            sqlite3_free(err);
            return false;
        }
    }
    if (tables)
        *tables = names;
    return true;
}

// ---------------------------------------------------------------------------------------------

DbfConnection::DbfConnection()
{
    static std::atomic<int> counter{0};
    connectionName_ = QStringLiteral("kavim-dbf-%1").arg(++counter);
}

DbfConnection::~DbfConnection()
{
    close();
}

bool DbfConnection::open(const QString &folder)
{
    close();
    lastError_.clear();
    folder_ = folder;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            lastError_ = QStringLiteral("cannot open the dBase SQL engine: %1").arg(db.lastError().text());
        } else {
            const QVariant h = db.driver()->handle();
            sqlite3 *handle = (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                                  ? *static_cast<sqlite3 *const *>(h.constData())
                                  : nullptr;
            if (!handle)
                lastError_ = QStringLiteral("the Qt SQLite driver gives no SQLite handle");
            else
                attachDbfFolder(handle, folder, &tables_, &lastError_);
        }
    }
    if (!lastError_.isEmpty()) {
        const QString keep = lastError_;
        close();
        lastError_ = keep;
        return false;
    }
    return true;
}

void DbfConnection::close()
{
    tables_.clear();
    if (QSqlDatabase::contains(connectionName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

bool DbfConnection::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

QSqlDatabase DbfConnection::database() const
{
    return QSqlDatabase::database(connectionName_, false);
}

} // namespace kavim::dbf
