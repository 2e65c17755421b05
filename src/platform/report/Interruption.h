#pragma once
// Long work of the engine (a preparation run to its end, an export) asks between pages or rows
// whether the program is being stopped, so that a stop request (a signal, the system's
// shutdown) ends it within a fraction of a second instead of when the work is done. The
// program installs the question; the engine knows nothing of what it looks at.

#include <QString>

#include <functional>
#include <stdexcept>

namespace kavim::report {

// The question asked; none installed: never interrupted.
void setInterruptionCheck(std::function<bool()> check);

// True once the installed check said so. Cheap enough for every row: the check itself runs at
// most every 50 ms; a yes is kept until resetInterruption().
bool interruptionRequested();
void resetInterruption();

// The message of an export or preparation that stopped because of it.
QString interruptedText();

// Thrown by long work that stops because of it (reading rows, for one).
class InterruptedError : public std::runtime_error {
public:
    InterruptedError() : std::runtime_error(interruptedText().toStdString()) {}
};

} // namespace kavim::report
