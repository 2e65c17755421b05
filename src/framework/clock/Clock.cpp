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
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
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
