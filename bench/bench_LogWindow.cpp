// The communication log window grows without limit until "Clear!", so appending a line must cost
// the same at the end of a long log as at its start, and saving a long log must stay quick.
//   LogAppend/N       one coloured line appended to a log that already holds N lines (window
//                     shown, events run every 100 lines as between the steps of a scan)
//   LogAppend100k     100,000 lines in one run; first_us and last_us are the cost per line of the
//                     first and the last 1,000 lines, last_over_first their ratio (about 1 is
//                     the goal: no slowdown as the log grows)
//   LogSaveText100k / LogSaveRtf100k   saving 100,000 lines as plain text and as rich text

#include "BenchSupport.h"

#include "link/Colors.h"
#include "link/frmLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const std::uint32_t kColours[] = {Colors::LogBlue, Colors::LogDarkGreen, Colors::LogDarkGreen, Colors::LogOrange,
                                  Colors::LogMagenta, Colors::LogRed};

QString line(int i)
{
    return QStringLiteral("03/14/26 09:26:53   sent 8: 7 3 0 0 0 2 C4 6D  line %1\r\n").arg(i);
}

frmLog* freshLog()
{
    if (frmLog::Instance()) {
        frmLog::Instance()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    frmLog::Display();
    QCoreApplication::processEvents();
    return frmLog::Instance();
}

void fill(int lines)
{
    for (int i = 0; i < lines; ++i) {
        frmLog::Log(kColours[i % 6], line(i));
        if (i % 100 == 99)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

void LogAppend(benchmark::State& state)
{
    freshLog();
    fill(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        frmLog::Log(kColours[i % 6], line(i));
        if (++i % 100 == 0)
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogAppend)->Arg(0)->Arg(25000)->Arg(50000)->Arg(99000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void LogAppend100k(benchmark::State& state)
{
    constexpr int kLines = 100000;
    constexpr int kSample = 1000;
    for (auto _ : state) {
        freshLog();
        QElapsedTimer timer;
        qint64 firstNs = 0, lastNs = 0;
        timer.start();
        for (int i = 0; i < kLines; ++i) {
            if (i == kLines - kSample)
                timer.restart();
            frmLog::Log(kColours[i % 6], line(i));
            if (i % 100 == 99)
                QCoreApplication::processEvents();
            if (i == kSample - 1)
                firstNs = timer.nsecsElapsed();
        }
        lastNs = timer.nsecsElapsed();
        state.counters["first_us"] = static_cast<double>(firstNs) / kSample / 1000.0;
        state.counters["last_us"] = static_cast<double>(lastNs) / kSample / 1000.0;
        state.counters["last_over_first"] = static_cast<double>(lastNs) / static_cast<double>(firstNs);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(LogAppend100k)->Iterations(1)->Unit(benchmark::kMillisecond);

void save(benchmark::State& state, const char* name)
{
    freshLog();
    fill(100000);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        if (!frmLog::Instance()->SaveToFile(path))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

void LogSaveText100k(benchmark::State& state) { save(state, "log.txt"); }
void LogSaveRtf100k(benchmark::State& state) { save(state, "log.rtf"); }
BENCHMARK(LogSaveText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(LogSaveRtf100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Window positions of the benchmark go to a settings file of its own.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    return bench::runBenchmarks<QApplication>(argc, argv, {}, [] {
        if (frmLog::Instance())
            frmLog::Instance()->close();
    });
}
