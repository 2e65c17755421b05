#include "SqliteKeys.h"

#include <QByteArray>
#include <cmath>
#include <cstring>

namespace kavim::dbf::detail {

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
        if (std::isnan(c.d))
            break; // SQLite stores NaN as NULL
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

// SQLite's numeric view of a text (what numeric affinity makes of it): leading and trailing
// white space, a sign, digits with an optional point, an optional exponent. Used only to find
// candidates (SQLite checks every row it gets), so it may accept more than SQLite does.
bool textAsNumber(const std::string &s, double &out)
{
    std::size_t b = 0, e = s.size();
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    std::size_t i = b;
    if (i < e && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool digits = false;
    while (i < e && s[i] >= '0' && s[i] <= '9')
        ++i, digits = true;
    if (i < e && s[i] == '.') {
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9')
            ++i, digits = true;
    }
    if (!digits)
        return false;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-'))
            ++i;
        bool exp = false;
        while (i < e && s[i] >= '0' && s[i] <= '9')
            ++i, exp = true;
        if (!exp)
            return false;
    }
    if (i != e)
        return false;
    bool ok = false;
    out = QByteArray(s.data() + b, qsizetype(e - b)).toDouble(&ok);
    return ok || std::isinf(out);
}

} // namespace kavim::dbf::detail
