/*
 * Drives simulated time from one microsecond counter, which moves only in advanceUs(), and runs
 * scheduled callbacks in time order as it reaches them. Event turns pump Qt first and then advance
 * the clock, while a turn during a wait leaves time alone.
 */
#include "VirtualClock.h"

#include <QCoreApplication>

#include <algorithm>

namespace sim {

VirtualClock::VirtualClock(QDateTime wallStart) : wallStart_(std::move(wallStart)) {}

void VirtualClock::advanceUs(qint64 us)
{
    // What is due on the way runs at its own time.
    const qint64 until = us_ + std::max<qint64>(us, 0);
    // From 0, advancing 5000 with work due at 2000 runs it with the clock at 2000. A callback may
    // itself advance the clock, so max() keeps time from stepping back.
    while (!scheduled_.empty() && scheduled_.begin()->first <= until) {
        us_ = std::max(us_, scheduled_.begin()->first);
        runDue();
    }
    us_ = std::max(us_, until);
    runDue();
}

void VirtualClock::processEvents()
{
    ++processEventsCalls;
    const CodeRunsEvents code;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    advanceMs(eventTurnMs);
}

void VirtualClock::processEventsExceptInput()
{
    ++processEventsCalls;
    const CodeRunsEvents code;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    advanceMs(eventTurnMs);
}

void VirtualClock::runEventsWhileWaiting(bool input)
{
    ++waitEventTurns;
    runDue();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void VirtualClock::atUs(qint64 atUs, std::function<void()> fn)
{
    scheduled_.emplace(atUs, std::move(fn));
    runDue();
}

void VirtualClock::runDue()
{
    while (!scheduled_.empty() && scheduled_.begin()->first <= us_) {
        auto fn = std::move(scheduled_.begin()->second);
        // Erased before the call, because fn may schedule more work or re-enter runDue().
        scheduled_.erase(scheduled_.begin());
        fn();
    }
}

}  // namespace sim
