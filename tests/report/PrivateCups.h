#pragma once
// A CUPS scheduler of the test's own for the printing tests (raw dot-matrix jobs, PDF jobs).

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace kavim::test {

// A CUPS scheduler of the test's own, on a socket in a temporary folder, with raw queues whose
// backend copies each job into a file ("matricial" from the start, more with addQueue). Needs
// cupsd (as root the scheduler runs its backends as lp, hence the open folder; as another user,
// as that user). CUPS's own file: device writes nothing for a raw queue, hence the backend.
class PrivateCups {
public:
    bool start(QString *why)
    {
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"),
                                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (cupsd.isEmpty() || lpadmin.isEmpty())
            return fail(why, QStringLiteral("cupsd or lpadmin not installed"));
        const QString root = m_dir.path();
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        for (const char *d : {"spool", "spool/tmp", "cache", "state", "log", "etc", "etc/ppd", "bin/backend"})
            QDir(root).mkpath(QString::fromLatin1(d));
        for (const char *d : {"filter", "daemon", "cgi-bin", "notifier", "monitor"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(d),
                        root + QStringLiteral("/bin/") + QLatin1String(d));
        write(QStringLiteral("bin/backend/capture"),
              QStringLiteral(
                  "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Captura\"'; exit 0; fi\n"
                  "cat \"${6:--}\" >> \"${DEVICE_URI#capture:}\"\n"));
        QFile::setPermissions(root + QStringLiteral("/bin/backend/capture"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther);
        m_socket = root + QStringLiteral("/cups.sock");
        write(QStringLiteral("etc/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                  .arg(m_socket));
        write(QStringLiteral("etc/cups-files.conf"),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nServerBin %1/bin\nErrorLog %1/log/error_log\nAccessLog "
                             "%1/log/access_log\nPageLog %1/log/page_log\n")
                  .arg(root));
        m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/etc/cupsd.conf"),
                              QStringLiteral("-s"), root + QStringLiteral("/etc/cups-files.conf")});
        if (!m_cupsd.waitForStarted(5000))
            return fail(why, QStringLiteral("cupsd did not start"));
        for (int i = 0; i < 100 && !QFile::exists(m_socket); ++i)
            QThread::msleep(50);
        qputenv("CUPS_SERVER", m_socket.toUtf8());
        cupsSetServer(m_socket.toUtf8().constData());
        m_lpadmin = lpadmin;
        m_output = root + QStringLiteral("/out.prn");
        return addQueue(QStringLiteral("matricial"), m_output, why);
    }
    // One more raw queue whose jobs are appended to `output`.
    bool addQueue(const QString &name, const QString &output, QString *why)
    {
        QProcess admin;
        admin.start(m_lpadmin, {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                QStringLiteral("capture:") + output});
        if (!admin.waitForFinished(20000) || admin.exitCode() != 0)
            return fail(why, QStringLiteral("lpadmin failed: ") + QString::fromLocal8Bit(admin.readAllStandardError()));
        return true;
    }
    QString folder() const { return m_dir.path(); }
    ~PrivateCups()
    {
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(5000))
                m_cupsd.kill();
        }
    }
    // The bytes the "matricial" queue received once there are at least `bytes` of them (or
    // after 10 s), or those of another queue's file.
    QByteArray output(int bytes) const { return output(m_output, bytes); }
    static QByteArray output(const QString &file, int bytes)
    {
        QFile f(file);
        for (int i = 0; i < 200; ++i) { // the job is written by the backend after it is queued
            if (f.size() >= bytes)
                break;
            QThread::msleep(50);
        }
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    static bool fail(QString *why, const QString &text)
    {
        *why = text;
        return false;
    }
    void write(const QString &name, const QString &text)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_socket, m_output, m_lpadmin;
};

} // namespace kavim::test
