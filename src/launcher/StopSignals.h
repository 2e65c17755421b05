#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as the shutdown marker does. The handlers only
// note the signal and write its number into a pipe (all a signal handler may safely do); the
// event loop watches the pipe and calls the program's stop, and long work that runs no event
// loop (a batch export) asks stopSignal() between pages or rows.
//
// Installed after the database client library has attached: the library puts handlers of its
// own on SIGINT and SIGTERM at its first attachment (they only detach its connections), and a
// stop request would otherwise never reach the program.

#include <QString>

#include <functional>

class QObject;

namespace kavim::launcher {

// Installs the handlers; `onSignal` runs in the event loop of `owner`'s thread with the
// signal's number. Calling it again replaces the callback (the handlers stay).
void installStopSignals(QObject *owner, std::function<void(int signal)> onSignal);

// The first stop signal received (0: none).
int stopSignal();

// "SIGTERM", "SIGINT", "SIGHUP".
QString signalName(int signal);

} // namespace kavim::launcher
