#pragma once

// What the benchmark programs share: the program's main, the pseudo-terminal the simulator serves
// for benchmarks of the real serial-port path, and the process's memory figures (Linux).

#include "platform/Platform.h"
#include "platform/QtSerialLine.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"

#include "Flash.h"
#include "PtyServer.h"
#include "Simulator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

namespace bench {

// No key held, no beep, no document opened; the pointer only remembered: the desktop of the
// benchmarks that run windows.
class QuietDesktop : public platform::Desktop {
public:
    bool ctrlDown() override { return false; }
    bool altDown() override { return false; }
    void beep() override {}
    platform::Pointer pointer() override { return pointer_; }
    void setPointer(platform::Pointer pointer) override { pointer_ = pointer; }
    bool openDocument(const QString&) override { return true; }

private:
    platform::Pointer pointer_ = platform::Pointer::Default;
};

// Seconds on the steady clock, for wall times measured by hand (UseManualTime).
inline double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs the benchmarks the command line selects (all when it names none) inside a Qt application
// of type App: QCoreApplication, or QApplication for benchmarks that make windows, which then go
// to the offscreen platform unless QT_QPA_PLATFORM names another. Prepare runs once the
// application exists, Finish after the last benchmark. An argument that neither Qt nor the
// benchmark library takes is reported and ends the program with 1.
template <typename App = QCoreApplication>
int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                  const std::function<void()>& finish = {})
{
    if constexpr (!std::is_same_v<App, QCoreApplication>) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    App app(argc, argv);
    // The benchmarks run the program's logic without its windows: every service answers through
    // its stand-in, on purpose.
    services::InstallNothing();
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}

// The program's serial line on a pseudo-terminal that the simulator serves for Bus on a thread of
// its own: the real serial-port path, which carries the bytes at once. While started it is the
// program's line.
class PtyLine {
public:
    explicit PtyLine(sim::Bus& bus) : server_(bus) {}
    ~PtyLine() { stop(); }

    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pseudo-terminal, serves it and opens the program's line on it at Settings; false,
    // with the benchmark skipped, when the system refuses either.
    bool start(benchmark::State& state, const platform::SerialSettings& settings = {})
    {
        if (!server_.open()) {
            state.SkipWithError("cannot open a pseudo-terminal");
            return false;
        }
        server_.startThread();
        if (!line_.open(server_.path(), settings, platform::Handshake::None)) {
            state.SkipWithError("cannot open the pseudo-terminal");
            return false;
        }
        platform::setSerial(&line_);
        return true;
    }

    // Takes the line from the program, closes it and stops serving.
    void stop()
    {
        platform::setSerial(nullptr);
        line_.close();
        server_.stopThread();
    }

private:
    sim::PtyServer server_;
    platform::QtSerialLine line_;
};

// Resets the peak resident memory, so the next reading covers only what follows.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A field of /proc/self/status in megabytes ("VmHWM:" the peak, "VmRSS:" the present).
inline double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

inline double peakMegabytes() { return statusMegabytes("VmHWM:"); }
inline double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// The record table of a data file: rows 0 to RecordCount of 2n + 1 values, and the time stamps
// 0 to RecordCount + 1.
inline double tableMegabytes(const CSensor& sensor)
{
    const double rows = double(sensor.RecordCount()) + 1;
    const double columns = 2.0 * sensor.ChannelsUsedCount() + 1;
    return (rows * columns + rows + 1) * sizeof(double) / (1024 * 1024);
}

// A Pelagix with four channels enabled (six-word records) holding one finished session of
// Records records at a one-second interval: what the upload benchmarks upload. It keeps the
// generic channels the benchmarks were first measured with.
inline sim::LoggingInstrument& addLoggedPelagix(sim::Bus& bus, int address, int records)
{
    sim::ProfileOptions generic;
    generic.channels = sim::ChannelSet::Generic;
    sim::LoggingInstrument& inst = sim::addLogger(bus, address, 3, 0, 0, generic);
    inst.setReg(0x8000 + 10, 0xF);
    inst.setFlashWords(2 * 1024 * 1024);
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = QStringLiteral("Benchmark");
    plan.intervalSeconds = 1;
    inst.startSession(plan);
    inst.logRecords(records);
    inst.terminateSession();
    return inst;
}

}  // namespace bench
