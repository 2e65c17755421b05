#pragma once
// Every export file is written all or nothing: the writer writes a temporary file beside the
// target; commit() checks that every write reached the file (the device's error state, or the
// failure a library reported for a path it wrote itself), flushes and syncs it, and only then
// puts it in the target's place with one rename. A failed, refused or interrupted export leaves
// an existing target byte for byte and removes the temporary file; its message names the
// target and the system's reason ("No space left on device").
//
// Writers that take a device (QPdfWriter, QImageWriter, our own byte buffers) write to
// device(); writers that take a path (libxlsxwriter) write temporaryPath() after
// releaseForPath(). Several files of one export (the pages of an image export) are committed
// together with commitAll(), after all of them were written.

#include <QFile>
#include <QString>

#include <vector>

namespace kavim::report {

class OutputFile {
public:
    explicit OutputFile(QString target);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const QString &target() const { return m_target; }

    // Creates the temporary file beside the target. False with the message otherwise.
    bool open(QString *error);
    // The open temporary file (after open()).
    QIODevice *device() { return &m_file; }
    // For a library that writes a path itself: the device is closed, the file stays.
    void releaseForPath();
    QString temporaryPath() const { return m_temp; }

    // Checks the writes, flushes and syncs, then replaces the target. `writerFailure`: what the
    // writer itself reported (empty when it reported none); a failure is then taken as it is,
    // with the system's reason when the writer's last call left one (`systemError`, an errno).
    bool commit(QString *error, const QString &writerFailure = {}, int systemError = 0);
    // Removes the temporary file (a failed or interrupted writer).
    void discard();

    // "Não foi possível gravar o arquivo "TARGET": REASON"
    static QString failureText(const QString &target, const QString &reason);

    // Checks, flushes and syncs every file, then replaces every target; on a failure no target
    // is replaced (the renames come last) and every temporary file is removed.
    static bool commitAll(std::vector<OutputFile *> files, QString *error);

private:
    // The temporary file, with its first write error kept (a later call of the file may clear
    // the device's own error state).
    class TemporaryFile : public QFile {
    public:
        bool failed = false;
        QString reason;

    protected:
        qint64 writeData(const char *data, qint64 len) override;
    };

    bool finishWriting(QString *error, const QString &writerFailure, int systemError);
    bool replaceTarget(QString *error);

    QString m_target;
    QString m_temp;
    TemporaryFile m_file;
    bool m_released = false;
    bool m_done = false;
};

// The whole of `bytes` written to `path` all or nothing (the message in *error otherwise).
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace kavim::report
