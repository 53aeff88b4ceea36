#include "RadioHost.h"

#include "Profiles.h"

namespace sim {

RadioHost::RadioHost(Bus& bus, int address, int model) : ModelInstrument(address, model), bus_(bus)
{
    applyProfile(*this);
}

Instrument& RadioHost::addRemote(int address, int model)
{
    return addRemote(std::make_unique<Instrument>(address, model));
}

Instrument& RadioHost::addRemote(std::unique_ptr<Instrument> instrument)
{
    instrument->behindRadio = true;
    return bus_.add(std::move(instrument));
}

std::uint8_t RadioHost::write(int start, const std::vector<std::uint16_t>& values)
{
    if (const std::uint8_t code = ModelInstrument::write(start, values))
        return code;
    const int offset = WakeTargetRegister - start;
    if (offset < 0 || offset >= static_cast<int>(values.size()))
        return 0;
    const int target = values[static_cast<std::size_t>(offset)];
    const qint64 now = bus_.nowMs();
    wakeTargets.push_back(target);
    busyUntilMs_ = now + busyAfterWakeMs;
    for (Instrument* remote : bus_.instruments())
        if (remote->behindRadio && (target == 0 || remote->address() == target))
            remote->radioWake(now + remoteWakeDelayMs);
    return 0;
}

bool RadioHost::awake(qint64 nowMs) const { return nowMs >= busyUntilMs_ && ModelInstrument::awake(nowMs); }

}  // namespace sim
