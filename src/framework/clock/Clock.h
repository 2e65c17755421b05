#pragma once
// The one source of "now" for defaults that depend on the day (date ranges, lookup periods).
// Tests fix it with ScopedClock so that they can stand on any day of the year; KAVIM_TODAY
// (yyyy-mm-dd) in the environment fixes the day for a whole process, e.g. the program that a
// test or a script starts in batch mode.

#include <QDate>
#include <QDateTime>

namespace kavim {

class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }

    // Fixes "now" until reset (an invalid value returns to the system clock).
    static void setFixed(const QDateTime &moment);
    static void reset() { setFixed(QDateTime()); }
};

// Fixes the clock for the lifetime of the object and restores the previous setting.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime &moment);
    explicit ScopedClock(const QDate &day) : ScopedClock(QDateTime(day, QTime(10, 0))) {}
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    QDateTime m_previous;
};

} // namespace kavim
