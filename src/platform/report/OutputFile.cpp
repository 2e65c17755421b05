/*
 * Writes a file all or nothing through a temporary file beside the target. open() creates a
 * uniquely named ".part" file in the target's folder. The writer fills it through device(), or by
 * path after releaseForPath(). commit() runs finishWriting(), which checks, flushes and syncs, and
 * then replaceTarget(), which renames the file over the target. Any failure removes the temporary
 * file. m_done marks that the temporary file is gone or has become the target, so the destructor
 * and later calls leave it alone. commitAll() finishes every file before renaming any.
 */
#include "OutputFile.h"

#include "Interruption.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kavim::report {

namespace {

// Stores the message only when the caller asked for one, and returns false so that callers can
// return its result directly.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// On Unix, fsync pushes the data to the device itself. Elsewhere, only Qt's buffer reaches the
// system.
bool syncToDisk(QFile &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

} // namespace

qint64 OutputFile::TemporaryFile::writeData(const char *data, qint64 len)
{
    // After the first failure every later write is refused, so the kept reason stays that of the
    // first failure.
    if (failed)
        return -1;
    // Cleared so that an errno left by an earlier call is not taken as this write's reason.
    errno = 0;
    const qint64 written = QFile::writeData(data, len);
    // A partial write counts as a failure. For example, if 4096 bytes are asked and 1024 are
    // written on a full disk, the call returns -1.
    if (written != len) {
        // The system's reason: Qt's own text is "Unknown error" after a short write.
        const int systemError = errno;
        failed = true;
        reason = systemError != 0 ? qt_error_string(systemError) : errorString();
        return -1;
    }
    return written;
}

OutputFile::OutputFile(QString target) : m_target(std::move(target)) {}

OutputFile::~OutputFile()
{
    // After a failed open() m_done is already true, so nothing is removed here.
    if (!m_done)
        discard();
}

QString OutputFile::failureText(const QString &target, const QString &reason)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(target, reason);
}

bool OutputFile::open(QString *error)
{
    const QFileInfo info(m_target);
    if (info.isDir())
        return fail(error, failureText(m_target, QStringLiteral("é uma pasta")));
    // A name of our own beside the target (same file system: the rename replaces it at once).
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The suffix is 24 random bits as six hex digits, e.g. "report.pdf.00a3f2.part". NewOnly
        // makes the open fail rather than reuse an existing file.
        m_temp = info.absolutePath() + QLatin1Char('/') + info.fileName() +
                 QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
        m_file.setFileName(m_temp);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (info.exists()) // the target keeps its permissions
                m_file.setPermissions(QFile(m_target).permissions());
            return true;
        }
        // If the name now exists, the open met a collision, so another name is tried, up to 100
        // times. Any other failure stops at once.
        if (QFileInfo::exists(m_temp))
            continue; // taken by chance: another name
        break;
    }
    // The reason is read before the state changes. m_done keeps the destructor and finishWriting()
    // from touching a file that was never created.
    const QString reason = m_file.errorString();
    m_temp.clear();
    m_done = true;
    return fail(error, failureText(m_target, reason));
}

void OutputFile::releaseForPath()
{
    if (m_file.isOpen())
        m_file.close();
    m_released = true;
}

void OutputFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
    m_done = true;
}

bool OutputFile::finishWriting(QString *error, const QString &writerFailure, int systemError)
{
    // Reached after discard() or a successful rename, when there is nothing left to finish.
    if (m_done)
        return fail(error, failureText(m_target, QStringLiteral("o arquivo temporário não existe mais")));
    auto failed = [&](const QString &reason) {
        discard();
        return fail(error, failureText(m_target, reason));
    };
    if (interruptionRequested()) {
        discard();
        return fail(error, interruptedText());
    }
    // The kept first write error takes precedence over what the writer reports.
    if (m_file.failed)
        return failed(m_file.reason);
    // For example, errno ENOSPC with the writer's "erro de gravação" gives "No space left on
    // device (erro de gravação)".
    if (!writerFailure.isEmpty() || systemError != 0) {
        // The system's reason first ("No space left on device"), then what the writer said.
        QString reason = systemError != 0 ? qt_error_string(systemError) : QString();
        if (!writerFailure.isEmpty())
            reason = reason.isEmpty() ? writerFailure : reason + QStringLiteral(" (") + writerFailure + u')';
        return failed(reason);
    }
    // ReadWrite, unlike WriteOnly, keeps the file's contents.
    if (m_released) {
        // The library closed the file: open it again to sync it (nothing is truncated).
        if (!m_file.open(QIODevice::ReadWrite))
            return failed(m_file.errorString());
    }
    if (m_file.error() != QFileDevice::NoError)
        return failed(m_file.errorString());
    // errno is cleared so a flush failure is reported with its own system reason.
    errno = 0;
    if (!m_file.flush())
        return failed(errno != 0 ? qt_error_string(errno) : m_file.errorString());
    if (!syncToDisk(m_file))
        return failed(qt_error_string(errno));
    // Closing can fail as well, so the error is checked after it.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return failed(m_file.errorString());
    return true;
}

bool OutputFile::replaceTarget(QString *error)
{
    std::error_code ec;
    // The paths go through the file-system encoding. A rename failure removes the temporary file
    // and leaves the target as it was.
    std::filesystem::rename(QFile::encodeName(m_temp).toStdString(), QFile::encodeName(m_target).toStdString(), ec);
    if (ec) {
        const QString reason = QString::fromLocal8Bit(ec.message());
        discard();
        return fail(error, failureText(m_target, reason));
    }
    m_done = true;
    return true;
}

bool OutputFile::commit(QString *error, const QString &writerFailure, int systemError)
{
    // The rename runs only if finishing succeeded; finishWriting() has already discarded on
    // failure.
    return finishWriting(error, writerFailure, systemError) && replaceTarget(error);
}

bool OutputFile::commitAll(std::vector<OutputFile *> files, QString *error)
{
    for (OutputFile *f : files) {
        // Any failure in the first pass discards every temporary file, including those already
        // finished, before any rename.
        if (!f->finishWriting(error, {}, 0)) {
            for (OutputFile *other : files)
                other->discard();
            return false;
        }
    }
    for (OutputFile *f : files)
        if (!f->replaceTarget(error)) {
            for (OutputFile *other : files)
                if (!other->m_done)
                    other->discard();
            return false;
        }
    return true;
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    OutputFile out(path);
    if (!out.open(error))
        return false;
    out.device()->write(bytes); // a short write leaves the device's error, checked by commit()
    return out.commit(error);
}

} // namespace kavim::report
