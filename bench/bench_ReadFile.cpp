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

#include "BenchLoggerFile.h"
#include "BenchSupport.h"

#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = bench::kLoggerFileRecords;

void ReadFile1M(benchmark::State& state)
{
    const QString& path = bench::loggerFile();
    double peak = 0;
    double before = 0;
    double table = 0;
    double growth = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const double resident = bench::residentMegabytes();
        CSensor sensor;
        if (!sensor.ReadFile(path, true) || sensor.RecordCount() != kRecords) {
            state.SkipWithError("the file did not read");
            break;
        }
        benchmark::DoNotOptimize(sensor.DataMean(0));
        const double top = bench::peakMegabytes();
        if (top - resident > growth) {
            growth = top - resident;
            peak = top;
            before = resident;
        }
        table = bench::tableMegabytes(sensor);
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
    return bench::runBenchmarks(argc, argv, [] {
        bench::setUnits(/*fahrenheit=*/true, /*userDefined=*/true);
    });
}
