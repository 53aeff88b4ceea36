// The Graphing window on a file of a million records:
//   LoadGraph1M          1,000,000 records of 8 channels opened in the Graphing window: read, copy,
//                        limits and the first full pass (goal: under 1.5 s); the memory the
//                        process holds more with the file plotted, against the file's record table
//                        (goal: at most 1.3 x), and its peak during the load
//   PaintOneChannel1M    a full pass of 1,000,000 visible records of one channel into a
//                        1920 x 1080 picture (goal: under 16 ms)
//   PaintEightChannels1M the same with all 8 channels (goal: under 50 ms)
//   PaintOneChannelPoints1M  one channel with Data Points on: a marker on every distinct pixel
//   PaintFarFutureTime1M the one-channel pass when the last record's time stamp lies far in the
//                        future (a damaged ".tvb"): the time axis may not cost more than the
//                        records (goal: under 16 ms, as PaintOneChannel1M)
//   ScrollStep1M         one step of the horizontal scroll bar over the file zoomed 10-fold:
//                        limits, record range and a full pass, 100 steps (goal: mean under 16 ms)

#include "BenchLoggerFile.h"
#include "BenchSupport.h"

#include "graph/AxisScale.h"
#include "graph/GraphSettings.h"
#include "graph/frmGraph.h"
#include "graph/ui/GraphPainter.h"
#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRecords = bench::kLoggerFileRecords;
constexpr int kChannels = 8;

// A million records of eight noisy waves, a record a second, shown in full.
const graph::GraphState& millionRecords()
{
    static const graph::GraphState state = [] {
        graph::GraphState s;
        s.recordCount = kRecords;
        s.channelCount = kChannels;
        s.time.resize(std::size_t(kRecords) + 1);
        s.values.resize(kChannels + 1);
        const double start = 45873.0;
        for (int r = 1; r <= kRecords; ++r)
            s.time[std::size_t(r)] = start + r / 86400.0;
        for (int i = 1; i <= kChannels; ++i) {
            auto& v = s.values[std::size_t(i)];
            v.resize(std::size_t(kRecords) + 1);
            for (int r = 1; r <= kRecords; ++r)
                v[std::size_t(r)] = 50 + 40 * std::sin(r / (500.0 * i)) + double((qint64(r) * 7919 + i) % 17) - 8;
            s.axisTitles[std::size_t(i)] = QStringLiteral("Channel %1(Units)").arg(i);
            s.descriptions[std::size_t(i)] = QStringLiteral("Channel %1").arg(i);
            s.digits[std::size_t(i)] = 2;
            s.unitDecimals[std::size_t(i)] = 2;
            for (int set = 0; set < graph::kLimitSets; ++set) {
                s.lower(i, set) = 0;
                s.upper(i, set) = 100;
            }
            s.limitSelections[std::size_t(i)] = graph::FullScaleLimits;
        }
        for (int set = 0; set < graph::kLimitSets; ++set) {
            s.lower(0, set) = s.time[1];
            s.upper(0, set) = s.time[std::size_t(kRecords)];
        }
        s.limitSelections[0] = graph::FullScaleLimits;
        s.title = QStringLiteral("Benchmark");
        graph::ZoomAllOutLimits(s);
        return s;
    }();
    return state;
}

graph::ChannelSettings plotting(int channels)
{
    graph::ChannelSettings c = graph::ChannelSettings::Defaults();
    for (int i = 1; i <= graph::kMaxAxis; ++i)
        c.plot[std::size_t(i)] = i <= channels;
    return c;
}

void paintBenchmark(benchmark::State& st, int channels, bool points = false)
{
    const graph::GraphState& s = millionRecords();
    const graph::ChannelSettings c = plotting(channels);
    graph::PaintOptions o;
    o.font = look::SansFont(8.25);
    o.markers = points;
    QImage image(1920, 1080, QImage::Format_RGB32);
    graph::GraphPainter painter;
    for (auto _ : st) {
        QPainter p(&image);
        benchmark::DoNotOptimize(painter.Paint(p, image.size(), s, c, o));
    }
    st.counters["records_per_s"] =
        benchmark::Counter(double(kRecords) * double(st.iterations()), benchmark::Counter::kIsRate);
}

void PaintOneChannel1M(benchmark::State& st) { paintBenchmark(st, 1); }
BENCHMARK(PaintOneChannel1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void PaintEightChannels1M(benchmark::State& st) { paintBenchmark(st, kChannels); }
BENCHMARK(PaintEightChannels1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void PaintOneChannelPoints1M(benchmark::State& st) { paintBenchmark(st, 1, true); }
BENCHMARK(PaintOneChannelPoints1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void PaintFarFutureTime1M(benchmark::State& st)
{
    static const graph::GraphState state = [] {
        graph::GraphState s = millionRecords();
        // The last record some thousand million days on: 100000 ticks of the 10000-day step.
        s.time[std::size_t(kRecords)] = s.time[1] + 1e9;
        for (int set = 0; set < graph::kLimitSets; ++set)
            s.upper(0, set) = s.time[std::size_t(kRecords)];
        graph::ZoomAllOutLimits(s);
        return s;
    }();
    const graph::ChannelSettings c = plotting(1);
    graph::PaintOptions o;
    o.font = look::SansFont(8.25);
    QImage image(1920, 1080, QImage::Format_RGB32);
    graph::GraphPainter painter;
    for (auto _ : st) {
        QPainter p(&image);
        benchmark::DoNotOptimize(painter.Paint(p, image.size(), state, c, o));
    }
}
BENCHMARK(PaintFarFutureTime1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScrollStep1M(benchmark::State& st)
{
    graph::GraphState s = millionRecords();
    const graph::ChannelSettings c = plotting(kChannels);
    graph::PaintOptions o;
    o.font = look::SansFont(8.25);
    QImage image(1920, 1080, QImage::Format_RGB32);
    graph::GraphPainter painter;
    // Zoomed 10-fold: a window of 3000 units, stepped by its twentieth.
    const int window = graph::kScrollUnits / 10;
    const int step = window / 20;
    int value = 0;
    for (auto _ : st) {
        value = value + step > graph::kScrollUnits - window ? 0 : value + step;
        graph::HScrollLimits(s, value, window);
        graph::Rescale(s);
        QPainter p(&image);
        benchmark::DoNotOptimize(painter.Paint(p, image.size(), s, c, o));
    }
}
BENCHMARK(ScrollStep1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

void LoadGraph1M(benchmark::State& st)
{
    const QString& path = bench::loggerFile();
    // The file's table: time stamps and a display value and a raw count per channel.
    const double tableMB = double(kRecords + 2) * 8.0 * (1 + 2 * kChannels + 1) / (1024 * 1024);
    double graphMB = 0;
    double held = 0;
    double peak = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const double before = bench::residentMegabytes();
        bench::resetPeak();
        st.ResumeTiming();
        frmGraph::Display(path, QString());
        frmGraph* w = frmGraph::Instance();
        if (!w || w->state().recordCount != kRecords) {
            st.SkipWithError("the file was not plotted");
            break;
        }
        st.PauseTiming();
        QCoreApplication::processEvents();
        held = std::max(held, bench::residentMegabytes() - before);
        peak = std::max(peak, bench::peakMegabytes() - before);
        const graph::GraphState& g = w->state();
        graphMB = double(g.time.size()) * 8.0 * (1 + g.channelCount) / (1024 * 1024);
        w->Unload();
        frmGraph::Destroy();
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["table_MB"] = tableMB;
    st.counters["graph_table_vs_record_table"] = graphMB / tableMB;
    // What the process holds more with the file plotted than before, and its peak on the way,
    // against the file's record table (the goal for what it holds: at most 1.3).
    st.counters["held_MB"] = held;
    st.counters["held_vs_record_table"] = held / tableMB;
    st.counters["peak_vs_record_table"] = peak / tableMB;
}
BENCHMARK(LoadGraph1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] {
        bench::setUnits(/*fahrenheit=*/false, /*userDefined=*/false);
    });
}
