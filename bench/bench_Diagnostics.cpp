// The diagnostic windows' work: building each dump view of a 4096-word configuration block (the
// table and the window's grid, offscreen), and one live reading with four forced temperature
// channels (each a counts search over the channel math).

#include "BenchSupport.h"

#include "diagnostics/DumpViews.h"
#include "diagnostics/ForcedValues.h"
#include "diagnostics/frmDump.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include "ChannelProfiles.h"
#include "Profiles.h"
#include "SimLine.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kWords = 4096;

// One random block held twice, as words and as the bytes made from them, because the function
// views take both forms.
struct Block {
    RegisterWords words;
    QByteArray text;
    Block()
    {
        // The fixed seed gives the same block on each run, so timings can be compared.
        std::mt19937 random(4096);
        std::uniform_int_distribution<int> word(0, 0xFFFF);
        words.resize(kWords);
        for (qint32& w : words)
            w = word(random);
        // A plausible header: 16 channels whose blocks fill the rest of the words.
        const std::pair<int, int> header[] = {{0, kWords}, {9, 16}, {16, 100}, {20, 12}, {21, 48},
                                              {22, 1024}, {23, 164}, {26, 512}, {27, 1188}, {30, 256},
                                              {31, 1700}, {32, 256}, {33, 1956}, {34, 128}, {35, 2212}};
        // Each pair is a word index and its value, laid over the random words. Some values chain:
        // word 22 plus word 23 is 1024 + 164 = 1188, the value of word 27; adding word 26 (512)
        // gives 1700 in word 31. Change one and those after it must follow.
        for (const auto& [k, v] : header)
            words[std::size_t(k)] = v;
        // Converted last, so that the bytes carry the header values too.
        text = Modbus::WordsToBytes(kWords, words);
    }
};

const Block& block()
{
    // Built on the first call and then shared by the four views' runs, outside their timed loops.
    static Block b;
    return b;
}

// Passed as the benchmark's argument and read back through range(0); Legacy is the one that falls
// to the default case.
enum View { Hex, Decimal, Function, Legacy };

void DumpView(benchmark::State& state)
{
    const Block& b = block();
    frmDump* window = frmDump::Ensure();
    diagnostics::StatusWords status;
    status.ok = true;
    status.words = RegisterWords(10, 1);
    for (auto _ : state) {
        diagnostics::DumpTable table;
        switch (state.range(0)) {
        case Hex:
            table = diagnostics::HexView(b.words);
            break;
        case Decimal:
            table = diagnostics::DecimalView(b.words);
            break;
        case Function:
            table = diagnostics::FunctionView(b.words, b.text, 16, &status);
            break;
        default:
            table = diagnostics::LegacyFunctionView(b.words, b.text);
            break;
        }
        // Inside the loop, so the time covers filling the grid as well as building the table.
        window->Show(table);
        benchmark::DoNotOptimize(table.rows.size());
    }
}
BENCHMARK(DumpView)->Arg(Hex)->Arg(Decimal)->Arg(Function)->Arg(Legacy)->Unit(benchmark::kMillisecond);

// The line is built from the bus and the clock, so both must be declared before it.
struct Thermistors {
    sim::Bus bus;
    sim::VirtualClock clock;
    sim::SimLine line{bus, clock};
    CSensor sensor;
    bool ready = false;
    Thermistors()
    {
        Modbus::BuildCRCTables();
        const int codes = 19;
        gsUnitsName = QVector<QString>(codes, QStringLiteral("degC"));
        gsngUnitsSlope = QVector<float>(codes, 1.0f);
        gsngUnitsOffset = QVector<float>(codes, 0.0f);
        giUnitsDecPlaces = QVector<qint16>(codes, 2);
        auto& inst = static_cast<sim::ModelInstrument&>(bus.add(sim::makeInstrument(7, 5)));
        for (int c = 0; c < 4; ++c)
            sim::setChannelType(inst, c, 16);
        // Bits 0 to 3 enable the four channels set to type 16 above, which the count of 4 below
        // checks.
        inst.setReg(0x8000 + 10, 0x000F);
        line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        platform::setClock(&clock);
        platform::setSerial(&line);
        ready = sensor.QueryInitialize(7) == stsOK && sensor.ChannelsUsedCount() == 4;
        // The line and clock serve only the query; the timed readings work on the sensor already
        // set up.
        platform::setSerial(nullptr);
        platform::setClock(nullptr);
    }
};

void ForcedTemperatureReading(benchmark::State& state)
{
    // Static, so the instrument is queried once even when the library calls this function again to
    // settle the iteration count.
    static Thermistors t;
    if (!t.ready) {
        state.SkipWithError("the simulated instrument could not be read");
        return;
    }
    const std::vector<diagnostics::ForceRequest> forces = {
        {QStringLiteral("5"), 5}, {QStringLiteral("12.5"), 5}, {QStringLiteral("20"), 4}, {QStringLiteral("31"), 3}};
    for (auto _ : state) {
        // Made afresh on each pass, so that each search starts from the same counts: two leading
        // words, then 2000 for each of the four channels.
        RegisterWords record = {0, 0, 2000, 2000, 2000, 2000};
        const auto outcomes = diagnostics::ApplyForcedValues(t.sensor, stsOK, record, forces);
        t.sensor.DecodeData(0, record);
        benchmark::DoNotOptimize(outcomes.data());
    }
}
BENCHMARK(ForcedTemperatureReading)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The dump window is deleted in the finish step, while the QApplication it needs still exists.
    return bench::runBenchmarks<QApplication>(argc, argv, {}, [] { delete frmDump::Instance(); });
}
