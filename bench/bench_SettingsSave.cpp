// A settings save's work on the text of the settings file: the change written into a text the
// program did not write, keeping every other byte. The text is read once to find the lines, and
// only the lines changed or added are read again to check them, so a text ten times longer takes
// about ten times as long, whether it is one line an editor or a damaged disk left (300,000 and
// 3,000,000 characters) or a file of many settings (10,000 and 100,000 lines). Read*: the
// program's reading of the same texts, which it does once each time the file has changed.
// SaveAndLookUp: a save of one changed value through the settings store and the lookup after it,
// on a file of 100 and 10,000 settings: the save reads the file once, and the lookup finds what
// it wrote without reading it again. SaveGraphSettings: Display Setup's store of every axis of
// the Graphing window (33 axes, one value of them changed), one save. StartAndEnd: what a start
// and an end of the program do with a settings file of 3 KB and of 5 MB that the program read
// last in another run: the file read once, then the two saves of values it holds (the port chosen
// at start, the main window's place at the end), which return at once; StartRead: the read alone,
// for the difference. All on a file in memory where the system offers one, so that the figures are
// the program's work and not the disk's.
//   bytes_per_s   bytes of the settings file per second

#include "BenchSupport.h"

#include "graph/GraphSettings.h"
#include "platform/AppSettings.h"
#include "platform/IniText.h"
#include "platform/Places.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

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

// The settings store on a file of its own holding Text, in memory where the system has a folder
// for that.
class StoreOn {
public:
    explicit StoreOn(const QByteArray& text)
        : dir_(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quorvex-bench-XXXXXX")
                                                         : QDir::tempPath() + QStringLiteral("/quorvex-bench-XXXXXX")),
          places_(dir_.path(), dir_.path(), dir_.filePath(QStringLiteral("Quorvex.ini")))
    {
        QFile file(places_.settingsFile());
        ok_ = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        file.close();
        platform::setPlaces(&places_);
    }
    ~StoreOn() { platform::setPlaces(nullptr); }
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    platform::FixedPlaces places_;
    bool ok_ = false;
};

void SaveAndLookUp(benchmark::State& state)
{
    const QByteArray text = manySettings(int(state.range(0)));
    StoreOn store(text);
    if (!store.ok()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (!AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QString::number(1800 + n++ % 2))) {
            state.SkipWithError("the save failed");
            break;
        }
        benchmark::DoNotOptimize(AppSettings::GetText(QStringLiteral("Main"), QStringLiteral("Top")));
    }
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void SaveGraphSettings(benchmark::State& state)
{
    StoreOn store(manySettings(100));
    if (!store.ok()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    graph::ChannelSettings settings = graph::ChannelSettings::Defaults();
    settings.Save();
    int n = 0;
    for (auto _ : state) {
        settings.plotColor[5] = graph::RGB(n++ % 2, 0, 0);
        settings.Save();
    }
}

// The settings file as another run left it: changed since this run read it.
void touch(const QString& file)
{
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), now, 0);
}

// About State.range(0) bytes of settings, holding the keys a start and an end save.
QByteArray settingsOfSize(qsizetype bytes)
{
    QByteArray text = "[Connection]\nConnection=COM 1\n[Main]\nLeft=1800\nTop=1350\nWidth=9000\nHeight=7000\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "[Section" + QByteArray::number(i % 100) + "]\nKey" + QByteArray::number(i) + "=\"a, b\" ; note\n";
    return text;
}

void startAndEnd(benchmark::State& state, bool saves)
{
    const QByteArray text = settingsOfSize(state.range(0));
    StoreOn store(text);
    if (!store.ok()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    const QString file = platform::places().settingsPath();
    for (auto _ : state) {
        touch(file);
        benchmark::DoNotOptimize(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")));
        if (!saves)
            continue;
        const bool saved =
            AppSettings::SaveText(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("COM 1")) &&
            AppSettings::SaveTexts(QStringLiteral("Main"), {{QStringLiteral("Left"), QStringLiteral("1800")},
                                                            {QStringLiteral("Top"), QStringLiteral("1350")},
                                                            {QStringLiteral("Width"), QStringLiteral("9000")},
                                                            {QStringLiteral("Height"), QStringLiteral("7000")}});
        if (!saved) {
            state.SkipWithError("a save failed");
            break;
        }
    }
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void StartAndEnd(benchmark::State& state) { startAndEnd(state, true); }
void StartRead(benchmark::State& state) { startAndEnd(state, false); }

void OneLongLine(benchmark::State& state) { measure(state, oneLongLine(state.range(0))); }
void ManySettings(benchmark::State& state) { measure(state, manySettings(int(state.range(0)))); }
void ReadOneLongLine(benchmark::State& state) { measureReading(state, oneLongLine(state.range(0))); }
void ReadManySettings(benchmark::State& state) { measureReading(state, manySettings(int(state.range(0)))); }

BENCHMARK(OneLongLine)->Arg(300000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ManySettings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOneLongLine)->Arg(300000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadManySettings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveAndLookUp)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveGraphSettings)->Unit(benchmark::kMillisecond);
BENCHMARK(StartAndEnd)->Arg(3000)->Arg(5000000)->Unit(benchmark::kMillisecond);
BENCHMARK(StartRead)->Arg(3000)->Arg(5000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
