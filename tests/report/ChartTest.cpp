// The chart object: pies and bars per group or over a whole dataset, series switched on and
// off, kept as vectors in the prepared report, in its file and in PDF, as a picture in HTML and RTF.

#include "ReportFixtures.h"

#include "TestSupport.h"
#include "platform/report/Export.h"
#include "platform/report/Render.h"
#include "platform/report/exporters/Exporters.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kavim;
using namespace kavim::report;
using namespace kavim::test;

namespace {

// Operations per operator and day; a chart per operator in the group footer, a pie series
// first and a bar series second over the rows of the group.
const char *kPerOperator = R"({"report": "frxReport1", "datasets": ["Graf1"], "pages": [
  {"name": "Graf1", "orientation": "landscape", "margins": 10, "bands": [
    {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 30,
     "objects": [{"type": "text", "name": "Titulo", "rect": [0, 0, 1000, 24], "text": "Gráfico de Quantidade de Operações Realizadas por Dia",
                  "font": {"size": 14, "bold": true}, "align": "center"}]},
    {"type": "GroupHeader", "name": "GroupHeader1", "top": 40, "height": 22, "condition": "Graf1.\"COD_USUARIO\"", "keepTogether": true,
     "objects": [{"type": "text", "name": "Operador", "rect": [0, 0, 600, 20], "text": "[Graf1.\"COD_USUARIO\"] - [Graf1.\"NOME_USUARIO\"]",
                  "font": {"bold": true}}]},
    {"type": "MasterData", "name": "MasterData1", "top": 70, "height": 0, "dataset": "Graf1"},
    {"type": "GroupFooter", "name": "GroupFooter1", "top": 80, "height": 300,
     "objects": [{"type": "chart", "name": "Chart1", "rect": [0, 0, 1050, 300], "title": "Operações por dia",
                  "series": [{"name": "Pizza", "kind": "pie", "dataBand": "MasterData1", "x": "<Graf1.\"DATA\">", "y": "<Graf1.\"QTDE\">"},
                             {"name": "Barras", "kind": "bar", "active": false, "dataBand": "MasterData1",
                              "x": "<Graf1.\"DATA\">", "y": "<Graf1.\"QTDE\">"}]}]}]}]})";

// Two operators. Operator 7 has three days with 5, 12 and 3 operations (total 20), and operator 9
// has two days with 8 and 4 (total 12). These totals drive the ratio checked at 663.
std::unique_ptr<ClientDataset> operations()
{
    const QDate d(2012, 2, 1);
    return makeDataset({QStringLiteral("COD_USUARIO:int"), QStringLiteral("NOME_USUARIO:text"),
                        QStringLiteral("DATA:date"), QStringLiteral("QTDE:int"), QStringLiteral("OPER:text")},
                       {{7, QStringLiteral("JOÃO"), d, 5, QStringLiteral("010")},
                        {7, QStringLiteral("JOÃO"), d.addDays(1), 12, QStringLiteral("010")},
                        {7, QStringLiteral("JOÃO"), d.addDays(2), 3, QStringLiteral("020")},
                        {9, QStringLiteral("MARIA"), d, 8, QStringLiteral("020")},
                        {9, QStringLiteral("MARIA"), d.addDays(3), 4, QStringLiteral("020")}});
}

// Returns pointers into p's pages. They stay valid only while p lives and is not changed.
std::vector<const PItem *> chartItems(const PreparedReport &p)
{
    std::vector<const PItem *> out;
    for (const PPage &page : p.pages)
        for (const PItem &it : page.items)
            if (it.kind == PKind::Chart)
                out.push_back(&it);
    return out;
}

QStringList drawingTexts(const PreparedReport &p, const PItem &chart)
{
    // chart.offset indexes the prepared report's drawing list, and at() throws if the offset is
    // out of range. Only drawing items with text are kept, in drawing order.
    QStringList out;
    for (const PDrawItem &e : p.drawings.at(chart.offset).items)
        if (!e.text.isEmpty())
            out << e.text;
    return out;
}

// Filled shapes of a drawing: slices or bars, and the legend's colour boxes.
int filledShapes(const PreparedReport &p, const PItem &chart)
{
    int n = 0;
    // A shape counts only when it has no text and a fill with non-zero alpha, so outlines and
    // transparent shapes are not counted.
    for (const PDrawItem &e : p.drawings.at(chart.offset).items)
        if (e.text.isEmpty() && qAlpha(e.fill))
            ++n;
    return n;
}

// data is declared before report, so it is built first and, by reverse member order, destroyed
// after the report that reads it.
struct Prepared {
    std::unique_ptr<ClientDataset> data = operations();
    std::unique_ptr<Report> report = makeReport(kPerOperator);
    Prepared() { report->bindDataset(QStringLiteral("Graf1"), data.get()); }
};

TEST(Chart, PieOrBarsPerGroupFromTheGroupsRows)
{
    Prepared f;
    // The template leaves the bar series inactive, so the first preparation draws only the pie,
    // with labels of the form "date: quantity".
    const PreparedReport pie = f.report->prepare();
    auto charts = chartItems(pie);
    // The chart sits in the group footer, so each of the two operator groups prints one chart fed
    // only by its own rows.
    ASSERT_EQ(charts.size(), 2u); // one per operator
    const QStringList first = drawingTexts(pie, *charts[0]);
    for (const char *label : {"01/02/2012: 5", "02/02/2012: 12", "03/02/2012: 3", "Operações por dia"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(label))) << first.join(u'|').toStdString();
    EXPECT_EQ(filledShapes(pie, *charts[0]), 3 + 3); // three slices, three legend boxes
    const QStringList second = drawingTexts(pie, *charts[1]);
    EXPECT_TRUE(second.contains(QStringLiteral("01/02/2012: 8")));
    EXPECT_TRUE(second.contains(QStringLiteral("04/02/2012: 4")));
    EXPECT_FALSE(second.contains(QStringLiteral("02/02/2012: 12"))); // nothing of the first group
    EXPECT_EQ(filledShapes(pie, *charts[1]), 2 + 2);
    // The chart fills its band below the group's header.
    EXPECT_FLOAT_EQ(charts[0]->w, 1050);
    EXPECT_FLOAT_EQ(charts[0]->h, 300);
    // Page 0 is rendered at 96 dpi and saved so the drawing can be inspected.
    ASSERT_TRUE(renderPageImage(pie, 0, 96).save(imageFolder() + QStringLiteral("/chart-pie.png")));

    // "Barras": the bar series on, the pie off.
    f.report->setChartSeriesActive(QStringLiteral("Chart1"), 0, false);
    f.report->setChartSeriesActive(QStringLiteral("Chart1"), 1, true);
    EXPECT_FALSE(f.report->chartSeriesActive(QStringLiteral("Chart1"), 0));
    const PreparedReport bars = f.report->prepare();
    charts = chartItems(bars);
    ASSERT_EQ(charts.size(), 2u);
    const QStringList barTexts = drawingTexts(bars, *charts[0]);
    // Bars put the dates on the axis and the quantities as separate labels, so the combined pie
    // label must not appear.
    for (const char *label : {"01/02/2012", "02/02/2012", "03/02/2012", "5", "12", "3"})
        EXPECT_TRUE(barTexts.contains(QString::fromUtf8(label))) << barTexts.join(u'|').toStdString();
    EXPECT_FALSE(barTexts.contains(QStringLiteral("01/02/2012: 5")));
    EXPECT_EQ(filledShapes(bars, *charts[0]), 3 + 3); // three bars, three legend boxes
    ASSERT_TRUE(renderPageImage(bars, 0, 96).save(imageFolder() + QStringLiteral("/chart-bars.png")));

    // Nothing active: the chart says so instead of drawing an empty frame.
    f.report->setChartSeriesActive(QStringLiteral("Chart1"), 1, false);
    // With both series off, the drawing holds only the title and the "Sem dados" notice.
    const PreparedReport none = f.report->prepare();
    EXPECT_EQ(drawingTexts(none, *chartItems(none)[0]),
              (QStringList{QStringLiteral("Operações por dia"), QStringLiteral("Sem dados")}));

    // Index 2 is past the two series, and Chart9 does not exist. Both raise ReportError.
    EXPECT_THROW(f.report->setChartSeriesActive(QStringLiteral("Chart1"), 2, true), ReportError);
    EXPECT_THROW(f.report->setChartSeriesActive(QStringLiteral("Chart9"), 0, true), ReportError);
}

TEST(Chart, OverAWholeDatasetEqualTextsAddUp)
{
    // A bar chart of the quantity per operator over every row, above a listing of the rows.
    const QByteArray json =
        R"({"report": "frxReport1", "datasets": ["Graf3", "Graf1"], "pages": [{"name": "Graf3", "bands": [
      {"type": "ReportTitle", "name": "ReportTitle1", "top": 0, "height": 260,
       "objects": [{"type": "chart", "name": "Chart3", "rect": [0, 0, 700, 250], "legend": false,
                    "series": [{"kind": "bar", "dataset": "Graf1", "x": "<Graf1.\"NOME_USUARIO\">", "y": "<Graf1.\"QTDE\">"}]}]},
      {"type": "MasterData", "name": "MasterData1", "top": 300, "height": 20, "dataset": "Graf3",
       "objects": [{"type": "text", "name": "Cod", "rect": [0, 0, 100, 20], "field": "Graf3.\"COD\""}]}]}]})";
    // With a dataset series in the report title, the chart reads every row of Graf1 regardless of
    // the Graf3 listing. Rows with the same X text add up: JOÃO 5+12+3=20 and MARIA 8+4=12. So
    // each name appears once, and the bar heights stand in the ratio 20/12.
    auto graf1 = operations();
    auto graf3 = makeDataset({QStringLiteral("COD:int")}, {{1}, {2}});
    auto r = makeReport(json);
    r->bindDataset(QStringLiteral("Graf1"), graf1.get());
    r->bindDataset(QStringLiteral("Graf3"), graf3.get());
    const PreparedReport p = r->prepare();
    const auto charts = chartItems(p);
    ASSERT_EQ(charts.size(), 1u);
    const QStringList texts = drawingTexts(p, *charts[0]);
    EXPECT_EQ(texts.count(QStringLiteral("JOÃO")), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("MARIA")), 1) << texts.join(u'|').toStdString();
    std::vector<double> heights;
    for (const PDrawItem &e : p.drawings[charts[0]->offset].items)
        if (e.text.isEmpty() && qAlpha(e.fill))
            heights.push_back(e.path.boundingRect().height());
    ASSERT_EQ(heights.size(), 2u);                           // two bars, no legend
    EXPECT_NEAR(heights[0] / heights[1], 20.0 / 12.0, 0.01); // 5 + 12 + 3 against 8 + 4
    // The listing of Graf3 below the chart is unaffected.
    EXPECT_EQ(pageTexts(p), QStringList{QStringLiteral("1|2")});

    // A Y value that is not a number stops the run with the chart named.
    auto bad = makeDataset({QStringLiteral("NOME_USUARIO:text"), QStringLiteral("QTDE:text")},
                           {{QStringLiteral("ANA"), QStringLiteral("muitos")}});
    // Rebinding the same Report to a dataset whose Y column is text makes the next prepare fail,
    // with a message that names Chart3 and the offending value.
    r->bindDataset(QStringLiteral("Graf1"), bad.get());
    try {
        r->prepare();
        ADD_FAILURE() << "prepared with a text as Y value";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Chart3"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("muitos"))) << e.message().toStdString();
    }
}

TEST(Chart, TemplateFaultsNameTheChart)
{
    const struct {
        const char *series;
        const char *message;
    } cases[] = {
        {R"([])", "gráfico sem \"series\""},
        {R"([{"kind": "line", "dataBand": "MasterData1", "x": "1", "y": "1"}])", "\"kind\" deve ser pie ou bar"},
        {R"([{"kind": "pie", "x": "1", "y": "1"}])", "informe \"dataBand\""},
        {R"([{"kind": "pie", "dataBand": "MasterData1", "dataset": "Dados", "x": "1", "y": "1"}])",
         "informe \"dataBand\""},
        {R"([{"kind": "pie", "dataBand": "MasterData9", "x": "1", "y": "1"}])",
         "banda de dados \"MasterData9\" inexistente"},
        {R"([{"kind": "pie", "dataset": "Outros", "x": "1", "y": "1"}])", "conjunto de dados \"Outros\" não declarado"},
        {R"([{"kind": "pie", "dataBand": "MasterData1", "x": "<Outros.\"A\">", "y": "1"}])",
         "conjunto de dados \"Outros\" não declarado"},
        {R"([{"kind": "pie", "dataBand": "MasterData1", "x": "(1", "y": "1"}])", "série 1, x"},
        {R"([{"kind": "pie", "dataBand": "MasterData1", "y": "1"}])", "informe as expressões"},
        {R"([{"kind": "pie", "dataBand": "MasterData1", "x": "1", "y": "1", "colour": "red"}])",
         "propriedade desconhecida \"colour\""},
    };
    // Each series array is put into a one-page template with a footer chart. The error must carry
    // the chart's path Page1/Footer1/Chart1 plus the specific fault, such as giving both dataBand
    // and dataset, a band that does not exist, an expression that does not parse, a missing x or
    // an unknown key.
    for (const auto &c : cases) {
        const QByteArray json = onePage(QStringLiteral(R"(
          {"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados"},
          {"type": "Footer", "name": "Footer1", "top": 50, "height": 200,
           "objects": [{"type": "chart", "name": "Chart1", "rect": [0, 0, 400, 200], "series": %1}]})")
                                            .arg(QString::fromUtf8(c.series)));
        try {
            parseTemplate(json, QStringLiteral("teste.json"));
            ADD_FAILURE() << "accepted: " << c.series;
        } catch (const TemplateError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Page1/Footer1/Chart1"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

TEST(Chart, PreparedFileKeepsTheChartAndOlderFilesStillOpen)
{
    Prepared f;
    // Saving and loading must keep every drawing item: path, fill and style.
    const PreparedReport p = f.report->prepare();
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("r.fp"));
    QString error;
    ASSERT_TRUE(p.save(path, &error)) << error.toStdString();
    PreparedReport back;
    ASSERT_TRUE(back.load(path, &error)) << error.toStdString();
    const auto before = chartItems(p), after = chartItems(back);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(drawingTexts(back, *after[i]), drawingTexts(p, *before[i]));
        const PDrawing &a = p.drawings[before[i]->offset], &b = back.drawings[after[i]->offset];
        ASSERT_EQ(a.items.size(), b.items.size());
        for (size_t k = 0; k < a.items.size(); ++k) {
            EXPECT_EQ(a.items[k].path, b.items[k].path);
            EXPECT_EQ(a.items[k].fill, b.items[k].fill);
            // Styles are compared through each side's own style table, so only their contents must
            // match, not their indices.
            EXPECT_EQ(back.styles[b.items[k].style], p.styles[a.items[k].style]);
        }
    }
    // The reloaded report must render pixel for pixel like the original.
    EXPECT_EQ(renderPageImage(back, 0, 96), renderPageImage(p, 0, 96));

    // A file of the previous format (no drawings) still opens; a newer one gets a message.
    const PreparedReport plain = [] {
        auto ds = makeDataset({QStringLiteral("COD:int")}, {{1}, {2}});
        auto r = makeReport(
            onePage(R"({"type": "MasterData", "name": "MasterData1", "top": 0, "height": 20, "dataset": "Dados",
            "objects": [{"type": "text", "name": "Cod", "rect": [0, 0, 100, 20], "field": "Dados.\"COD\""}]})"));
        r->bindDataset(QStringLiteral("Dados"), ds.get());
        return r->prepare();
    }();
    ASSERT_TRUE(plain.save(path, &error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes.chop(4); // the empty list of drawings
    bytes[4] = 0;
    bytes[5] = 3; // the version before drawings
    file.seek(0);
    file.write(bytes);
    // The rewritten data is four bytes shorter, so the file is truncated. Otherwise the old
    // trailing bytes would remain and be read as part of the file.
    file.resize(bytes.size());
    file.close();
    ASSERT_TRUE(back.load(path, &error)) << error.toStdString();
    EXPECT_EQ(pageTexts(back), QStringList{QStringLiteral("1|2")});
    // A version above the current one must fail with a message that mentions the version, instead
    // of reading data it does not understand.
    bytes[5] = 9;
    // WriteOnly truncates the file before the bytes with version 9 are written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_FALSE(back.load(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("versão"))) << error.toStdString();
}

TEST(Chart, PdfKeepsVectorsAndTextsDocumentsGetAPicture)
{
    Prepared f;
    // Turning on the bar series next to the pie, which is active by default, puts both series in
    // each chart, so both legend names reach the PDF.
    f.report->setChartSeriesActive(QStringLiteral("Chart1"), 1, true); // pie and bars side by side
    const PreparedReport p = f.report->prepare();
    ScratchDir dir;
    QString error;
    const QString pdf = dir.file(QStringLiteral("r.pdf"));
    ASSERT_TRUE(exportPdf(p, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    for (const char *label : {"Operações por dia", "02/02/2012: 12", "Pizza", "Barras", "04/02/2012: 4"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << label << "\n" << text.toStdString();
    ASSERT_TRUE(renderPageImage(p, 0, 96).save(imageFolder() + QStringLiteral("/chart-both.png")));
    // pdfimages -list prints two header lines and then one line per image. Exactly two lines means
    // the charts went into the PDF as vectors and text, not as pictures. The check is skipped when
    // the tool is not installed.
    const bool pdfimages = !QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty();
    if (pdfimages) {
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        ASSERT_TRUE(images.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 2) << "the chart became an image in the PDF"; // only the list's header lines
    }

    const QString html = dir.file(QStringLiteral("r.html"));
    ASSERT_TRUE(exporters::write(p, QStringLiteral("html"), html, &error)) << error.toStdString();
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    // HTML gets one embedded PNG per chart, two here, sized to the chart's rectangle of 1050 by
    // 300.
    EXPECT_EQ(page.count(QStringLiteral("<img src=\"data:image/png;base64,")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("width=\"1050\" height=\"300\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("7 - JOÃO")));

    // The documents and spreadsheets take it through their picture path (RTF read back here).
    const QString rtf = dir.file(QStringLiteral("r.rtf"));
    ASSERT_TRUE(exporters::write(p, QStringLiteral("rtf"), rtf, &error)) << error.toStdString();
    QFile doc(rtf);
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    // RTF embeds each chart as a PNG picture, one \pngblip per chart.
    EXPECT_EQ(QString::fromLatin1(doc.readAll()).count(QStringLiteral("\\pngblip")), 2);
    KAVIM_REQUIRE_TOOL(pdfimages, "pdfimages (poppler-utils), which lists the PDF's pictures");
}

TEST(Chart, TwoReportsOfOneTemplateKeepTheirOwnPoints)
{
    // The second window's dataset has its columns in another order: shared expression trees
    // would read the first one's columns.
    const ReportTemplate shared = parseTemplate(kPerOperator, QStringLiteral("grafico.json"));
    const QDate d(2012, 2, 1);
    auto reordered = makeDataset({QStringLiteral("OPER:text"), QStringLiteral("QTDE:int"), QStringLiteral("DATA:date"),
                                  QStringLiteral("NOME_USUARIO:text"), QStringLiteral("COD_USUARIO:int")},
                                 {{QStringLiteral("010"), 6, d.addDays(5), QStringLiteral("ANA"), 3}});
    auto ops = operations();
    Report a(shared), b(shared);
    a.bindDataset(QStringLiteral("Graf1"), ops.get());
    b.bindDataset(QStringLiteral("Graf1"), reordered.get());
    // Each report is prepared step by step, one step at a time in turn, so both runs are in
    // progress together. step() returns true once finished, and the || keeps a finished run from
    // being stepped again.
    auto pa = a.begin();
    auto pb = b.begin();
    bool doneA = false, doneB = false;
    while (!doneA || !doneB) {
        doneA = doneA || pa->step(1);
        doneB = doneB || pb->step(1);
    }
    const auto chartsA = chartItems(pa->result()), chartsB = chartItems(pb->result());
    ASSERT_EQ(chartsA.size(), 2u);
    // Report a has two operators and so two charts, and b has one. Each chart must show the dates
    // of its own dataset.
    ASSERT_EQ(chartsB.size(), 1u);
    const QString textsA = drawingTexts(pa->result(), *chartsA[0]).join(u'|');
    const QString textsB = drawingTexts(pb->result(), *chartsB[0]).join(u'|');
    EXPECT_TRUE(textsA.contains(QStringLiteral("03/02/2012"))) << textsA.toStdString();
    EXPECT_TRUE(textsB.contains(QStringLiteral("06/02/2012"))) << textsB.toStdString();
}

} // namespace
