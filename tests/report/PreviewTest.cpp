// The preview: progressive preparation (first page before the end, cancel), zoom at 100 %,
// find text, drill-down from a click, and the keyboard and mouse as a user drives it
// (continuous scrolling, zoom, find next and previous, the title, the status line).

#include "ReportFixtures.h"

#include "platform/report/Preview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kavim::report;
using namespace kavim::test;

namespace {

QByteArray listing(bool drill)
{
    return onePage(QStringLiteral(R"(
      {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 20,
       "objects": [{"type": "text", "name": "Pagina", "rect": [0,0,200,20], "text": "Página [Page#]"}]},
      {"type": "GroupHeader", "name": "GroupHeader1", "top": 50, "height": 20, "condition": "Dados.\"GRP\"", "drillDown": %1,
       "outlineText": "[Dados.\"GRP\"]",
       "objects": [{"type": "text", "name": "Grupo", "rect": [0,0,200,20], "text": "Grupo [Dados.\"GRP\"]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,100,20], "text": "Linha [Dados.\"COD\"]"}]})")
                       .arg(drill ? "true" : "false")
                       .toUtf8());
}

std::unique_ptr<ClientDataset> rows(int n)
{
    QList<QVariantList> r;
    for (int i = 1; i <= n; ++i)
        r.push_back({i, QStringLiteral("G%1").arg((i - 1) / 1000)});
    return makeDataset({QStringLiteral("COD:int"), QStringLiteral("GRP:text")}, r);
}

TEST(Preview, ShowsTheFirstPageWhilePreparingAndCanCancel)
{
    auto ds = rows(200000);
    auto report = makeReport(listing(false));
    report->bindDataset(QStringLiteral("Dados"), ds.get());
    PreviewDialog preview(*report, nullptr);
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
    preview.show();
    QElapsedTimer t;
    t.start();
    while (preview.prepared().pageCount() < 3 && t.elapsed() < 20000)
        QTest::qWait(5);
    ASSERT_TRUE(preview.preparing()) << "the whole report was ready before the first page was shown";
    EXPECT_GE(preview.prepared().pageCount(), 3);
    QAction *cancel = preview.findChild<QAction *>(QStringLiteral("actCancelar"));
    ASSERT_NE(cancel, nullptr);
    cancel->trigger();
    EXPECT_FALSE(preview.preparing());
    const int pages = preview.prepared().pageCount();
    EXPECT_GT(pages, 0);
    EXPECT_LT(pages, 200000 / 40); // far fewer pages than the full run
}

TEST(Preview, FindTextAndDrillDown)
{
    auto ds = rows(3000);
    auto report = makeReport(listing(true));
    report->bindDataset(QStringLiteral("Dados"), ds.get());
    PreviewDialog preview(*report, nullptr);
    while (preview.preparing())
        QTest::qWait(5);
    const int fullPages = preview.prepared().pageCount();
    ASSERT_TRUE(preview.findNext(QStringLiteral("Linha 1500")));
    EXPECT_GT(preview.currentPage(), 10);
    EXPECT_FALSE(preview.findNext(QStringLiteral("não existe")));
    // A click on the first group's header collapses it: the report gets shorter.
    const PDrillGroup g = preview.prepared().drillGroups.front();
    ASSERT_TRUE(preview.toggleGroupAt(g.page, QPointF(g.x + 5, g.y + 5)));
    EXPECT_LT(preview.prepared().pageCount(), fullPages);
    EXPECT_TRUE(preview.prepared().drillGroups.front().collapsed);
    EXPECT_EQ(preview.prepared().outline.size(), 3u);
    EXPECT_FALSE(preview.toggleGroupAt(0, QPointF(-50, -50)));
}

// A saved report with drill-down groups, opened again: the groups collapse and expand from the
// file, without the data.
TEST(Preview, DrillDownInAnOpenedFile)
{
    const QByteArray json = onePage(QStringLiteral(R"(
      {"type": "PageHeader", "name": "PageHeader1", "top": 0, "height": 20,
       "objects": [{"type": "text", "name": "Pagina", "rect": [0,0,200,20], "text": "Página [Page#]"}]},
      {"type": "GroupHeader", "name": "GroupHeader1", "top": 50, "height": 20, "condition": "Dados.\"GRP\"", "drillDown": true,
       "outlineText": "[Dados.\"GRP\"]",
       "objects": [{"type": "text", "name": "Grupo", "rect": [0,0,200,20], "text": "Grupo [Dados.\"GRP\"]"}]},
      {"type": "GroupHeader", "name": "GroupHeader2", "top": 70, "height": 20, "condition": "Dados.\"SUB\"", "drillDown": true,
       "objects": [{"type": "text", "name": "Sub", "rect": [0,0,200,20], "text": "Sub [Dados.\"SUB\"]"}]},
      {"type": "MasterData", "name": "MasterData1", "top": 100, "height": 20, "dataset": "Dados",
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,100,20], "text": "Linha [Dados.\"COD\"]"}]},
      {"type": "GroupFooter", "name": "GroupFooter2", "top": 150, "height": 20,
       "objects": [{"type": "text", "name": "FimSub", "rect": [0,0,200,20], "text": "Fim sub [COUNT(MasterData1)]"}]},
      {"type": "GroupFooter", "name": "GroupFooter1", "top": 200, "height": 20,
       "objects": [{"type": "text", "name": "Fim", "rect": [0,0,200,20], "text": "Fim [Dados.\"GRP\"] [COUNT(MasterData1)]"}]})")
                                        .toUtf8());
    // G1: 120 rows in sub a (over three pages), G2: rows in subs b and c.
    QList<QVariantList> data;
    for (int i = 1; i <= 120; ++i)
        data.push_back({i, QStringLiteral("G1"), QStringLiteral("a")});
    for (int i = 121; i <= 124; ++i)
        data.push_back({i, QStringLiteral("G2"), i < 123 ? QStringLiteral("b") : QStringLiteral("c")});
    auto ds = makeDataset({QStringLiteral("COD:int"), QStringLiteral("GRP:text"), QStringLiteral("SUB:text")}, data);
    auto report = makeReport(json);
    report->bindDataset(QStringLiteral("Dados"), ds.get());
    const PreparedReport full = report->prepare();
    ASSERT_EQ(full.pageCount(), 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grupos.fp"));
    QString error;
    ASSERT_TRUE(full.save(path, &error)) << error.toStdString();
    PreparedReport loaded;
    ASSERT_TRUE(loaded.load(path, &error)) << error.toStdString();
    PreviewDialog preview(std::move(loaded));
    ASSERT_EQ(pageTexts(preview.prepared()), pageTexts(full));

    const auto header = [&](const QString &text) {
        const PreparedReport &r = preview.prepared();
        for (const PDrillGroup &g : r.drillGroups)
            for (const PItem &it : r.pages[g.page].items)
                if (it.y == g.y && r.text(it) == text)
                    return g;
        ADD_FAILURE() << "no drill-down header " << text.toStdString();
        return PDrillGroup();
    };
    const auto click = [&](const PDrillGroup &g) { return preview.toggleGroupAt(g.page, QPointF(g.x + 5, g.y + 5)); };

    // Collapsing G1 hides its rows and inner groups on every page and closes the gaps; its
    // footer stays; the page left with nothing but its page header is dropped.
    ASSERT_TRUE(click(header(QStringLiteral("Grupo G1"))));
    EXPECT_EQ(pageTexts(preview.prepared()),
              (QStringList{QStringLiteral("Página 1|Grupo G1"),
                           QStringLiteral("Página 3|Fim G1 120|Grupo G2|Sub b|Linha 121|Linha 122|Fim sub 2|Sub "
                                          "c|Linha 123|Linha 124|Fim sub 2|Fim G2 4")}));
    EXPECT_TRUE(header(QStringLiteral("Grupo G1")).collapsed);
    const PreparedReport &view = preview.prepared();
    float fimY = 0, g2Y = 0;
    for (const PItem &it : view.pages[1].items) {
        if (view.text(it) == QStringLiteral("Fim G1 120"))
            fimY = it.y;
        if (view.text(it) == QStringLiteral("Grupo G2"))
            g2Y = it.y;
    }
    EXPECT_FLOAT_EQ(fimY, float(10 * kUnitsPerMm) + 20); // right below the page header
    EXPECT_FLOAT_EQ(g2Y, fimY + 20);
    ASSERT_EQ(view.outline.size(), 2u);
    EXPECT_EQ(view.outline[1].page, 1);
    EXPECT_FLOAT_EQ(view.outline[1].y, g2Y);

    // An inner group collapses inside the outer one; expanding everything gives the file back.
    ASSERT_TRUE(click(header(QStringLiteral("Sub b"))));
    EXPECT_EQ(
        pageTexts(preview.prepared()).value(1),
        QStringLiteral("Página 3|Fim G1 120|Grupo G2|Sub b|Fim sub 2|Sub c|Linha 123|Linha 124|Fim sub 2|Fim G2 4"));
    ASSERT_TRUE(click(header(QStringLiteral("Grupo G1"))));
    ASSERT_TRUE(click(header(QStringLiteral("Sub b"))));
    EXPECT_EQ(pageTexts(preview.prepared()), pageTexts(full));

    // A group collapsed when the report was prepared has no details in the file: nothing to expand.
    report->setToggledGroups({full.drillGroups.front().id});
    const PreparedReport collapsed = report->prepare();
    ASSERT_TRUE(collapsed.drillGroups.front().collapsed);
    PreviewDialog second{PreparedReport(collapsed)};
    const PDrillGroup g = second.prepared().drillGroups.front();
    EXPECT_FALSE(second.canToggle(g));
    EXPECT_FALSE(second.toggleGroupAt(g.page, QPointF(g.x + 5, g.y + 5)));
}

// A finished preview of 300 lines (six pages), shown (offscreen) with the report titled.
struct ShownPreview {
    std::unique_ptr<ClientDataset> ds = rows(300);
    std::unique_ptr<Report> report;
    std::unique_ptr<PreviewDialog> preview;
    ShownPreview()
    {
        QByteArray json = listing(false);
        json.replace("\"report\": \"frxTeste\",",
                     "\"report\": \"frxTeste\", \"options\": {\"title\": \"Lista de Teste\"},");
        report = makeReport(json);
        report->bindDataset(QStringLiteral("Dados"), ds.get());
        preview = std::make_unique<PreviewDialog>(*report, nullptr);
        preview->resize(900, 700);
        preview->show();
        preview->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(preview.get()));
        while (preview->preparing())
            QTest::qWait(5);
        QTest::qWait(20);
    }
    // The page (from 0) that prints `text`.
    int pageOf(const QString &text) const
    {
        const QStringList pages = pageTexts(preview->prepared());
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].split(u'|').contains(text))
                return i;
        return -1;
    }
    QScrollArea *pages() const { return preview->findChild<QScrollArea *>(QStringLiteral("scrPaginas")); }
    QLineEdit *findBox() const { return preview->findChild<QLineEdit *>(QStringLiteral("edtLocalizar")); }
    QString status() const { return preview->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(); }
    int scrolled() const { return pages()->verticalScrollBar()->value(); }
};

// The pages lie one below the other: PgDn scrolls on through them (also from the find box),
// Home and End go to the first and last page, the wheel scrolls, Ctrl+wheel, + and - zoom.
TEST(Preview, ContinuousScrollingAndZoomFromTheKeyboardAndWheel)
{
    ShownPreview v;
    const int last = v.preview->prepared().pageCount() - 1;
    ASSERT_GE(last, 4);
    QScrollArea *area = v.pages();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->hasFocus()) << "the pages take the keys from the start";
    const int pageTurns = 3 * 1123 / area->viewport()->height() + 1;
    for (int i = 0; i < pageTurns; ++i)
        QTest::keyClick(area, Qt::Key_PageDown);
    EXPECT_GE(v.preview->currentPage(), 2) << "PgDn went on into the following pages";
    QTest::keyClick(area, Qt::Key_Home);
    EXPECT_EQ(v.preview->currentPage(), 0);
    EXPECT_LE(v.scrolled(), 12);
    QTest::keyClick(area, Qt::Key_End);
    EXPECT_EQ(v.preview->currentPage(), last);
    QTest::keyClick(area, Qt::Key_Home);
    // PgDn while the find box has the focus still turns the pages.
    v.findBox()->setFocus();
    QTest::keyClick(v.findBox(), Qt::Key_PageDown);
    EXPECT_GT(v.scrolled(), 100);
    // The wheel scrolls; with Ctrl it zooms.
    const int before = v.scrolled();
    QWheelEvent down(QPointF(100, 100), area->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &down);
    EXPECT_GT(v.scrolled(), before);
    QWheelEvent zoomIn(QPointF(100, 100), area->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &zoomIn);
    EXPECT_DOUBLE_EQ(v.preview->zoom(), 1.25);
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Minus);
    QTest::keyClick(area, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(v.preview->zoom(), 0.75);
    QTest::keyClick(area, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(v.preview->zoom(), 1.0);
    // A typed zoom: "150" and Enter; a text that is no percentage changes nothing and says so.
    auto *zoom = v.preview->findChild<QComboBox *>(QStringLiteral("cmbZoom"));
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->isEditable());
    struct Typed {
        const char *text;
        double zoom;
        bool error;
    };
    for (const Typed &t :
         {Typed{"150", 1.5, false}, Typed{"abc", 1.5, true}, Typed{"80%", 0.8, false}, Typed{"5000", 0.8, true}}) {
        zoom->lineEdit()->selectAll();
        QTest::keyClicks(zoom->lineEdit(), QLatin1String(t.text));
        QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(v.preview->zoom(), t.zoom) << t.text;
        EXPECT_EQ(v.status().startsWith(QStringLiteral("Zoom inválido")), t.error) << t.text;
    }
    EXPECT_EQ(zoom->currentText(), QStringLiteral("80%"));
}

// Ctrl+F goes to the find box; Enter and F3 find the next text, Shift+F3 the previous one;
// the status line says where, and is cleared when that no longer applies.
TEST(Preview, FindNextAndPreviousWithTheKeys)
{
    ShownPreview v;
    QTest::keyClick(v.pages(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit *find = v.findBox();
    ASSERT_TRUE(find->hasFocus());
    QTest::keyClicks(find, QStringLiteral("Linha 10"));
    const int p10 = v.pageOf(QStringLiteral("Linha 10")), p100 = v.pageOf(QStringLiteral("Linha 100"));
    ASSERT_EQ(p10, 0);
    ASSERT_GT(p100, 0);
    const auto foundOn = [](int page) { return QStringLiteral("Encontrado na página %1").arg(page + 1); };
    QTest::keyClick(find, Qt::Key_Return); // Linha 10
    EXPECT_EQ(v.preview->currentPage(), p10);
    EXPECT_EQ(v.status(), foundOn(p10));
    QTest::keyClick(find, Qt::Key_F3); // Linha 100
    EXPECT_EQ(v.preview->currentPage(), p100);
    EXPECT_EQ(v.status(), foundOn(p100));
    QTest::keyClick(find, Qt::Key_Return); // Linha 101
    EXPECT_EQ(v.preview->currentPage(), v.pageOf(QStringLiteral("Linha 101")));
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier); // back to Linha 100
    EXPECT_EQ(v.preview->currentPage(), p100);
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier); // back to Linha 10
    EXPECT_EQ(v.preview->currentPage(), p10);
    EXPECT_EQ(v.status(), foundOn(p10));
    // Scrolled to another page: "found on page 1" no longer applies.
    v.pages()->setFocus();
    QTest::keyClick(v.pages(), Qt::Key_End);
    EXPECT_EQ(v.status(), QString());
    // A text that is not there says so until the find text changes.
    find->setFocus();
    find->selectAll();
    QTest::keyClicks(find, QStringLiteral("Linha 9999"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(v.status(), QStringLiteral("Texto não encontrado: Linha 9999"));
    QTest::keyClick(find, Qt::Key_Backspace);
    EXPECT_EQ(v.status(), QString());
}

// The window names the report (the template's title) or the file opened; no page setup is
// offered (the pages print as the template lays them out); Esc closes the preview.
TEST(Preview, TitleNoPageSetupAndEscape)
{
    ShownPreview v;
    EXPECT_EQ(v.preview->windowTitle(), QStringLiteral("Lista de Teste - Visualização"));
    EXPECT_EQ(v.preview->prepared().title, QStringLiteral("Lista de Teste"));
    EXPECT_EQ(v.preview->findChild<QAction *>(QStringLiteral("actConfigurar")), nullptr);
    for (QAction *a : v.preview->findChildren<QAction *>())
        EXPECT_FALSE(a->text().contains(QStringLiteral("Configurar"))) << a->text().toStdString();
    PreviewDialog file{PreparedReport(v.preview->prepared())};
    EXPECT_EQ(file.windowTitle(), QStringLiteral("Lista de Teste - Visualização"));
    QTest::keyClick(v.pages(), Qt::Key_Escape);
    EXPECT_FALSE(v.preview->isVisible());
    EXPECT_EQ(v.preview->result(), QDialog::Rejected);
}

} // namespace
