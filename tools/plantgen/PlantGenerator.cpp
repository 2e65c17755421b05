/*
 * Generates a sample plant's two Firebird databases: the production database and the user-control
 * database. The DDL scripts create each database empty, with asynchronous page writes.
 * simulatePlant produces the whole history in memory, and Writer turns it into rows through
 * Inserter. Secondary indexes stay inactive while rows load and are rebuilt after the final
 * commit. Writer's methods share one Connection whose commit count tells every Inserter when to
 * prepare again. generatePlant calls them in a fixed order, and then the users and their log go to
 * the second database.
 */
#include "plantgen/PlantGenerator.h"

#include "plantgen/PlantNames.h"
#include "plantgen/PlantSimulation.h"
#include "platform/firebird/FirebirdScript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace kavim::plantgen {

bool parseScale(const QString &text, Scale *scale)
{
    // Input is trimmed and lowercased, so " Demo " is read as demo. An unknown name returns false
    // and leaves *scale unchanged.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("tiny"))
        *scale = Scale::Tiny;
    else if (t == QLatin1String("demo"))
        *scale = Scale::Demo;
    else if (t == QLatin1String("year"))
        *scale = Scale::Year;
    else
        return false;
    return true;
}

QString scaleName(Scale scale)
{
    switch (scale) {
    case Scale::Tiny:
        return QStringLiteral("tiny");
    case Scale::Demo:
        return QStringLiteral("demo");
    case Scale::Year:
        return QStringLiteral("year");
    }
    // Reached only for a value outside the enumeration; the name is then empty.
    return {};
}

const std::vector<OperationTable> &operationTables()
{
    // The twenty operations that each have a table of their own. Registration (100) and the
    // autoclave start (310) are absent. generatePlant sums the row counts of these tables, fixed
    // sample rows included, into the number of operation rows.
    static const std::vector<OperationTable> tables = {
        {130, "OP_EXAMINI"},  {140, "OP_RECEXAMINI"}, {150, "OP_RASPA"},   {160, "OP_CANCINT"},   {170, "OP_ESCARE"},
        {180, "OP_PREPMANC"}, {190, "OP_APLIMANC"},   {195, "OP_EMISETQ"}, {200, "OP_PREPBANDA"}, {220, "OP_EXAMINT1"},
        {230, "OP_APLICOLA"}, {250, "OP_EXAMINT2"},   {260, "OP_EXTRUS"},  {265, "OP_APLIC_LIG"}, {270, "OP_COBERTURA"},
        {280, "OP_EXAMINT3"}, {285, "OP_MONTAVULCA"}, {290, "OP_VULCA"},   {320, "OP_ENCAUTCLA"}, {350, "OP_EXAMFIM"}};
    return tables;
}

namespace {

// The only exception generatePlant catches while writing, so every failure on the write path goes
// through fail.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString &text)
{
    throw WriteError(text.toStdString());
}

// The invalid QVariant that the helpers below pass for a column left NULL.
const QVariant kNull;

QVariant text(const QString &s)
{
    return QVariant(s);
}
QVariant num(qint64 v)
{
    return QVariant(v);
}
QVariant orNull(qint64 v)
{
    // Zero stands for absent, so a real code 0 cannot be written through orNull.
    return v ? QVariant(v) : kNull;
}
QVariant dec(double v)
{
    return QVariant(v);
}
QVariant date(Minute m)
{
    return QVariant(minuteDate(m));
}
QVariant time(Minute m, int second)
{
    // The time of day of minute m, with the seconds supplied by the caller.
    return QVariant(minuteTime(m, second));
}
QVariant flag(bool b)
{
    // Yes/no columns hold "S" or "N".
    return QVariant(b ? QStringLiteral("S") : QStringLiteral("N"));
}

QString customerCode(int code)
{
    // Customer codes are right-aligned with spaces, e.g. 42 becomes "   42"; zeroCode pads with
    // zeros instead ("00042"). Longer numbers are not cut.
    return QString::number(code).rightJustified(5, QLatin1Char(' '));
}
QString zeroCode(int code)
{
    return QString::number(code).rightJustified(5, QLatin1Char('0'));
}
// Product codes are right-aligned in the product code length (5) of DADOSSIS.TAM_ITEM.
QString itemCode(const QString &digits)
{
    return digits.rightJustified(5, QLatin1Char(' '));
}
QString repairItem(int i)
{
    // Repair item i is i right-aligned in five characters; patches use 100 + i and accessories 300
    // + type, e.g. patch 1 is "  101".
    return itemCode(QString::number(i));
}
QString patchItem(int i)
{
    return itemCode(QString::number(100 + i));
}
QString treadItem(int premold)
{
    // Unlike the other items, tread codes are "00" followed by 200 + premold, e.g. premold 3 gives
    // "00203".
    return QStringLiteral("00%1").arg(200 + premold); // stock codes of treads keep their leading zeros
}
QString accessoryItem(int type)
{
    return itemCode(QString::number(300 + type));
}
QString lot(Rng &r, Minute at)
{
    const QDate d = minuteDate(at);
    // A lot code is L, the two-digit year and month, a dash and a three-digit draw from 1 to 60;
    // March 2025 with draw 7 gives "L2503-007". Each call uses one draw from r, so it shifts the
    // later draws of the same generator.
    return QStringLiteral("L%1%2-%3")
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(r.range(1, 60), 3, 10, QLatin1Char('0'));
}

// One prepared INSERT per table; counts the rows it writes. With `rowsPerStatement` above
// one, rows are queued and sent in groups through one EXECUTE BLOCK of that many INSERTs
// (bound parameters typed like the table's columns), which saves a round of statement
// execution per row; flush() sends what is queued. The Qt Firebird driver ties a prepared
// statement to the transaction it first ran in, so statements are prepared again after
// each commit (`epoch` counts the commits).
class Inserter {
public:
    // m_count refers to counts[table], which creates the entry at 0, so every Inserter of one
    // table adds to the same count. m_epoch is a reference to the connection's commit counter, so
    // the Inserter sees every later commit.
    Inserter(const QSqlDatabase &db, const QString &table, const QStringList &columns,
             std::map<QString, qint64> &counts, const int &epoch, int rowsPerStatement = 1)
        : m_db(db), m_table(table), m_columnNames(columns), m_columns(int(columns.size())), m_count(counts[table]),
          m_epoch(epoch), m_group(std::max(1, rowsPerStatement))
    {
        QStringList marks;
        for (int i = 0; i < m_columns; ++i)
            marks << QStringLiteral("?");
        // The single-row statement is also kept in group mode: flush sends a partial group through
        // it.
        m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (m_group > 1) {
            // Each parameter is named P<row>_<column>, e.g. two rows of two columns give P0_0,
            // P0_1, P1_0 and P1_1. It is declared with TYPE OF COLUMN so it takes the column's
            // type, and the block's body refers back to it as :P0_0 and so on.
            QStringList params, body;
            for (int r = 0; r < m_group; ++r) {
                QStringList names;
                for (int i = 0; i < m_columns; ++i) {
                    const QString name = QStringLiteral("P%1_%2").arg(r).arg(i);
                    QString column = columns[i];
                    // Quoted column names such as "DESC" lose their quotes here, because the
                    // parameter declaration uses the bare name.
                    column.remove(QLatin1Char('"'));
                    params << QStringLiteral("%1 TYPE OF COLUMN %2.%3 = ?").arg(name, table, column);
                    names << QLatin1Char(':') + name;
                }
                body << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                            .arg(table, columns.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
            }
            m_blockSql = QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN %2 END")
                             .arg(params.join(QLatin1Char(',')), body.join(QLatin1Char(' ')));
            m_pending.reserve(m_group * m_columns);
        }
        // Preparing in the constructor makes a wrong table or column list fail before any row is
        // added.
        prepare();
    }

    void add(std::initializer_list<QVariant> values)
    {
        // Each row must give exactly one value per column; a wrong count throws a WriteError
        // naming the table.
        if (int(values.size()) != m_columns)
            fail(QStringLiteral("%1: %2 values for %3 columns").arg(m_table).arg(values.size()).arg(m_columns));
        // The count rises when a row is added, so in group mode it includes rows still queued and
        // not yet sent.
        ++m_count;
        if (m_group > 1) {
            for (const QVariant &v : values)
                m_pending.push_back(v);
            // m_pending holds the rows flat, row after row; a full group is sent at once and the
            // queue emptied.
            if (int(m_pending.size()) == m_group * m_columns)
                flush();
            return;
        }
        // A statement prepared before the last commit is prepared again before use, as the class
        // comment requires.
        if (m_preparedIn != m_epoch)
            prepare();
        int i = 0;
        for (const QVariant &v : values)
            m_query->bindValue(i++, v);
        if (!m_query->exec())
            fail(QStringLiteral("insert into %1: %2").arg(m_table, m_query->lastError().text()));
    }

    // Sends the queued rows (a full group as one block, a partial one row by row).
    void flush()
    {
        // Called before every commit and at the end of writeOperations, so an empty queue is
        // common and returns at once.
        if (m_pending.empty())
            return;
        if (m_preparedIn != m_epoch)
            prepare();
        if (int(m_pending.size()) == m_group * m_columns) {
            for (int i = 0; i < int(m_pending.size()); ++i)
                m_block->bindValue(i, m_pending[i]);
            if (!m_block->exec())
                fail(QStringLiteral("insert into %1: %2").arg(m_table, m_block->lastError().text()));
        } else {
            // A partial group goes row by row through the single-row statement, so only one block
            // size is ever prepared.
            for (size_t row = 0; row < m_pending.size(); row += size_t(m_columns)) {
                for (int i = 0; i < m_columns; ++i)
                    m_query->bindValue(i, m_pending[row + size_t(i)]);
                if (!m_query->exec())
                    fail(QStringLiteral("insert into %1: %2").arg(m_table, m_query->lastError().text()));
            }
        }
        m_pending.clear();
    }

private:
    void prepare()
    {
        // Replaces both statements; the previous queries are destroyed by the unique_ptr
        // assignment.
        m_query = std::make_unique<QSqlQuery>(m_db);
        if (!m_query->prepare(m_sql))
            fail(QStringLiteral("%1: %2").arg(m_sql, m_query->lastError().text()));
        if (m_group > 1) {
            m_block = std::make_unique<QSqlQuery>(m_db);
            if (!m_block->prepare(m_blockSql))
                fail(QStringLiteral("preparing the grouped insert into %1: %2")
                         .arg(m_table, m_block->lastError().text()));
        }
        // Records the commit count these statements belong to; add and flush compare it with
        // m_epoch.
        m_preparedIn = m_epoch;
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columnNames;
    QString m_sql;
    QString m_blockSql;
    int m_columns;
    qint64 &m_count;
    const int &m_epoch;
    int m_group;
    // -1 never equals a commit count, so the first use always prepares.
    int m_preparedIn = -1;
    // Queued values of group mode, m_columns per row, at most one full group.
    std::vector<QVariant> m_pending;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<QSqlQuery> m_block;
};

class Connection {
public:
    explicit Connection(const QString &path)
    {
        // The counter makes every Connection name distinct within the process, even when several
        // are open at once.
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("kavim-plantgen-%1").arg(counter.fetch_add(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
        db.setDatabaseName(path);
        const QString user = qEnvironmentVariable("ISC_USER");
        // The user falls back to SYSDBA when ISC_USER is empty or unset, and a password is set
        // only when ISC_PASSWORD is non-empty.
        db.setUserName(user.isEmpty() ? QStringLiteral("SYSDBA") : user);
        const QString password = qEnvironmentVariable("ISC_PASSWORD");
        if (!password.isEmpty())
            db.setPassword(password);
        // The connection's character set is UTF-8, so the accented register texts reach the
        // database unchanged.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open())
            fail(QStringLiteral("cannot open %1: %2").arg(path, db.lastError().text()));
    }
    ~Connection()
    {
        {
            // The handle lives only in this inner block, because removeDatabase must run after
            // every handle to the connection is gone. Rolling back discards whatever the current
            // transaction had not committed, e.g. after a WriteError.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                db.rollback();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Looks up the already open connection by name without trying to open it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Writes need an open transaction; generatePlant and tick call begin right after each commit.
    void begin()
    {
        if (!db().transaction())
            fail(QStringLiteral("cannot start a transaction: ") + db().lastError().text());
    }
    void commit()
    {
        if (!db().commit())
            fail(QStringLiteral("commit failed: ") + db().lastError().text());
        // Every commit advances the epoch, which makes each Inserter prepare its statements again
        // on next use.
        ++m_epoch;
    }
    // Inserters keep this reference, so they must not outlive the Connection.
    const int &epoch() const { return m_epoch; }
    void exec(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    }

private:
    QString m_name;
    int m_epoch = 0;
};

// Secondary indexes (those that back no constraint) are switched off while the rows
// are loaded and rebuilt once at the end.
QStringList secondaryIndexes(Connection &con)
{
    // Reads the user-defined indexes that are active and back no constraint, sorted by name.
    // Indexes that were inactive beforehand are not listed, so they stay inactive after the load.
    QSqlQuery q(con.db());
    const QString sql = QStringLiteral(
        "SELECT TRIM(i.RDB$INDEX_NAME) FROM RDB$INDICES i "
        "WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(i.RDB$INDEX_INACTIVE, 0) = 0 "
        "AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME) "
        "ORDER BY 1");
    if (!q.exec(sql))
        fail(QStringLiteral("reading the indexes: ") + q.lastError().text());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void setIndexes(Connection &con, const QStringList &names, bool active)
{
    // All ALTER INDEX statements run in one transaction; activating an index again rebuilds it
    // from the rows present.
    con.begin();
    for (const QString &n : names)
        con.exec(
            QStringLiteral("ALTER INDEX %1 %2").arg(n, active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")));
    con.commit();
}

// Sample plants use asynchronous page writes: creating the schema, loading the rows and
// every later test that commits are many times faster without a disk flush per commit.
// (A database that holds real data keeps synchronous writes: gfix -write sync.)
// Best effort: without gfix everything only runs slower.
void setForcedWrites(const QString &path, bool on)
{
    // gfix is looked up on the PATH; when it is absent the database keeps its current write mode.
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty())
        return;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("ISC_USER")))
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    p.setProcessEnvironment(env);
    // The exit status is not checked; the wait is at most 60 seconds.
    p.start(gfix, {QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async"), path});
    p.waitForFinished(60000);
}

// ------------------------------------------------------------------ registers

struct Writer {
    // Everything the write methods read comes from this simulation; the other members carry the
    // connection, the shared row counts and the progress callback.
    const Simulation &sim;
    Connection &con;
    std::map<QString, qint64> &counts;
    std::function<void(const QString &)> progress;
    // Rows between commits, at least 1 as set by generatePlant; only the methods that call tick
    // honour it.
    int rowsPerTransaction;
    // Rows per grouped INSERT, used only by the operation tables of writeOperations; the other
    // tables insert one row per statement.
    int rowsPerStatement;
    qint64 sinceCommit = 0;
    std::vector<Inserter *> grouped = {}; // inserters whose queued rows go out before each commit

    void note(const QString &s)
    {
        if (progress)
            progress(s);
    }

    // Commits now and then so that a transaction never grows without bound.
    void tick()
    {
        // The counter only rises through tick, e.g. with 10000 the 10000th ticked row commits.
        // Rows of tables written without tick ride along in the current transaction.
        if (++sinceCommit >= rowsPerTransaction) {
            // Queued rows are sent first, so they belong to the transaction being committed
            // instead of waiting in memory across it.
            for (Inserter *i : grouped)
                i->flush();
            con.commit();
            con.begin();
            sinceCommit = 0;
        }
    }

    Inserter table(const QString &name, const QStringList &columns)
    {
        // Register tables insert one row per statement and are never flushed by tick, so nothing
        // stays queued in them.
        return Inserter(con.db(), name, columns, counts, con.epoch());
    }

    // Operator indices are positions in sim.operators.
    const Operator &op(int idx) const { return sim.operators[idx]; }

    void writeCompany()
    {
        // TAM_ITEM 5 is the width itemCode pads product codes to.
        auto t = table(QStringLiteral("DADOSSIS"), {"EMPRESA", "TAM_ITEM", "TIPO_ITEM", "CIDADE", "UF"});
        t.add({text(QStringLiteral("Reformadora de Pneus São Miguel Ltda.")), num(5), num(1),
               text(QStringLiteral("Ponta Grossa")), text(QStringLiteral("PR"))});
        auto p = table(QStringLiteral("OP_PARAM"), {"COD_PARAM",
                                                    "LIBERA_FLUXO",
                                                    "IMPR_AUT_RASPA",
                                                    "IMPR_AUT_EXAMFIM",
                                                    "APROV_DADOS_CADPNEU",
                                                    "VR_UNIT_CARAC",
                                                    "TEMPO_INER_ESP",
                                                    "TEMPO_ENV_ESP",
                                                    "TEMPO_SACOAR_ESP",
                                                    "TEMPO_PROT_ESP",
                                                    "LOGO_OPER",
                                                    "EXPAND_FORM",
                                                    "PERIMETRO_INI",
                                                    "PERIMETRO_FIM",
                                                    "OPER_APLIC_LIG",
                                                    "ENC_AUTO_TOTAL",
                                                    "LOGO_PRINCIPAL",
                                                    "MODELO_ETIQUETA_RASPA",
                                                    "MODELO_ETIQUETA_EXAMF",
                                                    "RECAPE_INI",
                                                    "RECAPE_FIM",
                                                    "CODACES_AUTOMATICO",
                                                    "ORIG_DESC_DANO_LAUDO",
                                                    "VER_CV",
                                                    "MIN_PREP_MANC",
                                                    "MAX_PREP_MANC",
                                                    "MIN_COLA",
                                                    "MAX_COLA",
                                                    "NOME_CLI_FANT",
                                                    "PESO_BAND_INI",
                                                    "PESO_BAND_FIM",
                                                    "BAIXA_ESTOQ"});
        // Exactly one value per column of the list above, in the same order (32 of each).
        // PESO_BAND_INI and PESO_BAND_FIM hold the tread weight limits that treadWeight's two
        // outliers fall outside.
        p.add({num(1),
               flag(true),
               flag(false),
               flag(false),
               flag(false),
               dec(0.0),
               QVariant(QTime(0, 30)),
               QVariant(QTime(0, 30)),
               QVariant(QTime(0, 45)),
               QVariant(QTime(0, 30)),
               kNull,
               flag(false),
               dec(1900.0),
               dec(3400.0),
               flag(true),
               flag(true),
               kNull,
               num(1),
               num(1),
               num(0),
               num(5),
               flag(false),
               num(0),
               num(0),
               num(10),
               num(240),
               num(20),
               num(180),
               flag(false),
               dec(0.003),
               dec(0.0055),
               flag(true)});
    }

    void writePeople()
    {
        auto v =
            table(QStringLiteral("VENDEDOR"), {"CODIGO_VEN", "ST", "NOME_VEN", "COMISSAO", "CIDADE_VEN", "ESTADO_VEN"});
        for (size_t i = 0; i < sim.salesmen.size(); ++i) {
            // Cities are assigned in turn; the commission cycles through 1.5, 2.0, 2.5 and 3.0
            // every four salesmen.
            const auto &c = names::cities[i % names::cities.size()];
            v.add({text(zeroCode(sim.salesmen[i].code)), text(QStringLiteral("A")), text(sim.salesmen[i].name),
                   dec(1.5 + double(i % 4) * 0.5), text(QString::fromUtf8(c.name)),
                   text(QString::fromLatin1(c.state))});
        }
        auto s = table(QStringLiteral("SIESTPRO"), {"CODIGO_PRO", "NOME_PRO", "CIDADE_PRO", "FONE_PRO"});
        for (size_t i = 0; i < sim.collectors.size(); ++i) {
            // Collectors take every third city; the phone is built from the index, e.g. index 1
            // gives "(42) 98137-1211".
            const auto &c = names::cities[(i * 3) % names::cities.size()];
            s.add({text(zeroCode(sim.collectors[i].code)), text(sim.collectors[i].name),
                   text(QString::fromUtf8(c.name)),
                   text(QStringLiteral("(42) 9%1-%2").arg(8100 + int(i) * 37).arg(1000 + int(i) * 211))});
        }
        auto n = table(QStringLiteral("NUCLEOS"), {"COD_NUCLEO", "DESCRICAO"});
        const char *nuclei[reg::nuclei] = {"Matriz - Ponta Grossa", "Núcleo Curitiba", "Núcleo Oeste - Cascavel",
                                           "Núcleo Santa Catarina"};
        for (int i = 0; i < reg::nuclei; ++i)
            n.add({num(i + 1), text(QString::fromUtf8(nuclei[i]))});
        auto tp = table(QStringLiteral("SICADTP"), {"CODIGO_TP", "NOME_TP", "OBS_TABELA"});
        const char *tables[reg::priceTables] = {"Tabela Padrão", "Tabela Frotistas", "Tabela Agronegócio",
                                                "Tabela Promocional"};
        for (int i = 0; i < reg::priceTables; ++i)
            tp.add({num(i + 1), text(QString::fromUtf8(tables[i])),
                    text(QStringLiteral("Preços válidos por 30 dias. Pagamento em até 28 dias após a entrega."))});
        auto c =
            table(QStringLiteral("CLIENTES"), {"CODIGO_CLI", "STATUS_CLI", "NOME_CLI", "FANT_CLI", "RET_ISS",
                                               "CIDADE_CLI", "ESTADO_CLI", "BAIRRO_CLI", "END_CLI", "NRO_CLI",
                                               "CEP_CLI", "FONE_CLI", "CGC_CLI", "EMAIL", "CODTAB_CLI", "PROMOT_CLI"});
        static const char *streets[] = {"Rua XV de Novembro", "Avenida Brasil",           "Rodovia BR-376",
                                        "Rua São Paulo",      "Avenida Visconde de Mauá", "Rua Ermelino de Leão"};
        static const char *districts[] = {"Centro", "Uvaranas", "Oficinas", "Distrito Industrial", "Boa Vista"};
        for (size_t i = 0; i < sim.customers.size(); ++i) {
            const Customer &cu = sim.customers[i];
            const auto &city = names::cities[cu.city];
            // Names are cut to 66 characters, and every fifth customer retains ISS. The address
            // fields cycle through the street and district lists.
            c.add({text(customerCode(cu.code)), text(QStringLiteral("A")), text(cu.name.left(66)),
                   text(cu.trade.left(66)), flag(i % 5 == 0), text(QString::fromUtf8(city.name)),
                   text(QString::fromLatin1(city.state)), text(QString::fromUtf8(districts[i % 5])),
                   text(QString::fromUtf8(streets[i % 6])), text(QString::number(100 + int(i) * 7)),
                   text(QStringLiteral("84%1-000").arg(10 + int(i % 89), 3, 10, QLatin1Char('0'))),
                   text(QStringLiteral("(42) 3%1-%2").arg(220 + int(i % 700)).arg(1000 + int(i * 13 % 9000))),
                   text(QStringLiteral("%1.%2.%3/0001-%4")
                            .arg(10 + int(i % 89), 2, 10, QLatin1Char('0'))
                            .arg(100 + int(i * 7 % 900))
                            .arg(100 + int(i * 11 % 900))
                            .arg(10 + int(i % 89), 2, 10, QLatin1Char('0'))),
                   text(QStringLiteral("contato%1@cliente.com.br").arg(cu.code)), num(cu.priceTable),
                   text(zeroCode(sim.collectors[cu.collector].code))});
        }
    }

    void writeProducts()
    {
        // Groups, units and suppliers are fixed rows; ITEM refers to the group codes written here.
        auto g = table(QStringLiteral("SIGRUPO"), {"CODIGO_GRU", "DESC_GRU"});
        g.add({text(QStringLiteral("01.01.001")), text(QStringLiteral("Bandas pré-moldadas"))});
        g.add({text(QStringLiteral("01.02.001")), text(QStringLiteral("Manchões"))});
        g.add({text(QStringLiteral("02.01.001")), text(QStringLiteral("Serviços de conserto"))});
        g.add({text(QStringLiteral("03.01.001")), text(QStringLiteral("Acessórios de vulcanização"))});
        g.add({text(QStringLiteral("04.01.001")), text(QStringLiteral("Borrachas e colas"))});
        auto u = table(QStringLiteral("SIESTUNI"), {"CODIGO_UNI", "NOME_UNI"});
        u.add({text(QStringLiteral("KG")), text(QStringLiteral("Quilograma"))});
        u.add({text(QStringLiteral("UN")), text(QStringLiteral("Unidade"))});
        u.add({text(QStringLiteral("MT")), text(QStringLiteral("Metro"))});
        u.add({text(QStringLiteral("RL")), text(QStringLiteral("Rolo"))});

        auto f = table(QStringLiteral("FORNECED"), {"CODIGO_FOR", "NOME_FOR"});
        f.add({num(1), text(QStringLiteral("Borrachas Sul Indústria e Comércio Ltda."))});
        f.add({num(2), text(QStringLiteral("Manchões Paraná Ltda."))});
        f.add({num(3), text(QStringLiteral("Vulcaflex Artefatos de Borracha S.A."))});

        auto tc = table(QStringLiteral("OP_TAB_CUS"), {"COD_TAB", "DESCRICAO"});
        const char *costTables[] = {"Custo bandas largas", "Custo bandas estreitas", "Custo borracha de ligação",
                                    "Custo manchões", "Custo bandas agrícolas"};
        for (int i = 0; i < 5; ++i)
            tc.add({num(i + 1), text(QString::fromUtf8(costTables[i]))});
        auto cp = table(QStringLiteral("OP_CUST_PROD"), {"COD_CUS", "DATA_INI", "DATA_FIM", "VR_CUSTO"});
        // Quarterly validities from mid-2024 to the end of 2027; the agricultural table
        // has a gap (its third quarter of 2025 was never priced).
        for (int t = 1; t <= 5; ++t) {
            // Each cost table gets fourteen quarters from July 2024 to October 2027, each ending
            // the day before the next begins. The fifth table skips one quarter, so this loop
            // writes 69 rows.
            for (QDate q(2024, 7, 1); q < QDate(2028, 1, 1); q = q.addMonths(3)) {
                if (t == 5 && q == QDate(2025, 7, 1))
                    continue;
                // Table 3 starts at 28.0, table 4 at 3.5 and the others at 21 plus the table
                // number. Each quarter adds 1.5% of the base: quarter 4 (July 2025) of table 1 is
                // 22 × 1.06 = 23.32.
                const double base = t == 3 ? 28.0 : (t == 4 ? 3.5 : 21.0 + t);
                // Days since July 2024 divided by 91 give the quarter's index, since quarters run
                // 90 to 92 days, e.g. 2025-07-01 is 365 days later, index 4.
                const int quarter = int(QDate(2024, 7, 1).daysTo(q) / 91);
                cp.add(
                    {num(t), QVariant(q), QVariant(q.addMonths(3).addDays(-1)), dec(base * (1.0 + 0.015 * quarter))});
            }
        }
        // The bonding rubber's next validity is entered without its end date yet.
        cp.add({num(3), QVariant(QDate(2028, 1, 1)), kNull, dec(31.5)});

        auto it = table(QStringLiteral("ITEM"), {"CODITEM", "STATUS_ITM", "DESCRICAO", "UNIDADE", "GRUPO", "VENDANORM",
                                                 "COD_NCM", "TAB_CUST", "PRODAG_ITM", "COD_LINHA"});
        auto saldo = table(QStringLiteral("ITEM_SALDO"), {"CODITEM", "ULT_FORNECED1"});
        const char *repairs[reg::repairItems] = {"Conserto de talão",       "Conserto lateral pequeno",
                                                 "Conserto lateral grande", "Vulcanização de bico",
                                                 "Reparo de ombro",         "Reparo de banda"};
        // Repair services cost 35.0, 47.5, 60.0 and so on, with no cost table and no stock
        // product.
        for (int i = 0; i < reg::repairItems; ++i)
            it.add({text(repairItem(i + 1)), text(QStringLiteral("A")), text(QString::fromUtf8(repairs[i])),
                    text(QStringLiteral("UN")), text(QStringLiteral("02.01.001")), dec(35.0 + i * 12.5),
                    text(QStringLiteral("40129090")), kNull, kNull, text(QStringLiteral("SERV"))});
        const char *patches[reg::patchItems] = {
            "Manchão radial RAC 10", "Manchão radial RAC 12", "Manchão radial RAC 20",    "Manchão diagonal D 15",
            "Manchão diagonal D 25", "Manchão cruzado C 30",  "Manchão de reparo rápido", "Manchão agrícola AG 40"};
        // Patch descriptions contain "Manch", which is how the ERP generator tells patch items
        // apart.
        for (int i = 0; i < reg::patchItems; ++i) {
            const QString code = patchItem(i + 1);
            // A patch item is counted on its own stock product.
            it.add({text(code), text(QStringLiteral("A")), text(QString::fromUtf8(patches[i])),
                    text(QStringLiteral("UN")), text(QStringLiteral("01.02.001")), dec(18.0 + i * 6.0),
                    text(QStringLiteral("40169990")), num(4), text(code), text(QStringLiteral("MANC"))});
            // One patch has no purchase recorded yet, so its supplier is unknown.
            if (i != reg::patchItems - 1)
                saldo.add({text(code), num(1 + i % 3)});
        }
        // Treads above 12 use cost table 5; odd treads table 1 and even ones table 2.
        for (int p = 1; p <= reg::premolds; ++p)
            it.add({text(treadItem(p)), text(QStringLiteral("A")), text(premoldName(p)), text(QStringLiteral("KG")),
                    text(QStringLiteral("01.01.001")), dec(32.0 + p), text(QStringLiteral("40061000")),
                    num(p > 12 ? 5 : (p % 2 ? 1 : 2)), kNull, text(QStringLiteral("BAND"))});
        const char *accessoryTypes[] = {"Envelope", "Inerlope", "Saco de ar", "Protetor", "Borracha de ligação"};
        // Only the bonding rubber (type 5) is sold by the kilogram and has a cost table; the other
        // accessory kinds are units.
        for (int t = 1; t <= 5; ++t)
            it.add({text(accessoryItem(t)), text(QStringLiteral("A")), text(QString::fromUtf8(accessoryTypes[t - 1])),
                    text(t == 5 ? QStringLiteral("KG") : QStringLiteral("UN")),
                    text(t == 5 ? QStringLiteral("04.01.001") : QStringLiteral("03.01.001")),
                    dec(t == 5 ? 30.0 : 900.0), text(QStringLiteral("40169990")), t == 5 ? num(3) : kNull, kNull,
                    text(QStringLiteral("ACES"))});

        auto sp = table(QStringLiteral("SITPCF"), {"CODCAD_TP", "COD_MED", "COD_DES", "PRECO_NOVO"});
        auto sg = table(QStringLiteral("SITPGER"), {"CODCAD_TP", "CODITEM", "PRECO_NOVO"});
        for (int t = 1; t <= reg::priceTables; ++t) {
            // A size and design pair is not offered when (7m + 3d + t) mod 11 is 0, e.g. size 1,
            // design 1 in table 1 gives 11 and price 0. Each later table is 5% cheaper than the
            // first.
            for (int m = 1; m <= reg::sizes; ++m)
                for (int d = 1; d <= reg::designs; ++d) {
                    // A few size and design pairs are not offered (price 0).
                    const bool offered = (m * 7 + d * 3 + t) % 11 != 0;
                    const double price =
                        offered ? std::round((nominalPerimeter(m - 1) / 10.0 + d * 4.0) * (1.0 - 0.05 * (t - 1))) : 0.0;
                    sp.add({num(t), num(m), num(d), dec(price)});
                }
            // Repair prices drop to 0 where (i + t) mod 7 is 0, e.g. item 6 in table 1; patches
            // cost 25 + 8i − t.
            for (int i = 1; i <= reg::repairItems; ++i)
                sg.add({num(t), text(repairItem(i)), dec((i + t) % 7 == 0 ? 0.0 : 40.0 + i * 12.0 - t * 2.0)});
            for (int i = 1; i <= reg::patchItems; ++i)
                sg.add({num(t), text(patchItem(i)), dec(25.0 + i * 8.0 - t)});
        }
    }

    static QString premoldName(int p)
    {
        // The design and width lists repeat independently, every 10 and every 6 treads, e.g. tread
        // 11 takes the first design with width 190.
        static const char *designs[reg::designs] = {"Liso Rodoviário", "Borrachudo BDR", "Misto MX",  "Liso Econômico",
                                                    "Tração TR",       "Direcional DR",  "Urbano UB", "Fora de Estrada",
                                                    "Agrícola AG",     "Utilitário UT"};
        static const int widths[] = {240, 230, 220, 200, 190, 180};
        return QStringLiteral("%1 %2 mm")
            .arg(QString::fromUtf8(designs[(p - 1) % reg::designs]))
            .arg(widths[(p - 1) % 6]);
    }

    void writeProductionRegisters()
    {
        auto op = table(QStringLiteral("OP_CADOPERACAO"), {"COD_OPERACAO", "DESCRICAO"});
        static const std::pair<int, const char *> operations[] = {{100, "Cadastro de Pneu"},
                                                                  {130, "Exame Inicial"},
                                                                  {140, "Recusa no Exame Inicial"},
                                                                  {150, "Raspa"},
                                                                  {160, "Canaleta/Cinta"},
                                                                  {170, "Escareação"},
                                                                  {180, "Preparação de Manchão"},
                                                                  {190, "Aplicação de Manchão"},
                                                                  {195, "Emissão de Etiqueta"},
                                                                  {200, "Preparação de Banda"},
                                                                  {220, "Exame Intermediário I"},
                                                                  {230, "Aplicação de Cola"},
                                                                  {250, "Exame Intermediário II"},
                                                                  {260, "Extrusora/Enchimento"},
                                                                  {265, "Aplicação de Ligação"},
                                                                  {270, "Cobertura"},
                                                                  {280, "Exame Intermediário III"},
                                                                  {285, "Montagem para Vulcanização"},
                                                                  {290, "Vulcanização"},
                                                                  {320, "Encerramento da Autoclave"},
                                                                  {350, "Exame Final"}};
        // The operation register also holds 100, the registration, which has no operation table of
        // its own.
        for (const auto &[code, name] : operations)
            op.add({num(code), text(QString::fromUtf8(name))});

        auto fl = table(QStringLiteral("OP_FLUXO"), {"COD_FLUXO", "\"DESC\""});
        fl.add({num(1), text(QStringLiteral("Recapagem - fluxo padrão"))});
        fl.add({num(2), text(QStringLiteral("Conserto - fluxo padrão"))});
        auto ov = table(QStringLiteral("OP_OPERVEROPER"), {"CODFLUXO", "CODOPERR", "CODOPERVERIF"});
        // Each triple is a flow, an operation code and the operation code given with it in the
        // verifying column.
        for (auto [f, r, v] : {std::tuple{1, 190, 180},
                               {1, 250, 230},
                               {1, 260, 230},
                               {1, 220, 190},
                               {1, 285, 270},
                               {2, 190, 180},
                               {2, 220, 190},
                               {2, 285, 220}})
            ov.add({num(f), num(r), num(v)});

        auto pr = table(QStringLiteral("OP_PROCESSO"), {"COD_PROCESSO", "DESC_PROCESSO", "FLUXO_PROCESSO"});
        pr.add({num(1), text(QStringLiteral("RECAPE")), num(1)});
        pr.add({num(2), text(QStringLiteral("RECAUCHUTAGEM")), num(1)});
        // The repair process points to flow 0, not to one of the two flows written above.
        pr.add({num(reg::repairProcess), text(QStringLiteral("CONSERTO")), num(0)});

        auto tp = table(QStringLiteral("OP_TPPNEU"), {"COD_TP", "DESC_TP"});
        tp.add({num(1), text(QStringLiteral("Carga"))});
        tp.add({num(2), text(QStringLiteral("Camioneta/Utilitário"))});
        tp.add({num(3), text(QStringLiteral("Agrícola"))});
        auto me = table(QStringLiteral("OP_MEDIDA"), {"COD_MEDIDA", "DESC_MEDIDA", "NUMARO", "PESOSAIDA", "NUMLONAS",
                                                      "PERIMPNEU", "EXP_DBF", "COD_TPPNEU"});
        static const char *sizes[reg::sizes] = {"295/80 R22.5", "275/80 R22.5", "295/75 R22.5", "11.00 R22",
                                                "1000x20",      "900x20",       "215/75 R17.5", "235/75 R17.5",
                                                "7.50-16",      "185 R14C",     "205/75 R16C",  "18.4-34"};
        static const double rims[reg::sizes] = {22.5, 22.5, 22.5, 22, 20, 20, 17.5, 17.5, 16, 14, 16, 34};
        static const int types[reg::sizes] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3};
        // PESOSAIDA is the nominal perimeter divided by 60, except 0 for the last size. The first
        // six sizes have 16 plies, the next three 12 and the rest 8.
        for (int i = 0; i < reg::sizes; ++i)
            me.add({num(i + 1), text(QString::fromUtf8(sizes[i])), dec(rims[i]),
                    dec(i == 11 ? 0.0 : nominalPerimeter(i) / 60.0), num(i < 6 ? 16 : (i < 9 ? 12 : 8)),
                    dec(nominalPerimeter(i)), flag(true), num(types[i])});

        auto tb = table(QStringLiteral("OP_TPBORRA"), {"COD_BORRA", "DESC_BORRA"});
        tb.add({num(1), text(QStringLiteral("Borracha natural"))});
        tb.add({num(2), text(QStringLiteral("Borracha sintética SBR"))});
        tb.add({num(3), text(QStringLiteral("Composto misto alta quilometragem"))});
        tb.add({num(4), text(QStringLiteral("Composto fora de estrada"))});
        auto de = table(QStringLiteral("OP_DESENHO"), {"COD_DESENHO", "DESC_DESENHO", "COD_TPBORRA"});
        // Drops the last two words, the width and "mm", e.g. "Misto MX 220 mm" becomes "Misto MX".
        // The rubber type cycles 2, 3, 4, 1 from design 1.
        for (int d = 1; d <= reg::designs; ++d)
            de.add({num(d), text(premoldName(d).section(QLatin1Char(' '), 0, -3)), num(1 + (d % 4))});

        auto fa = table(QStringLiteral("OP_FABRICANTE"), {"COD_FABRIC", "NOME_FABRIC"});
        static const char *makers[reg::makers] = {"Pirelli",     "Goodyear",  "Bridgestone", "Michelin",
                                                  "Continental", "Firestone", "Dunlop",      "Maggion"};
        for (int i = 0; i < reg::makers; ++i)
            fa.add({num(i + 1), text(QString::fromUtf8(makers[i]))});
        auto mo = table(QStringLiteral("OP_MODELO"), {"COD_MODELO", "DESC_MODELO", "COD_FABRICANTE"});
        static const char *models[reg::modelsPerMaker] = {"Rodoviário Série %1", "Misto Série %1", "Tração Série %1"};
        for (int m = 0; m < reg::makers; ++m)
            for (int k = 0; k < reg::modelsPerMaker; ++k)
                mo.add({num(modelCode(m * reg::modelsPerMaker + k)),
                        text(QString::fromUtf8(models[k]).arg(100 + m * 10 + k)), num(m + 1)});

        auto fm = table(QStringLiteral("OP_FORNECEDMP"), {"COD_FORNECEDMP", "DESCRICAO"});
        static const char *suppliers[reg::suppliers] = {"Borrachas Sul Indústria e Comércio",
                                                        "Pré-Moldados Paraná",
                                                        "Colas Técnicas São Jorge",
                                                        "Química Araucária",
                                                        "Extrusão Minuano",
                                                        "Vulcaflex Artefatos"};
        for (int i = 0; i < reg::suppliers; ++i)
            fm.add({num(i + 1), text(QString::fromUtf8(suppliers[i]))});

        auto pm = table(QStringLiteral("OP_PREMOLD"),
                        {"COD_PREMOLD", "DESC_PREMOLD", "COMPLEM", "LARGBANDA", "COMPBANDA", "NUMBANROLO", "PESOBANDA",
                         "COD_DES", "COD_FOR", "COD_PROD", "COD_MEDIDA"});
        auto px = table(QStringLiteral("OP_PREXMED"), {"COD_PREXMED", "COD_PRE", "COD_MED"});
        int prexmed = 0;
        for (int p = 1; p <= reg::premolds; ++p) {
            static const int widths[] = {240, 230, 220, 200, 190, 180};
            const double weight = treadWeight(p);
            pm.add({num(p), text(premoldName(p)), text(p % 3 ? QString() : QStringLiteral("Banda com ombro reforçado")),
                    dec(widths[(p - 1) % 6]), dec(p % 2 ? 12.5 : 10.0), num(p % 2 ? 8 : 10), dec(weight),
                    num(premoldDesign(p)), num(1 + p % 2), text(treadItem(p)), text(QStringLiteral("KG"))});
            // A tread fits every size of its size group (see the simulation).
            const int group = (p - 1) / 3;
            // Treads 1–3 fall in size group 0, 4–6 in group 1, 7–9 in group 2, and every later
            // tread in group 3. Each matching size gets a row numbered in sequence across all
            // treads.
            for (int m = 0; m < reg::sizes; ++m)
                if (sizeGroupOf(m) == std::min(group, 3))
                    px.add({num(++prexmed), num(p), num(m + 1)});
        }

        auto mr = table(QStringLiteral("OP_MAQRASPA"), {"COD_MAQ", "DESC_MAQ"});
        // The machine count depends on the scale; odd numbers are automatic, even ones manual.
        for (int i = 1; i <= shapeOf(sim.scale).buffingMachines; ++i)
            mr.add({num(i), text(QStringLiteral("Raspadeira %1 - %2")
                                     .arg(i)
                                     .arg(i % 2 ? QStringLiteral("Automática") : QStringLiteral("Manual")))});
        auto ac = table(QStringLiteral("OP_AUTOCLAVE"),
                        {"COD_AUTOCLAVE", "DESC_AUTOCLAVE", "NUMPASINI", "NUMPASATUAL", "QTD_PNEU"});
        for (int a = 1; a <= shapeOf(sim.scale).autoclaves; ++a) {
            int cycles = 0;
            for (const Cycle &c : sim.cycles)
                if (c.key && c.autoclave == a)
                    ++cycles;
            // The current pass count is 1200 times the autoclave number, plus the number of keyed
            // cycles simulated on it.
            ac.add({num(a), text(QStringLiteral("Autoclave %1").arg(a)), num(1200 * a), num(1200 * a + cycles),
                    num(shapeOf(sim.scale).autoclaveCapacity)});
        }

        auto da = table(QStringLiteral("OP_DANO"), {"COD_DANO", "DESC_DANO", "DESC_DANO2", "CAUSA_DANO"});
        static const char *damages[reg::damages][3] = {
            {"Carcaça com separação de lonas", "Separação de lonas", "Pressão baixa ou sobrecarga"},
            {"Talão danificado", "Talão danificado", "Montagem incorreta"},
            {"Corte lateral profundo", "Corte na lateral", "Impacto em obstáculo"},
            {"Cinta de aço oxidada", "Oxidação da cinta", "Umidade na carcaça"},
            {"Reparo anterior deficiente", "Reparo deficiente", "Conserto fora de especificação"},
            {"Desgaste excessivo da carcaça", "Carcaça gasta", "Rodagem além do limite"},
            {"Bolha na lateral", "Bolha lateral", "Infiltração de ar"},
            {"Fadiga de carcaça", "Fadiga", "Excesso de recapagens"},
            {"Deformação do talão", "Talão deformado", "Superaquecimento do freio"},
            {"Cortes múltiplos na banda", "Cortes na banda", "Operação em pedreira"},
            {"Fissuras no ombro", "Fissuras", "Envelhecimento da borracha"},
            {"Perfuração na zona do ombro", "Perfuração", "Objeto perfurante"}};
        for (int i = 0; i < reg::damages; ++i)
            da.add({num(i + 1), text(QString::fromUtf8(damages[i][0])), text(QString::fromUtf8(damages[i][1])),
                    text(QString::fromUtf8(damages[i][2]))});
        auto df = table(QStringLiteral("OP_DEFEXAMEINTER"), {"COD_DEFEITO", "DESC_DEF"});
        static const char *defects[reg::defects] = {
            "Raspagem irregular",    "Cola insuficiente",      "Bolha na ligação", "Manchão mal aplicado",
            "Enchimento incompleto", "Banda desalinhada",      "Emenda aberta",    "Contaminação na superfície",
            "Escareação profunda",   "Vulcanização incompleta"};
        for (int i = 0; i < reg::defects; ++i)
            df.add({num(i + 1), text(QString::fromUtf8(defects[i]))});
        auto nc = table(QStringLiteral("OP_NCONF"), {"COD_NCONF", "DESC_NCONF", "CAUSA", "COD_OPERACAO"});
        static const std::tuple<const char *, const char *, int> nconf[reg::nonConformities] = {
            {"Descolamento da banda", "Tempo de cola vencido", 230},
            {"Perímetro fora do padrão", "Raspa irregular", 150},
            {"Manchão deslocado", "Preparação insuficiente", 190},
            {"Bolhas após vulcanização", "Envelope furado", 285},
            {"Emenda da banda aberta", "Cobertura mal feita", 270},
            {"Sub-vulcanização", "Ciclo interrompido", 290}};
        for (int i = 0; i < reg::nonConformities; ++i)
            nc.add({num(i + 1), text(QString::fromUtf8(std::get<0>(nconf[i]))),
                    text(QString::fromUtf8(std::get<1>(nconf[i]))), num(std::get<2>(nconf[i]))});
        auto ob = table(QStringLiteral("OP_OBSEXAMEINI"), {"COD_OBS", "DESC_OBS"});
        static const char *observations[reg::observations] = {
            "Pneu com prego retirado", "Talão com pequeno dano",      "Lateral ressecada",
            "Ombro desgastado",        "Marcação de fogo ilegível",   "Carcaça de terceira vida",
            "Cliente pede urgência",   "Cortes superficiais na banda"};
        for (int i = 0; i < reg::observations; ++i)
            ob.add({num(i + 1), text(QString::fromUtf8(observations[i]))});

        auto ta = table(QStringLiteral("OP_TPACESSORIO"), {"COD_TPACES", "DESCRICAO"});
        const char *types5[] = {"Envelope", "Inerlope", "Saco de Ar", "Protetor", "Borracha de ligação"};
        for (int t = 1; t <= 5; ++t)
            ta.add({num(t), text(QString::fromUtf8(types5[t - 1]))});
        auto ms = table(QStringLiteral("OP_MOT_SUCAT"), {"COD_MOT_SUC", "DESC_MOT_SUC"});
        const char *reasons[reg::scrapReasons] = {"Fim da vida útil", "Furo", "Rasgo na borda", "Deformação por calor"};
        for (int i = 0; i < reg::scrapReasons; ++i)
            ms.add({num(i + 1), text(QString::fromUtf8(reasons[i]))});

        auto a = table(QStringLiteral("OP_ACESSORIOS"),
                       {"COD_ACES", "DESC_ACES", "TIPO_ACES", "COD_ITEM", "CUSTO_ACES", "VIDAUTIL_ACES", "DT_ENTRA",
                        "COD_FORMP", "NUMPASINI", "NUMPASATUAL", "PESOMETRO", "COD_MOT_SUCAT", "DT_SUCAT"});
        auto ax = table(QStringLiteral("OP_ACESXMED"), {"COD_ACES", "COD_MED"});
        static const char *groups[] = {"22.5", "20/22", "16/17.5", "14/16"};
        for (const Accessory &x : sim.accessories) {
            QString desc;
            if (x.type == 5)
                desc = x.code % 2 ? QStringLiteral("Borracha de ligação %1").arg(x.code)
                                  : QStringLiteral("Cobertura %1").arg(x.code);
            else
                desc = QStringLiteral("%1 aro %2 nº %3")
                           .arg(QString::fromUtf8(types5[x.type - 1]), QString::fromLatin1(groups[x.sizeGroup]))
                           .arg(x.code);
            // An accessory counts as scrapped only when its scrapping falls by finalCut; one
            // scrapped later is written as still in service.
            const bool scrapped = x.scrapped >= 0 && x.scrapped <= sim.finalCut;
            a.add({num(x.code), text(desc), num(x.type), text(accessoryItem(x.type)), dec(x.cost), num(x.life),
                   date(x.entered), num(x.supplier), num(x.initialPasses), num(x.passes),
                   x.type == 5 ? dec(x.code % 2 ? 0.35 : 0.00042) : kNull, scrapped ? num(x.scrapReason) : kNull,
                   scrapped ? date(x.scrapped) : kNull});
            // Gums (type 5) carry a weight per metre and fit no size; every other accessory fits
            // each size of its size group.
            if (x.type != 5)
                for (int m = 0; m < reg::sizes; ++m)
                    if (sizeGroupOf(m) == x.sizeGroup)
                        ax.add({num(x.code), num(m + 1)});
        }
    }

    // Accessories that every plant holds besides the simulated ones, fixed (no random draw): one
    // scrapped accessory of each kind with its passes, one scrapped without any pass, one whose
    // scrapping reason is missing from the reasons' register, one in service with a useful life
    // of 0 and one in service without any fitting size.
    void writeAccessorySamples()
    {
        auto a = table(QStringLiteral("OP_ACESSORIOS"),
                       {"COD_ACES", "DESC_ACES", "TIPO_ACES", "COD_ITEM", "CUSTO_ACES", "VIDAUTIL_ACES", "DT_ENTRA",
                        "COD_FORMP", "NUMPASINI", "NUMPASATUAL", "COD_MOT_SUCAT", "DT_SUCAT"});
        auto ax = table(QStringLiteral("OP_ACESXMED"), {"COD_ACES", "COD_MED"});
        struct Sample {
            int code, type;
            const char *desc;
            double cost;
            int life, initial, passes, reason; // reason 0: in service
            QDate entered, scrapped;
            bool fits;
        };
        // Codes 90001 to 90008 sit above the simulated accessories. Reason 99 is the one missing
        // from the reasons' register, and 90007 is the one with a useful life of 0.
        const Sample samples[] = {
            {90001, 1, "Envelope aro 22.5 nº 90001", 1200.00, 120, 20, 100, 1, {2024, 6, 3}, {2025, 3, 10}, true},
            {90002, 2, "Inerlope aro 20/22 nº 90002", 480.00, 100, 0, 64, 2, {2024, 7, 1}, {2025, 3, 12}, true},
            {90003, 3, "Saco de Ar aro 16/17.5 nº 90003", 650.00, 200, 50, 150, 4, {2024, 5, 20}, {2025, 3, 14}, true},
            {90004, 4, "Protetor aro 14/16 nº 90004", 300.00, 90, 10, 50, 3, {2024, 8, 12}, {2025, 3, 17}, true},
            {90005, 1, "Envelope aro 22.5 nº 90005", 1000.00, 110, 0, 0, 2, {2025, 3, 4}, {2025, 3, 11}, true},
            {90006, 2, "Inerlope aro 20/22 nº 90006", 400.00, 100, 5, 35, 99, {2024, 9, 2}, {2025, 3, 13}, true},
            {90007, 3, "Saco de Ar aro 16/17.5 nº 90007", 700.00, 0, 0, 0, 0, {2025, 3, 5}, {}, true},
            {90008, 4, "Protetor aro 14/16 nº 90008", 280.00, 90, 0, 0, 0, {2025, 3, 6}, {}, false},
        };
        for (const Sample &x : samples) {
            a.add({num(x.code), text(QString::fromUtf8(x.desc)), num(x.type), text(accessoryItem(x.type)), dec(x.cost),
                   num(x.life), QVariant(x.entered), num(1 + x.code % reg::suppliers), num(x.initial), num(x.passes),
                   x.reason ? num(x.reason) : kNull, x.reason ? QVariant(x.scrapped) : kNull});
            if (x.fits)
                for (int m = 0; m < reg::sizes; ++m)
                    if (sizeGroupOf(m) == (x.code - 90001) % 4)
                        ax.add({num(x.code), num(m + 1)});
        }
    }

    // Tires for every kind of label, fixed (no random draw), in three collections of their own
    // (codes far above the simulated ones): approved at the final examination with an observation
    // and a tread; refused at the initial examination of pass 0 with two damages and examined at
    // the end of pass 1 (no tread); refused at the initial examination only (one damage); buffed
    // in pass 0 and again in pass 1; buffed in pass 0 only and now in pass 1; never buffed; and a
    // final examination with a verdict refused for a damage. The second collection has a
    // transport invoice typed in, the third neither invoice.
    void writeLabelSamples()
    {
        const Customer &c0 = sim.customers[0];
        // With a single customer both collections use it.
        const Customer &c1 = sim.customers[std::min<size_t>(1, sim.customers.size() - 1)];
        const QVariant vendedor = text(zeroCode(sim.salesmen[0].code));
        const QVariant repre = text(zeroCode(sim.collectors[0].code));
        const Operator &u = op(0);
        auto e = table(QStringLiteral("OP_ENTPNEU"),
                       {"COD_ENTRADA", "NUMCOLETA", "COD_CLI", "COD_VENDEDOR", "COD_REPRE", "DATA", "DTENTRADA", "HORA",
                        "NUMNOTA", "CODNF_MAN", "QTDPNEU", "COD_USUARIO", "NOME_USUARIO"});
        struct Entrada {
            int code;
            const Customer *cu;
            QDate day;
            qint64 invoice, transport;
            int tires;
        };
        const Entrada entradas[] = {{990001, &c0, {2025, 3, 3}, 990101, 0, 3},
                                    {990002, &c1, {2025, 3, 4}, 990102, 880123, 3},
                                    {990003, &c0, {2025, 3, 5}, 0, 0, 1}};
        for (const Entrada &x : entradas)
            e.add({num(x.code), num(x.code), text(customerCode(x.cu->code)), vendedor, repre, QVariant(x.day),
                   QVariant(x.day), QVariant(QTime(8, 10)), x.invoice ? num(x.invoice) : kNull,
                   x.transport ? num(x.transport) : kNull, num(x.tires), num(u.id), text(u.name)});
        struct Pneu {
            qint64 code;
            int entrada, pass;
            const char *fire;
            bool tread;
            const char *obs;
        };
        // Tires 9600001–9600003 belong to the first collection, 9600004–9600006 to the second and
        // 9600007 to the third; pass is the REPROCESSO written for the tire.
        const Pneu pneus[] = {{9600001, 990001, 0, "FG-1001", true, "Cliente solicita banda mais larga"},
                              {9600002, 990001, 1, "FG-1002", false, nullptr},
                              {9600003, 990001, 0, "FG-1003", false, nullptr},
                              {9600004, 990002, 1, "FG-2001", true, nullptr},
                              {9600005, 990002, 1, "FG-2002", true, nullptr},
                              {9600006, 990002, 0, "FG-2003", false, nullptr},
                              {9600007, 990003, 0, "FG-3001", true, nullptr}};
        auto t = table(QStringLiteral("OP_CADPNEU"),
                       {"COD_PNEU", "COD_ENTRADA", "NUMCOLETA", "NUMPNEU", "REPROCESSO", "OPERACAO", "COD_PROCESSO",
                        "COD_NUCLEO", "COD_MEDIDA", "COD_DESENHO", "COD_FABRICANTE", "COD_MODELO", "COD_PREMOLD",
                        "PREVENTREGA", "NUMRECAPE", "OBSPNEU", "FLUXO_LIBERADO", "EXP_SAI", "EXP_ENT"});
        // Every sample tire is in process 1 and nucleus 1 with its last operation at registration
        // (100). The size is 1 + code mod 3 and the maker 1 + code mod 2.
        for (const Pneu &x : pneus)
            t.add({num(x.code), num(x.entrada), num(x.entrada), text(QString::fromLatin1(x.fire)), num(x.pass),
                   num(100), num(1), num(1), num(1 + int(x.code % 3)), num(1), num(1 + int(x.code % 2)),
                   num(modelCode(int(x.code % 2) * reg::modelsPerMaker)), x.tread ? num(1) : kNull,
                   QVariant(QDate(2025, 3, 12)), num(1), x.obs ? text(QString::fromUtf8(x.obs)) : kNull, flag(true),
                   flag(false), flag(true)});
        const QStringList common = {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO", "COD_USUARIO",
                                    "NOME_USUARIO"};
        const QVariant hora = QVariant(QTime(9, 30, 15)), quem = num(u.id), nome = text(u.name);
        auto rec = table(QStringLiteral("OP_RECEXAMINI"), common + QStringList{"COD_RECUSA1", "COD_RECUSA2"});
        // Tire 9600002 is refused with two damages (1 and 3) and 9600003 with one; both refusals
        // are in pass 0.
        rec.add({num(9600002), num(140), QVariant(QDate{2025, 3, 4}), hora, num(0), quem, nome, num(1), num(3)});
        rec.add({num(9600003), num(140), QVariant(QDate{2025, 3, 4}), hora, num(0), quem, nome, num(2), kNull});
        auto pb = table(QStringLiteral("OP_PREPBANDA"), common + QStringList{"COD_PREMOLD"});
        pb.add({num(9600001), num(200), QVariant(QDate{2025, 3, 6}), hora, num(0), quem, nome, num(1)});
        pb.add({num(9600007), num(200), QVariant(QDate{2025, 3, 7}), hora, num(0), quem, nome, num(2)});
        auto ef = table(QStringLiteral("OP_EXAMFIM"),
                        common + QStringList{"COD_EXAM", "COD_SITPNEU", "COD_DEFEITO", "IMPRESSO"});
        // The examination code equals the tire code. 9600001 is examined in pass 0 with no defect,
        // 9600002 at the end of pass 1 with defect 2, and 9600007 with defect 3.
        ef.add({num(9600001), num(350), QVariant(QDate{2025, 3, 10}), hora, num(0), quem, nome, num(9600001), num(1), kNull, flag(false)});
        ef.add({num(9600002), num(350), QVariant(QDate{2025, 3, 11}), hora, num(1), quem, nome, num(9600002), num(4), num(2), flag(false)});
        ef.add({num(9600007), num(350), QVariant(QDate{2025, 3, 12}), hora, num(0), quem, nome, num(9600007), num(5), num(3), flag(false)});
        auto ra = table(QStringLiteral("OP_RASPA"), common + QStringList{"COD_RASPA", "MAQRASPA", "PERIMETRO",
                                                                         "RAIO", "COD_PREMOLD"});
        // 9600004 is buffed in passes 0 and 1 with tread 1 and then 2; 9600005 only in pass 0;
        // 9600006 and the refused tires never.
        ra.add({num(9600004), num(150), QVariant(QDate{2025, 3, 5}), hora, num(0), quem, nome, num(9600041), num(1), dec(2980.5), dec(474.4), num(1)});
        ra.add({num(9600004), num(150), QVariant(QDate{2025, 3, 8}), hora, num(1), quem, nome, num(9600042), num(1), dec(2975.25), dec(473.5), num(2)});
        ra.add({num(9600005), num(150), QVariant(QDate{2025, 3, 6}), hora, num(0), quem, nome, num(9600051), num(1), dec(3010), dec(479.1), num(1)});
    }

    // Operations of February 2012 for the operations chart, fixed (no random draw): one entry of
    // five tires of the first customer, never finished (still in production). The first operator
    // of the initial examination examines them on three days (two, two and one tires); the first
    // buffing operator buffs three of them on two days and a fourth on 2 March, after the
    // chart's period. Codes far above the simulated ones (entries, collections and tires count
    // from 1, 5001 and 10001).
    void writeChartSamples()
    {
        const Customer &c = sim.customers[0];
        const QDate entrada(2012, 2, 6);
        auto e = table(QStringLiteral("OP_ENTPNEU"),
                       {"COD_ENTRADA", "NUMCOLETA", "COD_CLI", "COD_VENDEDOR", "COD_REPRE", "DATA", "DTENTRADA", "HORA",
                        "NUMNOTA", "QTDPNEU", "COD_USUARIO", "NOME_USUARIO"});
        const Operator &registro = op(0);
        e.add({num(9120001), num(9120001), text(customerCode(c.code)), text(zeroCode(sim.salesmen[c.salesman].code)),
               text(zeroCode(sim.collectors[c.collector].code)), QVariant(entrada), QVariant(entrada),
               QVariant(QTime(8, 10)), num(9120001), num(5), num(registro.id), text(registro.name)});
        auto t = table(QStringLiteral("OP_CADPNEU"),
                       {"COD_PNEU", "COD_ENTRADA", "NUMCOLETA", "NUMPNEU", "REPROCESSO", "OPERACAO", "COD_PROCESSO",
                        "COD_NUCLEO", "COD_MEDIDA", "COD_DESENHO", "COD_FABRICANTE", "COD_MODELO", "PREVENTREGA",
                        "NUMRECAPE", "FLUXO_LIBERADO", "EXP_SAI", "EXP_ENT"});
        // Tire 5's last operation is the examination (130); the other four are at buffing (150).
        // Size and design codes step with i.
        for (int i = 1; i <= 5; ++i)
            t.add({num(9120000 + i), num(9120001), num(9120001), text(QStringLiteral("FG-2012-%1").arg(i)), num(0),
                   num(i == 5 ? 130 : 150), num(1), num(c.nucleus), num(1 + i % reg::sizes), num(1 + i % reg::designs),
                   num(1), num(modelCode(0)), QVariant(entrada.addDays(7)), num(1), flag(true), flag(false),
                   flag(true)});
        // The first operator listed for the operation, or operator 0 when the operation has none.
        auto at = [&](int code) { return op(sim.operatorsByOperation[code].empty() ? 0 : sim.operatorsByOperation[code][0]); };
        const Operator &exame = at(130), &raspa = at(150);
        auto ei = table(QStringLiteral("OP_EXAMINI"), {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO",
                                                       "COD_USUARIO", "NOME_USUARIO", "COD_SITPNEU"});
        const int exameDia[] = {6, 6, 7, 7, 9};
        // The examinations fall on 6, 6, 7, 7 and 9 February, at 9:05, 9:10 and so on.
        for (int i = 1; i <= 5; ++i)
            ei.add({num(9120000 + i), num(130), QVariant(QDate(2012, 2, exameDia[i - 1])), QVariant(QTime(9, 5 * i)),
                    num(0), num(exame.id), text(exame.name), num(1)});
        auto ra = table(QStringLiteral("OP_RASPA"), {"COD_RASPA", "COD_PNEU", "COD_OPERACAO", "DATA", "HORA",
                                                     "REPROCESSO", "COD_USUARIO", "NOME_USUARIO", "MAQRASPA",
                                                     "PERIMETRO", "RAIO"});
        const QDate raspaDia[] = {{2012, 2, 8}, {2012, 2, 8}, {2012, 2, 10}, {2012, 3, 2}};
        // Each buffing key equals its tire's code; tire 5 is never buffed.
        for (int i = 1; i <= 4; ++i)
            ra.add({num(9120000 + i), num(9120000 + i), num(150), QVariant(raspaDia[i - 1]), QVariant(QTime(10, 7 * i)),
                    num(0), num(raspa.id), text(raspa.name), num(1), dec(2800.0), dec(445.634)});
    }

    // Accessories in use, fixed (no random draw): the first three tires still waiting at the
    // plant's "now" get a mounting whose autoclave cycle is not closed, mounted that day, the
    // day before and three days before; the second one is already in an autoclave.
    void writeOpenCycleSamples()
    {
        std::vector<const Tire *> waiting;
        // Takes the first three tires in simulation order whose last operation is still
        // registration (100) and that were neither refused nor left. When fewer exist, fewer
        // samples are written.
        for (const Tire &t : sim.tires)
            if (t.lastOp == 100 && !t.refused && !t.left && waiting.size() < 3)
                waiting.push_back(&t);
        // The n-th accessory of a kind in service: an accessory is on one tire at a time.
        auto inService = [&](int type, int n) {
            // Walks the accessories in order and returns the n-th one of the kind that has no
            // scrapping at all. When there are not enough, the column is NULL.
            for (const Accessory &a : sim.accessories)
                if (a.type == type && a.scrapped < 0 && n-- == 0)
                    return num(a.code);
            return kNull;
        };
        auto m = table(QStringLiteral("OP_MONTAVULCA"),
                       {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO", "COD_USUARIO", "NOME_USUARIO",
                        "NUMENV", "NUMINER", "NUMSACO", "NUMPRO"});
        auto v = table(QStringLiteral("OP_VULCA"), {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO",
                                                    "COD_USUARIO", "NOME_USUARIO", "COD_AUTO"});
        const QDate today = minuteDate(sim.finalCut);
        const int daysBefore[] = {0, 1, 3};
        const Operator &u = op(0);
        for (size_t i = 0; i < waiting.size(); ++i) {
            const QDate day = today.addDays(-daysBefore[i]);
            const QVariant hora = QVariant(QTime(7 + int(i), 15));
            const int n = int(i);
            // Each tire takes the i-th envelope. Tires 0 and 2 add an inner tube; tire 1 instead
            // takes an air bag and a protector, and is also in autoclave 1.
            m.add({num(waiting[i]->code), num(285), QVariant(day), hora, num(0), num(u.id), text(u.name),
                   inService(1, n), i == 1 ? kNull : inService(2, n), i == 1 ? inService(3, n) : kNull,
                   i == 1 ? inService(4, n) : kNull});
            if (i == 1)
                v.add({num(waiting[i]->code), num(290), QVariant(day), QVariant(QTime(9, 0)), num(0), num(u.id),
                       text(u.name), num(1)});
        }
    }

    // Inspection and autoclave samples that every plant holds besides the simulated ones, fixed
    // (no random draw), with codes far above the simulated ones: an entry of the first customer
    // with two tires, four days before the plant's "now", the first with all three observations
    // of the initial examination, the second with only its second one; a cycle closed three
    // days before "now" and a cycle still open (no end record) two days before it, on the
    // second autoclave where there is one. The first tire went through the closed cycle at pass
    // 0 and was closed there, and is in the open cycle again at pass 1 (a rework vulcanized
    // again, still open); the second is in the open cycle without a mounting record.
    void writeInspectionSamples()
    {
        const QDate today = minuteDate(sim.finalCut);
        const QDate entrada = today.addDays(-4), fechado = today.addDays(-3), aberto = today.addDays(-2);
        const Customer &c = sim.customers[0];
        const Operator &u = op(0);
        // The open cycle goes on autoclave 2 when the scale has two autoclaves or more, otherwise
        // on autoclave 1.
        const int autoAberto = std::min(2, shapeOf(sim.scale).autoclaves);
        const qint64 entry = 900001, tires[2] = {9900001, 9900002}, cycles[2] = {900001, 900002};
        auto e = table(QStringLiteral("OP_ENTPNEU"),
                       {"COD_ENTRADA", "NUMCOLETA", "COD_CLI", "COD_VENDEDOR", "COD_REPRE", "DATA", "DTENTRADA", "HORA",
                        "NUMNOTA", "QTDPNEU", "COD_USUARIO", "NOME_USUARIO"});
        e.add({num(entry), num(entry), text(customerCode(c.code)), text(zeroCode(sim.salesmen[c.salesman].code)),
               text(zeroCode(sim.collectors[c.collector].code)), QVariant(entrada), QVariant(entrada),
               QVariant(QTime(8, 0)), num(entry), num(2), num(u.id), text(u.name)});
        auto t = table(QStringLiteral("OP_CADPNEU"),
                       {"COD_PNEU", "COD_ENTRADA", "NUMCOLETA", "NUMPNEU", "REPROCESSO", "OPERACAO", "COD_PROCESSO",
                        "COD_NUCLEO", "COD_MEDIDA", "COD_DESENHO", "COD_FABRICANTE", "COD_MODELO", "NUMRECAPE",
                        "COD_OBS1", "COD_OBS2", "COD_OBS3", "FLUXO_LIBERADO", "EXP_SAI", "EXP_ENT"});
        // Tire 0 is in pass 1 of process 1 with observations 1, 4 and 7; tire 1 is in pass 0 of
        // the repair process with observation 5 only. Both stand at vulcanization (290).
        for (int i = 0; i < 2; ++i)
            t.add({num(tires[i]), num(entry), num(entry), text(QStringLiteral("AC%1").arg(i + 1)), num(i == 0 ? 1 : 0),
                   num(290), num(i == 0 ? 1 : reg::repairProcess), num(c.nucleus), num(1), num(1), num(1),
                   num(modelCode(0)), num(1), i == 0 ? num(1) : kNull, num(i == 0 ? 4 : 5), i == 0 ? num(7) : kNull,
                   flag(true), flag(false), flag(true)});
        auto ini = table(QStringLiteral("OP_INIAUTO"),
                         {"COD_INI", "COD_AUTO", "COD_OPERACAO", "DATA", "HORA", "COD_USUARIO", "NOME_USUARIO"});
        // The closed cycle has both a start and an end record; the open one only a start record.
        ini.add({num(cycles[0]), num(1), num(310), QVariant(fechado), QVariant(QTime(8, 50)), num(u.id), text(u.name)});
        ini.add({num(cycles[1]), num(autoAberto), num(310), QVariant(aberto), QVariant(QTime(8, 50)), num(u.id),
                 text(u.name)});
        auto end = table(QStringLiteral("OP_ENCAUTO_T"), {"COD_INI", "DATA", "HORA", "COD_USUARIO", "NOME_USUARIO"});
        end.add({num(cycles[0]), QVariant(fechado), QVariant(QTime(10, 50)), num(u.id), text(u.name)});
        auto m = table(QStringLiteral("OP_MONTAVULCA"),
                       {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO", "COD_USUARIO", "NOME_USUARIO"});
        m.add({num(tires[0]), num(285), QVariant(fechado), QVariant(QTime(8, 40)), num(0), num(u.id), text(u.name)});
        m.add({num(tires[0]), num(285), QVariant(aberto), QVariant(QTime(8, 40)), num(1), num(u.id), text(u.name)});
        auto v =
            table(QStringLiteral("OP_VULCA"), {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO", "COD_USUARIO",
                                               "NOME_USUARIO", "COD_AUTO", "NUM_ORDEM", "INICIADO"});
        // INICIADO holds the start record's code. Tire 0 is first in both cycles; tire 1 is second
        // in the open one, with no mounting record.
        v.add({num(tires[0]), num(290), QVariant(fechado), QVariant(QTime(8, 55)), num(0), num(u.id), text(u.name),
               num(1), num(1), num(cycles[0])});
        v.add({num(tires[0]), num(290), QVariant(aberto), QVariant(QTime(8, 55)), num(1), num(u.id), text(u.name),
               num(autoAberto), num(1), num(cycles[1])});
        v.add({num(tires[1]), num(290), QVariant(aberto), QVariant(QTime(8, 56)), num(0), num(u.id), text(u.name),
               num(autoAberto), num(2), num(cycles[1])});
        auto enc = table(QStringLiteral("OP_ENCAUTCLA"), {"COD_PNEU", "COD_OPERACAO", "DATA", "HORA", "REPROCESSO",
                                                          "COD_USUARIO", "NOME_USUARIO", "COD_AUTO"});
        // Only the closed cycle's pass-0 vulcanization has its autoclave closing recorded.
        enc.add({num(tires[0]), num(320), QVariant(fechado), QVariant(QTime(10, 55)), num(0), num(u.id), text(u.name),
                 num(1)});
    }

    static qint64 modelCode(int model) { return 1000 + model; }
    // The same design index premoldName uses for tread p, as a 1-based code.
    static int premoldDesign(int p) { return 1 + (p - 1) % reg::designs; }

    // ------------------------------------------------------------------ tires and operations

    void writeEntriesAndTires()
    {
        auto e = table(QStringLiteral("OP_ENTPNEU"),
                       {"COD_ENTRADA", "NUMCOLETA", "COD_CLI", "COD_VENDEDOR", "COD_REPRE", "DATA", "DTENTRADA", "HORA",
                        "NUMNOTA", "CODNF_MAN", "QTDPNEU", "COD_USUARIO", "NOME_USUARIO"});
        for (const Entry &x : sim.entries) {
            const Customer &c = sim.customers[x.customer];
            const Operator &u = op(x.user);
            // The seconds of the entry time are the entry code mod 60.
            e.add({num(x.code), num(x.collection), text(customerCode(c.code)),
                   text(zeroCode(sim.salesmen[c.salesman].code)), text(zeroCode(sim.collectors[c.collector].code)),
                   date(x.at), date(x.at), time(x.at, x.code % 60), num(x.invoice), orNull(x.transportInvoice),
                   num(x.tires), num(u.id), text(u.name)});
            tick();
        }
        auto t = table(QStringLiteral("OP_CADPNEU"),
                       {"COD_PNEU",       "COD_ENTRADA",  "NUMCOLETA",   "NUMPNEU",     "REPROCESSO",
                        "OPERACAO",       "COD_PROCESSO", "COD_NUCLEO",  "COD_MEDIDA",  "COD_DESENHO",
                        "COD_FABRICANTE", "COD_MODELO",   "COD_PREMOLD", "PREVENTREGA", "NUMRECAPE",
                        "COD_OBS1",       "COD_OBS2",     "COD_OBS3",    "OBSPNEU",     "ORIG_REC",
                        "FLUXO_LIBERADO", "EXP_SAI",      "EXP_ENT",     "NO_NF",       "DTPRO_FIC"});
        int refusedLeft = 0;
        static const char *notes[] = {"Cliente solicita banda mais larga", "Pneu com reparo anterior na lateral",
                                      "Entregar junto com o lote da coleta", "Verificar talão antes da raspa"};
        for (const Tire &x : sim.tires) {
            const Entry &en = sim.entries[x.entry];
            // Each tire has its own generator seeded from the simulation seed and its code, so its
            // draws do not depend on the order of the tires. Every draw below is always made in
            // the same order, including drawn, to keep the EXP_ENT draw aligned.
            Rng r(mixSeed({sim.seed, 9, std::uint64_t(x.code)}));
            const QString obs = r.chance(0.08) ? QString::fromUtf8(notes[r.range(0, 3)]) : QString();
            // Refused tires that left already carry their outgoing invoice, except a part
            // that the invoice synchronisation has not completed yet: some with neither
            // number nor date, some with the number only. The second and third refused
            // tires that left are one of each, so that every plant holds both cases.
            const bool drawn = r.chance(0.7);
            bool invoiceKnown = false, dateKnown = false;
            if (x.refused && x.left) {
                const int k = refusedLeft++;
                // k counts the refused tires that left, in simulation order. k = 1 gets neither
                // the number nor the date, and k = 2 the number without the date. Any other k gets
                // both when the 70% draw succeeds, else neither.
                invoiceKnown = k == 2 || (k != 1 && drawn);
                dateKnown = invoiceKnown && k != 2;
            }
            // Size, design and maker become 1-based codes. The expected delivery is the entry day
            // plus 3 days for a repair and 7 otherwise. About 4% of tires get "N" in EXP_ENT.
            t.add({num(x.code),
                   num(en.code),
                   num(en.collection),
                   text(x.fireNumber),
                   num(x.pass),
                   num(x.lastOp),
                   num(x.process),
                   num(x.nucleus),
                   num(x.size + 1),
                   num(x.design + 1),
                   num(x.maker + 1),
                   num(modelCode(x.model)),
                   x.premold >= 0 ? num(x.premold + 1) : kNull,
                   QVariant(minuteDate(en.at).addDays(x.repair ? 3 : 7)),
                   num(x.retreads),
                   orNull(x.obs[0]),
                   orNull(x.obs[1]),
                   orNull(x.obs[2]),
                   obs.isEmpty() ? kNull : text(obs),
                   x.refused ? text(QStringLiteral("Exame inicial")) : kNull,
                   flag(x.flowOpen),
                   flag(x.left),
                   flag(!r.chance(0.04)),
                   invoiceKnown ? num(x.outInvoice) : kNull,
                   dateKnown ? date(x.billed) : kNull});
            tick();
        }
        auto h = table(QStringLiteral("HIST_LIB_FLUX"), {"COD_HIST", "COD_PNEU", "STATUS", "USUARIO", "DATA", "HORA"});
        int hist = 0;
        for (const FlowEvent &f : sim.flow) {
            // History keys count up from 1, and the seconds of the time are the key mod 60.
            h.add({num(++hist), num(sim.tires[f.tire].code), flag(f.released), text(op(f.user).login), date(f.at),
                   time(f.at, hist % 60)});
            tick();
        }
    }

    void writeCycles()
    {
        auto ini = table(QStringLiteral("OP_INIAUTO"),
                         {"COD_INI", "COD_AUTO", "COD_OPERACAO", "DATA", "HORA", "COD_USUARIO", "NOME_USUARIO"});
        auto end = table(QStringLiteral("OP_ENCAUTO_T"), {"COD_INI", "DATA", "HORA", "COD_USUARIO", "NOME_USUARIO"});
        std::vector<const Cycle *> ordered;
        // Only cycles with a key get records, written in ascending key order.
        for (const Cycle &c : sim.cycles)
            if (c.key)
                ordered.push_back(&c);
        std::sort(ordered.begin(), ordered.end(), [](const Cycle *a, const Cycle *b) { return a->key < b->key; });
        for (const Cycle *c : ordered) {
            const Operator &u = op(c->startUser);
            ini.add(
                {num(c->key), num(c->autoclave), num(310), date(c->start), time(c->start, 0), num(u.id), text(u.name)});
            // A cycle that started by sim.baseCut is judged at baseCut, a later one at finalCut.
            // Only a cycle that ended by its cut gets an end record; the others stay open.
            const Minute cut = c->start <= sim.baseCut ? sim.baseCut : sim.finalCut;
            const Minute ended = c->end;
            if (ended <= cut) {
                const Operator &v = op(c->endUser);
                end.add({num(c->key), date(ended), time(ended, 30), num(v.id), text(v.name)});
            }
            tick();
        }
    }

    void writeOperations()
    {
        const QStringList common = {"COD_PNEU",   "COD_OPERACAO", "DATA",        "HORA",
                                    "REPROCESSO", "COD_USUARIO",  "NOME_USUARIO"};
        auto with = [&](std::initializer_list<const char *> extra) {
            QStringList cols = common;
            for (const char *c : extra)
                cols << QString::fromLatin1(c);
            return cols;
        };
        std::map<int, std::unique_ptr<Inserter>> ins;
        // These inserters queue rowsPerStatement rows per statement and are listed in grouped, so
        // tick sends their queues before each commit.
        auto make = [&](int code, const char *tableName, const QStringList &cols) {
            ins[code] = std::make_unique<Inserter>(con.db(), QString::fromLatin1(tableName), cols, counts, con.epoch(),
                                                   rowsPerStatement);
            grouped.push_back(ins[code].get());
        };
        make(130, "OP_EXAMINI", with({"COD_SITPNEU"}));
        make(140, "OP_RECEXAMINI", with({"COD_RECUSA1", "COD_RECUSA2"}));
        make(150, "OP_RASPA", with({"COD_RASPA", "MAQRASPA", "PERIMETRO", "RAIO", "COD_PREMOLD"}));
        make(160, "OP_CANCINT", with({"QTD_CAN", "RETCINT"}));
        make(170, "OP_ESCARE", with({"COD_SITPNEU"}));
        make(180, "OP_PREPMANC", with({"QTD_MANC"}));
        make(190, "OP_APLIMANC",
             with({"COD_MANC1", "QTD_MANC1", "COD_MANC2", "QTD_MANC2", "COD_MANC3", "QTD_MANC3", "COD_MANC4",
                   "QTD_MANC4", "COD_MANC5", "QTD_MANC5"}));
        make(195, "OP_EMISETQ", with({"IMPRESSO"}));
        make(200, "OP_PREPBANDA", with({"COD_PREMOLD", "COD_LOTE1", "COD_LOTE2"}));
        for (auto [code, name] : {std::pair{220, "OP_EXAMINT1"}, {250, "OP_EXAMINT2"}, {280, "OP_EXAMINT3"}})
            make(code, name,
                 with({"COD_EXAM", "COD_SITPNEU", "COD_DEFEITO", "COD_DEFEITO2", "COD_DEFEITO3", "COD_DEFEITO4"}));
        make(350, "OP_EXAMFIM",
             with({"COD_EXAM", "COD_SITPNEU", "COD_DEFEITO", "COD_DEFEITO2", "COD_DEFEITO3", "COD_DEFEITO4",
                   "IMPRESSO"}));
        make(230, "OP_APLICOLA", with({"COD_FORNECEDMP", "NUMLOTE1", "NUMLOTE2"}));
        make(260, "OP_EXTRUS", with({"COD_FORNECEDMP", "NUMLOTE1", "NUMLOTE2"}));
        make(265, "OP_APLIC_LIG", with({"COD_LIGACAO", "LOTE1", "LOTE2"}));
        make(270, "OP_COBERTURA", with({"NUMROLETA", "COD_RASPA", "COD_LIGACAO", "LOTE1", "LOTE2"}));
        make(285, "OP_MONTAVULCA", with({"NUMENV", "NUMINER", "NUMSACO", "NUMPRO"}));
        make(290, "OP_VULCA", with({"COD_AUTO", "NUM_ORDEM", "INICIADO"}));
        make(320, "OP_ENCAUTCLA", with({"COD_AUTO"}));

        // The bonding and covering gums (accessories of type 5).
        std::vector<int> gums;
        for (const Accessory &a : sim.accessories)
            if (a.type == 5)
                gums.push_back(a.code);

        qint64 written = 0;
        // Events are written in the simulation's order, each to the table of its operation code.
        for (const OpEvent &e : sim.ops) {
            const Tire &t = sim.tires[e.tire];
            // The generator is seeded from the tire, operation and pass, so the same event always
            // gets the same operator, seconds and values.
            Rng r(mixSeed({sim.seed, 11, std::uint64_t(t.code), std::uint64_t(e.code), std::uint64_t(e.pass)}));
            const auto &who = sim.operatorsByOperation[e.code];
            const Operator &u = op(who.empty() ? 0 : who[r.range(0, int(who.size()) - 1)]);
            const int second = r.range(0, 59);
            Inserter &in = *ins.at(e.code);
            const QVariant c0 = num(t.code), c1 = num(e.code), c2 = date(e.at), c3 = time(e.at, second),
                           c4 = num(e.pass), c5 = num(u.id), c6 = text(u.name);
            switch (e.code) {
            case 130:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(e.verdict)});
                break;
            case 140:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(r.range(1, reg::damages)),
                        r.chance(0.3) ? num(r.range(1, reg::damages)) : kNull});
                break;
            case 150: {
                // The radius is the perimeter over 2π rounded to three decimals, e.g. 2800 gives
                // 445.634. The tread stays empty for a tire without one and in 3% of the other
                // buffings.
                const double perimeter = buffedPerimeter(sim, t, e.pass);
                const bool keepsTread = t.premold < 0 || r.chance(0.03);
                in.add({c0, c1, c2, c3, c4, c5, c6, num(e.key), num(e.ref), dec(perimeter),
                        dec(std::round(perimeter / (2 * M_PI) * 1000.0) / 1000.0),
                        keepsTread ? kNull : num(t.premold + 1)});
                break;
            }
            case 160:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(r.range(1, 4)), num(r.chance(0.3) ? 1 : 0)});
                break;
            case 170:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(e.verdict)});
                break;
            case 180:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(e.ref)});
                break;
            case 190: {
                QVariant v[10];
                // The first e.ref of the five patch slots get a patch item and a quantity of 1 or
                // 2; the rest stay NULL.
                for (int i = 0; i < 5; ++i) {
                    if (i < e.ref) {
                        v[2 * i] = text(patchItem(r.range(1, reg::patchItems)));
                        v[2 * i + 1] = num(r.range(1, 2));
                    }
                }
                in.add({c0, c1, c2, c3, c4, c5, c6, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
                break;
            }
            case 195:
                in.add({c0, c1, c2, c3, c4, c5, c6, flag(true)});
                break;
            case 200:
                in.add({c0, c1, c2, c3, c4, c5, c6, t.premold >= 0 ? num(t.premold + 1) : kNull, text(lot(r, e.at)),
                        r.chance(0.2) ? text(lot(r, e.at)) : kNull});
                break;
            case 220:
            case 250:
            case 280:
            case 350: {
                // A verdict of 2 or more gives a first defect. Each further defect is added with
                // probability 0.3, stopping at the first draw that fails.
                const bool defect = e.verdict >= 2;
                QVariant d[4];
                if (defect) {
                    d[0] = num(r.range(1, reg::defects));
                    for (int i = 1; i < 4 && r.chance(0.3); ++i)
                        d[i] = num(r.range(1, reg::defects));
                }
                if (e.code == 350)
                    in.add(
                        {c0, c1, c2, c3, c4, c5, c6, num(e.key), num(e.verdict), d[0], d[1], d[2], d[3], flag(true)});
                else
                    in.add({c0, c1, c2, c3, c4, c5, c6, num(e.key), num(e.verdict), d[0], d[1], d[2], d[3]});
                break;
            }
            case 230:
            case 260:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(r.range(1, reg::suppliers)), text(lot(r, e.at)),
                        r.chance(0.3) ? text(lot(r, e.at)) : kNull});
                break;
            case 265:
                // The bonding application always uses the first gum, so this case needs at least
                // one type-5 accessory.
                in.add({c0, c1, c2, c3, c4, c5, c6, num(gums[0]), text(lot(r, e.at)),
                        r.chance(0.2) ? text(lot(r, e.at)) : kNull});
                break;
            case 270:
                // The cover uses the second gum when there are two or more, otherwise the first; a
                // zero e.ref leaves the buffing reference NULL.
                in.add({c0, c1, c2, c3, c4, c5, c6, num(r.range(1, 3)), e.ref ? num(e.ref) : kNull,
                        num(gums[1 % gums.size()]), text(lot(r, e.at)), r.chance(0.2) ? text(lot(r, e.at)) : kNull});
                break;
            case 285: {
                const Mount &m = sim.mounts[e.ref];
                // A mounting slot holds an index into sim.accessories, negative when empty, and is
                // written as the accessory's code.
                auto code = [&](int idx) { return idx >= 0 ? num(sim.accessories[idx].code) : kNull; };
                in.add({c0, c1, c2, c3, c4, c5, c6, code(m.env), code(m.iner), code(m.saco), code(m.pro)});
                break;
            }
            case 290: {
                const Cycle &c = sim.cycles[e.ref];
                // NUM_ORDEM is the number of minutes from the cycle's start to this event, and
                // INICIADO the cycle's key.
                in.add({c0, c1, c2, c3, c4, c5, c6, num(c.autoclave), num(e.at - c.start), num(c.key)});
                break;
            }
            case 320:
                in.add({c0, c1, c2, c3, c4, c5, c6, num(sim.cycles[e.ref].autoclave)});
                break;
            default:
                // A code missing from the switch stops the whole load with a WriteError.
                fail(QStringLiteral("operation %1 has no table").arg(e.code));
            }
            tick();
            if (++written % 200000 == 0)
                note(QStringLiteral("  %1 operation rows").arg(written));
        }
        // Sends the last partial groups. Clearing grouped keeps later ticks away from these
        // inserters, which are destroyed when the method returns.
        for (Inserter *i : grouped)
            i->flush();
        grouped.clear();
    }

    void writeReworkAndStock()
    {
        auto rep = table(QStringLiteral("OP_OPERACOES_REP"),
                         {"COD_PNEU", "COD_EXAM", "OPER_ORIG", "OPER_REP", "REPROCESSO", "REALIZADA"});
        // The pass in which the examination ordered the rework, plus one.
        for (const ReworkOrder &o : sim.rework) {
            const Tire &t = sim.tires[o.tire];
            rep.add({num(t.code), num(o.examKey), num(o.origin), num(o.redo), num(o.pass + 1), flag(o.done)});
            tick();
        }
        // Stock write-offs of finished tires: the tread and the patches they consumed.
        auto mv = table(QStringLiteral("OP_MOVIMCF"),
                        {"COD_MOVIMCF", "COD_PNEU", "CODITEM_MOV", "QTD", "CUSTMEDIO", "DATA", "EFETUADO"});
        int key = 0;
        for (const Tire &t : sim.tires) {
            // Only tires that finished (finished not negative) and were not refused consume stock.
            if (t.finished < 0 || t.refused)
                continue;
            if (t.premold >= 0) {
                const double perimeter = buffedPerimeter(sim, t, t.pass);
                // The tread's kilograms are its weight per millimetre times the buffed perimeter,
                // cut down to cents, e.g. 0.0039 over 2805 mm is 10.9395, written as 10.93.
                // EFETUADO tells whether the tire has left.
                const double kg = std::floor(treadWeight(t.premold + 1) * perimeter * 100.0) / 100.0;
                mv.add({num(++key), num(t.code), text(treadItem(t.premold + 1)), dec(kg), dec(23.5), date(t.finished),
                        flag(t.left)});
                tick();
            }
            if (t.repair) {
                // A repair consumes one patch item chosen by the tire code mod reg::patchItems.
                mv.add({num(++key), num(t.code), text(patchItem(1 + int(t.code % reg::patchItems))), dec(1.0),
                        dec(19.0), date(t.finished), flag(t.left)});
                tick();
            }
        }
    }

    // Tread weight per millimetre of perimeter (kg/mm). Two treads weigh outside the
    // plant's limits (0.0030 to 0.0055).
    static double treadWeight(int p)
    {
        // (5p) mod 13 spreads the regular weights from 0.0030 to 0.00516, e.g. tread 1 gives
        // 0.0039. Treads 4 and 11 replace theirs with values above and below the limits.
        double weight = 0.0030 + 0.00018 * ((p * 5) % 13);
        if (p == 4)
            weight = 0.00612;
        if (p == 11)
            weight = 0.00255;
        return weight;
    }
};

void writeUserControl(const Simulation &sim, Connection &con, std::map<QString, qint64> &counts, int rowsPerTransaction)
{
    con.begin();
    // Users are written in the first transaction; only the log lines below count toward the commit
    // interval.
    Inserter users(con.db(), QStringLiteral("UCTABUSERS"), {"UCIDUSER", "UCUSERNAME", "UCLOGIN", "UCEMAIL"}, counts,
                   con.epoch());
    for (const Operator &o : sim.operators)
        users.add({num(o.id), text(o.name.left(30)), text(o.login),
                   text(QStringLiteral("%1@saomiguelpneus.com.br").arg(o.login))});
    Inserter log(con.db(), QStringLiteral("UCLOG"), {"IDUSER", "NIVEL", "APPLICATIONID", "MSG", "DATA"}, counts,
                 con.epoch());
    static const char *apps[reg::apps] = {"KAVIM", "KAVIMREL", "QELPRODUCAO"};
    qint64 n = 0;
    for (const LogLine &l : sim.log) {
        const Operator &o = sim.operators[l.user];
        const QDateTime at(minuteDate(l.at), minuteTime(l.at, l.second));
        // The log date is stored as text in yyyyMMddHHmmss form, and the application name comes
        // from the line's index into apps.
        log.add({num(o.id), num(o.level), text(QString::fromLatin1(apps[l.app])), text(l.message),
                 text(at.toString(QStringLiteral("yyyyMMddHHmmss")))});
        if (++n % rowsPerTransaction == 0) {
            con.commit();
            con.begin();
        }
    }
    con.commit();
}

} // namespace

PlantResult generatePlant(const PlantOptions &options)
{
    PlantResult result;
    QElapsedTimer clock;
    clock.start();
    auto note = [&](const QString &s) {
        // Each message starts with the seconds elapsed since generatePlant started, e.g. "[  12.3
        // s] writing registers".
        if (options.progress)
            options.progress(QStringLiteral("[%1 s] %2").arg(double(clock.elapsed()) / 1000.0, 6, 'f', 1).arg(s));
    };
    if (options.outDir.isEmpty()) {
        result.error = QStringLiteral("no output folder given");
        return result;
    }
    // Without a source folder, the scripts are looked up under the current directory.
    const QString source = options.sourceDir.isEmpty() ? QDir::currentPath() : options.sourceDir;
    const QStringList prodScripts = firebird::productionScripts(source);
    const QStringList ucScripts = firebird::userControlScripts(source);
    for (const QString &f : prodScripts + ucScripts)
        if (!QFileInfo::exists(f)) {
            result.error = QStringLiteral("DDL script not found: %1 (give the repository with --source)").arg(f);
            return result;
        }
    if (!QDir().mkpath(options.outDir)) {
        result.error = QStringLiteral("cannot create the folder %1").arg(options.outDir);
        return result;
    }
    const QString dir = QFileInfo(options.outDir).absoluteFilePath();
    result.productionDb = QDir(dir).filePath(QStringLiteral("PRODUCAO.FDB"));
    result.userControlDb = QDir(dir).filePath(QStringLiteral("QELZANDUUC.FDB"));

    // Existing databases are kept unless replaceExisting is set, so a repeated run never
    // overwrites them by mistake.
    for (const QString &db : {result.productionDb, result.userControlDb})
        if (QFileInfo::exists(db) && !options.replaceExisting) {
            result.error = QStringLiteral("%1 already exists; it is replaced only on request (--replace)").arg(db);
            return result;
        }

    // The simulation is anchored at today, so the same seed on another day gives other dates
    // unless options.today is set.
    const QDate today = options.today.isValid() ? options.today : QDate::currentDate();
    note(QStringLiteral("simulating the %1 plant (seed %2, today %3)")
             .arg(scaleName(options.scale))
             .arg(options.seed)
             .arg(today.toString(Qt::ISODate)));
    const Simulation sim = simulatePlant(options.scale, options.seed, today);

    // Each database is created empty, switched to asynchronous writes (the DDL's many
    // commits take seconds each with synchronous writes), then given its tables.
    QString err;
    for (const auto &[db, scripts] : {std::pair{result.productionDb, prodScripts}, {result.userControlDb, ucScripts}}) {
        note(QStringLiteral("creating %1").arg(db));
        // A failed creation skips the scripts; either failure stops before any row is written.
        err = firebird::createDatabase(db, {});
        if (err.isEmpty()) {
            setForcedWrites(db, false);
            err = firebird::runScripts(db, scripts);
        }
        if (!err.isEmpty()) {
            result.error = QStringLiteral("creating %1 failed: %2").arg(db, err);
            return result;
        }
    }
    try {
        {
            Connection con(result.productionDb);
            // Indexes are listed before being switched off, so only those active now are switched
            // on again at the end.
            const QStringList indexes = secondaryIndexes(con);
            setIndexes(con, indexes, false);
            con.begin();
            // Both intervals are raised to at least 1; a commit interval of 0 would otherwise
            // commit after every row.
            Writer w{sim,
                     con,
                     result.rowCounts,
                     note,
                     std::max(1, options.rowsPerTransaction),
                     std::max(1, options.rowsPerStatement)};
            note(QStringLiteral("writing registers"));
            // Registers come first, then the fixed samples, then the simulated entries, tires,
            // cycles and operations. The open-cycle samples need the finished list of waiting
            // tires, and rework and stock come last.
            w.writeCompany();
            w.writePeople();
            w.writeProducts();
            w.writeProductionRegisters();
            w.writeAccessorySamples();
            w.writeLabelSamples();
            w.writeChartSamples();
            w.writeInspectionSamples();
            note(QStringLiteral("writing %1 entries and %2 tires").arg(sim.entries.size()).arg(sim.tires.size()));
            w.writeEntriesAndTires();
            w.writeCycles();
            note(QStringLiteral("writing %1 operation rows").arg(sim.ops.size()));
            w.writeOperations();
            w.writeOpenCycleSamples();
            w.writeReworkAndStock();
            // Commits the rows written since the last tick. An exception before this point leaves
            // the uncommitted part to the Connection's rollback, while earlier commits stay in the
            // database.
            con.commit();
            note(QStringLiteral("activating %1 indexes").arg(indexes.size()));
            // Runs after the final commit, so each index is built once over all loaded rows.
            setIndexes(con, indexes, true);
        }
        {
            note(QStringLiteral("writing the users and their log"));
            // The production connection is already closed here; the user-control database gets its
            // own connection.
            Connection uc(result.userControlDb);
            writeUserControl(sim, uc, result.rowCounts, std::max(1, options.rowsPerTransaction));
        }
    } catch (const WriteError &e) {
        result.error = QString::fromStdString(e.what());
        return result;
    }
    result.tires = qint64(sim.tires.size());
    for (const OperationTable &t : operationTables())
        result.operationRows += result.rowCounts[QString::fromLatin1(t.table)];
    result.ok = true;
    result.seconds = double(clock.elapsed()) / 1000.0;
    return result;
}

} // namespace kavim::plantgen
