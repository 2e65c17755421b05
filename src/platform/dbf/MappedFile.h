#pragma once
// A file mapped read-only and shared, as another program may be writing it while we read.
// Every access copies bytes out under a guard: when the file was truncated by its writer after
// mapping, the access reports failure instead of ending the process with SIGBUS. The descriptor
// is closed as soon as the file is mapped, so a folder of many open tables holds none.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavim::dbf {

// What tells that a file changed without reading it: identity, size and modification time.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtimeNs = 0;
    bool exists = false;
    bool operator==(const FileStamp &) const = default;
    static FileStamp of(const QString &path);
};

// Whether a writer is busy with a file: modified in the last two seconds, looked at again (one
// stat) at most every 100 ms while the file is read, so a writer that starts during a long
// statement is noticed.
class BusyWatch {
public:
    // stamp: the file as mapped, which answers the first question without a stat
    BusyWatch(const QString &path, const FileStamp &stamp) : path_(path), mappedMtimeNs_(stamp.mtimeNs) {}
    bool busy() const;

private:
    QString path_;
    std::int64_t mappedMtimeNs_;
    mutable std::int64_t checkedNs_ = 0; // steady clock
    mutable bool busy_ = false;
};

class MappedFile {
public:
    // Opens and maps the whole file as it is now. Returns nullptr and fills *error on failure.
    static std::unique_ptr<MappedFile> open(const QString &path, QString *error);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const QString &path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // The stamp of the file as it was when it was mapped.
    const FileStamp &stamp() const { return stamp_; }

    // Copies [offset, offset+len) into dest. False when the range lies outside the mapping or
    // the pages are gone because the file was truncated meanwhile.
    bool read(std::uint64_t offset, std::size_t len, void *dest) const;
    // Whether [offset, offset+len) still holds the bytes of data (false also when unreadable).
    bool same(std::uint64_t offset, std::size_t len, const void *data) const;

private:
    MappedFile() = default;
    QString path_;
    FileStamp stamp_;
    const unsigned char *data_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace kavim::dbf
