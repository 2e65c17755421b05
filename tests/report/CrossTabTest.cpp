// The cross table: totals per level, ascending order of numbers, dates and texts, columns
// and rows that continue on further pages, and its page read back from the PDF.

#include "ReportFixtures.h"

#include "TestSupport.h"
#include "platform/report/Export.h"
#include "platform/report/Render.h"

#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kavim::report;
using namespace kavim::test;

namespace {

const QStringList kOperations = {QStringLiteral("NOME_USUARIO:text"), QStringLiteral("DATA:date"),
                                 QStringLiteral("DIA:text"), QStringLiteral("QUANTIDADE:int"),
                                 QStringLiteral("cod_operacao:int")};

// A page header and a one-row band holding the cross table `crossTab` (its JSON members).
QByteArray crossTabTemplate(const QString &crossTab, const QString &pageExtra = QString())
{
    return onePage(QStringLiteral(R"(
      {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 30,
       "objects": [{"type": "text", "name": "Pagina", "rect": [0, 0, 300, 20], "text": "Página [Page#] de [TotalPages#]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 40, "height": 20, "rowCount": 1,
       "objects": [{"type": "crosstab", "name": "Cruzada", "rect": [0, 0, 700, 20], "dataset": "dados",
                    "font": {"family": "Arial", "size": 8}, %1}]})")
                       .arg(crossTab),
                   QStringLiteral("\"dados\""), pageExtra);
}

const char *kDaily = R"(
  "rows": [{"field": "NOME_USUARIO", "caption": "Operador", "width": 120, "total": "Total"},
           {"field": "DATA", "caption": "DATA", "width": 80, "total": "Total"},
           {"field": "DIA", "caption": "DIA", "width": 40}],
  "columns": [{"field": "cod_operacao", "caption": "Código da Operação", "total": "Total Diário"}],
  "cell": {"field": "QUANTIDADE", "function": "sum", "header": "QUANTIDADE", "width": 60},
  "headerFill": "#e8eef6", "totalFill": "#f2f2f2")";

PreparedReport run(const QByteArray &json, const DataSource &data)
{
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("dados"), &data);
    return r->prepare();
}

// The cross table's boxes on a page as a table: one line per distinct top, one column per
// distinct left edge, empty where no box starts there. The page header is left out.
QStringList grid(const PreparedReport &p, int page)
{
    std::set<int> ys, xs;
    std::map<std::pair<int, int>, QString> at;
    for (const PItem &it : p.pages[size_t(page)].items) {
        if (it.kind != PKind::Text || p.text(it).startsWith(u"Página"))
            continue;
        const int y = qRound(it.y), x = qRound(it.x);
        ys.insert(y);
        xs.insert(x);
        at[{y, x}] = p.text(it).toString();
    }
    QStringList out;
    for (int y : ys) {
        QStringList line;
        for (int x : xs) {
            const auto it = at.find({y, x});
            line << (it == at.end() ? QString() : it->second);
        }
        out << line.join(u'|');
    }
    return out;
}

const PItem *findText(const PreparedReport &p, int page, const QString &text)
{
    for (const PItem &it : p.pages[size_t(page)].items)
        if (it.kind == PKind::Text && p.text(it) == text)
            return &it;
    return nullptr;
}

QDate day(int d, int m)
{
    return QDate(2024, m, d);
}

} // namespace

TEST(CrossTab, DailyOperationsTotalsPerLevelInAscendingOrder)
{
    // Rows come unsorted; one cell gets two rows (two plant sections) that are summed.
    auto data = makeDataset(kOperations, {
                                             {QStringLiteral("Bruno"), day(1, 3), QStringLiteral("SEX."), 5, 150},
                                             {QStringLiteral("Ana"), day(2, 3), QStringLiteral("SAB."), 4, 9},
                                             {QStringLiteral("Ana"), day(1, 3), QStringLiteral("SEX."), 2, 9},
                                             {QStringLiteral("Ângela"), day(1, 3), QStringLiteral("SEX."), 1, 9},
                                             {QStringLiteral("Ana"), day(1, 3), QStringLiteral("SEX."), 1, 150},
                                             {QStringLiteral("Ana"), day(1, 3), QStringLiteral("SEX."), 3, 9},
                                             {QStringLiteral("Ana"), day(10, 2), QStringLiteral("SAB."), 7, 150},
                                         });
    const PreparedReport p =
        run(crossTabTemplate(QString::fromUtf8(kDaily), QStringLiteral(", \"orientation\": \"landscape\"")), *data);
    ASSERT_EQ(p.pageCount(), 1);
    // Operation 9 before 150 (numbers), 10/02 before 01/03 (dates), Ângela between Ana and
    // Bruno (texts); no total per date, a total per operator and one for the whole table.
    const QStringList expected = {
        QStringLiteral("QUANTIDADE|||Código da Operação||"),
        QStringLiteral("Operador|DATA|DIA|9|150|Total Diário"),
        QStringLiteral("Ana|10/02/2024|SAB.||7|7"),
        QStringLiteral("|01/03/2024|SEX.|5|1|6"),
        QStringLiteral("|02/03/2024|SAB.|4||4"),
        QStringLiteral("|Total||9|8|17"),
        QStringLiteral("Ângela|01/03/2024|SEX.|1||1"),
        QStringLiteral("|Total||1||1"),
        QStringLiteral("Bruno|01/03/2024|SEX.||5|5"),
        QStringLiteral("|Total|||5|5"),
        QStringLiteral("Total|||10|13|23"),
    };
    EXPECT_EQ(grid(p, 0), expected);

    // Totals bold (captions and values), plain cells not; numbers right-aligned; framed.
    const auto styleOf = [&](const QString &text) {
        const PItem *it = findText(p, 0, text);
        EXPECT_NE(it, nullptr) << text.toStdString();
        return it ? p.styles[it->style] : PStyle();
    };
    for (const QString &t : {QStringLiteral("Total Diário"), QStringLiteral("Total"), QStringLiteral("23")})
        EXPECT_TRUE(styleOf(t).fontFlags & 1) << t.toStdString();
    const PStyle plain = styleOf(QStringLiteral("5")); // the first "5" written: Ana's cell for 01/03, operation 9
    EXPECT_FALSE(plain.fontFlags & 1);
    EXPECT_EQ(plain.hAlign, 1);
    EXPECT_EQ(plain.frameSides, 15);
    EXPECT_EQ(styleOf(QStringLiteral("23")).hAlign, 1);
    EXPECT_NE(styleOf(QStringLiteral("Operador")).fill, 0u);

    ASSERT_TRUE(renderPageImage(p, 0, 96).save(imageFolder() + QStringLiteral("/crosstab-daily.png")));
}

TEST(CrossTab, MonthlyCountWithTwoColumnLevelsAndTheirTotals)
{
    auto data =
        makeDataset({QStringLiteral("TIPO:text"), QStringLiteral("ACESSORIO:text"), QStringLiteral("ANO:int"),
                     QStringLiteral("M:text"), QStringLiteral("COD:int")},
                    {
                        {QStringLiteral("PROTETOR"), QStringLiteral("P1"), 2024, QStringLiteral("02-FEV"), 7},
                        {QStringLiteral("ENVELOPE"), QStringLiteral("A1"), 2024, QStringLiteral("01-JAN"), 1},
                        {QStringLiteral("ENVELOPE"), QStringLiteral("A1"), 2023, QStringLiteral("12-DEZ"), 2},
                        {QStringLiteral("ENVELOPE"), QStringLiteral("A2"), 2024, QStringLiteral("02-FEV"), QVariant()},
                        {QStringLiteral("ENVELOPE"), QStringLiteral("A1"), 2023, QStringLiteral("12-DEZ"), 3},
                        {QStringLiteral("ENVELOPE"), QStringLiteral("A2"), 2024, QStringLiteral("01-JAN"), 4},
                    });
    const PreparedReport p = run(crossTabTemplate(QStringLiteral(R"(
      "rows": [{"field": "TIPO", "caption": "TIPO", "total": "Grand Total"},
               {"field": "ACESSORIO", "caption": "ACESSÓRIO", "total": "Total"}],
      "columns": [{"field": "ANO", "total": "Grand Total"}, {"field": "M", "total": "Total"}],
      "cell": {"field": "COD", "function": "count", "width": 60})"),
                                                  QStringLiteral(", \"orientation\": \"landscape\"")),
                                 *data);
    ASSERT_EQ(p.pageCount(), 1);
    // A null value is not counted (A2 in February prints 0: it has a row but no value).
    const QStringList expected = {
        QStringLiteral("TIPO|ACESSÓRIO|2023||2024|||Grand Total"),
        QStringLiteral("||12-DEZ|Total|01-JAN|02-FEV|Total|"),
        QStringLiteral("ENVELOPE|A1|2|2|1||1|3"),
        QStringLiteral("|A2|||1|0|1|1"),
        QStringLiteral("|Total|2|2|2|0|2|4"),
        QStringLiteral("PROTETOR|P1||||1|1|1"),
        QStringLiteral("|Total||||1|1|1"),
        QStringLiteral("Grand Total||2|2|2|1|3|5"),
    };
    EXPECT_EQ(grid(p, 0), expected);
    // A value spans the columns under it; an inner level's total spans one header line, the
    // outer level's total both.
    EXPECT_FLOAT_EQ(findText(p, 0, QStringLiteral("2024"))->w, 180);
    EXPECT_FLOAT_EQ(findText(p, 0, QStringLiteral("Grand Total"))->h, 36);
}

TEST(CrossTab, WideTableContinuesItsColumnsOnFurtherPagesWithRowHeaders)
{
    // 20 operations and the total: 21 columns of 60 beside 150 of row headers on a portrait
    // page (718 wide) make blocks of 9, 9 and 3 columns, each block on its own page.
    QList<QVariantList> rows;
    for (const QString &op : {QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")})
        for (int code = 10; code <= 200; code += 10)
            rows.push_back({op, day(1, 3), QStringLiteral("SEX."), code / 10, code});
    auto data = makeDataset(kOperations, rows);
    const PreparedReport p = run(crossTabTemplate(QStringLiteral(R"(
      "rows": [{"field": "NOME_USUARIO", "caption": "Operador", "width": 150, "total": "Total"}],
      "columns": [{"field": "cod_operacao", "caption": "Código da Operação", "total": "Total Diário"}],
      "cell": {"field": "QUANTIDADE", "header": "QUANTIDADE"})")),
                                 *data);
    ASSERT_EQ(p.pageCount(), 3);
    const QStringList texts = pageTexts(p);
    for (int page = 0; page < 3; ++page)
        for (const char *t : {"Operador", "Ana", "Bruno", "Carla", "Total", "Código da Operação"})
            EXPECT_TRUE(texts[page].split(u'|').contains(QString::fromUtf8(t))) << page << " " << t;
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(texts[page].contains(QStringLiteral("Página %1 de 3").arg(page + 1))); // pages counted first
    EXPECT_TRUE(texts[0].contains(u"|90|") && !texts[0].contains(u"|100|"));
    EXPECT_TRUE(texts[1].contains(u"|100|") && texts[1].contains(u"|180|") && !texts[1].contains(u"|190|"));
    EXPECT_TRUE(texts[2].contains(u"|200|") && texts[2].contains(u"Total Diário"));
    // Each operator's total across every operation (1 + 2 + ... + 20) and the grand total.
    EXPECT_EQ(grid(p, 2).last(), QStringLiteral("Total|57|60|630"));
    EXPECT_TRUE(grid(p, 2).contains(QStringLiteral("Ana|19|20|210")));

    // The same pages read back from the PDF.
    ScratchDir dir;
    const QString pdf = dir.file(QStringLiteral("cruzada.pdf"));
    QString error;
    ASSERT_TRUE(exportPdf(p, pdf, &error)) << error.toStdString();
    const QStringList pdfPages = pdfText(pdf).split(u'\f');
    ASSERT_GE(pdfPages.size(), 3);
    EXPECT_TRUE(pdfPages[1].contains(u"Operador") && pdfPages[1].contains(u"Carla"));
    EXPECT_TRUE(pdfPages[1].contains(QRegularExpression(QStringLiteral("Ana\\s+10\\s+11\\s+12"))));
    EXPECT_FALSE(pdfPages[1].contains(u"Total Diário"));
    EXPECT_TRUE(pdfPages[2].contains(QRegularExpression(QStringLiteral("Total\\s+57\\s+60\\s+630"))));
}

TEST(CrossTab, LongTableContinuesItsRowsBelowRepeatedHeaders)
{
    // Ana has 70 dates (more than a page holds), Bruno 5: Ana's group goes on over the break.
    QList<QVariantList> rows;
    for (int i = 0; i < 70; ++i)
        rows.push_back({QStringLiteral("Ana"), QDate(2024, 1, 1).addDays(i), QStringLiteral("X"), 1, 101});
    for (int i = 0; i < 5; ++i)
        rows.push_back({QStringLiteral("Bruno"), QDate(2024, 1, 1).addDays(i), QStringLiteral("X"), 2, 101});
    auto data = makeDataset(kOperations, rows);
    const PreparedReport p = run(crossTabTemplate(QStringLiteral(R"(
      "rows": [{"field": "NOME_USUARIO", "caption": "Operador", "width": 150, "total": "Total"},
               {"field": "DATA", "caption": "DATA", "width": 80, "total": "Total"}],
      "columns": [{"field": "cod_operacao", "total": "Total Diário"}],
      "cell": {"field": "QUANTIDADE"})")),
                                 *data);
    ASSERT_EQ(p.pageCount(), 2);
    const QStringList first = grid(p, 0), second = grid(p, 1);
    // The column headers open both pages; the second page goes on with Ana's dates, her name
    // repeated on its first line.
    EXPECT_EQ(first[0], QStringLiteral("Operador|DATA|101|Total Diário"));
    EXPECT_EQ(second[0], first[0]);
    EXPECT_TRUE(second[1].startsWith(u"Ana|")) << second[1].toStdString();
    EXPECT_EQ(second.last(), QStringLiteral("Total||80|80"));
    EXPECT_TRUE(second.contains(QStringLiteral("|Total|70|70")));
    // Every date line printed exactly once over the two pages, none lost at the break.
    int dateLines = 0;
    for (const QString &line : first + second)
        dateLines += line.contains(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/2024"))) ? 1 : 0;
    EXPECT_EQ(dateLines, 75);
    // The body of the first page is used to its foot.
    float lowest = 0;
    for (const PItem &it : p.pages[0].items)
        lowest = qMax(lowest, it.y + it.h);
    EXPECT_GT(lowest, p.pages[0].height - 10 * kUnitsPerMm - 18);
    EXPECT_LE(lowest, p.pages[0].height - 10 * kUnitsPerMm + 0.01);
    ASSERT_TRUE(renderPageImage(p, 1, 96).save(imageFolder() + QStringLiteral("/crosstab-continued.png")));
}

TEST(CrossTab, TemplateAndFieldErrorsNameTheObject)
{
    const struct {
        const char *members;
        const char *message;
    } cases[] = {
        {R"("columns": [{"field": "cod_operacao"}], "cell": {"field": "QUANTIDADE"})", "sem \"rows\""},
        {R"("rows": [{"field": "DIA"}], "columns": [{"field": "cod_operacao"}], "cell": {"field": "QUANTIDADE", "function": "avg"})",
         "\"function\" inválida"},
        {R"("rows": [{"field": "DIA"}], "columns": [{"field": "cod_operacao"}], "cell": {"function": "sum"})",
         "precisa de \"field\""},
        {R"("rows": [{"field": "DIA", "colour": 1}], "columns": [{"field": "cod_operacao"}], "cell": {"field": "QUANTIDADE"})",
         "propriedade desconhecida \"colour\""},
    };
    for (const auto &c : cases) {
        try {
            makeReport(crossTabTemplate(QString::fromUtf8(c.members)));
            ADD_FAILURE() << "accepted: " << c.members;
        } catch (const TemplateError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)) &&
                        e.message().contains(u"MasterData1/Cruzada"))
                << e.message().toStdString();
        }
    }
    // Not on a band fixed to the page.
    QByteArray onHeader = crossTabTemplate(QStringLiteral(
        R"("rows": [{"field": "DIA"}], "columns": [{"field": "cod_operacao"}], "cell": {"field": "QUANTIDADE"})"));
    onHeader.replace(R"("type": "MasterData", "name": "MasterData1")",
                     R"("type": "PageHeader", "name": "MasterData1")");
    onHeader.replace(R"(, "rowCount": 1)", "");
    EXPECT_THROW(makeReport(onHeader), TemplateError);
    // A field the bound dataset lacks is named when the report is prepared.
    auto data = makeDataset(kOperations, {{QStringLiteral("Ana"), day(1, 3), QStringLiteral("SEX."), 1, 9}});
    auto r = makeReport(crossTabTemplate(QStringLiteral(
        R"("rows": [{"field": "SETOR"}], "columns": [{"field": "cod_operacao"}], "cell": {"field": "QUANTIDADE"})")));
    r->bindDataset(QStringLiteral("dados"), data.get());
    try {
        r->prepare();
        ADD_FAILURE() << "prepared without the field";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(u"\"SETOR\"") && e.message().contains(u"Cruzada"))
            << e.message().toStdString();
    }
}

TEST(CrossTab, OnADataBandOverItsOwnDatasetPrintsOnce)
{
    auto data = makeDataset(kOperations, {{QStringLiteral("Ana"), day(1, 3), QStringLiteral("SEX."), 1, 9},
                                          {QStringLiteral("Bruno"), day(1, 3), QStringLiteral("SEX."), 2, 9},
                                          {QStringLiteral("Carla"), day(1, 3), QStringLiteral("SEX."), 3, 9}});
    QByteArray json = crossTabTemplate(QString::fromUtf8(kDaily));
    json.replace(R"("rowCount": 1)", R"("dataset": "dados")");
    const PreparedReport p = run(json, *data);
    ASSERT_EQ(p.pageCount(), 1);
    const QStringList g = grid(p, 0);
    EXPECT_EQ(g.count(QStringLiteral("Operador|DATA|DIA|9|Total Diário")), 1);
    EXPECT_EQ(g.last(), QStringLiteral("Total|||6|6"));
}
