// Uploading a session of 100,000 records of 6 words from the in-process simulator with zero
// turnaround into a new data file, as the batch upload writes it (no window). The simulated line
// runs on the virtual clock, so the CPU time is the program's own work plus the simulator's; the
// simulator's share is measured apart by serving the same requests again and taken off.
//   records_per_s     records written per second of the program's own time
//   program_s         the program's own time of one upload
//   line_s            the simulator's time serving that upload's requests
//   requests          requests of one upload (the headers' reads included)
//   block_requests    page selections and flash reads of the records
//   expected_blocks   what the 120-word blocks need: a page selection per page a block touches
//                     and the reads of 96 registers at most within a page; the last block is the
//                     one that holds the last record

#include "BenchSupport.h"

#include "sessions/DataFileWriter.h"

#include "Flash.h"
#include "SimLine.h"
#include "VirtualClock.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kAddress = 7;
constexpr int kRecords = 100000;
constexpr int kRecordWords = 6;
constexpr int kBlock = DataFileWriter::SmallBlockWords;
constexpr qint64 kPage = 4096;
constexpr int kReadChunk = 96;

// The process's CPU time: the machine's other work does not count.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

int word(const QByteArray& frame, int at)
{
    return static_cast<std::uint8_t>(frame.at(at)) << 8 | static_cast<std::uint8_t>(frame.at(at + 1));
}

// Requests the record blocks need, counted from the layout alone.
qint64 expectedBlockRequests(qint64 first)
{
    qint64 requests = 0;
    // The free pointer: erased flash follows the last record, and no block starts at or beyond it.
    const qint64 end = first + qint64(kRecords) * kRecordWords;
    for (qint64 block = first; block < end; block += kBlock) {
        qint64 at = block;
        qint64 left = kBlock;
        while (left > 0) {
            const qint64 inPage = std::min(left, kPage - at % kPage);
            requests += 1 + (inPage + kReadChunk - 1) / kReadChunk;
            at += inPage;
            left -= inPage;
        }
    }
    return requests;
}

void Upload100k(benchmark::State& state)
{
    Modbus::BuildCRCTables();
    sim::VirtualClock clock;
    sim::Bus bus;
    bus.setTurnaroundUs(0);
    sim::SimLine line(bus, clock);
    line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
    platform::setClock(&clock);
    platform::setSerial(&line);

    // Pelagix with four channels enabled: six-word records.
    bench::addLoggedPelagix(bus, kAddress, kRecords);

    CSensor sensor;
    if (sensor.QueryInitialize(kAddress) != stsOK || sensor.RecordSize() != kRecordWords || sensor.RecordsInSession(1) != kRecords) {
        state.SkipWithError("the simulated logger did not read as expected");
        return;
    }
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("bench.tvd"));
    const qint64 first = sensor.SessionAddress(1) + 60;

    double program = 0, lineTime = 0;
    qint64 requests = 0, blockRequests = 0;
    for (auto _ : state) {
        bus.clearRequests();
        const double started = cpuSeconds();
        DataFileWriter::SessionFileWriter writer(sensor, kBlock);
        DataFileWriter::Request request;
        request.sessionIndex = 1;
        request.sessionName = sensor.Sessions().value(0);
        request.path = file;
        const DataFileWriter::Result result = writer.Write(request);
        const double elapsed = cpuSeconds() - started;
        if (!result.ok() || result.records != kRecords) {
            state.SkipWithError("the upload failed");
            break;
        }

        // The simulator's share: the same requests served once more.
        state.PauseTiming();
        const std::vector<sim::LoggedRequest> log = bus.requests();
        const double replayed = cpuSeconds();
        for (const sim::LoggedRequest& r : log)
            benchmark::DoNotOptimize(bus.handle(r.frame, r.timeMs));
        lineTime = cpuSeconds() - replayed;
        program = elapsed - lineTime;
        requests = static_cast<qint64>(log.size());
        // The record blocks follow the session header's read (page selection and one read): the
        // page selections and the reads of the flash window after it (the serial number's read
        // after the last record is none of them).
        blockRequests = 0;
        bool inRecords = false;
        for (const sim::LoggedRequest& r : log) {
            const bool flash = r.frame.size() >= 6 && ((r.function() == 3 && word(r.frame, 2) < 0x8000) ||
                                                       (r.function() == 16 && word(r.frame, 2) == 0xF800));
            if (inRecords && flash)
                ++blockRequests;
            else if (r.function() == 3 && r.frame.size() >= 6 && word(r.frame, 2) == (first - 58) % kPage &&
                     word(r.frame, 4) == 64)
                inRecords = true;
        }
        bus.clearRequests();
        state.ResumeTiming();
    }
    state.counters["records_per_s"] = program > 0 ? kRecords / program : 0;
    state.counters["program_s"] = program;
    state.counters["line_s"] = lineTime;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["block_requests"] = static_cast<double>(blockRequests);
    state.counters["expected_blocks"] = static_cast<double>(expectedBlockRequests(first));
    if (blockRequests != expectedBlockRequests(first))
        state.SkipWithError("the record blocks took other requests than the layout needs");
    platform::setSerial(nullptr);
    platform::setClock(nullptr);
}
BENCHMARK(Upload100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
