#pragma once

// Moving a lead from one instrument to another takes a person longer than the link's
// Modbus::LeadMoveMs, and the line shows it by that quiet. A test that moves the lead at once
// (Bus::moveLead, the simulator program's "move") lets that time pass on the program's clock
// first, as it would pass: on the virtual clock, or, on a real line, on a system clock the test
// moves on instead of waiting.

#include "link/LineContinuity.h"
#include "platform/Clock.h"

#include "VirtualClock.h"

namespace testsupport {

// The time a lead move takes, and a millisecond more.
inline constexpr qint64 LeadMoveTakesMs = Modbus::LeadMoveMs + 1;

inline void leadMoveTakesTime(sim::VirtualClock& clock) { clock.advanceMs(LeadMoveTakesMs); }

// The system clock, ahead of itself by the lead moves the test made.
class SteppedClock : public platform::SystemClock {
public:
    qint64 ms() override { return SystemClock::ms() + aheadMs_; }
    qint64 us() override { return SystemClock::us() + aheadMs_ * 1000; }
    QDateTime now() override { return SystemClock::now().addMSecs(aheadMs_); }
    void leadMoveTakesTime() { aheadMs_ += LeadMoveTakesMs; }

private:
    qint64 aheadMs_ = 0;
};

}  // namespace testsupport
