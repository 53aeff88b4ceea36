// A settings save's work on the text of the settings file: the change written into a text the
// program did not write, keeping every other byte. The text is read once to find the lines, and
// once more to check the result, so a text ten times longer takes about ten times as long,
// whether it is one line an editor or a damaged disk left (300,000 and 3,000,000 characters) or
// a file of many settings (10,000 and 100,000 lines). Read*: the program's reading of the same
// texts, which it does once each time the file has changed.
//   bytes_per_s   bytes of the settings file per second

#include "BenchSupport.h"

#include "platform/IniText.h"

#include <benchmark/benchmark.h>

namespace {

const QVariantMap kChange{{QStringLiteral("Main/Left"), QStringLiteral("1800")},
                          {QStringLiteral("Main/Top"), QStringLiteral("1350")},
                          {QStringLiteral("Connection/Connection"), QStringLiteral("COM 1")}};

void measureReading(benchmark::State& state, const QByteArray& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ReadIniText(text).values.size());
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void measure(benchmark::State& state, const QByteArray& text)
{
    for (auto _ : state) {
        const std::optional<QByteArray> edited = platform::EditedIniText(text, kChange);
        if (!edited) {
            state.SkipWithError("the change was not written");
            break;
        }
        benchmark::DoNotOptimize(edited->size());
    }
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

QByteArray oneLongLine(qsizetype length) { return "[Main]\nLeft=1\n" + QByteArray(length, 'x') + "\nTop=2\n"; }

QByteArray manySettings(int count)
{
    QByteArray text = "; written by hand\n[Main]\nLeft=1\nTop=2\n";
    for (int i = 0; i < count; ++i)
        text += "[Section" + QByteArray::number(i % 100) + "]\nKey" + QByteArray::number(i) + "=\"a, b\" ; note\n";
    return text;
}

void OneLongLine(benchmark::State& state) { measure(state, oneLongLine(state.range(0))); }
void ManySettings(benchmark::State& state) { measure(state, manySettings(int(state.range(0)))); }
void ReadOneLongLine(benchmark::State& state) { measureReading(state, oneLongLine(state.range(0))); }
void ReadManySettings(benchmark::State& state) { measureReading(state, manySettings(int(state.range(0)))); }

BENCHMARK(OneLongLine)->Arg(300000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ManySettings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOneLongLine)->Arg(300000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadManySettings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
