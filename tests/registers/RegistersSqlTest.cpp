// The SQL of the master-data listings: clause order, the where/and switch, one-sided ranges,
// and how each typed value is bound (numbers as numbers, product codes as text, dates).

#include "TestSupport.h"

#include "reports/registers/RelCadastro.h"

#include <gtest/gtest.h>

using namespace kavim::registers;

namespace {

const DefinicaoCadastro &def(const char *classe)
{
    const DefinicaoCadastro *d = definicaoCadastro(classe);
    if (!d)
        throw std::runtime_error(classe);
    return *d;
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
        const DefinicaoCadastro &d = def(c.classe);
        const SqlMontado s = montaSql(d, c.textos);
        ASSERT_TRUE(s.ok()) << c.classe << ": " << s.erro.toStdString();
        const int base = int(QString::fromUtf8(d.sqlBase).count(QLatin1Char('\n'))) + 1;
        EXPECT_TRUE(s.texto.startsWith(QString::fromUtf8(d.sqlBase) + QLatin1Char('\n'))) << c.classe;
        EXPECT_EQ(s.texto.split(QLatin1Char('\n')).mid(base), c.condicoes) << c.classe << "\n" << s.texto.toStdString();
        EXPECT_EQ(s.valores, c.valores) << c.classe << " " << c.textos.join(QLatin1Char('|')).toStdString();
        for (int i = 0; i < s.valores.size(); ++i)
            EXPECT_EQ(s.valores[i].typeId(), c.valores[i].typeId()) << c.classe << " value " << i;
        EXPECT_EQ(s.texto.count(QLatin1Char('?')), s.valores.size()) << c.classe;
    }
}

TEST(RegistersSql, TireEntriesAlwaysFilterThePeriodAndBindCodesAsNumbers)
{
    const DefinicaoCadastro &d = def("TFrmRelCadEntPneu");
    // Unchanged window: only the period.
    SqlMontado s = montaSql(d, {"01/03/2026", "31/03/2026", "", "", "", "", "", "", "", "", "", ""});
    ASSERT_TRUE(s.ok()) << s.erro.toStdString();
    EXPECT_EQ(s.valores, (QVariantList{QDate(2026, 3, 1), QDate(2026, 3, 31)}));
    const QStringList linhas = s.texto.split(QLatin1Char('\n'));
    EXPECT_EQ(linhas.mid(linhas.size() - 3),
              (QStringList{" where ep.data between (?)", " and (?)", " order by cli.codigo_cli,CP.numcoleta"}));

    // Customer codes as the lookup returns them (right-aligned) and salesman codes with
    // leading zeros compare as numbers.
    s = montaSql(d, {"01/03/2026", "31/03/2026", "   12", "  120", "", "", "", "", "", "", "00003", "00004"});
    ASSERT_TRUE(s.ok()) << s.erro.toStdString();
    EXPECT_EQ(s.valores, (QVariantList{QDate(2026, 3, 1), QDate(2026, 3, 31), qlonglong(12), qlonglong(120),
                                       qlonglong(3), qlonglong(4)}));
    EXPECT_TRUE(s.texto.contains(" and cli.codigo_cli BETWEEN cast(? as bigint) and cast(? as bigint) \n"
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
    for (const Bad &b : bad) {
        s = montaSql(d, b.textos);
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.campoErro, QLatin1String(b.campo));
        EXPECT_TRUE(s.erro.contains(QLatin1String(b.trecho))) << s.erro.toStdString();
        EXPECT_TRUE(s.texto.isEmpty());
    }
}

TEST(RegistersSql, RepeatedColumnNamesGetASuffix)
{
    EXPECT_EQ(nomesColunas({"CODOPERR", "DESCRICAO", "CODOPERVERIF", "DESCRICAO", "EMPRESA"}),
              (QStringList{"CODOPERR", "DESCRICAO", "CODOPERVERIF", "DESCRICAO_1", "EMPRESA"}));
    EXPECT_EQ(nomesColunas({"A", "A_1", "A", "A"}), (QStringList{"A", "A_1", "A_2", "A_3"}));
}

TEST(RegistersSql, EveryWindowHasItsDefinitionAndTemplate)
{
    ASSERT_EQ(definicoesCadastro().size(), 10u);
    for (const DefinicaoCadastro &d : definicoesCadastro()) {
        EXPECT_EQ(definicaoCadastro(d.classe), &d);
        // Two edits per filter, all distinct, each condition with two placeholders.
        QStringList nomes;
        for (const FiltroFaixa &f : d.filtros) {
            nomes << QLatin1String(f.ini) << QLatin1String(f.fim);
            EXPECT_EQ(QString::fromUtf8(f.condicao).count(QLatin1Char('?')), 2) << d.classe;
        }
        nomes.removeDuplicates();
        EXPECT_EQ(nomes.size(), int(2 * d.filtros.size())) << d.classe;
    }
}
