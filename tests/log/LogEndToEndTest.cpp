// The system log window end to end: the real program in batch mode on a copy of the tiny plant.
// The log report's rows and groups against plain queries of the user-control database; the export
// of access counts into QELLOGREL.DBF read back with our dBase reader and with LibreOffice; the old
// table left byte for byte when the user answers no and when the export fails (a disk that is full,
// a place where the new table cannot be created).

#include "TiresPlant.h"

#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <map>

using namespace kavim::test;
using namespace kavim::test::tires;

namespace {

struct LogRun {
    int exit = -1;
    QString err;
    std::vector<QStringList> rows; // the CSV export's non-empty cells
};

// KavimRel 13 with `args` (--set, --click, --answer ...) and, when `csv` is given, its export.
LogRun run13(const PlantFolder &plant, const QStringList &args, const QString &csv = QString(),
             const QString &today = QString())
{
    LogRun r;
    QStringList all{QStringLiteral("13"), QStringLiteral("--home"), plant.dir};
    all << args;
    if (!csv.isEmpty()) {
        QFile::remove(csv);
        all << QStringLiteral("--export") << QStringLiteral("csv:") + csv;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!today.isEmpty())
        env.insert(QStringLiteral("KAVIM_TODAY"), today);
    p.setProcessEnvironment(env);
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), all);
    if (!p.waitForFinished(240000))
        p.kill();
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (!csv.isEmpty())
        for (const QStringList &row : readExportedCsv(csv)) {
            QStringList cells;
            for (const QString &c : row)
                if (!c.trimmed().isEmpty())
                    cells << c.trimmed();
            if (!cells.isEmpty())
                r.rows.push_back(cells);
        }
    return r;
}

std::vector<QStringList> userControl(const PlantFolder &plant, const QString &sql)
{
    std::vector<QStringList> out;
    DbConnection con(plant.dir + QStringLiteral("/QELZANDUUC.FDB"));
    if (!con.isOpen()) {
        ADD_FAILURE() << con.errorText().toStdString();
        return out;
    }
    QSqlQuery q(con.db());
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString();
        return out;
    }
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString().trimmed();
        out.push_back(row);
    }
    return out;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The export table's records: message → count.
std::map<QString, qlonglong> exported(const QString &path, QString *company = nullptr)
{
    std::map<QString, qlonglong> out;
    auto t = kavim::dbf::DbfTable::open(path);
    EXPECT_EQ(t->fields().size(), 4u);
    kavim::dbf::DbfScanner s(*t);
    while (s.next()) {
        out[t->value(s.record(), 2).toString().trimmed()] = t->value(s.record(), 3).toLongLong();
        EXPECT_EQ(t->value(s.record(), 1).toString().trimmed(), QStringLiteral("KAVIM"));
        if (company)
            *company = t->value(s.record(), 0).toString().trimmed();
    }
    return out;
}

// What the export must hold: a plain count per message about reports, accents and case aside.
std::map<QString, qlonglong> expectedCounts(const PlantFolder &plant, const QString &where = QString())
{
    std::map<QString, qlonglong> out;
    for (const QStringList &r : userControl(
             plant, QStringLiteral("select u.msg, count(*) from uclog u join uctabusers uc on uc.uciduser = u.iduser "
                                   "where (lower(u.msg) like '%relatório%' or lower(u.msg) like '%relatorio%') %1 "
                                   "group by u.msg")
                        .arg(where)))
        out[r[0]] = r[1].toLongLong();
    return out;
}

class LogEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new ScratchDir;
        QString error;
        plant = new PlantFolder(copyOfTinyPlant(*scratch, &error));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete plant;
        delete scratch;
    }
    void SetUp() override { QFile::remove(table()); }
    static QString table() { return plant->dir + QStringLiteral("/QELLOGREL.DBF"); }
    static ScratchDir *scratch;
    static PlantFolder *plant;
};
ScratchDir *LogEndToEnd::scratch = nullptr;
PlantFolder *LogEndToEnd::plant = nullptr;

TEST_F(LogEndToEnd, LogReportRowsAndGroupsFollowThePeriodUsersAndLogin)
{
    static const QRegularExpression time(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}$"));
    const auto login = userControl(*plant, QStringLiteral("select first 1 uc.uclogin, uc.uciduser from uctabusers uc "
                                                          "join uclog u on u.iduser = uc.uciduser group by 1, 2 "
                                                          "order by count(*) desc"));
    ASSERT_FALSE(login.empty());
    const QString csv = scratch->file(QStringLiteral("log.csv"));
    struct Case {
        const char *what;
        QStringList args;
        QString where; // the same rows in plain SQL
        QString today = {};
    };
    const std::vector<Case> cases = {
        {"the whole year 2025, both days whole",
         {"--set", "edtdateini=01/01/2025", "--set", "edtdatefim=31/12/2025"},
         "substring(u.data from 1 for 8) between '20250101' and '20251231'"},
        {"one user by id",
         {"--set", "edtdateini=01/01/2020", "--set", "edtdatefim=31/12/2030", "--set", "edtuserini=" + login[0][1]},
         "u.iduser = " + login[0][1]},
        {"one login",
         {"--set", "edtdateini=01/01/2020", "--set", "edtdatefim=31/12/2030", "--set", "edt_logar=" + login[0][0]},
         "uc.uclogin = '" + login[0][0] + "'"},
        {"the default period: today and tomorrow",
         {},
         "substring(u.data from 1 for 8) between '20250305' and '20250306'",
         "2025-03-05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = userControl(
            *plant, QStringLiteral("select count(*), count(distinct u.iduser) from uclog u join uctabusers uc on "
                                   "uc.uciduser = u.iduser where ") +
                        c.where);
        const LogRun r = run13(*plant, c.args, csv, c.today);
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        int lines = 0, users = 0;
        for (const QStringList &row : r.rows) {
            lines += time.match(row[0]).hasMatch() ? 1 : 0;
            users += row[0].startsWith(QString::fromUtf8("Código Usuário:")) ? 1 : 0;
        }
        EXPECT_EQ(QString::number(lines), expected[0][0]);
        EXPECT_EQ(QString::number(users), expected[0][1]);
    }
    // A login typed by hand that no user has: the window's warning, no report.
    const LogRun none = run13(*plant, {"--set", "edt_logar=ninguem"}, csv);
    EXPECT_EQ(none.exit, 3);
    EXPECT_TRUE(none.err.contains(QLatin1String("Warning: Nenhum Arquivo Encontrado"))) << none.err.toStdString();
}

TEST_F(LogEndToEnd, ExportCountsReportMessagesAndReadsBackInLibreOffice)
{
    const QString csv = scratch->file(QStringLiteral("export.csv"));
    const LogRun r = run13(*plant, {"--click", "btnExp", "--answer", "yes"}, csv);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Imprimir Log: Log exportado com sucesso! Deseja imprimi-lo?")));
    EXPECT_FALSE(r.err.contains(QStringLiteral("Já existe"))) << "no table before: no question";
    QString company;
    const auto counts = exported(table(), &company);
    EXPECT_EQ(counts, expectedCounts(*plant));
    EXPECT_TRUE(counts.count(QStringLiteral("RELATÓRIO DE OPERAÇÕES DIÁRIAS DOS OPERADORES")) &&
                counts.count(QStringLiteral("relatorio de pneus recusados p/ nf de saida")))
        << "accents and letter case";
    EXPECT_FALSE(counts.count(QStringLiteral("Acessou o sistema")));
    EXPECT_FALSE(company.isEmpty());
    // The printout offered afterwards lists the table.
    int printed = 0;
    for (const QStringList &row : r.rows)
        printed += counts.count(row[0]) ? 1 : 0;
    EXPECT_EQ(size_t(printed), counts.size());

    // LibreOffice opens the table with the same records.
    const QString lo = libreOfficeProgram();
    KAVIM_REQUIRE_TOOL(!lo.isEmpty(), "LibreOffice (libreoffice-calc)");
    QString why;
    const QString out = scratch->file(QStringLiteral("lo"));
    QDir().mkpath(out);
    ASSERT_TRUE(libreOfficeConvert(scratch->file(QStringLiteral("profile")), {table()},
                                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), out,
                                   QStringLiteral("dBase"), &why))
        << why.toStdString();
    QFile f(out + QStringLiteral("/QELLOGREL.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<QString, qlonglong> viaLibreOffice;
    const auto rows = parseCsv(QString::fromUtf8(f.readAll()), u',');
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].size() >= 4)
            viaLibreOffice[rows[i][2].trimmed()] = rows[i][3].trimmed().toLongLong();
    EXPECT_EQ(viaLibreOffice, counts);
}

TEST_F(LogEndToEnd, TheOldTableStaysByteForByteUnlessTheNewOneIsComplete)
{
    ASSERT_EQ(run13(*plant, {"--click", "btnExp", "--answer", "yes"}, scratch->file(QStringLiteral("a.csv"))).exit, 0);
    // The old table: one user's counts only, so that a replacement would show.
    const auto users = userControl(*plant, QStringLiteral("select min(uciduser) from uctabusers"));
    ASSERT_EQ(run13(*plant, {"--set", "edtuserini=" + users[0][0], "--click", "btnExp", "--answer", "no"}).exit, 0);
    const QByteArray old = bytesOf(table());
    ASSERT_FALSE(old.isEmpty());
    const QString temp = table() + QStringLiteral(".tmp");
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QStringList args;
        int exit;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"the user answers no", [] {}, {"--click", "btnExp", "--answer", "no"}, 0, nullptr},
        // a full disk: the new table's first bytes cannot be written
        {"the disk is full",
         [&] { QFile::link(QStringLiteral("/dev/full"), temp); },
         {"--click", "btnExp", "--answer", "yes"},
         3,
         "Erro ao criar a tabela QELLOGREL.DBF!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const LogRun r = run13(*plant, c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        if (c.message) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        }
        EXPECT_EQ(bytesOf(table()), old);
        QFile::remove(temp);
        QDir(temp).removeRecursively();
    }
    // The log cannot be read once the new table is begun (its table is gone in this copy): the
    // error's text in the simple message box, the old table as it was, no new table left behind.
    {
        ScratchDir other;
        QString error;
        const PlantFolder broken = copyOfTinyPlant(other, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(QFile::copy(table(), broken.dir + QStringLiteral("/QELLOGREL.DBF")));
        {
            DbConnection con(broken.dir + QStringLiteral("/QELZANDUUC.FDB"));
            QSqlQuery q(con.db());
            ASSERT_TRUE(q.exec(QStringLiteral("drop table UCLOG")));
        }
        const LogRun r = run13(broken, {"--click", "btnExp", "--answer", "yes"});
        EXPECT_EQ(r.exit, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Ocorreu o seguinte erro ao tentar expoertar o log: ")))
            << r.err.toStdString();
        EXPECT_EQ(bytesOf(broken.dir + QStringLiteral("/QELLOGREL.DBF")), old);
        EXPECT_FALSE(QFileInfo::exists(broken.dir + QStringLiteral("/QELLOGREL.DBF.tmp")));
    }
    // Answered yes with nothing in the way: the table is replaced by the full counts.
    ASSERT_EQ(run13(*plant, {"--click", "btnExp", "--answer", "yes"}, scratch->file(QStringLiteral("b.csv"))).exit, 0);
    EXPECT_EQ(exported(table()), expectedCounts(*plant));
    EXPECT_FALSE(QFileInfo::exists(temp));
}

} // namespace
