#pragma once
// Start-up work done on other threads while the main thread creates the application and the
// shared data module: attaching the databases that Kavim.ini and the program folder name, and
// loading the system's font configuration. The program's own connections open once the
// warm-up attachments are made and do not otherwise depend on them.

#include "platform/firebird/AttachWarmUp.h"

#include <QString>

#include <thread>

namespace kavim::shareddata {

class StartupWarmUp {
public:
    ~StartupWarmUp() { finish(); }
    // `home` holds Kavim.ini ([DATABASE] DIRETORIO) and QELZANDUUC.FDB.
    void start(const QString &home);
    // Waits until the databases are attached (before the program's own connections open).
    void waitForDatabases() { m_databases.wait(); }
    // Waits for the threads and detaches the warm-up attachments. Safe to call more than once.
    void finish();

private:
    kavim::firebird::AttachWarmUp m_databases;
    std::thread m_fonts;
};

// The program's one warm-up.
StartupWarmUp &startupWarmUp();

} // namespace kavim::shareddata
