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

// The wander of a reading's word around its typical value: a slow swing of a few tenths of a
// percent and a little noise. Step counts the readings (or records); words below 100 (counts of
// pulses, a conductivity's high word) keep their value.
std::uint16_t wandered(std::uint16_t typical, int step, double phase, double noise)
{
    if (typical < 100)
        return typical;
    const double share = 0.004 * std::sin(step / 40.0 + phase) + 0.001 * noise;
    return static_cast<std::uint16_t>(std::clamp(std::round(typical * (1.0 + share)), 0.0, 65535.0));
}

// A repeatable number in [0, 1) from three integers.
double hashed(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// The instrument logs what it reads live: a record's channel words are its channels' typical
// words as the table stands when the record is logged, wandering as the live readings do.
void logWhatItReads(ModelInstrument& instrument, std::uint32_t seed)
{
    auto* logger = dynamic_cast<LoggingInstrument*>(&instrument);
    if (!logger)
        return;
    logger->recordValue = [logger, seed](int record, int word) -> std::uint16_t {
        const std::vector<std::uint16_t> typical = typicalReading(*logger);
        if (word < 0 || word >= static_cast<int>(typical.size()))
            return 0;
        const double phase = 6.283185307179586 * hashed(seed, static_cast<std::uint32_t>(word), 0);
        const double noise = 2.0 * hashed(seed, static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(record) + 1) - 1.0;
        return wandered(typical[static_cast<std::size_t>(word)], record, phase, noise);
    };
}
}  // namespace

void makeLively(ModelInstrument& instrument, qint64 nowMs, const QDateTime& wallNow, std::uint32_t seed)
{
    instrument.touch(nowMs);
    instrument.setClock(wallNow);
    logWhatItReads(instrument, seed);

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
        for (std::size_t w = 0; w < words.size(); ++w)
            words[w] = wandered(typical[w], k, phases[w], noise(random));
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
    logWhatItReads(instrument, static_cast<std::uint32_t>(instrument.address()));
    instrument.addSessions(sessions, records);
    instrument.setClock(wallNow);
}

}  // namespace sim
