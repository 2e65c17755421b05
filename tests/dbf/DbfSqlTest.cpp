// SQL over a company folder: tables by name, indexed lookups that agree with full scans,
// temporary "#" tables for the life of the connection, and the ERP dialect mapping.

#include "CraftedTables.h"
#include "DbfTestSupport.h"
#include "TestSupport.h"
#include "platform/dbf/DbfConnection.h"
#include "platform/dbf/SqlDialect.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <random>

using namespace kavim::dbf;
using kavim::test::writeTable;

namespace {

// Right-justifies to width 5 with spaces, the form of every 5-wide code field here: 12 becomes "
// 12". SQL compares these fields as text, so literals and bound values must be padded the same
// way.
QString pad5(int n)
{
    return QString::number(n).rightJustified(5, u' ');
}

// A small ERP folder: tire cards, customers, collectors, product and service invoices.
void writeErpFolder(const QString &dir)
{
    std::vector<QVariantList> clientes, cards, sinf, sinfserv;
    // Customers 1 to 60. Each promoter code c % 3 + 1 falls in 1..3, so every customer finds a row
    // in siestpro.
    for (int c = 1; c <= 60; ++c)
        clientes.push_back({pad5(c), QStringLiteral("Cliente %1 Conceição").arg(c), pad5(c % 3 + 1)});
    for (int t = 1; t <= 400; ++t) {
        // A zero is written as a null invoice number. Otherwise cards share invoices four at a
        // time: t = 13 gives 1000 + 3 = 1003. The highest billed card, 399, gives 1099, so every
        // number falls inside the invoices 1000..1100 written below.
        const int nf = t % 5 == 0 ? 0 : 1000 + t / 4; // every fifth card not billed
        // Customer t % 60 + 1, so card 11 belongs to customer 12 and card 13 to customer 14.
        // Retread value is 100 + t. Only the first repair is set: 10.0 times quantity t % 3. The
        // other five pairs are zero, so a card's repair sum is 10 * (t % 3).
        cards.push_back({QString::number(t).rightJustified(7, u'0'), pad5(t % 60 + 1), pad5(t % 7 + 10),
                         pad5(t % 4 + 20), nf ? QVariant(nf) : QVariant(), QStringLiteral("1"), 100.0 + t, 10.0, t % 3,
                         0.0, 0, 0.0, 0, 0.0, 0, 0.0, 0, 0.0, 0});
    }
    for (int nf = 1000; nf <= 1100; ++nf) {
        // Invoice dates run one day per number from 2024-01-01, so 1002 is dated 2024-01-03.
        const QDate d = QDate(2024, 1, 1).addDays(nf - 1000);
        // Every tenth invoice is cancelled with 'S'. The rest carry an empty string.
        sinf.push_back({nf, QStringLiteral("1"), d, nf % 10 == 0 ? QStringLiteral("S") : QString()});
        // The service invoice number is 5000 + nf. Odd invoices carry a discount of 10 on a total
        // of 400, so their discount share is 10 / 410.
        sinfserv.push_back({nf, QStringLiteral("1"), 5000 + nf, d, nf % 2 ? 10.0 : 0.0, 400.0});
    }
    // The files use mixed-case names on disk, while the queries below name tables in lower, upper
    // or mixed case.
    writeTable(dir + QStringLiteral("/CLIENTES.DBF"),
               {{"CODIGO_CLI", 'C', 5}, {"NOME_CLI", 'C', 40}, {"PROMOT_CLI", 'C', 5}}, clientes);
    writeTable(dir + QStringLiteral("/siestpro.dbf"), {{"CODIGO_PRO", 'C', 5}, {"NOME_PRO", 'C', 30}},
               {{pad5(1), "Coletor Um"}, {pad5(2), "Coletor Dois"}, {pad5(3), "Coletor Três"}});
    // The order must match the 19 values of each card row: seven fixed fields, then six VRMn/QTDMn
    // pairs.
    std::vector<DbfFieldSpec> cardFields = {{"CODIGO_FIC", 'C', 7},    {"CODCLI_FIC", 'C', 5}, {"DESEN_FIC", 'C', 5},
                                            {"MEDI_FIC", 'C', 5},      {"NO_NF", 'N', 9},      {"SER_NO_NF", 'C', 3},
                                            {"VRRECA_FIC", 'N', 12, 2}};
    for (int i = 1; i <= 6; ++i) {
        cardFields.push_back({QStringLiteral("VRM%1_FIC").arg(i), 'N', 12, 2});
        cardFields.push_back({QStringLiteral("QTDM%1_FIC").arg(i), 'N', 5});
    }
    writeTable(dir + QStringLiteral("/Sifichap.dbf"), cardFields, cards);
    writeTable(dir + QStringLiteral("/SINF.DBF"),
               {{"CODIGO_NF", 'N', 9}, {"SERIE_NF", 'C', 3}, {"DATA_NF", 'D'}, {"NF_CAN", 'C', 1}}, sinf);
    writeTable(dir + QStringLiteral("/SINFSERV.DBF"),
               {{"NO_NF_REG", 'N', 9},
                {"SERIE_NF", 'C', 3},
                {"NO_REG", 'N', 9},
                {"DATA_NF", 'D'},
                {"VR_DESC", 'N', 12, 2},
                {"VRTOTAL_NF", 'N', 12, 2}},
               sinfserv);
}

// The billed tire cards of the ERP, as the production reports ask for them.
const char *kBilledCards = "  select"
                           "  p.*,ser.data_nf,ser.no_reg NFserv,s.data_nf dt_nfProd,/*p.codigo_fic,/* p.codcli_fic,"
                           "  c.promot_cli, p.proces_fic,"
                           "       p.vrreca_fic,*/"
                           "  cast(ser.no_reg as sql_varchar) no_nf,      p.ser_no_nf,"
                           "  "
                           "((vrm1_fic*qtdm1_fic)+(vrm2_fic*qtdm2_fic)+(vrm3_fic*qtdm3_fic)+(vrm4_fic*qtdm4_fic)+(vrm5_"
                           "fic*qtdm5_fic)+(vrm6_fic*qtdm6_fic))conserto,"
                           "   iif((ser.VR_DESC+ser.VRTOTAL_NF)<1,0,"
                           "  (ser.VR_DESC / (ser.VR_DESC+ser.VRTOTAL_NF) )*"
                           "  (p.vrreca_fic+  p.VRM1_FIC*p.QTDM1_FIC + p.VRM2_FIC*p.QTDM2_FIC + p.VRM3_FIC*p.QTDM3_FIC "
                           "+ p.VRM4_FIC*p.QTDM4_FIC"
                           "  + p.VRM5_FIC*p.QTDM5_FIC + p.VRM6_FIC*p.QTDM6_FIC  )) desconto"
                           "  into #temporario"
                           "  from sifichap p"
                           "  inner join clientes c    on c.codigo_cli   = p.codcli_fic"
                           "  left join siestpro pro  on pro.codigo_pro = c.promot_cli"
                           "  left join sinf s        on s.codigo_nf    = p.no_nf and s.serie_nf = p.ser_no_nf and "
                           "p.no_nf is not null and s.nf_can<>'S'"
                           "  inner join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf"
                           " where 1=1 and c.codigo_cli between ? and ?"
                           "  order by p.codigo_fic";

} // namespace

TEST(DbfSql, TablesAreFoundByNameInAnyCaseAndDeletedRecordsStayHidden)
{
    kavim::test::ScratchDir dir;
    writeErpFolder(dir.path());
    // delete the second customer as the ERP does: '*' in its first byte
    {
        // The table is opened only for its header and record lengths. The second record's flag
        // byte sits at headerLength + 1 * recordLength.
        auto t = DbfTable::open(dir.file(QStringLiteral("CLIENTES.DBF")));
        QFile f(dir.file(QStringLiteral("CLIENTES.DBF")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(t->headerLength() + t->recordLength());
        f.write("*", 1);
    }
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path())) << erp.lastError().toStdString();
    EXPECT_TRUE(erp.isOpen());
    // Five tables, the ones writeErpFolder writes.
    EXPECT_EQ(erp.tables().size(), 5);
    QSqlQuery q(erp.database());
    for (const char *name : {"clientes", "CLIENTES", "Clientes"}) {
        // Comparing the count against sum(codigo_cli = '    2'), which counts matching rows, shows
        // the deleted customer is absent from both scans and filters.
        ASSERT_TRUE(
            q.exec(QStringLiteral("select count(*), sum(codigo_cli = '    2') from %1").arg(QLatin1String(name))))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        // Sixty customers minus the one marked deleted.
        EXPECT_EQ(q.value(0).toInt(), 59);
        EXPECT_EQ(q.value(1).toInt(), 0);
    }
    ASSERT_TRUE(q.exec(QStringLiteral("select nome_cli, typeof(codigo_cli) from clientes where codigo_cli = '    7'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Cliente 7 Conceição"));
    // Character fields reach SQLite as text, which is why the filter needs the padded literal.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("text"));
    erp.close();
    EXPECT_FALSE(erp.isOpen());
    // A folder that does not exist makes open fail, and lastError says so.
    EXPECT_FALSE(erp.open(dir.file(QStringLiteral("missing"))));
    EXPECT_TRUE(erp.lastError().contains(QLatin1String("does not exist")));
}

TEST(DbfSql, TheBilledCardsQueryRunsAndItsTemporaryTableLivesUntilClose)
{
    kavim::test::ScratchDir dir;
    writeErpFolder(dir.path());
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    // The translation turns "into #temporario" into a temp table, so executing the query fills it
    // rather than returning rows.
    const QString sql = translateErpSql(QString::fromLatin1(kBilledCards));
    QSqlQuery q(erp.database());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    // Padded bounds keep the text comparison of between equal to the numeric one: every code has
    // the same width, so '   12' to '   45' selects customers 12 through 45.
    q.addBindValue(pad5(12));
    q.addBindValue(pad5(45));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

    // what the temp table must hold, computed here from the generated rows
    int expected = 0;
    // Repeats the query's filter. Unbilled cards (t % 5 == 0) have a null invoice, so the inner
    // join on sinfserv drops them. Every billed number 1000..1099 has a service invoice. Cancelled
    // invoices only null s.data_nf through the left join and remove no rows.
    for (int t = 1; t <= 400; ++t) {
        const int cli = t % 60 + 1;
        if (t % 5 != 0 && cli >= 12 && cli <= 45)
            ++expected;
    }
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*), min(codigo_fic), max(codcli_fic), min(data_nf), "
                                      "sum(conserto), typeof(no_nf) from \"#temporario\"")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), expected);
    // Card 11 is the first card of customer 12. Card 44, billed, is one of customer 45's.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("0000011"));
    EXPECT_EQ(q.value(2).toString(), pad5(45));
    // Card 11's invoice 1002, dated 2024-01-03, is the lowest among the selected cards.
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("2024-01-03"));
    // the discount share: 10 of 410 on odd invoices, times retread value plus repairs
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select desconto, vrreca_fic, conserto, NFserv from \"#temporario\" where codigo_fic = '0000013'")));
    ASSERT_TRUE(q.next());
    // Card 13: invoice 1003 is odd, the retread value is 113, and the repairs are 10 * (13 % 3) =
    // 10.
    EXPECT_NEAR(q.value(0).toDouble(), 10.0 / 410.0 * (113.0 + 10.0), 1e-9);
    // NFserv is no_reg, 5000 + 1003.
    EXPECT_EQ(q.value(3).toInt(), 6003);

    // the same text again on the same connection fails: the table still exists
    QSqlQuery again(erp.database());
    // The temp table belongs to the connection, so preparing the same text again on it fails with
    // "already exists".
    EXPECT_FALSE(again.prepare(sql));
    EXPECT_TRUE(again.lastError().text().contains(QLatin1String("already exists")));
    // Both queries are finished so that no statement stays active on the connection while it
    // closes.
    q.finish();
    again.finish();
    erp.close();
    ASSERT_TRUE(erp.open(dir.path()));
    QSqlQuery fresh(erp.database());
    // After a reopen the temp table is gone, and the same text runs again, here for customers 1
    // and 2.
    EXPECT_FALSE(fresh.exec(QStringLiteral("select * from \"#temporario\"")));
    ASSERT_TRUE(fresh.prepare(sql));
    fresh.addBindValue(pad5(1));
    fresh.addBindValue(pad5(2));
    EXPECT_TRUE(fresh.exec()) << fresh.lastError().text().toStdString();
}

TEST(DbfSql, JoinsLookUpTheInnerTableThroughAnIndex)
{
    kavim::test::ScratchDir dir;
    writeErpFolder(dir.path());
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    QSqlQuery q(erp.database());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "explain query plan select * from sifichap p inner join clientes c on c.codigo_cli = p.codcli_fic "
        "inner join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf")));
    int scans = 0, lookups = 0;
    while (q.next()) {
        const QString detail = q.value(3).toString();
        // The test treats a plan numbered 0 as a full scan of a virtual table and any other number
        // as an indexed lookup.
        if (detail.contains(QLatin1String("VIRTUAL TABLE INDEX 0:")))
            ++scans;
        else if (detail.contains(QLatin1String("VIRTUAL TABLE INDEX")))
            ++lookups;
    }
    // Only the outer table, sifichap, is scanned. clientes and sinfserv are each reached by lookup
    // on their join columns.
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(lookups, 2);
}

// Indexed lookups must give what SQLite gives on a plain copy of the same rows (same declared
// column types, so the same comparison rules), for every kind of value and comparison.
TEST(DbfSql, IndexedConditionsAgreeWithFullScans)
{
    kavim::test::ScratchDir dir;
    writeErpFolder(dir.path());
    // Skips the test when the public samples are absent. The sample index and memo files are
    // copied next to their tables.
    KAVIM_REQUIRE_DBF_SAMPLES(samples);
    for (const char *f :
         {"ptvartic.dbf", "ptvartic.cdx", "cotacao.dbf", "cotacao.cdx", "calls.dbf", "calls.CDX", "calls.FPT"})
        ASSERT_TRUE(QFile::copy(samples + u'/' + QLatin1String(f), dir.file(QLatin1String(f))) &&
                    kavim::test::crafted::age(dir.file(QLatin1String(f))));
    DbfConnection erp;
    ASSERT_TRUE(erp.open(dir.path()));
    const struct {
        const char *table;
        const char *column;
        std::vector<QVariant> values;
    } cases[] = {
        {"sifichap", "codigo_fic", {"0000013", "0000400", "13", 13, "9999999", QVariant()}},
        {"sifichap", "codcli_fic", {pad5(12), pad5(60), "12", QString()}},
        {"sifichap", "no_nf", {1003, "1003", 1003.0, 1003.5, "x", QVariant()}},
        {"sifichap", "vrreca_fic", {113, 113.0, "113.00", 250.5}},
        {"sinf", "data_nf", {"2024-01-05", "2024-02-30", QDate(2024, 3, 1)}},
        {"ptvartic", "f_cve_art", {"00003", "00020", "3", "0000", "ZZZ"}},
        {"calls", "call_id", {7, 1, 16, "7", 7.5, 100}},
        {"cotacao", "dtcota", {"1993-01-31", "2000-06-30"}},
    };
    const char *ops[] = {"=", "<", "<=", ">", ">=", "between"};
    for (const auto &c : cases) {
        QSqlQuery copy(erp.database());
        // "if not exists" is needed because sifichap serves several cases. rid keeps the source
        // rowid, so both sides return comparable ids.
        ASSERT_TRUE(
            copy.exec(QStringLiteral("create temp table if not exists \"copy_%1\" as select rowid rid, * from %1")
                          .arg(QLatin1String(c.table))))
            << copy.lastError().text().toStdString();
        for (const QVariant &v : c.values) {
            for (const char *op : ops) {
                SCOPED_TRACE(QStringLiteral("%1.%2 %3 %4")
                                 .arg(QLatin1String(c.table), QLatin1String(c.column), QLatin1String(op), v.toString())
                                 .toStdString());
                const bool between = qstrcmp(op, "between") == 0;
                auto run = [&](bool indexed) {
                    QString sql = indexed ? QStringLiteral("select rowid from %1 where %2 ")
                                          : QStringLiteral("select rid from \"copy_%1\" where %2 ");
                    sql = sql.arg(QLatin1String(c.table), QLatin1String(c.column));
                    // For between, v is the lower bound and the case's first value the upper. Some
                    // ranges are therefore reversed or single-valued and must come back empty on
                    // both sides.
                    sql += between ? QStringLiteral("between ? and ?") : QLatin1String(op) + QStringLiteral(" ?");
                    QSqlQuery q(erp.database());
                    EXPECT_TRUE(q.prepare(sql));
                    q.addBindValue(v);
                    if (between)
                        q.addBindValue(c.values.front());
                    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
                    QList<qlonglong> ids;
                    while (q.next())
                        ids << q.value(0).toLongLong();
                    // Sorted because the indexed path and the scan may return rows in different
                    // orders.
                    std::sort(ids.begin(), ids.end());
                    return ids;
                };
                EXPECT_EQ(run(true), run(false));
            }
        }
    }
}

TEST(DbfSql, ErpDialectIsWrittenInSqlite)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"select a into #t from x", "create temp table \"#t\" as select a from x"},
        {"  select\n p.*, cast(n as sql_varchar) no_nf into #temporario from sifichap p;",
         "  create temp table \"#temporario\" as select\n p.*, cast(n as text) no_nf from sifichap p"},
        {" select max(a)maxP from #temporario; ", " select max(a)maxP from \"#temporario\""},
        {"select 'a #b into #c' from t where d between '01/03/2024' and '31/03/2024'",
         "select 'a #b into #c' from t where d between '2024-03-01' and '2024-03-31'"},
        {"select cast(x as SQL_DOUBLE), cast(y as sql_integer) from t /* into #x */",
         "select cast(x as real), cast(y as integer) from t /* into #x */"},
        {"select iif(a<1,0,b) from t", "select iif(a<1,0,b) from t"},
    };
    // The cases show that quoting applies to #names outside string literals and comments, that a
    // trailing semicolon is dropped, that dd/mm/yyyy literals become ISO dates, that sql_ types
    // map to SQLite types, and that iif passes through unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(translateErpSql(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DbfSql, EngineFunctionsAndBrokenTables)
{
    kavim::test::ScratchDir dir;
    writeErpFolder(dir.path());
    // A file with a table name but no dBase header.
    QFile bad(dir.file(QStringLiteral("BROKEN.DBF")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a table at all, just text");
    bad.close();
    DbfConnection erp;
    // The folder still opens with the broken file in it. The failure only comes when the table is
    // queried, and its message names the file.
    ASSERT_TRUE(erp.open(dir.path())) << erp.lastError().toStdString();
    QSqlQuery q(erp.database());
    ASSERT_TRUE(q.exec(translateErpSql(QStringLiteral("select truncate(2.678, 2), truncate(-2.678, 1), truncate(1.15, "
                                                      "2), iif(1 > 2, 'a', 'b'), cast(5 as sql_varchar)"))));
    ASSERT_TRUE(q.next());
    // truncate cuts toward zero: 2.678 gives 2.67 and -2.678 gives -2.6. 1.15 is stored in binary
    // just below 1.15, yet must still come back as 1.15.
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 2.67);
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), -2.6);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 1.15);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("b"));
    EXPECT_EQ(q.value(4).typeId(), QMetaType::QString);
    EXPECT_FALSE(q.exec(QStringLiteral("select * from broken")));
    EXPECT_TRUE(q.lastError().text().contains(QLatin1String("BROKEN.DBF"))) << q.lastError().text().toStdString();
}
