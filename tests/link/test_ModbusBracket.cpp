/*
 * Pins down the state around one Modbus operation: the busy flag and name set at its start, the
 * wait for it to end, the readings put off while it runs, the lock that refuses a second command,
 * and the tick count. Each test works with a SimEnv, whose virtual clock, log, main window,
 * desktop and sensor record what happened. The settings and the busy state are globals, so the
 * tests set them directly and read them back.
 */
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/UtilsGuard.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(WaitModbusIdle, ReturnsAtOnceWhenIdle)
{
    testsupport::SimEnv env;
    Modbus::WaitModbusIdle();
    EXPECT_EQ(env.clock.processEventsCalls, 0);
    EXPECT_EQ(env.clock.ms(), 0);
}

TEST(WaitModbusIdle, GivesUpAfterFiveToSixSecondsOfWallClock)
{
    // The wall clock counts whole seconds: the wait ends when it shows 6 seconds more.
    struct {
        // With 990 the clock starts at 53.990 and shows 59 after 5010 ms; with 0 it needs the full
        // 6000.
        int wallMs;  // milliseconds into the wall clock's second at the call
        qint64 expectedMs;
    } cases[] = {{0, 6000}, {990, 5010}, {500, 5500}};
    for (const auto& c : cases) {
        testsupport::SimEnv env;
        env.clock.setWallStart(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53).addMSecs(c.wallMs)));
        Modbus::BeginModbusOp(QStringLiteral("Stuck"));  // never ended
        const qint64 before = env.clock.ms();
        Modbus::WaitModbusIdle();
        EXPECT_EQ(env.clock.ms() - before, c.expectedMs) << c.wallMs;
        // Giving up does not end the operation: the flag stays set, so the caller goes on with it
        // still marked as running.
        EXPECT_TRUE(gBusy.gbModbusOpActive);
    }
}

TEST(WaitModbusIdle, EndsWhenTheOperationEnds)
{
    testsupport::SimEnv env;
    Modbus::BeginModbusOp(QStringLiteral("Scan"));
    // The end is a callback at 1500 ms of virtual time, so it can run only while the wait lets
    // that time pass.
    env.clock.at(1500, [] { Modbus::EndModbusOp(); });
    Modbus::WaitModbusIdle();
    EXPECT_EQ(env.clock.ms(), 1500);
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

TEST(ModbusOp, LogLinesAndTheNameAfterwards)
{
    testsupport::SimEnv env;
    gLogging.gbLogToWindow = true;
    {
        Modbus::ModbusOp op(QStringLiteral("QueryInitialize"));
        EXPECT_TRUE(gBusy.gbModbusOpActive);
        EXPECT_EQ(gBusy.gsModbusOpName, QStringLiteral("QueryInitialize"));
        op.end();
        op.end();  // once only, also at the end of the scope
    }
    EXPECT_FALSE(gBusy.gbModbusOpActive);
    // The ended name is kept between question marks, so an error reported later still shows which
    // operation ran last.
    EXPECT_EQ(gBusy.gsModbusOpName, QStringLiteral("??? QueryInitialize ???"));
    EXPECT_EQ(env.log.texts(Colors::LogMagenta), (QStringList{QStringLiteral("<<<<< QueryInitialize <<<<<"),
                                                              QStringLiteral(">>>>> QueryInitialize >>>>>")}));
    // An early return ends the bracket too.
    env.log.clear();
    const auto operation = [](bool fail) {
        Modbus::ModbusOp op(QStringLiteral("Upload"));
        if (fail)
            return stsCommFailure;
        return stsOK;
    };
    EXPECT_EQ(operation(true), stsCommFailure);
    EXPECT_FALSE(gBusy.gbModbusOpActive);
    EXPECT_EQ(env.log.texts(Colors::LogMagenta).value(1), QStringLiteral(">>>>> Upload >>>>>"));
}

TEST(RequestReadings, DeferredReadingTakenOnceAfterTheEndLine)
{
    testsupport::SimEnv env;
    gLogging.gbLogToWindow = true;
    // The reading is an operation of its own, as the Sensor window's is.
    QStringList seenAtReading;
    env.sensor.onTakeReadings = [&] {
        // The copy is made before the reading's own bracket opens, so it shows that the Upload end
        // line was already written.
        seenAtReading = env.log.texts(Colors::LogMagenta);
        Modbus::ModbusOp op(QStringLiteral("GetReading"));
    };
    Modbus::BeginModbusOp(QStringLiteral("Upload"));
    Modbus::RequestReadings();
    Modbus::RequestReadings();
    EXPECT_EQ(env.sensor.readings, 0);
    EXPECT_TRUE(gBusy.gbReadingsDeferred);
    Modbus::EndModbusOp();
    // The reading's bracket ends inside this EndModbusOp; with the request still pending there, it
    // would set off another reading.
    EXPECT_EQ(env.sensor.readings, 1);
    EXPECT_FALSE(gBusy.gbReadingsDeferred);
    EXPECT_EQ(seenAtReading, (QStringList{QStringLiteral("<<<<< Upload <<<<<"), QStringLiteral(">>>>> Upload >>>>>")}));
    EXPECT_EQ(env.log.texts(Colors::LogMagenta).mid(2), (QStringList{QStringLiteral("<<<<< GetReading <<<<<"),
                                                                     QStringLiteral(">>>>> GetReading >>>>>")}));

    // With no operation running the reading is taken at once.
    Modbus::RequestReadings();
    EXPECT_EQ(env.sensor.readings, 2);
    EXPECT_FALSE(gBusy.gbReadingsDeferred);
    // And an operation without a request takes none.
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    Modbus::EndModbusOp();
    EXPECT_EQ(env.sensor.readings, 2);
}

TEST(BusyGuard, SecondCommandBeepsAndTheLockPanelNamesTheFirst)
{
    testsupport::SimEnv env;
    gMode.gbTestMode = true;
    // False lets the command run; true means another one holds the lock.
    EXPECT_FALSE(Utils::BeginCommand(QStringLiteral("mnuViewScanSensors_Click")));
    EXPECT_TRUE(gBusy.gbCommandBusy);
    EXPECT_EQ(gBusy.gsBusyCommand, QStringLiteral("mnuViewScanSensors_Click"));
    EXPECT_EQ(env.main.lockText, QStringLiteral("mnuViewScanSensors_Click"));
    EXPECT_TRUE(env.main.lockVisible);

    EXPECT_TRUE(Utils::BeginCommand(QStringLiteral("mnuFileOpen_Click")));
    EXPECT_EQ(env.desktop.beeps, 1);
    EXPECT_EQ(gBusy.gsBusyCommand, QStringLiteral("mnuViewScanSensors_Click"));

    // The call takes no name and one call frees the lock after both starts, so a refused command
    // must not make it.
    Utils::EndCommand();
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_FALSE(env.main.lockVisible);

    EXPECT_FALSE(Utils::BeginCommand(QString()));
    EXPECT_EQ(env.main.lockText, QStringLiteral("????"));
    EXPECT_TRUE(env.main.lockVisible);
    Utils::EndCommand();

    // Outside test mode the panel stays hidden.
    gMode.gbTestMode = false;
    env.main.lockText.clear();
    EXPECT_FALSE(Utils::BeginCommand(QStringLiteral("mnuHelpAbout_Click")));
    EXPECT_FALSE(env.main.lockVisible);
    EXPECT_TRUE(env.main.lockText.isEmpty());
    Utils::EndCommand();
    EXPECT_EQ(env.desktop.beeps, 1);
}

TEST(ModbusTick, QuartersOfTheTimeout)
{
    testsupport::SimEnv env;
    env.clock.advanceMs(1000);
    // A tick is a quarter of the timeout, here 125 / 4 = 31.25 ms.
    EXPECT_EQ(Modbus::ModbusTick(), 32);  // 1000 / 31.25
    gComm.giTimeout = 8;                        // 2 ms a tick: halves go to even
    env.clock.advanceMs(5);               // 1005 / 2 = 502.5
    EXPECT_EQ(Modbus::ModbusTick(), 502);
    env.clock.advanceMs(2);  // 1007 / 2 = 503.5
    EXPECT_EQ(Modbus::ModbusTick(), 504);
    // The sign bit is cleared: 2^31 + 5 ticks read 5.
    gComm.giTimeout = 4;
    // At 1 ms a tick the clock is set to exactly 2^31 + 5. The 64-bit cast is needed because 2^31
    // does not fit a 32-bit int, and the time already passed is taken off.
    env.clock.advanceMs((qint64(1) << 31) + 5 - env.clock.ms());
    EXPECT_EQ(Modbus::ModbusTick(), 5);
}

}  // namespace
