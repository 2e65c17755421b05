// Tires by process (42) end to end on the tiny sample plant: the billed mode keeps exactly the
// tires that left production and have a billed tire card, with the card's value; the produced
// mode lists the final examinations of the period; the ERP filters find the codes as the ERP
// keeps them. The expectations come from plain queries of both databases written here.

#include "TiresPlant.h"

#include "reports/production/ProdProcesso.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kavim::test::tires;
namespace window = kavim::reports::production;

namespace {

// Dates as the edits take them, ddMMyyyy: 1 January 2020 to 31 December 2027.
const Sets kWholeTime = {{"edtDtIni", "01012020"}, {"edtDtFim", "31122027"}};

// Two decimals with a comma and no thousands separator: 1234.5 gives "1234,50".
QString brl(double v)
{
    return QString::number(v, 'f', 2).replace(u'.', u',');
}

// The billed tire cards: 7-digit code -> value (repairs + retreading value - discount share),
// computed here from the card's and the service invoice's fields.
std::map<QString, QString> billedCards(const PlantFolder &plant, const QString &where = QString())
{
    std::map<QString, QString> out;
    // Cards of process '    6' are left out; where is appended as extra conditions on the card,
    // written in the ERP's own code format.
    const auto rows = erp(plant, QStringLiteral("select p.codigo_fic, p.vrreca_fic, "
                                                "p.vrm1_fic*p.qtdm1_fic + p.vrm2_fic*p.qtdm2_fic + p.vrm3_fic*p.qtdm3_fic"
                                                " + p.vrm4_fic*p.qtdm4_fic + p.vrm5_fic*p.qtdm5_fic + p.vrm6_fic*p.qtdm6_fic,"
                                                " ser.vr_desc, ser.vrtotal_nf from sifichap p"
                                                " join clientes c on c.codigo_cli = p.codcli_fic"
                                                " join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = "
                                                "p.ser_no_nf where p.proces_fic <> '    6' %1 order by p.codigo_fic")
                                     .arg(where));
    for (const QStringList &r : rows) {
        const double retread = r[1].toDouble(), repairs = r[2].toDouble(), discount = r[3].toDouble(),
                     total = r[4].toDouble();
        // The discount is spread in proportion to the card's value: retread 100, repairs 20,
        // discount 10, invoice total 90 gives 10 / 100 * 120 = 12, so the value is 108 and the
        // text "108,00". With no discount and no total the share is 0.
        const double share = discount + total > 0 ? discount / (discount + total) * (retread + repairs) : 0.0;
        // If the joins return one card twice, emplace keeps the first row.
        out.emplace(r[0], brl(repairs + retread - share));
    }
    return out;
}

// Tire -> the last cell of its detail row (the value in the billed mode).
std::map<QString, QString> listedTires(const BatchResult &r)
{
    // A first cell of five or more digits marks a detail row; headers, totals and blank rows are
    // skipped.
    static const QRegularExpression code(QStringLiteral("^\\d{5,}$"));
    std::map<QString, QString> out;
    for (const QStringList &row : r.rows)
        if (code.match(row.first()).hasMatch()) {
            // A tire listed twice fails the test; its first row is kept.
            EXPECT_TRUE(out.emplace(row.first(), row.last()).second) << "listed twice: " << row.first().toStdString();
        }
    return out;
}

class ProdProcesso : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Each test gets its own PlantFolder value from the sample plant.
        m_plant = tinyPlant(&error);
        ASSERT_TRUE(error.isEmpty()) << "sample plant: " << error.toStdString();
    }
    PlantFolder m_plant;
};

TEST_F(ProdProcesso, BilledModeKeepsTheTiresWithABilledCardAndTheirValue)
{
    const auto cards = billedCards(m_plant);
    const QStringList left = column(production(m_plant, QStringLiteral("select cod_pneu from op_cadpneu "
                                                                       "where exp_sai = 'S' order by cod_pneu")));
    std::map<QString, QString> expected;
    int leftWithoutCard = 0;
    for (const QString &t : left) {
        // The ERP keeps tire codes as 7 digits with leading zeros: 880011 is looked up as
        // "0880011".
        const auto it = cards.find(t.rightJustified(7, u'0'));
        if (it != cards.end())
            expected.emplace(t, it->second);
        else
            ++leftWithoutCard;
    }
    // The plant holds both kinds the crossing must tell apart, and cards of tires still in production.
    ASSERT_FALSE(expected.empty());
    // Tires that left production without a card must exist, so that leaving them out is tested.
    ASSERT_GT(leftWithoutCard, 0);
    // Tires still in production must exist too, so their cards are present but must not be listed.
    const QStringList inProduction = column(production(m_plant, QStringLiteral("select cod_pneu from op_cadpneu "
                                                                               "where exp_sai <> 'S'")));
    ASSERT_FALSE(inProduction.isEmpty());

    const BatchResult r = runBatch(m_plant, 42, kWholeTime);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(listedTires(r), expected);
    // The analytic billed title must appear on some row.
    const auto total = std::find_if(r.rows.begin(), r.rows.end(), [](const QStringList &row) {
        return row.contains(QStringLiteral("Relatório  de Pneus Faturados por Processo - Analítico"));
    });
    EXPECT_NE(total, r.rows.end());

    // The synthetic page counts the same tires.
    const BatchResult s = runBatch(m_plant, 42, kWholeTime + Sets{{"gRadioTipo", "1"}});
    ASSERT_EQ(s.exit, 0) << s.err.toStdString();
    EXPECT_TRUE(std::any_of(s.rows.begin(), s.rows.end(), [&](const QStringList &row) {
        return row.contains(QStringLiteral("Qtde. Pneus: %1").arg(expected.size()));
    }));
}

TEST_F(ProdProcesso, ABilledTireThatHasNotLeftProductionIsNotListed)
{
    // A private copy, since the update below must not reach the plant the other tests read.
    kavim::test::ScratchDir scratch;
    QString error;
    const PlantFolder plant = copyOfTinyPlant(scratch, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const auto cards = billedCards(plant);
    ASSERT_FALSE(cards.empty());
    // "0880011" becomes "880011", the form cod_pneu and the report's listing use.
    const QString tire = QString::number(cards.begin()->first.toLongLong());
    ASSERT_TRUE(execute(plant, {QStringLiteral("update op_cadpneu set exp_sai = 'N' where cod_pneu = %1").arg(tire)}));
    const BatchResult r = runBatch(plant, 42, kWholeTime);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const auto listed = listedTires(r);
    // The report still lists other tires, so the missing tire is not just an empty run.
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(listed.count(tire), 0u);
}

// The ERP keeps process, size and design codes right-aligned with blanks; the edits hold them
// with zeros (a process as 10 digits): each filter still finds its cards.
TEST_F(ProdProcesso, TheErpFiltersFindTheCodesAsTheErpKeepsThem)
{
    struct Case {
        const char *what;
        Sets sets;
        QString erpWhere;
        QString productionWhere;
    };
    // Each case pairs the edits with the same range written for the ERP (five characters,
    // blank-padded) and for production; the customer case narrows only the ERP side, and the
    // crossing with the cards does the rest.
    const Case cases[] = {
        {"process 2", {{"edtProIni", "2"}, {"edtProFim", "2"}}, QStringLiteral("and p.proces_fic = '    2'"),
         QStringLiteral("and cod_processo = 2")},
        {"sizes 1 to 3", {{"edtMedIni", "1"}, {"edtMedFim", "3"}},
         QStringLiteral("and p.medi_fic between '    1' and '    3'"), QStringLiteral("and cod_medida between 1 and 3")},
        {"designs 2 to 4", {{"edtDesIni", "2"}, {"edtDesFim", "4"}},
         QStringLiteral("and p.desen_fic between '    2' and '    4'"),
         QStringLiteral("and cod_desenho between 2 and 4")},
        {"customers 2 to 14", {{"edtCliIni", "2"}, {"edtCliFim", "14"}},
         QStringLiteral("and p.codcli_fic between '    2' and '   14'"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto cards = billedCards(m_plant, c.erpWhere);
        std::map<QString, QString> expected;
        for (const QString &t : column(production(
                 m_plant, QStringLiteral("select cod_pneu from op_cadpneu where exp_sai = 'S' %1").arg(c.productionWhere)))) {
            const auto it = cards.find(t.rightJustified(7, u'0'));
            if (it != cards.end())
                expected.emplace(t, it->second);
        }
        ASSERT_FALSE(expected.empty());
        const BatchResult r = runBatch(m_plant, 42, kWholeTime + c.sets);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(listedTires(r), expected);
    }
}

TEST_F(ProdProcesso, ProducedModeListsTheFinalExaminationsOfThePeriod)
{
    const auto rows = production(m_plant, QStringLiteral("select min(exf.data), max(exf.data) from op_cadpneu p join op_examfim exf "
                                                         "on exf.cod_pneu = p.cod_pneu and exf.reprocesso = p.reprocesso "
                                                         "where p.operacao = 350"));
    ASSERT_EQ(rows.size(), 1u);
    const QDate first = QDate::fromString(rows[0][0], Qt::ISODate), last = QDate::fromString(rows[0][1], Qt::ISODate);
    ASSERT_TRUE(first.isValid() && last.isValid());
    // The later half of the examinations' days.
    const QDate from = first.addDays(int(first.daysTo(last) / 2));
    const QStringList expected = column(production(
        m_plant, QStringLiteral("select p.cod_pneu from op_cadpneu p join op_examfim exf on exf.cod_pneu = p.cod_pneu "
                                "and exf.reprocesso = p.reprocesso where p.operacao = 350 and exf.data between '%1' "
                                "and '%2' order by p.cod_pneu")
                     .arg(from.toString(Qt::ISODate), last.toString(Qt::ISODate))));
    ASSERT_FALSE(expected.isEmpty());
    const BatchResult r = runBatch(m_plant, 42,
                                   {{"gRadioProdFat", "1"},
                                    {"edtDtIni", from.toString(QStringLiteral("ddMMyyyy"))},
                                    {"edtDtFim", last.toString(QStringLiteral("ddMMyyyy"))}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    QStringList listed;
    // Only the tire codes; the produced mode has no value cell to compare.
    for (const auto &[tire, value] : listedTires(r))
        listed << tire;
    // Both are sorted as text, since the map orders codes as strings while the query orders them
    // as numbers.
    QStringList sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, sorted);
    // No value column for produced tires.
    EXPECT_TRUE(std::any_of(r.rows.begin(), r.rows.end(), [](const QStringList &row) {
        return row.contains(QStringLiteral("Relatório  de Pneus Produzidos por Processo - Analítico"));
    }));
    // No cell anywhere may hold the "Valor" header.
    EXPECT_FALSE(std::any_of(r.rows.begin(), r.rows.end(),
                             [](const QStringList &row) { return row.contains(QStringLiteral("Valor")); }));
}

TEST_F(ProdProcesso, NothingFoundShowsTheMessageAndExit3)
{
    struct Case {
        const char *what;
        Sets sets;
    };
    // A period in 2001 holds neither invoices nor final examinations, in either mode.
    const Case cases[] = {
        {"billed, a period without invoices", {{"edtDtIni", "01012001"}, {"edtDtFim", "31012001"}}},
        {"produced, a period without final examinations",
         {{"gRadioProdFat", "1"}, {"edtDtIni", "01012001"}, {"edtDtFim", "31012001"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = runBatch(m_plant, 42, c.sets);
        EXPECT_EQ(r.exit, 3);
        // The message must be the only thing on standard error.
        EXPECT_EQ(r.err.trimmed(), QStringLiteral("Kavim: Nenhum registro encontrado!"));
        EXPECT_TRUE(r.rows.empty());
    }
}

// The statement of the tire cards: every value bound, the codes written as the ERP keeps them.
TEST(ProdProcessoSql, TheCardFiltersAreBoundAsTheErpKeepsTheCodes)
{
    window::BilledCardsFilter f;
    f.cliIni = QStringLiteral("   12");
    f.cliFim = QStringLiteral("45");
    f.pneuIni = QStringLiteral("5");
    f.pneuFim = QStringLiteral("0000880011");
    f.colIni = QStringLiteral("3");
    f.colFim = QStringLiteral("00007");
    f.proIni = QStringLiteral("0000000002");
    f.proFim = QStringLiteral("0000000002");
    f.medIni = QStringLiteral("00002");
    f.medFim = QStringLiteral("00015");
    f.desIni = QStringLiteral("1");
    f.desFim = QStringLiteral("4");
    f.dtIni = QDate(2025, 3, 1);
    f.dtFim = QDate(2025, 3, 31);
    const auto sql = window::billedCardsSql(f);
    // Customers become five characters blank-padded; tires seven digits with zeros ("0000880011"
    // gives "0880011"); the collection five digits with zeros; process, size and design five
    // characters blank-padded ("00015" gives "   15"); then the two dates. Fourteen values in this
    // order.
    EXPECT_EQ(sql.values(), (QVariantList{QStringLiteral("   12"), QStringLiteral("   45"), QStringLiteral("0000005"),
                                          QStringLiteral("0880011"), QStringLiteral("00003"), QStringLiteral("00007"),
                                          QStringLiteral("    2"), QStringLiteral("    2"), QStringLiteral("    2"),
                                          QStringLiteral("   15"), QStringLiteral("    1"), QStringLiteral("    4"),
                                          f.dtIni, f.dtFim}));
    // One placeholder per bound value, so no value is written into the text.
    EXPECT_EQ(sql.text().count(u'?'), sql.values().size());
    // The fixed part of the where clause, with the process-6 exclusion written as a literal.
    EXPECT_TRUE(sql.text().contains(QStringLiteral("where 1=1 and p.proces_fic <> '    6'")));
    // A range with one empty edit adds nothing.
    window::BilledCardsFilter half;
    half.pneuIni = QStringLiteral("5");
    // With only the tire start set and every other field at its default, nothing is bound, the
    // dates included.
    EXPECT_TRUE(window::billedCardsSql(half).values().isEmpty());
}

} // namespace
