#pragma once

// Faults of a whole line rather than of one request: a share of the requests left without a
// reply (a line that loses packets at a known rate), and stray bytes that arrive while the
// master is quiet (a noisy cable, a chatty device).

#include "SimLine.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include <QByteArray>

#include <memory>

namespace sim {

// Leaves the replies of Percent of the answered requests out, spread evenly: with 25 every
// fourth answered request gets no reply, with 10 every tenth. 0 puts the bus back to normal.
// Broadcasts, which nobody answers, do not count.
void setErrorRate(Bus& bus, double percent);

// Bytes that appear on an in-process line every EveryMs of virtual time, whether a request is
// under way or not, for as long as the returned object lives.
class IdleNoise {
public:
    IdleNoise(SimLine& line, VirtualClock& clock, int everyMs, QByteArray bytes);
    ~IdleNoise();
    IdleNoise(const IdleNoise&) = delete;
    IdleNoise& operator=(const IdleNoise&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace sim
