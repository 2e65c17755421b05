/*
 * Builds a Firebird database file, or extends one, by writing a generated isql script to a
 * temporary file and running the isql tool on it as a child process. createDatabase and runScripts
 * each write a header line (CREATE DATABASE or CONNECT) and then one INPUT and COMMIT pair for
 * each DDL script, so the scripts run in order and each one's work is committed before the next
 * starts. runIsql returns an empty string on success; otherwise it returns isql's merged output or
 * a local error text.
 */
#include "platform/firebird/FirebirdScript.h"

#include "platform/firebird/EmbeddedEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kavim::firebird {

QString isqlProgram()
{
    // An environment override wins over any PATH search, even when it names a program that does
    // not exist; an empty variable counts as unset.
    const QString fromEnv = qEnvironmentVariable("KAVIM_ISQL");
    if (!fromEnv.isEmpty())
        return fromEnv;
    for (const char *name : {"isql-fb", "isql"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

namespace {

// Doubles each single quote, so O'Brien becomes 'O''Brien'; a quote in a directory name then
// cannot end the literal early.
QString sqlLiteral(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString runIsql(const QString &script, const QString &charset = QStringLiteral("UTF8"))
{
    const QString isql = isqlProgram();
    if (isql.isEmpty())
        return QStringLiteral("isql-fb not found (install firebird3.0-utils)");
    // The XXXXXX becomes a unique suffix; `file` removes itself on return, which comes only after
    // isql has finished with it.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kavim-isql-XXXXXX.sql"));
    if (!file.open())
        return QStringLiteral("cannot write a temporary script: ") + file.errorString();
    file.write(script.toUtf8());
    // The bytes must reach the disk before isql, a separate process, opens the file by name.
    file.flush();

    // isql opens the file with the same engine mode as the programs that read it.
    useSharedEmbeddedEngine();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // SYSDBA is only a default: an ISC_USER already set by the caller is kept.
    if (!env.contains(QStringLiteral("ISC_USER")))
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    p.setProcessEnvironment(env);
    // Merged channels put isql's stderr messages into the text returned on failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), charset, QStringLiteral("-i"),
                   file.fileName()});
    // 600000 ms is ten minutes; a longer-running script is reported as a failure.
    if (!p.waitForFinished(600000))
        return QStringLiteral("isql did not finish: ") + p.errorString();
    const QString out = QString::fromUtf8(p.readAll()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return out.isEmpty() ? QStringLiteral("isql failed with exit code %1").arg(p.exitCode()) : out;
    return {};
}

// For a.sql and b.sql this yields an INPUT of each absolute path, each followed by COMMIT;
// absolute paths keep isql independent of the working directory.
QString inputLines(const QStringList &scripts)
{
    QString s;
    for (const QString &f : scripts)
        s += QStringLiteral("INPUT %1;\nCOMMIT;\n").arg(sqlLiteral(QFileInfo(f).absoluteFilePath()));
    return s;
}

} // namespace

QString createDatabase(const QString &databasePath, const QStringList &scripts, const QString &charset)
{
    // Checked up front so that a missing script fails before the old database file is deleted.
    for (const QString &f : scripts)
        if (!QFileInfo::exists(f))
            return QStringLiteral("script not found: ") + f;
    const QString abs = QFileInfo(databasePath).absoluteFilePath();
    // If removal fails, nothing is run and the old file stays.
    if (QFileInfo::exists(abs) && !QFile::remove(abs))
        return QStringLiteral("cannot replace ") + abs;
    QDir().mkpath(QFileInfo(abs).absolutePath());
    const QString script =
        QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE %1 PAGE_SIZE 16384 DEFAULT CHARACTER SET %2;\n")
            .arg(sqlLiteral(abs), charset) +
        inputLines(scripts);
    return runIsql(script, charset);
}

QString runScripts(const QString &databasePath, const QStringList &scripts)
{
    // No charset is given here, so the connection uses runIsql's default, UTF8.
    const QString script = QStringLiteral("CONNECT %1;\n").arg(sqlLiteral(QFileInfo(databasePath).absoluteFilePath())) +
                           inputLines(scripts);
    return runIsql(script);
}

QStringList productionScripts(const QString &sourceDir)
{
    return {sourceDir + QStringLiteral("/db/production.sql")};
}

QStringList userControlScripts(const QString &sourceDir)
{
    return {sourceDir + QStringLiteral("/db/usercontrol.sql")};
}

} // namespace kavim::firebird
