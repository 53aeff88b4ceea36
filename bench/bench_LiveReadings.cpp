// Five minutes of live readings in the Sensor window, as the user takes them with Start: five runs
// of 62 readings, one each tick of the window's one-second timer, of a Pelagix with four channels
// in use, on a clean line. The in-process simulator's line carries the bytes on the virtual clock
// at 38,400 baud and the ticks advance it a second each, so five minutes of readings take only
// the processor time of the program's work and the simulator's. The main window is shown (its
// status bar and activity lights take part), on the offscreen platform unless QT_QPA_PLATFORM
// names another.
//   cpu_s      processor time of the five runs (the program's own thread)
//   requests   requests the five runs sent
//   rows       rows the readings grid shows after the last run
//   line_s     the time the runs take on the virtual clock
//
// Under callgrind, --toggle-collect='*fiveMinutesOfReadings*' counts the instructions of the runs
// alone.

#include "BenchSupport.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Places.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include "SimLine.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr int kAddress = 3;
constexpr int kRuns = 5;
constexpr int kTicksPerRun = 62;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

class QuietPrompts : public platform::Prompts {
public:
    QStringList shown;
    platform::Answer message(const QString& text, platform::Icon, platform::Buttons, const QString&,
                             platform::Answer defaultAnswer) override
    {
        shown << text;
        return defaultAnswer;
    }
};

// Five runs of Start, each of its 62 ticks a second apart on the virtual clock.
[[gnu::noinline]] void fiveMinutesOfReadings(frmSensor& window, sim::VirtualClock& clock)
{
    for (int run = 0; run < kRuns; ++run) {
        window.cmdStart_Click();
        for (int tick = 0; tick < kTicksPerRun; ++tick) {
            clock.advanceMs(1000);
            window.timerRealTime_Timer();
        }
    }
}

void LiveReadings5Minutes(benchmark::State& state)
{
    Modbus::BuildCRCTables();
    Modbus::EndModbusOp();
    QTemporaryDir dir;
    platform::FixedPlaces places(dir.path(), dir.path(), dir.filePath(QStringLiteral("bench.ini")));
    QuietPrompts prompts;
    bench::QuietDesktop desktop;
    sim::VirtualClock clock;
    clock.eventTurnMs = 0;
    sim::Bus bus;
    sim::SimLine line(bus, clock);
    platform::setPlaces(&places);
    platform::setPrompts(&prompts);
    platform::setDesktop(&desktop);
    platform::setClock(&clock);
    bench::addLoggedPelagix(bus, kAddress, 10);
    line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
    platform::setSerial(&line);

    {
        auto main = std::make_unique<Main>();
        main->resize(1000, 700);
        main->show();
        platform::setSerial(&line);
        QCoreApplication::processEvents();
        // The line is open: the Sensor window scans the one address and reads what it finds.
        gAccess.gbConnected = true;
        gComm.giMinAddress = kAddress;
        gComm.giMaxAddress = kAddress;
        frmSensor::Install();
        frmSensor::Display(0, 999);
        frmSensor* window = frmSensor::Instance();
        if (window)
            window->Timer1_Timer();
        if (!window || !frmSensor::CurrentSensor()) {
            state.SkipWithError("the Sensor window found no instrument");
        } else {
            double cpu = 0, lineSeconds = 0;
            std::size_t requests = 0;
            for (auto _ : state) {
                bus.clearRequests();
                const qint64 lineStart = clock.ms();
                const double started = threadCpuSeconds();
                fiveMinutesOfReadings(*window, clock);
                cpu = threadCpuSeconds() - started;
                lineSeconds = (clock.ms() - lineStart) / 1000.0;
                requests = bus.requests().size();
                state.SetIterationTime(cpu);
            }
            state.counters["cpu_s"] = cpu;
            state.counters["requests"] = double(requests);
            state.counters["rows"] = window->findChild<QTableWidget*>(QStringLiteral("gridData"))->rowCount();
            state.counters["line_s"] = lineSeconds;
            state.counters["boxes"] = prompts.shown.size();
            window->CloseWindow();
        }
        QCoreApplication::processEvents();
    }
    platform::setSerial(nullptr);
    platform::setClock(nullptr);
    platform::setDesktop(nullptr);
    platform::setPrompts(nullptr);
    platform::setPlaces(nullptr);
}
BENCHMARK(LiveReadings5Minutes)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
