// The firmware transfers against the simulator on a pseudo-terminal at 38400 baud: a 32 KB image
// through Modbus and an 8 KB image through the boot loader. Each reports its wall time against
// the line time of the bytes sent and received plus the simulator's own delays (the goal: within
// 1.3 times), and the program thread's share of a core. A pseudo-terminal carries bytes at once,
// so the line time is reckoned from the byte counts. A plain wait for a boot-loader answer must
// keep the thread under a tenth of a core: it sleeps in the port, it does not spin.

#include "sensor/InstrumentGate.h"
#include "BenchSupport.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "settings/FirmwareDownload.h"

#include "Firmware.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kAddress = 7;
constexpr int kBaud = 38400;
constexpr double kCharMs = 10.0 * 1000.0 / kBaud;  // start, 8 data and stop bits

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

QByteArray pattern(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 13) & 0xFF);
    return image;
}

struct Rig {
    sim::Bus bus;
    bench::PtyLine pty{bus};
    platform::SystemClock clock;
    CSensor sensor;
    sim::FirmwareInstrument* inst = nullptr;

    bool start(benchmark::State& state, int firmware, int imageBytes)
    {
        Modbus::BuildCRCTables();
        sim::ProfileOptions options;
        options.firmware = firmware;
        inst = &sim::addFirmwareInstrument(bus, kAddress, 5, options);
        inst->state.firmware = static_cast<std::uint16_t>(firmware);
        inst->imageBytes = imageBytes;
        inst->boot.imageBytes = imageBytes;
        platform::SerialSettings settings;
        settings.baud = kBaud;
        if (!pty.start(state, settings))
            return false;
        platform::setClock(&clock);
        if (sensor.QueryInitialize(kAddress) != stsOK) {
            state.SkipWithError("the instrument does not answer");
            return false;
        }
        bus.clearRequests();
        return true;
    }
    ~Rig()
    {
        pty.stop();
        platform::setClock(nullptr);
        bus.setRawDevice(nullptr);
    }
};

void report(benchmark::State& state, double wallMs, double cpuMs, double lineMs, double delaysMs)
{
    state.counters["wall_ms"] = wallMs;
    state.counters["line_ms"] = lineMs;
    state.counters["sim_delays_ms"] = delaysMs;
    state.counters["wall_over_budget"] = wallMs / (lineMs + delaysMs);
    state.counters["cpu_pct"] = 100.0 * cpuMs / wallMs;
    if (wallMs > 1.3 * (lineMs + delaysMs))
        state.SkipWithError("slower than 1.3 times the line time and the simulator's delays");
}

void ModbusWay32KB(benchmark::State& state)
{
    Rig rig;
    if (!rig.start(state, 0x0200, 32768))
        return;
    const QByteArray image = pattern(32768);
    for (auto _ : state) {
        rig.bus.clearRequests();
        rig.inst->loadedImages.clear();
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        InstrumentGate gate(rig.sensor);
        const QString failure = Special::LoadByModbus(rig.sensor, gate.Permit(), image);
        const double cpuMs = threadCpuMs() - cpu;
        const double wallMs = double(wall.elapsed());
        if (!failure.isEmpty() || rig.inst->loadedImages.size() != 1 || rig.inst->loadedImages[0] != image) {
            state.SkipWithError("the image did not arrive");
            break;
        }
        // Every request and its 8-byte reply, the turnaround of each, and the pause after the reload.
        double bytes = 0;
        const auto requests = rig.bus.requests();
        for (const sim::LoggedRequest& r : requests)
            bytes += r.frame.size() + (r.address() == 0 ? 0 : 8);
        const double delays = requests.size() * 1.0 + Special::kReloadPauseMs;
        report(state, wallMs, cpuMs, bytes * kCharMs, delays);
    }
}

void BootLoaderWay8KB(benchmark::State& state)
{
    Rig rig;
    if (!rig.start(state, 0x0012, 8192))
        return;
    rig.inst->bootOnReload = true;
    const QByteArray image = pattern(8192);
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        InstrumentGate gate(rig.sensor);
        const QString failure = Special::LoadByBootLoader(gate.Permit(), image);
        const double cpuMs = threadCpuMs() - cpu;
        const double wallMs = double(wall.elapsed());
        if (!failure.isEmpty() || !rig.inst->boot.finished()) {
            state.SkipWithError("the boot loader did not take the image");
            break;
        }
        const int pages = 8192 / Special::kPageBytes;
        // The reload request and its reply, then per page "P", "p", 64 bytes and the answer.
        const double bytes = 9 + 8 + pages * (1 + 1 + Special::kPageBytes + 1);
        const double delays = 1.0 + pages * (rig.inst->boot.promptDelayUs + rig.inst->boot.pageDelayUs) / 1000.0;
        report(state, wallMs, cpuMs, bytes * kCharMs, delays);
    }
}

void SilentWaitForAnswer(benchmark::State& state)
{
    Rig rig;
    if (!rig.start(state, 0x0012, 8192))
        return;
    gComm.giTimeout = 20;  // 200 ticks are one second
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        QString reply;
        Special::WaitForReply(QStringLiteral("p"), reply, Special::kReplyTicks);
        const double cpuMs = threadCpuMs() - cpu;
        const double wallMs = double(wall.elapsed());
        state.counters["wall_ms"] = wallMs;
        state.counters["cpu_pct"] = 100.0 * cpuMs / wallMs;
        if (cpuMs > 0.1 * wallMs)
            state.SkipWithError("the wait used more than 10 % of a core");
    }
    gComm.giTimeout = LinkDefaults::TimeoutMs;
}

BENCHMARK(ModbusWay32KB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BootLoaderWay8KB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(SilentWaitForAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
