// What the line's time costs: an operation ends when its tries have ended (a late reply is read
// when it comes, and told in a box of the operation it answers, with its own lateness); a try
// after the wake-up broadcast is the same request tried again, so a long time-out costs its
// tries and nothing more; a frame that began arriving before a request could have been carried
// is never its reply.

#include "WritePermitForTests.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ModbusReply.h"
#include "link/STS.h"

#include "TestEnv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

constexpr int kAddress = 7;

// Register r of the instrument at 7 holds 0x100 + r: every reply shows which register it came from.
struct Line {
    testsupport::SimEnv env;
    sim::Instrument* instrument = nullptr;
    explicit Line(qint64 turnaroundUs = 1000)
    {
        instrument = &env.bus.add(kAddress, 3);
        for (int r = 0; r < 0x40; ++r)
            instrument->setReg(r, static_cast<std::uint16_t>(0x100 + r));
        env.bus.setTurnaroundUs(turnaroundUs);
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = 0;
    }
    int sent(int function) const { return env.bus.requestCount(function); }
};

StatusCode readOne(int address, int reg, QByteArray* data = nullptr, int retries = 1)
{
    QByteArray reply;
    const QByteArray request = unhex(QStringLiteral("00 %1 00 01").arg(reg, 2, 16, QLatin1Char('0')));
    const StatusCode rc = Modbus::QueryR(address, 3, request, reply, 3, 100, retries, QStringLiteral("Read"), false);
    if (data)
        *data = reply;
    return rc;
}

StatusCode identify(int address, int retries = 1)
{
    Modbus::SlaveId id;
    return Modbus::ReportSlaveId(address, id, retries, QStringLiteral("QuerySensorID"), false);
}

// One operation with one request to a silent address and one retry: its two tries and the
// wake-ups before them, nothing sent or waited after them, at the default time-out and at one so
// long that every try follows the wake-up broadcast.
TEST(LineTime, ASilentAddressCostsItsTriesAndTheWakeUpsAtEveryTimeOutLevel)
{
    struct Case {
        int timeoutMs;
        qint64 boundMs;
        int wakeUps;
    } cases[] = {{125, 350, 1}, {20000, 46000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        Line line;
        line.env.bus.remove(kAddress);
        gComm.giTimeout = c.timeoutMs;
        line.env.clock.advanceMs(10000);  // a quiet line: the first try follows the wake-up
        const qint64 start = line.env.clock.ms();
        Modbus::BeginModbusOp(QStringLiteral("Refresh"));
        EXPECT_EQ(identify(kAddress), stsCommFailure);
        Modbus::EndModbusOp();
        EXPECT_LE(line.env.clock.ms() - start, c.boundMs);
        EXPECT_EQ(line.sent(17), 2);
        EXPECT_EQ(line.sent(64), c.wakeUps);
        EXPECT_EQ(line.env.bus.requests().size(), std::size_t(2 + c.wakeUps));
        const QStringList failed = line.env.log.texts(Colors::LogRed).filter(QStringLiteral("FAILED"));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed[0].endsWith(QStringLiteral("FAILED === with 2 tries"))) << failed[0].toStdString();
    }
}

// At a long time-out an instrument that answers each request once, late (after the retry went
// out), is still read: the retry follows the wake-up, and the earlier try's reply is its answer.
TEST(LineTime, AfterTheWakeUpALateReplyToTheFirstTryAnswersTheRetry)
{
    Line line(15000 * 1000);  // 15 s after each request: the first try's reply in the retry's wait
    gComm.giTimeout = 10000;
    line.env.clock.advanceMs(10000);
    QByteArray data;
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    EXPECT_EQ(readOne(kAddress, 5, &data), stsOK);
    Modbus::EndModbusOp();
    EXPECT_EQ(hex(data), QStringLiteral("02 01 05"));
    EXPECT_EQ(line.sent(3), 2);
    EXPECT_EQ(line.sent(17), 0);  // no line check
}

// A read asked again after a write to its silent instrument needs a line check before each try
// (the earlier read's reply, still owed, may hold the value from before the write). The check has
// the request's own time-out, and when it goes unanswered the read still goes out, Retries + 1
// times.
TEST(LineTime, AnUnansweredLineCheckDoesNotStopTheRequestsTries)
{
    Line line;
    line.env.bus.remove(kAddress);
    gComm.giRetries = 1;
    Modbus::BeginModbusOp(QStringLiteral("Settings"));
    EXPECT_EQ(readOne(kAddress, 5), stsCommFailure);
    EXPECT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 5, QStringLiteral("value"), {1}), stsCommFailure);
    ASSERT_EQ(line.sent(3), 2);
    ASSERT_EQ(line.sent(17), 0);
    const qint64 start = line.env.clock.ms();
    EXPECT_EQ(readOne(kAddress, 5), stsCommFailure);
    const qint64 took = line.env.clock.ms() - start;
    Modbus::EndModbusOp();
    EXPECT_EQ(line.sent(17), 2);  // the checks
    EXPECT_EQ(line.sent(3), 4);   // the read's two tries
    EXPECT_LE(took, 4 * 126 + 5);
}

// The rule a retry rests on: an earlier copy's reply is the later copy's answer unless something
// that may change what the slave answers went between; a broadcast counts for every slave,
// except the wake-up, which changes nothing a slave answers.
TEST(LineTime, OnlyABroadcastThatMayChangeAnAnswerSeparatesTwoCopies)
{
    const auto frame = [](const char* hexText) { return Modbus::AppendCRC(unhex(QString::fromLatin1(hexText))); };
    struct Case {
        const char* between;
        bool sameAnswer;
    } cases[] = {{"", true},
                 {"00 40", true},                       // the wake-up
                 {"00 10 00 20 00 01 02 00 05", false},  // a write to every slave
                 {"07 10 00 20 00 01 02 00 05", false},  // a write to the slave itself
                 {"08 10 00 20 00 01 02 00 05", true}};  // a write to another slave
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        Modbus::OwedReplies owed;
        const Modbus::OwedReply read{frame("07 03 00 05 00 01"), 3, 0, 125};
        const Modbus::OwedReply first = owed.sent(read);
        if (*c.between)
            owed.sent(Modbus::OwedReply{frame(c.between), 0, 10, 125});
        const Modbus::OwedReply again = owed.sent(read);
        EXPECT_EQ(Modbus::SameAnswer(first, again), c.sameAnswer);
        EXPECT_EQ(owed.needsLineCheck(read), !c.sameAnswer);
    }
}

// A copy of the last reply (a repeater passing the frame on twice) that lands while the next
// read of the same form is still on its way to the instrument is not that read's answer: the
// read takes its own reply, and the copy is dropped and logged.
TEST(LineTime, ACopyOfTheLastReplyIsNeverTheNextReadsAnswer)
{
    for (const qint64 afterUs : {200, 1000, 1500}) {
        SCOPED_TRACE(afterUs);
        Line line(0);
        gLogging.gbLogToWindow = true;
        QByteArray first;
        ASSERT_EQ(readOne(kAddress, 9, &first), stsOK);
        ASSERT_EQ(hex(first), QStringLiteral("02 01 09"));
        const QByteArray copy = Modbus::AppendCRC(unhex(QStringLiteral("07 03 02 01 09")));
        line.env.clock.atUs(line.env.clock.us() + afterUs, [&] { line.env.line.inject(copy); });
        QByteArray next;
        EXPECT_EQ(readOne(kAddress, 2, &next), stsOK);
        EXPECT_EQ(hex(next), QStringLiteral("02 01 02"));
        EXPECT_EQ(line.sent(3), 2);
        EXPECT_FALSE(line.env.log.texts(Colors::LogDarkGreen).filter(QStringLiteral("  dropped 7 ")).isEmpty());
    }
}

// A write asked twice: the first try's late exception (busy) lands in the second try's wait,
// before the second try's own echo. The echo says the write was taken.
TEST(LineTime, AWriteRefusedOnceAndTakenWhenAskedAgainIsTaken)
{
    Line line;
    gComm.giRetries = 1;
    int writes = 0;
    line.env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request.at(1) == 16 && ++writes == 1)
            return std::vector<sim::ReplyPart>{{Modbus::AppendCRC(unhex("07 90 06")), 300 * 1000}};
        return reply;
    });
    Modbus::BeginModbusOp(QStringLiteral("Write"));
    EXPECT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 0x20, QStringLiteral("value"), {5}), stsOK);
    Modbus::EndModbusOp();
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(Modbus::LastQuery().otherRequestsReply);
    EXPECT_EQ(line.instrument->reg(0x20), 5);
}

// The log tells when a reply came, not when the wait for it ended: an exception reply to a write
// (5 bytes of 8) comes at once, and the wait runs on to its lengthened end.
TEST(LineTime, TheLogTellsWhenTheBytesCame)
{
    Line line;
    gLogging.gbLogToWindow = true;
    line.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::Exception, 6, 1});
    QByteArray reply;
    const qint64 start = line.env.clock.ms();
    EXPECT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(kAddress), 16, unhex("00200001020005"), reply, 4, 250), stsTooFewBytes);
    EXPECT_GE(line.env.clock.ms() - start, 375);
    const QStringList got = line.env.log.texts(Colors::LogDarkGreen).filter(QStringLiteral("  got  5 of 8 in "));
    ASSERT_EQ(got.size(), 1);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("in (\\d+) ms:")).match(got[0]);
    ASSERT_TRUE(m.hasMatch()) << got[0].toStdString();
    EXPECT_LE(m.captured(1).toInt(), 10) << got[0].toStdString();
}

// An instrument that answers later than its time-out: the operation ends with its tries, its
// failure box comes at once, and the late reply, when it comes (once that box is closed), is told
// in a box of its own under the same title, with its own lateness.
TEST(LineTime, ALateReplyIsToldInABoxOfItsOwnWhenItComes)
{
    Line line(350 * 1000);
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    const qint64 start = line.env.clock.ms();
    EXPECT_EQ(identify(kAddress), stsCommFailure);
    Modbus::EndModbusOp();
    EXPECT_LE(line.env.clock.ms() - start, 2 * 126 + 1);
    STS::ShowStatusError(QStringLiteral("Accessing Sensor"), stsCommFailure);
    ASSERT_EQ(line.env.prompts.texts(), QStringList{STS::StatusText(stsCommFailure)});

    line.env.clock.advanceMs(400);
    line.env.clock.processEvents();
    ASSERT_EQ(line.env.prompts.shown.size(), 2u);
    EXPECT_TRUE(line.env.prompts.shown[1].title.endsWith(QStringLiteral(" - Accessing Sensor")));
    const QString advice = line.env.prompts.shown[1].text;
    EXPECT_TRUE(advice.startsWith(QStringLiteral("The sensor at address 7 answered, but 35"))) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral(" ms after a request whose time-out was 125 ms."))) << advice.toStdString();

    // The same reply coming while the failure's box is still open: told once that box is closed,
    // not over it.
    line.env.clock.advanceMs(61000);
    line.env.prompts.shown.clear();
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    EXPECT_EQ(identify(kAddress), stsCommFailure);
    Modbus::EndModbusOp();
    std::size_t whileOpen = 0;
    line.env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
        if (line.env.prompts.shown.size() > 1)
            return;
        line.env.clock.advanceMs(400);
        line.env.clock.processEvents();
        whileOpen = line.env.prompts.shown.size();
    };
    STS::ShowStatusError(QStringLiteral("Accessing Sensor"), stsCommFailure);
    EXPECT_EQ(whileOpen, 1u);
    line.env.clock.processEvents();
    ASSERT_EQ(line.env.prompts.shown.size(), 2u);
    EXPECT_TRUE(line.env.prompts.shown[1].text.startsWith(QStringLiteral("The sensor at address 7 answered, but ")));
    line.env.prompts.onShow = {};
}

// Late replies (3 s late) of an earlier operation are not the advice of a later one in which the
// instrument never answered: neither when they came before it began, nor when they come while it
// runs.
TEST(LineTime, LateRepliesOfAnEarlierOperationAreNotTheAdviceOfALaterOne)
{
    for (const int gapMs : {15000, 2800}) {
        SCOPED_TRACE(gapMs);
        Line line(3000 * 1000);
        Modbus::BeginModbusOp(QStringLiteral("Upload"));
        EXPECT_EQ(readOne(kAddress, 1, nullptr, 0), stsCommFailure);
        Modbus::EndModbusOp();
        line.env.clock.advanceMs(gapMs);
        line.env.bus.remove(kAddress);
        Modbus::BeginModbusOp(QStringLiteral("Refresh"));
        EXPECT_EQ(identify(kAddress), stsCommFailure);
        Modbus::EndModbusOp();
        // The earlier reply came by now, and was heard.
        ASSERT_FALSE(line.env.log.texts(Colors::LogRed).filter(QStringLiteral("  address 7 answered ")).isEmpty());
        STS::ShowStatusError(QStringLiteral("Accessing Sensor"), stsCommFailure);
        line.env.clock.advanceMs(1000);
        line.env.clock.processEvents();
        EXPECT_EQ(line.env.prompts.texts(), QStringList{STS::StatusText(stsCommFailure)});
    }
}

// At the radio network's time-out a Refresh fails (only its last try is answered, 4.5 s late) and
// a rescan follows at once, missing the instrument too: the late reply comes while the rescan asks
// another address. The rescan's own box says nothing was found; once it is closed the Refresh's
// late reply is told in a box of its own, with its own lateness: the rescan's failure does not
// drop it.
TEST(LineTime, ALateReplyToAFailedRefreshIsToldAfterARescanThatMissedItToo)
{
    Line line;
    gComm.giTimeout = 1500;
    int refreshTries = 0;
    bool refreshing = true;
    line.env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (!request.startsWith(char(kAddress)))
            return reply;
        if (!refreshing || ++refreshTries < 4)
            return std::vector<sim::ReplyPart>{};
        for (sim::ReplyPart& part : reply)
            part.delayUs += 4500 * 1000;
        return reply;
    });
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    EXPECT_EQ(identify(kAddress, 3), stsCommFailure);
    Modbus::EndModbusOp();
    ASSERT_EQ(refreshTries, 4);
    STS::ShowStatusError(QStringLiteral("Accessing Sensor"), stsCommFailure);
    ASSERT_EQ(line.env.prompts.texts(), QStringList{STS::StatusText(stsCommFailure)});

    refreshing = false;
    line.env.prompts.shown.clear();
    Modbus::BeginModbusOp(QStringLiteral("FindSensors"));
    for (const int address : {1, 2, kAddress})
        EXPECT_EQ(identify(address, 3), stsCommFailure) << address;
    Modbus::EndModbusOp();
    // The reply came while 1 or 2 was asked, and was heard.
    // (Counted from the last try: any of the four may have sent it.)
    ASSERT_FALSE(line.env.log.texts(Colors::LogRed).filter(QStringLiteral("  address 7 answered at least 450")).isEmpty())
        << line.env.log.texts(Colors::LogRed).join('\n').toStdString();
    STS::ShowStatusError(QStringLiteral("Sensor Discovery"), stsNoSensorsFound);
    line.env.clock.processEvents();
    const QStringList shown = line.env.prompts.texts();
    ASSERT_EQ(shown.size(), 2u) << shown.join('\n').toStdString();
    EXPECT_EQ(shown[0], STS::StatusText(stsNoSensorsFound));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("The sensor at address 7 answered, but at least 450"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral(" ms after a request whose time-out was 1500 ms."))) << shown[1].toStdString();
    EXPECT_TRUE(line.env.prompts.shown[1].title.endsWith(QStringLiteral(" - Accessing Sensor")));
}

}  // namespace
