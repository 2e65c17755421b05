/*
 * Maps files read-only and shared with mmap, and copies bytes out of the mapping under a SIGBUS
 * guard, so a file truncated by another process makes a read fail instead of ending the process.
 * One process-wide handler, installed by the first open(), finds the faulting thread's guarded
 * access through a thread-local pointer and jumps back to its sigsetjmp. Any other fault is passed
 * to the handler that was installed before. FileStamp and BusyWatch answer from stat data alone
 * whether a file changed and whether it is being written.
 */
#include "MappedFile.h"

#include <QFile>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <atomic>
#include <chrono>
#include <mutex>

#ifdef _WIN32
#error "MappedFile: the Windows mapping (CreateFileMapping with structured exception guard) is not written yet"
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavim::dbf {

namespace {

// volatile: the compiler must not drop the store around memcpy, which it knows does not read it
thread_local sigjmp_buf *volatile t_guard = nullptr;
struct sigaction g_previousBus;
struct sigaction g_previousSegv;

// Passes the signal on in the form the earlier handler expects. With no earlier handler (default
// or ignored), it restores the default action and raises the signal again, so the process ends as
// it would have without this handler.
void chain(int sig, siginfo_t *info, void *ctx, const struct sigaction &prev)
{
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) {
            prev.sa_sigaction(sig, info, ctx);
            return;
        }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void onFault(int sig, siginfo_t *info, void *ctx)
{
    // The pointer is cleared before the jump, so a later fault on this thread outside a new guard
    // goes to chain().
    if (t_guard) {
        sigjmp_buf *g = t_guard;
        t_guard = nullptr;
        siglongjmp(*g, 1);
    }
    chain(sig, info, ctx, sig == SIGBUS ? g_previousBus : g_previousSegv);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = onFault;
        // SA_NODEFER leaves SIGBUS unblocked inside the handler. Because the guard's sigsetjmp
        // does not save the signal mask, the jump out would otherwise leave SIGBUS blocked on this
        // thread.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &g_previousBus);
    });
}

FileStamp stampOf(const struct stat &st)
{
    FileStamp s;
    s.exists = true;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::uint64_t(st.st_size);
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

} // namespace

FileStamp FileStamp::of(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

bool BusyWatch::busy() const
{
    constexpr std::int64_t kBusyNs = 2000000000LL;
    constexpr std::int64_t kRecheckNs = 100000000LL;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Within 100 ms of the last look the previous answer is reused. A checkedNs_ of 0 means no
    // look has been made yet, and that first look takes the modification time from the mapping
    // instead of a stat.
    if (checkedNs_ != 0 && now - checkedNs_ < kRecheckNs)
        return busy_;
    const std::int64_t modified = checkedNs_ == 0 ? mappedMtimeNs_ : FileStamp::of(path_).mtimeNs;
    checkedNs_ = now;
    // The modification time is wall-clock time, so it is compared with the system clock, while the
    // steady clock only spaces the looks. A file modified 1.5 s ago is busy and one modified 3 s
    // ago is not; a failed stat gives an mtime of 0, so the file is not busy.
    const std::int64_t wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    busy_ = wall - modified < kBusyNs;
    return busy_;
}

std::unique_ptr<MappedFile> MappedFile::open(const QString &path, QString *error)
{
    installHandler();
    std::unique_ptr<MappedFile> f(new MappedFile);
    f->path_ = path;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return nullptr;
    }
    f->stamp_ = stampOf(st);
    f->size_ = static_cast<std::uint64_t>(st.st_size);
    // An empty file is not mapped: data_ stays null, and any read of a non-empty range fails the
    // range check.
    if (f->size_ > 0) {
        void *p = mmap(nullptr, f->size_, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            const int err = errno;
            ::close(fd);
            if (error)
                *error = QStringLiteral("cannot map %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
            return nullptr;
        }
        f->data_ = static_cast<const unsigned char *>(p);
    }
    ::close(fd); // the mapping stays valid without the descriptor
    return f;
}

MappedFile::~MappedFile()
{
    if (data_)
        munmap(const_cast<unsigned char *>(data_), size_);
}

namespace {

// Runs touch() on the mapped bytes [offset, offset + len); false when the range lies outside
// the mapping or its pages vanished while they were touched (the file was truncated after
// mapping: the SIGBUS handler jumps back here).
template <typename Touch>
bool guarded(const unsigned char *data, std::uint64_t size, std::uint64_t offset, std::size_t len, Touch touch)
{
    // This form of the range check cannot overflow: with size 100, offset 90 and len 20, 20 > 10
    // rejects the range, whereas offset + len could wrap for huge values.
    if (offset > size || len > size - offset)
        return false;
    if (len == 0)
        return true;
    sigjmp_buf jb;
    if (sigsetjmp(jb, 0) != 0) {
        t_guard = nullptr;
        return false;
    }
    t_guard = &jb;
    // The fences keep the compiler from moving the access out of the window in which t_guard
    // points at this frame.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    touch(data + offset);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}

} // namespace

bool MappedFile::read(std::uint64_t offset, std::size_t len, void *dest) const
{
    return guarded(data_, size_, offset, len, [&](const unsigned char *p) { std::memcpy(dest, p, len); });
}

bool MappedFile::same(std::uint64_t offset, std::size_t len, const void *data) const
{
    bool equal = false;
    const bool readable =
        guarded(data_, size_, offset, len, [&](const unsigned char *p) { equal = std::memcmp(p, data, len) == 0; });
    // An empty range counts as the same; otherwise the bytes must be both readable and equal.
    return readable && (len == 0 || equal);
}

} // namespace kavim::dbf
