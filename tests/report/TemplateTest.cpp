// The template loader: a valid file loads into the model; a faulty one is refused with a
// message that names the file and the object at fault.

#include "ReportFixtures.h"

#include "TestSupport.h"
#include "platform/report/Template.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavim::report;
using namespace kavim::test;

namespace {

TEST(TemplateLoader, LoadsPagesBandsAndObjects)
{
    // The bands are listed out of order (MasterData at top 120, GroupHeader at 60, PageHeader at
    // 0), so the sorted order checked below can only come from the loader.
    const QByteArray json = R"({
      "report": "frxReport1", "datasets": ["Dados"], "variables": {"empresa": "''"},
      "options": {"printDialog": false, "printer": "Padrão"},
      "pages": [{"name": "Page1", "paper": [110, 160], "orientation": "portrait", "margins": [5, 6, 7, 8],
                 "printIfEmpty": false, "visible": false,
        "bands": [
          {"type": "MasterData", "name": "MasterData1", "top": 120, "height": 18, "dataset": "Dados",
           "columns": 3, "columnWidth": 200, "columnGap": 10,
           "objects": [{"type": "text", "name": "Memo1", "rect": [0, 0, 100, 18], "field": "Dados.\"COD\"",
                        "format": "%2.2n", "hideZeros": true, "align": "right",
                        "frame": {"sides": "LB", "style": "dot"},
                        "highlight": {"condition": "<line> mod 2 = 0", "fill": "#eeeeee"}},
                       {"type": "barcode", "name": "Bar1", "rect": [0, 0, 40, 100], "expression": "<Dados.\"COD\">", "rotation": 90}]},
          {"type": "GroupHeader", "name": "GroupHeader1", "top": 60, "height": 20, "condition": "Dados.\"GRP\"",
           "drillDown": true, "expanded": false, "outlineText": "[Dados.\"GRP\"]"},
          {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 40}
        ]}]})";
    // The file name passed here is used only to prefix error messages; the JSON bytes are parsed
    // directly.
    const ReportTemplate t = parseTemplate(json, QStringLiteral("x.json"));
    EXPECT_EQ(t.name, QStringLiteral("frxReport1"));
    EXPECT_FALSE(t.options.showPrintDialog);
    EXPECT_TRUE(t.options.printer.isEmpty()); // "Padrão" is the system's default printer
    ASSERT_EQ(t.pages.size(), 1u);
    const PageDef &p = t.pages[0];
    // "paper" [110, 160] gives width then height in millimetres, and from "margins" [5, 6, 7, 8]
    // the first value is the left margin and the last the bottom one.
    EXPECT_EQ(p.paperWidthMm(), 110);
    EXPECT_EQ(p.paperHeightMm(), 160);
    EXPECT_EQ(p.leftMm, 5);
    EXPECT_EQ(p.bottomMm, 8);
    EXPECT_FALSE(p.printIfEmpty);
    EXPECT_FALSE(p.visible);
    // Bands come sorted by their position: that is their order and nesting.
    ASSERT_EQ(p.bands.size(), 3u);
    // Sorted by top: 0 is PageHeader, 60 is GroupHeader, 120 is the MasterData.
    EXPECT_EQ(p.bands[0].type, BandType::PageHeader);
    EXPECT_EQ(p.bands[1].type, BandType::GroupHeader);
    EXPECT_FALSE(p.bands[1].expanded);
    const BandDef &md = p.bands[2];
    EXPECT_EQ(md.columns, 3);
    // A "field" entry is kept as the bracketed expression text, so Dados."COD" becomes
    // [Dados."COD"].
    EXPECT_EQ(md.objects[0].text, QStringLiteral("[Dados.\"COD\"]"));
    // The letters of "sides" map to side flags: "LB" gives Left | Bottom.
    EXPECT_EQ(md.objects[0].frame.sides, Side::Left | Side::Bottom);
    EXPECT_EQ(md.objects[0].frame.style, LineStyle::Dot);
    // A highlight that names only a fill sets setsFill and leaves setsFontColor off, so the
    // object's own font colour stays in force when the condition holds.
    EXPECT_TRUE(md.objects[0].highlight.setsFill);
    EXPECT_FALSE(md.objects[0].highlight.setsFontColor);
    // The barcode gives no font, and its font family comes out as Arial Black.
    EXPECT_EQ(md.objects[1].font.family, QStringLiteral("Arial Black"));
}

// Each case must be refused with a TemplateError whose message starts with "rel.json: <where>:"
// and contains the expected text; where is "(modelo)" for faults of the template as a whole.
TEST(TemplateLoader, FaultsNameFileAndObject)
{
    // One MasterData band whose %1 takes the objects of each case.
    const QString band = QStringLiteral(
        R"({"type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Dados", "objects": [%1]})");
    const struct {
        QString json;
        const char *where;
        const char *what;
    } cases[] = {
        {QStringLiteral("{"), "(modelo)", "JSON inválido"},
        {QString::fromUtf8(
             onePage(band.arg(R"({"type": "text", "name": "Memo1", "rect": [0,0,10,10], "text": "[1 +]"})"))),
         "Page1/MasterData1/Memo1", "Expressão inválida"},
        {QString::fromUtf8(
             onePage(band.arg(R"({"type": "text", "name": "Memo1", "rect": [0,0,10,10], "colour": "red"})"))),
         "Page1/MasterData1/Memo1", "propriedade desconhecida \"colour\""},
        {QString::fromUtf8(
             onePage(band.arg(R"({"type": "text", "name": "Memo1", "rect": [0,0,10,10], "text": "[Outro.\"X\"]"})"))),
         "Page1/MasterData1/Memo1", "\"Outro\" não declarado"},
        {QString::fromUtf8(onePage(band.arg(R"({"type": "text", "name": "Memo1", "rect": [0,0,10], "text": ""})"))),
         "Page1/MasterData1/Memo1", "\"rect\""},
        {QString::fromUtf8(onePage(band.arg(
             R"({"type": "text", "name": "Memo1", "rect": [0,0,10,10]}, {"type": "line", "name": "memo1", "rect": [0,0,10,0]})"))),
         "Page1/MasterData1/memo1", "nome repetido"},
        {QString::fromUtf8(onePage(band.arg(
             R"({"type": "text", "name": "Memo1", "rect": [0,0,10,10], "text": "[SUM(<Dados.\"X\">,MasterData9)]"})"))),
         "Page1/MasterData1/Memo1", "MasterData9"},
        {QString::fromUtf8(onePage(R"({"type": "GroupHeader", "name": "GH", "top": 0, "height": 10})")), "Page1/GH",
         "sem \"condition\""},
        {QString::fromUtf8(onePage(R"({"type": "Tabela", "name": "B", "top": 0})")), "Page1/B",
         "tipo de banda desconhecido"},
    };
    // When parseTemplate returns, ADD_FAILURE records the case and the loop goes on; only
    // TemplateError is caught, so any other exception ends the test as a failure.
    for (const auto &c : cases) {
        try {
            parseTemplate(c.json.toUtf8(), QStringLiteral("rel.json"));
            ADD_FAILURE() << "accepted a faulty template: " << c.what;
        } catch (const TemplateError &e) {
            const QString m = e.message();
            // The second name clash case shows that names are compared without case: "memo1"
            // clashes with "Memo1", and the message names the later object.
            EXPECT_TRUE(m.startsWith(QStringLiteral("rel.json: %1:").arg(QString::fromUtf8(c.where))))
                << m.toStdString();
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.what))) << m.toStdString();
        }
    }
}

// Every value the loader refuses names where it is (the object's path) and which key holds it.
// Each case starts from a valid template and changes one part of it.
TEST(TemplateLoader, ValueErrorsNamePathAndKey)
{
    // The default members together make a template that loads; each case overrides one member with
    // a designated initializer, and the others keep their defaults.
    struct Parts {
        const char *top = R"("datasets": ["Dados"], "variables": {"empresa": "''"})";
        const char *page = R"("name": "Page1", "margins": [5, 6, 7, 8])";
        const char *band = R"("type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Dados")";
        const char *object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10])";
    };
    struct Case {
        const char *name;
        Parts parts;
        const char *path;
        const char *key; // quoted in the message, or the last step of the path
    };
    // When an object has no name its path stops at the band, and for the printer byte case the
    // path is "dotMatrix/init" rather than a page path.
    const Case cases[] = {
        {"text for a number (rect)",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, "10", 10])"},
         "Page1/MasterData1/Memo1",
         "rect"},
        {"text for a number (band height)",
         {.band = R"("type": "MasterData", "name": "MasterData1", "top": 0, "height": "18", "dataset": "Dados")"},
         "Page1/MasterData1",
         "height"},
        {"text for a number (font size)",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "font": {"size": "9"})"},
         "Page1/MasterData1/Memo1",
         "size"},
        {"text for a number (page margins)",
         {.page = R"("name": "Page1", "margins": [5, "6", 7, 8])"},
         "Page1",
         "margins"},
        {"text for a number (page columns)", {.page = R"("name": "Page1", "columns": "2")"}, "Page1", "columns"},
        {"boolean",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "wordWrap": "sim")"},
         "Page1/MasterData1/Memo1",
         "wordWrap"},
        {"boolean (page)", {.page = R"("name": "Page1", "printIfEmpty": 1)"}, "Page1", "printIfEmpty"},
        {"text",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "format": 2)"},
         "Page1/MasterData1/Memo1",
         "format"},
        {"text (options)", {.top = R"("datasets": ["Dados"], "options": {"printer": 5})"}, "(modelo)", "printer"},
        {"colour name",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "fill": "verdinho")"},
         "Page1/MasterData1/Memo1",
         "fill"},
        {"colour type",
         {.object = R"("type": "shape", "name": "Memo1", "rect": [0, 0, 10, 10], "fill": 255)"},
         "Page1/MasterData1/Memo1",
         "fill"},
        {"frame colour",
         {.object = R"("type": "line", "name": "Memo1", "rect": [0, 0, 10, 0], "frame": {"color": "#12"})"},
         "Page1/MasterData1/Memo1",
         "color"},
        {"line style",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "frame": {"style": "wavy"})"},
         "Page1/MasterData1/Memo1",
         "style"},
        {"font size zero",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "font": {"size": 0})"},
         "Page1/MasterData1/Memo1",
         "size"},
        {"font size too large",
         {.object = R"("type": "barcode", "name": "Memo1", "rect": [0, 0, 10, 10], "expression": "1",
                       "font": {"size": 401})"},
         "Page1/MasterData1/Memo1",
         "size"},
        {"frame sides",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "frame": {"sides": "LX"})"},
         "Page1/MasterData1/Memo1",
         "sides"},
        {"negative width",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, -10, 10])"},
         "Page1/MasterData1/Memo1",
         "rect"},
        {"line start corner",
         {.object = R"("type": "line", "name": "Memo1", "rect": [0, 0, 10, 10], "from": "middle")"},
         "Page1/MasterData1/Memo1",
         "from"},
        {"negative band height",
         {.band = R"("type": "MasterData", "name": "MasterData1", "top": 0, "height": -1, "dataset": "Dados")"},
         "Page1/MasterData1",
         "height"},
        {"negative margin", {.page = R"("name": "Page1", "margins": -2)"}, "Page1", "margins"},
        {"negative margin in the list", {.page = R"("name": "Page1", "margins": [5, -6, 7, 8])"}, "Page1", "margins"},
        {"negative frame width",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "frame": {"width": -1})"},
         "Page1/MasterData1/Memo1",
         "width"},
        {"dataset on a band that has none",
         {.band = R"("type": "PageHeader", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Dados")"},
         "Page1/MasterData1",
         "dataset"},
        {"cross table without dataset",
         {.object = R"("type": "crosstab", "name": "Memo1", "rect": [0, 0, 10, 10])"},
         "Page1/MasterData1/Memo1",
         "dataset"},
        {"undeclared dataset of a band",
         {.band = R"("type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Outro")"},
         "Page1/MasterData1",
         "datasets"},
        {"undeclared dataset of a field",
         {.object = R"("type": "text", "name": "Memo1", "rect": [0, 0, 10, 10], "field": "Outro.\"COD\"")"},
         "Page1/MasterData1/Memo1",
         "datasets"},
        {"variable that is no expression text",
         {.top = R"("datasets": ["Dados"], "variables": {"empresa": 5})"},
         "(modelo)",
         "empresa"},
        {"variable with a faulty expression",
         {.top = R"("datasets": ["Dados"], "variables": {"empresa": "1 +"})"},
         "(modelo)",
         "empresa"},
        {"object with an empty type",
         {.object = R"("type": "", "name": "Memo1", "rect": [0, 0, 10, 10])"},
         "Page1/MasterData1/Memo1",
         "type"},
        {"band without a type",
         {.band = R"("name": "MasterData1", "top": 0, "height": 18)"},
         "Page1/MasterData1",
         "type"},
        {"object without a name", {.object = R"("type": "text", "rect": [0, 0, 10, 10])"}, "Page1/MasterData1", "name"},
        {"repeated dataset", {.top = R"("datasets": ["Dados", "dados"])"}, "(modelo)", "datasets"},
        {"invalid printer byte",
         {.top = R"("datasets": ["Dados"], "dotMatrix": {"init": "1B 4G"})"},
         "dotMatrix/init",
         "init"},
    };
    for (const Case &c : cases) {
        // Labels any failure inside this iteration with the case's name.
        SCOPED_TRACE(c.name);
        // Builds one page with one band holding one object: %1 takes the top-level keys, %2 the
        // page's, %3 the band's and %4 the object's.
        const QString json =
            QStringLiteral(R"({"report": "frxTeste", %1, "pages": [{%2, "bands": [{%3, "objects": [{%4}]}]}]})")
                .arg(QString::fromUtf8(c.parts.top), QString::fromUtf8(c.parts.page), QString::fromUtf8(c.parts.band),
                     QString::fromUtf8(c.parts.object));
        try {
            parseTemplate(json.toUtf8(), QStringLiteral("rel.json"));
            ADD_FAILURE() << "accepted: " << json.toStdString();
        } catch (const TemplateError &e) {
            const QString m = e.message();
            const QString path = QString::fromUtf8(c.path);
            const QString key = QString::fromUtf8(c.key);
            EXPECT_TRUE(m.startsWith(QStringLiteral("rel.json: %1:").arg(path))) << m.toStdString();
            // The key passes when the message quotes it or when the path already ends with it; for
            // "Page1/MasterData1" with key name, only the quoted form can pass.
            EXPECT_TRUE(m.contains(u'"' + key + u'"') || path.endsWith(u'/' + key)) << m.toStdString();
        }
    }
    // The valid starting point loads: every refusal above comes from the one changed part.
    EXPECT_NO_THROW(parseTemplate(
        QStringLiteral(R"({"report": "frxTeste", %1, "pages": [{%2, "bands": [{%3, "objects": [{%4}]}]}]})")
            .arg(QString::fromUtf8(Parts{}.top), QString::fromUtf8(Parts{}.page), QString::fromUtf8(Parts{}.band),
                 QString::fromUtf8(Parts{}.object))
            .toUtf8(),
        QStringLiteral("rel.json")));
    // Bytes that are no UTF-8 are refused with the line they are on.
    try {
        parseTemplate("{\"report\": \"frxTeste\",\n\"datasets\": [\"Dados\xE7\"]}", QStringLiteral("rel.json"));
        ADD_FAILURE() << "accepted bytes that are no UTF-8";
    } catch (const TemplateError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("rel.json: (modelo): JSON inválido na linha 2")))
            << e.message().toStdString();
    }
}

TEST(TemplateLoader, PreparationErrorsNameTheField)
{
    // The template loads, because field names are checked only against a bound dataset; prepare
    // then finds that NOME is not among the dataset's columns.
    auto ds = makeDataset({QStringLiteral("COD:int")}, {{1}});
    auto r =
        makeReport(onePage(R"({"type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Dados",
        "objects": [{"type": "text", "name": "Memo1", "rect": [0,0,50,18], "text": "[Dados.\"NOME\"]"}]})"));
    r->bindDataset(QStringLiteral("Dados"), ds.get());
    try {
        r->prepare();
        ADD_FAILURE() << "prepared with an unknown field";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Page1/MasterData1/Memo1"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"NOME\""))) << e.message().toStdString();
    }
    // An event without its C++ handler is refused before anything is prepared.
    auto r2 =
        makeReport(onePage(R"({"type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Dados",
        "onBeforePrint": "MasterData1OnBeforePrint"})"));
    r2->bindDataset(QStringLiteral("Dados"), ds.get());
    EXPECT_THROW(r2->prepare(), ReportError);
    // A dataset the window did not bind.
    auto r3 = makeReport(
        onePage(R"({"type": "MasterData", "name": "MasterData1", "top": 0, "height": 18, "dataset": "Dados"})"));
    // Nothing is bound to Dados on r3, so prepare throws before any page is made.
    EXPECT_THROW(r3->prepare(), ReportError);
}

// Shared fragments: an entry {"use": NAME, parameters...} stands for the objects of
// fragments/NAME.json beside the template, with its parameters filled in; every fault names
// the template, the place of the entry and what is wrong.
TEST(TemplateLoader, SharedFragmentsWithParameters)
{
    // Fragments are looked up in a fragments folder beside the template, so the folder is made
    // next to where rel.json will be written.
    ScratchDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("fragments"));
    // ASSERT_TRUE inside this void lambda ends only the lambda, not the test, when the file cannot
    // be opened.
    auto write = [&](const QString &name, const QByteArray &json) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    // A parameter whose default is null must be given (see the "falta o parâmetro" fault); desce
    // and rodape have defaults, and ${...} can hold arithmetic such as desce+60.
    write(QStringLiteral("fragments/Cab.json"),
          R"J({"parameters": {"titulo": null, "desce": 0, "rodape": "Pág. [Page#]"},
      "objects": [{"type": "shape", "name": "Moldura", "rect": [0, 0, 700, "${desce+60}"]},
                  {"type": "text", "name": "Titulo", "rect": [0, "${desce}", 700, 20], "text": "Relatório: ${titulo} (${desce})"},
                  {"type": "text", "name": "Pagina", "rect": [0, "${desce-2}", 700, 20], "text": "${rodape}"}]})J");
    // Rewrites rel.json with one PageHeader named PH holding the given entries and loads it from
    // disk, which is what lets loadTemplate find the fragments folder.
    auto load = [&](const QString &objects) {
        const QByteArray json =
            onePage(QStringLiteral(R"({"type": "PageHeader", "name": "PH", "top": 0, "height": 90, "objects": [%1]})")
                        .arg(objects));
        write(QStringLiteral("rel.json"), json);
        return loadTemplate(dir.file(QStringLiteral("rel.json")));
    };

    // With desce 10: Moldura's height is 10+60 = 70, Titulo reads "Relatório: Borracha (10)", and
    // Pagina's top is 10-2 = 8.
    const ReportTemplate t = load(QStringLiteral(
        R"({"use": "Cab", "titulo": "Borracha", "desce": 10}, {"type": "line", "name": "Linha", "rect": [0, 80, 700, 0]})"));
    const std::vector<ObjectDef> &objects = t.pages[0].bands[0].objects;
    ASSERT_EQ(objects.size(), 4u); // the fragment's objects in place of the entry, then the band's own
    EXPECT_EQ(objects[0].name, QStringLiteral("Moldura"));
    EXPECT_EQ(objects[0].rect, QRectF(0, 0, 700, 70));
    EXPECT_EQ(objects[1].text, QStringLiteral("Relatório: Borracha (10)"));
    EXPECT_EQ(objects[2].rect.top(), 8);
    // The default "Pág. [Page#]" goes in as it stands, so [Page#] stays an expression for the
    // engine to fill in.
    EXPECT_EQ(objects[2].text, QStringLiteral("Pág. [Page#]")); // the default
    EXPECT_EQ(objects[3].name, QStringLiteral("Linha"));

    // The faults cover a missing or unknown parameter, an unknown or invalid fragment name, a
    // non-number for a number parameter, a clash between two uses of the same fragment (named by
    // the object, Moldura), and a parameter that makes a text expression invalid (named by the
    // fragment's object, Cab/Titulo).
    const struct {
        const char *use;
        const char *where;
        const char *what;
    } faults[] = {
        {R"({"use": "Cab"})", "Page1/PH/Cab", "falta o parâmetro \"titulo\""},
        {R"({"use": "Cab", "titulo": "x", "titlo": "y"})", "Page1/PH/Cab", "parâmetro desconhecido \"titlo\""},
        {R"({"use": "Rodape", "titulo": "x"})", "Page1/PH/Rodape", "fragmento \"Rodape\" não encontrado"},
        {R"({"use": "../Cab"})", "Page1/PH/../Cab", "nome de fragmento inválido"},
        {R"({"use": "Cab", "titulo": "x", "desce": "dez"})", "Page1/PH/Cab", "\"desce\" deve ser um número"},
        {R"({"use": "Cab", "titulo": "x"}, {"use": "Cab", "titulo": "y"})", "Page1/PH/Moldura", "nome repetido"},
        {R"({"use": "Cab", "titulo": "[1 +]"})", "Page1/PH/Cab/Titulo", "Expressão inválida"},
    };
    for (const auto &f : faults) {
        try {
            load(QString::fromUtf8(f.use));
            ADD_FAILURE() << "accepted " << f.use;
        } catch (const TemplateError &e) {
            const QString m = e.message();
            // dir.file wraps the whole "rel.json: <where>:" text, so the expected prefix starts
            // with the full path of the template file.
            EXPECT_TRUE(m.startsWith(dir.file(QStringLiteral("rel.json: %1:").arg(QString::fromUtf8(f.where)))))
                << m.toStdString();
            EXPECT_TRUE(m.contains(QString::fromUtf8(f.what))) << m.toStdString();
        }
    }
}

// Every template of the product loads with this engine's loader and sets its report title.
TEST(TemplateLoader, EveryProductTemplateLoads)
{
    // Every *.json directly in the source tree's templates folder is loaded.
    const QDir dir(sourceDir() + QStringLiteral("/templates"));
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        try {
            const ReportTemplate t = loadTemplate(dir.filePath(name));
            // Files, PDF and HTML documents and the preview are named after it.
            EXPECT_FALSE(t.options.title.trimmed().isEmpty()) << name.toStdString() << ": no report title";
        } catch (const TemplateError &e) {
            // A template that does not load is recorded with its message, and the loop goes on
            // with the other files.
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

} // namespace
