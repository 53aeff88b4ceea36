#pragma once

#include "RequestFramer.h"
#include "Simulator.h"
#include "VirtualLine.h"

namespace sim {

// The serial line wired in process to a simulated bus. Bytes take their time on the wire at
// the line's speed and replies arrive after the instruments' turnaround, all on the virtual
// clock: a test runs a whole scan in milliseconds of real time.
class SimLine : public VirtualLine {
public:
    SimLine(Bus& bus, VirtualClock& clock);

    bool open(const QString& device, const platform::SerialSettings& settings,
              platform::Handshake handshake) override;
    // The master's bytes take their time on the wire at the line's speed.
    qint64 carryUs(qsizetype bytes) const override { return wireUs(bytes); }

private:
    void receive(const QByteArray& bytes) override;
    void schedule(const std::vector<ReplyPart>& parts);

    Bus& bus_;
    RequestFramer framer_;
};

}  // namespace sim
