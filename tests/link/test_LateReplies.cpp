// Lines that lose replies or deliver them late, in the order a real line keeps (a reply never
// overtakes one before it): every reply taken is the answer to its own request, whatever window a
// late one lands in, and a lost or late reply costs one time-out and a short exchange, not a
// slower line afterwards.

#include "WritePermitForTests.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ModbusReply.h"
#include "link/STS.h"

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
        if (c.extraMs >= 0) {
            EXPECT_LE(o.ms, cleanMs + c.extraMs + 2 * exchangeMs) << "clean " << cleanMs;
        }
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
// that can only be the reply of the request it is credited to, said in the log, and kept while it
// answers that late (a minute after the last reply that needed it); every read is right. Also an
// instrument answering 110 to 190 ms after a request against a time-out of 100 ms, 60 reads.
TEST(LateReplies, AnInstrumentSlowerThanTheTimeOutIsLearnedWhileItAnswersThatLate)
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
        EXPECT_TRUE(learned[0].endsWith(QStringLiteral("until a minute passes without so late a reply (Options > "
                                                       "Communication..., TimeOut Level)")))
            << learned[0].toStdString();
        // Few failures, all while learning.
        EXPECT_LE(gAddress.gtModbusStats[kAddress].Timeouts, 4) << line.env.log.texts(Colors::LogRed).join(QStringLiteral("\n")).toStdString();
        const qint64 now = line.env.clock.ms();
        EXPECT_GT(Modbus::LineAccount().factor(kAddress, now), 1.0);
        Modbus::EndModbusOp();
        // Kept for the next operation of the address, until a minute passes without a reply
        // that needed it.
        EXPECT_GT(Modbus::LineAccount().factor(kAddress, now + 59000), 1.0);
        EXPECT_EQ(Modbus::LineAccount().factor(kAddress, now + 61000), 1.0);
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
    EXPECT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(kAddress), 16, unhex("0010 0001 02 1234"), reply, 4, 250), stsUnmatchedResponse);
    EXPECT_EQ(line.env.log.texts(Colors::LogRed).value(0),
              QStringLiteral("  unmatched reply: register 32, 1 registers; asked register 16, 1 registers"));

    // A write whose echo comes 300 ms late, then another write: the late echo is not its answer.
    line.env.bus.clearRequests();
    sim::delayOneReply(line.env.bus, late(1, 300, Meanwhile::NextLost));
    EXPECT_EQ(Modbus::QueryR(WritePermitForTests::At(kAddress), 16, unhex("0030 0001 02 1111"), reply, 4, 100, 0, QStringLiteral("A"), false),
              stsCommFailure);
    EXPECT_EQ(Modbus::QueryR(WritePermitForTests::At(kAddress), 16, unhex("0040 0001 02 2222"), reply, 4, 100, 1, QStringLiteral("B"), false),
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

namespace {

// A filter that drops the replies to the writes (function 16) of the first N such requests.
void loseWriteReplies(sim::Bus& bus, int n)
{
    auto left = std::make_shared<int>(n);
    bus.addReplyFilter([left](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request.at(1) == 16 && *left > 0) {
            --*left;
            reply.clear();
        }
        return reply;
    });
}

// Every reply later than the time-out: the instrument's turnaround.
void holdEveryReply(sim::Bus& bus, int ms) { bus.setTurnaroundUs(qint64(ms) * 1000); }

}  // namespace

// A read after a write of what it reads never returns what the register held before the write
// with status OK, whatever the line held back: the reply to an earlier copy of a read is the same
// answer only while nothing but reads was asked of the instrument between the two copies.
TEST(LateReplies, AReadAfterAWriteNeverGetsTheValueFromBeforeIt)
{
    struct Case {
        const char* name;
        int retries;
        std::function<void(sim::Bus&)> fault;
        bool otherWrite;  // a write of another register between the write and the read
    };
    const Case cases[] = {
        {"every reply 300 ms late, no retry", 0, [](sim::Bus& b) { holdEveryReply(b, 300); }, false},
        {"every reply 500 ms late, one retry", 1, [](sim::Bus& b) { holdEveryReply(b, 500); }, false},
        {"every reply 700 ms late, one retry", 1, [](sim::Bus& b) { holdEveryReply(b, 700); }, false},
        {"every reply 700 ms late, two retries", 2, [](sim::Bus& b) { holdEveryReply(b, 700); }, false},
        {"every reply 300 ms late, another write between", 0, [](sim::Bus& b) { holdEveryReply(b, 300); }, true},
        {"the first reply held 600 ms, the rest queued behind it", 0,
         [](sim::Bus& b) { sim::delayOneReply(b, late(1, 600, Meanwhile::Queued)); }, false},
        {"the first reply held 600 ms, queued, one retry", 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(1, 600, Meanwhile::Queued)); }, false},
        {"the first reply held 400 ms, queued, two retries, another write between", 2,
         [](sim::Bus& b) { sim::delayOneReply(b, late(1, 400, Meanwhile::Queued)); }, true},
        {"the first reply held 300 ms, the write's replies lost", 0,
         [](sim::Bus& b) {
             sim::delayOneReply(b, late(1, 300, Meanwhile::Queued));
             loseWriteReplies(b, 10);
         },
         false},
        {"every reply 300 ms late, the write's replies lost, one retry", 1,
         [](sim::Bus& b) {
             holdEveryReply(b, 300);
             loseWriteReplies(b, 10);
         },
         false},
        {"the write's reply 500 ms late, queued, one retry", 1,
         [](sim::Bus& b) { sim::delayOneReply(b, late(2, 500, Meanwhile::Queued)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.env.bus.find(kAddress)->setReg(0x10, 0x0010);
        c.fault(line.env.bus);
        const auto query = [&](int function, const char* request, int replyLength, QByteArray& reply) {
            if (Modbus::IsWriteFunction(function))
                return Modbus::QueryR(WritePermitForTests::At(kAddress), function, unhex(request), reply, replyLength, 100,
                                      c.retries, QStringLiteral("Q"), false);
            return Modbus::QueryR(kAddress, function, unhex(request), reply, replyLength, 100, c.retries,
                                  QStringLiteral("Q"), false);
        };
        QByteArray reply;
        query(3, "0010 0001", 3, reply);
        query(16, "0010 0001 02 BEEF", 4, reply);
        if (c.otherWrite)
            query(16, "0020 0001 02 1234", 4, reply);
        int ok = 0;
        for (int i = 0; i < 4; ++i) {
            reply.clear();
            const StatusCode rc = query(3, "0010 0001", 3, reply);
            if (rc == stsOK) {
                ++ok;
                EXPECT_EQ(hex(reply), QStringLiteral("02 BE EF")) << i;
            }
        }
        // The line comes back into step: the value written is read.
        EXPECT_GE(ok, 2);
        EXPECT_EQ(line.env.bus.find(kAddress)->reg(0x10), 0xBEEF);
    }
}

namespace {

StatusCode read(int address, int block, int retries, QByteArray* data = nullptr)
{
    QByteArray reply;
    const StatusCode rc = Modbus::QueryR(address, 3, readRequest(block), reply, 2 * kWords + 1, 100, retries,
                                         QStringLiteral("Read"), false);
    if (data)
        *data = reply;
    return rc;
}

}  // namespace

// An exception reply names only its address and function: when another owed read of that function
// may have sent it (a read of another length, which needs no line check before the next), it is
// nobody's answer: it settles only what was asked before both, teaches no time-out, and is judged
// as what came to the read in hand (5 bytes, not "received 0").
TEST(LateReplies, AnExceptionReplyTeachesNothingAndSettlesNoOtherRequest)
{
    Line line;
    line.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply}.onRegisters(0, kWords - 1));
    line.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::Exception, 2}.onRegisters(0x40, 0x40));
    EXPECT_EQ(read(kAddress, 0, 0), stsCommFailure);
    line.env.log.lines.clear();
    const qint64 start = line.env.clock.ms();
    QByteArray reply;
    EXPECT_EQ(Modbus::QueryR(kAddress, 3, unhex("0040 0002"), reply, 5, 100, 0, QStringLiteral("Read"), false),
              stsTooFewBytes);
    // Waited out as the plain exchange waits for a reply of 5 bytes: one and a half time-outs.
    EXPECT_GE(line.env.clock.ms() - start, 187);
    const QStringList errors = line.env.log.texts(Colors::LogRed);
    EXPECT_TRUE(errors.filter(QStringLiteral("received 0")).isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors.value(0), QStringLiteral("** Modbus returned too few bytes ** 1 of 5"));
    EXPECT_TRUE(errors.filter(QStringLiteral("answered")).isEmpty());
    EXPECT_EQ(Modbus::LineAccount().factor(kAddress, line.env.clock.ms()), 1.0);
    // Both reads are still owed; the next read of either form is brought into step and right.
    EXPECT_EQ(Modbus::LineAccount().owed(kAddress).size(), 2u);
    line.env.bus.clearRequests();
    QByteArray data;
    EXPECT_EQ(read(kAddress, 2, 0, &data), stsOK);
    EXPECT_EQ(data, ownData(2));
    EXPECT_EQ(line.checks(), 1);
}

// The retry after an exception reply goes out one and a half time-outs after the first try, as
// the plain exchange waits for a reply of 5 bytes, also while another address owes a reply (the
// line is then read frame by frame).
TEST(LateReplies, TheRetryAfterAnExceptionWaitsTheSameWhateverAnotherAddressOwes)
{
    std::vector<qint64> gaps;
    for (const bool otherOwes : {false, true}) {
        SCOPED_TRACE(otherOwes);
        Line line;
        line.env.bus.add(8, 3);
        if (otherOwes) {
            line.env.bus.pushFault(8, sim::Fault{sim::Fault::NoReply});
            EXPECT_EQ(read(8, 0, 0), stsCommFailure);
            line.env.clock.advanceMs(10000);
        }
        line.env.bus.clearRequests();
        line.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::Exception, 2});
        QByteArray data;
        EXPECT_EQ(read(kAddress, 0, 1, &data), stsOK);
        EXPECT_EQ(data, ownData(0));
        std::vector<sim::LoggedRequest> requests;
        for (const sim::LoggedRequest& r : line.env.bus.requests())
            if (r.address() == kAddress)
                requests.push_back(r);
        ASSERT_EQ(requests.size(), 2u);
        gaps.push_back(requests[1].timeMs - requests[0].timeMs);
        EXPECT_GE(gaps.back(), 187);
    }
    EXPECT_EQ(gaps[0], gaps[1]);
}

// After a retry, an answer that comes clearly sooner than the address ever answered (by a
// tenth) can only be the first try's reply, late: its lateness is learned. One that comes at the
// address's own pace may be the retry's: nothing is learned from it.
TEST(LateReplies, AnAnswerSoonerThanTheAddressEverAnsweredIsTheEarlierTrysLateReply)
{
    for (const bool sooner : {true, false}) {
        SCOPED_TRACE(sooner ? "sooner" : "at its pace");
        Line line(20000);
        for (int b = 0; b < 3; ++b)
            ASSERT_EQ(read(kAddress, b, 0), stsOK);
        const qint64 quickest = Modbus::LineAccount().quickestAnswer(kAddress, 2 * kWords + 1);
        ASSERT_GT(quickest, 15);
        // The first try's reply comes after its time-out, in the retry's window; the retry's own
        // reply is lost, so nothing else tells whose it was.
        const int lateMs = sooner ? 125 - int(quickest) / 2 : 130;
        sim::delayOneReply(line.env.bus, late(1, lateMs, Meanwhile::NextLost));
        line.env.log.lines.clear();
        QByteArray data;
        EXPECT_EQ(read(kAddress, 3, 1, &data), stsOK);
        EXPECT_EQ(data, ownData(3));
        const QStringList learned = line.env.log.texts(Colors::LogRed).filter(QStringLiteral("times as long"));
        EXPECT_EQ(learned.size(), sooner ? 1 : 0) << learned.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Modbus::LineAccount().factor(kAddress, line.env.clock.ms()) > 1.0, sooner);
    }
}

// Live readings of an instrument 1.3 times slower than the time-out, each its own operation a
// second apart: the pace learned from the first (once the retry's reply has come too) is kept for
// the next, so that from the second on each costs the line's own delay and no retry.
TEST(LateReplies, ReadingsOnASlowLineCostNoMoreThanItsDelayOnceLearned)
{
    Line line(162000);
    std::vector<qint64> costs;
    for (int i = 0; i < 8; ++i) {
        Modbus::BeginModbusOp(QStringLiteral("GetReading"));
        const qint64 start = line.env.clock.ms();
        QByteArray data;
        EXPECT_EQ(read(kAddress, i, 1, &data), stsOK) << i;
        EXPECT_EQ(data, ownData(i)) << i;
        costs.push_back(line.env.clock.ms() - start);
        Modbus::EndModbusOp();
        line.env.clock.advanceMs(1000);
    }
    for (std::size_t i = 1; i < costs.size(); ++i)
        EXPECT_LE(costs[i], 162 + 10) << i;
    EXPECT_EQ(gAddress.gtModbusStats[kAddress].Retries, 1);
}

// A job that fails because the instrument answers later than its time-out (2.8 time-outs) says
// so, with where the time-out is raised, in the log and in a box of its own: a single request
// whose replies come after the job (its failure told at once, the late reply in a box of the
// same title when it comes), and a scan whose replies come while the next address is asked (in
// its failure box). The pace is kept, so the same job asked again finds the instrument.
TEST(LateReplies, AJobThatFailsOnAnInstrumentSlowerThanItsTimeOutSaysSo)
{
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "scan" : "one request");
        Line line(350000);
        const auto identify = [&](int address) {
            Modbus::SlaveId id;
            return Modbus::ReportSlaveId(address, id, 1, QStringLiteral("QuerySensorID"), false);
        };
        Modbus::BeginModbusOp(scan ? QStringLiteral("FindSensors") : QStringLiteral("Refresh"));
        EXPECT_EQ(identify(kAddress), stsCommFailure);
        if (scan) {
            for (int a = kAddress + 1; a <= kAddress + 3; ++a)
                EXPECT_EQ(identify(a), stsCommFailure);
        }
        Modbus::EndModbusOp();
        STS::ShowStatusError(QStringLiteral("Accessing Sensor"), scan ? stsNoSensorsFound : stsCommFailure);
        line.env.clock.advanceMs(1000);
        line.env.clock.processEvents();
        const QStringList told =
            line.env.log.texts(Colors::LogRed).filter(QStringLiteral("  address 7 answered "));
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.back().contains(QStringLiteral("Options > Communication..."))) << told.back().toStdString();

        ASSERT_EQ(line.env.prompts.shown.size(), scan ? 1u : 2u);
        const QString failure = line.env.prompts.shown[0].text;
        EXPECT_TRUE(failure.startsWith(STS::StatusText(scan ? stsNoSensorsFound : stsCommFailure))) << failure.toStdString();
        const QString box = line.env.prompts.shown.back().text;
        EXPECT_TRUE(line.env.prompts.shown.back().title.endsWith(QStringLiteral(" - Accessing Sensor")));
        EXPECT_TRUE(box.contains(scan ? QStringLiteral("\r\n\r\nThe sensor at address 7 answered, but ")
                                      : QStringLiteral("The sensor at address 7 answered, but ")));
        EXPECT_TRUE(box.endsWith(QStringLiteral("if it always answers that late, raise the TimeOut Level under "
                                                "Options > Communication...")))
            << box.toStdString();

        // Asked again, it is found at once.
        line.env.clock.advanceMs(3000);
        line.env.bus.clearRequests();
        Modbus::BeginModbusOp(QStringLiteral("Refresh"));
        EXPECT_EQ(identify(kAddress), stsOK);
        Modbus::EndModbusOp();
        EXPECT_EQ(line.env.bus.requests().size(), 1u);
        // A failure without a late reply in its operation gives no advice.
        line.env.prompts.shown.clear();
        Modbus::BeginModbusOp(QStringLiteral("Refresh"));
        EXPECT_EQ(identify(kAddress + 5), stsCommFailure);
        Modbus::EndModbusOp();
        STS::ShowStatusError(QStringLiteral("Accessing Sensor"), stsCommFailure);
        EXPECT_EQ(line.env.prompts.texts(), QStringList{STS::StatusText(stsCommFailure)});
    }
}
