/*
 * One process-wide State holds the installed check, a flag that stays true once set, and the
 * earliest time the check may run again. interruptionRequested asks the check at most once per 50
 * ms, and a yes sticks until resetInterruption. The state is a function-local static used with no
 * lock.
 */
#include "Interruption.h"

#include <chrono>

namespace kavim::report {

namespace {

struct State {
    std::function<bool()> check;
    bool interrupted = false;
    std::chrono::steady_clock::time_point nextCheck{};
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void setInterruptionCheck(std::function<bool()> check)
{
    state().check = std::move(check);
    // Clearing the time lets a newly installed check run on the very next call.
    state().nextCheck = {};
}

bool interruptionRequested()
{
    State &s = state();
    if (s.interrupted)
        return true;
    if (!s.check)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < s.nextCheck)
        return false;
    s.nextCheck = now + std::chrono::milliseconds(50);
    // A no is stored too, but only a yes ends the work; the next question waits another 50 ms.
    s.interrupted = s.check();
    return s.interrupted;
}

void resetInterruption()
{
    state().interrupted = false;
    state().nextCheck = {};
}

QString interruptedText()
{
    return QStringLiteral("Interrompido: o programa está sendo encerrado; nenhum relatório foi gravado.");
}

} // namespace kavim::report
