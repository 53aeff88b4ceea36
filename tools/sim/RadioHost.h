#pragma once

#include "ModelInstrument.h"
#include "link/RadioHost.h"

#include <vector>

namespace sim {

// The radio host (model 8, normally at address 1) and the instruments behind it. Writing an
// instrument's address to the host's wake-up register makes the host call that instrument by
// radio; writing 0 calls all of them. The remote instruments are ordinary instruments on the
// bus marked behindRadio, so any model profile can sit behind the host. The host itself has
// its model's profile (status block, supply, time-outs).
//
// The host keeps its route table in registers 0x0200 to 0x02FF (see RegisterMap::RouteTable):
// setRoute and appendRoute write it, routes() reads it back, and a program's write lands there
// like any register write.
class RadioHost : public ModelInstrument {
public:
    static constexpr int WakeTargetRegister = Radio::WakeTargetRegister;

    explicit RadioHost(Bus& bus, int address = Radio::HostAddress, int model = 8);

    // After a wake-up write the host is busy calling its radios and answers nothing this long.
    qint64 busyAfterWakeMs = 0;
    // A remote instrument answers this long after the wake-up write that called it.
    qint64 remoteWakeDelayMs = 0;
    // The values written to the wake-up register, in order.
    std::vector<int> wakeTargets;

    // Puts an instrument behind this host (on the same bus, asleep until called).
    Instrument& addRemote(int address, int model);
    Instrument& addRemote(std::unique_ptr<Instrument> instrument);

    // Route index: levels (destination first, then the radios outward from the host); levels
    // beyond those given are 0. An index outside 0 to 63 is ignored.
    void setRoute(int index, const std::vector<int>& levels);
    // Writes the route at the first free index (the first whose destination is 0); false when
    // the table is full.
    bool appendRoute(const std::vector<int>& levels);
    // All 64 routes of 8 levels as the registers hold them.
    std::vector<std::vector<int>> routes() const;

    std::uint8_t write(int start, const std::vector<std::uint16_t>& values) override;
    bool awake(qint64 nowMs) const override;

private:
    Bus& bus_;
    qint64 busyUntilMs_ = -1;
};

}  // namespace sim
