#include "platform/firebird/EmbeddedEngine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavim::firebird {

namespace {

// The files of the installed engine our folder takes over. The engine looks for the
// character-set module under $(root)/intl and refuses a link that leads out of the root,
// so the module is copied (about 1 MB, once per installed version).
struct Taken {
    QString from;
    QString to;
};

QList<Taken> copiedFiles(const QString &sys)
{
    QList<Taken> files;
    files.append({sys + QStringLiteral("/firebird.msg"), QStringLiteral("firebird.msg")});
    const QDir intl(sys + QStringLiteral("/intl"));
    for (const QString &name :
         intl.entryList({QStringLiteral("*fbintl.so"), QStringLiteral("fbintl.dll")}, QDir::Files))
        files.append({intl.filePath(name), QStringLiteral("intl/") + name});
    return files;
}

// Configuration files: ours first (the first value of a key wins), then the site's.
QList<QPair<QString, QByteArray>> configFiles(const QString &sys)
{
    QByteArray conf = "# Written by KavimRel. The embedded engine shares database files between processes\n"
                      "# (several reports open at once); the installed configuration follows.\n"
                      "ServerMode = SuperClassic\n";
    QList<QPair<QString, QByteArray>> files;
    for (const char *name : {"firebird.conf", "databases.conf", "plugins.conf"}) {
        const QFileInfo site(sys + QLatin1Char('/') + QLatin1String(name));
        QByteArray text = qstrcmp(name, "firebird.conf") == 0 ? conf : QByteArray();
        if (site.exists())
            text += "include " + QFile::encodeName(site.canonicalFilePath()) + '\n';
        if (!text.isEmpty())
            files.append({QLatin1String(name), text});
    }
    return files;
}

QString buildFolder(const QString &folder, const QList<Taken> &copies, const QList<QPair<QString, QByteArray>> &configs)
{
    QDir().mkpath(folder + QStringLiteral("/intl"));
    for (const auto &c : configs) {
        QFile f(folder + QLatin1Char('/') + c.first);
        if (!f.open(QIODevice::WriteOnly) || f.write(c.second) != c.second.size())
            return QStringLiteral("cannot write %1: %2").arg(f.fileName(), f.errorString());
    }
    for (const Taken &t : copies) {
        if (!QFile::copy(t.from, folder + QLatin1Char('/') + t.to))
            return QStringLiteral("cannot copy %1 into %2").arg(t.from, folder);
    }
    return {};
}

EngineSetup prepare()
{
    EngineSetup s;
    if (qEnvironmentVariableIsSet("FIREBIRD")) {
        s.siteOwn = true;
        s.root = qEnvironmentVariable("FIREBIRD");
        return s;
    }
    const QString sys = systemRoot();
    if (sys.isEmpty()) {
        s.error = QStringLiteral("the installed Firebird engine was not found (firebird.msg); "
                                 "set KAVIM_FIREBIRD_ROOT to its folder");
        return s;
    }
    const QList<Taken> copies = copiedFiles(sys);
    const auto configs = configFiles(sys);

    // The folder's name says what it holds: another engine version or configuration gets
    // a folder of its own, and an existing folder is complete (it is renamed into place).
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QFile::encodeName(sys));
    for (const auto &c : configs)
        hash.addData(c.second);
    for (const Taken &t : copies) {
        const QFileInfo info(t.from);
        hash.addData(QByteArray::number(info.size()) + ' ' +
                     QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' + t.to.toUtf8());
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty() || !QDir().mkpath(base))
        base = QDir::tempPath();
    const QString folder =
        QStringLiteral("%1/KavimRel/firebird-%2").arg(base, QString::fromLatin1(hash.result().toHex().left(16)));

    if (!QFileInfo::exists(folder + QStringLiteral("/firebird.conf"))) {
        const QString work = folder + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
        QDir(work).removeRecursively();
        s.error = buildFolder(work, copies, configs);
        // Another process may have put the same folder in place meanwhile: either is good.
        if (s.error.isEmpty() && !QDir().rename(work, folder) &&
            !QFileInfo::exists(folder + QStringLiteral("/firebird.conf")))
            s.error = QStringLiteral("cannot create %1").arg(folder);
        QDir(work).removeRecursively();
        if (!s.error.isEmpty())
            return s;
    }
    s.root = folder;
    qputenv("FIREBIRD", QFile::encodeName(folder));
    return s;
}

} // namespace

QString systemRoot()
{
    QStringList candidates;
    if (qEnvironmentVariableIsSet("KAVIM_FIREBIRD_ROOT"))
        candidates << qEnvironmentVariable("KAVIM_FIREBIRD_ROOT");
#ifdef KAVIM_FIREBIRD_SYSTEM_ROOT
    candidates << QStringLiteral(KAVIM_FIREBIRD_SYSTEM_ROOT);
#endif
    for (const QString &c : candidates)
        if (!c.isEmpty() && QFileInfo::exists(c + QStringLiteral("/firebird.msg")))
            return QFileInfo(c).canonicalFilePath();
    return {};
}

const EngineSetup &useSharedEmbeddedEngine()
{
    static const EngineSetup setup = prepare();
    return setup;
}

} // namespace kavim::firebird
