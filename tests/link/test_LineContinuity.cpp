// What the line shows of who answers at an address: a stretch goes on from a whole reply while
// every request to the address is answered and it is never quiet longer than a lead takes to
// move; and the leave of a write is asked before every try of it, retries included.

#include "WritePermitForTests.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "platform/SerialLine.h"

#include "TestEnv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using testsupport::unhex;

namespace {

sim::Fault fault(sim::Fault::Kind kind, int times = 1) { return sim::Fault{kind, 0, times, {}}; }

StatusCode read2(int address)
{
    QByteArray reply;
    return Modbus::QueryR(address, 3, unhex("00100002"), reply, 5, 100, 0, QStringLiteral("Read"), false);
}

}  // namespace

// From a whole reply on, the stretch of an address goes on (one number) while each request to it
// is answered, an exception reply included, and the address is never quiet longer than
// LeadMoveMs; a request that gets no whole reply, a quiet spell longer than that, or the port
// opened again ends it, and the next whole reply begins another. Requests to other addresses,
// answered or not, leave it be.
TEST(LineContinuity, AStretchGoesOnWhileEveryRequestIsAnsweredAndTheLineIsNeverQuietTooLong)
{
    struct Step {
        const char* what;
        std::function<void(testsupport::SimEnv&)> before;  // what happens first, then a read of 7
        bool goesOn;                                        // the same stretch after the read
        quint64 during = 1;                                 // Stretch(7) before the read: 1 the one before, 0 none
    };
    const Step steps[] = {
        {"answered again", {}, true},
        {"quiet for exactly LeadMoveMs", [](auto& env) { env.clock.advanceMs(Modbus::LeadMoveMs); }, true},
        {"an exception reply", [](auto& env) { env.bus.pushFault(7, fault(sim::Fault::Exception)); }, true},
        {"a request to another address unanswered", [](auto&) { EXPECT_NE(read2(9), stsOK); }, true},
        {"quiet a millisecond too long", [](auto& env) { env.clock.advanceMs(Modbus::LeadMoveMs + 1); }, false, 0},
        {"a try that got no reply", [](auto& env) { env.bus.pushFault(7, fault(sim::Fault::NoReply)); }, false},
        {"a reply spoiled", [](auto& env) { env.bus.pushFault(7, fault(sim::Fault::BadCrc)); }, false},
        {"the port opened again", [](auto&) { platform::NextLineGeneration(); }, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        testsupport::SimEnv env;
        env.bus.add(7, 3);
        ASSERT_EQ(Modbus::Stretch(7), 0u);
        ASSERT_EQ(read2(7), stsOK);
        const quint64 first = Modbus::Stretch(7);
        ASSERT_NE(first, 0u);
        if (step.before)
            step.before(env);
        EXPECT_EQ(Modbus::Stretch(7), step.during ? first : 0u);
        // A spoiled reply fails the read; the next one is answered.
        if (read2(7) != stsOK && read2(7) != stsOK)
            FAIL() << "the instrument does not answer";
        if (step.goesOn)
            EXPECT_EQ(Modbus::Stretch(7), first);
        else
            EXPECT_NE(Modbus::Stretch(7), first);
        EXPECT_NE(Modbus::Stretch(7), 0u);
        EXPECT_EQ(Modbus::Stretch(9), 0u);
    }
}

namespace {

// A leave to write that notes each time it is asked, and answers as told.
struct Asked : Modbus::WriteConfirmation {
    std::vector<bool> calls;  // AfterSilentTry of each
    std::function<bool(int)> allows = [](int) { return true; };
    bool StillConfirmed(bool afterSilentTry) override
    {
        calls.push_back(afterSilentTry);
        return allows(int(calls.size()));
    }
};

StatusCode write1(const Modbus::WritePermit& permit, int retries)
{
    QByteArray reply;
    return Modbus::QueryR(permit, 16, unhex("0100000102ABCD"), reply, 4, 200, retries, QStringLiteral("Write"), false);
}

int writesSent(testsupport::SimEnv& env)
{
    return int(env.takeQueries().filter(QRegularExpression(QStringLiteral("^07 10 "))).size());
}

}  // namespace

// Every try of a write asks its leave: the first, and each retry (told whether the try before got
// no reply); a retry it refuses is not sent and the write ends with stsNotConfirmed.
TEST(LineContinuity, EveryTryOfAWriteAsksItsLeave)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    {
        // Answered at once: asked once.
        Asked asked;
        EXPECT_EQ(write1(WritePermitForTests::Asking(7, asked), 2), stsOK);
        EXPECT_EQ(asked.calls, std::vector<bool>{false});
        EXPECT_EQ(writesSent(env), 1);
    }
    {
        // A try with no reply, then an exception, then the answer: asked before each of the three.
        Asked asked;
        env.bus.pushFault(7, fault(sim::Fault::NoReply));
        env.bus.pushFault(7, fault(sim::Fault::Exception));
        EXPECT_EQ(write1(WritePermitForTests::Asking(7, asked), 2), stsOK);
        EXPECT_EQ(asked.calls, (std::vector<bool>{false, true, false}));
        EXPECT_EQ(writesSent(env), 3);
    }
    {
        // The retry refused: one try on the line, and the write is not confirmed.
        Asked asked;
        asked.allows = [](int call) { return call == 1; };
        env.bus.pushFault(7, fault(sim::Fault::NoReply));
        EXPECT_EQ(write1(WritePermitForTests::Asking(7, asked), 2), stsNotConfirmed);
        EXPECT_EQ(asked.calls, (std::vector<bool>{false, true}));
        EXPECT_EQ(writesSent(env), 1);
        EXPECT_EQ(Modbus::LastQuery().status, stsNotConfirmed);
        EXPECT_EQ(Modbus::LastQuery().triesSent, 1);
    }
}
