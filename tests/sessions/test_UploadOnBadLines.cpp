// An upload on a line that loses replies or delivers them late (in the order a real line keeps):
// the file is the instrument's records byte for byte, or the upload says it failed and the partial
// file holds exactly the records it counts, each its own, never another block's.

#include "UploadFixture.h"

#include "LineFaults.h"
#include "PtyServer.h"
#include "RepeatingRelay.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/QtSerialLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace uploadtest;

namespace {

constexpr int kAddress = 4;
constexpr int kRecords = 2000;

using Meanwhile = sim::ReplyDelay::Meanwhile;

sim::ReplyDelay lateReply(int nth, int ms, Meanwhile meanwhile)
{
    sim::ReplyDelay d;
    d.nth = nth;
    d.delayMs = ms;
    d.meanwhile = meanwhile;
    return d;
}

// Every reply from Turnarounds (in turn) after its request.
void paced(sim::Bus& bus, std::vector<int> turnaroundsMs)
{
    bus.setTurnaroundUs(0);
    auto n = std::make_shared<std::size_t>(0);
    bus.addReplyFilter([n, turnaroundsMs](const QByteArray&, std::vector<sim::ReplyPart> reply) {
        for (sim::ReplyPart& p : reply)
            p.delayUs += qint64(turnaroundsMs[*n % turnaroundsMs.size()]) * 1000;
        ++*n;
        return reply;
    });
}

struct LineCase {
    const char* name;
    int timeoutMs, retries;
    std::function<void(sim::Bus&)> fault;
    bool completes;
};

class UploadOnBadLines : public UploadTest {};

// A KP44 of 2000 records (about 140 requests) uploaded through each fault, as the Sessions
// upload writes it, compared byte for byte with a clean upload.
TEST_F(UploadOnBadLines, TheFileIsTheInstrumentsRecordsOrAnExactPrefix)
{
    sim::LoggingInstrument& i = logger(kAddress, 12, 1, kRecords);
    const df::TvdParts parts = expected(i, 1);
    const QByteArray whole = parts.bytes();
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qsizetype recordBytes = 2 * sensor.RecordSize();
    // The 50th answered request from now: a read of records.
    const LineCase cases[] = {
        {"clean", 125, 1, [](sim::Bus&) {}, true},
        {"2 % of the replies lost", 125, 1, [](sim::Bus& b) { sim::setErrorRate(b, 2); }, true},
        {"5 % of the replies lost", 125, 1, [](sim::Bus& b) { sim::setErrorRate(b, 5); }, true},
        {"one reply 127 ms late, the retry's reply behind it", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, lateReply(50, 127, Meanwhile::Queued)); }, true},
        {"one reply 200 ms late while the next one is lost", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, lateReply(50, 200, Meanwhile::NextLost)); }, true},
        {"one reply 3 s late alone, radio network preset", 1500, 3,
         [](sim::Bus& b) { sim::delayOneReply(b, lateReply(50, 3000, Meanwhile::Lost)); }, true},
        {"one reply 3 s late with the retries' replies, radio network preset", 1500, 3,
         [](sim::Bus& b) { sim::delayOneReply(b, lateReply(50, 3000, Meanwhile::Queued)); }, true},
        {"5 % lost and one reply 127 ms late", 125, 1,
         [](sim::Bus& b) {
             sim::setErrorRate(b, 5);
             sim::delayOneReply(b, lateReply(50, 127, Meanwhile::Queued));
         },
         true},
        {"every reply 1.3 x the time-out late", 125, 1, [](sim::Bus& b) { paced(b, {162}); }, true},
        {"replies 110 to 190 ms, time-out 100 ms", 100, 1, [](sim::Bus& b) { paced(b, {110, 150, 190, 130, 170}); },
         true},
        // Silent for longer than the tries can wait: the upload stops where it stood.
        {"one reply 3 s late, direct cable preset", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, lateReply(50, 3000, Meanwhile::Queued)); }, false},
        {"one reply 10.5 s late", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, lateReply(30, 10500, Meanwhile::Queued)); }, false},
    };
    int n = 0;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.setReplyFilter({});
        env.bus.setTurnaroundUs(1000);
        // Whatever an earlier case left under way has come and gone.
        env.clock.advanceMs(20000);
        env.line.clearInput();
        Modbus::ForgetOwedReplies();
        gComm.giTimeout = c.timeoutMs;
        gComm.giRetries = c.retries;
        c.fault(env.bus);
        const QString file = path(QStringLiteral("line%1.tvd").arg(++n));
        env.log.clear();
        Modbus::BeginModbusOp(QStringLiteral("Upload"));
        const DataFileWriter::Result r = write(file, 1, true);
        Modbus::EndModbusOp();
        const QByteArray got = readAll(file);
        if (c.completes) {
            EXPECT_TRUE(r.ok()) << env.log.texts(Colors::LogRed).join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(got == whole) << got.size() << " bytes of " << whole.size();
        } else {
            EXPECT_EQ(r.end, DataFileWriter::End::RecordReadFailed);
            EXPECT_GT(r.records, 0);
            EXPECT_LT(r.records, kRecords);
            EXPECT_TRUE(got == heads + parts.records.left(r.records * recordBytes)) << got.size() << " bytes";
            EXPECT_TRUE(env.prompts.texts().constLast().endsWith(
                DataFileWriter::PartialFileText(file, r.records, r.total)))
                << env.prompts.texts().constLast().toStdString();
        }
    }
}

// Through a pseudo-terminal and QSerialPort, straight to the simulator and with a repeater of the
// tests' own that passes every reply on again 0.2-1.5 ms after it, 5-50 ms after it, or both (or
// one of them for each reply): an upload of 5,000 records is the instrument's records byte for
// byte, as the clean upload is.
TEST_F(UploadOnBadLines, ThroughARepeaterTheFileIsTheInstrumentsRecords)
{
    using Relay = testsupport::RepeatingRelay;
    sim::LoggingInstrument& i = logger(kAddress, 12, 1, 5000);
    const QByteArray whole = expected(i, 1).bytes();
    sim::PtyServer server(env.bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    std::vector<Relay::Kind> kinds{{"clean", {}, false}};
    kinds.insert(kinds.end(), Relay::Kinds().begin(), Relay::Kinds().end());
    int n = 0;
    for (const Relay::Kind& c : kinds) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Relay> relay;
        if (!c.gaps.empty())
            relay = std::make_unique<Relay>(server.path(), c.gaps, c.mixed);
        platform::QtSerialLine line;
        platform::SystemClock clock;
        ASSERT_TRUE(line.open(relay ? relay->path() : server.path(), platform::SerialSettings{}, platform::Handshake::None));
        platform::setSerial(&line);
        platform::setClock(&clock);
        Modbus::ForgetOwedReplies();
        gComm.giTimeout = 125;
        gComm.giRetries = 1;
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = clock.ms();
        env.prompts.shown.clear();
        const QString file = path(QStringLiteral("repeated%1.tvd").arg(++n));
        Modbus::BeginModbusOp(QStringLiteral("Upload"));
        const DataFileWriter::Result r = write(file, 1, true);
        Modbus::EndModbusOp();
        EXPECT_TRUE(r.ok()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.records, 5000);
        const QByteArray got = readAll(file);
        EXPECT_TRUE(got == whole) << got.size() << " bytes of " << whole.size();
        // The relay did repeat every reply (but the last few copies, still to come).
        if (relay) {
            EXPECT_GT(relay->replies(), 400);
            EXPECT_GE(relay->copies() * 10, relay->replies() * int(c.mixed ? 1 : c.gaps.size()) * 9);
        }
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
    server.stopThread();
}

}  // namespace

namespace {
// The page writes (register 0xF800) among the requests the instrument got.
int pageWrites(const sim::Bus& bus)
{
    int n = 0;
    for (const sim::LoggedRequest& r : bus.requests())
        n += r.function() == 16 && r.frame.size() > 4 && r.frame.mid(2, 2) == QByteArray("\xF8\x00", 2);
    return n;
}
}  // namespace

// Through a pseudo-terminal and QSerialPort to the simulator, whose repeater (as quorvex-sim
// --repeat-replies serves it) slips a copy of an older reply in front of each answer, 0.05-0.3 ms
// after the request (before the instrument answers: the program reads both at once or apart),
// or passes a copy of the reply before last behind each reply: an upload of 5,000 records is the
// instrument's records byte for byte, and each page write goes out once, as on a clean line.
TEST_F(UploadOnBadLines, CopiesOfOlderRepliesInFrontOfEachAnswerAreDropped)
{
    sim::LoggingInstrument& i = logger(kAddress, 12, 1, 5000);
    const QByteArray whole = expected(i, 1).bytes();
    sim::PtyServer server(env.bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    struct Kind {
        const char* name;
        const char* repeat;
    };
    const Kind kinds[] = {
        {"clean", nullptr},
        {"the last reply in front of each answer", "0.05-0.3:glued"},
        {"the reply before last in front of each answer", "0.05-0.3:glued:old"},
        {"the reply before last behind each reply", "0.2-1.5,5-50:mixed:old"},
    };
    int n = 0;
    int cleanPages = -1;
    for (const Kind& c : kinds) {
        SCOPED_TRACE(c.name);
        env.bus.setReplyFilter({});
        if (c.repeat) {
            const std::optional<sim::ReplyRepeat> repeat = sim::ParseReplyRepeat(QString::fromLatin1(c.repeat));
            ASSERT_TRUE(repeat);
            sim::repeatReplies(env.bus, *repeat);
        }
        platform::QtSerialLine line;
        platform::SystemClock clock;
        ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
        platform::setSerial(&line);
        platform::setClock(&clock);
        Modbus::ForgetOwedReplies();
        gComm.giTimeout = 125;
        gComm.giRetries = 1;
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = clock.ms();
        // The user looks at the instrument, then takes a while before the upload: the replies the
        // repeater holds are older than a second when it starts.
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        ASSERT_EQ(sensor.QuerySessions(), stsOK);
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1050)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        env.prompts.shown.clear();
        env.bus.clearRequests();
        const QString file = path(QStringLiteral("copies%1.tvd").arg(++n));
        Modbus::BeginModbusOp(QStringLiteral("Upload"));
        const DataFileWriter::Result r = write(file, 1, true);
        Modbus::EndModbusOp();
        EXPECT_TRUE(r.ok()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.records, 5000);
        const QByteArray got = readAll(file);
        EXPECT_TRUE(got == whole) << got.size() << " bytes of " << whole.size();
        const int pages = pageWrites(env.bus);
        if (cleanPages < 0)
            cleanPages = pages;
        EXPECT_EQ(pages, cleanPages);
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
    server.stopThread();
}
