// The communication test at 1000 tests a minute against the simulator on a pseudo-terminal,
// driven by a timer on the event loop as the window drives it: the period achieved over 1000
// tests should stay within 10 % of the 60 ms set, and the program's thread should spend less
// than a tenth of the time on the CPU (it waits for the timer and for replies, it does not
// spin).

#include "BenchSupport.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensorwindow/CommTest.h"

#include "Profiles.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace {

constexpr int kAddress = 7;
constexpr int kTests = 1000;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

void CommTestRate1000(benchmark::State& state)
{
    Modbus::BuildCRCTables();
    sim::Bus bus;
    bus.add(sim::makeInstrument(kAddress, 5));
    bench::PtyLine pty(bus);
    if (!pty.start(state))
        return;

    for (auto _ : state) {
        CommTester tester;
        tester.addressText = QString::number(kAddress);
        tester.rateText = QStringLiteral("1000");
        tester.sizeText = QStringLiteral("40");
        if (tester.StartRun() != CommTester::Start::Started) {
            state.SkipWithError("the run did not start");
            break;
        }
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(tester.timerPeriodMs());
        qint64 firstMs = -1, lastMs = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuMs();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = wall.elapsed();
            if (firstMs < 0)
                firstMs = now;
            lastMs = now;
            tester.Tick();
            if (tester.counters().tests >= kTests) {
                timer.stop();
                loop.quit();
            }
        });
        timer.start();
        loop.exec();
        const double cpuMs = threadCpuMs() - cpuStart;
        const double elapsed = double(wall.elapsed());
        const double period = double(lastMs - firstMs) / (kTests - 1);
        state.counters["period_ms"] = period;
        state.counters["period_error_pct"] = 100.0 * std::abs(period - tester.timerPeriodMs()) / tester.timerPeriodMs();
        state.counters["cpu_pct"] = 100.0 * cpuMs / elapsed;
        state.counters["errors"] = tester.counters().errors;
        if (std::abs(period - tester.timerPeriodMs()) > 0.1 * tester.timerPeriodMs())
            state.SkipWithError("the achieved period is more than 10 % off the set period");
        else if (cpuMs > 0.1 * elapsed)
            state.SkipWithError("the program's thread used more than 10 % of a core");
    }
}

BENCHMARK(CommTestRate1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
