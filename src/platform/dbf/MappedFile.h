#pragma once
// A file mapped read-only and shared, as another program may be writing it while we read.
// Every access copies bytes out under a guard: when the file was truncated by its writer after
// mapping, the access reports failure instead of ending the process with SIGBUS.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavim::dbf {

class MappedFile {
public:
    // Opens and maps the whole file as it is now. Returns nullptr and fills *error on failure.
    static std::unique_ptr<MappedFile> open(const QString &path, QString *error);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const QString &path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // The file's size on disk now (it may differ from size() when the file grew or shrank).
    std::uint64_t currentSize() const;

    // Copies [offset, offset+len) into dest. False when the range lies outside the mapping or
    // the pages are gone because the file was truncated meanwhile.
    bool read(std::uint64_t offset, std::size_t len, void *dest) const;

private:
    MappedFile() = default;
    QString path_;
    int fd_ = -1;
    const unsigned char *data_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace kavim::dbf
