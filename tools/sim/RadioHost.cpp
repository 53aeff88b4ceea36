/*
 * Plays the radio host on the simulated bus. Remotes live on the same bus, marked as behind the
 * radio, and a write that covers the wake-up register sets a future wake time on the called ones
 * and makes the host itself busy. Routes are kept only in the host's registers, so a program's own
 * register writes and the route methods here see the same table.
 */
#include "RadioHost.h"

#include "Profiles.h"

#include "sensor/RegisterMap.h"

namespace RT = RegisterMap::RouteTable;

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
    // Set before the bus takes ownership, since afterwards only the returned reference is left.
    // Bus::add destroys an instrument that already has this address.
    instrument->behindRadio = true;
    return bus_.add(std::move(instrument));
}

std::uint8_t RadioHost::write(int start, const std::vector<std::uint16_t>& values)
{
    // The values are stored first; a write the model refuses calls nobody and leaves the host
    // free.
    if (const std::uint8_t code = ModelInstrument::write(start, values))
        return code;
    // The register may lie inside a longer write: starting one register before it with three
    // values gives offset 1, so values[1] is the target.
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

void RadioHost::setRoute(int index, const std::vector<int>& levels)
{
    if (index < 0 || index >= RT::Routes)
        return;
    for (int k = 0; k < RT::Levels / 2; ++k) {
        // Masks each level to a byte and fills missing ones with 0, which also clears what an
        // older, longer route left. Levels 5, 2, 3 become the words 0x0205, 0x0003, 0, 0.
        const auto levelAt = [&levels](int i) {
            return i < static_cast<int>(levels.size()) ? levels[static_cast<std::size_t>(i)] & 0xFF : 0;
        };
        // The even level in the low byte, the odd one in the high byte.
        setReg(RT::Start + 4 * index + k, static_cast<std::uint16_t>(levelAt(2 * k) | levelAt(2 * k + 1) << 8));
    }
}

bool RadioHost::appendRoute(const std::vector<int>& levels)
{
    for (int r = 0; r < RT::Routes; ++r) {
        // The destination is the low byte of a route's first word.
        if ((reg(RT::Start + 4 * r) & 0xFF) == 0) {
            setRoute(r, levels);
            return true;
        }
    }
    return false;
}

std::vector<std::vector<int>> RadioHost::routes() const
{
    std::vector<std::vector<int>> out(RT::Routes, std::vector<int>(RT::Levels, 0));
    for (int r = 0; r < RT::Routes; ++r) {
        for (int k = 0; k < RT::Levels / 2; ++k) {
            const std::uint16_t w = reg(RT::Start + 4 * r + k);
            out[static_cast<std::size_t>(r)][static_cast<std::size_t>(2 * k)] = w & 0xFF;
            out[static_cast<std::size_t>(r)][static_cast<std::size_t>(2 * k + 1)] = w >> 8;
        }
    }
    return out;
}

// Bus::answer asks this before it serves a request, so requests during the busy time stay
// unanswered.
bool RadioHost::awake(qint64 nowMs) const { return nowMs >= busyUntilMs_ && ModelInstrument::awake(nowMs); }

}  // namespace sim
