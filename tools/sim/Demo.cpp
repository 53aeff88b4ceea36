#include "Demo.h"

#include "ChannelProfiles.h"
#include "Firmware.h"
#include "Flash.h"
#include "ModelInstrument.h"
#include "Profiles.h"

#include "sensor/DomainCodes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace sim {

namespace {
// Readings offered in turn, one per read of the readings block: hours of live readings at one a
// second before the last one stays.
constexpr int kReadings = 20000;
}  // namespace

void makeLively(ModelInstrument& instrument, qint64 nowMs, const QDateTime& wallNow, std::uint32_t seed)
{
    instrument.touch(nowMs);
    instrument.setClock(wallNow);

    const std::vector<std::uint16_t> typical = typicalReading(instrument);
    if (typical.empty())
        return;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    std::vector<double> phases;
    for (std::size_t w = 0; w < typical.size(); ++w)
        phases.push_back(phase(random));
    instrument.scriptedReadings.clear();
    for (int k = 0; k < kReadings; ++k) {
        std::vector<std::uint16_t> words = typical;
        for (std::size_t w = 0; w < words.size(); ++w) {
            const double base = typical[w];
            if (base < 100)
                continue;
            const double share = 0.004 * std::sin(k / 40.0 + phases[w]) + 0.001 * noise(random);
            const double value = std::round(base * (1.0 + share));
            words[w] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
        instrument.scriptedReadings.push_back(std::move(words));
    }
}

void addDemoInstruments(Bus& bus, qint64 nowMs, const QDateTime& wallNow)
{
    bus.add(makeServedInstrument(bus, 1, SensorModel::Pelagix));
    bus.add(makeServedInstrument(bus, 3, SensorModel::KC40));
    bus.add(makeServedInstrument(bus, 5, SensorModel::KP44));
    // A few sessions logged over the last day, so the session nodes and commands show.
    if (auto* logger = dynamic_cast<LoggingInstrument*>(bus.find(1)))
        logPastSessions(*logger, 3, 480, nowMs, wallNow);
    logOnClocks(bus);
}

void logOnClocks(Bus& bus)
{
    for (Instrument* instrument : bus.instruments())
        if (auto* logger = dynamic_cast<LoggingInstrument*>(instrument))
            logger->logOnClock = true;
}

void logPastSessions(LoggingInstrument& instrument, int sessions, int records, qint64 nowMs,
                     const QDateTime& wallNow)
{
    // addSessions starts at the clock and leaves an hour after each session.
    const qint64 span = qint64(sessions) * (qint64(records) * 60 + 3600);
    instrument.touch(nowMs);
    instrument.setClock(wallNow.addSecs(-span));
    instrument.addSessions(sessions, records);
    instrument.setClock(wallNow);
}

}  // namespace sim
