// The shared unit of the production reports: operation lists, the rework rule on a real
// production database, the billed tire cards of the ERP and the crossing into a dataset.

#include "TestSupport.h"
#include "platform/dbf/DbfConnection.h"
#include "platform/dbf/DbfWriter.h"
#include "platform/report/ClientDataset.h"
#include "reports/production/relUtil.h"

#include <QDate>
#include <QSqlError>
#include <gtest/gtest.h>

using namespace relUtil;
using kavim::report::ClientDataset;

namespace {

// Collects every text passed to setMensagem while the object lives, so a test can check exactly
// which errors were reported. The destructor clears the handler because the lambda captures this,
// and a later message would otherwise reach a destroyed object.
struct Mensagens {
    QStringList textos;
    Mensagens()
    {
        setMensagem([this](const QString &t) { textos << t; });
    }
    ~Mensagens() { setMensagem({}); }
};

// Right-aligns a number in five characters with spaces, as the five-character customer and code
// fields hold them; for example, 12 becomes "   12".
QString pad5(int n)
{
    return QString::number(n).rightJustified(5, u' ');
}

// ERP cards of customers 10..50 (one card per customer, tire code = customer * 10),
// billed on a service invoice when the customer is even.
void writeErp(const QString &dir, int firstCli = 10, int lastCli = 50)
{
    using kavim::dbf::DbfWriter;
    kavim::dbf::DbfWriterOptions o;
    o.overwrite = true;
    // The card has eight leading fields, and the loop below adds six value/quantity pairs, for
    // twenty fields in all. Each row appended at 276 must match this: eight leading values plus
    // the six 0.0/0 pairs added at 274.
    std::vector<kavim::dbf::DbfFieldSpec> card = {
        {"CODIGO_FIC", 'C', 7}, {"CODCLI_FIC", 'C', 5}, {"DESEN_FIC", 'C', 5}, {"MEDI_FIC", 'C', 5},
        {"PROCES_FIC", 'C', 5}, {"NO_NF", 'N', 9},      {"SER_NO_NF", 'C', 3}, {"VRRECA_FIC", 'N', 12, 2}};
    for (int i = 1; i <= 6; ++i) {
        card.push_back({QStringLiteral("VRM%1_FIC").arg(i), 'N', 12, 2});
        card.push_back({QStringLiteral("QTDM%1_FIC").arg(i), 'N', 5});
    }
    auto fic = DbfWriter::create(dir + QStringLiteral("/SIFICHAP.DBF"), card, o);
    auto cli =
        DbfWriter::create(dir + QStringLiteral("/CLIENTES.DBF"), {{"CODIGO_CLI", 'C', 5}, {"PROMOT_CLI", 'C', 5}}, o);
    auto pro = DbfWriter::create(dir + QStringLiteral("/SIESTPRO.DBF"), {{"CODIGO_PRO", 'C', 5}}, o);
    auto nf = DbfWriter::create(dir + QStringLiteral("/SINF.DBF"),
                                {{"CODIGO_NF", 'N', 9}, {"SERIE_NF", 'C', 3}, {"DATA_NF", 'D'}, {"NF_CAN", 'C', 1}}, o);
    auto ser = DbfWriter::create(dir + QStringLiteral("/SINFSERV.DBF"),
                                 {{"NO_NF_REG", 'N', 9},
                                  {"SERIE_NF", 'C', 3},
                                  {"NO_REG", 'N', 9},
                                  {"DATA_NF", 'D'},
                                  {"VR_DESC", 'N', 12, 2},
                                  {"VRTOTAL_NF", 'N', 12, 2}},
                                 o);
    // A single product row, coded pad5(1).
    pro->append({pad5(1)});
    // For customer c, the card code is c*10 zero-filled to seven characters (c=12 gives
    // "0000120"), the design is c%3+1, the size is c%4+1 and the invoice is 900+c in series "1".
    // The sales invoice is dated in May on day c%28+1. A service invoice (register 7000+c, June,
    // day c%28+1) is written only for even c, so only even customers count as billed.
    for (int c = firstCli; c <= lastCli; ++c) {
        cli->append({pad5(c), pad5(1)});
        QVariantList v = {QString::number(c * 10).rightJustified(7, u'0'),
                          pad5(c),
                          pad5(c % 3 + 1),
                          pad5(c % 4 + 1),
                          pad5(1),
                          900 + c,
                          QStringLiteral("1"),
                          100.0};
        for (int i = 1; i <= 6; ++i)
            v << 0.0 << 0;
        fic->append(v);
        nf->append({900 + c, QStringLiteral("1"), QDate(2024, 5, c % 28 + 1), QString()});
        if (c % 2 == 0)
            ser->append({900 + c, QStringLiteral("1"), 7000 + c, QDate(2024, 6, c % 28 + 1), 0.0, 100.0});
    }
}

} // namespace

// Checks two code-to-table lookups that disagree on some codes. Only retornaNomeTabelaDB reports
// an unknown code through the message handler.
TEST(RelUtil, OperationListsMapCodesToTables)
{
    // Created before any lookup so that messages from every call are captured. The empty check at
    // 298 shows that the empty answers of retornaTabelaOperacao, including the one for "abc",
    // report nothing.
    Mensagens m;
    EXPECT_EQ(retornaTabelaOperacao(QStringLiteral("150")), QStringLiteral("OP_RASPA"));
    EXPECT_EQ(retornaNomeTabelaDB(150), QStringLiteral("OP_RASPA"));
    // Codes 195 and 310 have a table in retornaNomeTabelaDB but give an empty name from
    // retornaTabelaOperacao.
    for (int c : {195, 310}) {
        EXPECT_EQ(retornaTabelaOperacao(QString::number(c)), QString()) << c;
        EXPECT_FALSE(retornaNomeTabelaDB(c).isEmpty()) << c;
    }
    // Both 100 and 360 map to the same table in the numeric lookup, while the text lookup has no
    // entry for 100.
    EXPECT_EQ(retornaNomeTabelaDB(100), QStringLiteral("OP_CADPNEU"));
    EXPECT_EQ(retornaNomeTabelaDB(360), QStringLiteral("OP_CADPNEU"));
    EXPECT_EQ(retornaTabelaOperacao(QStringLiteral("100")), QString());
    EXPECT_EQ(retornaTabelaOperacao(QStringLiteral("abc")), QString());
    EXPECT_TRUE(m.textos.isEmpty());
    // Code 999 is unknown, so it returns an empty name and is the only call in this test that adds
    // a message.
    EXPECT_EQ(retornaNomeTabelaDB(999), QString());
    EXPECT_EQ(m.textos, QStringList{QStringLiteral("Erro ao executar a função retornaNomeTabelaDB!")});
    EXPECT_EQ(operacoesListaCurta().size(), 19);
    EXPECT_EQ(operacoesListaLonga().size(), 23);
    const QList<int> longa = operacoesListaLonga();
    // The long list is expected in ascending order.
    EXPECT_TRUE(std::is_sorted(longa.begin(), longa.end()));
}

TEST(RelUtil, TheReworkRuleCountsDownToThePassWithARecord)
{
    // The scratch directory holds a production database built from fixture.sql. The tires 501 to
    // 503 used below come from that script.
    kavim::test::ScratchDir dir;
    const QString db = kavim::test::createProductionDb(
        dir.path(), {kavim::test::sourceDir() + QStringLiteral("/tests/relutil/fixture.sql")});
    kavim::test::DbConnection con(db);
    ASSERT_TRUE(con.isOpen()) << con.errorText().toStdString();
    Mensagens m;
    // answer is the result of reprocessoDaOperacao for operation 150. checks is how many passes it
    // looked at, counting down from the tire's current pass and stopping at the first pass that
    // has a record.
    const struct {
        const char *tire;
        int answer;
        int checks;
    } cases[] = {
        {"501", 0, 3}, // pass 2 now, buffed only in pass 0: passes 2, 1, 0 checked
        {"502", 1, 2}, // buffed in pass 1: passes 2, 1
        {"503", 0, 3}, // never buffed
    };
    for (const auto &c : cases) {
        int checks = 0;
        // The last argument receives the number of passes examined. For tire 502, pass 2 has no
        // record and pass 1 has one, so the search stops with answer 1 after two checks.
        EXPECT_EQ(reprocessoDaOperacao(150, QString::fromLatin1(c.tire), con.db(), &checks), c.answer) << c.tire;
        EXPECT_EQ(checks, c.checks) << c.tire;
    }
    EXPECT_TRUE(m.textos.isEmpty()) << m.textos.join(u'|').toStdString();
    // An unknown code and a text that is not a plain number both yield 0. Each adds the same
    // message, which makes the two entries expected below.
    EXPECT_EQ(retornaReprocessoPneu(QStringLiteral("502"), con.db()), 2);
    EXPECT_EQ(retornaReprocessoPneu(QStringLiteral("999"), con.db()), 0);
    EXPECT_EQ(retornaReprocessoPneu(QStringLiteral("1 or 1=1"), con.db()), 0);
    EXPECT_EQ(m.textos,
              QStringList(2, QStringLiteral("Erro código do pneu não encontrado ao analisar situação reprocesso!")));
    m.textos.clear();
    // A failing statement does not throw. It returns an inactive query and reports one message
    // that starts with the function name and "Detalhes:" followed by a carriage return.
    auto q = criaQuerySql(QStringLiteral("SELECT X FROM NO_SUCH_TABLE"), {}, con.db());
    EXPECT_FALSE(q->isActive());
    ASSERT_EQ(m.textos.size(), 1);
    EXPECT_TRUE(m.textos[0].startsWith(QStringLiteral("Erro ao executar a função criaQuerySql. Detalhes:\r")));
    // liberaQuery takes the pointer by reference and leaves it null, as the next line checks.
    liberaQuery(q);
    EXPECT_EQ(q, nullptr);
}

// sqlFichasFaturadas returns the SQL text and fills v with the bound values in placeholder order.
// Customer bounds are space-padded to five ("12" becomes "   12") and tire bounds zero-filled to
// seven ("5" becomes "0000005"), as the ERP stores them. Date text dd/MM/yyyy becomes a QDate.
TEST(RelUtil, BilledCardsBindTheRangesAsTheErpStoresThem)
{
    QVariantList v;
    TFiltroFaturados f;
    f.minCli = QStringLiteral("12");
    f.maxCli = QStringLiteral("45");
    f.minPneu = QStringLiteral("5");
    f.maxPneu = QStringLiteral("123");
    f.minMed = QStringLiteral("7"); // second field empty: no clause
    f.minDt = QStringLiteral("01/06/2024");
    f.maxDt = QStringLiteral("30/06/2024");
    // true selects an inner join with the service invoices, so only billed cards match. false (at
    // 362) selects a left join.
    const QString sql = sqlFichasFaturadas(f, true, &v);
    EXPECT_TRUE(sql.contains(QLatin1String(" where 1=1 and c.codigo_cli between ? and ? and p.codigo_fic between ? and "
                                           "?  and ser.data_nf between ? and ?")));
    EXPECT_FALSE(sql.contains(QLatin1String("medi_fic between")));
    EXPECT_TRUE(sql.contains(QLatin1String("inner join sinfserv ser")));
    EXPECT_EQ(v, (QVariantList{QStringLiteral("   12"), QStringLiteral("   45"), QStringLiteral("0000005"),
                               QStringLiteral("0000123"), QDate(2024, 6, 1), QDate(2024, 6, 30)}));
    // An empty filter adds no range clause, and v is cleared rather than keeping the six values of
    // the previous call.
    EXPECT_TRUE(sqlFichasFaturadas(TFiltroFaturados{}, false, &v).contains(QLatin1String("left join sinfserv ser")));
    EXPECT_TRUE(v.isEmpty());
    // A tire bound that is not a number makes the builder throw Erro instead of returning SQL.
    f.minPneu = QStringLiteral("5'; drop table x");
    EXPECT_THROW(sqlFichasFaturadas(f, true, &v), Erro);
}

TEST(RelUtil, BilledCardsFillTheFilterOnlyWhenCardsAreFound)
{
    kavim::test::ScratchDir dir;
    // Cards of customers 10 to 50, billed only when the customer is even.
    writeErp(dir.path());
    kavim::dbf::DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));

    TFiltroFaturados f;
    f.minCli = QStringLiteral("12");
    f.maxCli = QStringLiteral("45");
    f.minDesenho = QStringLiteral("9"); // only one bound: no clause, but overwritten
    // When rows are found, carregaFichasFaturadas overwrites every bound of f with the minimum and
    // maximum actually found, including the lone minDesenho, which added no clause.
    auto q = carregaFichasFaturadas(f, true, erp.database());
    int rows = 0;
    QStringList tires;
    while (q->next()) {
        ++rows;
        tires << q->value(QStringLiteral("codigo_fic")).toString();
    }
    // Even customers 12, 14 up to 44 make 17 cards. The first tire, "0000120", shows that the rows
    // come in tire order.
    EXPECT_EQ(rows, 17); // even customers 12..44
    EXPECT_EQ(tires.first(), QStringLiteral("0000120"));
    TFiltroFaturados expected;
    expected.minCli = pad5(12);
    expected.maxCli = pad5(44);
    expected.minPneu = QStringLiteral("0000120");
    expected.maxPneu = QStringLiteral("0000440");
    // Designs are c%3+1 over even customers 12..44, which gives 1..3. The minimum date comes from
    // customer 28: 28%28+1 gives day 1.
    expected.minDesenho = pad5(1);
    expected.maxDesenho = pad5(3);
    expected.minMed = pad5(1);
    expected.maxMed = pad5(3); // even customers: sizes 1 and 3
    expected.minDt = QStringLiteral("01/06/2024");
    expected.maxDt = QStringLiteral("27/06/2024"); // customer 26: day 26 % 28 + 1
    EXPECT_EQ(f.minCli.toStdString(), expected.minCli.toStdString());
    EXPECT_TRUE(f == expected) << f.maxDt.toStdString() << " " << f.minDt.toStdString() << " "
                               << f.maxDesenho.toStdString();

    // the temporary table is still there: the same call fails until the connection reopens
    q.reset();
    // The filter is empty, so the exception comes from the state left on the connection, not from
    // the bounds.
    TFiltroFaturados again;
    EXPECT_THROW(carregaFichasFaturadas(again, true, erp.database()), Erro);
    erp.close();
    ASSERT_TRUE(erp.open(dir.path()));

    // nothing found: the filter stays as given
    TFiltroFaturados none;
    // Customer 13 is odd and has no service invoice, so the inner join finds nothing. minMed alone
    // adds no clause.
    none.minCli = QStringLiteral("13");
    none.maxCli = QStringLiteral("13");
    none.minMed = QStringLiteral("2");
    const TFiltroFaturados given = none;
    auto empty = carregaFichasFaturadas(none, true, erp.database());
    EXPECT_FALSE(empty->next());
    EXPECT_TRUE(none == given);
}

TEST(RelUtil, CrossingCopiesMatchesAndDeletesTheRest)
{
    kavim::test::ScratchDir dir;
    writeErp(dir.path());
    kavim::dbf::DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    QSqlQuery fichas(erp.database());
    // This one query serves every crossing below. Each call must read it from the start, whatever
    // row the previous call left it on.
    ASSERT_TRUE(fichas.exec(QStringLiteral("select codigo_fic, codcli_fic, vrreca_fic, no_nf from sifichap")));

    // Builds a dataset keyed by the numeric tire code, with two empty text columns to receive the
    // ERP values.
    auto dataset = [](std::initializer_list<qlonglong> tires) {
        ClientDataset ds;
        ds.addColumn(QStringLiteral("COD_PNEU"), QMetaType::LongLong);
        ds.addColumn(QStringLiteral("CLIENTE"), QMetaType::QString);
        ds.addColumn(QStringLiteral("NF"), QMetaType::QString);
        for (qlonglong t : tires)
            ds.appendRow({t, QString(), QString()});
        return ds;
    };
    ClientDataset ds = dataset({120, 121, 300, 77});
    // The key column is zero-filled to width 7 ('Z'), so 120 is looked up as "0000120". true
    // deletes unmatched rows: 121 and 77 have no card and go. 300 (customer 30) stays. The
    // customer code keeps the ERP's padding, while the invoice number 900+12 arrives as "912" with
    // no padding.
    cruzaComFaturados(ds, fichas, true, 7, u'Z', {QStringLiteral("codcli_fic"), QStringLiteral("no_nf")},
                      {QStringLiteral("CLIENTE"), QStringLiteral("NF")}, QStringLiteral("codigo_fic"),
                      QStringLiteral("COD_PNEU"));
    ASSERT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.value(0, 0).toLongLong(), 120);
    EXPECT_EQ(ds.value(0, 1).toString(), pad5(12));
    EXPECT_EQ(ds.value(0, 2).toString(), QStringLiteral("912"));
    EXPECT_EQ(ds.value(1, 0).toLongLong(), 300);

    // without deleting: unmatched rows stay unchanged
    ClientDataset keep = dataset({121, 130});
    // false keeps unmatched rows: 121 stays with an empty CLIENTE, and 130 gets customer 13.
    cruzaComFaturados(keep, fichas, false, 7, u'Z', {QStringLiteral("codcli_fic")}, {QStringLiteral("CLIENTE")},
                      QStringLiteral("codigo_fic"), QStringLiteral("COD_PNEU"));
    ASSERT_EQ(keep.rowCount(), 2);
    EXPECT_EQ(keep.value(0, 1).toString(), QString());
    EXPECT_EQ(keep.value(1, 1).toString(), pad5(13));

    // 'P' keys: the customer code right-aligned in 5
    ClientDataset byCustomer;
    byCustomer.addColumn(QStringLiteral("CLI"), QMetaType::QString);
    byCustomer.appendRow({QStringLiteral("12")});
    byCustomer.appendRow({QStringLiteral("99")});
    // 'P' right-aligns the key in five with spaces, so "12" matches customer "   12". "99" has no
    // card and is deleted. The empty column lists make the call a pure filter.
    cruzaComFaturados(byCustomer, fichas, true, 5, u'P', {}, {}, QStringLiteral("codcli_fic"), QStringLiteral("CLI"));
    ASSERT_EQ(byCustomer.rowCount(), 1);

    // no row has a match: deleting leaves the dataset empty
    ClientDataset noMatch = dataset({1, 2, 3});
    cruzaComFaturados(noMatch, fichas, true, 7, u'Z', {}, {}, QStringLiteral("codigo_fic"), QStringLiteral("COD_PNEU"));
    EXPECT_EQ(noMatch.rowCount(), 0);

    // ERP dates reach a text column as the ERP engine writes them, a date column as a date
    QSqlQuery datas(erp.database());
    // The query yields the service date, the same date joined to a time text, and a constant that
    // is not a date.
    ASSERT_TRUE(datas.exec(QStringLiteral("select no_reg, data_nf, data_nf || ' 14:05:09' quando, 'x-y' outro "
                                          "from sinfserv order by no_reg")));
    ASSERT_TRUE(datas.next());
    const qlonglong reg = datas.value(0).toLongLong();
    // The ERP returns the date as ISO text, which is the form the crossing has to convert.
    const QDate dia = QDate::fromString(datas.value(1).toString(), Qt::ISODate);
    ASSERT_TRUE(dia.isValid());
    // next() at 474 already consumed the first row. Without the rewind the crossing would start
    // from the second register and find no match for reg.
    datas.seek(QSql::BeforeFirstRow);
    ClientDataset comDatas;
    comDatas.addColumn(QStringLiteral("REG"), QMetaType::LongLong);
    comDatas.addColumn(QStringLiteral("TEXTO"), QMetaType::QString);
    comDatas.addColumn(QStringLiteral("DIA"), QMetaType::QDate);
    comDatas.addColumn(QStringLiteral("QUANDO"), QMetaType::QString);
    comDatas.addColumn(QStringLiteral("OUTRO"), QMetaType::QString);
    // Key width 0, so the register number is compared as it comes from the query.
    comDatas.appendRow({reg, QString(), QVariant(), QString(), QString()});
    cruzaComFaturados(
        comDatas, datas, true, 0, u'X',
        {QStringLiteral("data_nf"), QStringLiteral("data_nf"), QStringLiteral("quando"), QStringLiteral("outro")},
        {QStringLiteral("TEXTO"), QStringLiteral("DIA"), QStringLiteral("QUANDO"), QStringLiteral("OUTRO")},
        QStringLiteral("no_reg"), QStringLiteral("REG"));
    ASSERT_EQ(comDatas.rowCount(), 1);
    // The text column receives the date as dd/MM/yyyy, and the date column a QDate. A date
    // followed by a time keeps the time after the converted date. "x-y" passes unchanged.
    EXPECT_EQ(comDatas.value(0, 1).toString(), dia.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(comDatas.value(0, 2).toDate(), dia);
    EXPECT_EQ(comDatas.value(0, 3).toString(),
              dia.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 14:05:09"));
    EXPECT_EQ(comDatas.value(0, 4).toString(), QStringLiteral("x-y"));

    ClientDataset bad = dataset({120});
    // One source column against two target columns is rejected with Erro before anything is
    // deleted, so the row survives.
    EXPECT_THROW(cruzaComFaturados(bad, fichas, true, 7, u'Z', {QStringLiteral("codcli_fic")},
                                   {QStringLiteral("CLIENTE"), QStringLiteral("NF")}, QStringLiteral("codigo_fic"),
                                   QStringLiteral("COD_PNEU")),
                 Erro);
    EXPECT_EQ(bad.rowCount(), 1);
}
