// The status block: session state, power, battery, switches, digital output, free space per
// model, the radio units' extra reads, and the data loggers' measurement power.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "link/Globals.h"

using namespace sensortest;

namespace {

constexpr int kAddress = 4;

// An instrument whose status block is exactly the words a test puts there.
class RawStatus : public SensorTest {
protected:
    // Set by make(), so block() must not be called before it.
    sim::Instrument* inst = nullptr;

    // Identifies the instrument, then drops the requests this caused and clears the update
    // counter, so a test sees only its own traffic and updates.
    void make(int model)
    {
        inst = &env.bus.add(kAddress, model);
        ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
        sent();
        statusUpdates = 0;
    }
    void block(std::initializer_list<std::uint16_t> words) { inst->setRegs(0xFF00, words); }
};

TEST_F(RawStatus, SessionStateFromTheStatusBits)
{
    make(4);
    // bits 0 running, 2 paused, 3 pending; when bit 0 is clear bits 2 and 3 are ignored.
    const std::pair<std::uint16_t, int> cases[] = {{0x0000, 0}, {0x000C, 0}, {0x0009, 1}, {0x000D, 1},
                                                   {0x0005, 2}, {0x0001, 3}, {0x0003, 3}};
    // With bit 0 set, pending wins over paused: 0x000D has both bits and gives 1, 0x0005 gives 2,
    // and with neither the state is 3. Bit 1 has no part in the state and is reported by
    // BatteryActive, even while bit 0 is clear.
    for (const auto& [bits, state] : cases) {
        block({0, 0, bits});
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.status(), state) << bits;
        EXPECT_EQ(sensor.BatteryActive(), (bits & 2) != 0) << bits;
    }
    // Seven cases, seven identical requests: one read of ten registers brings the whole block.
    EXPECT_EQ(sent(), QStringList(7, read(kAddress, 0xFF00, 10)));
}

TEST_F(RawStatus, BatteryLevelAndVoltage)
{
    make(4);
    struct Case {
        std::uint16_t raw, max, min;
        int level;
    };
    // The level is the position of raw between min and max in percent: (1000 - 800) / (1100 - 800)
    // = 66.7, shown as 67. Readings outside the range are held at 0 and 100.
    const Case cases[] = {
        {950, 1100, 800, 50},  {1000, 1100, 800, 67}, {700, 1100, 800, 0},  {1200, 1100, 800, 100},
        {1, 200, 0, 0},        // 0.5: a half goes to the even neighbour
        {3, 200, 0, 2},        // 1.5
        {900, 800, 800, 0},    // no scale: equal end points
    };
    for (const Case& c : cases) {
        block({0, 0, 0, c.raw, c.max, c.min});
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.BatteryLevel(), c.level) << c.raw << " " << c.max << " " << c.min;
        // The voltage depends on the raw reading alone, not on the end points: 1000 * 0.00344 =
        // 3.44.
        EXPECT_DOUBLE_EQ(sensor.BatteryVoltage(), c.raw * 0.00344);
    }
}

TEST_F(RawStatus, WordsOfTheBlock)
{
    make(12);
    // Free pointer 0x00012345 and record count 0x80000001, both high word first; switches; phase.
    block({0x0001, 0x2345, 0x0300, 0, 0, 0, 0x0203, 0x9000, 0x8000, 0x0001});
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.FreePointer(), 0x12345);
    // The top bit is set on purpose: kept in a signed 32-bit number the count would turn negative.
    // The interval 0x9000 makes the same check for 16 bits.
    EXPECT_EQ(sensor.CurrentSessiontRecord(), 0x80000001LL);
    EXPECT_EQ(sensor.CurrentSessionInterval(), 0x9000);
    EXPECT_EQ(sensor.FirmwareVersion(), 0x0203);
    // High byte and low byte are each padded to two places, hence the blanks.
    EXPECT_EQ(sensor.FirmwareVersionText(), QStringLiteral(" 2. 3"));
    // Both switches come from 0x0300 in the third word, the same word that holds the session bits.
    EXPECT_TRUE(sensor.PowerSwitch(1));
    EXPECT_TRUE(sensor.PowerSwitch(2));
    EXPECT_FALSE(sensor.DigitalOut());
    EXPECT_EQ(statusUpdates, 1);
}

TEST_F(RawStatus, AFailedReadChangesNothing)
{
    make(12);
    block({0, 5, 0x0001, 1000, 1100, 800, 0x0105});
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    failRegisters(kAddress, 0xFF00, 0xFF09);
    // Every word checked below gets a new value behind the failing registers, so a value taken
    // over in spite of the failure would show: state 0, level 0, pointer 9 and firmware 0x0200.
    block({0, 9, 0x0000, 800, 1100, 800, 0x0200});
    // The first, successful query has already raised an update.
    statusUpdates = 0;
    EXPECT_EQ(sensor.QuerySensorStatus(), stsCommFailure);
    EXPECT_EQ(sensor.status(), 3);
    EXPECT_EQ(sensor.BatteryLevel(), 67);
    EXPECT_EQ(sensor.FreePointer(), 5);
    EXPECT_EQ(sensor.FirmwareVersion(), 0x0105);
    EXPECT_EQ(statusUpdates, 0);
}

TEST_F(SensorTest, FreeSpaceOfTheNewLayout)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    inst.state.freePointer = 0x12345;
    identify(kAddress);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.FreePointer(), 0x12345);
    // The instrument gives the pointer and the free space is worked out from it: 524288 - 74565 =
    // 449723, without a further request.
    EXPECT_EQ(sensor.FreeSpace(), 512 * 1024 - 0x12345);
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFF00, 10)}));
}

TEST_F(SensorTest, MemorySizeOfModel1)
{
    struct Case {
        int firmware;
        std::uint8_t sizeCode;
        qint64 memory;
    };
    // The size code doesn't settle the size alone: code 0 means 0x80000 with firmware 20 but
    // 0x200000 with firmware 23.
    const Case cases[] = {{23, 0x02, 0x200000}, {23, 0x00, 0x200000}, {20, 0x00, 0x80000},
                          {20, 0x02, 0x200000}, {22, 0x01, 0x100000}};
    for (const Case& c : cases) {
        sim::ModelInstrument& inst = add(kAddress, 1, {.firmware = c.firmware, .description = {}, .serial = 0});
        inst.state.memorySizeCode = c.sizeCode;
        inst.state.freeWords = 1000;
        identify(kAddress);
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.FreeSpace(), 1000) << c.firmware;
        // Here the calculation runs the other way: the free words are given and the pointer is the
        // memory size less these, such as 0x80000 - 1000 = 523288.
        EXPECT_EQ(sensor.FreePointer(), c.memory - 1000) << c.firmware << " " << int(c.sizeCode);
    }
}

TEST_F(SensorTest, DigitalOutputOfModel3)
{
    // The cases sit on both sides of each limit: firmware 14 and 256 have the output, 13 and 257
    // don't.
    const std::pair<int, bool> cases[] = {{13, false}, {14, true}, {256, true}, {257, false}};
    for (const auto& [firmware, has] : cases) {
        sim::ModelInstrument& inst = add(kAddress, 3, {.firmware = firmware, .description = {}, .serial = 0});
        inst.state.digitalOut = true;
        identify(kAddress);
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.HasDigitalOut(), has) << firmware;
        // The state is reported whether or not the output exists, so DigitalOut alone doesn't tell
        // that there is one.
        EXPECT_TRUE(sensor.DigitalOut());
    }
}

TEST_F(SensorTest, RadioUnitsReadSupplyAndTimeouts)
{
    sim::ModelInstrument& inst = add(kAddress, 8, {.firmware = 18, .description = {}, .serial = 0});
    inst.state.freeWords = 300;
    inst.state.hasSwitches = false;
    inst.setReg(0xF501, 15);
    inst.setReg(0xF502, 25);
    // Starts as the opposite of what is expected, so the false below must have been written by the
    // query. The flag is global and not part of the sensor.
    gRadioState.gbHasSwitches = true;
    identify(kAddress);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    // The order is checked as well: the status block first, then the five single registers. The 15
    // and 25 set above come back as Delay(1) and Delay(2).
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFF00, 10), read(kAddress, 0xFF80, 1), read(kAddress, 0xF509, 1),
                                   read(kAddress, 0xF501, 1), read(kAddress, 0xF502, 1), read(kAddress, 0xF508, 1)}));
    EXPECT_DOUBLE_EQ(sensor.AuxVoltage(), 410 * 0.02933);
    EXPECT_EQ(sensor.Delay(0), 60);
    EXPECT_EQ(sensor.Delay(1), 15);
    EXPECT_EQ(sensor.Delay(2), 25);
    EXPECT_EQ(sensor.RadioWakeupDelay(), 8);
    EXPECT_EQ(sensor.FreeSpace(), 300);
    EXPECT_FALSE(gRadioState.gbHasSwitches);

    inst.state.hasSwitches = true;
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_TRUE(gRadioState.gbHasSwitches);
}

TEST_F(SensorTest, RadioFirmwareBefore18HasTheDefaultWakeInterval)
{
    add(kAddress, 2, {.firmware = 17, .description = {}, .serial = 0});
    gRadioState.gbHasSwitches = true;
    identify(kAddress);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    // The block and four single reads, one fewer than with firmware 18; the wake interval is then
    // 20.
    EXPECT_EQ(sent().size(), 5);
    EXPECT_EQ(sensor.RadioWakeupDelay(), 20);
    EXPECT_TRUE(gRadioState.gbHasSwitches);  // only the host and the remote report switch outputs
}

TEST_F(SensorTest, ARadioExtraReadFailureIsNotReported)
{
    add(kAddress, 9);
    identify(kAddress);
    // Fails the first of the extra reads. The query still returns stsOK and shows no prompt, so a
    // caller can't tell from the result that the supply voltage of 0 wasn't measured.
    failRegisters(kAddress, 0xFF80, 0xFF80);
    EXPECT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.AuxVoltage(), 0);
    EXPECT_EQ(sensor.Delay(0), 60);
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(SensorTest, FreeRecordsTakesWholeRecords)
{
    sim::ModelInstrument& inst = add(kAddress, 5);  // mask 7: records of 5 words
    identify(kAddress);
    // The table below holds only for records of 5 words.
    ASSERT_EQ(sensor.RecordSize(), 5);
    // 128 words are taken off before dividing: 54 / 5 gives 10 whole records, as does 50 / 5, and
    // 4 words give none. With 100 free the difference is negative, and the result must be 0.
    const std::pair<qint64, qint64> cases[] = {{128 + 54, 10}, {128 + 50, 10}, {128 + 4, 0}, {100, 0}};
    for (const auto& [free, records] : cases) {
        // Places the pointer so that exactly this many words remain.
        inst.state.freePointer = static_cast<std::uint32_t>(512 * 1024 - free);
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.FreeSpace(), free);
        EXPECT_EQ(sensor.FreeRecords(), records) << free;
    }
}

TEST_F(SensorTest, FreeRecordsWithoutRecordsIsZero)
{
    add(kAddress, 2);
    identify(kAddress);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.FreeRecords(), 0);
}

TEST_F(SensorTest, SettersOnlyStore)
{
    sensor.SetPowerSwitch(2, true);
    sensor.SetDelay(1, 42);
    sensor.SetRadioWakeupDelay(12);
    EXPECT_TRUE(sensor.PowerSwitch(2));
    // Setting switch 2 must leave switch 1 alone.
    EXPECT_FALSE(sensor.PowerSwitch(1));
    EXPECT_EQ(sensor.Delay(1), 42);
    EXPECT_EQ(sensor.RadioWakeupDelay(), 12);
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Measurement power of the data loggers ------------------------------------------------------

struct PowerCase {
    // The value the instrument holds in register 0xFD00, in milliseconds.
    int delayMs;
    // Expected whole seconds of the countdown, a half going to the even neighbour: 2500 gives 2,
    // but 3500 gives 4.
    int steps;
};

// GoogleTest finds this overload through the namespace of PowerCase and uses it to print the
// parameter.
void PrintTo(const PowerCase& c, std::ostream* os) { *os << "delay " << c.delayMs; }

class PowerUp : public SensorTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerUp, CountsTheWarmUpDownInTheStatusBar)
{
    const PowerCase& c = GetParam();
    sim::ModelInstrument& inst = add(kAddress, 7);
    inst.setReg(0xFD00, static_cast<std::uint16_t>(c.delayMs));
    identify(kAddress);

    const qint64 before = env.clock.ms();
    EXPECT_EQ(sensor.PowerUp(WritePermitForTests::For(sensor)), stsOK);
    const qint64 elapsed = env.clock.ms() - before;

    // The supply is switched on before the delay is read.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF500, {30}), read(kAddress, 0xFD00, 1)}));
    EXPECT_TRUE(inst.state.loggerPowered);
    EXPECT_EQ(env.main.powerOnHistory, std::vector<bool>{true});
    std::vector<std::pair<QString, QString>> texts;
    // For 2500 the texts are "2 sec" and "1 sec", followed by an empty pair that clears the status
    // bar. With delay 0 there is neither a text nor a change of pointer.
    for (int n = c.steps; n >= 1; --n)
        texts.emplace_back(QStringLiteral("Powering up..."), QString::number(n) + QStringLiteral(" sec"));
    if (c.delayMs > 0) {
        texts.emplace_back(QString(), QString());
        EXPECT_EQ(env.desktop.pointerHistory,
                  std::vector<platform::Pointer>({platform::Pointer::Hourglass, platform::Pointer::Default}));
    } else {
        EXPECT_TRUE(env.desktop.pointerHistory.empty());
    }
    EXPECT_EQ(env.main.statusHistory, texts);
    // One second a step, besides the two requests' few milliseconds.
    EXPECT_GE(elapsed, 1000 * c.steps);
    // The limit also rejects waiting out the unrounded delay: for 2500 the time must stay below
    // 2000 + 500.
    EXPECT_LT(elapsed, 1000 * c.steps + 500);
}

INSTANTIATE_TEST_SUITE_P(Delays, PowerUp,
                         ::testing::Values(PowerCase{2500, 2}, PowerCase{3500, 4}, PowerCase{1000, 1},
                                           PowerCase{0, 0}),
                         [](const auto& info) { return "Delay" + std::to_string(info.param.delayMs); });

TEST_F(SensorTest, PowerUpStopsAtAFailedSwitchWrite)
{
    add(kAddress, 5);
    identify(kAddress);
    failRegisters(kAddress, 0xF500, 0xF500);
    EXPECT_EQ(sensor.PowerUp(WritePermitForTests::For(sensor)), stsCommFailure);
    // The failed write is tried a second time, and the delay is then not read at all.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF500, {30}), write(kAddress, 0xF500, {30})}));
    EXPECT_TRUE(env.main.powerOn);  // the indicator stays until PowerDown
}

TEST_F(SensorTest, PowerUpAndDownOfANonLogger)
{
    add(kAddress, 12);
    identify(kAddress);
    EXPECT_EQ(sensor.PowerUp(WritePermitForTests::For(sensor)), stsOK);
    // PowerUp leaves the indicator untouched for this model, while PowerDown switches it off in
    // any case, still without a request.
    EXPECT_TRUE(env.main.powerOnHistory.empty());
    EXPECT_EQ(sensor.PowerDown(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(env.main.powerOnHistory, std::vector<bool>{false});
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(SensorTest, PowerDownOfALogger)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    ASSERT_EQ(sensor.PowerUp(WritePermitForTests::For(sensor)), stsOK);
    // Drops the requests of PowerUp, so the list below holds those of PowerDown alone.
    sent();
    EXPECT_EQ(sensor.PowerDown(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF500, {0})}));
    EXPECT_FALSE(inst.state.loggerPowered);
    EXPECT_FALSE(env.main.powerOn);
}

}  // namespace
