#include "VirtualClock.h"

#include <QCoreApplication>

namespace sim {

VirtualClock::VirtualClock(QDateTime wallStart) : wallStart_(std::move(wallStart)) {}

void VirtualClock::advanceUs(qint64 us)
{
    if (us > 0)
        us_ += us;
    runDue();
}

void VirtualClock::processEvents()
{
    ++processEventsCalls;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    advanceMs(eventTurnMs);
}

void VirtualClock::processEventsExceptInput()
{
    ++processEventsCalls;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    advanceMs(eventTurnMs);
}

void VirtualClock::at(qint64 atMs, std::function<void()> fn)
{
    scheduled_.emplace(atMs * 1000, std::move(fn));
    runDue();
}

void VirtualClock::runDue()
{
    while (!scheduled_.empty() && scheduled_.begin()->first <= us_) {
        auto fn = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        fn();
    }
}

}  // namespace sim
