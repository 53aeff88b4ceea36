// Initialising the largest instrument (MVQE, 32 parameters) against the simulator on a
// pseudo-terminal at 38400 baud: the requests, the bytes both ways and the wall time beside the
// time those bytes need on the line (bytes x 10 / baud). A pseudo-terminal does not slow the
// bytes down, so the wall time must stay within 1.3 x the line time plus the simulator's reply
// delays: the program adds no waits of its own between the requests.

#include "sensor/InstrumentGate.h"
#include "BenchSupport.h"

#include "initialisation/InitialisationRun.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensor/CSensor.h"

#include "Profiles.h"
#include "Simulator.h"
#include "WriteJournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kAddress = 7;
constexpr int kBaud = 38400;
constexpr qint64 kTurnaroundUs = 1000;

// The reply's length for a request the simulator answers normally.
int replyBytes(const QByteArray& frame)
{
    const int function = frame.size() > 1 ? static_cast<std::uint8_t>(frame.at(1)) : 0;
    if (function == Modbus::FC::WriteMultipleRegisters)
        return 8;
    if (function == Modbus::FC::ReadHoldingRegisters && frame.size() >= 6)
        return 5 + 2 * ((static_cast<std::uint8_t>(frame.at(4)) << 8) | static_cast<std::uint8_t>(frame.at(5)));
    if (function == Modbus::FC::ReportSlaveId)
        return 11;
    return 0;
}

void InitialiseLargestModel(benchmark::State& state)
{
    Modbus::BuildCRCTables();
    sim::Bus bus;
    bus.setTurnaroundUs(kTurnaroundUs);
    auto& inst = static_cast<sim::ModelInstrument&>(bus.add(sim::makeInstrument(kAddress, Models::Code(Model::MVQE))));
    bench::PtyLine pty(bus);
    platform::SerialSettings settings;
    settings.baud = kBaud;
    if (!pty.start(state, settings))
        return;

    for (auto _ : state) {
        sim::wipeConfiguration(inst);
        CSensor sensor;
        if (sensor.QueryInitialize(kAddress) != stsOK) {
            state.SkipWithError("the instrument does not answer");
            break;
        }
        bus.clearRequests();
        SensorInit::Input input;
        input.name = QStringLiteral("Bench");
        input.serial = 1;
        QElapsedTimer wall;
        wall.start();
        InstrumentGate gate(sensor);
        const StatusCode rc = SensorInit::Initialise(sensor, gate, input, {});
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        if (rc != stsOK) {
            state.SkipWithError("the initialisation failed");
            break;
        }
        qint64 bytes = 0;
        const auto requests = bus.requests();
        for (const auto& r : requests)
            bytes += r.frame.size() + replyBytes(r.frame);
        const double lineMs = double(bytes) * 10.0 * 1000.0 / kBaud;
        const double delaysMs = double(requests.size()) * kTurnaroundUs / 1000.0;
        state.counters["requests"] = double(requests.size());
        state.counters["bytes"] = double(bytes);
        state.counters["wall_ms"] = wallMs;
        state.counters["line_ms"] = lineMs;
        state.counters["reply_delays_ms"] = delaysMs;
        if (wallMs > 1.3 * lineMs + delaysMs)
            state.SkipWithError("the wall time exceeds 1.3 x the line time plus the reply delays");
    }
}

BENCHMARK(InitialiseLargestModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
