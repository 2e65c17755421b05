/*
 * Rewrites a statement in the ERP's SQL dialect into one SQLite accepts. split() cuts the text
 * into code and into string literals, quoted identifiers and comments, so the rewrites touch only
 * code. In code, sql_ casts become SQLite type names, the first "into #name" is removed and turned
 * into a leading create temp table, and #names are quoted. Single-quoted literals of the form
 * 'nn/nn/nnnn' are reordered, and a trailing semicolon is dropped.
 */
#include "SqlDialect.h"

#include <QRegularExpression>

namespace kavim::dbf {

namespace {

// Splits the text into code and non-code (string literals, quoted identifiers, comments).
struct Piece {
    QString text;
    bool code;
};

QList<Piece> split(const QString &sql)
{
    QList<Piece> out;
    QString code;
    int i = 0;
    const int n = int(sql.size());
    auto flush = [&] {
        if (!code.isEmpty())
            out.push_back({code, true});
        code.clear();
    };
    while (i < n) {
        const QChar c = sql[i];
        // A doubled quote ('' or "") stays inside its literal, while brackets have no escape; an
        // unclosed quote or bracket runs to the end of the text.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            flush();
            out.push_back({sql.mid(i, j - i + 1), false});
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment ends before its newline, and the newline stays in the code.
            int j = int(sql.indexOf(u'\n', i));
            if (j < 0)
                j = n;
            flush();
            out.push_back({sql.mid(i, j - i), false});
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            flush();
            out.push_back({sql.mid(i, j - i), false});
            i = j;
        } else {
            code.append(c);
            ++i;
        }
    }
    flush();
    return out;
}

} // namespace

QString translateErpSql(const QString &sqlIn)
{
    QList<Piece> pieces = split(sqlIn);

    static const QRegularExpression kCast(
        QStringLiteral(
            "\\bas\\s+sql_(varchar|char|longvarchar|wvarchar|wchar|integer|numeric|double|float|date|timestamp)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kInto(QStringLiteral("\\binto\\s+(#\\w+)\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kHash(QStringLiteral("(?<![\\w\"])(#\\w+)"));
    static const QRegularExpression kDate(QStringLiteral("^'(\\d{2})/(\\d{2})/(\\d{4})'$"));

    QString into;
    for (Piece &p : pieces) {
        if (!p.code) {
            auto m = kDate.match(p.text);
            // The captures are put back in reverse order: '12/34/5678' becomes '5678-34-12'.
            if (m.hasMatch())
                p.text = QStringLiteral("'%1-%2-%3'").arg(m.captured(3), m.captured(2), m.captured(1));
            continue;
        }
        // sql_integer and sql_numeric end as plain integer and numeric. The replacements below
        // also map any "as varchar", "as double" and the like already present in code.
        p.text.replace(kCast, QStringLiteral("as \\1"));
        // sql_ types to SQLite type names
        p.text.replace(QRegularExpression(QStringLiteral("\\bas\\s+(varchar|char|longvarchar|wvarchar|wchar)\\b"),
                                          QRegularExpression::CaseInsensitiveOption),
                       QStringLiteral("as text"));
        p.text.replace(
            QRegularExpression(QStringLiteral("\\bas\\s+(double|float)\\b"), QRegularExpression::CaseInsensitiveOption),
            QStringLiteral("as real"));
        p.text.replace(QRegularExpression(QStringLiteral("\\bas\\s+(date|timestamp)\\b"),
                                          QRegularExpression::CaseInsensitiveOption),
                       QStringLiteral("as text"));
        // Only the first into is taken, and its trailing \s* also removes the space after the
        // name: "select a into #t from x" becomes "select a from x".
        if (into.isEmpty()) {
            auto m = kInto.match(p.text);
            if (m.hasMatch()) {
                into = m.captured(1);
                p.text.remove(m.capturedStart(), m.capturedLength());
            }
        }
        // The lookbehind leaves a # that follows a word character or a double quote alone: #t
        // becomes "#t", while a#b is untouched.
        p.text.replace(kHash, QStringLiteral("\"\\1\""));
    }
    QString out;
    for (const Piece &p : pieces)
        out += p.text;
    if (!into.isEmpty()) {
        // the statement starts with its select: put the create in front of it
        static const QRegularExpression kSelect(QStringLiteral("^(\\s*)select\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        auto m = kSelect.match(out);
        // The create goes after any blanks in front of select, so " select a from x" becomes "
        // create temp table "#t" as select a from x". Without a leading select it is put at the
        // very start.
        const QString create = QStringLiteral("create temp table \"%1\" as ").arg(into);
        if (m.hasMatch())
            out.insert(m.capturedEnd(1), create);
        else
            out.prepend(create);
    }
    static const QRegularExpression kTrailingSemicolon(QStringLiteral(";\\s*$"));
    // This runs on the joined text, so a semicolon followed by a trailing comment stays.
    out.remove(kTrailingSemicolon);
    return out;
}

} // namespace kavim::dbf
