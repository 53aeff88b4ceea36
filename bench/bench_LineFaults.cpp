// Uploads of a KP44's session over a pseudo-terminal against the simulator (the real serial-port
// path and the real transaction layer, in real time) on lines that lose replies or deliver them
// late, in the order a real line keeps; each file is compared byte for byte with the clean
// upload's. Then a scan of addresses where nobody answers.
//
// Arguments besides the benchmark library's:
//   --records=N   records of the session (default 2000; 20000 for the figures of a full session)
//   --scan-to=N   the scan covers addresses 1 to N (default 20; 247 for a whole bus)
// Counters:
//   seconds     wall time of the upload (or the scan)
//   requests    requests on the wire
//   lost        time-outs the program waited out (replies lost, or later than the time-out)
//   checks      requests on the wire that are not the upload's (function 17, status reads)
//   same_file   1 when the file is the clean upload's byte for byte; 0 otherwise
//   records     records in the file at the end (a failed upload keeps what came, and says so)
//   prefix_ok   1 when the file is the clean file's beginning, ending after its last record
//   goal_s      the goal: with lost replies (clean + the lost requests' time-outs + lost x 2
//               exchanges) x 1.2, the exchange being the clean upload's time per request (a
//               page selection waits 250 ms, a read of 96 registers 246 ms, of 24 registers 125
//               ms); one reply late by L: clean + L + one time-out; every reply slow: clean +
//               every request's turnaround, with 5 % for the pseudo-terminal's own scheduling
//   meets_goal  1 when the file is the clean one and seconds <= goal_s

#include "BenchSupport.h"

#include "sessions/DataFileWriter.h"

#include "LineFaults.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensor/CSensor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr int kAddress = 250;  // above a whole scan's range
int gRecords = 2000;
int gScanTo = 20;

struct World {
    sim::Bus bus;
    std::unique_ptr<bench::PtyLine> line;
    CSensor sensor;
    QTemporaryDir dir;
    bool ready = false;
    // The clean upload: its file, time and requests.
    QByteArray cleanFile;
    double cleanSeconds = 0;
    qint64 cleanRequests = 0;
    int runs = 0;
};

World& world(benchmark::State& state)
{
    static World* w = nullptr;
    if (!w) {
        w = new World;
        Modbus::BuildCRCTables();
        w->bus.setTurnaroundUs(0);
        sim::addLogger(w->bus, kAddress, 12, 1, gRecords);
        w->line = std::make_unique<bench::PtyLine>(w->bus);
        if (!w->line->start(state))
            return *w;
        gQuery.gbQueriedYet = true;
        w->ready = w->sensor.QueryInitialize(kAddress) == stsOK && w->sensor.RecordsInSession(1) == gRecords;
        if (!w->ready)
            state.SkipWithError("the simulated logger did not read as expected");
    }
    return *w;
}

// The bus and the program back to a quiet line with the settings given.
void settle(World& w, int timeoutMs, int retries)
{
    w.bus.setReplyFilter({});
    w.bus.setTurnaroundUs(0);
    QThread::msleep(50);
    platform::serial().clearInput();
    gComm.giTimeout = timeoutMs;
    gComm.giRetries = retries;
    gAddress.gtModbusStats[kAddress] = ModbusStats{};
    w.bus.clearRequests();
}

struct Upload {
    double seconds = 0;
    qint64 requests = 0, checks = 0, records = 0;
    QByteArray file;
};

// The time-out the program gives Request (the query's rule: twice the setting for a write, longer
// for a reply of more than 100 bytes), in seconds.
double timeoutOf(const QByteArray& request)
{
    const int function = request.size() > 1 ? static_cast<std::uint8_t>(request.at(1)) : 0;
    double t = gComm.giTimeout;
    if (function == 16)
        return 2 * t / 1000;
    if (function == 3 && request.size() >= 8) {
        const int words = static_cast<std::uint8_t>(request.at(4)) << 8 | static_cast<std::uint8_t>(request.at(5));
        const int replyLength = 2 * words + 1;
        if (replyLength > 100)
            t = std::round((replyLength + 4) * t / 100);
    }
    return t / 1000;
}

// The replies the line loses, counted with the time-out each costs (after the faults' filters).
struct LostReplies {
    int count = 0;
    double timeoutSeconds = 0;
};

void countLost(sim::Bus& bus, const std::shared_ptr<LostReplies>& lost)
{
    bus.addReplyFilter([lost](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (reply.empty() && request.size() > 1 && request.at(0) != 0) {
            ++lost->count;
            lost->timeoutSeconds += timeoutOf(request);
        }
        return reply;
    });
}

Upload upload(World& w)
{
    Upload u;
    const QString path = QDir(w.dir.path()).filePath(QStringLiteral("run%1.tvd").arg(++w.runs));
    DataFileWriter::SessionFileWriter writer(w.sensor, DataFileWriter::SmallBlockWords);
    DataFileWriter::Request request;
    request.sessionIndex = 1;
    request.sessionName = w.sensor.Sessions().value(0);
    request.path = path;
    request.interactive = true;  // a failed upload keeps its partial file (the message goes to stderr)
    const double started = bench::nowSeconds();
    DataFileWriter::Result result;
    {
        Modbus::ModbusOp op(QStringLiteral("Upload"));
        result = writer.Write(request);
    }
    u.seconds = bench::nowSeconds() - started;
    u.records = result.records;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        u.file = file.readAll();
    for (const sim::LoggedRequest& r : w.bus.requests()) {
        ++u.requests;
        const bool status = r.function() == 3 && r.frame.size() >= 4 && static_cast<std::uint8_t>(r.frame.at(2)) == 0xFF;
        if (r.function() == 17 || status)
            ++u.checks;
    }
    return u;
}

bool ensureClean(benchmark::State& state, World& w)
{
    if (!w.ready)
        return false;
    if (w.cleanFile.isEmpty()) {
        settle(w, 125, 1);
        const Upload clean = upload(w);
        w.cleanFile = clean.file;
        w.cleanSeconds = clean.seconds;
        w.cleanRequests = clean.requests;
        if (clean.records != gRecords) {
            state.SkipWithError("the clean upload failed");
            return false;
        }
    }
    return true;
}

enum class Goal { Lossy, Late, Slow, None };

struct Scenario {
    int timeoutMs = 125;
    int retries = 1;
    // The fault, given the clean upload's request count.
    std::function<void(sim::Bus&, qint64)> fault;
    Goal goal = Goal::None;
    int lateMs = 0;
    qint64 turnaroundUs = 0;
};

void run(benchmark::State& state, const Scenario& s)
{
    World& w = world(state);
    if (!ensureClean(state, w))
        return;
    Upload u;
    auto lostReplies = std::make_shared<LostReplies>();
    for (auto _ : state) {
        settle(w, s.timeoutMs, s.retries);
        if (s.fault)
            s.fault(w.bus, w.cleanRequests);
        *lostReplies = LostReplies{};
        countLost(w.bus, lostReplies);
        u = upload(w);
        state.SetIterationTime(u.seconds);
        // What is still held back comes and goes before the next run.
        QThread::msleep(static_cast<unsigned long>(s.lateMs + 200));
    }
    const double lost = gAddress.gtModbusStats[kAddress].Timeouts;
    const double exchange = w.cleanSeconds / double(std::max<qint64>(1, w.cleanRequests));
    double goal = u.seconds;
    switch (s.goal) {
    case Goal::Lossy:
        goal = (w.cleanSeconds + lostReplies->timeoutSeconds + lostReplies->count * 2 * exchange) * 1.2;
        break;
    case Goal::Late: goal = w.cleanSeconds + (s.lateMs + s.timeoutMs) / 1000.0; break;
    case Goal::Slow: goal = w.cleanSeconds + double(u.requests) * s.turnaroundUs / 1e6 * 1.05; break;
    case Goal::None: break;
    }
    const bool same = u.file == w.cleanFile;
    const qsizetype recordBytes = 2 * w.sensor.RecordSize();
    const qsizetype heads = w.cleanFile.size() - qsizetype(gRecords) * recordBytes;
    state.counters["seconds"] = u.seconds;
    state.counters["requests"] = double(u.requests);
    state.counters["lost"] = lost;
    state.counters["lost_replies"] = lostReplies->count;
    state.counters["checks"] = double(u.checks);
    state.counters["same_file"] = same ? 1 : 0;
    state.counters["records"] = double(u.records);
    state.counters["prefix_ok"] =
        u.file.size() == heads + u.records * recordBytes && w.cleanFile.startsWith(u.file) ? 1 : 0;
    state.counters["goal_s"] = goal;
    state.counters["meets_goal"] = same && u.seconds <= goal ? 1 : 0;
}

sim::ReplyDelay lateReply(int nth, int ms)
{
    sim::ReplyDelay d;
    d.nth = nth;
    d.delayMs = ms;
    d.meanwhile = sim::ReplyDelay::Meanwhile::Queued;
    return d;
}

void Clean(benchmark::State& state) { run(state, Scenario{125, 1, {}, Goal::None}); }

void Lost2Percent(benchmark::State& state)
{
    run(state, Scenario{125, 1, [](sim::Bus& b, qint64) { sim::setErrorRate(b, 2); }, Goal::Lossy});
}

void Lost5Percent(benchmark::State& state)
{
    run(state, Scenario{125, 1, [](sim::Bus& b, qint64) { sim::setErrorRate(b, 5); }, Goal::Lossy});
}

// The reply to a request half-way through the upload is held back 3 s, and the replies to the
// requests that come meanwhile follow it: at the default settings (125 ms, one retry) the line is
// silent for longer than the tries wait; at the radio network preset's (1500 ms, three retries)
// the tries outwait it.
void lateHalfWay(sim::Bus& bus, qint64 cleanRequests)
{
    sim::delayOneReply(bus, lateReply(static_cast<int>(std::max<qint64>(1, cleanRequests / 2)), 3000));
}

void OneReply3sLate(benchmark::State& state) { run(state, Scenario{125, 1, lateHalfWay, Goal::Late, 3000}); }

void OneReply3sLateRadioPreset(benchmark::State& state)
{
    run(state, Scenario{1500, 3, lateHalfWay, Goal::Late, 3000});
}

// Every reply 1.3 x the time-out after its request: an instrument slower than the time-out.
void EveryReply1_3TimeOutsLate(benchmark::State& state)
{
    run(state, Scenario{125, 1, [](sim::Bus& b, qint64) { b.setTurnaroundUs(162500); }, Goal::Slow, 0, 162500});
}

// Identification (function 17, one retry) of every address from 1 to the end of the range, where
// nobody answers: the tries and nothing else.
void ScanSilentAddresses(benchmark::State& state)
{
    World& w = world(state);
    if (!w.ready)
        return;
    double seconds = 0;
    qint64 requests = 0;
    for (auto _ : state) {
        settle(w, 125, 1);
        CSensor probe;
        const double started = bench::nowSeconds();
        for (int a = 1; a <= gScanTo; ++a)
            probe.QuerySensorID(a);
        seconds = bench::nowSeconds() - started;
        requests = static_cast<qint64>(w.bus.requests().size());
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["requests"] = double(requests);
    state.counters["per_address_ms"] = 1000 * seconds / gScanTo;
}

BENCHMARK(Clean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Lost2Percent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Lost5Percent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(OneReply3sLate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(OneReply3sLateRadioPreset)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(EveryReply1_3TimeOutsLate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ScanSilentAddresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Takes this program's own arguments out of the command line.
void takeArguments(int& argc, char** argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            gRecords = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strncmp(argv[i], "--scan-to=", 10) == 0)
            gScanTo = std::clamp(std::atoi(argv[i] + 10), 1, 247);
        else
            argv[out++] = argv[i];
    }
    argc = out;
}

}  // namespace

int main(int argc, char** argv)
{
    takeArguments(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
