/*
 * Locates the repository and build folders through environment variables with configured
 * fallbacks, and gives the tests their shared tools: a timer that answers modal dialogs, scratch
 * folders, Firebird database files, named QIBASE connections, a CSV parser, and runners for
 * LibreOffice and the KavimRel batch program. Each database is built once per set of scripts into
 * a template under the build folder, and every caller then gets a fresh copy of it. runBatchToCsv
 * runs the program, then reads its export through readExportedCsv, which decodes Windows-1252 and
 * hands the text to parseCsv. Failures go through ADD_FAILURE with an empty result, so the test
 * goes on and fails at its next check.
 */
#include "TestSupport.h"

#include "platform/dbf/CodePage.h"

#include "platform/firebird/FirebirdScript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QStandardPaths>
#include <QUrl>
#include <QProcess>

namespace kavim::test {

QString sourceDir()
{
    const QString env = qEnvironmentVariable("KAVIM_SOURCE_DIR");
    // A variable that is set but empty counts as unset and falls back to the configured folder.
    return env.isEmpty() ? QStringLiteral(KAVIM_DEFAULT_SOURCE_DIR) : env;
}

QString binaryDir()
{
    const QString env = qEnvironmentVariable("KAVIM_BINARY_DIR");
    return env.isEmpty() ? QStringLiteral(KAVIM_DEFAULT_BINARY_DIR) : env;
}

bool inCi()
{
    // The comparison ignores case, so "TRUE" counts, but "1" or "yes" does not.
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

WhenModal::WhenModal(std::function<void(QWidget *)> act)
    : m_timer(std::make_unique<QTimer>()), m_ran(std::make_shared<bool>(false))
{
    m_timer->setInterval(10);
    QTimer *timer = m_timer.get();
    // The lambda keeps its own copy of the shared flag, and the timer is owned by the guard, so
    // the connection ends when the guard is destroyed.
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), ran = m_ran] {
        QWidget *w = QApplication::activeModalWidget();
        // A modal widget that is not shown yet is skipped, and the next tick tries again.
        if (!w || !w->isVisible())
            return;
        // The timer stops before act runs, so if act spins an event loop, the timer cannot fire
        // again and answer the same dialog twice.
        timer->stop();
        act(w);
        *ran = true;
    });
    // Ticks arrive only while an event loop runs, such as the dialog's own exec loop.
    m_timer->start();
}

WhenModal::~WhenModal()
{
    // The check runs before the member timer is destroyed, which is what ends the search.
    if (!*m_ran)
        ADD_FAILURE() << "the awaited dialog never opened: its answer was not given";
}

// QTemporaryDir replaces XXXXXX with random characters and deletes the folder when the object goes
// away.
ScratchDir::ScratchDir() : m_dir(QDir::tempPath() + QStringLiteral("/kavim-test-XXXXXX"))
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "cannot create a scratch folder";
}

namespace {

// One template database per script content, shared by every test process of the build
// (CTest runs each case in a process of its own): kept under the build folder, keyed by a
// hash of the scripts' bytes, created beside its final name and renamed into place, so
// parallel processes never see half a file. Each caller gets its own copy.
QString cachedDatabase(const QString &folder, const QString &fileName, const QStringList &scripts)
{
    // This per-process map spares repeated existence checks and builds, but the scripts are still
    // hashed on every call.
    static QHash<QString, QString> cache;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &script : scripts) {
        QFile f(script);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "script not found: " << script.toStdString();
            return {};
        }
        // The path goes into the hash along with the bytes, so the same content under another
        // name, or the same scripts in another order, gives a different template.
        hash.addData(script.toUtf8());
        hash.addData(f.readAll());
    }
    const QString key = QString::fromLatin1(hash.result().toHex());
    QString templ = cache.value(key);
    if (templ.isEmpty()) {
        const QString cacheDir = binaryDir() + QStringLiteral("/test-dbcache");
        QDir().mkpath(cacheDir);
        templ = cacheDir + QLatin1Char('/') + key + QStringLiteral(".fdb");
        if (!QFileInfo::exists(templ)) {
            // The process id in the temporary name keeps two processes that build the same
            // template from writing the same file.
            const QString building = templ + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
            const QString err = firebird::createDatabase(building, scripts);
            if (!err.isEmpty()) {
                QFile::remove(building);
                ADD_FAILURE() << "creating " << fileName.toStdString() << " failed:\n" << err.toStdString();
                return {};
            }
            // std::rename is used here because QFile::rename refuses an existing destination. If
            // the rename fails, another process may already have stored the same template, and
            // that template is then used.
            if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(templ).constData()) != 0) {
                QFile::remove(building);
                if (!QFileInfo::exists(templ)) {
                    ADD_FAILURE() << "cannot store the database template " << templ.toStdString();
                    return {};
                }
            }
        }
        cache.insert(key, templ);
    }
    const QString target = QDir(folder).filePath(fileName);
    // QFile::copy does not overwrite an existing file, so any database left from an earlier call
    // is removed first.
    QFile::remove(target);
    if (!QFile::copy(templ, target)) {
        ADD_FAILURE() << "cannot copy the database to " << target.toStdString();
        return {};
    }
    // Owner and group get read and write access, whatever permissions the template file carried.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return target;
}

} // namespace

QString createProductionDb(const QString &folder, const QStringList &extraScripts)
{
    // The extra scripts run after the schema scripts, and their bytes enter the cache key.
    return cachedDatabase(folder, QStringLiteral("PRODUCAO.FDB"),
                          firebird::productionScripts(sourceDir()) + extraScripts);
}

QString createProductionDbWithRows(const QString &folder, const QByteArray &rows)
{
    // The file name is fixed, so a later call in the same folder overwrites it. A different `rows`
    // changes the hash and so selects another template.
    const QString path = QDir(folder).filePath(QStringLiteral("linhas.sql"));
    QFile f(path);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly) || f.write(rows) != rows.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << f.errorString().toStdString();
        return {};
    }
    // Closing flushes the bytes before cachedDatabase reads and hashes the file.
    f.close();
    return createProductionDb(folder, {path});
}

QString createUserControlDb(const QString &folder, const QStringList &extraScripts)
{
    return cachedDatabase(folder, QStringLiteral("QELZANDUUC.FDB"),
                          firebird::userControlScripts(sourceDir()) + extraScripts);
}

DbConnection::DbConnection(const QString &databasePath)
{
    static QAtomicInt counter;
    // fetchAndAddRelaxed returns the value from before the increment, so the first connection is
    // kavim-test-0, and names stay unique across threads.
    m_name = QStringLiteral("kavim-test-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    db.setDatabaseName(databasePath);
    db.setUserName(QStringLiteral("SYSDBA"));
    // A connection that fails to open stays registered. Its message is kept for errorText, and the
    // destructor still removes the connection.
    if (!db.open())
        m_error = db.lastError().text();
}

DbConnection::~DbConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::db() const
{
    // Passing false stops a closed connection from being reopened just by asking for it.
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return db().isOpen();
}

std::vector<QStringList> parseCsv(const QString &text, QChar separator)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    // `any` marks that the current line has content even when its last cell is empty. It is what
    // lets the final line count without a line break after it.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, "" becomes one quote character, and a separator, CR or LF is kept as
            // text.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == separator) {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else if (c != u'\r') {
            cell += c;
            any = true;
        }
    }
    // Trailing text after the last LF becomes a final row. A text that ends in LF adds nothing
    // more, and empty text gives no rows. For example, `a;"b""c"` then LF then `;` gives the rows
    // [a, b"c] and [, ].
    if (any || !row.isEmpty()) {
        row << cell;
        rows.push_back(row);
    }
    return rows;
}

QString libreOfficeProgram()
{
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

bool libreOfficeConvert(const QString &profile, const QStringList &files, const QString &to, const QString &outDir,
                        const QString &inFilter, QString *why)
{
    // UserInstallation takes a file URL. A separate profile keeps this run apart from any other
    // LibreOffice profile.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir") << outDir << files;
    QProcess proc;
    proc.start(libreOfficeProgram(), args);
    // The timeout is 240 s. After it, the process is killed and `why` says so.
    if (!proc.waitForFinished(240000)) {
        proc.kill();
        *why = QStringLiteral("LibreOffice did not finish");
        return false;
    }
    *why = QString::fromUtf8(proc.readAllStandardOutput() + proc.readAllStandardError());
    return proc.exitCode() == 0;
}

BatchRun runBatchToCsv(const QStringList &arguments, const QString &home, const QList<QPair<QString, QString>> &sets,
                       const QString &csvPath, int timeoutMs, const QStringList &steps)
{
    BatchRun r;
    // The old CSV is removed so that a run which exports nothing yields no rows instead of stale
    // ones.
    QFile::remove(csvPath);
    QStringList args = arguments;
    args << QStringLiteral("--home") << home;
    for (const auto &s : sets)
        args << QStringLiteral("--set") << s.first + QLatin1Char('=') + s.second;
    args << steps << QStringLiteral("--export") << QStringLiteral("csv:") + csvPath;
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/src/KavimRel"), args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    // A process killed after the timeout, or one that crashed, ends with CrashExit and so reports
    // -1.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    // Cells are trimmed and blank ones dropped, so columns lose their positions. For example, [" A
    // ", "", "1"] becomes [A, 1], and a row of blanks vanishes.
    for (const QStringList &line : readExportedCsv(csvPath)) {
        QStringList cells;
        for (const QString &c : line)
            if (!c.trimmed().isEmpty())
                cells << c.trimmed();
        if (!cells.isEmpty())
            r.rows.push_back(cells);
    }
    return r;
}

std::vector<QStringList> readExportedCsv(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file yields no rows, the same as an empty export.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return parseCsv(dbf::CodePage::byName(u"cp1252")->decode(bytes.constData(), size_t(bytes.size())), u';');
}

} // namespace kavim::test
