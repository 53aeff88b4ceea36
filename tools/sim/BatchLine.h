#pragma once

// A line of several loggers of different models, as a technician meets it when he works on many
// instruments at once: each with its own clock (none of them on the computer's time), one that
// cannot be reached and one whose flash is full.

#include "Flash.h"

#include <QDateTime>

#include <vector>

namespace sim {

// A logger that is wired to the bus but never answers (switched off, cable cut): it keeps its
// register image, so a test can see that nothing was written into it.
class UnreachableLogger : public LoggingInstrument {
public:
    using LoggingInstrument::LoggingInstrument;
    bool awake(qint64 nowMs) const override
    {
        (void)nowMs;
        return false;
    }
};

// Adds an unreachable logger with its model's profile and sessions closed sessions.
LoggingInstrument& addUnreachableLogger(Bus& bus, int address, int model, int sessions = 0, int records = 0);

// Leaves room for only spareWords more words of records: the last session logs on until the
// flash is that full (see LoggingInstrument::fillLastSession).
void fillFlash(LoggingInstrument& instrument, std::uint32_t spareWords = 0);

// The instrument's clock reads pcNow + offsetSeconds at the bus's present time.
void setClockOffset(ModelInstrument& instrument, const QDateTime& pcNow, qint64 offsetSeconds);

// The batch line: loggers at addresses 3, 5, 7 and 9 (each a different model and continuous
// interval, clocks minutes to hours off pcNow):
//   3  model 1, firmware 20, one closed session, continuous interval 500 ms
//   5  model 3, two closed sessions, continuous interval 1000 ms
//   7  model 6, a small flash full (no room for a record): its one closed session filled it
//   9  model 12, unreachable
// Returned in address order.
std::vector<LoggingInstrument*> addBatchLine(Bus& bus, const QDateTime& pcNow);
// How far the clock of the batch line's instrument at address is off the PC's, in seconds.
qint64 batchLineClockOffset(int address);

}  // namespace sim
