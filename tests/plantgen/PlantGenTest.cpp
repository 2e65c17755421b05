/*
 * Tests the plant generator by building Tiny-scale plants in scratch folders and querying the
 * Firebird databases it writes. Two standalone tests cover determinism: equal content for the same
 * seed under different batching, and different content for another seed. They also cover refusal
 * of a missing source folder or an existing database. The TinyPlant fixture generates one plant
 * per suite and opens a fresh production connection before each test, so the consistency checks
 * all read the same data. The helpers read the system tables and turn failed SQL into non-fatal
 * test failures.
 */
#include "TestSupport.h"
#include "plantgen/PlantGenerator.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>

#include <map>
#include <memory>
#include <set>

using namespace kavim;
using plantgen::PlantOptions;
using plantgen::PlantResult;
using plantgen::Scale;

namespace {

// Fixed reference day handed to every generated plant, so anything dated from "today" is the same
// on every run; the report-case test also builds its date window from it.
const QDate kToday(2026, 2, 16);

// Generates into dir with the given seed. The defaults give one large transaction of 16-row
// statements; the determinism test overrides both to show batching leaves the content unchanged.
PlantResult makeTiny(const QString &dir, quint64 seed, int rowsPerTransaction = 50000, int rowsPerStatement = 16)
{
    PlantOptions o;
    o.rowsPerTransaction = rowsPerTransaction;
    o.rowsPerStatement = rowsPerStatement;
    o.scale = Scale::Tiny;
    o.seed = seed;
    o.outDir = dir;
    o.sourceDir = test::sourceDir();
    o.today = kToday;
    return plantgen::generatePlant(o);
}

// Lists the non-system tables, leaving out views (those with RDB$VIEW_BLR set). Names are trimmed
// because Firebird pads them, and they are sorted so the hash visits tables in a fixed order.
QStringList userTables(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"))
        << q.lastError().text().toStdString();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Key columns of a table (primary key), else every column.
QStringList orderColumns(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    // Primary key columns come back in index segment order, so a composite key sorts rows the same
    // way every time.
    q.prepare("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
              "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
              "WHERE c.RDB$RELATION_NAME = ? AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY s.RDB$FIELD_POSITION");
    q.addBindValue(table);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QStringList cols;
    while (q.next())
        cols << q.value(0).toString();
    // With no primary key, ordering by every column in field order still fixes the row order;
    // fully identical rows add the same bytes whatever their order, so the hash stays stable.
    if (cols.isEmpty()) {
        q.prepare("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? ORDER BY "
                  "RDB$FIELD_POSITION");
        q.addBindValue(table);
        EXPECT_TRUE(q.exec());
        while (q.next())
            cols << q.value(0).toString();
    }
    return cols;
}

// A hash over every row of every table of the database, each table read in key order.
QByteArray contentHash(const QString &dbPath)
{
    test::DbConnection con(dbPath);
    EXPECT_TRUE(con.isOpen()) << con.errorText().toStdString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &table : userTables(con.db())) {
        // The table name is hashed before its rows, so the same rows landing in a different table
        // change the result.
        h.addData(table.toUtf8());
        QStringList order;
        for (const QString &c : orderColumns(con.db(), table))
            order << QStringLiteral("\"%1\"").arg(c);
        QSqlQuery q(con.db());
        q.setForwardOnly(true);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order.join(','))))
            << table.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // A NULL adds the byte 0x01 and every value is followed by 0x02. A NULL therefore
                // hashes differently from an empty string, and values cannot merge across columns:
                // "ab","c" and "a","bc" give different bytes.
                h.addData(v.isNull() ? QByteArray("\x01") : v.toString().toUtf8());
                h.addData(QByteArray("\x02", 1));
            }
        }
    }
    return h.result();
}

// Returns the first column of the first row. When the query fails or returns no row, it records a
// non-fatal failure and returns -1, which fails both the "== 0" and the "> 0" checks the callers
// make.
qint64 scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return -1;
    }
    return q.value(0).toLongLong();
}

// One generated tiny plant shared by the consistency checks.
class TinyPlant : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the plant is generated once and every test
    // shares it.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<test::ScratchDir>();
        // KAVIM_PLANTGEN_TEST_SEED checks the same rules on the plant of another seed.
        bool ok = false;
        // ok stays false when the variable is unset or not a number, and seed 7 is used then.
        const quint64 seed = qEnvironmentVariable("KAVIM_PLANTGEN_TEST_SEED").toULongLong(&ok);
        s_result = std::make_unique<PlantResult>(makeTiny(s_dir->path(), ok ? seed : 7));
    }
    // The result is dropped before the scratch folder that holds its databases.
    static void TearDownTestSuite()
    {
        s_result.reset();
        s_dir.reset();
    }
    // Each test first asserts that generation succeeded, so a failed plant fails every test with
    // the generator's error text instead of a connection error.
    void SetUp() override
    {
        ASSERT_TRUE(s_result->ok) << s_result->error.toStdString();
        m_con = std::make_unique<test::DbConnection>(s_result->productionDb);
        ASSERT_TRUE(m_con->isOpen()) << m_con->errorText().toStdString();
    }
    QSqlDatabase db() const { return m_con->db(); }

    static std::unique_ptr<test::ScratchDir> s_dir;
    static std::unique_ptr<PlantResult> s_result;
    // One connection per test, opened in SetUp and released with the fixture object.
    std::unique_ptr<test::DbConnection> m_con;
};
std::unique_ptr<test::ScratchDir> TinyPlant::s_dir;
std::unique_ptr<PlantResult> TinyPlant::s_result;

// One operation row from any operation table, gathered per tire for the path check.
struct OpRow {
    int code;
    int pass;
    QDate date;
    QTime time;
    int verdict; // COD_SITPNEU, 0 when the table has none
};

} // namespace

TEST(PlantGenerator, SameSeedSameContentOtherSeedOtherContent)
{
    test::ScratchDir a, b, c;
    const PlantResult ra = makeTiny(a.path(), 3);
    // Many small transactions (as the large plants load) and one row per statement give
    // the same plant as grouped statements in one transaction.
    const PlantResult rb = makeTiny(b.path(), 3, 97, 1);
    const PlantResult rc = makeTiny(c.path(), 4);
    ASSERT_TRUE(ra.ok && rb.ok && rc.ok) << ra.error.toStdString() << rb.error.toStdString() << rc.error.toStdString();
    // The Tiny scale must yield between 21 and 99 tires.
    EXPECT_GT(ra.tires, 20);
    EXPECT_LT(ra.tires, 100);

    const QByteArray ha = contentHash(ra.productionDb);
    // Equal hashes for the same seed under different batching and different hashes for another
    // seed are required of both the production and the user-control databases.
    EXPECT_EQ(ha, contentHash(rb.productionDb));
    EXPECT_NE(ha, contentHash(rc.productionDb));
    EXPECT_EQ(contentHash(ra.userControlDb), contentHash(rb.userControlDb));
    EXPECT_NE(contentHash(ra.userControlDb), contentHash(rc.userControlDb));
}

TEST(PlantGenerator, RefusesBadInputAndKeepsExistingDatabases)
{
    test::ScratchDir dir;
    PlantOptions o;
    o.outDir = dir.file("out");
    // A source folder that does not exist must fail with an error naming production.sql and must
    // leave no production database behind.
    o.sourceDir = dir.file("no-repository");
    PlantResult r = plantgen::generatePlant(o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("production.sql")) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("out/PRODUCAO.FDB")));

    // A database already in the folder is kept unless replacing was asked for.
    QDir().mkpath(dir.file("out"));
    // Puts a placeholder file where the production database goes. The options do not ask for
    // replacing it, so generation must fail with "already exists" and leave its bytes unchanged.
    QFile existing(dir.file("out/PRODUCAO.FDB"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the plant's real data");
    existing.close();
    o.sourceDir = test::sourceDir();
    r = plantgen::generatePlant(o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("already exists")) << r.error.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("the plant's real data"));
}

TEST_F(TinyPlant, EveryOperationRowBelongsToATireAndAPassItReached)
{
    // For each operation table, counts rows whose tire is missing, whose pass is negative or
    // beyond the tire's current pass, whose operation code differs from the table's code, or which
    // lack a date or time. Every count must be zero.
    for (const auto &t : plantgen::operationTables()) {
        const QString table = QString::fromLatin1(t.table);
        EXPECT_EQ(
            scalar(db(), QStringLiteral("SELECT COUNT(*) FROM %1 o LEFT JOIN OP_CADPNEU p ON p.COD_PNEU = o.COD_PNEU "
                                        "WHERE p.COD_PNEU IS NULL OR o.REPROCESSO < 0 OR o.REPROCESSO > p.REPROCESSO "
                                        "OR o.COD_OPERACAO <> %2 OR o.DATA IS NULL OR o.HORA IS NULL")
                             .arg(table)
                             .arg(t.code)),
            0)
            << table.toStdString();
    }
}

TEST_F(TinyPlant, RegisterCodesThatReportsJoinExist)
{
    // Codes the DDL does not enforce but the reports' inner joins need.
    const char *orphans[] = {
        "SELECT COUNT(*) FROM OP_ENTPNEU e LEFT JOIN CLIENTES c ON c.CODIGO_CLI = e.COD_CLI WHERE c.CODIGO_CLI IS NULL",
        "SELECT COUNT(*) FROM OP_ENTPNEU e LEFT JOIN VENDEDOR v ON v.CODIGO_VEN = e.COD_VENDEDOR WHERE v.CODIGO_VEN IS "
        "NULL",
        "SELECT COUNT(*) FROM OP_ENTPNEU e LEFT JOIN SIESTPRO s ON s.CODIGO_PRO = e.COD_REPRE WHERE s.CODIGO_PRO IS "
        "NULL",
        "SELECT COUNT(*) FROM OP_CADPNEU p LEFT JOIN OP_MEDIDA m ON m.COD_MEDIDA = p.COD_MEDIDA "
        "LEFT JOIN OP_DESENHO d ON d.COD_DESENHO = p.COD_DESENHO LEFT JOIN OP_FABRICANTE f ON f.COD_FABRIC = "
        "p.COD_FABRICANTE "
        "LEFT JOIN OP_MODELO mo ON mo.COD_MODELO = p.COD_MODELO LEFT JOIN OP_PROCESSO pr ON pr.COD_PROCESSO = "
        "p.COD_PROCESSO "
        "LEFT JOIN NUCLEOS n ON n.COD_NUCLEO = p.COD_NUCLEO LEFT JOIN OP_CADOPERACAO o ON o.COD_OPERACAO = p.OPERACAO "
        "WHERE m.COD_MEDIDA IS NULL OR d.COD_DESENHO IS NULL OR f.COD_FABRIC IS NULL OR mo.COD_MODELO IS NULL "
        "OR pr.COD_PROCESSO IS NULL OR n.COD_NUCLEO IS NULL OR o.COD_OPERACAO IS NULL",
        "SELECT COUNT(*) FROM OP_CADPNEU p LEFT JOIN OP_PREMOLD pm ON pm.COD_PREMOLD = p.COD_PREMOLD "
        "WHERE p.COD_PREMOLD IS NOT NULL AND pm.COD_PREMOLD IS NULL",
        "SELECT COUNT(*) FROM OP_PREMOLD pm LEFT JOIN ITEM i ON i.CODITEM = pm.COD_PROD WHERE i.CODITEM IS NULL",
        // A mounting names an envelope that exists (an inspection sample mounts without one).
        "SELECT COUNT(*) FROM OP_MONTAVULCA m LEFT JOIN OP_ACESSORIOS a ON a.COD_ACES = m.NUMENV WHERE m.NUMENV IS NOT "
        "NULL AND a.COD_ACES IS NULL",
        "SELECT COUNT(*) FROM OP_VULCA v JOIN OP_INIAUTO i ON i.COD_INI = v.INICIADO "
        "WHERE i.COD_AUTO <> v.COD_AUTO OR v.DATA < i.DATA OR (v.DATA = i.DATA AND v.HORA < i.HORA)",
        "SELECT COUNT(*) FROM OP_ENCAUTCLA e JOIN OP_VULCA v ON v.COD_PNEU = e.COD_PNEU AND v.REPROCESSO = "
        "e.REPROCESSO "
        "WHERE e.DATA < v.DATA OR (e.DATA = v.DATA AND e.HORA <= v.HORA)",
        "SELECT COUNT(*) FROM OP_COBERTURA c LEFT JOIN OP_RASPA r ON r.COD_RASPA = c.COD_RASPA AND r.COD_PNEU = "
        "c.COD_PNEU "
        "WHERE r.COD_RASPA IS NULL",
        "SELECT COUNT(*) FROM OP_ENCAUTCLA e LEFT JOIN OP_VULCA v ON v.COD_PNEU = e.COD_PNEU AND v.REPROCESSO = "
        "e.REPROCESSO "
        "WHERE v.COD_PNEU IS NULL",
        // A tire's end of cycle is recorded exactly when its cycle is closed.
        "SELECT COUNT(*) FROM OP_VULCA v LEFT JOIN OP_ENCAUTO_T t ON t.COD_INI = v.INICIADO "
        "LEFT JOIN OP_ENCAUTCLA e ON e.COD_PNEU = v.COD_PNEU AND e.REPROCESSO = v.REPROCESSO "
        "WHERE (t.COD_INI IS NULL AND e.COD_PNEU IS NOT NULL) OR (t.COD_INI IS NOT NULL AND e.COD_PNEU IS NULL)",
    };
    // Each query counts violations, so every one must return zero; the SQL itself is printed to
    // identify the failing rule.
    for (const char *sql : orphans)
        EXPECT_EQ(scalar(db(), QString::fromLatin1(sql)), 0) << sql;
}

TEST_F(TinyPlant, EveryTireFollowsItsPathAndReworkRules)
{
    std::map<qint64, std::vector<OpRow>> ops;
    // Collects the rows of all operation tables under their tire code, so each tire's history can
    // be rebuilt across tables.
    for (const auto &t : plantgen::operationTables()) {
        const QString table = QString::fromLatin1(t.table);
        // Tables without COD_SITPNEU select the literal 0 in its place, so OpRow.verdict is 0 for
        // their rows.
        const bool hasVerdict =
            scalar(db(), QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                        "RDB$RELATION_NAME = '%1' AND RDB$FIELD_NAME = 'COD_SITPNEU'")
                             .arg(table)) > 0;
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_PNEU, REPROCESSO, DATA, HORA, %1 FROM %2")
                               .arg(hasVerdict ? QStringLiteral("COD_SITPNEU") : QStringLiteral("0"), table)));
        while (q.next())
            ops[q.value(0).toLongLong()].push_back(
                {t.code, q.value(1).toInt(), q.value(2).toDate(), q.value(3).toTime(), q.value(4).toInt()});
    }
    QSqlQuery tires(db());
    // The simulated tires; the hand-made sample entries (codes from 900000) hold edge cases on
    // purpose, such as a label's tire without its earlier operations.
    ASSERT_TRUE(tires.exec("SELECT p.COD_PNEU, p.REPROCESSO, p.OPERACAO, pr.FLUXO_PROCESSO FROM OP_CADPNEU p "
                           "JOIN OP_PROCESSO pr ON pr.COD_PROCESSO = p.COD_PROCESSO WHERE p.COD_ENTRADA < 900000"));
    int checked = 0, refused = 0, reworked = 0;
    while (tires.next()) {
        const qint64 code = tires.value(0).toLongLong();
        const int tirePass = tires.value(1).toInt();
        const int lastOp = tires.value(2).toInt();
        // FLUXO_PROCESSO 0 selects the repair path; any other value selects the retread path.
        const auto &path = tires.value(3).toInt() == 0 ? plantgen::repairPath() : plantgen::retreadPath();
        auto position = [&](int op) {
            for (size_t i = 0; i < path.size(); ++i)
                if (path[i].code == op)
                    return int(i);
            return op == 140 ? 1 : -1; // the refusal follows the initial examination
        };
        // Works on a copy sorted by date, then time, to replay the tire's history in time order.
        std::vector<OpRow> rows = ops[code];
        std::sort(rows.begin(), rows.end(),
                  [](const OpRow &a, const OpRow &b) { return std::tie(a.date, a.time) < std::tie(b.date, b.time); });
        SCOPED_TRACE(code);
        ++checked;
        // pass is the current rework pass and prev is the path position of the previous row. last
        // holds the last operation code other than 195 and starts at 100, the value OPERACAO must
        // hold for a tire with no rows.
        int pass = 0, prev = -1, last = 100;
        const OpRow *prevRow = nullptr;
        bool ended = false;
        for (const OpRow &r : rows) {
            ASSERT_FALSE(ended) << "operation " << r.code << " after the refusal";
            ASSERT_GE(position(r.code), 0) << "operation " << r.code << " is not on the tire's path";
            if (r.pass != pass) {
                // A new pass follows an examination that ordered rework.
                ASSERT_EQ(r.pass, pass + 1);
                ASSERT_NE(prevRow, nullptr);
                // Only two kinds of row may open a new pass: operation 220, 250 or 280 with
                // verdict 2, or operation 350 with verdict 3 or 4.
                const bool partial =
                    (prevRow->code == 220 || prevRow->code == 250 || prevRow->code == 280) && prevRow->verdict == 2;
                const bool finalRework = prevRow->code == 350 && (prevRow->verdict == 3 || prevRow->verdict == 4);
                ASSERT_TRUE(partial || finalRework) << "pass " << r.pass << " after operation " << prevRow->code;
                // After 350 with verdict 3 the new pass must restart at 130. Otherwise it must
                // resume at or before the position of the operation that ordered the rework.
                if (prevRow->code == 350 && prevRow->verdict == 3) {
                    ASSERT_EQ(r.code, 130) << "total rework starts over";
                } else {
                    ASSERT_LE(position(r.code), position(prevRow->code));
                }
                pass = r.pass;
                ++reworked;
            } else {
                // Within one pass, path positions must strictly increase, so no operation repeats
                // or goes backwards.
                ASSERT_GT(position(r.code), prev) << "operation " << r.code << " out of order";
            }
            // The tire's very first row must be operation 130.
            if (pass == 0 && !prevRow) {
                ASSERT_EQ(r.code, 130);
            }
            prev = position(r.code);
            prevRow = &r;
            // Operation 195 is skipped here, so the tire's OPERACAO is compared with the last
            // operation other than 195.
            if (r.code != 195)
                last = r.code;
            // Operation 140 closes the tire's history; any later row fails the assertion at the
            // top of the loop.
            if (r.code == 140) {
                ended = true;
                ++refused;
            }
        }
        // A tire with no rows skips the pass check, but its OPERACAO must still equal 100.
        if (!rows.empty()) {
            EXPECT_EQ(tirePass, pass);
        }
        EXPECT_EQ(lastOp, last);
    }
    // The walk must have covered more than 20 tires and seen at least one refusal and one rework,
    // so the rules were actually exercised.
    EXPECT_GT(checked, 20);
    EXPECT_GT(refused, 0);
    EXPECT_GT(reworked, 0);
}

TEST_F(TinyPlant, HoldsTheCasesReportsNeed)
{
    // For the reference day 16.02.2026, the window runs from '01.02.2026' to '16.02.2026', written
    // in the dd.MM.yyyy form that Firebird reads as dates.
    const QString monthStart = QDate(kToday.year(), kToday.month(), 1).toString("dd.MM.yyyy");
    const QString today = kToday.toString("dd.MM.yyyy");
    // Each pair is a count that must be positive, with a label printed when it is not, so the
    // plant holds at least one row of every case the reports need.
    const std::pair<QString, const char *> cases[] = {
        {QStringLiteral("SELECT COUNT(*) FROM OP_ENTPNEU WHERE DTENTRADA BETWEEN '%1' AND '%2'").arg(monthStart, today),
         "entries in the reference day's month"},
        {QStringLiteral("SELECT COUNT(*) FROM OP_ENTPNEU WHERE DTENTRADA = '%1'").arg(today),
         "entries on the reference day"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE OPERACAO NOT IN (140, 350)", "tires still in production"},
        {"SELECT COUNT(*) FROM OP_ENTPNEU WHERE CODNF_MAN IS NOT NULL", "hand-typed transport invoices"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE REPROCESSO = 1", "tires in rework pass 1"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE REPROCESSO = 2", "tires in rework pass 2"},
        {"SELECT COUNT(*) FROM OP_RECEXAMINI", "refusals at the initial examination"},
        {"SELECT COUNT(*) FROM OP_EXAMFIM WHERE COD_SITPNEU IN (1, 2)", "approved final examinations"},
        {"SELECT COUNT(*) FROM OP_OPERACOES_REP", "rework orders"},
        {"SELECT COUNT(*) FROM OP_APLIMANC WHERE COD_MANC1 IS NOT NULL", "patches"},
        {"SELECT COUNT(*) FROM OP_CADPNEU p JOIN OP_PROCESSO pr ON pr.COD_PROCESSO = p.COD_PROCESSO WHERE "
         "pr.FLUXO_PROCESSO = 0",
         "repair tires"},
        {"SELECT COUNT(*) FROM OP_PREMOLD WHERE COD_PROD STARTING WITH '0'", "tread product codes with leading zeros"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE EXP_SAI = 'S'", "billed tires"},
        {"SELECT COUNT(*) FROM HIST_LIB_FLUX WHERE STATUS = 'N'", "flow blocks"},
        {"SELECT COUNT(*) FROM HIST_LIB_FLUX WHERE STATUS = 'S'", "flow releases"},
        {"SELECT COUNT(*) FROM OP_RECEXAMINI WHERE COD_RECUSA2 IS NOT NULL", "refusals with two damages"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE OPERACAO = 140 AND EXP_SAI = 'S' AND NO_NF IS NULL",
         "refused tires that left, outgoing invoice not yet in production"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE OPERACAO = 140 AND NO_NF IS NOT NULL AND DTPRO_FIC IS NULL",
         "refused tires with the invoice number but not its date"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE OPERACAO = 140 AND NO_NF IS NOT NULL AND DTPRO_FIC IS NOT NULL",
         "refused tires with their outgoing invoice"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE OPERACAO = 140 AND EXP_SAI = 'N'", "refused tires still in the plant"},
        {"SELECT COUNT(*) FROM OP_CADPNEU WHERE COD_OBS1 IS NOT NULL OR COD_OBS2 IS NOT NULL",
         "initial-examination observations"},
        {"SELECT COUNT(*) FROM DADOSSIS WHERE EMPRESA IS NOT NULL AND TAM_ITEM = 5", "the company row"},
        {"SELECT COUNT(*) FROM OP_PARAM", "the parameter row"},
    };
    for (const auto &[sql, what] : cases)
        EXPECT_GT(scalar(db(), sql), 0) << what;
    // Every simulated entry has its invoice and collection (a label sample has neither invoice).
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM OP_ENTPNEU WHERE COD_ENTRADA < 900000 AND (NUMNOTA IS NULL OR "
                           "NUMCOLETA IS NULL)"),
              0);
    // The company row and the parameter row must each exist exactly once.
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM DADOSSIS"), 1);
    EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM OP_PARAM"), 1);
    // The reports' text columns carry accents, stored and read back as UTF-8.
    EXPECT_GT(scalar(db(), QString::fromUtf8("SELECT COUNT(*) FROM OP_CADOPERACAO WHERE DESCRICAO = 'Escareação'")), 0);

    // The user-control database is checked through its own connection.
    test::DbConnection uc(s_result->userControlDb);
    ASSERT_TRUE(uc.isOpen());
    // Log messages must contain both the accented and the unaccented spelling, so a search for
    // either form finds rows.
    EXPECT_GT(scalar(uc.db(), QString::fromUtf8("SELECT COUNT(*) FROM UCLOG WHERE LOWER(MSG) LIKE '%relatório%'")), 0);
    EXPECT_GT(scalar(uc.db(), "SELECT COUNT(*) FROM UCLOG WHERE LOWER(MSG) LIKE '%relatorio%'"), 0);
    // Every log row must name an existing user and hold exactly 14 characters in DATA.
    EXPECT_EQ(scalar(uc.db(), "SELECT COUNT(*) FROM UCLOG l LEFT JOIN UCTABUSERS u ON u.UCIDUSER = l.IDUSER "
                              "WHERE u.UCIDUSER IS NULL OR CHAR_LENGTH(l.DATA) <> 14"),
              0);
    // At least one log row must be dated on the reference day, matched by its yyyyMMdd prefix
    // (20260216).
    EXPECT_GT(scalar(uc.db(), QStringLiteral("SELECT COUNT(*) FROM UCLOG WHERE DATA STARTING WITH '%1'")
                                  .arg(kToday.toString("yyyyMMdd"))),
              0);
}
