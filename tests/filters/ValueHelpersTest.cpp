/*
 * Checks the plain value helpers: trimming, SQL quoting, right alignment and zero padding, month
 * bounds, date reordering for SQL, the discount expression, and loading combo boxes from a query
 * and reading codes back. Each test calls the helpers directly with literal inputs. Only the combo
 * test needs a database, an in-memory SQLite connection under its own name that is removed at the
 * end.
 */
#include "TestSupport.h"
#include "framework/helpers/ValueHelpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kavim;

// trim drops characters with codes up to 32 at both ends, control characters included, but keeps
// 160. isBlankText is true when nothing else remains.
TEST(ValueHelpers, TrimRemovesEveryCharacterUpTo32)
{
    EXPECT_EQ(trim(QStringLiteral(" \t\r\n 12 a\x01 ")), QStringLiteral("12 a"));
    EXPECT_EQ(trim(QStringLiteral("\x1f\x05")), QString());
    EXPECT_EQ(trim(QString::fromUtf8("\u00a0x\u00a0")), QString::fromUtf8("\u00a0x\u00a0")); // 160 is no blank
    EXPECT_TRUE(isBlankText(QStringLiteral(" \t")));
    EXPECT_FALSE(isBlankText(QStringLiteral(" 0")));
}

// quotedSQL wraps the text in single quotes and doubles each inner quote, so an empty text gives
// two quotes.
TEST(ValueHelpers, QuotedSqlDoublesInnerQuotes)
{
    EXPECT_EQ(quotedSQL(QString()), QStringLiteral("''"));
    EXPECT_EQ(quotedSQL(QStringLiteral("D'Ávila")), QString::fromUtf8("'D''Ávila'"));
    EXPECT_EQ(quotedSQL(QStringLiteral("' or 1=1 --")), QStringLiteral("''' or 1=1 --'"));
}

// Zero or negative widths give an empty text. zerosEsquerda never cuts, so 123 in width 2 stays
// "123", and the zeros go before a minus sign, as in "00-5".
TEST(ValueHelpers, AlignmentAndPadding)
{
    struct Case {
        QString text;
        int width;
        QString expected;
    };
    const Case aligned[] = {
        {"12", 5, "   12"}, {"1234567", 5, "12345"},
        {" 12 ", 5, " 12"}, // blanks at the ends make it shorter than the width
        {"", 3, "   "},     {"abc", 0, ""},
        {"abc", -2, ""},
    };
    for (const Case &c : aligned)
        EXPECT_EQ(alinhaDireita(c.text, c.width), c.expected) << c.text.toStdString() << " w" << c.width;

    EXPECT_EQ(repeteCaractere('x', 3), QStringLiteral("xxx"));
    EXPECT_EQ(repeteCaractere('x', -1), QString());

    struct Num {
        int width;
        int decimals;
        double value;
        QString expected;
    };
    const Num padded[] = {
        {7, 0, 1234, "0001234"},  {5, 2, 3.5, "03.50"}, {3, 0, 7, "007"},    {2, 0, 123, "123"},
        {10, 0, 5, "0000000005"}, {4, 0, -5, "00-5"},   {0, 1, 2.26, "2.3"}, {6, 2, 1234567.891, "1234567.89"},
    };
    for (const Num &n : padded)
        EXPECT_EQ(zerosEsquerda(n.width, n.decimals, n.value), n.expected) << n.value;
}

// The cases include leap February 2012, and an invalid date gives an invalid last day.
TEST(ValueHelpers, MonthBounds)
{
    struct Case {
        QDate day;
        QDate first;
        QDate last;
    };
    const Case cases[] = {
        {{2012, 2, 1}, {2012, 2, 1}, {2012, 2, 29}},  {{2012, 2, 17}, {2012, 2, 1}, {2012, 2, 29}},
        {{2013, 2, 28}, {2013, 2, 1}, {2013, 2, 28}}, {{2013, 12, 15}, {2013, 12, 1}, {2013, 12, 31}},
        {{2014, 1, 31}, {2014, 1, 1}, {2014, 1, 31}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(primeiroDiaMes(c.day), c.first) << c.day.toString().toStdString();
        EXPECT_EQ(ultimoDiaMes(c.day), c.last) << c.day.toString().toStdString();
    }
    EXPECT_FALSE(ultimoDiaMes(QDate()).isValid());
}

// Characters move by position without checks, and inner quotes are doubled like quotedSQL does.
TEST(ValueHelpers, DataSqlSwapsDayAndMonthByPosition)
{
    EXPECT_EQ(dataSQL("05/03/2013"), QStringLiteral("'03/05/2013'"));
    EXPECT_EQ(dataSQL("5/3/2013"), QStringLiteral("'/2/5//13'")); // unchecked: characters by position
    EXPECT_EQ(dataSQL("x'y"), QStringLiteral("'/x''/'"));
}

// Each column gets the alias and a dot, and empty aliases leave bare column names.
TEST(ValueHelpers, DiscountExpression)
{
    EXPECT_EQ(expressaoDesconto("p", "ser"),
              QStringLiteral(" (ser.VR_DESC / (ser.VR_DESC+ser.VRTOTAL_NF) )* (p.vrreca_fic+  p.VRM1_FIC*p.QTDM1_FIC "
                             "+ p.VRM2_FIC*p.QTDM2_FIC + p.VRM3_FIC*p.QTDM3_FIC + p.VRM4_FIC*p.QTDM4_FIC "
                             "+ p.VRM5_FIC*p.QTDM5_FIC + p.VRM6_FIC*p.QTDM6_FIC  ) "));
    EXPECT_TRUE(
        expressaoDesconto("", "").startsWith(" (VR_DESC / (VR_DESC+VRTOTAL_NF) )* (vrreca_fic+  VRM1_FIC*QTDM1_FIC "));
}

TEST(ValueHelpers, ComboLoadingAndCodes)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "combo");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    {
        QSqlQuery setup(db);
        ASSERT_TRUE(setup.exec("create table t (cod integer, nome text)"));
        ASSERT_TRUE(setup.exec("insert into t values (12, 'Borracha'), (7, 'Pre-moldado')"));

        QComboBox combo;
        combo.addItem("Todos");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select cod, nome from t order by cod desc"));
        EXPECT_TRUE(carregaCombo(&combo, "cod", "nome", q));
        EXPECT_FALSE(q.isActive());
        ASSERT_EQ(combo.count(), 3);
        EXPECT_EQ(combo.itemText(1), QStringLiteral("12 - Borracha"));
        EXPECT_EQ(combo.currentIndex(), 0);

        QComboBox codesOnly;
        QSqlQuery q2(db);
        q2.prepare("select cod from t order by cod");
        EXPECT_TRUE(carregaCombo(&codesOnly, "COD", QString(), q2));
        EXPECT_EQ(codesOnly.itemText(0), QStringLiteral("7"));
        EXPECT_EQ(codesOnly.count(), 2);

        QComboBox broken;
        QSqlQuery q3(db);
        ASSERT_TRUE(q3.exec("select cod from t"));
        EXPECT_FALSE(carregaCombo(&broken, "cod", "missing", q3));
        EXPECT_FALSE(q3.isActive());
        EXPECT_EQ(broken.count(), 0);

        combo.setCurrentIndex(1);
        EXPECT_EQ(codigoCombo(&combo), QStringLiteral("12"));
        EXPECT_EQ(codigoCombo(QStringLiteral("Todos")), QStringLiteral("0"));
        EXPECT_EQ(codigoCombo(QStringLiteral("7 - Pre-moldado")), QStringLiteral("7")); // first hyphen
        EXPECT_EQ(codigoCombo(QStringLiteral("-x")), QString());
    }
    // The connection is closed and the last handle dropped before removeDatabase, or Qt reports
    // the connection as still in use.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("combo");
}
