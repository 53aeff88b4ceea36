/*
 * Runs Modbus::QueryR against a simulated bus and checks the frames on the wire, the log lines,
 * the lights and the status that comes back. A query may first send the wake-up broadcast, then
 * makes one try plus the allowed retries, and sums up in the error log if a try failed. The abort
 * question comes before a try, the radio wake-up after the first failure. Faults and answers are
 * queued before the call, because the simulation uses them up during it; takeRequests and the
 * clear calls keep one step's records apart from the next.
 */
#include "WritePermitForTests.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/UtilsLog.h"

#include "RadioHost.h"
#include "TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

using Led = testsupport::RecordingMainWindow::Led;

// A read of two registers at 0x0010: 5 reply data bytes.
const QByteArray kRead2 = unhex("00100002");
const QString kDashes(75, QLatin1Char('-'));

sim::Fault noReply(int times = 1) { return sim::Fault{sim::Fault::NoReply, 0, times, {}}; }

// Function 3 answers with a byte count and the data, so two registers make 1 + 4 = 5 reply bytes.
// The reply is dropped, as callers look at the status only.
StatusCode read2(int address, int retries, bool allowAbort = false)
{
    QByteArray reply;
    return Modbus::QueryR(address, 3, kRead2, reply, 5, 100, retries, QStringLiteral("Read Thing"), allowAbort);
}

bool isWakeup(const QString& frame) { return frame.startsWith(QStringLiteral("00 40 ")); }

// Moves the virtual clock to the given number of milliseconds after the start of the last try.
void quietFor(testsupport::SimEnv& env, qint64 ms) { env.clock.advanceMs(gQuery.glLastQueryTime + ms - env.clock.ms()); }

TEST(QueryR, WakeupBroadcastBeforeTheFirstQueryAndAfterNineQuietSeconds)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    // The first query of a run wakes the instruments, although the clock still reads 0.
    ASSERT_EQ(env.clock.ms(), 0);
    ASSERT_EQ(read2(7, 1), stsOK);
    QStringList frames = env.takeRequests();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], hex(Modbus::AppendCRC(unhex("0040"))));
    EXPECT_EQ(frames[1], hex(Modbus::AppendCRC(unhex("0703") + kRead2)));

    quietFor(env, 8900);
    ASSERT_EQ(read2(7, 1), stsOK);
    EXPECT_EQ(env.takeRequests().size(), 1);

    // The limit is inclusive: 8900 ms sent one frame, exactly 9000 ms sends two.
    quietFor(env, 9000);
    ASSERT_EQ(read2(7, 1), stsOK);
    frames = env.takeRequests();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(isWakeup(frames[0]));

    // The broadcast does not count as a try: 8.9 s after this try's start there is none again.
    quietFor(env, 8900);
    ASSERT_EQ(read2(7, 1), stsOK);
    EXPECT_EQ(env.takeRequests().size(), 1);
}

TEST(QueryR, SleepingInstrumentAnswersOnlyAfterTheBroadcast)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3).sleepy = true;
    QByteArray reply;
    // Straight to the line, a sleeping instrument stays silent.
    EXPECT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsCommFailure);
    // With no retries there is a single try, so success shows that the broadcast went out ahead of
    // it.
    EXPECT_EQ(read2(7, 0), stsOK);
}

TEST(QueryR, WakeupTextAndWait)
{
    // In the first four rows the wait is half the timeout plus 20 ms: 125 gives 82.5 and 4000
    // gives 2020. A timeout of 5000 gives 2000 instead of 2520, and the 2020 shows that this is
    // not a plain upper limit. The text keeps the half, while the wait is rounded half to even:
    // 82.5 waits 82 ms and 83.5 waits 84.
    struct {
        int timeout;
        const char* text;
        int waitMs;
    } cases[] = {{125, "[SensorWakeup-82.5]", 82},
                 {127, "[SensorWakeup-83.5]", 84},
                 {124, "[SensorWakeup-82]", 82},
                 {4000, "[SensorWakeup-2020]", 2020},
                 {5000, "[SensorWakeup-2000]", 2000}};
    for (const auto& c : cases) {
        testsupport::SimEnv env;
        // One byte a millisecond, so the request log's times are exact.
        env.line.open(QStringLiteral("sim"), platform::SerialSettings{10000, 'N', 8, 1}, platform::Handshake::None);
        env.bus.add(7, 3);
        gLogging.gbLogToWindow = true;
        gComm.giTimeout = c.timeout;
        ASSERT_EQ(read2(7, 0), stsOK);
        EXPECT_EQ(env.log.texts(Colors::LogOrange), QStringList{QString::fromLatin1(c.text)});
        const auto requests = env.bus.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The read starts when the broadcast's wait ends and takes 8 ms on the wire.
        EXPECT_EQ(requests[1].timeMs - requests[0].timeMs, c.waitMs + 8) << c.timeout;
    }
}

TEST(QueryR, TimeoutScaledForKindAndLength)
{
    // The percentage applies to the 125 ms timeout: 200 gives 250. Replies of more than 100 bytes
    // stretch it by (length + 4) / 100. The reply length alone decides: 100 bytes stay at 125,
    // although 104 / 100 would already give 130.
    struct {
        int replyLength;
        int percent;
        int requestLength;
        int expected;
    } cases[] = {
        {5, 100, 4, 125},      // a read
        {4, 200, 7, 250},      // a write
        {193, 100, 4, 246},    // 96 registers: 197 / 100 x 125 = 246.25
        {100, 100, 4, 125},    // not yet longer
        {101, 100, 4, 131},    // 105 / 100 x 125 = 131.25
        {106, 100, 4, 138},    // 110 / 100 x 125 = 137.5, a half: to even
        {5, 50, 4, 62},        // 62.5: to even
    };
    for (const auto& c : cases) {
        testsupport::SimEnv env;
        gLogging.gbLogToWindow = true;
        QByteArray reply;
        // No instrument is at 9 and there are no retries, so a single try runs into its timeout.
        // The request bytes are filler, and the function stays 3 even in the write row, because
        // the percentage is passed in.
        Modbus::QueryR(9, 3, QByteArray(c.requestLength, '\x01'), reply, c.replyLength, c.percent, 0,
                       QStringLiteral("x"), false);
        const QString header = env.log.texts(Colors::LogBlue).value(0);
        EXPECT_TRUE(header.contains(QStringLiteral(", to %1, rt %2) ").arg(c.expected).arg(c.replyLength)))
            << header.toStdString();
        // The transaction waited that long: no instrument at 9.
        EXPECT_EQ(gQuery.glLastReplyMs, c.expected);
    }
}

TEST(QueryR, HeaderLine)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    gLogging.gbLogToWindow = true;
    ASSERT_EQ(read2(7, 1), stsOK);
    // The size 8 is address, function, four request bytes and a two-byte CRC. In the dump a dot
    // opens each pair of bytes, and hex values lose their leading zero: 00 10 00 02 becomes 0 10
    // and 0 2.
    EXPECT_EQ(env.log.texts(Colors::LogBlue),
              QStringList{QStringLiteral("QueryR Read Thing (ad 7, fn 3, sz 8, to 125, rt 5) . 0 10. 0 2")});
    // Only the first 30 request bytes are shown.
    env.log.clear();
    QByteArray reply;
    QByteArray request(40, '\xAB');
    // Calls with function 16 hand over a write permit where reads pass the bare address. The size
    // counts the whole frame, 40 + 4 = 44, although the dump stops at 30.
    Modbus::QueryR(WritePermitForTests::At(7), 16, request, reply, 4, 200, 0, QStringLiteral("W"), false);
    const QString header = env.log.texts(Colors::LogBlue).value(0);
    EXPECT_EQ(header.count(QStringLiteral("AB")), 30);
    EXPECT_TRUE(header.startsWith(QStringLiteral("QueryR W (ad 7, fn 16, sz 44, to 250, rt 4) . AB AB. AB")));
    // A description with a percent sign is shown as it stands.
    env.log.clear();
    Modbus::QueryR(7, 3, kRead2, reply, 5, 100, 0, QStringLiteral("Read %1 %2"), false);
    EXPECT_TRUE(env.log.texts(Colors::LogBlue).value(0).startsWith(QStringLiteral("QueryR Read %1 %2 (ad 7,")));
}

struct RetryCase {
    const char* name;
    int retries;
    int failures;  // of the instrument, in a row
    StatusCode status;
    QStringList summary;  // the query's own error lines, after each try's transaction line
    // Yellow for a failed try that another one follows, red for a failed last try: 3 failures with
    // 2 retries give yellow, yellow, red.
    std::vector<std::uint32_t> retryLights;
    double retriesCounted;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class QueryRetries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(QueryRetries, TriesCountersLightsAndSummary)
{
    const RetryCase& c = GetParam();
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    if (c.failures > 0)
        env.bus.pushFault(7, noReply(c.failures));
    Modbus::ModbusOp op(QStringLiteral("Upload"));
    EXPECT_EQ(read2(7, c.retries), c.status);

    const QString timeoutLine = QStringLiteral("  timeout > 125, received 0 of 5");
    // The red lines in order: one timeout line for each failed try, then the summary, then the
    // dashes. A query that succeeds at once writes none.
    QStringList expected;
    for (int i = 0; i < std::min(c.failures, c.retries + 1); ++i)
        expected << timeoutLine;
    expected << c.summary;
    if (!c.summary.isEmpty())
        expected << kDashes;
    EXPECT_EQ(env.log.texts(Colors::LogRed), expected);
    EXPECT_EQ(env.log.closes, c.summary.isEmpty() ? 0 : 1);

    std::vector<std::uint32_t> retryLights;
    for (const Led& led : env.main.leds)
        if (led.index == 2) {
            EXPECT_EQ(led.count, 2);
            retryLights.push_back(led.color);
        }
    EXPECT_EQ(retryLights, c.retryLights);
    EXPECT_EQ(gAddress.gtModbusStats[7].Retries, c.retriesCounted);
    // Counts the failed tries, so it is 0 after a first-time success and retries + 1 when all
    // fail.
    EXPECT_EQ(gQuery.giQueryTries, std::min(c.failures, c.retries + 1));
}

const std::uint32_t kYellow = Colors::RGB(255, 255, 0);
const std::uint32_t kRed = Colors::RGB(255, 0, 0);
// Must stand above kRetryCases: these objects are initialised in the order they are defined, and
// the table copies this string.
const QString kRequestLine = QStringLiteral("QueryR Read Thing (ad 7, fn 3, sz 8, to 125) .. 0. 10.. 0. 2");

// The two summaries count differently. Success gives the number of the retry, so the second
// transmission reads try 1 of 1; failure gives the number of transmissions, so 2 retries read 3
// tries.
const RetryCase kRetryCases[] = {
    {"FirstTry", 1, 0, stsOK, {}, {}, 0},
    {"NoRetries", 0, 1, stsCommFailure, {kRequestLine, QStringLiteral("=== Upload FAILED === with 1 tries")}, {kRed}, 0},
    {"SecondTry", 1, 1, stsOK, {kRequestLine, QStringLiteral("Upload Succeeded on try 1 of 1")}, {kYellow}, 1},
    {"ThirdTryOfFive", 5, 2, stsOK, {kRequestLine, QStringLiteral("Upload Succeeded on try 2 of 5")}, {kYellow, kYellow}, 2},
    {"AllFail", 2, 3, stsCommFailure, {kRequestLine, QStringLiteral("=== Upload FAILED === with 3 tries")},
     {kYellow, kYellow, kRed}, 2},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modbus, QueryRetries, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QueryR, SummaryDumpShowsTheFirst32RequestBytes)
{
    testsupport::SimEnv env;
    QByteArray request;
    for (int i = 0; i < 40; ++i)
        request.append(static_cast<char>(i));
    QByteArray reply;
    Modbus::QueryR(WritePermitForTests::At(9), 16, request, reply, 4, 200, 0, QStringLiteral("W"), false);
    const QString line = env.log.texts(Colors::LogRed).value(1);
    EXPECT_TRUE(line.startsWith(QStringLiteral("QueryR W (ad 9, fn 16, sz 44, to 250) .. 0. 1.. 2. 3.. 4")))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(".. 1E. 1F"))) << line.toStdString();
    // The operation's name after it ended.
    EXPECT_EQ(env.log.texts(Colors::LogRed).value(2), QStringLiteral("===  FAILED === with 1 tries"));
}

TEST(QueryR, FailedQueriesCloseTheirGroupInTheErrorLogFile)
{
    testsupport::SimEnv env;
    gLogging.gbLogErrors = true;
    Modbus::BeginModbusOp(QStringLiteral("Scan"));
    Modbus::EndModbusOp();
    EXPECT_EQ(read2(9, 0), stsCommFailure);
    EXPECT_EQ(read2(9, 0), stsCommFailure);
    QFile file(Utils::ErrorLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The last line ends in CR LF as well; without skipping empty parts the split would add a
    // ninth entry.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8);
    for (int group = 0; group < 2; ++group) {
        // The ending is compared, since text may stand in front of these lines; the dashes have to
        // be the whole line.
        EXPECT_TRUE(lines[4 * group].endsWith(QStringLiteral("  timeout > 125, received 0 of 5")));
        EXPECT_TRUE(lines[4 * group + 1].endsWith(QStringLiteral("QueryR Read Thing (ad 9, fn 3, sz 8, to 125) .. 0. 10.. 0. 2")));
        EXPECT_TRUE(lines[4 * group + 2].endsWith(QStringLiteral("=== ??? Scan ??? FAILED === with 1 tries")));
        EXPECT_EQ(lines[4 * group + 3], kDashes);
    }
}

TEST(QueryR, RadioWakeupOnceAfterTheFirstFailure)
{
    testsupport::SimEnv env;
    auto& host = static_cast<sim::RadioHost&>(env.bus.add(std::make_unique<sim::RadioHost>(env.bus)));
    gRadioState.gbRadioWakeOnFailure = true;
    gLogging.gbLogToWindow = true;

    // Nobody at 5: three tries, one radio wake-up of address 5.
    EXPECT_EQ(read2(5, 2), stsCommFailure);
    EXPECT_EQ(host.wakeTargets, std::vector<int>{5});
    EXPECT_EQ(env.log.texts(Colors::LogMagenta), QStringList{QStringLiteral("[Radio Wakup]")});
    EXPECT_EQ(env.main.radioWakeShows, 1);

    // A remote behind the host: asleep at the first try, woken through the host for the second.
    host.wakeTargets.clear();
    env.takeRequests();
    env.log.clear();
    host.addRemote(5, 12).setRegs(0x10, {0x1234, 0x5678});
    QByteArray reply;
    Modbus::ModbusOp op(QStringLiteral("Refresh"));
    EXPECT_EQ(Modbus::QueryR(5, 3, kRead2, reply, 5, 100, 2, QStringLiteral("Read Thing"), false), stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("04 12 34 56 78"));
    EXPECT_EQ(host.wakeTargets, std::vector<int>{5});
    const QStringList frames = env.takeRequests();
    const QString read = hex(Modbus::AppendCRC(unhex("0503") + kRead2));
    // The failed read is followed by a write to address 1 whose data word 0005 names the remote to
    // wake, then function 17 to the same address, then the read again. The radio wake-up does not
    // use up a retry: the log says try 1 of 2.
    EXPECT_EQ(frames, (QStringList{read, hex(Modbus::AppendCRC(unhex("0110F5100001020005"))),
                                   hex(Modbus::AppendCRC(unhex("0111"))), read}));
    EXPECT_EQ(env.log.texts(Colors::LogRed).mid(1, 2),
              (QStringList{QStringLiteral("QueryR Read Thing (ad 5, fn 3, sz 8, to 125) .. 0. 10.. 0. 2"),
                           QStringLiteral("Refresh Succeeded on try 1 of 2")}));

    // Without the flag there is no radio wake-up.
    gRadioState.gbRadioWakeOnFailure = false;
    EXPECT_EQ(read2(6, 2), stsCommFailure);
    EXPECT_EQ(host.wakeTargets, std::vector<int>{5});
}

TEST(QueryR, CtrlAltOffersToAbort)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    env.desktop.ctrl = env.desktop.alt = true;
    env.prompts.answer(platform::Answer::Yes);
    QByteArray reply;
    EXPECT_EQ(Modbus::QueryR(7, 17, {}, reply, 7, 100, 1, QStringLiteral("QuerySensorID"), true), stsUserAbort);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Abort operation?"));
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle());
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::YesNo);
    // Nothing was sent, not even the wake-up broadcast: the question comes before it.
    EXPECT_TRUE(env.line.written().isEmpty());
    EXPECT_TRUE(env.log.texts(Colors::LogRed).isEmpty());
    EXPECT_EQ(env.desktop.pointerHistory, std::vector<platform::Pointer>{platform::Pointer::Default});

    // No: the hourglass comes back and the query goes on; asked before every try while held.
    env.prompts.shown.clear();
    env.desktop.pointerHistory.clear();
    // Two answers, since the fault below makes the first try fail and the keys are still held at
    // the second.
    env.prompts.answer(platform::Answer::No);
    env.prompts.answer(platform::Answer::No);
    env.bus.pushFault(7, noReply());
    EXPECT_EQ(Modbus::QueryR(7, 17, {}, reply, 7, 100, 1, QStringLiteral("QuerySensorID"), true), stsOK);
    EXPECT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Hourglass);

    // Queries that do not allow it never ask.
    env.prompts.shown.clear();
    EXPECT_EQ(Modbus::QueryR(7, 17, {}, reply, 7, 100, 1, QStringLiteral("QuerySensorID"), false), stsOK);
    EXPECT_TRUE(env.prompts.shown.empty());
}

}  // namespace
