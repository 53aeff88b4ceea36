// Reading a data file end to end, as the File Display window does: 1,000,000 records of a data
// logger with 8 mixed channels (thermistor, pressure, two voltages, microvolts, two current
// loops in user units, a digital input), stamped four to a second in continuous mode, so the
// time repair spreads every record. One iteration reads the file from disk, decodes every
// record, repairs the stamps and computes the statistics.
//   records_per_s   records read per second
//   before_MB       the process's resident memory just before the read
//   peak_MB         the process's peak resident memory during the read
//   table_MB        the record table's own size: the rows of values and counts, the time stamps
//   growth_per_table  (peak - before) / table: what the read holds beyond the table (the goal
//                   is at most 1.3)
//   file_MB         the file's size

#include "DataFiles.h"
#include "Flash.h"

#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kRecords = 1000000;
constexpr int kChannels = 8;

void setUnits()
{
    for (int code = 0; code <= 18; ++code) {
        const bool user = code == 8 || code == 14;
        gsUnitsName << (user ? QStringLiteral("User Defined") : QStringLiteral("Units"));
        gsngUnitsSlope << (code == 2 || code == 16 ? 1.8f : 1.0f);
        gsngUnitsOffset << (code == 2 || code == 16 ? 32.0f : 0.0f);
        giUnitsDecPlaces << static_cast<qint16>(code % 4);
    }
}

// The data file: a model 5 logger with channels 0 to 7 enabled, 250 ms continuous interval.
QString makeFile(const QString& folder)
{
    sim::Bus bus;
    sim::LoggingInstrument& inst = sim::addLogger(bus, 7, 5);
    inst.setReg(0x8000 + 10, 0xFF);
    inst.setReg(0x8000 + 18, 250);
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = QStringLiteral("Benchmark");
    plan.intervalSeconds = 1;
    plan.start = QDateTime(QDate(2025, 8, 4), QTime(0, 0), Qt::UTC);
    inst.startSession(plan);

    const QDateTime start = plan.start;
    QByteArray records;
    records.reserve(qsizetype(kRecords) * (2 + kChannels) * 2);
    std::vector<std::uint16_t> words(kChannels);
    for (int k = 0; k < kRecords; ++k) {
        for (int c = 0; c < kChannels; ++c)
            words[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(8000 + 1000 * c + (k * (c + 3)) % 2048);
        records += testsupport::datafiles::record(start.addSecs(k / 4), words);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("bench.tvd"));
    testsupport::datafiles::writeFile(path, testsupport::datafiles::fromLogger(inst, 1, records).bytes());
    return path;
}

// Resets the peak resident memory (Linux), so the next reading covers only what follows.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A field of /proc/self/status in megabytes ("VmHWM:" the peak, "VmRSS:" the present).
double statusMegabytes(const char* field)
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

double peakMegabytes() { return statusMegabytes("VmHWM:"); }
double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// The record table of a data file: rows 0 to RecordCount of 2n + 1 values, and the time stamps
// 0 to RecordCount + 1.
double tableMegabytes(const CSensor& sensor)
{
    const double rows = double(sensor.RecordCount()) + 1;
    const double columns = 2.0 * sensor.ChannelsUsedCount() + 1;
    return (rows * columns + rows + 1) * sizeof(double) / (1024 * 1024);
}

void ReadFile1M(benchmark::State& state)
{
    static QTemporaryDir folder;
    static const QString path = makeFile(folder.path());
    double peak = 0;
    double before = 0;
    double table = 0;
    double growth = 0;
    for (auto _ : state) {
        resetPeak();
        const double resident = residentMegabytes();
        CSensor sensor;
        if (!sensor.ReadFile(path, true) || sensor.RecordCount() != kRecords) {
            state.SkipWithError("the file did not read");
            break;
        }
        benchmark::DoNotOptimize(sensor.DataMean(0));
        const double top = peakMegabytes();
        if (top - resident > growth) {
            growth = top - resident;
            peak = top;
            before = resident;
        }
        table = tableMegabytes(sensor);
    }
    state.counters["records_per_s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["before_MB"] = before;
    state.counters["peak_MB"] = peak;
    state.counters["table_MB"] = table;
    state.counters["growth_per_table"] = table > 0 ? growth / table : 0;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(ReadFile1M)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setUnits();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
