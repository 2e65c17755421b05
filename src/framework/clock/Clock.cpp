/*
 * Supplies the current moment: a process-wide fixed moment when one is valid, otherwise the system
 * clock with only its date replaced by KAVIM_TODAY; ScopedClock saves and restores that fixed
 * moment.
 */
#include "framework/clock/Clock.h"

namespace kavim {

namespace {
QDateTime &fixedMoment()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime &fixed = fixedMoment();
    if (fixed.isValid())
        return fixed;
    const QDateTime real = QDateTime::currentDateTime();
    // An unset or unparsable variable gives an invalid date, so the real date stays.
    const QDate day = QDate::fromString(qEnvironmentVariable("KAVIM_TODAY"), Qt::ISODate);
    return day.isValid() ? QDateTime(day, real.time()) : real;
}

void Clock::setFixed(const QDateTime &moment)
{
    fixedMoment() = moment;
}

ScopedClock::ScopedClock(const QDateTime &moment) : m_previous(fixedMoment())
{
    Clock::setFixed(moment);
}

ScopedClock::~ScopedClock()
{
    Clock::setFixed(m_previous);
}

} // namespace kavim
