// The expression parser: template expressions and texts with [expressions] into trees.

#include "ExpressionNodes.h"

namespace kavim::report {

namespace {

using namespace exprnodes;

// Recursive descent over s, with p as the current index. Precedence from lowest: or, and, not, one
// comparison, + and -, then * / mod div, unary sign and primary. Binary levels fold left, so 10 -
// 3 - 2 gives 5. s is held by reference, so the string must outlive the Parser.
class Parser {
public:
    explicit Parser(const QString &t) : s(t) {}

    // The whole input must be consumed; leftover text is reported with up to 12 characters from
    // where parsing stopped.
    ExprPtr parseAll()
    {
        ExprPtr e = parseOr();
        skipWs();
        if (p < s.size())
            fail(QStringLiteral("texto inesperado '%1'").arg(s.mid(p, 12)));
        return e;
    }

private:
    const QString &s;
    int p = 0;

    [[noreturn]] void fail(const QString &what) const
    {
        // The position in the message counts from 1.
        throw ExpressionError(QStringLiteral("Expressão inválida \"%1\" (posição %2): %3").arg(s).arg(p + 1).arg(what));
    }
    void skipWs()
    {
        while (p < s.size() && s.at(p).isSpace())
            ++p;
    }
    bool peekChar(QChar c)
    {
        skipWs();
        return p < s.size() && s.at(p) == c;
    }
    static bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
    // Matches a keyword (not followed by an identifier character).
    bool keyword(const char *kw)
    {
        // Matching ignores case, and a match must not run into an identifier character, so "order"
        // does not match "or". Blanks before are consumed even when nothing matches.
        skipWs();
        const int n = static_cast<int>(qstrlen(kw));
        if (p + n > s.size())
            return false;
        if (QStringView(s).mid(p, n).compare(QLatin1String(kw), Qt::CaseInsensitive) != 0)
            return false;
        if (p + n < s.size() && identPart(s.at(p + n)))
            return false;
        p += n;
        return true;
    }
    // A letter or underscore followed by letters, digits or underscores, plus at most one trailing
    // '#', so "Page#" is one name.
    QString identifier()
    {
        skipWs();
        if (p >= s.size() || !identStart(s.at(p)))
            fail(QStringLiteral("nome esperado"));
        const int b = p;
        while (p < s.size() && identPart(s.at(p)))
            ++p;
        if (p < s.size() && s.at(p) == u'#')
            ++p;
        return s.mid(b, p - b);
    }
    ExprPtr binary(Op op, ExprPtr l, ExprPtr r)
    {
        auto b = std::make_shared<Binary>();
        b->op = op;
        b->l = std::move(l);
        b->r = std::move(r);
        return b;
    }
    ExprPtr parseOr()
    {
        ExprPtr e = parseAnd();
        while (keyword("or"))
            e = binary(Op::Or, e, parseAnd());
        return e;
    }
    ExprPtr parseAnd()
    {
        ExprPtr e = parseNot();
        while (keyword("and"))
            e = binary(Op::And, e, parseNot());
        return e;
    }
    ExprPtr parseNot()
    {
        if (keyword("not")) {
            auto u = std::make_shared<Unary>();
            u->e = parseNot();
            return u;
        }
        return parseComparison();
    }
    // At most one comparison per level; "a = b = c" leaves "= c" unparsed and parseAll fails.
    // Two-character operators are checked first, so "<=" is not read as "<" followed by "=".
    ExprPtr parseComparison()
    {
        ExprPtr e = parseAdditive();
        skipWs();
        if (p >= s.size())
            return e;
        Op op;
        const QChar c = s.at(p);
        const QChar n = p + 1 < s.size() ? s.at(p + 1) : QChar();
        if (c == u'=') {
            op = Op::Eq;
            p += 1;
        } else if (c == u'<' && n == u'>') {
            op = Op::Ne;
            p += 2;
        } else if (c == u'<' && n == u'=') {
            op = Op::Le;
            p += 2;
        } else if (c == u'>' && n == u'=') {
            op = Op::Ge;
            p += 2;
        } else if (c == u'<') {
            op = Op::Lt;
            p += 1;
        } else if (c == u'>') {
            op = Op::Gt;
            p += 1;
        } else
            return e;
        return binary(op, e, parseAdditive());
    }
    ExprPtr parseAdditive()
    {
        ExprPtr e = parseMultiplicative();
        for (;;) {
            skipWs();
            if (p < s.size() && s.at(p) == u'+') {
                ++p;
                e = binary(Op::Add, e, parseMultiplicative());
            } else if (p < s.size() && s.at(p) == u'-') {
                ++p;
                e = binary(Op::Sub, e, parseMultiplicative());
            } else
                return e;
        }
    }
    ExprPtr parseMultiplicative()
    {
        ExprPtr e = parseUnary();
        for (;;) {
            skipWs();
            if (p < s.size() && s.at(p) == u'*') {
                ++p;
                e = binary(Op::Mul, e, parseUnary());
            } else if (p < s.size() && s.at(p) == u'/') {
                ++p;
                e = binary(Op::Div, e, parseUnary());
            } else if (keyword("mod"))
                e = binary(Op::Mod, e, parseUnary());
            else if (keyword("div"))
                e = binary(Op::IntDiv, e, parseUnary());
            else
                return e;
        }
    }
    // Unary minus binds tighter than *, so -2*3 is (-2)*3. It recurses, so --5 is 5, and unary
    // plus is dropped.
    ExprPtr parseUnary()
    {
        skipWs();
        if (p < s.size() && s.at(p) == u'-') {
            ++p;
            auto u = std::make_shared<Unary>();
            u->negate = true;
            u->e = parseUnary();
            return u;
        }
        if (p < s.size() && s.at(p) == u'+') {
            ++p;
            return parseUnary();
        }
        return parsePrimary();
    }
    // A doubled quote inside stands for one, so 'it''s' gives it's. Reaching the end first fails.
    QString quoted(QChar q)
    {
        // s.at(p) == q
        ++p;
        QString out;
        for (;;) {
            if (p >= s.size())
                fail(QStringLiteral("aspas sem fechamento"));
            if (s.at(p) == q) {
                if (p + 1 < s.size() && s.at(p + 1) == q) {
                    out += q;
                    p += 2;
                    continue;
                }
                ++p;
                return out;
            }
            out += s.at(p++);
        }
    }
    // name, name."field", name.field
    ExprPtr reference(const QString &name)
    {
        skipWs();
        if (p < s.size() && s.at(p) == u'.') {
            ++p;
            skipWs();
            auto f = std::make_shared<FieldRef>();
            f->dataset = name;
            if (p < s.size() && s.at(p) == u'"')
                f->field = quoted(u'"');
            else
                f->field = identifier();
            return f;
        }
        const QString lower = name.toLower();
        if (lower == u"date")
            return std::make_shared<BuiltinRef>(Builtin::Date);
        if (lower == u"time")
            return std::make_shared<BuiltinRef>(Builtin::Time);
        if (lower == u"now")
            return std::make_shared<BuiltinRef>(Builtin::Now);
        if (lower == u"page" || lower == u"page#")
            return std::make_shared<BuiltinRef>(Builtin::Page);
        if (lower == u"totalpages" || lower == u"totalpages#")
            return std::make_shared<BuiltinRef>(Builtin::TotalPages);
        if (lower == u"line" || lower == u"line#")
            return std::make_shared<BuiltinRef>(Builtin::Line);
        if (lower == u"true")
            return std::make_shared<Literal>(true);
        if (lower == u"false")
            return std::make_shared<Literal>(false);
        if (lower == u"null")
            return std::make_shared<Literal>(QVariant());
        auto v = std::make_shared<VariableRef>();
        v->name = name;
        v->lower = lower;
        return v;
    }
    ExprPtr parsePrimary()
    {
        skipWs();
        if (p >= s.size())
            fail(QStringLiteral("fim inesperado"));
        const QChar c = s.at(p);
        if (c == u'(') {
            ++p;
            ExprPtr e = parseOr();
            if (!peekChar(u')'))
                fail(QStringLiteral("')' esperado"));
            ++p;
            return e;
        }
        if (c == u'\'')
            return std::make_shared<Literal>(quoted(u'\''));
        if (c == u'"') // a field written without its dataset is not allowed; treat as text
            return std::make_shared<Literal>(quoted(u'"'));
        // Digits with an optional fraction; ".5" is accepted. "5." stops before the dot, which
        // then fails as unexpected text. Integer text too large for qlonglong becomes a double.
        if (c.isDigit() || (c == u'.' && p + 1 < s.size() && s.at(p + 1).isDigit())) {
            const int b = p;
            while (p < s.size() && s.at(p).isDigit())
                ++p;
            bool isFloat = false;
            if (p < s.size() && s.at(p) == u'.' && p + 1 < s.size() && s.at(p + 1).isDigit()) {
                isFloat = true;
                ++p;
                while (p < s.size() && s.at(p).isDigit())
                    ++p;
            }
            const QString t = s.mid(b, p - b);
            if (isFloat)
                return std::make_shared<Literal>(t.toDouble());
            bool ok = false;
            const qlonglong v = t.toLongLong(&ok);
            return ok ? std::make_shared<Literal>(v) : std::make_shared<Literal>(t.toDouble());
        }
        // An angle-bracket reference such as <Page#> or <ds."field"> follows the same naming
        // rules. '<' here cannot be a comparison, since comparisons only follow an operand.
        if (c == u'<') {
            ++p;
            const QString name = identifier();
            ExprPtr e = reference(name);
            skipWs();
            if (p >= s.size() || s.at(p) != u'>')
                fail(QStringLiteral("'>' esperado"));
            ++p;
            return e;
        }
        if (c == u'[') { // a nested [expression] reads as the expression
            ++p;
            ExprPtr e = parseOr();
            if (!peekChar(u']'))
                fail(QStringLiteral("']' esperado"));
            ++p;
            return e;
        }
        // A name followed by '(' is a call; otherwise it is a reference.
        if (identStart(c)) {
            const QString name = identifier();
            if (peekChar(u'('))
                return call(name);
            return reference(name);
        }
        fail(QStringLiteral("caractere inesperado '%1'").arg(c));
    }
    // Arguments are full expressions separated by commas, and empty parentheses give none.
    // Aggregates are matched before kFunctions. An aggregate's band must parse as a plain name, so
    // a builtin such as Page or a dotted field is rejected. Its optional last argument must be a
    // literal, and its lowest bit sets countHidden, as in SUM(<d.v>, Detail, 1). Other functions
    // need their exact arity, and unknown names fail.
    ExprPtr call(const QString &name)
    {
        ++p; // (
        std::vector<ExprPtr> args;
        if (!peekChar(u')')) {
            for (;;) {
                args.push_back(parseOr());
                if (peekChar(u',')) {
                    ++p;
                    continue;
                }
                break;
            }
        }
        if (!peekChar(u')'))
            fail(QStringLiteral("')' esperado"));
        ++p;
        const QString lower = name.toLower();
        static const QHash<QString, AggregateKind> aggregates = {{QStringLiteral("count"), AggregateKind::Count},
                                                                 {QStringLiteral("sum"), AggregateKind::Sum},
                                                                 {QStringLiteral("avg"), AggregateKind::Avg},
                                                                 {QStringLiteral("min"), AggregateKind::Min},
                                                                 {QStringLiteral("max"), AggregateKind::Max}};
        if (aggregates.contains(lower)) {
            auto a = std::make_shared<AggregateExpr>();
            a->kind = aggregates.value(lower);
            // COUNT(Detail) has its band at index 0; SUM(<d.v>, Detail) has it at index 1 after
            // the summed expression.
            size_t bandArg = a->kind == AggregateKind::Count ? 0 : 1;
            if (args.size() < bandArg + 1 || args.size() > bandArg + 2)
                fail(QStringLiteral("%1 espera %2 argumentos")
                         .arg(name.toUpper())
                         .arg(bandArg == 0 ? "(banda[,1])" : "(expressão,banda[,1])"));
            auto *band = dynamic_cast<VariableRef *>(args[bandArg].get());
            if (!band)
                fail(QStringLiteral("%1: nome de banda esperado").arg(name.toUpper()));
            a->bandName = band->name;
            if (bandArg == 1)
                a->argument = std::unique_ptr<Expr>(); // replaced below
            if (args.size() == bandArg + 2) {
                auto *flag = dynamic_cast<Literal *>(args[bandArg + 1].get());
                if (!flag)
                    fail(QStringLiteral("%1: opção numérica esperada").arg(name.toUpper()));
                a->countHidden = (flag->value.toInt() & 1) != 0;
            }
            if (bandArg == 1)
                a->argument = args[0];
            return a;
        }
        for (const FnInfo &f : kFunctions) {
            if (lower == QLatin1String(f.name)) {
                if (static_cast<int>(args.size()) != f.arity)
                    fail(QStringLiteral("%1 espera %2 argumento(s)").arg(name).arg(f.arity));
                auto c = std::make_shared<Call>();
                c->fn = f.fn;
                c->args = std::move(args);
                return c;
            }
        }
        fail(QStringLiteral("função desconhecida %1").arg(name));
    }
};

} // namespace

// Any syntax error surfaces as an ExpressionError from fail.
ExprPtr parseExpression(const QString &text)
{
    Parser parser(text);
    return parser.parseAll();
}

// Splits text into literal and expression segments, and adjacent literal characters merge into one
// segment. "Total: [Sum(<d.v>, B)] units" gives the literal "Total: ", the expression Sum(<d.v>,
// B) and the literal " units". A blank [] and an unclosed [ stay as literal text.
TextTemplate parseTextTemplate(const QString &text)
{
    TextTemplate t;
    QString literal;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching ']' outside quotes, allowing nested brackets.
        int depth = 0;
        int j = i;
        QChar quote;
        // Brackets nest, and brackets inside quotes do not count. A quoted run ends only at the
        // same quote character that opened it.
        for (; j < n; ++j) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == u'\'' || d == u'"')
                quote = d;
            else if (d == u'[')
                ++depth;
            else if (d == u']' && --depth == 0)
                break;
        }
        if (j >= n) { // no closing bracket: the rest is literal text
            literal += text.mid(i);
            break;
        }
        // The source excludes the outer brackets and is kept with the segment; syntax errors in it
        // propagate from parseExpression.
        const QString source = text.mid(i + 1, j - i - 1);
        if (source.trimmed().isEmpty()) {
            literal += text.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (!literal.isEmpty()) {
            t.segments.push_back({literal, nullptr, QString()});
            literal.clear();
        }
        t.segments.push_back({QString(), parseExpression(source), source});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.segments.push_back({literal, nullptr, QString()});
    return t;
}

} // namespace kavim::report
