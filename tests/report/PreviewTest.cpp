// The preview: progressive preparation (first page before the end, cancel), zoom at 100 %,
// find text, and drill-down from a click.

#include "ReportFixtures.h"

#include "platform/report/Preview.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace
