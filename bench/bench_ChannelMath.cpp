// The channel math over a large data file: 1,000,000 records of 8 mixed channels (thermistors,
// pressures and two conductivity channels, 12 words a record) converted one after another, as
// the data-file reader does (one record decoder for the run). The output gives records per second
// ("records/s").
//
// The instrument is configured from the simulator (channel tables and calibration blocks read
// over the in-process line), so the conversion runs on real decoded calibration items.

#include "BenchSupport.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include "ChannelProfiles.h"
#include "Profiles.h"
#include "SimLine.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kAddress = 7;
constexpr int kRecords = 1000000;
// Distinct records cycled through, so that the words (and the branches they take) vary.
constexpr int kPool = 4096;

// Thermistor first (the compensation temperature), then pressures, conductivities, thermistors.
const int kTypes[8] = {16, 1, 6, 1, 2, 6, 1, 16};

void chooseUnits()
{
    const int codes = 19;
    gsUnitsName = QVector<QString>(codes, QStringLiteral("psi"));
    gsngUnitsSlope = QVector<float>(codes, 1.0f);
    gsngUnitsOffset = QVector<float>(codes, 0.0f);
    giUnitsDecPlaces = QVector<qint16>(codes, 3);
    gsUnitsName[2] = gsUnitsName[16] = QString::fromUtf8("°C");
    gsUnitsName[6] = QString::fromUtf8("µS/cm");
    gsngUnitsSlope[6] = 1000;
}

struct Fixture {
    sim::Bus bus;
    sim::VirtualClock clock;
    sim::SimLine line{bus, clock};
    CSensor sensor;
    std::vector<RegisterWords> pool;
    bool ready = false;

    Fixture()
    {
        Modbus::BuildCRCTables();
        chooseUnits();
        auto& inst = static_cast<sim::ModelInstrument&>(bus.add(sim::makeInstrument(kAddress, 5)));
        for (int c = 0; c < 8; ++c)
            sim::setChannelType(inst, c, kTypes[c]);
        inst.setReg(0x8000 + 10, 0x00FF);  // the eight channels enabled
        line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        platform::setClock(&clock);
        platform::setSerial(&line);
        ready = sensor.QueryInitialize(kAddress) == stsOK && sensor.RecordSize() == 12;
        platform::setSerial(nullptr);
        platform::setClock(nullptr);

        std::mt19937 random(12345);
        std::uniform_int_distribution<int> thermistor(800, 3000);
        std::uniform_int_distribution<int> pressure(0, 30000);
        std::uniform_int_distribution<int> conductivity(200000, 5000000);
        for (int r = 0; r < kPool; ++r) {
            RegisterWords words = {0x0C44, 0x9A0B};
            for (const int type : kTypes) {
                if (type == 6) {
                    const int c = conductivity(random);
                    words.push_back(c & 0xFFFF);
                    words.push_back(c >> 16);
                } else {
                    words.push_back(type == 1 ? pressure(random) : thermistor(random));
                }
            }
            pool.push_back(std::move(words));
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void ConvertMillionRecords(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the simulated instrument could not be read");
        return;
    }
    for (auto _ : state) {
        CSensor::RecordDecoder decoder(f.sensor);
        for (int r = 0; r < kRecords; ++r)
            decoder.Decode(1, f.pool[static_cast<std::size_t>(r % kPool)]);
        benchmark::DoNotOptimize(f.sensor.Results(7, 5));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ConvertMillionRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
