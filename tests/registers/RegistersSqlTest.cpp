// The SQL of the master-data listings: clause order, the where/and switch, one-sided ranges,
// and how each typed value is bound (numbers as numbers, product codes as text, dates).

#include "TestSupport.h"

#include "framework/reportwindow/ReportWindow.h"
#include "reports/Registry.h"

#include <gtest/gtest.h>

using namespace kavim::reportwindow;

namespace {

const ReportWindowDefinition &def(const char *windowClass)
{
    const ReportWindowDefinition *s = kavim::reports::definitionForClass(QLatin1String(windowClass));
    if (!s)
        throw std::runtime_error(windowClass);
    return *s;
}

// The texts of the range edits, two per range filter in filter order.
QStringList rangeEdits(const ReportWindowDefinition &s)
{
    QStringList names;
    for (const FilterRef &f : s.filters)
        names << f.controlNames();
    return names;
}

struct Built {
    SqlBuilder sql;
    FilterProblem problem;
    bool ok = false;
    QString base;
};

// The run's SQL of a window whose range edits hold `texts` (in filter order).
Built build(const char *windowClass, const QStringList &texts)
{
    const ReportWindowDefinition &s = def(windowClass);
    ReportWindow w(s, {});
    const QStringList names = rangeEdits(s);
    for (int i = 0; i < names.size(); ++i)
        if (auto *e = w.findChild<QLineEdit *>(names[i]))
            e->setText(texts.value(i));
    Built b;
    b.ok = w.buildStandardSql(b.sql, b.problem);
    b.base = QString::fromUtf8(s.baseSql);
    return b;
}

} // namespace

TEST(RegistersSql, ConditionsPerFilledRangeWithWhereAndSwitch)
{
    struct Case {
        const char *classe;
        QStringList textos;
        QStringList condicoes; // the lines after the base text, closing line included
        QVariantList valores;
    };
    const qlonglong n1 = 1, n2 = 2, n3 = 3, n5 = 5;
    const Case cases[] = {
        // Only the second filter: it opens the WHERE itself.
        {"TFrmRelCadDesenho",
         {"", "", "2", "3"},
         {" where cod_borra between cast(? as bigint) and cast(? as bigint)", " order by cod_borra "},
         {n2, n3}},
        {"TFrmRelCadDesenho",
         {"1", "5", "2", "3"},
         {" where  cod_desenho between cast(? as bigint) and cast(? as bigint)",
          " and cod_borra between cast(? as bigint) and cast(? as bigint)", " order by cod_borra "},
         {n1, n5, n2, n3}},
        {"Tfrmrelcadmodelo",
         {"", "", "1", "2"},
         {"where fb.cod_fabric between cast(? as bigint) and cast(? as bigint)"},
         {n1, n2}},
        {"Tfrmrelcadmodelo",
         {"1", "1", "1", "2"},
         {" where mo.cod_modelo between cast(? as bigint) and cast(? as bigint)",
          "and fb.cod_fabric between cast(? as bigint) and cast(? as bigint)"},
         {n1, n1, n1, n2}},
        // A range with one empty edit adds nothing; nor do blanks.
        {"TFrmRelCadDesenho", {"1", "", " ", "3"}, {" order by cod_borra "}, {}},
        {"TFrmRelCadAutoClave", {"", "2"}, {" order by au.cod_autoclave"}, {}},
        // Members whose base ends in "where 1 = 1" always add "and".
        {"TFrmRelCadMedida",
         {"", "", "1", "2"},
         {" and tp.cod_tp between cast(? as bigint) and cast(? as bigint)"},
         {n1, n2}},
        // Product codes are bound as typed text, zeros and blanks kept; the other codes as numbers.
        {"TFrmRelCadPremoldado",
         {"", "", "", "", "00201", "00203", "5", "5"},
         {"and it.coditem between ? and ?", "and med.cod_medida between cast(? as bigint) and cast(? as bigint)",
          "  order by pre.cod_premold, pre.cod_medida"},
         {QStringLiteral("00201"), QStringLiteral("00203"), n5, n5}},
        {"TFrmRelCadPremoldado",
         {"", "", "", "", "   12", "  120", "", ""},
         {"and it.coditem between ? and ?", "  order by pre.cod_premold, pre.cod_medida"},
         {QStringLiteral("   12"), QStringLiteral("  120")}},
        {"TfrmRelCadFluxo",
         {"1", "2", "190", "190"},
         {" and f.cod_fluxo between cast(? as bigint) and cast(? as bigint)",
          " and opVop.codoperr between cast(? as bigint) and cast(? as bigint)",
          " order by f.cod_fluxo,opVop.codoperr,opVop.codoperverif "},
         {n1, n2, qlonglong(190), qlonglong(190)}},
    };
    for (const Case &c : cases) {
        const Built b = build(c.classe, c.textos);
        ASSERT_TRUE(b.ok) << c.classe << ": " << b.problem.message.toStdString();
        const QString texto = b.sql.text();
        const QVariantList &valores = b.sql.values();
        const int base = int(b.base.count(QLatin1Char('\n'))) + 1;
        EXPECT_TRUE(texto.startsWith(b.base + QLatin1Char('\n'))) << c.classe;
        EXPECT_EQ(texto.split(QLatin1Char('\n')).mid(base), c.condicoes) << c.classe << "\n" << texto.toStdString();
        EXPECT_EQ(valores, c.valores) << c.classe << " " << c.textos.join(QLatin1Char('|')).toStdString();
        for (int i = 0; i < valores.size(); ++i)
            EXPECT_EQ(valores[i].typeId(), c.valores[i].typeId()) << c.classe << " value " << i;
        EXPECT_EQ(texto.count(QLatin1Char('?')), valores.size()) << c.classe;
    }
}

TEST(RegistersSql, TireEntriesAlwaysFilterThePeriodAndBindCodesAsNumbers)
{
    const char *cls = "TFrmRelCadEntPneu";
    // Unchanged window: only the period.
    Built b = build(cls, {"01/03/2026", "31/03/2026", "", "", "", "", "", "", "", "", "", ""});
    ASSERT_TRUE(b.ok) << b.problem.message.toStdString();
    EXPECT_EQ(b.sql.values(), (QVariantList{QDate(2026, 3, 1), QDate(2026, 3, 31)}));
    const QStringList linhas = b.sql.text().split(QLatin1Char('\n'));
    EXPECT_EQ(linhas.mid(linhas.size() - 3),
              (QStringList{" where ep.data between (?)", " and (?)", " order by cli.codigo_cli,CP.numcoleta"}));

    // Customer codes as the lookup returns them (right-aligned) and salesman codes with
    // leading zeros compare as numbers.
    b = build(cls, {"01/03/2026", "31/03/2026", "   12", "  120", "", "", "", "", "", "", "00003", "00004"});
    ASSERT_TRUE(b.ok) << b.problem.message.toStdString();
    EXPECT_EQ(b.sql.values(), (QVariantList{QDate(2026, 3, 1), QDate(2026, 3, 31), qlonglong(12), qlonglong(120),
                                            qlonglong(3), qlonglong(4)}));
    EXPECT_TRUE(b.sql.text().contains(" and cli.codigo_cli BETWEEN cast(? as bigint) and cast(? as bigint) \n"
                                      " and vn.codigo_ven BETWEEN cast(? as bigint) and cast(? as bigint) \n"));

    // What cannot be run gives a message naming the edit, never an SQL fragment.
    struct Bad {
        QStringList textos;
        const char *campo;
        const char *trecho;
    };
    const Bad bad[] = {
        {{"01/03/2026", "31/03/2026", "1 or 1=1", "2", "", "", "", "", "", "", "", ""}, "edtCliIni", "Cliente Inicial"},
        {{"01/03/2026", "31/03/2026", "", "", "", "", "1", "99999999999999999999", "", "", "", ""},
         "edtCodPFim",
         "Pneu Final"},
        {{"", "31/03/2026", "", "", "", "", "", "", "", "", "", ""}, "edtDataIni", "Data Inicial"},
        {{"01/03/2026", "31/02/2026", "", "", "", "", "", "", "", "", "", ""}, "edtDataFim", "Data Final"},
    };
    for (const Bad &x : bad) {
        b = build(cls, x.textos);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.problem.control, QLatin1String(x.campo));
        EXPECT_TRUE(b.problem.message.contains(QLatin1String(x.trecho))) << b.problem.message.toStdString();
        EXPECT_TRUE(b.sql.isEmpty());
    }
}

TEST(RegistersSql, RepeatedColumnNamesGetASuffix)
{
    EXPECT_EQ(datasetColumnNames({"CODOPERR", "DESCRICAO", "CODOPERVERIF", "DESCRICAO", "EMPRESA"}),
              (QStringList{"CODOPERR", "DESCRICAO", "CODOPERVERIF", "DESCRICAO_1", "EMPRESA"}));
    EXPECT_EQ(datasetColumnNames({"A", "A_1", "A", "A"}), (QStringList{"A", "A_1", "A_2", "A_3"}));
}

// Every listing window is in the registry under its number and class, builds its controls
// with the names of its filters, and every range condition has two placeholders.
TEST(RegistersSql, EveryListingIsRegisteredWithItsControls)
{
    const int numbers[] = {17, 18, 19, 20, 22, 23, 24, 26, 30, 48};
    for (int n : numbers) {
        const ReportWindowDefinition *s = kavim::reports::definitionForNumber(n);
        ASSERT_TRUE(s) << n;
        EXPECT_EQ(kavim::reports::definitionForClass(QLatin1String(s->windowClass)), s);
        ReportWindow w(*s, {});
        EXPECT_EQ(w.objectName(), QLatin1String(s->windowClass));
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(s->caption));
        EXPECT_TRUE(w.findChild<QPushButton *>(QLatin1String(s->runButton))) << n;
        QStringList names = rangeEdits(*s);
        for (const QString &name : names)
            EXPECT_TRUE(w.findChild<QLineEdit *>(name)) << n << " " << name.toStdString();
        names.removeDuplicates();
        EXPECT_EQ(names.size(), int(2 * s->filters.size())) << n;
        for (const FilterRef &f : s->filters) {
            const char *cond = f.as<CodeRange>()    ? f.as<CodeRange>()->condition
                               : f.as<PlainRange>() ? f.as<PlainRange>()->condition
                                                    : f.as<DateRange>()->condition;
            EXPECT_EQ(QString::fromUtf8(cond).count(QLatin1Char('?')), 2) << n;
        }
    }
}
