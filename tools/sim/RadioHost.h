#pragma once

#include "ModelInstrument.h"

#include <vector>

namespace sim {

// The radio host (model 8, normally at address 1) and the instruments behind it. Writing an
// instrument's address to the host's wake-up register makes the host call that instrument by
// radio; writing 0 calls all of them. The remote instruments are ordinary instruments on the
// bus marked behindRadio, so any model profile can sit behind the host. The host itself has
// its model's profile (status block, supply, time-outs).
class RadioHost : public ModelInstrument {
public:
    static constexpr int WakeTargetRegister = 0xF510;

    explicit RadioHost(Bus& bus, int address = 1, int model = 8);

    // After a wake-up write the host is busy calling its radios and answers nothing this long.
    qint64 busyAfterWakeMs = 0;
    // A remote instrument answers this long after the wake-up write that called it.
    qint64 remoteWakeDelayMs = 0;
    // The values written to the wake-up register, in order.
    std::vector<int> wakeTargets;

    // Puts an instrument behind this host (on the same bus, asleep until called).
    Instrument& addRemote(int address, int model);
    Instrument& addRemote(std::unique_ptr<Instrument> instrument);

    std::uint8_t write(int start, const std::vector<std::uint16_t>& values) override;
    bool awake(qint64 nowMs) const override;

private:
    Bus& bus_;
    qint64 busyUntilMs_ = -1;
};

}  // namespace sim
