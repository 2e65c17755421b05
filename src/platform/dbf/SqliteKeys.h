#pragma once
// The order and affinity rules of SQLite as the dBase module applies them to the cells of a
// table: keys compared as SQLite compares values, the affinity and declared type of a field,
// a constraint's argument as SQLite compares it, and the in-memory index of one column.

#include "DbfTable.h"

#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace kavim::dbf::detail {

// Values in SQLite's order: NULL < numbers < text < blob; text by bytes (BINARY collation).

struct Key {
    enum Kind { Null = 0, Number = 1, Text = 2, Blob = 3 } kind = Null;
    bool isInt = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

int compareKeys(const Key &a, const Key &b);
Key keyFromCell(const DbfCell &c);

enum class Affinity { Text, Numeric, Blob };

Affinity affinityOf(const DbfField &f);
const char *declaredType(const DbfField &f);

// The argument of a constraint with the column's affinity applied, as SQLite compares it.
// False when the value cannot be looked up in an index of the column (then we scan).
bool argumentKey(sqlite3_value *v, Affinity aff, Key &out);

// SQLite's numeric view of a text (what numeric affinity makes of it); may accept more than
// SQLite does (it only finds candidates, which SQLite checks).
bool textAsNumber(const std::string &s, double &out);

// An index of one column built by one full scan: (value, record) pairs in SQLite's order.
struct MemoryIndex {
    struct Entry {
        Key key;
        std::uint32_t recno;
    };
    std::vector<Entry> entries;
};

} // namespace kavim::dbf::detail
