// Lines that lose replies or deliver them late, in the order a real line keeps (a reply never
// overtakes one before it): every reply taken is the answer to its own request, whatever window a
// late one lands in, and a lost or late reply costs one time-out and a short exchange, not a
// slower line afterwards.

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ModbusReply.h"

#include "LineFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::hex;
using testsupport::unhex;

namespace {

constexpr int kAddress = 7;
constexpr int kWords = 4;  // each read: 4 registers, 9 reply data bytes

// Register r of the instrument holds r: every reply shows which registers it came from.
struct Line {
    testsupport::SimEnv env;
    explicit Line(qint64 turnaroundUs = 1000)
    {
        sim::Instrument& i = env.bus.add(kAddress, 3);
        for (int r = 0; r < 0x2000; ++r)
            i.setReg(r, static_cast<std::uint16_t>(r));
        env.bus.setTurnaroundUs(turnaroundUs);
        gQuery.gbQueriedYet = true;  // no wake-up broadcast before the first query
        gQuery.glLastQueryTime = 0;
    }
    // The line checks on the wire since the requests were last cleared.
    int checks() const
    {
        int n = 0;
        for (const sim::LoggedRequest& r : env.bus.requests())
            if (r.function() == 17 || (r.function() == 3 && r.frame.size() >= 4 && r.frame.at(2) == char(0xFF)))
                ++n;
        return n;
    }
};

QByteArray readRequest(int block)
{
    const int start = block * kWords;
    return unhex(QStringLiteral("%1 %2 00 %3")
                     .arg(start >> 8, 2, 16, QLatin1Char('0'))
                     .arg(start & 0xFF, 2, 16, QLatin1Char('0'))
                     .arg(kWords, 2, 16, QLatin1Char('0')));
}

QByteArray ownData(int block)
{
    QByteArray data(1, char(2 * kWords));
    for (int w = 0; w < kWords; ++w) {
        const int r = block * kWords + w;
        data.append(char(r >> 8));
        data.append(char(r & 0xFF));
    }
    return data;
}

struct Outcome {
    int right = 0, failed = 0, wrong = 0;
    int firstFailed = -1;
    int lastWrongOrFailed = -1;
    qint64 ms = 0;
};

// Blocks reads of successive registers through QueryR, as an upload reads them, each read on
// whatever happened before; a failed read does not stop the run.
Outcome readBlocks(Line& line, int blocks, int retries)
{
    Outcome o;
    const qint64 start = line.env.clock.ms();
    for (int b = 0; b < blocks; ++b) {
        QByteArray reply;
        const StatusCode rc =
            Modbus::QueryR(kAddress, 3, readRequest(b), reply, 2 * kWords + 1, 100, retries, QStringLiteral("Read"), false);
        if (rc != stsOK) {
            ++o.failed;
            if (o.firstFailed < 0)
                o.firstFailed = b;
            o.lastWrongOrFailed = b;
        } else if (reply == ownData(b)) {
            ++o.right;
        } else {
            ++o.wrong;
            o.lastWrongOrFailed = b;
        }
    }
    o.ms = line.env.clock.ms() - start;
    return o;
}

sim::ReplyDelay late(int nth, int ms, sim::ReplyDelay::Meanwhile meanwhile)
{
    sim::ReplyDelay d;
    d.nth = nth;
    d.delayMs = ms;
    d.meanwhile = meanwhile;
    return d;
}

using Meanwhile = sim::ReplyDelay::Meanwhile;

struct FaultCase {
    const char* name;
    int timeoutMs, retries;
    std::function<void(sim::Bus&)> fault;
    bool allRight;   // else some reads may fail (never one with another's data)
    qint64 extraMs;  // the most it may cost over a clean line (-1: not bounded here)
};

// Every fault of a line, as a table: no read ever returns another read's registers with status
// OK; where the tries can outwait the fault every read is right, and the cost over a clean line
// is that of the fault itself.
TEST(LateReplies, EveryReplyTakenIsItsOwnAndAFaultCostsItsOwnTimeOnly)
{
    constexpr int kBlocks = 200;
    qint64 cleanMs = 0;
    {
        Line line;
        const Outcome clean = readBlocks(line, kBlocks, 1);
        ASSERT_EQ(clean.right, kBlocks);
        EXPECT_EQ(line.checks(), 0);
        EXPECT_EQ(line.env.bus.requests().size(), std::size_t(kBlocks));
        cleanMs = clean.ms;
    }
    const qint64 exchangeMs = cleanMs / kBlocks + 1;
    const FaultCase cases[] = {
        // The smallest case: a reply 127 ms late, just after its 125 ms time-out: it comes
        // in the retry's window with the retry's own reply behind it.
        {"late by 127 ms, the retry's reply behind it", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 127, Meanwhile::Queued)); }, true, 127 + 125},
        {"late by 200 ms while the next reply is lost", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 200, Meanwhile::NextLost)); }, true, 200 + 125},
        {"late by 3 s alone, on a radio network's time-out", 1500, 3,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 3000, Meanwhile::Lost)); }, true, 3000 + 1500},
        {"late by 3 s with the retries' replies behind it, on a radio network's time-out", 1500, 3,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 3000, Meanwhile::Queued)); }, true, 3000 + 1500},
        // Longer than the tries can wait: those reads fail, none takes another's reply.
        {"late by 3 s, the retry's reply behind it", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 3000, Meanwhile::Queued)); }, false, -1},
        {"late by 3 s alone", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 3000, Meanwhile::Lost)); }, false, -1},
        {"late by 10.5 s", 125, 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(3, 10500, Meanwhile::Queued)); }, false, -1},
        {"late by 200 ms, no retries", 125, 0,
         [](sim::Bus& b) { sim::delayOneReply(b, late(50, 200, Meanwhile::NextLost)); }, false, -1},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        gComm.giTimeout = c.timeoutMs;
        c.fault(line.env.bus);
        const Outcome o = readBlocks(line, kBlocks, c.retries);
        EXPECT_EQ(o.wrong, 0);
        if (c.allRight) {
            EXPECT_EQ(o.right, kBlocks);
        } else {
            EXPECT_GT(o.failed, 0);
            // The line came back into step: the reads after the fault are right again.
            EXPECT_LT(o.lastWrongOrFailed, kBlocks - 50);
        }
        if (c.extraMs >= 0)
            EXPECT_LE(o.ms, cleanMs + c.extraMs + 2 * exchangeMs) << "clean " << cleanMs;
        // A reply held back longer than an instrument's pace is told once, with the setting.
        const QStringList told = line.env.log.texts(Colors::LogRed).filter(QStringLiteral("if it always answers"));
        EXPECT_LE(told.size(), 1);
        if (c.timeoutMs == 125 && QByteArray(c.name).contains("10.5 s")) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].endsWith(QStringLiteral("if it always answers that late, raise the TimeOut Level "
                                                         "under Options > Communication...")));
        }
    }
}

// Replies lost at a rate: each costs one time-out and two exchanges (its retry and one line
// check), and the line is as fast as ever between losses.
TEST(LateReplies, ALostReplyCostsOneTimeOutAndTwoExchanges)
{
    constexpr int kBlocks = 400;
    qint64 cleanMs = 0;
    {
        Line line;
        cleanMs = readBlocks(line, kBlocks, 1).ms;
    }
    const qint64 exchangeMs = cleanMs / kBlocks + 1;
    for (const double percent : {2.0, 5.0, 10.0}) {
        SCOPED_TRACE(percent);
        Line line;
        sim::setErrorRate(line.env.bus, percent);
        const Outcome o = readBlocks(line, kBlocks, 1);
        EXPECT_EQ(o.right, kBlocks);
        const qint64 lost = static_cast<qint64>(gAddress.gtModbusStats[kAddress].Timeouts);
        EXPECT_GE(lost, kBlocks * percent / 100);
        EXPECT_LE(line.checks(), lost);
        EXPECT_LE(o.ms, cleanMs + lost * (125 + 2 * exchangeMs)) << "clean " << cleanMs << ", lost " << lost;
    }
}

// An instrument steadily slower than the time-out: its pace is learned from the first late reply
// that comes in a later window, said in the log, and holds until the operation ends; every read
// is right. The case: 110 to 190 ms against a time-out of 100 ms, 60 reads.
TEST(LateReplies, AnInstrumentSlowerThanTheTimeOutIsLearnedForTheOperation)
{
    struct Case {
        const char* name;
        int timeoutMs;
        std::vector<int> turnaroundsMs;
    } cases[] = {{"1.3 x the time-out", 125, {162}}, {"110 to 190 ms", 100, {110, 150, 190, 130, 170}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        gComm.giTimeout = c.timeoutMs;
        auto n = std::make_shared<std::size_t>(0);
        const std::vector<int> turns = c.turnaroundsMs;
        line.env.bus.setTurnaroundUs(0);
        line.env.bus.setReplyFilter([n, turns](const QByteArray&, std::vector<sim::ReplyPart> reply) {
            for (sim::ReplyPart& p : reply)
                p.delayUs += qint64(turns[(*n) % turns.size()]) * 1000;
            ++*n;
            return reply;
        });
        Modbus::BeginModbusOp(QStringLiteral("Upload"));
        const Outcome o = readBlocks(line, 60, 1);
        EXPECT_EQ(o.right, 60);
        const QStringList learned = line.env.log.texts(Colors::LogRed).filter(QStringLiteral("times as long"));
        ASSERT_FALSE(learned.isEmpty());
        EXPECT_TRUE(learned[0].startsWith(QStringLiteral("  address 7 answered "))) << learned[0].toStdString();
        EXPECT_TRUE(learned[0].endsWith(QStringLiteral("until \"Upload\" ends (Options > Communication..., TimeOut "
                                                       "Level)")))
            << learned[0].toStdString();
        // Few failures, all while learning.
        EXPECT_LE(gAddress.gtModbusStats[kAddress].Timeouts, 4) << line.env.log.texts(Colors::LogRed).join(QStringLiteral("\n")).toStdString();
        EXPECT_GT(Modbus::LineAccount().factor(kAddress), 1.0);
        Modbus::EndModbusOp();
        EXPECT_EQ(Modbus::LineAccount().factor(kAddress), 1.0);
    }
}

// What a failure leaves owed, and what it costs: an exception reply and a broadcast leave nothing
// (no line check follows); a bad CRC or a reply cut short leave the reply owed (one check, once).
TEST(LateReplies, OnlyAnExchangeWithoutOneWholeReplyLeavesTheLineOutOfStep)
{
    struct Case {
        const char* name;
        sim::Fault fault;
        int checks;
    } cases[] = {
        {"exception reply", sim::Fault{sim::Fault::Exception, 2}, 0},
        {"bad CRC", sim::Fault{sim::Fault::BadCrc}, 1},
        {"three bytes", sim::Fault{sim::Fault::ThreeBytes}, 1},
        {"another function", sim::Fault{sim::Fault::WrongFunction}, 1},
    };
    qint64 cleanMs = 0;
    {
        Line line;
        cleanMs = readBlocks(line, 100, 1).ms;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.env.bus.pushFault(kAddress, c.fault.onRegisters(0, kWords - 1));
        const Outcome o = readBlocks(line, 100, 1);
        EXPECT_EQ(o.right, 100);
        EXPECT_EQ(line.checks(), c.checks);
        // The first read's fault and its retry, then the plain pace: nothing waits out a
        // time-out later.
        EXPECT_LE(o.ms, cleanMs + 190 + 2 * (cleanMs / 100 + 1));
    }
    // A broadcast between two reads owes nothing either.
    Line line;
    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(0, 64, {}, reply, 0, 82), stsCommFailure);
    EXPECT_EQ(readBlocks(line, 10, 1).right, 10);
    EXPECT_EQ(line.checks(), 0);
}

// A write is taken only with the echo of its own start and count; a late echo of another write
// is put aside, and the line needs no check for it (the echoes tell the writes apart).
TEST(LateReplies, AWriteIsTakenOnlyWithItsOwnEcho)
{
    Line line;
    QByteArray reply;
    // In step: an echo naming another register fails the write.
    line.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::Raw, 0, 1, Modbus::AppendCRC(unhex("07 10 00 20 00 01"))});
    EXPECT_EQ(Modbus::ModbusTransaction(kAddress, 16, unhex("0010 0001 02 1234"), reply, 4, 250), stsUnmatchedResponse);
    EXPECT_EQ(line.env.log.texts(Colors::LogRed).value(0),
              QStringLiteral("  unmatched reply: register 32, 1 registers; asked register 16, 1 registers"));

    // A write whose echo comes 300 ms late, then another write: the late echo is not its answer.
    line.env.bus.clearRequests();
    sim::delayOneReply(line.env.bus, late(1, 300, Meanwhile::NextLost));
    EXPECT_EQ(Modbus::QueryR(kAddress, 16, unhex("0030 0001 02 1111"), reply, 4, 100, 0, QStringLiteral("A"), false),
              stsCommFailure);
    EXPECT_EQ(Modbus::QueryR(kAddress, 16, unhex("0040 0001 02 2222"), reply, 4, 100, 1, QStringLiteral("B"), false),
              stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("00 40 00 01"));
    EXPECT_EQ(line.checks(), 0);
}

// Two copies of the same reply in one window are one answer, and the second is not left for the
// next request.
TEST(LateReplies, TwoIdenticalRepliesAreOneAnswer)
{
    Line line;
    const QByteArray own = Modbus::AppendCRC(QByteArray(1, char(kAddress)) + QByteArray(1, char(3)) + ownData(0));
    line.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::Raw, 0, 1, own + own});
    const Outcome o = readBlocks(line, 3, 0);
    EXPECT_EQ(o.right, 3);
    EXPECT_TRUE(line.env.log.texts(Colors::LogRed).isEmpty());
    EXPECT_EQ(line.checks(), 0);
}

// Two instruments on one line: the late replies one address owes come while the other is asked,
// and are put aside there; the other address's reads are taken at once, with no failed try.
TEST(LateReplies, AnotherAddressesLateReplyCostsThisAddressNothing)
{
    constexpr int kOther = 8;
    for (const int lateMs : {300}) {
        SCOPED_TRACE(lateMs);
        Line line;
        sim::Instrument& other = line.env.bus.add(kOther, 3);
        for (int r = 0; r < 0x100; ++r)
            other.setReg(r, static_cast<std::uint16_t>(r));
        // The third request (address 7, block 1): its reply and its retry's come after both tries
        // have waited, in address 8's window.
        sim::delayOneReply(line.env.bus, late(3, lateMs, Meanwhile::Queued));
        int right7 = 0, right8 = 0, failed7 = 0;
        for (int b = 0; b < 10; ++b) {
            QByteArray reply;
            const StatusCode rc7 = Modbus::QueryR(kAddress, 3, readRequest(b), reply, 2 * kWords + 1, 100, 1,
                                                  QStringLiteral("Read"), false);
            right7 += rc7 == stsOK && reply == ownData(b);
            failed7 += rc7 != stsOK;
            reply.clear();
            ASSERT_EQ(Modbus::QueryR(kOther, 3, readRequest(b), reply, 2 * kWords + 1, 100, 0, QStringLiteral("Read"),
                                     false),
                      stsOK)
                << b;
            right8 += reply == ownData(b);
        }
        EXPECT_EQ(right8, 10);
        EXPECT_EQ(right7 + failed7, 10);
        EXPECT_LE(failed7, 1);
        EXPECT_EQ(gAddress.gtModbusStats[kOther].Errors, 0);
        EXPECT_EQ(gAddress.gtModbusStats[kOther].Retries, 0);
    }
}

// A scan over addresses where nobody answers: every address costs its tries and nothing more,
// the first time and every time after (the same request again needs no line check).
TEST(LateReplies, ASilentAddressCostsItsTriesAndNothingMore)
{
    Line line;
    line.env.bus.remove(kAddress);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        line.env.bus.clearRequests();
        const qint64 start = line.env.clock.ms();
        for (int a = 1; a <= 20; ++a) {
            Modbus::SlaveId id;
            EXPECT_EQ(Modbus::ReportSlaveId(a, id, 1, QStringLiteral("QuerySensorID"), false), stsCommFailure);
        }
        const qint64 perAddress = (line.env.clock.ms() - start) / 20;
        // Two tries of 125 ms and the request's 1 ms on the wire each, and nothing else sent.
        EXPECT_EQ(perAddress, 252);
        const auto requests = line.env.bus.requests();
        ASSERT_EQ(requests.size(), 40u);
        for (const sim::LoggedRequest& r : requests)
            EXPECT_EQ(r.function(), 17);
    }
}

// A reply cut short whose rest comes after the deadline: the retry takes its own whole reply,
// the rest put aside.
TEST(LateReplies, TheRestOfAReplyCutShortIsPutAside)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3).setRegs(0, {1, 2, 3, 4});
    gQuery.gbQueriedYet = true;
    sim::Fault split;
    split.kind = sim::Fault::Split;
    split.param = 188;  // the second half at about 193 ms, after the lengthened deadline of 189 ms
    env.bus.pushFault(7, split);
    QByteArray reply;
    ASSERT_EQ(Modbus::QueryR(7, 3, unhex("00000004"), reply, 9, 100, 1, QStringLiteral("Read"), false), stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("08 00 01 00 02 00 03 00 04"));
    EXPECT_EQ(env.log.texts(Colors::LogRed).value(0), QStringLiteral("** Modbus returned too few bytes ** 2 of 9"));
}

}  // namespace
