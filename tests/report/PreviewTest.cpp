// The preview: progressive preparation (first page before the end, cancel), zoom at 100 %,
// find text, and drill-down from a click.

#include "ReportFixtures.h"

#include "platform/report/Preview.h"

#include <QAction>
#include <QElapsedTimer>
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
       "objects": [{"type": "text", "name": "Cod", "rect": [0,0,100,20], "text": "Linha [Dados.\"COD\"]"}]})").arg(drill ? "true" : "false").toUtf8());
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

} // namespace
