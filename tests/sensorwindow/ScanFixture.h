/*
 * Wires a BusScan to simulated instruments so that a test can run a whole scan in memory. A test
 * puts instruments on env.bus, calls FindSensors on scan, and reads the outcome from the tree, the
 * recording view and the bus's request list. The helpers reduce the tree and the requests to plain
 * lists for comparison.
 */
#pragma once

// A bus scan on a simulated bus: the window's sensor object and tree, and a view that records
// what the scan shows outside the tree.

#include "link/Globals.h"
#include "sensor/CSensor.h"
#include "sensorwindow/BusScan.h"
#include "sensorwindow/SensorTree.h"

#include "Crc.h"
#include "Profiles.h"
#include "RadioHost.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace scantest {

class RecordingView : public ScanView {
public:
    bool loaded = true;
    int progressMax = -1;
    std::vector<int> progress;
    bool progressShown = false;
    int configDisabled = 0;
    int statistics = 0;
    std::function<void(int)> onProgress;

    bool WindowLoaded() override { return loaded; }
    void ProgressStart(int maximum) override
    {
        progressMax = maximum;
        progressShown = true;
        // Starts afresh for each scan, while configDisabled and statistics keep adding up.
        progress.clear();
    }
    void ProgressValue(int value) override
    {
        progress.push_back(value);
        // Runs inside the scan, after the value is recorded, so a test can press keys or break the
        // line mid-walk.
        if (onProgress)
            onProgress(value);
    }
    void ProgressEnd() override { progressShown = false; }
    void DisableConfigMenu() override { ++configDisabled; }
    void StatisticsScanned() override { ++statistics; }
};

inline QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b & 0xFF));
    return testsupport::hex(sim::withCrc(body));
}

// The addresses of the identification requests on the wire, in order.
inline std::vector<int> identified(const sim::Bus& bus)
{
    std::vector<int> out;
    for (const auto& r : bus.requests())
        if (r.function() == 17)
            out.push_back(r.address());
    return out;
}

// The tree's root keys in order.
inline QStringList keys(const SensorTree& tree)
{
    QStringList out;
    for (const auto& n : tree.roots())
        out << n.key;
    return out;
}

class ScanTest : public ::testing::Test {
protected:
    testsupport::SimEnv env;
    CSensor sensor;
    SensorTree tree;
    RecordingView view;
    // Declared last because members are built in order and the scan needs the other three.
    BusScan scan{sensor, tree, view};

    ScanTest()
    {
        gComm.giMinAddress = 1;
        gComm.giMaxAddress = 8;
        // One retry means two tries, so a fault must swallow two requests to silence an address.
        gComm.giRetries = 1;
    }

    sim::ModelInstrument& add(int address, int model)
    {
        return static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(address, model)));
    }
    sim::RadioHost& addHost()
    {
        auto host = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
        // Taken before the move; the object stays where it is when the bus takes ownership.
        auto& ref = *host;
        env.bus.add(std::move(host));
        return ref;
    }
};

}  // namespace scantest
