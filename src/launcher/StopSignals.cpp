/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on the event loop through a self-pipe. The
 * handler records the first signal and writes one byte to a non-blocking pipe, and a socket
 * notifier on the read end drains it and calls the stored callback. On other platforms nothing is
 * installed, and stopSignal stays 0.
 */
#include "launcher/StopSignals.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kavim::launcher {

namespace {

volatile std::sig_atomic_t g_signal = 0;
#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1};
#endif
std::function<void(int)> g_onSignal;

#ifdef Q_OS_UNIX
extern "C" void onStopSignal(int signal)
{
    // write may change errno under the interrupted code, so errno is saved here and restored
    // below.
    const int saved = errno;
    if (g_signal == 0)
        g_signal = signal;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

void installStopSignals(QObject *owner, std::function<void(int)> onSignal)
{
    g_onSignal = std::move(onSignal);
#ifdef Q_OS_UNIX
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0)
            return;
        for (int fd : g_pipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    static QPointer<QSocketNotifier> notifier;
    // A repeat call replaces the notifier, so only one notifier ever watches the pipe.
    delete notifier;
    notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Drains every queued byte. The read end is non-blocking, so the loop ends when the pipe
        // is empty instead of waiting.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (g_onSignal && g_signal != 0)
            g_onSignal(int(g_signal));
    });
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
#else
    Q_UNUSED(owner);
#endif
}

int stopSignal()
{
    return int(g_signal);
}

QString signalName(int signal)
{
    switch (signal) {
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("sinal %1").arg(signal);
    }
}

} // namespace kavim::launcher
