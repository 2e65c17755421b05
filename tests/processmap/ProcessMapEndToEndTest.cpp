// The tire process map end to end: hand-made tires added to a copy of the tiny plant, the real
// program in batch mode writing the prepared report, and each panel read back from the
// prepared pages: the boxes' fill colours, which date-and-time texts and connecting lines
// print, and the panel's texts. Template objects are found by their place in the band: the
// panel's origin comes from the tire-code text, every other object sits at its template
// position from there.

#include "TiresPlant.h"

#include "platform/report/Prepared.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace kavim::test;
using namespace kavim::test::tires;
using kavim::report::PItem;
using kavim::report::PKind;
using kavim::report::PreparedReport;

namespace {

// The expected fills, built with qRgb so their alpha is opaque; Panel::fill forces the same alpha
// on the printed colour so the two compare equal.
const QRgb kBlue = qRgb(0xA6, 0xCA, 0xF0);
const QRgb kYellow = qRgb(0xFF, 0xFF, 0x00);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);

// The boxes by a short name: shape, date-and-time text.
const std::map<QString, std::pair<QString, QString>> kBoxes = {
    {"ExIni", {"Ret_Exame_inicial", "dados_exaini"}},
    {"RecExaIni", {"Ret_recpenu", "dados_rec_exam_ini"}},
    {"PrepBanda", {"Ret_prep_banda", "dados_prep_banda"}},
    {"Raspa", {"Ret_Raspa", "dados_raspa"}},
    {"Canaleta", {"Ret_Canaleta", "dados_canaleta"}},
    {"Escare", {"Ret_Escareacao", "dados_escare"}},
    {"PrepManc", {"Ret_Prep_Manchao", "dados_prep_manchao"}},
    {"ApliManc", {"Ret_Apli_Manchao", "dados_apl_manchao"}},
    {"ExInter1", {"Ret_Ex_Inter_1", "dados_exa_inter1"}},
    {"AplCola", {"Ret_Apli_Cola", "dados_aplcola"}},
    {"ExInter2", {"Ret_Ex_Inter_2", "dados_exa_inter2"}},
    {"Extrus", {"Ret_Extrus2", "dados_extrus"}},
    {"AplicLig", {"Ret_AplicLig", "dados_AplicLig"}},
    {"Cobertura", {"Ret_Cobertura", "dados_cobertura"}},
    {"MontVulca", {"Ret_Mont_Vulca", "dados_montavul"}},
    {"Vulca", {"Ret_Vulcanizacao", "dados_vulca"}},
    {"AutoClave", {"Ret_Enc_AutoClave", "dados_enc_auto_clave"}},
    {"ExFim", {"Ret_Exame_Fim", "dados_exafim"}},
};

// Every connecting line checkPanel looks for; each name must be a MasterData object in the
// template, or rects.at throws.
const QStringList kLines = {"Liga_exini_raspa",
                            "Liga_Exini_escare",
                            "Liga_Raspa_canaleta",
                            "Liga_Raspa_escare",
                            "Liga_canaleta_escare",
                            "Liga_Escare_exa_inter1",
                            "Liga_Escare_PreManchao",
                            "Liga_PrepManchao_AplManchao",
                            "Liga_ApliManchao_exainter1",
                            "Liga_exainter1_aplcola",
                            "Liga_exainter1_MontaVulca",
                            "Liga_aplcola_exainter2",
                            "Liga_exainter2_extrus",
                            "Liga_extrus_265",
                            "Liga_265_270",
                            "Liga_cobertura_Montavulca",
                            "Liga_montaVulca_vulcanizacao",
                            "Liga_Vulcanizacao_AutoClace",
                            "Liga_AutoClave_Exafim"};

// The lines a repair panel prints; allBut(kLines, kRepairLines) turns them into the hidden list
// for the repair tire 9800002.
const QStringList kRepairLines = {"Liga_Exini_escare",           "Liga_Escare_PreManchao",
                                  "Liga_PrepManchao_AplManchao", "Liga_ApliManchao_exainter1",
                                  "Liga_exainter1_MontaVulca",   "Liga_montaVulca_vulcanizacao",
                                  "Liga_Vulcanizacao_AutoClace", "Liga_AutoClave_Exafim"};

// The master band's objects as the template places them.
std::map<QString, QRectF> templateRects()
{
    // Only EXPECT here: if the file does not open, readAll gives nothing, the map comes back empty
    // and the first rects.at in a test throws.
    QFile f(sourceDir() + QStringLiteral("/templates/RelCadHistPneu.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<QString, QRectF> out;
    // Only the first page's bands are read.
    const QJsonArray bands = QJsonDocument::fromJson(f.readAll())["pages"][0]["bands"].toArray();
    for (const QJsonValue &b : bands) {
        // Objects of every other band type are skipped, so only the panel's own objects get a
        // position.
        if (b["type"].toString() != QLatin1String("MasterData"))
            continue;
        for (const QJsonValue &o : b["objects"].toArray()) {
            const QJsonArray r = o["rect"].toArray();
            // The template rect is x, y, width, height, relative to the band.
            QRectF rect(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
            // A line as printed: its start corner and its extent towards the opposite one.
            const QString from = o["from"].toString();
            // A line drawn from a right corner starts at the right edge and runs left. For rect
            // (10, 20, 30, 5) from "topRight" this gives (40, 20, -30, 5), which is how Panel::at
            // must find it.
            if (from.endsWith(QLatin1String("Right")))
                rect = QRectF(rect.right(), rect.y(), -rect.width(), rect.height());
            // A line drawn from a bottom corner starts at the bottom edge and runs up;
            // "bottomRight" takes both flips, so (10, 20, 30, 5) becomes (40, 25, -30, -5).
            if (from.startsWith(QLatin1String("bottom")))
                rect = QRectF(rect.x(), rect.y() + rect.height(), rect.width(), -rect.height());
            // Names are keys, so a later object with the same name replaces the earlier one.
            out[o["name"].toString()] = rect;
        }
    }
    return out;
}

// Tolerance of 0.6 units between a prepared item's float and the template's double, for rounding
// in the prepared coordinates.
bool near(float a, double b)
{
    return std::abs(double(a) - b) < 0.6;
}

// One printed panel: the page and the band's origin on it.
struct Panel {
    // Not owned: the report must outlive every Panel built from it.
    const PreparedReport *r = nullptr;
    int page = 0;
    // Origin of the panel on its page; template coordinates are added to it.
    double ox = 0, oy = 0;

    // Linear scan of the page's items for the first one of the wanted kind whose position is the
    // origin plus the template position and whose size matches. With anyRect, Rect and RoundRect
    // both match and kind is ignored. Signed sizes must match too, so a flipped line is only found
    // with the same direction.
    const PItem *at(PKind kind, const QRectF &rect, bool anyRect = false) const
    {
        for (const PItem &it : r->pages[size_t(page)].items) {
            const bool rectKind = it.kind == PKind::Rect || it.kind == PKind::RoundRect;
            if ((anyRect ? !rectKind : it.kind != kind) || !near(it.x, ox + rect.x()) || !near(it.y, oy + rect.y()))
                continue;
            if (near(it.w, rect.width()) && near(it.h, rect.height()))
                return &it;
        }
        return nullptr;
    }
    QString text(const QRectF &rect) const
    {
        // A missing text and an empty text both give an empty string.
        const PItem *it = at(PKind::Text, rect);
        return it ? r->text(*it).toString() : QString();
    }
    // The fill of a box (0 when the box is not printed).
    QRgb fill(const QRectF &rect) const
    {
        // Boxes may print as plain or rounded rectangles, hence anyRect.
        const PItem *it = at(PKind::Rect, rect, true);
        // A box that is not printed gives 0, which matches none of the three colours, so
        // checkPanel fails on it rather than taking it as white.
        return it ? r->styles[it->style].fill | 0xff000000u : 0;
    }
};

// Each text item that reads exactly "Codigo Pneu: " plus the code marks one panel; the origin is
// that item's position minus the MemoPneu template position. A text at (55, 312) with MemoPneu at
// (5, 12) gives origin (50, 300). The exact comparison keeps 9800001 from matching a longer code.
std::vector<Panel> panelsOf(const PreparedReport &r, const std::map<QString, QRectF> &rects, const QString &tire)
{
    std::vector<Panel> out;
    const QRectF code = rects.at(QStringLiteral("MemoPneu"));
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PItem &it : r.pages[size_t(p)].items)
            if (it.kind == PKind::Text && r.text(it) == QStringLiteral("Codigo Pneu: ") + tire)
                out.push_back({&r, p, it.x - code.x(), it.y - code.y()});
    return out;
}

struct MapRun {
    // -1 until the program ends normally, and stays -1 on a crash or a kill.
    int exit = -1;
    QString err;
    // Left empty when no output file was written.
    PreparedReport fp;
};

// Runs report 21 in batch mode on the plant folder, one --set per pair, exporting the prepared
// report to mapa.fp in the plant folder.
MapRun runMap(const PlantFolder &plant, const Sets &sets)
{
    MapRun r;
    const QString out = QDir(plant.dir).filePath(QStringLiteral("mapa.fp"));
    // Removes the previous run's output so a failed run cannot be read back as this one's report.
    QFile::remove(out);
    QStringList args{QStringLiteral("21"), QStringLiteral("--home"), plant.dir};
    for (const auto &s : sets)
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
    args << QStringLiteral("--export") << QStringLiteral("fp:") + out;
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), args);
    // Waits up to 240 seconds, then kills the program.
    if (!p.waitForFinished(240000))
        p.kill();
    // A killed or crashed program gives -1 instead of its exit code.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    // The report is loaded only if the program wrote it.
    if (QFile::exists(out)) {
        QString error;
        EXPECT_TRUE(r.fp.load(out, &error)) << error.toStdString();
    }
    return r;
}

// Hand-made tires, from code 9800001 (far above the simulated ones), on the first entry.
struct Op {
    // code is the operation number as tableOf knows it; pass is written to the reprocesso column.
    int code, pass;
    const char *day; // yyyy-mm-dd
};

struct HandTire {
    qint64 code;
    int process; // 1, 2 retread, 3 repair
    // lastOp goes to op_cadpneu.operacao, the tire's current operation.
    int pass, lastOp;
    std::vector<Op> ops;
};

// Maps an operation number to the table that records it; t.at throws std::out_of_range for any
// number not listed, so every Op in handTires must use a listed code.
const char *tableOf(int op)
{
    static const std::map<int, const char *> t = {
        {130, "OP_EXAMINI"},   {140, "OP_RECEXAMINI"}, {150, "OP_RASPA"},    {160, "OP_CANCINT"},
        {170, "OP_ESCARE"},    {180, "OP_PREPMANC"},   {190, "OP_APLIMANC"}, {200, "OP_PREPBANDA"},
        {220, "OP_EXAMINT1"},  {230, "OP_APLICOLA"},   {250, "OP_EXAMINT2"}, {260, "OP_EXTRUS"},
        {265, "OP_APLIC_LIG"}, {270, "OP_COBERTURA"},  {280, "OP_EXAMINT3"}, {285, "OP_MONTAVULCA"},
        {290, "OP_VULCA"},     {320, "OP_ENCAUTCLA"},  {350, "OP_EXAMFIM"}};
    return t.at(op);
}

// Builds the SQL for one tire: its op_cadpneu row, then one row per operation. key is shared by
// the caller across tires and is incremented before each use, so keys never repeat.
QStringList insertsOf(const HandTire &t, const QString &entry, int *key)
{
    QStringList sql;
    sql << QStringLiteral("insert into op_cadpneu (cod_pneu, cod_entrada, reprocesso, operacao, cod_processo, "
                          "cod_medida, cod_desenho, cod_premold, preventrega) values (%1, %2, %3, %4, %5, 1, 1, 1, "
                          "'2020-02-01')")
               .arg(t.code)
               .arg(entry)
               .arg(t.pass)
               .arg(t.lastOp)
               .arg(t.process);
    for (const Op &o : t.ops) {
        const QString table = QLatin1String(tableOf(o.code));
        QString keyColumn;
        // Buffing and the examination tables get an explicit key column; the other tables are
        // inserted without one.
        if (o.code == 150)
            keyColumn = QStringLiteral("cod_raspa");
        else if (o.code == 220 || o.code == 250 || o.code == 280 || o.code == 350)
            keyColumn = QStringLiteral("cod_exam");
        const QString cols = QStringLiteral("cod_pneu, cod_operacao, data, hora, reprocesso");
        // The minute is 10 + code % 50, always 10 to 59: 130 gives '10:40:00', 220 gives
        // '10:30:00', 350 gives '10:10:00'.
        const QString vals = QStringLiteral("%1, %2, '%3', '10:%4:00', %5")
                                 .arg(t.code)
                                 .arg(o.code)
                                 .arg(QLatin1String(o.day))
                                 .arg(10 + o.code % 50)
                                 .arg(o.pass);
        if (keyColumn.isEmpty())
            sql << QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols, vals);
        else
            sql << QStringLiteral("insert into %1 (%2, %3) values (%4, %5)")
                       .arg(table, keyColumn, cols)
                       .arg(++*key)
                       .arg(vals);
    }
    return sql;
}

const std::vector<HandTire> &handTires()
{
    // Each entry is code, process, pass, lastOp, then the operations with their pass and day.
    static const std::vector<HandTire> tires = {
        // a retread tire at glue application: no channel, no patches
        {9800001,
         1,
         0,
         230,
         {{130, 0, "2020-01-06"},
          {150, 0, "2020-01-06"},
          {170, 0, "2020-01-07"},
          {200, 0, "2020-01-07"},
          {220, 0, "2020-01-08"},
          {230, 0, "2020-01-08"}}},
        // a repair tire at vulcanization assembly, buffed although it is a repair
        {9800002,
         3,
         0,
         285,
         {{130, 0, "2020-01-06"},
          {150, 0, "2020-01-06"},
          {170, 0, "2020-01-07"},
          {180, 0, "2020-01-07"},
          {190, 0, "2020-01-07"},
          {220, 0, "2020-01-08"},
          {285, 0, "2020-01-09"}}},
        // a retread tire in its second rework pass, at extrusion
        {9800003,
         2,
         2,
         260,
         {{130, 0, "2020-01-06"},
          {150, 0, "2020-01-06"},
          {160, 0, "2020-01-06"},
          {170, 0, "2020-01-07"},
          {220, 0, "2020-01-07"},
          {220, 1, "2020-01-09"},
          {250, 1, "2020-01-09"},
          {230, 2, "2020-01-10"},
          {250, 2, "2020-01-10"},
          {260, 2, "2020-01-11"}}},
        // two initial examinations (the tire went back to the start), now at the second one
        {9800004,
         1,
         1,
         130,
         {{130, 0, "2020-01-06"}, {150, 0, "2020-01-06"}, {350, 0, "2020-01-10"}, {130, 1, "2020-01-20"}}},
        // a current operation the map does not draw (label printing)
        {9800005, 1, 0, 195, {{130, 0, "2020-01-06"}, {150, 0, "2020-01-06"}}},
    };
    return tires;
}

// The hand-made tires are inserted once for the whole suite into a copy of the tiny plant, and
// every test reads that same copy.
class ProcessMapEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new ScratchDir;
        QString error;
        plant = new PlantFolder(copyOfTinyPlant(*scratch, &error));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The tire rows need an existing entry; the lowest cod_entrada is used.
        const auto entry = production(*plant, QStringLiteral("select first 1 cod_entrada from op_entpneu "
                                                             "order by cod_entrada"));
        ASSERT_FALSE(entry.empty());
        // Starts one below the tire codes, so the first key written is 9800001.
        int key = 9800000;
        QStringList sql;
        for (const HandTire &t : handTires())
            sql << insertsOf(t, entry[0][0], &key);
        // All tires' statements go to the plant in a single call.
        ASSERT_TRUE(execute(*plant, sql));
    }
    static void TearDownTestSuite()
    {
        // The plant is released before the scratch directory it was copied into.
        delete plant;
        delete scratch;
        plant = nullptr;
        scratch = nullptr;
    }
    static ScratchDir *scratch;
    static PlantFolder *plant;
};
ScratchDir *ProcessMapEndToEnd::scratch = nullptr;
PlantFolder *ProcessMapEndToEnd::plant = nullptr;

struct Expected {
    // Tire code used in failure messages.
    qint64 tire;
    QStringList blue;        // boxes filled light blue (date shown)
    QStringList yellow;      // the current operation's box (date shown when passed)
    QStringList hiddenLines; // every other line prints
    QString current;         // the text of "procat"
};

// Checks one panel against the expectation: every box's colour and date, every line.
void checkPanel(const Panel &panel, const std::map<QString, QRectF> &rects, const Expected &e, bool yellowPassed)
{
    // For each box: yellow wins over blue, any other box must be white, and its date text must
    // show exactly when the box is blue, or yellow with yellowPassed.
    for (const auto &[box, names] : kBoxes) {
        const QRgb fill = panel.fill(rects.at(names.first));
        const QRgb want = e.yellow.contains(box) ? kYellow : e.blue.contains(box) ? kBlue : kWhite;
        EXPECT_EQ(fill, want) << "tire " << e.tire << ", box " << box.toStdString() << ": fill " << std::hex << fill;
        const bool dateWanted = e.blue.contains(box) || (yellowPassed && e.yellow.contains(box));
        EXPECT_EQ(!panel.text(rects.at(names.second)).isEmpty(), dateWanted)
            << "tire " << e.tire << ", date of " << box.toStdString();
    }
    for (const QString &line : kLines) {
        const QRectF r = rects.at(line);
        // A line counts as printed when an item of kind Line sits at its template place with its
        // template extent.
        EXPECT_EQ(panel.at(PKind::Line, r) != nullptr, !e.hiddenLines.contains(line))
            << "tire " << e.tire << ", line " << line.toStdString();
    }
    // The current-operation text; a tire whose current operation the map does not draw expects the
    // label alone.
    EXPECT_EQ(panel.text(rects.at(QStringLiteral("procat"))), e.current) << "tire " << e.tire;
}

// Keeps the order of all.
QStringList allBut(const QStringList &all, const QStringList &shown)
{
    QStringList out;
    for (const QString &s : all)
        if (!shown.contains(s))
            out << s;
    return out;
}

TEST_F(ProcessMapEndToEnd, BoxesAndLinesFollowEachTiresPathAndCurrentOperation)
{
    // The shared fixture plant holds five hand-made tires; 9800004 is left to the next test
    // because it prints two panels.
    const auto rects = templateRects();
    // The two lines hidden in every retread case here, including 9800005.
    const QStringList retreadHidden = {"Liga_Exini_escare", "Liga_exainter1_MontaVulca"};
    const std::vector<Expected> cases = {
        {9800001,
         {"ExIni", "Raspa", "Escare", "PrepBanda", "ExInter1"},
         {"AplCola"},
         retreadHidden + QStringList{"Liga_Raspa_canaleta", "Liga_canaleta_escare", "Liga_ApliManchao_exainter1",
                                     "Liga_Escare_PreManchao", "Liga_PrepManchao_AplManchao"},
         "Processo Atual:  230 - Apli. Cola"},
        {9800002,
         {"ExIni", "Escare", "PrepManc", "ApliManc", "ExInter1"},
         {"MontVulca"},
         allBut(kLines, kRepairLines),
         QString::fromUtf8("Processo Atual:  285 - Mont. Vulcanizaçãoo")},
        // the operations of earlier passes stay white; the initial examination counts on any pass
        {9800003,
         {"ExIni", "AplCola", "ExInter2"},
         {"Extrus"},
         retreadHidden,
         "Processo Atual:  260 - Extrusosa/Enchim."},
        {9800005, {"ExIni", "Raspa"}, {}, retreadHidden, "Processo Atual: "},
    };
    // All in one run, so that each panel starts from the state the panel before it left.
    const MapRun r = runMap(*plant, {{"edtini", "9800001"}, {"edtfim", "9800005"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.tire);
        const QString code = QString::number(e.tire);
        // The whole run must print exactly one panel per tire.
        const auto panels = panelsOf(r.fp, rects, code);
        ASSERT_EQ(panels.size(), 1u);
        checkPanel(panels[0], rects, e, true);
        // The same expected pass text for each of the four tires.
        EXPECT_EQ(panels[0].text(rects.at(QStringLiteral("reproatual"))), QStringLiteral("Reprocesso atual: 0"));
        // The preventrega value '2020-02-01' written by insertsOf, printed as day/month/year.
        EXPECT_EQ(panels[0].text(rects.at(QStringLiteral("MemoPrevisao"))),
                  QStringLiteral("Previsao Entrega: 01/02/2020"));
    }
}

// Tire 9800004 has initial examinations on pass 0 (2020-01-06) and pass 1 (2020-01-20), so the map
// prints one panel per pass.
TEST_F(ProcessMapEndToEnd, TwoInitialExaminationsGiveTwoPanelsOnlyTheCurrentPassYellow)
{
    const auto rects = templateRects();
    const MapRun r = runMap(*plant, {{"edtini", "9800004"}, {"edtfim", "9800004"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const auto panels = panelsOf(r.fp, rects, QStringLiteral("9800004"));
    ASSERT_EQ(panels.size(), 2u);
    const QStringList hidden = {"Liga_Exini_escare", "Liga_exainter1_MontaVulca"};
    std::set<QString> numbers;
    for (const Panel &p : panels) {
        numbers.insert(p.text(rects.at(QStringLiteral("reproatual"))));
        // The initial-examination date tells which pass a panel shows, whatever order the panels
        // come in.
        const QString exam = p.text(rects.at(QStringLiteral("MemoExameInicial")));
        if (exam.endsWith(QLatin1String("20/01/2020")))
            checkPanel(p, rects, {9800004, {}, {"ExIni"}, hidden, "Processo Atual:  130 - Exame Inicial "}, true);
        else {
            EXPECT_TRUE(exam.endsWith(QLatin1String("06/01/2020"))) << exam.toStdString();
            // the record of the earlier pass: passed, but not the current operation
            checkPanel(p, rects, {9800004, {"ExIni"}, {}, hidden, "Processo Atual: "}, true);
        }
    }
    // A set, so the two pass texts are compared without depending on panel order.
    EXPECT_EQ(numbers, (std::set<QString>{"Reprocesso atual: 0", "Reprocesso atual: 1"}));
}

TEST_F(ProcessMapEndToEnd, RangesAreBoundAndAnEmptyResultIsAWarning)
{
    struct Case {
        Sets sets;
        int exit;
        const char *message; // on standard error
    };
    // The bound range of the hand-made tires; a range with no tires, which must end with 3 and the
    // warning; an edit text that is not a plain number, which must also end with 3 (its message is
    // not checked).
    const std::vector<Case> cases = {
        {{{"edtini", "9800001"}, {"edtfim", "9800005"}}, 0, nullptr},
        {{{"edtini", "9999990"}, {"edtfim", "9999999"}}, 3, "Nenhum Registro Encontrado"},
        {{{"edtini", "1 or 1=1"}, {"edtfim", "9800005"}}, 3, nullptr},
    };
    const auto rects = templateRects();
    for (const Case &c : cases) {
        const MapRun r = runMap(*plant, c.sets);
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        if (c.message) {
            EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        }
        if (c.exit == 0) {
            // the five hand-made tires, one of them with two panels
            int panels = 0;
            for (const HandTire &t : handTires())
                panels += int(panelsOf(r.fp, rects, QString::number(t.code)).size());
            // Four tires with one panel each plus the two panels of 9800004.
            EXPECT_EQ(panels, 6);
        }
    }
}

TEST_F(ProcessMapEndToEnd, CustomerRangeKeepsOnlyThatCustomersTires)
{
    // The simulated plant: the panels of one customer are its tires' initial-examination records
    // (one panel for a tire without any), counted here with a plain query.
    const auto rows = production(
        *plant,
        QStringLiteral(
            "select first 1 trim(c.codigo_cli) from op_cadpneu p join op_entpneu e on e.cod_entrada = p.cod_entrada "
            "join clientes c on c.codigo_cli = e.cod_cli group by c.codigo_cli "
            "order by count(*) desc"));
    ASSERT_FALSE(rows.empty());
    const QString customer = rows[0][0];
    // The left join gives one row per initial examination of each tire and one row for a tire with
    // none, which is the panel count the map is expected to print.
    const auto expected = production(
        *plant,
        QStringLiteral("select count(*) from op_cadpneu p join op_entpneu e on e.cod_entrada = p.cod_entrada "
                       "left join op_examini x on x.cod_pneu = p.cod_pneu where cast(e.cod_cli as integer) = %1")
            .arg(customer));
    // Both ends of the customer range set to the same customer.
    const MapRun r = runMap(*plant, {{"edtclini", customer}, {"edtclifim", customer}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    int panels = 0, others = 0;
    for (const auto &page : r.fp.pages)
        for (const PItem &it : page.items) {
            const QString t = r.fp.text(it).toString();
            // "Codigo Cliente: " is 16 characters; the first word after it is the code, so "Codigo
            // Cliente:  12 - Name" gives "12".
            if (t.startsWith(QLatin1String("Codigo Cliente: ")))
                ++(t.mid(16).trimmed().section(QLatin1Char(' '), 0, 0) == customer ? panels : others);
        }
    // No panel of any other customer may print.
    EXPECT_EQ(others, 0);
    EXPECT_EQ(QString::number(panels), expected[0][0]);
}

} // namespace
