#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ModbusReply.h"
#include "link/SensorComm.h"
#include "sensor/SensorUtils.h"

#include "RadioHost.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

sim::RadioHost& addHost(testsupport::SimEnv& env)
{
    return static_cast<sim::RadioHost&>(env.bus.add(std::make_unique<sim::RadioHost>(env.bus)));
}

TEST(RadioWakeup, NetworkWakeupWithAHostThatAnswersAtOnce)
{
    testsupport::SimEnv env;
    auto& host = addHost(env);
    auto& remote = host.addRemote(4, 5);
    gLogging.gbLogToWindow = true;
    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(4, 17, {}, reply, 7, 100), stsCommFailure);  // asleep
    env.takeRequests();

    EXPECT_TRUE(SensorComm::RadioWakeup(0));
    EXPECT_EQ(env.takeRequests(), (QStringList{hex(Modbus::AppendCRC(unhex("0110F5100001020000"))),
                                               hex(Modbus::AppendCRC(unhex("0111")))}));
    EXPECT_EQ(host.reg(sim::RadioHost::WakeTargetRegister), 0);
    EXPECT_EQ(env.log.texts(Colors::LogMagenta), QStringList{QStringLiteral("[Radio Wakup]")});
    ASSERT_GE(env.main.statusHistory.size(), 2u);
    EXPECT_EQ(env.main.statusHistory.front(), (std::pair{QStringLiteral("RF Network Wakeup"), QString()}));
    EXPECT_EQ(env.main.statusHistory.back(), (std::pair{QString(), QString()}));
    EXPECT_EQ(env.main.radioWakeShows, 1);
    EXPECT_EQ(env.main.radioWakeCaption, QStringLiteral("RF Wakeup "));
    EXPECT_FALSE(env.main.radioWakeVisible);
    EXPECT_EQ(gAddress.gtModbusStats[1].Packets, 2);

    // The remote answers now, and no broadcast was needed for it.
    ASSERT_EQ(Modbus::ModbusTransaction(4, 17, {}, reply, 7, 100), stsOK);
    EXPECT_EQ(hex(reply.right(2)), QStringLiteral("00 05"));
    EXPECT_EQ(remote.model(), 5);
}

TEST(RadioWakeup, SensorWakeupWritesTheAddressAndPollsUntilTheHostIsBack)
{
    testsupport::SimEnv env;
    auto& host = addHost(env);
    host.busyAfterWakeMs = 3000;
    EXPECT_TRUE(SensorComm::RadioWakeup(23));
    EXPECT_EQ(env.main.statusHistory.front().first, QStringLiteral("RF Sensor Wakeup"));
    EXPECT_EQ(host.wakeTargets, std::vector<int>{23});
    const auto requests = env.bus.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(hex(requests.front().frame), hex(Modbus::AppendCRC(unhex("0110F5100001020017"))));
    // The last poll is the first after the host's busy time.
    EXPECT_GE(requests.back().timeMs, 3000);
    EXPECT_LT(requests.back().timeMs, 3000 + 120);
    EXPECT_LT(requests[requests.size() - 2].timeMs, 3000);
    // Every poll that found the host busy is a failed transaction of address 1.
    EXPECT_EQ(gAddress.gtModbusStats[1].Errors, static_cast<double>(requests.size() - 2));
    EXPECT_EQ(gAddress.gtModbusStats[1].Timeouts, static_cast<double>(requests.size() - 2));
    EXPECT_FALSE(env.main.radioWakeVisible);
}

// A host busy for as long as a radio in the normal power saver sleeps (30 s) is polled more
// often than the replies an address is owed are kept in full: its first answer after the busy
// time still ends the wait.
TEST(RadioWakeup, AHostBusyForHalfAMinuteEndsTheWaitWithItsFirstAnswer)
{
    testsupport::SimEnv env;
    addHost(env).busyAfterWakeMs = 30000;
    EXPECT_TRUE(SensorComm::RadioWakeup(23));
    const auto requests = env.bus.requests();
    ASSERT_GE(requests.size(), 258u);
    EXPECT_GE(requests.back().timeMs, 30000);
    EXPECT_LT(requests.back().timeMs, 30000 + 120);
    EXPECT_LT(env.clock.ms(), 30000 + 240);
    EXPECT_EQ(gAddress.gtModbusStats[1].Timeouts, static_cast<double>(requests.size() - 2));
    // Its next poll is answered at once; and what the host was asked while busy cannot come a
    // minute later: it owes nothing then.
    env.bus.clearRequests();
    EXPECT_EQ(Modbus::PollSlaveId(1, 100), stsOK);
    EXPECT_EQ(env.bus.requests().size(), 1u);
    env.clock.advanceMs(61000);
    EXPECT_EQ(Modbus::PollSlaveId(1, 100), stsOK);
    EXPECT_FALSE(Modbus::LineAccount().owes(1));
    EXPECT_TRUE(Modbus::LineAccount().dropped(1).empty());
}

TEST(RadioWakeup, HostThatNeverAnswersEndsTheWaitAfterAMinute)
{
    for (const bool cellNet : {false, true}) {
        testsupport::SimEnv env;
        addHost(env).busyAfterWakeMs = 10 * 60 * 1000;
        gComm.gbCellNet = cellNet;
        const int pollMs = cellNet ? 500 : 100;
        EXPECT_TRUE(SensorComm::RadioWakeup(0));
        const qint64 elapsed = env.clock.ms();
        EXPECT_GE(elapsed, 60000);
        EXPECT_LT(elapsed, 60000 + pollMs + 100);
        const QStringList errors = env.log.texts(Colors::LogRed);
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.back(), QStringLiteral("  timeout > %1, received 0 of 7").arg(pollMs));
        // One poll per time-out and event turn.
        EXPECT_NEAR(static_cast<double>(errors.size()), 60000.0 / (pollMs + 10 + 3), 60000.0 / (pollMs + 10) * 0.05);
        EXPECT_EQ(env.main.statusHistory.back(), (std::pair{QString(), QString()}));
    }
}

TEST(RadioWakeup, CtrlAltEndsTheWaitEarly)
{
    testsupport::SimEnv env;
    addHost(env).busyAfterWakeMs = 10 * 60 * 1000;
    env.clock.at(2000, [&] { env.desktop.ctrl = env.desktop.alt = true; });
    EXPECT_TRUE(SensorComm::RadioWakeup(7));
    EXPECT_GE(env.clock.ms(), 2000);
    EXPECT_LT(env.clock.ms(), 2200);
    EXPECT_FALSE(env.main.radioWakeVisible);
}

TEST(RadioWakeup, NoHostAtAllStillOnlyAMinute)
{
    testsupport::SimEnv env;
    EXPECT_TRUE(SensorComm::RadioWakeup(0));
    EXPECT_GE(env.clock.ms(), 60000);
    EXPECT_LT(env.clock.ms(), 60300);
}

// A port that goes away under the wake-up ends it at once, not after a minute of polls on a
// closed port: at the write that names the instrument, or during the polls of a busy host.
TEST(RadioWakeup, APortLostOnTheWayEndsItAtOnce)
{
    struct Case {
        const char* when;
        int failingRequest;  // counted from the wake-up write, 1
    } cases[] = {{"at the wake-up write", 1}, {"at the third poll of the host", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        testsupport::SimEnv env;
        addHost(env).busyAfterWakeMs = 10 * 60 * 1000;
        gAccess.gbConnected = true;
        int requests = 0;
        env.bus.setReplyFilter([&](const QByteArray&, std::vector<sim::ReplyPart> reply) {
            if (++requests == c.failingRequest)
                env.line.failReads(QStringLiteral("No such file or directory"));
            return reply;
        });
        const qint64 before = env.clock.ms();
        EXPECT_FALSE(SensorComm::RadioWakeup(5));
        EXPECT_LT(env.clock.ms() - before, 1000);
        EXPECT_EQ(requests, c.failingRequest);  // nothing sent on the closed port
        EXPECT_FALSE(env.line.isOpen());
        EXPECT_FALSE(env.main.radioWakeVisible);
        EXPECT_EQ(env.main.statusHistory.back(), (std::pair{QString(), QString()}));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
    }
}

TEST(SensorModelName, ByTheLow8Bits)
{
    const std::pair<qint32, const char*> cases[] = {
        {0, "none"},    {1, "KP40"},  {2, "KORO"},  {3, "Pelagix"}, {4, "MVQ"},    {5, "KXR"},
        {6, "KC40"},    {7, "ZKXR"},  {8, "Halcyne"}, {9, "Orvalle"}, {10, "KC44"}, {11, "MVQE"},
        {12, "KP44"},   {13, "Unknown"}, {255, "Unknown"}, {-1, "Unknown"}, {256, "none"}, {257, "KP40"},
        {256 + 8, "Halcyne"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(SensorComm::SensorModelName(code), QString::fromLatin1(name)) << code;
}

}  // namespace
