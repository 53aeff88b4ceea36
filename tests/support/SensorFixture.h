#pragma once

// A CSensor on a simulated bus, and the request frames the tests expect on the wire.

#include "link/Globals.h"
#include "sensor/CSensor.h"

#include "Crc.h"
#include "Flash.h"
#include "Profiles.h"
#include "TablesEnv.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace sensortest {

inline QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b & 0xFF));
    return testsupport::hex(sim::withCrc(body));
}

// Function 17 to an address.
inline QString idRequest(int address) { return frame({address, 0x11}); }

// Function 3: count registers from start.
inline QString read(int address, int start, int count)
{
    return frame({address, 3, start >> 8, start, count >> 8, count});
}

// Function 16: words from start.
inline QString writeWords(int address, int start, const std::vector<int>& words)
{
    QByteArray body;
    for (const int b : {address, 16, start >> 8, start, int(words.size()) >> 8, int(words.size()), 2 * int(words.size())})
        body.append(static_cast<char>(b & 0xFF));
    for (const int w : words) {
        body.append(static_cast<char>((w >> 8) & 0xFF));
        body.append(static_cast<char>(w & 0xFF));
    }
    return testsupport::hex(sim::withCrc(body));
}
inline QString write(int address, int start, std::initializer_list<int> words)
{
    return writeWords(address, start, std::vector<int>(words));
}

// Who answers, as it is asked before an action's first write: function 17, then the serial
// number where the layout keeps it (two words at 0x8004; the old layout's at 0xF078).
inline QStringList identityAsked(int address, bool newLayout = true)
{
    return {idRequest(address), read(address, newLayout ? 0x8004 : 0xF078, 2)};
}

// A read of byteCount bytes from start, in the link's chunks of 96 registers.
inline QStringList readBytes(int address, int start, int byteCount)
{
    QStringList out;
    while (byteCount > 0) {
        const int chunk = std::min(byteCount, 192);
        out << read(address, start, (chunk + 1) / 2);
        start += chunk / 2;
        byteCount -= chunk;
    }
    return out;
}

class SensorTest : public ::testing::Test {
protected:
    // A simulated bus, and a program folder where a test can place the reference tables.
    testsupport::TablesEnv env;
    CSensor sensor;
    int statusUpdates = 0;
    int descriptionChanges = 0;

    SensorTest()
    {
        QObject::connect(&sensor, &CSensor::StatusUpdated, [this] { ++statusUpdates; });
        QObject::connect(&sensor, &CSensor::DescriptionChanged, [this] { ++descriptionChanges; });
    }

    sim::ModelInstrument& add(int address, int model, const sim::ProfileOptions& options = {})
    {
        return static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(address, model, options)));
    }

    // The frames the bus received since the last call, without the wake-up broadcasts that
    // precede the first query of a run.
    QStringList sent() { return env.takeQueries(); }

    // Identification and header of the instrument at address, then forgets the requests.
    void identify(int address)
    {
        ASSERT_EQ(sensor.QuerySensorID(address), stsOK);
        ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
        sent();
        statusUpdates = 0;
    }

    // A fault on every try of one query (the first try and giRetries more).
    void failRegisters(int address, int first, int last)
    {
        sim::Fault fault;
        fault.kind = sim::Fault::NoReply;
        fault.times = gComm.giRetries + 1;
        env.bus.pushFault(address, fault.onRegisters(first, last));
    }
};

// A logging instrument at kLoggerAddress, identified, and the page selections its flash access
// writes.
constexpr int kLoggerAddress = 7;

class LoggerTest : public SensorTest {
protected:
    sim::LoggingInstrument& logger(int model)
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, kLoggerAddress, model);
        identify(kLoggerAddress);
        return inst;
    }

    static QString page(int number) { return write(kLoggerAddress, 0xF800, {number}); }
};

}  // namespace sensortest
