#pragma once
// Attaches databases on a background thread while the program does other start-up work, so
// that the embedded engine (its libraries, character sets and each database's shared state)
// is loaded by the time the program's own connections open. The program waits for the warm-up
// before its own connections open (the embedded engine stalls for a second when the first two
// attachments of a process start at once); its connections report their own errors, and a
// failed warm-up attach is simply dropped.

#include <QString>
#include <QStringList>

#include <memory>

namespace kavim::firebird {

class AttachWarmUp {
public:
    AttachWarmUp();
    ~AttachWarmUp(); // finish()
    AttachWarmUp(const AttachWarmUp &) = delete;
    AttachWarmUp &operator=(const AttachWarmUp &) = delete;

    // Starts attaching the databases (paths or host:path) in order, with the user and
    // password of the environment (ISC_USER, ISC_PASSWORD) and the UTF8 character set.
    void start(const QStringList &databases);
    // Waits until the thread has tried every database; the attachments stay.
    void wait();
    // Waits for the thread and detaches whatever it attached. Safe to call more than once.
    void finish();
    // Databases the last run had attached when it finished.
    int attachedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kavim::firebird
