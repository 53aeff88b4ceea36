// The demo line (quorvex-sim's instruments at 1, 3 and 5) over a pseudo-terminal, as the user
// meets it: Rescan Sensors walks the addresses as the scan does (identify each, read the
// configuration of what answers, in one operation, ending on empty addresses), and a Refresh of
// an instrument that stopped answering fails and shows its box, and one of an instrument that
// answers reads it in full. At the default time-out
// (125 ms, one retry) and at the radio network preset (1500 ms, three retries).
//
// Arguments besides the benchmark library's:
//   --scan-to=N   the scan covers addresses 1 to N (default 8)
// Counters:
//   seconds   wall time from the operation's start to the end of its box (or of the scan)
//   found     instruments found (the scan)

#include "BenchSupport.h"

#include "Demo.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "sensor/CSensor.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int gScanTo = 8;

struct World {
    sim::Bus bus;
    std::unique_ptr<bench::PtyLine> line;
    CSensor sensor;
    bool ready = false;
};

World& world(benchmark::State& state)
{
    static World* w = nullptr;
    if (!w) {
        w = new World;
        Modbus::BuildCRCTables();
        sim::addDemoInstruments(w->bus, 0, QDateTime::currentDateTime());
        w->line = std::make_unique<bench::PtyLine>(w->bus);
        w->ready = w->line->start(state);
    }
    return *w;
}

void preset(int timeoutMs, int retries)
{
    gComm.giTimeout = timeoutMs;
    gComm.giRetries = retries;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = 0;  // the first try follows the wake-up, as after a quiet spell
    QThread::msleep(50);
    platform::serial().clearInput();
}

// Runs Job once per iteration at the time-out and retries given, timed from its start to its end
// (its box included).
template <class Job>
void timed(benchmark::State& state, int timeoutMs, int retries, Job job)
{
    World& w = world(state);
    if (!w.ready)
        return;
    for (auto _ : state) {
        preset(timeoutMs, retries);
        const double start = bench::nowSeconds();
        job(w);
        const double seconds = bench::nowSeconds() - start;
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
    }
}

void Scan(benchmark::State& state, int timeoutMs, int retries)
{
    timed(state, timeoutMs, retries, [&state](World& w) {
        int found = 0;
        Modbus::BeginModbusOp(QStringLiteral("FindSensors"));
        for (int a = 1; a <= gScanTo; ++a) {
            if (w.sensor.QuerySensorID(a) != stsOK)
                continue;
            ++found;
            w.sensor.QueryScan(a, w.sensor.SensorCode());
        }
        Modbus::EndModbusOp();
        state.counters["found"] = found;
    });
}

void Refresh(benchmark::State& state, int timeoutMs, int retries)
{
    timed(state, timeoutMs, retries, [](World& w) {
        Modbus::BeginModbusOp(QStringLiteral("Refresh"));
        const StatusCode rc = w.sensor.QuerySensorID(7);  // nobody at 7
        Modbus::EndModbusOp();
        STS::ShowStatusError(QStringLiteral("Accessing Sensor"), rc);
    });
}

// A Refresh of an instrument that answers: the full read of the demo's KC40 at 3 (identity,
// header, name, channel table and texts, both calibration blocks, status block, sessions).
void RefreshRead(benchmark::State& state, int timeoutMs, int retries)
{
    timed(state, timeoutMs, retries, [&state](World& w) {
        Modbus::BeginModbusOp(QStringLiteral("Refresh"));
        const StatusCode rc = w.sensor.QueryInitialize(3);
        Modbus::EndModbusOp();
        state.counters["read"] = rc == stsOK ? 1 : 0;
    });
}

void ScanDefault(benchmark::State& state) { Scan(state, 125, 1); }
void RefreshReadDefault(benchmark::State& state) { RefreshRead(state, 125, 1); }
void ScanRadioPreset(benchmark::State& state) { Scan(state, 1500, 3); }
void RefreshSilentDefault(benchmark::State& state) { Refresh(state, 125, 1); }
void RefreshSilentRadioPreset(benchmark::State& state) { Refresh(state, 1500, 3); }

}  // namespace

BENCHMARK(ScanDefault)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ScanRadioPreset)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RefreshSilentDefault)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RefreshReadDefault)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RefreshSilentRadioPreset)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scan-to=", 10) == 0)
            gScanTo = std::atoi(argv[i] + 10);
        else
            argv[out++] = argv[i];
    }
    return bench::runBenchmarks(out, argv);
}
