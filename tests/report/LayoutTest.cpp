// Preparation: pages, bands, groups, aggregates, columns, formats and scripts, checked on
// the prepared report's positioned texts.

#include "ReportFixtures.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

using namespace kavim::report;
using namespace kavim::test;

namespace {

// A page header with the company variable and "page of total", and a data band whose Valor hides
// zeros and uses thousands.
const char *kTitleAndData = R"(
  {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 30,
   "objects": [{"type": "text", "name": "Titulo", "rect": [0, 0, 300, 20], "text": "Empresa: [empresa]"},
               {"type": "text", "name": "Pagina", "rect": [400, 0, 200, 20], "text": "Página: [Page#]/[TotalPages#]"}]},
  {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
   "objects": [{"type": "text", "name": "Cod", "rect": [0, 0, 60, 20], "field": "Dados.\"COD\""},
               {"type": "text", "name": "Valor", "rect": [100, 0, 100, 20], "field": "Dados.\"VALOR\"",
                "format": "%2.2n", "hideZeros": true, "align": "right"}]})";

// COD i, VALOR 0 for each multiple of 3 and otherwise i × 1000,5, and GRP "G" + (i - 1) / 3. So
// rows 1-3 are G0 and rows 4-6 are G1.
std::unique_ptr<ClientDataset> numbered(int n)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({i, i % 3 == 0 ? 0.0 : i * 1000.5, QStringLiteral("G%1").arg((i - 1) / 3)});
    return makeDataset({QStringLiteral("COD:int"), QStringLiteral("VALOR:double"), QStringLiteral("GRP:text")}, rows);
}

TEST(Layout, HiddenFirstLayoutPrintsOnlyTheSecond)
{
    const QByteArray json = R"({"report": "frxTeste", "datasets": ["Dados"], "pages": [
      {"name": "Page1", "bands": [{"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
        "objects": [{"type": "text", "name": "L1", "rect": [0,0,200,20], "text": "Layout 1 [Dados.\"COD\"]"}]}]},
      {"name": "Page2", "bands": [{"type": "MasterData", "name": "MasterData2", "top": 0, "height": 20, "dataset": "Dados",
        "objects": [{"type": "text", "name": "L2", "rect": [0,0,200,20], "text": "Layout 2 [Dados.\"COD\"]"}]}]}]})";
    auto ds = numbered(2);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    // Page numbers given to setPageVisible start at 1. Hiding Page1 leaves only the Page2 layout.
    r->setPageVisible(1, false);
    const PreparedReport p = r->prepare();
    EXPECT_EQ(pageTexts(p), QStringList{QStringLiteral("Layout 2 1|Layout 2 2")});
    r->setPageVisible(1, true);
    r->setPageVisible(2, false);
    // Visibility is kept between prepares, so both pages have to be set again to switch.
    EXPECT_EQ(pageTexts(r->prepare()), QStringList{QStringLiteral("Layout 1 1|Layout 1 2")});
    // The template has two pages, so page 3 is refused.
    EXPECT_THROW(r->setPageVisible(3, true), ReportError);
}

TEST(Layout, CountPerGroupAndInFooterWithScriptHiddenRows)
{
    const QByteArray json = onePage(R"(
      {"type": "GroupHeader", "name": "GroupHeader1", "top": 50, "height": 20, "condition": "Dados.\"GRP\"",
       "objects": [{"type": "text", "name": "Grupo", "rect": [0,0,200,20], "text": "Grupo [Dados.\"GRP\"]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
       "onBeforePrint": "MasterData1OnBeforePrint",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,60,20], "field": "Dados.\"COD\""}]},
      {"type": "GroupFooter", "name": "GroupFooter1", "top": 150, "height": 20,
       "objects": [{"type": "text", "name": "Qtde", "rect": [0,0,300,20],
                    "text": "Qtde: [COUNT(MasterData1,1)] impressas: [COUNT(MasterData1)] soma: [SUM(<Dados.\"COD\">,MasterData1,1)]"}]},
      {"type": "Footer", "name": "Footer1", "top": 200, "height": 20,
       "objects": [{"type": "text", "name": "Total", "rect": [0,0,300,20], "text": "Total: [COUNT(MasterData1,1)] média: [AVG(<Dados.\"COD\">,MasterData1,1)]"},
                   {"type": "text", "name": "Contados", "rect": [300,0,200,20], "text": "Pares: [<contPares>]"}]})");
    // The script hides even COD values. G0 prints 1 and 3, G1 prints 5.
    auto ds = numbered(5); // groups G0: 1,2,3  G1: 4,5
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    // The main block runs at the start of each prepare and sets the counter to 0.
    r->scripts().setMainBlock([](ScriptContext &s) { s.setVariable(QStringLiteral("contPares"), 0); });
    r->scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [](ScriptContext &s) {
        const bool even = s.field(QStringLiteral("Dados"), QStringLiteral("COD")).toInt() % 2 == 0;
        s.object(QStringLiteral("MasterData1")).setVisible(!even); // even rows hidden by the script
        if (even)
            s.setVariable(QStringLiteral("contPares"), s.variable(QStringLiteral("contPares")).toInt() + 1);
    });
    const QStringList texts = pageTexts(r->prepare());
    ASSERT_EQ(texts.size(), 1);
    // COUNT with a trailing 1 counts hidden rows too (3 and 2), while plain COUNT counts only
    // printed rows (2 and 1). The SUMs are 1+2+3 = 6 and 4+5 = 9, and the average of 1..5 is 3.
    EXPECT_EQ(texts[0],
              QStringLiteral("Grupo G0|1|3|Qtde: 3 impressas: 2 soma: 6|Grupo G1|5|Qtde: 2 impressas: 1 soma: 9|"
                             "Total: 5 média: 3|Pares: 2"));
    // A second run starts afresh (script variables, aggregates).
    EXPECT_EQ(pageTexts(r->prepare()), texts);
}

// MIN and MAX compare numbers as numbers (10 above 9), restart with each group, and leave out
// the rows a script hid unless told to count them.
TEST(Layout, MinAndMaxPerGroupAndOverHiddenRows)
{
    // The group header has no objects, so it adds no texts.
    const QByteArray json = onePage(R"(
      {"type": "GroupHeader", "name": "GroupHeader1", "top": 50, "height": 20, "condition": "Dados.\"GRP\""},
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
       "onBeforePrint": "MasterData1OnBeforePrint"},
      {"type": "GroupFooter", "name": "GroupFooter1", "top": 150, "height": 20,
       "objects": [{"type": "text", "name": "Faixa", "rect": [0,0,300,20],
                    "text": "[Dados.\"GRP\"] [MIN(<Dados.\"COD\">,MasterData1,1)] a [MAX(<Dados.\"COD\">,MasterData1,1)]"}]},
      {"type": "Footer", "name": "Footer1", "top": 200, "height": 20,
       "objects": [{"type": "text", "name": "Total", "rect": [0,0,500,20],
                    "text": "todas [MIN(<Dados.\"COD\">,MasterData1,1)] a [MAX(<Dados.\"COD\">,MasterData1,1)] impressas [MIN(<Dados.\"COD\">,MasterData1)] a [MAX(<Dados.\"COD\">,MasterData1)]"}]})");
    // Group A holds 9, 10 and -3. Compared as text, "10" would sort below "9".
    auto ds = makeDataset({QStringLiteral("COD:int"), QStringLiteral("GRP:text")}, {{9, QStringLiteral("A")},
                                                                                    {10, QStringLiteral("A")},
                                                                                    {-3, QStringLiteral("A")},
                                                                                    {7, QStringLiteral("B")},
                                                                                    {2, QStringLiteral("B")}});
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    r->scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [](ScriptContext &s) {
        const int cod = s.field(QStringLiteral("Dados"), QStringLiteral("COD")).toInt();
        // The script hides 10 and -3, so the printed rows are 9, 7 and 2.
        s.object(QStringLiteral("MasterData1")).setVisible(cod != 10 && cod != -3);
    });
    const QStringList texts = pageTexts(r->prepare());
    ASSERT_EQ(texts.size(), 1);
    // With hidden rows: A gives -3..10, B gives 2..7, all gives -3..10. Printed rows only give
    // 2..9.
    EXPECT_EQ(texts[0], QStringLiteral("A -3 a 10|B 2 a 7|todas -3 a 10 impressas 2 a 9"));
}

// Money adds up to the cent: values with up to four decimals are summed as whole units, so
// 0,10 + 0,20 is 0,3 (a binary sum prints 0,30000000000000004) and ten thousand rows of 0,01
// make 100; a value with more decimals (a weight per millimetre) falls back to the binary sum.
TEST(Layout, SumsOfDecimalValuesAreExact)
{
    // The data band is 0 high, so thousands of rows add no pages. Only the footer's text is
    // checked.
    const QByteArray json = onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 0, "dataset": "Dados"},
      {"type": "Footer", "name": "Footer1", "top": 200, "height": 20,
       "objects": [{"type": "text", "name": "Total", "rect": [0,0,500,20],
                    "text": "[SUM(<Dados.\"VALOR\">,MasterData1)];[AVG(<Dados.\"VALOR\">,MasterData1)]"}]})");
    struct Case {
        QList<double> values;
        int repeat;
        QString expected;
    };
    // Case three has six rows. The sum is 3 × 1234568 = 3703704 and the average 3703704 / 6 =
    // 617284. Case four has five decimals, so it takes the binary sum.
    const Case cases[] = {
        {{0.1, 0.2}, 1, QStringLiteral("0,3;0,15")},
        {{0.01}, 10000, QStringLiteral("100;0,01")},
        {{1234567.89, 0.11}, 3, QStringLiteral("3703704;617284")},
        {{0.00612, 0.00255}, 1, QStringLiteral("0,00867;0,004335")},
    };
    for (const Case &c : cases) {
        QList<QVariantList> rows;
        for (int k = 0; k < c.repeat; ++k)
            for (double v : c.values)
                rows.push_back({v});
        auto ds = makeDataset({QStringLiteral("VALOR:double")}, rows);
        auto r = makeReport(json);
        r->bindDataset(QStringLiteral("Dados"), ds.get());
        const QStringList texts = pageTexts(r->prepare());
        ASSERT_FALSE(texts.isEmpty());
        // endsWith is used because the default text of the sum and the average is the part under
        // test.
        EXPECT_TRUE(texts.last().endsWith(c.expected)) << texts.last().toStdString();
    }
}

TEST(Layout, ZebraFillsEverySecondRowStartingWithTheSecond)
{
    const QByteArray json = onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Zebra", "rect": [0,0,700,20], "text": "",
                    "highlight": {"condition": "<line>  mod 2=0", "fill": "#e0e0e0"}},
                   {"type": "text", "name": "Cod", "rect": [0,0,60,20], "field": "Dados.\"COD\""}]})");
    auto ds = numbered(5);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    std::vector<bool> filled;
    // Only the Zebra texts are empty (length 0), so each one gives one fill flag per row.
    for (const PItem &it : p.pages[0].items)
        if (it.kind == PKind::Text && it.length == 0)
            filled.push_back(qAlpha(p.styles[it.style].fill) != 0);
    EXPECT_EQ(filled, (std::vector<bool>{false, true, false, true, false}));
}

TEST(Layout, CompanyVariableWithSingleQuote)
{
    auto ds = numbered(1);
    // setVariable takes an expression. The doubled apostrophe is quoted correctly, and the single
    // one must still give the same text.
    for (const QString &expr : {QStringLiteral("'D''Avila Pneus'"), QStringLiteral("'D'Avila Pneus'")}) {
        auto r = makeReport(onePage(kTitleAndData));
        r->bindDataset(QStringLiteral("Dados"), ds.get());
        r->setVariable(QStringLiteral("empresa"), expr);
        EXPECT_TRUE(pageTexts(r->prepare())[0].startsWith(QStringLiteral("Empresa: D'Avila Pneus|")))
            << expr.toStdString();
    }
    auto r = makeReport(onePage(kTitleAndData));
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    // As plain text, the brackets are printed and not evaluated as an expression.
    r->setVariableText(QStringLiteral("empresa"), QStringLiteral("O'Brien [x]"));
    EXPECT_TRUE(pageTexts(r->prepare())[0].startsWith(QStringLiteral("Empresa: O'Brien [x]|")));
    // A variable the window does not set prints empty.
    auto r2 = makeReport(onePage(kTitleAndData));
    r2->bindDataset(QStringLiteral("Dados"), ds.get());
    EXPECT_TRUE(pageTexts(r2->prepare())[0].startsWith(QStringLiteral("Empresa: |")));
}

TEST(Layout, HideZerosAndThousands)
{
    auto ds = makeDataset({QStringLiteral("COD:int"), QStringLiteral("VALOR:double")},
                          {{1, 0.0}, {2, 1234.5}, {3, QVariant()}});
    auto r = makeReport(onePage(kTitleAndData));
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    QStringList values;
    for (const PItem &it : p.pages[0].items)
        if (it.kind == PKind::Text && it.x > 100 && it.y > 60)
            values << p.text(it).toString();
    // VALOR 0 is hidden by hideZeros, 1234,5 gets thousands, and a null prints empty.
    EXPECT_EQ(values, (QStringList{QString(), QStringLiteral("1.234,50"), QString()}));
}

TEST(Layout, TotalPagesIsRightOnEveryPage)
{
    auto ds = numbered(150);
    auto r = makeReport(onePage(kTitleAndData));
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    ASSERT_GT(p.pageCount(), 2);
    for (int i = 0; i < p.pageCount(); ++i)
        EXPECT_TRUE(p.pageTexts(i).contains(QStringLiteral("Página: %1/%2").arg(i + 1).arg(p.pageCount()))) << i;
    // Every row printed once, in order.
    QStringList codes;
    for (int i = 0; i < p.pageCount(); ++i)
        for (const PItem &it : p.pages[i].items)
            if (it.kind == PKind::Text && it.x < 50 && it.y > 60)
                codes << p.text(it).toString();
    // 150 codes from first to last prove that no row was lost or repeated at page breaks.
    ASSERT_EQ(codes.size(), 150);
    EXPECT_EQ(codes.first(), QStringLiteral("1"));
    EXPECT_EQ(codes.last(), QStringLiteral("150"));
}

TEST(Layout, MultiColumnBandFillsColumnsLeftToRight)
{
    const QByteArray json = onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
       "columns": 3, "columnWidth": 200, "columnGap": 20,
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,60,20], "field": "Dados.\"COD\""}]},
      {"type": "Footer", "name": "Footer1", "top": 40, "height": 20,
       "objects": [{"type": "text", "name": "Fim", "rect": [0,0,60,20], "text": "fim"}]})");
    auto ds = numbered(5);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    // Positions are measured from the 10 mm left and top margins that onePage's page uses.
    const float left = float(10 * kUnitsPerMm), top = float(10 * kUnitsPerMm);
    std::vector<std::tuple<QString, float, float>> got;
    for (const PItem &it : p.pages[0].items)
        got.emplace_back(p.text(it).toString(), it.x - left, it.y - top);
    const std::vector<std::tuple<QString, float, float>> expected = {
        {QStringLiteral("1"), 0.f, 0.f},  {QStringLiteral("2"), 220.f, 0.f},  {QStringLiteral("3"), 440.f, 0.f},
        {QStringLiteral("4"), 0.f, 20.f}, {QStringLiteral("5"), 220.f, 20.f}, {QStringLiteral("fim"), 0.f, 40.f}};
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::get<0>(got[i]), std::get<0>(expected[i]));
        EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(expected[i]), 0.01) << i;
        EXPECT_NEAR(std::get<2>(got[i]), std::get<2>(expected[i]), 0.01) << i;
    }
}

TEST(Layout, GroupsNewPageReprintDrillDownAndOutline)
{
    const QByteArray json = onePage(R"(
      {"type": "GroupHeader", "name": "GroupHeader1", "top": 50, "height": 20, "condition": "Dados.\"GRP\"",
       "startNewPage": true, "drillDown": true, "outlineText": "Grupo [Dados.\"GRP\"]",
       "objects": [{"type": "text", "name": "Grupo", "rect": [0,0,200,20], "text": "Grupo [Dados.\"GRP\"]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,60,20], "field": "Dados.\"COD\""}]},
      {"type": "GroupFooter", "name": "GroupFooter1", "top": 150, "height": 20,
       "objects": [{"type": "text", "name": "Qtde", "rect": [0,0,300,20], "text": "Qtde: [COUNT(MasterData1,1)]"}]})");
    auto ds = numbered(6);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    PreparedReport p = r->prepare();
    // startNewPage gives each group its own page, so there are two pages of one group each.
    EXPECT_EQ(pageTexts(p),
              (QStringList{QStringLiteral("Grupo G0|1|2|3|Qtde: 3"), QStringLiteral("Grupo G1|4|5|6|Qtde: 3")}));
    ASSERT_EQ(p.outline.size(), 2u);
    EXPECT_EQ(p.outline[1].text, QStringLiteral("Grupo G1"));
    // Outline pages start at 0, so 1 is the second page.
    EXPECT_EQ(p.outline[1].page, 1);
    ASSERT_EQ(p.drillGroups.size(), 2u);
    // Collapsing the second group hides its rows; its footer still shows.
    r->setToggledGroups({p.drillGroups[1].id});
    p = r->prepare();
    EXPECT_EQ(pageTexts(p),
              (QStringList{QStringLiteral("Grupo G0|1|2|3|Qtde: 3"), QStringLiteral("Grupo G1|Qtde: 3")}));
    // The new result marks the group as collapsed.
    EXPECT_TRUE(p.drillGroups[1].collapsed);
}

TEST(Layout, ReprintedGroupHeaderAndSuppressedRepeats)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 80; ++i)
        rows.push_back({i, 1.0, QStringLiteral("Único"), i <= 2 ? QStringLiteral("A") : QStringLiteral("B")});
    auto ds = makeDataset({QStringLiteral("COD:int"), QStringLiteral("VALOR:double"), QStringLiteral("GRP:text"),
                           QStringLiteral("TIPO:text")},
                          rows);
    const QByteArray json = onePage(R"(
      {"type": "GroupHeader", "name": "GroupHeader1", "top": 50, "height": 20, "condition": "Dados.\"GRP\"", "reprintOnNewPage": true,
       "objects": [{"type": "text", "name": "Grupo", "rect": [0,0,200,20], "text": "Grupo [Dados.\"GRP\"]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Tipo", "rect": [0,0,60,20], "field": "Dados.\"TIPO\"", "suppressRepeated": true}]})");
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    // 80 rows of 20 units spill onto exactly one more page.
    ASSERT_EQ(p.pageCount(), 2);
    const QStringList first = p.pageTexts(0), second = p.pageTexts(1);
    EXPECT_EQ(first.mid(0, 3), (QStringList{QStringLiteral("Grupo Único"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(second.mid(0, 2),
              (QStringList{QStringLiteral("Grupo Único"), QStringLiteral("B")})); // repeated on a new page
}

TEST(Layout, ScriptsColourHideAndRewriteObjects)
{
    const QByteArray json = onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados", "onBeforePrint": "MasterData1OnBeforePrint",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,60,20], "field": "Dados.\"COD\""},
                   {"type": "text", "name": "Obs", "rect": [60,0,200,20], "text": "", "visible": false}]})");
    auto ds = numbered(3);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    r->scripts().bind(QStringLiteral("MasterData1OnBeforePrint"), [](ScriptContext &s) {
        const int cod = s.field(QStringLiteral("Dados"), QStringLiteral("COD")).toInt();
        // Colours are set on each row, so row 3 goes back to black and does not keep row 2's red.
        s.object(QStringLiteral("Cod")).setFontColor(cod == 2 ? QColor(Qt::red) : QColor(Qt::black));
        s.object(QStringLiteral("Obs")).setVisible(cod == 3);
        // The script's text has brackets, which are evaluated for the row being printed.
        s.object(QStringLiteral("Obs")).setText(QStringLiteral("linha [<line>] de [Dados.\"GRP\"]"));
    });
    const PreparedReport p = r->prepare();
    // Obs is hidden in the template and shown by the script only for row 3. The hidden Obs of rows
    // 1 and 2 gives no text.
    EXPECT_EQ(pageTexts(p), QStringList{QStringLiteral("1|2|3|linha 3 de G0")});
    std::vector<QRgb> colours;
    for (const PItem &it : p.pages[0].items)
        if (it.x < 50)
            colours.push_back(p.styles[it.style].fontColor);
    // The expected colours are ARGB values: black, red, black.
    EXPECT_EQ(colours, (std::vector<QRgb>{0xff000000, 0xffff0000, 0xff000000}));
    // An object the script names that the template lacks is an error of the run.
    r->scripts().bind(QStringLiteral("MasterData1OnBeforePrint"),
                      [](ScriptContext &s) { s.object(QStringLiteral("Memo99")).setVisible(false); });
    // A script naming an object that is not in the template makes the whole prepare throw
    // ReportError.
    EXPECT_THROW(r->prepare(), ReportError);
}

TEST(Layout, LinesStartAtTheCornerTheyName)
{
    // Each line's rectangle is [10, 5, 40, 20]; the prepared line runs from the named corner to the
    // opposite one, so an arrow can point left or up.
    const QByteArray json = onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 30, "dataset": "Dados",
       "objects": [{"type": "line", "name": "L1", "rect": [10, 5, 40, 20]},
                   {"type": "line", "name": "L2", "rect": [10, 5, 40, 20], "from": "topRight", "arrow": true},
                   {"type": "line", "name": "L3", "rect": [10, 5, 40, 20], "from": "bottomLeft"},
                   {"type": "line", "name": "L4", "rect": [10, 5, 40, 20], "from": "bottomRight"}]})");
    auto ds = numbered(1);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    std::vector<std::array<float, 4>> lines;
    float x0 = 0, y0 = 0;
    for (const PItem &it : p.pages[0].items)
        if (it.kind == PKind::Line) {
            // The first line has no "from", so it starts at its rectangle's top-left. Its position
            // minus (10, 5) is the band's origin, which the other lines are measured from.
            if (lines.empty()) {
                x0 = it.x - 10;
                y0 = it.y - 5;
            }
            // page positions in units are fractional (margins in millimetres): compare to 0.01
            const auto r = [](float v) { return std::round(v * 100) / 100; };
            lines.push_back({r(it.x - x0), r(it.y - y0), r(it.w), r(it.h)});
        }
    const std::vector<std::array<float, 4>> expected = {
        {10, 5, 40, 20}, {50, 5, -40, 20}, {10, 25, 40, -20}, {50, 25, -40, -20}};
    EXPECT_EQ(lines, expected);
}

TEST(Layout, StretchedTextGrowsItsBand)
{
    const QByteArray json = onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados", "stretch": true,
       "objects": [{"type": "text", "name": "Texto", "rect": [0,0,80,20], "field": "Dados.\"GRP\"", "stretch": "text"},
                   {"type": "text", "name": "Lado", "rect": [80,0,80,20], "text": "x", "stretch": "max", "frame": {"sides": "all"}}]})");
    auto ds = makeDataset(
        {QStringLiteral("GRP:text")},
        {{QStringLiteral("uma descrição bem longa que não cabe numa linha só")}, {QStringLiteral("curta")}});
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    const auto &items = p.pages[0].items;
    // Two rows of two objects each.
    ASSERT_EQ(items.size(), 4u);
    // The long text wraps in an 80-unit box and grows past two 20-unit lines.
    EXPECT_GT(items[0].h, 40.f);                          // grew to several lines
    EXPECT_FLOAT_EQ(items[1].h, items[0].h);              // "max" follows the tallest box
    EXPECT_FLOAT_EQ(items[2].y, items[0].y + items[0].h); // the next row starts below
    // The short second row keeps its designed height.
    EXPECT_FLOAT_EQ(items[2].h, 20.f);
}

TEST(Layout, PrintIfEmptyOffSkipsThePage)
{
    // onePage's second argument lists the datasets, and its third adds page attributes after the
    // page's name.
    const QByteArray json =
        onePage(kTitleAndData, QStringLiteral("\"Dados\""), QStringLiteral(R"(, "printIfEmpty": false)"));
    auto empty = numbered(0);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), empty.get());
    // With no rows and printIfEmpty off, the page gives no output at all.
    EXPECT_EQ(r->prepare().pageCount(), 0);
}

TEST(Layout, PageColumnsFlowDownThenAcrossWithColumnFooters)
{
    const QByteArray json =
        onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,60,20], "field": "Dados.\"COD\""}]},
      {"type": "ColumnFooter", "name": "ColumnFooter1", "top": 60, "height": 20,
       "objects": [{"type": "text", "name": "Qtde", "rect": [0,0,200,20], "text": "Coluna: [COUNT(MasterData1)]"}]})",
                QStringLiteral("\"Dados\""), QStringLiteral(R"(, "columns": 2, "columnWidth": 300, "columnGap": 20)"));
    auto ds = numbered(130);
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport p = r->prepare();
    ASSERT_EQ(p.pageCount(), 2);
    const float left = float(10 * kUnitsPerMm), top = float(10 * kUnitsPerMm);
    // The page's 277 mm body height minus the 20-unit column footer, divided by 20-unit rows, is
    // the number of rows per column.
    const float bodyRows = std::floor((float(277 * kUnitsPerMm) - 20) / 20); // rows per column
    QStringList footers;
    for (int pg = 0; pg < 2; ++pg)
        for (const PItem &it : p.pages[pg].items) {
            const QString t = p.text(it).toString();
            if (t.startsWith(QStringLiteral("Coluna")))
                footers << t;
            // The row after the first column is full must open the second column at the top of
            // page 1.
            if (t == QStringLiteral("%1").arg(int(bodyRows) + 1)) { // first row of the second column
                EXPECT_EQ(pg, 0);
                EXPECT_NEAR(it.x, left + 320, 0.01);
                EXPECT_NEAR(it.y, top, 0.01);
            }
        }
    const int perColumn = int(bodyRows);
    EXPECT_EQ(footers,
              (QStringList{QStringLiteral("Coluna: %1").arg(perColumn), QStringLiteral("Coluna: %1").arg(perColumn),
                           QStringLiteral("Coluna: %1").arg(130 - 2 * perColumn)}));
}

// ---------------------------------------------------------------- page breaks of groups
// A small page whose sizes are whole units: 192 x 384 units, no margins, a page header of 32
// and bands of 32, so that a body holds 11 bands and a group can end exactly at the page end.

QString smallPage()
{
    // 50,8 × 101,6 mm with no margins make a page of 192 × 384 units. 384 / 32 gives 12 bands: the
    // page header and 11 more.
    return QStringLiteral(R"(, "paper": [50.8, 101.6], "margins": 0)");
}

QString band(const char *type, const char *name, int top, const QString &text, const QString &extra = QString())
{
    // arg fills the lowest markers first: type and name go to %1 and %2, top to %3, then text to
    // %4 and extra to %5. extra must begin with a comma because it is placed after height. Quotes
    // in text must already be escaped for JSON.
    return QStringLiteral(R"({"type": "%1", "name": "%2", "top": %3, "height": 32 %5,
       "objects": [{"type": "text", "name": "%2Texto", "rect": [0,0,190,32], "text": "%4"}]})")
        .arg(QLatin1String(type), QLatin1String(name))
        .arg(top)
        .arg(text, extra);
}

QString pageHeader()
{
    return band("PageHeader", "PageHeader1", 0, QStringLiteral("Página [Page#]"));
}

// Rows COD 1..n with the outer group GRP and the inner group SUB given per row.
std::unique_ptr<ClientDataset> grouped(const QStringList &grp, const QStringList &sub = {})
{
    QList<QVariantList> rows;
    for (int i = 0; i < grp.size(); ++i)
        rows.push_back({i + 1, grp[i], sub.isEmpty() ? QString() : sub[i]});
    return makeDataset({QStringLiteral("COD:int"), QStringLiteral("GRP:text"), QStringLiteral("SUB:text")}, rows);
}

QStringList repeated(const QString &value, int n)
{
    return QStringList(n, value);
}

QStringList prepareTexts(const QString &bands, const ClientDataset &ds)
{
    // Every band set here is laid out on the small page with "Dados" as its dataset.
    auto r = makeReport(onePage(bands, QStringLiteral("\"Dados\""), smallPage()));
    r->bindDataset(QStringLiteral("Dados"), &ds);
    return pageTexts(r->prepare());
}

TEST(GroupPageBreaks, NestedHeadersReprintedOuterToInnerOnEachNewPage)
{
    const QString bands = pageHeader() + u',' +
                          band("GroupHeader", "GroupHeader1", 50, QStringLiteral("Grupo [Dados.\\\"GRP\\\"]"),
                               QStringLiteral(R"(, "condition": "Dados.\"GRP\"", "reprintOnNewPage": true)")) +
                          u',' +
                          band("GroupHeader", "GroupHeader2", 100, QStringLiteral("Sub [Dados.\\\"SUB\\\"]"),
                               QStringLiteral(R"(, "condition": "Dados.\"SUB\"", "reprintOnNewPage": true)")) +
                          u',' +
                          band("MasterData", "MasterData1", 150, QStringLiteral("[Dados.\\\"COD\\\"]"),
                               QStringLiteral(R"(, "dataset": "Dados")"));
    auto ds = grouped(repeated(QStringLiteral("A"), 20), repeated(QStringLiteral("X"), 20));
    const QStringList pages = prepareTexts(bands, *ds);
    // Page 1 holds the page header, both group headers and rows 1-9. Each later page repeats the
    // three header bands, leaving 9 rows: 10-18, then 19-20.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[1], QStringLiteral("Página 2|Grupo A|Sub X|10|11|12|13|14|15|16|17|18"));
    EXPECT_EQ(pages[2], QStringLiteral("Página 3|Grupo A|Sub X|19|20"));
}

TEST(GroupPageBreaks, GroupEndingAtThePageEndIsNotReprinted)
{
    const QString header = band("GroupHeader", "GroupHeader1", 50, QStringLiteral("Grupo [Dados.\\\"GRP\\\"]"),
                                QStringLiteral(R"(, "condition": "Dados.\"GRP\"", "reprintOnNewPage": true)"));
    const QString data = band("MasterData", "MasterData1", 100, QStringLiteral("[Dados.\\\"COD\\\"]"),
                              QStringLiteral(R"(, "dataset": "Dados")"));
    // Group A fills page 1 exactly (page header, its header and 10 rows).
    auto ds = grouped(repeated(QStringLiteral("A"), 10) + repeated(QStringLiteral("B"), 2));
    // On page 1, the page header, Grupo A and 10 rows fill all 12 bands. Page 2 opens with group
    // B, and A's header is not repeated.
    EXPECT_EQ(prepareTexts(pageHeader() + u',' + header + u',' + data, *ds).value(1),
              QStringLiteral("Página 2|Grupo B|11|12"));
    // With a footer that no longer fits, the group continues on the next page: its header is
    // printed again above it, and the footer shows the group's own last row.
    const QString footer =
        band("GroupFooter", "GroupFooter1", 150, QStringLiteral("Fim [Dados.\\\"GRP\\\"] [Dados.\\\"COD\\\"]"));
    // A's footer shows COD 10, its own last row, and not 11, the row after it.
    EXPECT_EQ(prepareTexts(pageHeader() + u',' + header + u',' + data + u',' + footer, *ds).value(1),
              QStringLiteral("Página 2|Grupo A|Fim A 10|Grupo B|11|12|Fim B 12"));
}

TEST(GroupPageBreaks, PageNumbersOfABandMovedToANewPage)
{
    const QString bands =
        band("MasterData", "MasterData1", 0, QStringLiteral("[Dados.\\\"COD\\\"]: [Page#]/[TotalPages#] [Page]"),
             QStringLiteral(R"(, "dataset": "Dados")")) +
        u',' + band("Footer", "Footer1", 50, QStringLiteral("fim [Page#]"));
    // Without a page header, 12 rows fit on each page, so rows 1-24 fill two pages and the footer
    // starts page 3.
    auto ds = grouped(repeated(QStringLiteral("A"), 24)); // 12 rows per page, the footer on page 3
    const QStringList pages = prepareTexts(bands, *ds);
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < pages.size(); ++p)
        for (const QString &t : pages[p].split(u'|'))
            EXPECT_TRUE(t.endsWith(QStringLiteral(" %1/3 %1").arg(p + 1)) || t == QStringLiteral("fim %1").arg(p + 1))
                << "page " << p + 1 << ": " << t.toStdString();
}

TEST(GroupPageBreaks, KeepFooterTogetherAndKeepHeader)
{
    const QString header = band("GroupHeader", "GroupHeader1", 50, QStringLiteral("Grupo [Dados.\\\"GRP\\\"]"),
                                QStringLiteral(R"(, "condition": "Dados.\"GRP\"")"));
    const QString inner = band("GroupHeader", "GroupHeader2", 70, QStringLiteral("Sub [Dados.\\\"SUB\\\"]"),
                               QStringLiteral(R"(, "condition": "Dados.\"SUB\"")"));
    const auto data = [](const char *keep) {
        return band("MasterData", "MasterData1", 100, QStringLiteral("[Dados.\\\"COD\\\"]"),
                    QStringLiteral(R"(, "dataset": "Dados" %1)").arg(QLatin1String(keep)));
    };
    const QString groupFooter = band("GroupFooter", "GroupFooter1", 150, QStringLiteral("Fim [Dados.\\\"GRP\\\"]"));
    const QString footer = band("Footer", "Footer1", 200, QStringLiteral("Total"));
    const QString ph = pageHeader() + u',';

    // Keep footer: group A's rows fill page 1; its last row moves with the group footer.
    auto ds = grouped(repeated(QStringLiteral("A"), 10) + repeated(QStringLiteral("B"), 1));
    // Without keepFooter the footer is alone at the top of page 2. left(20) is "Página 2|Fim
    // A|Grupo".
    EXPECT_EQ(prepareTexts(ph + header + u',' + data("") + u',' + groupFooter, *ds).value(1).left(20),
              QStringLiteral("Página 2|Fim A|Grupo"));
    // With keepFooter, row 10 moves down with the footer.
    EXPECT_EQ(prepareTexts(ph + header + u',' + data(R"(, "keepFooter": true)") + u',' + groupFooter, *ds).value(1),
              QStringLiteral("Página 2|10|Fim A|Grupo B|11|Fim B"));
    // The same for the data band's Footer, without groups: 11 rows fill page 1.
    auto plain = grouped(repeated(QStringLiteral("A"), 11));
    // The page header and 11 rows fill page 1, so the Footer is alone on page 2.
    EXPECT_EQ(prepareTexts(ph + data("") + u',' + footer, *plain).value(1), QStringLiteral("Página 2|Total"));
    EXPECT_EQ(prepareTexts(ph + data(R"(, "keepFooter": true)") + u',' + footer, *plain).value(1),
              QStringLiteral("Página 2|11|Total"));

    // Keep together: group B (its header, two inner groups of 2 rows) fits on a page but not in
    // the 6 bands left below group A, so it starts on page 2.
    const QString together = band("GroupHeader", "GroupHeader1", 50, QStringLiteral("Grupo [Dados.\\\"GRP\\\"]"),
                                  QStringLiteral(R"(, "condition": "Dados.\"GRP\"", "keepTogether": true)"));
    auto nested = grouped(repeated(QStringLiteral("A"), 3) + repeated(QStringLiteral("B"), 4),
                          QStringList{"a", "a", "a", "b", "b", "c", "c"});
    // Group A takes the page header and 5 more bands, leaving 6. Group B needs 7: Grupo B, Sub b,
    // 4, 5, Sub c, 6, 7.
    EXPECT_EQ(prepareTexts(ph + together + u',' + inner + u',' + data(""), *nested),
              (QStringList{QStringLiteral("Página 1|Grupo A|Sub a|1|2|3"),
                           QStringLiteral("Página 2|Grupo B|Sub b|4|5|Sub c|6|7")}));

    // Keep header: after group A two bands are left; the outer header does not stay there alone
    // (nor with its inner header) without a row below.
    auto headers = grouped(repeated(QStringLiteral("A"), 7) + repeated(QStringLiteral("B"), 2),
                           QStringList{"a", "a", "a", "a", "a", "a", "a", "b", "b"});
    const QStringList kept =
        prepareTexts(ph + header + u',' + inner + u',' + data(R"(, "keepHeader": true)"), *headers);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[0].endsWith(QStringLiteral("|7"))) << kept[0].toStdString();
    EXPECT_EQ(kept[1], QStringLiteral("Página 2|Grupo B|Sub b|8|9"));

    // The column captions of a second listing (a Header band) do not stay alone at the foot of
    // the page either: the first listing leaves room for one band.
    const QString first = band("MasterData", "MasterData0", 20, QStringLiteral("[Dados.\\\"COD\\\"]"),
                               QStringLiteral(R"(, "dataset": "Dados")")) +
                          u',';
    const QString captions = band("Header", "Header1", 40, QStringLiteral("Código")) + u',';
    auto ten = grouped(repeated(QStringLiteral("A"), 10));
    const QStringList loose = prepareTexts(ph + first + captions + data(""), *ten);
    // The page header and rows 1-10 use 11 bands, so without keepHeader the captions take the last
    // one alone.
    EXPECT_TRUE(loose.value(0).endsWith(QStringLiteral("|10|Código"))) << loose.value(0).toStdString();
    const QStringList withCaptions = prepareTexts(ph + first + captions + data(R"(, "keepHeader": true)"), *ten);
    // With keepHeader the captions move to page 2 together with the first row of the second
    // listing.
    EXPECT_TRUE(withCaptions.value(0).endsWith(QStringLiteral("|9|10"))) << withCaptions.value(0).toStdString();
    EXPECT_TRUE(withCaptions.value(1).startsWith(QStringLiteral("Página 2|Código|1|2|")))
        << withCaptions.value(1).toStdString();
}

// The tire entry listing groups its rows by customer: a customer's header never stays alone
// at the foot of a page, whatever room the customer before it leaves.
TEST(GroupPageBreaks, EntryListingKeepsCustomerHeaderWithItsFirstRow)
{
    // The template comes from the source tree and is checked with every count of first-customer
    // rows from 30 to 70, so each place where the page break can fall is tried.
    const auto tpl = loadTemplate(sourceDir() + QStringLiteral("/templates/RelCadEntPneu.json"));
    for (int before = 30; before <= 70; ++before) {
        QList<QVariantList> rows;
        for (int i = 0; i < before + 3; ++i) {
            const bool second = i >= before;
            rows.push_back({second ? 2 : 1, second ? QStringLiteral("Segundo Cliente") : QStringLiteral("Primeiro"),
                            100 + i, 5000 + i, QDate(2026, 3, 2), QStringLiteral("Recapagem"), QStringLiteral("Pneu"),
                            QStringLiteral("Vendedor"), QStringLiteral("C%1").arg(i)});
        }
        auto ds = makeDataset(
            {QStringLiteral("CODIGO_CLI:int"), QStringLiteral("NOME_CLI:text"), QStringLiteral("COD_ENTRADA:int"),
             QStringLiteral("COD_PNEU:int"), QStringLiteral("DATA:date"), QStringLiteral("DESC_PROCESSO:text"),
             QStringLiteral("NOME_PRO:text"), QStringLiteral("NOME_VEN:text"), QStringLiteral("NUMCOLETA:text")},
            rows);
        Report r(tpl);
        // The dataset is bound as "dados" in lowercase.
        r.bindDataset(QStringLiteral("dados"), ds.get());
        const QStringList pages = pageTexts(r.prepare());
        // COD_PNEU is 5000 + i, so this is the second customer's first row.
        const QString firstRow = QString::number(5000 + before);
        for (const QString &page : pages) {
            const QStringList texts = page.split(u'|');
            // On any page that shows the second customer's header, that customer's first row must
            // be on the same page.
            if (texts.contains(QStringLiteral("Cliente: Segundo Cliente"))) {
                EXPECT_TRUE(texts.contains(firstRow)) << before << " rows before: " << page.toStdString();
            }
        }
    }
}

// ---------------------------------------------------------------- one template, two reports

TEST(SharedTemplate, TwoReportsOfOneTemplatePreparedAtOnce)
{
    // One parsed template is shared by two Report objects.
    const ReportTemplate shared = parseTemplate(onePage(R"(
      {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,200,20], "text": "[Dados.\"COD\"] [Dados.\"NOME\"]"}]},
      {"type": "Footer", "name": "Footer1", "top": 40, "height": 20,
       "objects": [{"type": "text", "name": "Total", "rect": [0,0,300,20], "text": "Total [SUM(<Dados.\"VALOR\">,MasterData1)] [empresa]"}]})"),
                                                QStringLiteral("teste.json"));
    // The two windows' datasets have their columns in different orders.
    QList<QVariantList> rowsA, rowsB;
    for (int i = 1; i <= 300; ++i) {
        rowsA.push_back({i, QStringLiteral("a%1").arg(i), 1.0});
        // B has VALOR first and COD last. Each report must find fields by name in its own dataset.
        // B's COD is -i and its VALOR is 1000, so its total is 300 × 1000 = 300000.
        rowsB.push_back({1000.0, QStringLiteral("x"), QStringLiteral("b%1").arg(i), -i});
    }
    auto dsA =
        makeDataset({QStringLiteral("COD:int"), QStringLiteral("NOME:text"), QStringLiteral("VALOR:double")}, rowsA);
    auto dsB = makeDataset({QStringLiteral("VALOR:double"), QStringLiteral("OUTRO:text"), QStringLiteral("NOME:text"),
                            QStringLiteral("COD:int")},
                           rowsB);
    Report a(shared), b(shared);
    a.bindDataset(QStringLiteral("Dados"), dsA.get());
    b.bindDataset(QStringLiteral("Dados"), dsB.get());
    a.setVariableText(QStringLiteral("empresa"), QStringLiteral("Empresa A"));
    b.setVariableText(QStringLiteral("empresa"), QStringLiteral("Empresa B"));
    const auto check = [](const PreparedReport &p, const QString &first, const QString &total) {
        const QStringList texts = pageTexts(p);
        // Only the first page's start and the last page's end are compared. That is enough to
        // catch rows or totals taken from the other report.
        return !texts.isEmpty() && texts.first().startsWith(first) && texts.last().endsWith(total);
    };
    const QString firstA = QStringLiteral("1 a1|2 a2"), totalA = QStringLiteral("Total 300 Empresa A");
    const QString firstB = QStringLiteral("-1 b1|-2 b2"), totalB = QStringLiteral("Total 300000 Empresa B");

    // Two previews preparing step by step in turns.
    auto pa = a.begin();
    auto pb = b.begin();
    bool doneA = false, doneB = false;
    while (!doneA || !doneB) {
        // The step sizes differ, so the two preparations interleave at different points of their
        // run.
        doneA = doneA || pa->step(7);
        doneB = doneB || pb->step(5);
    }
    EXPECT_TRUE(check(pa->result(), firstA, totalA)) << pageTexts(pa->result()).first().left(40).toStdString();
    EXPECT_TRUE(check(pb->result(), firstB, totalB)) << pageTexts(pb->result()).first().left(40).toStdString();

    // Two threads preparing again and again.
    std::atomic<int> wrong{0};
    // Each thread prepares its own report 15 times. A result with the other report's rows or total
    // counts as wrong.
    const auto run = [&](Report &r, const QString &first, const QString &total) {
        for (int k = 0; k < 15; ++k)
            if (!check(r.prepare(), first, total))
                ++wrong;
    };
    std::thread ta(run, std::ref(a), firstA, totalA);
    std::thread tb(run, std::ref(b), firstB, totalB);
    ta.join();
    tb.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
