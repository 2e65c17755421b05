// Display formats (Brazilian settings whatever the machine's locale) and expressions.

#include "platform/report/Expression.h"
#include "platform/report/Format.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

using namespace kavim::report;

namespace {

// One row of the format table: a value, a format, a decimal separator (a null QChar keeps the
// default comma) and the text expected.
struct FormatCase {
    QVariant value;
    const char *format;
    QChar decimal;
    const char *expected;
};

TEST(DisplayFormat, BrazilianNumbersDatesAndTimes)
{
    // The default locale is set to US English so that a result using the process locale would show
    // as a dot or a comma in the wrong place.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // the machine's locale must not matter
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    // With "%2.2f" the sign of -0,001 is lost because it rounds to zero, "%g" drops trailing
    // zeros, and "mmmm" gives the month's name. A null QVariant formats as an empty string.
    const FormatCase cases[] = {
        {1234.5, "%2.2f", QChar(), "1234,50"},
        {1234.5, "%2.2n", QChar(), "1.234,50"},
        {1234567.891, "%2.2n", QChar(), "1.234.567,89"},
        {-1234.5, "%2.2n", QChar(), "-1.234,50"},
        {-0.001, "%2.2f", QChar(), "0,00"},
        {1234.5, "%2.2m", QChar(), "R$ 1.234,50"},
        {-12.0, "%2.2m", QChar(), "-R$ 12,00"},
        {3.14159265, "%2.5f", QChar(), "3,14159"},
        {2.5, "%g", QChar(), "2,5"},
        {7.0, "%g", QChar(), "7"},
        {1234.5, "%2.2f", QChar(u'.'), "1234.50"},
        {QVariant(qlonglong(42)), "%2.2n", QChar(), "42,00"},
        {QStringLiteral("12,5"), "%2.2f", QChar(), "12,50"}, // a numeric text still formats
        {QStringLiteral("abc"), "%2.2f", QChar(), "abc"},    // text that is no number prints as it is
        {when, "hh:mm:ss", QChar(), "14:07:09"},
        {when, "hh:mm", QChar(), "14:07"},
        {when.date(), "dd-mm-yyyy", QChar(), "05-03-2024"},
        {when.date(), " dd \"de\" mmmm \"de\" yyyy", QChar(), " 05 de março de 2024"},
        {QTime(8, 5, 0), "hh:mm", QChar(), "08:05"},
        {QVariant(), "%2.2n", QChar(), ""},
        // decimals rounded half away from zero from the decimal the value stands for: the
        // binary values of 19,77 × 23,5 = 464,595 and of 2,675 lie just below the half
        {19.77 * 23.5, "%2.2n", QChar(), "464,60"},
        {2.675, "%2.2f", QChar(), "2,68"},
        {-1.005, "%2.2m", QChar(), "-R$ 1,01"},
        {999.995, "%2.2n", QChar(), "1.000,00"},
        {0.1 + 0.2, "%2.5f", QChar(), "0,30000"},
    };
    // EXPECT_EQ does not stop the loop on failure, so every case is reported and the locale reset
    // below is still reached.
    for (const FormatCase &c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.format), c.decimal), QString::fromUtf8(c.expected))
            << c.format << " of " << c.value.toString().toStdString();
    // The default locale is reset so that later tests in the same process do not inherit US
    // English.
    QLocale::setDefault(QLocale::c());
}

TEST(DisplayFormat, DefaultTexts)
{
    // A null value gives an empty text.
    EXPECT_EQ(defaultText(QVariant()), QString());
    EXPECT_EQ(defaultText(qlonglong(120)), QStringLiteral("120"));
    // Doubles use the decimal comma.
    EXPECT_EQ(defaultText(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(defaultText(QDate(2024, 1, 31)), QStringLiteral("31/01/2024"));
    // A date-time at midnight prints as a date only.
    EXPECT_EQ(defaultText(QDateTime(QDate(2024, 1, 31), QTime(0, 0))), QStringLiteral("31/01/2024"));
}

// A test context: variables come from a hash keyed by lowercase name, Line comes from a field that
// tests can change, Page is fixed at 3, and fields and aggregates are null.
class MapContext : public EvalContext {
public:
    QHash<QString, QVariant> vars;
    int line = 1;
    QVariant fieldValue(int, int) override { return QVariant(); }
    // The parser hands over the name already in lowercase, so the keys in vars must be lowercase.
    QVariant variableValue(const QString &lower) override { return vars.value(lower); }
    QVariant builtinValue(Builtin b) override
    {
        if (b == Builtin::Line)
            return line;
        if (b == Builtin::Page)
            return 3;
        return QVariant();
    }
    QVariant aggregateValue(int) override { return QVariant(); }
};

QVariant eval(const QString &text, MapContext &ctx)
{
    // parseExpression throws ExpressionError on bad text. The parsed tree is evaluated against ctx
    // right away.
    return parseExpression(text)->eval(ctx);
}

TEST(Expressions, OperatorsFunctionsAndLiterals)
{
    MapContext ctx;
    // qtde is a qlonglong, so integer operations on it are expected to give qlonglong results.
    ctx.vars.insert(QStringLiteral("qtde"), qlonglong(7));
    ctx.vars.insert(QStringLiteral("preco"), 2.5);
    ctx.vars.insert(QStringLiteral("descr"), QStringLiteral("  Pneu  "));
    ctx.vars.insert(QStringLiteral("nulo"), QVariant());
    const struct {
        // Both expected type and value matter: integer operations give qlonglong, '/' gives a
        // double, and Page# gives the int that builtinValue returns.
        const char *expr;
        QVariant expected;
    } cases[] = {
        {"1 + 2 * 3", qlonglong(7)},
        {"(1 + 2) * 3", qlonglong(9)},
        {"<qtde> * <preco>", 17.5},
        {"qtde mod 4", qlonglong(3)},
        {"qtde div 2", qlonglong(3)},
        {"7 / 2", 3.5},
        {"-qtde + 1", qlonglong(-6)},
        {"<line> mod 2 = 0", false},
        {"<line>mod 2=1", true},
        {"qtde >= 7 and not (preco > 3)", true},
        {"qtde < 5 or preco <> 2.5", false},
        {"'abc' < 'abd'", true},
        {"trim(<descr>)", QStringLiteral("Pneu")},
        {"Trim(descr) + '!'", QStringLiteral("Pneu!")},
        {"IntToStr(qtde) + ' pneus'", QStringLiteral("7 pneus")},
        {"FloatToStr(preco)", QStringLiteral("2,5")},
        {"'D''Avila'", QStringLiteral("D'Avila")},
        {"nulo + 1", qlonglong(1)},
        {"'[' + 'x' + ']'", QStringLiteral("[x]")},
        {"IIF(qtde > 5, 'muitos', 'poucos')", QStringLiteral("muitos")},
        {"Page#", 3},
    };
    // With line = 1, "1 mod 2" is 1. So "<line> mod 2 = 0" is false, and the compact spelling
    // "<line>mod 2=1" is true.
    for (const auto &c : cases) {
        // "nulo + 1" shows that a null variable counts as zero in addition.
        const QVariant v = eval(QString::fromUtf8(c.expr), ctx);
        EXPECT_EQ(v, c.expected) << c.expr << " gave " << v.toString().toStdString();
    }
    // On the second line the zebra condition becomes true, as it does for the second row of a
    // listing.
    ctx.line = 2;
    EXPECT_TRUE(isTrue(eval(QStringLiteral("<line> mod 2 = 0"), ctx)));
}

TEST(Expressions, ErrorsNameTheExpression)
{
    // Each text is incomplete, unterminated, calls an unknown function, or gives an aggregate the
    // wrong arguments. Each must throw at parse time.
    for (const char *bad : {"1 +", "trim(", "'open", "Foo(1)", "COUNT()", "SUM(1)", "(1"}) {
        try {
            parseExpression(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const ExpressionError &e) {
            // The message must quote the expression so that a bad template can be found.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(bad))) << e.message().toStdString();
        }
    }
}

TEST(Expressions, TextTemplatesSplitLiteralsAndExpressions)
{
    // Segments alternate literal and expression: "Página: ", Page#, "/", TotalPages#, " - ", the
    // quoted field, and the trailing " [ ]". That makes 7 segments.
    const TextTemplate t = parseTextTemplate(QStringLiteral("Página: [Page#]/[TotalPages#] - [Dados.\"X]\"] [ ]"));
    ASSERT_EQ(t.segments.size(), 7u);
    // A bracket pair holding only a space is kept as literal text, not parsed.
    EXPECT_EQ(t.segments[6].literal, QStringLiteral(" [ ]"));
    EXPECT_EQ(t.segments[0].literal, QStringLiteral("Página: "));
    EXPECT_EQ(t.segments[1].source, QStringLiteral("Page#"));
    EXPECT_EQ(t.segments[3].source, QStringLiteral("TotalPages#"));
    // A ']' inside a quoted field name does not close the bracket.
    EXPECT_EQ(t.segments[5].source, QStringLiteral("Dados.\"X]\""));
    // singleExpression is true only when the whole text is one bracketed expression with no
    // literal around it.
    EXPECT_TRUE(parseTextTemplate(QStringLiteral("[Dados.\"COD\"]")).singleExpression());
    EXPECT_FALSE(parseTextTemplate(QStringLiteral("Cod: [Dados.\"COD\"]")).singleExpression());
    // An unclosed bracket is literal text.
    EXPECT_EQ(parseTextTemplate(QStringLiteral("a [b")).segments[0].literal, QStringLiteral("a [b"));
}

} // namespace
