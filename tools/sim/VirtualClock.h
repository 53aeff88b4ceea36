#pragma once

#include "platform/Clock.h"

#include <functional>
#include <map>

namespace sim {

// A clock that moves only when told: by the simulated line while it carries bytes or waits,
// by sleep(), and by processEvents(), which stands for one short turn of the event loop.
// Work can be scheduled at a virtual time (an instrument that wakes, a user who presses a key).
class VirtualClock : public platform::Clock {
public:
    explicit VirtualClock(QDateTime wallStart = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));

    qint64 ms() override { return us_ / 1000; }
    QDateTime now() override { return wallStart_.addMSecs(ms()); }
    void sleep(int ms) override { advanceUs(qint64(ms) * 1000); }
    // One turn of the event loop: runs what is due, pumps Qt's own events, moves time on by
    // eventTurnMs.
    void processEvents() override;
    // The same turn without the user's input.
    void processEventsExceptInput() override;

    qint64 us() override { return us_; }
    void advanceUs(qint64 us);
    void advanceMs(qint64 ms) { advanceUs(ms * 1000); }
    void setWallStart(const QDateTime& start) { wallStart_ = start; }

    // Runs fn once the clock reaches atMs (atUs).
    void at(qint64 atMs, std::function<void()> fn) { atUs(atMs * 1000, std::move(fn)); }
    void atUs(qint64 atUs, std::function<void()> fn);

    int eventTurnMs = 10;
    int processEventsCalls = 0;
    // The turns of events a wait on the line let run (processEventsWhileWaiting); they take no
    // time of their own: the wait moves the clock.
    int waitEventTurns = 0;

protected:
    void runEventsWhileWaiting(bool input) override;

private:
    void runDue();

    qint64 us_ = 0;
    QDateTime wallStart_;
    std::multimap<qint64, std::function<void()>> scheduled_;
};

}  // namespace sim
