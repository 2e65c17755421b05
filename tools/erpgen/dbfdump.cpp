// dbfdump: prints a dBase table as CSV (UTF-8), one line per active record, for checking files
// by hand and for comparing with other tools.  Usage: dbfdump FILE.dbf [--header]
#include "platform/dbf/DbfTable.h"

#include <cstdio>
#include <string>

using namespace kavim::dbf;

// Writes one CSV field, quoting it only when it holds a comma, a double quote, CR or LF, and
// doubling each inner quote, so a"b is written as "a""b".
static void putCsv(const std::string &s)
{
    bool quote = s.find_first_of(",\"\n\r") != std::string::npos;
    if (!quote) {
        std::fwrite(s.data(), 1, s.size(), stdout);
        return;
    }
    std::putchar('"');
    for (char c : s) {
        if (c == '"')
            std::putchar('"');
        std::putchar(c);
    }
    std::putchar('"');
}

int main(int argc, char **argv)
{
    // Without a file name, prints the usage and exits with code 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: dbfdump FILE.dbf [--header]\n");
        return 2;
    }
    try {
        auto t = DbfTable::open(QString::fromLocal8Bit(argv[1]));
        const auto &fields = t->fields();
        // Any second argument, not only --header, prints the version, record count, code page and
        // field list before the rows.
        if (argc > 2) {
            std::printf("version 0x%02x, %u records, code page %s\n", t->version(), t->recordCount(),
                        t->codePage()->name().toUtf8().constData());
            for (const auto &f : fields)
                std::printf("  %s %c%d.%d flags %02x\n", f.name.toUtf8().constData(), f.type, f.length, f.decimals,
                            f.flags);
        }
        DbfScanner scan(*t);
        DbfCell c;
        while (scan.next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    std::putchar(',');
                // Fills c with the field's value for the current record; the cell's kind decides
                // how it is printed.
                t->cell(scan.record(), int(i), c);
                switch (c.kind) {
                // A null value prints nothing, leaving the field empty between its commas.
                case DbfCell::Null:
                    break;
                case DbfCell::Integer:
                    std::printf("%lld", static_cast<long long>(c.i));
                    break;
                case DbfCell::Real:
                    // Real numbers use up to ten significant digits, so a stored 12.50 prints as
                    // 12.5.
                    std::printf("%.10g", c.d);
                    break;
                case DbfCell::Text:
                    putCsv(c.s);
                    break;
                case DbfCell::Blob:
                    // Binary contents are not printed, only their size in bytes.
                    std::printf("<%zu bytes>", c.s.size());
                    break;
                }
            }
            std::putchar('\n');
        }
    } catch (const DbfError &e) {
        // Errors from the DBF library go to stderr, and the exit code is 1.
        std::fprintf(stderr, "dbfdump: %s\n", e.what());
        return 1;
    }
    return 0;
}
