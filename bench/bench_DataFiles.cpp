// The data-file work of the File Display window and the barometric utility on large files:
//   OpenFileDisplay1M    1,000,000 records of 8 channels opened in the File Display window: read,
//                        grid and first page (goal: under 1 s)
//   PageFlip             one page of 50 rows put into the grid (goal: under 5 ms)
//   CsvExport1M          the CSV export of that file, against a raw write of the same bytes in
//                        the same run (goal: at least half the raw speed); MB/s of both
//   Workbook1M           the ".xlsx" of 1,000,000 rows x 10 columns, streamed; the peak memory
//                        it adds, against the record table's size (goal: below 1.5 x)
//   Compensate1M         1,000,000 sensor records against 100,000 barometric records in one
//                        pass (goal: under 1 s)

#include "BenchLoggerFile.h"
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Flash.h"

#include "datafiles/CompensatedWriter.h"
#include "datafiles/ExportTable.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/WorkbookExport.h"
#include "datafiles/frmData.h"
#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = bench::kLoggerFileRecords;
constexpr int kChannels = 8;

// A pressure file (model 1) of Count records, one every Step seconds.
QString pressureFile(const QString& name, int address, int count, int step)
{
    sim::Bus bus;
    sim::LoggingInstrument& inst = sim::addLogger(bus, address, 1);
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = name;
    plan.start = QDateTime(QDate(2025, 8, 4), QTime(0, 0), Qt::UTC);
    inst.startSession(plan);
    inst.terminateSession();
    QByteArray records;
    records.reserve(qsizetype(count) * 8);
    for (int k = 0; k < count; ++k)
        records += testsupport::datafiles::record(plan.start.addSecs(qint64(k) * step),
                                                  {std::uint16_t(1000 + k % 500), std::uint16_t(2000 + k % 300)});
    const QString p = QDir(bench::scratchFolder().path()).filePath(name + QStringLiteral(".tvd"));
    testsupport::datafiles::writeFile(p, testsupport::datafiles::fromLogger(inst, 1, records).bytes());
    return p;
}

void OpenFileDisplay1M(benchmark::State& state)
{
    const QString& path = bench::loggerFile();
    for (auto _ : state) {
        if (!frmData::Display(path)) {
            state.SkipWithError("the file did not open");
            break;
        }
        benchmark::DoNotOptimize(frmData::Instance()->TopRecord());
        state.PauseTiming();
        frmData::Instance()->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(OpenFileDisplay1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PageFlip(benchmark::State& state)
{
    if (!frmData::Display(bench::loggerFile())) {
        state.SkipWithError("the file did not open");
        return;
    }
    frmData* w = frmData::Instance();
    qint64 top = 1;
    for (auto _ : state) {
        w->DisplayScreen(top, 50);
        top = (top + 50 * 997) % (kRecords - 50) + 1;
    }
    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(PageFlip)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct Loaded {
    CSensor sensor;
    datafiles::RecordGrid grid;
    datafiles::ExportTable table;
    Loaded()
    {
        sensor.ReadFile(bench::loggerFile(), true);
        grid.Build(sensor, false, false);
        datafiles::ExportSource src;
        src.sensor = &sensor;
        src.grid = &grid;
        src.recordCount = sensor.RecordCount();
        QString error;
        table.Build(src, error);
    }
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

void CsvExport1M(benchmark::State& state)
{
    Loaded& l = loaded();
    const QString out = QDir(bench::scratchFolder().path()).filePath(QStringLiteral("export.csv"));
    const QString raw = QDir(bench::scratchFolder().path()).filePath(QStringLiteral("raw.bin"));
    double exportSeconds = 0, rawSeconds = 0, bytes = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!datafiles::WriteCsv(l.table, out, error)) {
            state.SkipWithError("the export failed");
            break;
        }
        exportSeconds += t.nsecsElapsed() / 1e9;
        bytes = double(QFileInfo(out).size());
        state.PauseTiming();
        // The same number of bytes written raw, through the same kind of file: a QSaveFile whose
        // commit puts the bytes on the disk, as the export's does.
        const QByteArray block(1 << 20, 'x');
        QElapsedTimer r;
        r.start();
        {
            QSaveFile f(raw);
            f.open(QIODevice::WriteOnly);
            for (qint64 left = qint64(bytes); left > 0; left -= block.size())
                f.write(block.constData(), std::min<qint64>(left, block.size()));
            f.commit();
        }
        rawSeconds += r.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["export_MB_per_s"] = bytes * n / exportSeconds / (1024 * 1024);
    state.counters["raw_MB_per_s"] = bytes * n / rawSeconds / (1024 * 1024);
    state.counters["ratio"] = rawSeconds / exportSeconds;
    state.counters["file_MB"] = bytes / (1024 * 1024);
}
BENCHMARK(CsvExport1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void Workbook1M(benchmark::State& state)
{
    Loaded& l = loaded();
    const QString out = QDir(bench::scratchFolder().path()).filePath(QStringLiteral("export.xlsx"));
    // The record table: times and 2 n + 1 values a row, doubles.
    const double tableMB = double(l.sensor.RecordCount()) * (2 * kChannels + 2) * 8 / (1024 * 1024);
    double added = 0;
    for (auto _ : state) {
        const double before = bench::residentMegabytes();
        bench::resetPeak();
        QString error;
        if (!datafiles::WriteWorkbook(l.table, out, error)) {
            state.SkipWithError("the workbook failed");
            break;
        }
        added = std::max(added, bench::peakMegabytes() - before);
    }
    state.counters["table_MB"] = tableMB;
    state.counters["added_peak_MB"] = added;
    state.counters["ratio_to_table"] = added / tableMB;
}
BENCHMARK(Workbook1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void Compensate1M(benchmark::State& state)
{
    static const QString sensorPath = pressureFile(QStringLiteral("Well"), 8, kRecords, 6);
    static const QString baroPath = pressureFile(QStringLiteral("Baro"), 9, kRecords / 10, 60);
    CSensor source, baro;
    if (!source.ReadFile(sensorPath, true) || !baro.ReadFile(baroPath, true)) {
        state.SkipWithError("the files did not read");
        return;
    }
    datafiles::CompensationJob job;
    job.source = &source;
    job.baro = &baro;
    job.sourcePath = sensorPath;
    job.baroPath = baroPath;
    job.outputPath = QDir(bench::scratchFolder().path()).filePath(QStringLiteral("Well.tvb"));
    for (auto _ : state) {
        if (!datafiles::WriteCompensated(job).ok) {
            state.SkipWithError("the compensated file was not written");
            break;
        }
    }
    state.counters["records_per_s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Compensate1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] {
        bench::setUnits(/*fahrenheit=*/true, /*userDefined=*/false);
    });
}
