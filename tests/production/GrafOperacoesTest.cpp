// The operations chart (41) end to end on the tiny sample plant: February 2012's initial
// examinations and buffings per operator and day, as a pie or as bars, read back from the
// prepared report's texts and compared with a plain count of the two operation tables.

#include "TiresPlant.h"

#include "platform/report/Prepared.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kavim::test::tires;

namespace {

// The program in batch mode: the series chosen, the preview button pressed, the prepared report
// written; the texts of each chart by the operator header above it, and every text of the report.
struct Charts {
    std::map<QString, QString> byOperator; // "Operador: 5 - Nome" -> the chart's texts
    QString all;
};

Charts chartTexts(const PlantFolder &plant, const QString &kind, int *exit, QString *err)
{
    const QString out = QDir(plant.dir).filePath(QStringLiteral("grafico.fp"));
    QFile::remove(out);
    QProcess p;
    p.start(kavim::test::binaryDir() + QStringLiteral("/src/KavimRel"),
            {QStringLiteral("41"), QStringLiteral("--home"), plant.dir, QStringLiteral("--set"),
             QStringLiteral("gRadio1=") + kind, QStringLiteral("--click"), QStringLiteral("btnVisualizar"),
             QStringLiteral("--export"), QStringLiteral("fp:") + out});
    if (!p.waitForFinished(240000))
        p.kill();
    *exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    *err = QString::fromUtf8(p.readAllStandardError());
    namespace report = kavim::report;
    report::PreparedReport r;
    Charts c;
    if (!QFile::exists(out) || !r.load(out))
        return c;
    for (const report::PPage &page : r.pages) {
        std::vector<const report::PItem *> items;
        for (const report::PItem &it : page.items)
            items.push_back(&it);
        std::stable_sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->y < b->y; });
        QString op;
        for (const report::PItem *it : items) {
            if (it->kind == report::PKind::Text) {
                const QString t = r.text(*it).toString();
                c.all += t + u'\n';
                if (t.startsWith(QStringLiteral("Operador: ")))
                    op = t;
            } else if (it->kind == report::PKind::Chart) {
                for (const report::PDrawItem &d : r.drawings[it->offset].items)
                    if (!d.text.isEmpty()) {
                        c.byOperator[op] += d.text + u'\n';
                        c.all += d.text + u'\n';
                    }
            }
        }
    }
    return c;
}

TEST(GrafOperacoes, EachOperatorGetsADayPerSliceOrBar)
{
    QString error;
    const PlantFolder &plant = tinyPlant(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Operator -> day -> count, over both operation tables, the period's bounds included.
    std::map<QString, std::map<QString, int>> expected;
    for (const char *table : {"op_examini", "op_raspa"})
        for (const QStringList &r :
             production(plant, QStringLiteral("select cod_usuario, nome_usuario, data, count(*) from %1 where data "
                                              "between '2012-02-01' and '2012-03-01' group by 1, 2, 3")
                                   .arg(QLatin1String(table))))
            expected[r[0] + QStringLiteral(" - ") + r[1]][QDate::fromString(r[2], Qt::ISODate).toString(
                QStringLiteral("dd/MM/yyyy"))] += r[3].toInt();
    ASSERT_FALSE(expected.empty());
    // Some operator worked on three days of the period; a buffing of 2 March is outside it.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto &e) { return e.second.size() == 3; }));
    ASSERT_FALSE(production(plant, QStringLiteral("select 1 from op_raspa where data = '2012-03-02'")).empty());

    for (const char *kind : {"Pizza", "Barras"}) {
        SCOPED_TRACE(kind);
        int exit = 0;
        QString err;
        const Charts charts = chartTexts(plant, QLatin1String(kind), &exit, &err);
        ASSERT_EQ(exit, 0) << err.toStdString();
        EXPECT_TRUE(charts.all.contains(QStringLiteral("Gráfico de Quantidade de Operações Realizadas por Dia")));
        EXPECT_FALSE(charts.all.contains(QStringLiteral("02/03/2012")));
        EXPECT_EQ(charts.byOperator.size(), expected.size());
        for (const auto &[op, days] : expected) {
            // The operator's chart follows the operator's header.
            const auto found = charts.byOperator.find(QStringLiteral("Operador: ") + op);
            ASSERT_NE(found, charts.byOperator.end()) << op.toStdString();
            const QString &chart = found->second;
            for (const auto &[day, n] : days) {
                if (QLatin1String(kind) == u"Pizza") {
                    EXPECT_TRUE(chart.contains(QStringLiteral("%1: %2").arg(day).arg(n))) << day.toStdString();
                } else {
                    EXPECT_TRUE(chart.contains(day)) << day.toStdString();
                    EXPECT_FALSE(chart.contains(QStringLiteral("%1: %2").arg(day).arg(n))) << day.toStdString();
                }
            }
        }
    }
}

} // namespace
