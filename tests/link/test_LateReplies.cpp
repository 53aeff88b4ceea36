// Replies that come after their request's time-out, as a radio link or a modem delivers them: never
// the answer to a later request, whichever window they land in; and no cost on a healthy line.

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"

#include "LineFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

// Two reads of the same shape (two registers, 5 reply data bytes) at different registers.
const QByteArray kReadA = unhex("00100002");
const QByteArray kReadB = unhex("00200002");

QString query(const QByteArray& request, StatusCode* status = nullptr)
{
    QByteArray reply;
    const StatusCode rc = Modbus::QueryR(7, 3, request, reply, 5, 100, gComm.giRetries, QStringLiteral("Read"), false);
    if (status)
        *status = rc;
    return rc == stsOK ? hex(reply) : QStringLiteral("failed %1").arg(rc);
}

// An instrument that takes 50 ms to answer, so that a late reply can land inside the wait for
// another; read A's reply held back by DelayMs on its first try.
struct LateLine {
    testsupport::SimEnv env;
    LateLine(int delayMs)
    {
        env.bus.add(7, 3).setRegs(0x10, {0x1111, 0x2222});
        env.bus.find(7)->setRegs(0x20, {0x3333, 0x4444});
        env.bus.setTurnaroundUs(50000);
        gQuery.gbQueriedYet = true;  // no wake-up broadcast before the first query
        sim::ReplyDelay delay;
        delay.delayMs = delayMs;
        delay.startRegister = 0x10;
        sim::delayOneReply(env.bus, delay);
    }
};

const QString kA = QStringLiteral("04 11 11 22 22");
const QString kB = QStringLiteral("04 33 33 44 44");

// Read A times out and its retry is answered; then read B is asked again and again until well
// after A's late reply came: every answer to B is B's, wherever the late reply fell (in A's
// retry, in B's first wait, or seconds later in one of many).
TEST(LateReplies, ALateReplyIsNeverTheAnswerToALaterRequest)
{
    for (const int delayMs : {80, 150, 3000}) {
        SCOPED_TRACE(delayMs);
        LateLine line(delayMs);
        EXPECT_EQ(query(kReadA), kA);
        const qint64 lateAt = delayMs + 60;
        int reads = 0;
        while (line.env.clock.ms() < lateAt + 500) {
            StatusCode status = stsOK;
            ASSERT_EQ(query(kReadB, &status), kB) << "read " << reads << " at " << line.env.clock.ms() << " ms";
            ++reads;
        }
        EXPECT_GT(reads, 2);
        // The late frame was seen and counted as the failure it is, then asked again.
        const QStringList errors = line.env.log.texts(Colors::LogRed);
        EXPECT_TRUE(errors.contains(QStringLiteral("** Modbus returned too many bytes ** 14 of 5")))
            << errors.join('|').toStdString();
        // Once it was seen, a reply is taken the moment it is whole again.
        const qint64 before = line.env.clock.ms();
        EXPECT_EQ(query(kReadB), kB);
        EXPECT_LT(line.env.clock.ms() - before, 60);
    }
}

// A healthy line pays nothing: a reply is taken the moment it is whole; after a time-out only
// requests of the same shape to the same address wait out their time-out, and, when the late
// reply never shows, only for the horizon after it.
TEST(LateReplies, OnlyTheShapeThatWentUnansweredIsWatchedAndOnlyForAWhile)
{
    LateLine line(3000);
    const auto took = [&](const QByteArray& request, int replyLength = 5) {
        const qint64 before = line.env.clock.ms();
        QByteArray reply;
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, request, reply, replyLength, 125), stsOK);
        return line.env.clock.ms() - before;
    };
    // Nothing went wrong yet: the reply's own time (the request, 50 ms, the reply).
    EXPECT_LT(took(kReadB), 60);
    EXPECT_EQ(gQuery.glLastReplyMs, 52);

    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kReadA, reply, 5, 125), stsCommFailure);
    // The same shape now waits out its time-out, yet reports the reply's own time; a read of
    // another length does not wait.
    EXPECT_GE(took(kReadB), 125);
    EXPECT_EQ(gQuery.glLastReplyMs, 52);
    EXPECT_LT(took(unhex("00200003"), 7), 60);
    // Past A's late reply and the horizon, the reply is taken when whole again.
    line.env.clock.advanceMs(10000);
    EXPECT_LT(took(kReadB), 60);
}

// A reply cut short whose rest comes just after the deadline: the rest is drained before the
// retry, which then gets a clean reply of its own.
TEST(LateReplies, TheRestOfAReplyCutShortIsDrainedBeforeTheRetry)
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
