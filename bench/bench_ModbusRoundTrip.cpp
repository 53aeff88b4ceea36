// Round trips on a pseudo-terminal against the simulator: a read of 96 registers and a write of
// one register, through our transaction and through libmodbus's master, in the same run.
// Afterwards a table puts the two side by side with their ratio (ours / libmodbus; at most 1
// is the goal) and shows how much of each round trip the waiting thread spent on the CPU: the
// wait should sleep in waitForReadyRead, not spin.

#include "WritePermitForTests.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"

#include "PtyServer.h"
#include "Simulator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kAddress = 1;

struct Fixture {
    sim::Bus bus;
    std::unique_ptr<sim::PtyServer> server;
    Fixture()
    {
        auto& instrument = bus.add(kAddress, 3);
        for (int i = 0; i < 96; ++i)
            instrument.setReg(0x100 + i, static_cast<std::uint16_t>(i * 7));
        bus.setTurnaroundUs(0);
        server = std::make_unique<sim::PtyServer>(bus);
        server->open();
        server->startThread();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Round trips of one request through our transaction on a QSerialPort to the simulator's pty.
void ours(benchmark::State& state, int function, const QByteArray& request, int replyLength)
{
    Modbus::BuildCRCTables();
    platform::QtSerialLine line;
    if (!line.open(fixture().server->path(), platform::SerialSettings{}, platform::Handshake::None)) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    platform::setSerial(&line);
    QByteArray reply;
    for (auto _ : state) {
        const StatusCode rc = Modbus::IsWriteFunction(function)
                                  ? Modbus::ModbusTransaction(WritePermitForTests::At(kAddress), function, request, reply,
                                                              replyLength, 1000)
                                  : Modbus::ModbusTransaction(kAddress, function, request, reply, replyLength, 1000);
        if (rc != stsOK)
            state.SkipWithError("request failed");
        fixture().bus.clearRequests();
    }
    platform::setSerial(nullptr);
}

void OursRead96(benchmark::State& state) { ours(state, 3, QByteArray::fromHex("01000060"), 193); }
void OursWrite1(benchmark::State& state) { ours(state, 16, QByteArray::fromHex("0200000102ABCD"), 4); }

modbus_t* libmodbusMaster()
{
    modbus_t* ctx = modbus_new_rtu(fixture().server->path().toLocal8Bit().constData(), 38400, 'N', 8, 1);
    if (!ctx)
        return nullptr;
    modbus_set_slave(ctx, kAddress);
    modbus_set_response_timeout(ctx, 1, 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

void LibmodbusRead96(benchmark::State& state)
{
    modbus_t* ctx = libmodbusMaster();
    if (!ctx) {
        state.SkipWithError("libmodbus cannot open the pseudo-terminal");
        return;
    }
    std::uint16_t words[96];
    for (auto _ : state) {
        if (modbus_read_registers(ctx, 0x100, 96, words) != 96)
            state.SkipWithError("read failed");
        fixture().bus.clearRequests();
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

void LibmodbusWrite1(benchmark::State& state)
{
    modbus_t* ctx = libmodbusMaster();
    if (!ctx) {
        state.SkipWithError("libmodbus cannot open the pseudo-terminal");
        return;
    }
    // Function 16 with one register: the same frame our write sends.
    const std::uint16_t value = 0xABCD;
    for (auto _ : state) {
        if (modbus_write_registers(ctx, 0x200, 1, &value) != 1)
            state.SkipWithError("write failed");
        fixture().bus.clearRequests();
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

BENCHMARK(OursRead96)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LibmodbusRead96)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OursWrite1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LibmodbusWrite1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each benchmark's times for the comparison table, by its name without the aggregate's
// suffix: a single run's times, or with repetitions the median's (whether or not the repetitions
// themselves are reported).
class Collector : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0, cpu = 0;
        bool median = false;
    };
    std::map<std::string, Times> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median)
                continue;
            Times& t = times[r.run_name.str()];
            if (t.median && !median)
                continue;
            t = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), median};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\n%-12s %14s %14s %8s %12s %12s\n", "round trip", "ours (us)", "libmodbus (us)", "ratio",
                "ours cpu %", "libmodbus cpu %");
    for (const auto& [label, ours, theirs] :
         {std::tuple{"read 96", "OursRead96/real_time", "LibmodbusRead96/real_time"},
          std::tuple{"write 1", "OursWrite1/real_time", "LibmodbusWrite1/real_time"}}) {
        const auto a = collector.times.find(ours);
        const auto b = collector.times.find(theirs);
        if (a == collector.times.end() || b == collector.times.end())
            continue;
        std::printf("%-12s %14.1f %14.1f %8.2f %11.0f%% %11.0f%%\n", label, a->second.real, b->second.real,
                    a->second.real / b->second.real, 100 * a->second.cpu / a->second.real,
                    100 * b->second.cpu / b->second.real);
    }
    benchmark::Shutdown();
    return 0;
}
