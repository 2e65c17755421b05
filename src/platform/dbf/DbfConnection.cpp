#include "DbfConnection.h"

#include "CdxIndex.h"
#include "DbfTable.h"
#include "SqliteKeys.h"
#include "TableViews.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <sqlite3.h>

namespace kavim::dbf {

namespace {

using namespace detail;

struct DbfVtab : sqlite3_vtab {
    TableState *state = nullptr;
    Registry *registry = nullptr;
};

struct DbfCursor : sqlite3_vtab_cursor {
    std::shared_ptr<TableView> view;
    std::unique_ptr<DbfScanner> scanner;
    bool listMode = false;
    std::vector<std::uint32_t> rows;
    std::size_t pos = 0;
    std::vector<char> buf; // the records of rows read in one batch
    std::vector<std::uint32_t> batch;
    std::size_t batchPos = 0;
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

// Called when a statement first names the table (an eponymous table of its own module): reads
// the header for the column names. A table that cannot be read, or that has more fields than
// SQLite takes columns, is not connected: the statement fails with the reader's reason (SQLite
// reports the message of a failed connect as the statement's error), the other tables stay
// usable, and the next statement that names the table reads its header again.
int xConnect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **err)
{
    auto *st = static_cast<TableState *>(aux);
    auto refuse = [&](const QString &why) {
        st->error = why;
        *err = sqlite3_mprintf("%s", why.toUtf8().constData());
        return SQLITE_ERROR;
    };
    if (!st->connected) {
        try {
            auto t = std::shared_ptr<DbfTable>(DbfTable::open(st->path, *st->options));
            st->declared = t->fields();
            st->knownRows = std::max<double>(1, t->recordCount());
        } catch (const DbfError &e) {
            return refuse(e.message());
        }
    }
    const int maxColumns = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    if (int(st->declared.size()) > maxColumns)
        return refuse(QStringLiteral("%1 has %2 fields; the SQL engine takes at most %3 columns in a table, so "
                                     "this table cannot be read")
                          .arg(QFileInfo(st->path).fileName())
                          .arg(qulonglong(st->declared.size()))
                          .arg(maxColumns));
    QStringList cols;
    QStringList seen;
    for (const auto &f : st->declared) {
        QString name = f.name;
        for (int k = 2; seen.contains(name, Qt::CaseInsensitive); ++k)
            name = f.name + u'_' + QString::number(k); // dBase allows two fields of one name
        seen << name;
        cols << quoteIdent(name) + u' ' + QLatin1String(declaredType(f));
    }
    const QString schema = QStringLiteral("CREATE TABLE x(") + cols.join(u',') + u')';
    if (sqlite3_declare_vtab(db, schema.toUtf8().constData()) != SQLITE_OK)
        return refuse(QStringLiteral("%1 cannot be exposed to the SQL engine: %2")
                          .arg(QFileInfo(st->path).fileName(), QString::fromUtf8(sqlite3_errmsg(db))));
    st->connected = true;
    st->error.clear();
    auto *vt = new DbfVtab;
    std::memset(static_cast<sqlite3_vtab *>(vt), 0, sizeof(sqlite3_vtab));
    vt->state = st;
    vt->registry = st->registry;
    *out = vt;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab *vt)
{
    sqlite3_free(vt->zErrMsg);
    delete static_cast<DbfVtab *>(vt);
    return SQLITE_OK;
}

// Whether the table can be read now (it could when it was connected); otherwise the statement
// fails with the reason.
bool usable(DbfVtab *vt)
{
    TableState *st = vt->state;
    if (!st->error.isEmpty() && !st->current()) {
        setError(vt, st->error);
        return false;
    }
    return true;
}

int xBestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    auto *vt = static_cast<DbfVtab *>(vtab);
    if (!usable(vt))
        return SQLITE_ERROR;
    TableState *st = vt->state;
    const double rows = st->knownRows;
    std::shared_ptr<TableView> view = st->view;
    int eqCons = -1, eqCol = -1;
    struct Range {
        int lower = -1, upper = -1;
    };
    std::map<int, Range> ranges;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0 || c.iColumn >= int(st->declared.size()))
            continue;
        const Affinity aff = affinityOf(st->declared[std::size_t(c.iColumn)]);
        if (aff == Affinity::Blob)
            continue;
        if (aff == Affinity::Text) {
            const char *coll = sqlite3_vtab_collation(info, i);
            if (coll && sqlite3_stricmp(coll, "BINARY") != 0)
                continue;
        }
        switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            if (eqCons < 0 || (view && view->tagOfField[std::size_t(c.iColumn)] >= 0)) {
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

// A cursor opens once per statement (joins filter it again for every outer row): the statement
// takes the table's view here and keeps it to its end.
int xOpen(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *vt = static_cast<DbfVtab *>(vtab);
    if (!usable(vt))
        return SQLITE_ERROR;
    TableState *st = vt->state;
    const std::int64_t now = nowMs();
    if (vt->registry)
        vt->registry->sweep(now);
    std::shared_ptr<TableView> view = st->current();
    if (!view) {
        setError(vt, st->error);
        return SQLITE_ERROR;
    }
    st->lastUse = now;
    auto *c = new DbfCursor;
    std::memset(static_cast<sqlite3_vtab_cursor *>(c), 0, sizeof(sqlite3_vtab_cursor));
    c->view = std::move(view);
    c->buf.resize(std::size_t(c->view->table->recordLength()));
    *out = c;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor *cur)
{
    delete static_cast<DbfCursor *>(cur);
    return SQLITE_OK;
}

// Moves the cursor to the next active record (list or scan). Throws DbfError.
void advance(DbfCursor *c)
{
    if (!c->listMode) {
        c->eof = !c->scanner->next();
        if (!c->eof) {
            c->rec = c->scanner->record();
            c->recno = c->scanner->recno();
        }
        return;
    }
    TableView &v = *c->view;
    const std::size_t rl = std::size_t(v.table->recordLength());
    for (;;) {
        while (c->batchPos < c->batch.size()) {
            const std::size_t i = c->batchPos++;
            const char *rec = c->buf.data() + i * rl;
            if (!v.table->isDeleted(rec, c->batch[i])) {
                c->rec = rec;
                c->recno = c->batch[i];
                c->eof = false;
                return;
            }
        }
        // the next records of the list, read in one batch of up to 64 kB
        const std::size_t most = std::max<std::size_t>(1, 65536 / rl);
        c->batch.clear();
        c->batchPos = 0;
        while (c->pos < c->rows.size() && c->batch.size() < most) {
            const std::uint32_t r = c->rows[c->pos++];
            if (r < v.count) // an index entry beyond the records of this view is left out
                c->batch.push_back(r);
        }
        if (c->batch.empty()) {
            c->eof = true;
            return;
        }
        c->buf.resize(c->batch.size() * rl);
        v.table->readRecordsAt(c->batch.data(), c->batch.size(), c->buf.data());
    }
}

// Record numbers for an equality through a CDX tag; false when the tag cannot answer (then our
// own index does). The tag gives candidates, which are checked against the records: an empty
// answer, or a candidate whose record does not carry the key the tag lists it under, means the
// tag may not match the table (the ERP is rewriting it), and our own index answers instead.
// An index the ERP is writing now is not walked at all: a walk may meet a node split half done,
// and a key that several records share would come back with some of them missing.
bool cdxRows(TableView &v, int col, sqlite3_value *a, std::vector<std::uint32_t> &out)
{
    const int tag = v.tagOfField[std::size_t(col)];
    if (tag < 0)
        return false;
    if (v.cdx->busy()) {
        v.tagOfField[std::size_t(col)] = -1; // for the rest of this view
        return false;
    }
    const CdxKeyBuilder &kb = *v.builders[std::size_t(col)];
    Key want;
    QByteArray lo, hi;
    switch (kb.kind()) {
    case CdxKeyBuilder::Kind::Character: {
        if (sqlite3_value_type(a) != SQLITE_TEXT)
            return false;
        want.kind = Key::Text;
        want.s.assign(reinterpret_cast<const char *>(sqlite3_value_text(a)), std::size_t(sqlite3_value_bytes(a)));
        bool lossy = false;
        const QByteArray bytes =
            v.table->codePage()->encode(QString::fromUtf8(want.s.data(), qsizetype(want.s.size())), &lossy);
        const int kl = v.cdx->tags()[std::size_t(tag)].keyLength;
        if (lossy || bytes.size() > kl)
            return false;
        // the reader drops trailing blanks and NULs: the records of this value are keyed by it
        // followed by any mix of the two
        lo = bytes + QByteArray(kl - bytes.size(), '\0');
        hi = bytes + QByteArray(kl - bytes.size(), ' ');
        break;
    }
    case CdxKeyBuilder::Kind::Numeric:
    case CdxKeyBuilder::Kind::Integer: {
        const int t = sqlite3_value_numeric_type(a);
        if (t != SQLITE_INTEGER && t != SQLITE_FLOAT)
            return false;
        const double d = sqlite3_value_double(a);
        if (t == SQLITE_INTEGER && double(sqlite3_value_int64(a)) != d)
            return false; // beyond the doubles of the keys
        want.kind = Key::Number;
        want.isInt = t == SQLITE_INTEGER;
        want.i = sqlite3_value_int64(a);
        want.d = d;
        lo = hi = kb.keyForNumber(d);
        if (lo.isNull())
            return false;
        break;
    }
    case CdxKeyBuilder::Kind::Date: {
        if (sqlite3_value_type(a) != SQLITE_TEXT || sqlite3_value_bytes(a) != 10)
            return false;
        want.kind = Key::Text;
        want.s.assign(reinterpret_cast<const char *>(sqlite3_value_text(a)), 10);
        const QDate d = QDate::fromString(QString::fromLatin1(want.s.data(), 10), Qt::ISODate);
        lo = hi = kb.keyForDate(d);
        if (lo.isNull())
            return false;
        break;
    }
    }
    // A tag lists each record once: more entries than the view has records means a damaged or
    // changing tag, and our own index answers (a cut-off list would lose rows).
    std::vector<std::uint32_t> candidates;
    bool tooMany = false;
    try {
        v.cdx->scan(tag, &lo, true, &hi, true, [&](const QByteArray &, std::uint32_t r) {
            candidates.push_back(r);
            tooMany = candidates.size() > v.count;
            return !tooMany;
        });
    } catch (const DbfError &) {
        v.tagOfField[std::size_t(col)] = -1; // unreadable now: set aside for this view
        return false;
    }
    if (tooMany) {
        v.tagOfField[std::size_t(col)] = -1;
        return false;
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    out.clear();
    std::vector<char> rec(std::size_t(v.table->recordLength()));
    DbfCell cell;
    for (std::uint32_t r : candidates) {
        if (r >= v.count || !v.table->readRecord(r, rec.data()))
            continue;
        const QByteArray key = kb.keyForRecord(rec.data());
        if (key < lo || key > hi) {
            v.tagOfField[std::size_t(col)] = -1; // the tag lists a record under another key
            return false;
        }
        v.table->cell(rec.data(), col, cell);
        if (compareKeys(keyFromCell(cell), want) == 0)
            out.push_back(r);
    }
    return !out.empty(); // nothing found: our own index confirms (it is built once per view)
}

// Record numbers for the plan through the connection's own index; false to scan instead.
bool memoryRows(TableView &v, int col, int flags, sqlite3_value *a, sqlite3_value *b, std::vector<std::uint32_t> &out)
{
    const Affinity aff = v.affinity[std::size_t(col)];
    Key lo, hi;
    sqlite3_value *lov = (flags & kEq) ? a : (flags & kLower) ? a : nullptr;
    sqlite3_value *hiv = (flags & kEq) ? a : (flags & kUpper) ? ((flags & kLower) ? b : a) : nullptr;
    if ((lov && sqlite3_value_type(lov) == SQLITE_NULL) || (hiv && sqlite3_value_type(hiv) == SQLITE_NULL)) {
        out.clear(); // a comparison with NULL is never true
        return true;
    }
    auto isNumber = [](sqlite3_value *x) {
        return x && (sqlite3_value_type(x) == SQLITE_INTEGER || sqlite3_value_type(x) == SQLITE_FLOAT);
    };
    out.clear();
    if (aff == Affinity::Text && (isNumber(lov) || isNumber(hiv))) {
        // A number against a text column compares as text when the number has no affinity
        // (a literal, a parameter) and as numbers when it comes from a numeric column or cast.
        // Equality takes the rows of both readings (SQLite keeps the right ones); ranges scan.
        if (!(flags & kEq))
            return false;
        Key text;
        if (!argumentKey(a, Affinity::Text, text))
            return false;
        const double d = sqlite3_value_double(a);
        const MemoryIndex &idx = v.memoryIndex(col);
        auto less = [](const MemoryIndex::Entry &e, const Key &k) { return compareKeys(e.key, k) < 0; };
        auto greater = [](const Key &k, const MemoryIndex::Entry &e) { return compareKeys(k, e.key) < 0; };
        for (auto it = std::lower_bound(idx.entries.begin(), idx.entries.end(), text, less);
             it != idx.entries.end() && compareKeys(it->key, text) == 0; ++it)
            out.push_back(it->recno);
        const MemoryIndex &num = v.numericIndex(col);
        const double slack = std::abs(d) * 1e-12;
        Key nlo, nhi;
        nlo.kind = nhi.kind = Key::Number;
        nlo.d = d - slack;
        nhi.d = d + slack;
        auto first = std::lower_bound(num.entries.begin(), num.entries.end(), nlo, less);
        auto last = std::upper_bound(first, num.entries.end(), nhi, greater);
        for (auto it = first; it < last; ++it)
            out.push_back(it->recno);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
    if ((lov && !argumentKey(lov, aff, lo)) || (hiv && !argumentKey(hiv, aff, hi)))
        return false;
    const MemoryIndex &idx = v.memoryIndex(col);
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
    for (auto it = first; it < last; ++it)
        out.push_back(it->recno);
    std::sort(out.begin(), out.end());
    return true;
}

int xFilter(sqlite3_vtab_cursor *cur, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *c = static_cast<DbfCursor *>(cur);
    TableView &v = *c->view;
    try {
        const int flags = idxNum & 0xFF;
        const int col = idxNum >> 8;
        c->listMode = false;
        c->scanner.reset();
        if (flags && argc >= 1 && col < int(v.table->fields().size())) {
            sqlite3_value *a = argv[0];
            sqlite3_value *b = argc > 1 ? argv[1] : nullptr;
            if (((flags & kEq) && cdxRows(v, col, a, c->rows)) || memoryRows(v, col, flags, a, b, c->rows)) {
                c->listMode = true;
                c->pos = 0;
                c->batch.clear();
                c->batchPos = 0;
            }
        }
        if (!c->listMode)
            c->scanner = std::make_unique<DbfScanner>(*v.table, 0, v.count);
        advance(c);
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
        advance(c);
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
    try {
        c->view->table->cell(c->rec, col, c->cell);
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
        sqlite3_result_double(ctx, v.d); // SQLite turns NaN into NULL, and so does keyFromCell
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
    m.xCreate = nullptr; // eponymous only: each table is the module of its own name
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

// The module that owns the folder's registry; it is no table.
int refuseConnect(sqlite3 *, void *, int, const char *const *, sqlite3_vtab **, char **err)
{
    *err = sqlite3_mprintf("not a table");
    return SQLITE_ERROR;
}

sqlite3_module makeRegistryModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.iVersion = 1;
    m.xConnect = refuseConnect;
    return m;
}

const sqlite3_module kRegistryModule = makeRegistryModule();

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

bool attachDbfFolder(sqlite3 *db, const QString &folder, QStringList *tables, QString *error,
                     const DbfOpenOptions &options)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        if (error)
            *error = QStringLiteral("the ERP data folder \"%1\" does not exist").arg(folder);
        return false;
    }
    auto *reg = new Registry;
    reg->options = options;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // the folder's files by their name in any case, so that each table's index is found here
    // rather than by listing the folder again for each table
    QHash<QString, QString> byFoldedName;
    for (const QString &f : files)
        byFoldedName.insert(f.toCaseFolded(), f);
    QStringList names;
    QSet<QString> foldedNames;
    for (const QString &f : files) {
        if (!f.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) || f.size() <= 4)
            continue;
        const QString name = f.chopped(4);
        const QString folded = name.toCaseFolded();
        if (foldedNames.contains(folded))
            continue; // two files whose names differ only in case: the first one wins
        foldedNames.insert(folded);
        names << name;
        auto st = std::make_unique<TableState>();
        st->registry = reg;
        st->name = name;
        st->path = dir.absoluteFilePath(f);
        st->options = &reg->options;
        const QString cdx = byFoldedName.value(folded + QStringLiteral(".cdx"));
        st->cdxPath = cdx.isEmpty() ? QString() : dir.absoluteFilePath(cdx);
        st->cdxLooked = true;
        reg->tables.push_back(std::move(st));
    }
    // The registry lives as long as the connection: it goes with this module, which nothing uses.
    int rc = sqlite3_create_module_v2(db, "kavim_dbf_folder", &kRegistryModule, reg,
                                      [](void *p) { delete static_cast<Registry *>(p); });
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot register the dBase module: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }
    sqlite3_create_function_v2(db, "truncate", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, truncateFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "truncate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, truncateFunction,
                               nullptr, nullptr, nullptr);
    // Every table is an eponymous table of a module of its own name: nothing is read until a
    // statement names it (then its header), and its files are mapped when a statement reads it.
    for (const auto &st : reg->tables) {
        rc = sqlite3_create_module_v2(db, st->name.toUtf8().constData(), &kModule, st.get(), nullptr);
        if (rc != SQLITE_OK) {
            if (error)
                *error =
                    QStringLiteral("cannot expose table %1: %2").arg(st->name, QString::fromUtf8(sqlite3_errmsg(db)));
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

bool DbfConnection::open(const QString &folder, const DbfOpenOptions &options)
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
                attachDbfFolder(handle, folder, &tables_, &lastError_, options);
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
