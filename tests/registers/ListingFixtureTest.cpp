// The ten master-data listings prepare the same reports as when the fixtures were saved: each
// case runs the real program in batch mode on the tiny sample plant (fixed seed and day),
// writes the prepared report ("fp"), and compares every item's kind, position, size and text
// with tests/registers/fixtures/. A run that ends without a report is compared by its exit
// status and messages.
//
// The fixtures were captured before the listing windows moved onto the report-window kit; a
// difference means a window's SQL, filters, variables or template changed what it prints.
// After an intended change (a template, the sample plant), rewrite them with
//     KAVIM_UPDATE_FIXTURES=1 ctest -R ListingFixtures
// and review the diff.

#include "RegisterPlant.h"
#include "TestSupport.h"

#include "platform/report/Prepared.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The day the plant is generated for; the cases give their dates explicitly, so the
// fixtures do not depend on the day the test runs (only the printed "Data:" does, which
// the dump replaces).
const QDate kPlantDay(2026, 3, 15);

kavim::test::RegisterPlant &fixturePlant()
{
    return kavim::test::registerPlant(11, kPlantDay);
}

QString fmt(float v)
{
    return QString::number(double(v), 'f', 1);
}

// Items in page order with kind, geometry and text; today's date replaced by a marker.
QString dumpPrepared(const kavim::report::PreparedReport &p)
{
    static const char *kinds[] = {"text", "rect", "roundrect", "ellipse", "line", "picture", "barcode", "chart"};
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    QStringList out;
    for (int i = 0; i < p.pageCount(); ++i) {
        const auto &page = p.pages[size_t(i)];
        out << QStringLiteral("page %1 %2x%3").arg(i + 1).arg(fmt(page.width), fmt(page.height));
        for (const auto &it : page.items) {
            QString line = QStringLiteral("  %1 %2 %3 %4 %5")
                               .arg(QLatin1String(kinds[int(it.kind)]), fmt(it.x), fmt(it.y), fmt(it.w), fmt(it.h));
            if (it.kind == kavim::report::PKind::Text || it.kind == kavim::report::PKind::Barcode) {
                QString t = p.text(it).toString();
                t.replace(today, QStringLiteral("<hoje>"));
                t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
                line += QStringLiteral(" \"%1\"").arg(t);
            }
            out << line;
        }
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

struct Case {
    const char *name; // fixture file name
    int number;
    QList<QPair<QString, QString>> sets;
};

QString runCase(const Case &c)
{
    const QDir home(fixturePlant().dir.path());
    const QString out = home.filePath(QStringLiteral("%1.fp").arg(QLatin1String(c.name)));
    QFile::remove(out);
    QStringList args{QString::number(c.number), QStringLiteral("--home"), home.path()};
    QString header = QStringLiteral("# report %1").arg(c.number);
    for (const auto &s : c.sets) {
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
        header += QStringLiteral(" %1=%2").arg(s.first, s.second);
    }
    args << QStringLiteral("--export") << QStringLiteral("fp:") + out;
    // KAVIM_FIXTURE_PROGRAM: another build of the program (the fixtures were captured with the
    // program as it was before the redesign).
    QString program = qEnvironmentVariable("KAVIM_FIXTURE_PROGRAM");
    if (program.isEmpty())
        program = kavim::test::binaryDir() + QStringLiteral("/src/KavimRel");
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        p.kill();
    const int exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QString dump = header + QStringLiteral("\nexit %1\n").arg(exit);
    if (exit != 0) {
        // The messages of a run without a report (font warnings are the machine's, not the window's).
        for (const QString &l : QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty() && !l.startsWith(QStringLiteral("Aviso:")))
                dump += QStringLiteral("stderr %1\n").arg(l.trimmed());
        return dump;
    }
    kavim::report::PreparedReport prepared;
    QString error;
    if (!prepared.load(out, &error))
        return dump + QStringLiteral("load failed: %1\n").arg(error);
    return dump + dumpPrepared(prepared);
}

} // namespace

TEST(ListingFixtures, PreparedReportsMatchTheSavedFixtures)
{
    ASSERT_TRUE(fixturePlant().error.isEmpty()) << fixturePlant().error.toStdString();
    const Case cases[] = {
        {"r17_all", 17, {}},
        {"r17_range", 17, {{"edtini", "1"}, {"edtfim", "2"}}},
        {"r18_all", 18, {}},
        {"r18_range", 18, {{"edtini", "2"}, {"edtfim", "3"}}},
        {"r19_all", 19, {}},
        {"r19_second_only", 19, {{"edtborini", "1"}, {"edtbofim", "2"}}},
        {"r19_both", 19, {{"edtcodseinf", "1"}, {"edtcodsefim", "3"}, {"edtborini", "1"}, {"edtbofim", "2"}}},
        {"r20_month", 20, {{"edtDataIni", "01/03/2026"}, {"edtDataFim", "31/03/2026"}}},
        {"r20_customers",
         20,
         {{"edtDataIni", "01/01/2026"}, {"edtDataFim", "31/03/2026"}, {"edtCliIni", "1"}, {"edtCliFim", "3"}}},
        {"r20_empty", 20, {{"edtDataIni", "01/01/2001"}, {"edtDataFim", "31/01/2001"}}},
        {"r22_all", 22, {}},
        {"r22_second_only", 22, {{"edtfabini", "1"}, {"edtfabfim", "2"}}},
        {"r23_all", 23, {}},
        {"r24_all", 24, {}},
        {"r24_design", 24, {{"edtdesini", "1"}, {"edtdesfim", "2"}}},
        {"r26_all", 26, {}},
        {"r26_range", 26, {{"edtini", "2"}, {"edtFim", "3"}}},
        {"r30_all", 30, {}},
        {"r30_type", 30, {{"edtTPini", "1"}, {"edtTPfim", "1"}}},
        {"r48_all", 48, {}},
        {"r48_flow", 48, {{"edtFluxIni", "1"}, {"edtFluxFim", "1"}}},
        {"r48_empty", 48, {{"edtFluxIni", "2"}, {"edtFluxFim", "2"}, {"edtOpRIni", "250"}, {"edtOpRFim", "250"}}},
    };
    const QDir fixtures(kavim::test::sourceDir() + QStringLiteral("/tests/registers/fixtures"));
    const bool update = qEnvironmentVariableIntValue("KAVIM_UPDATE_FIXTURES") == 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = runCase(c);
        const QString path = fixtures.filePath(QLatin1String(c.name) + QStringLiteral(".txt"));
        if (update) {
            QDir().mkpath(fixtures.path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
            f.write(got.toUtf8());
            continue;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "missing fixture " << path.toStdString();
        const QStringList want = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        const QStringList have = got.split(QLatin1Char('\n'));
        // The first differing line says where the report changed.
        for (int i = 0; i < std::max(want.size(), have.size()); ++i) {
            if (want.value(i) != have.value(i)) {
                ADD_FAILURE() << c.name << " line " << i + 1 << "\n  fixture: " << want.value(i).toStdString()
                              << "\n  now:     " << have.value(i).toStdString();
                break;
            }
        }
    }
}
