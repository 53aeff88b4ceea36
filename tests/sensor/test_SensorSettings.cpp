// The settings registers: clock, serial number, mask, name, address, warm-up time, continuous
// interval, 1-Wire table and the data loggers' settings, with the exact words on the wire.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensor/WriteOutcome.h"

#include <QDate>

#include <functional>

using namespace sensortest;

namespace {

// Runs the sensor object's settings calls against simulated instruments and compares the requests
// they put on the bus, register by register, with expected ones. A test first adds a model at an
// address and identifies it, because the model and header found there decide which registers a
// setting uses. It then makes the call and checks three things that can differ: the returned
// status, the words sent, and the value the sensor object keeps. Asking for the sent requests also
// empties that list, so a second query is checked by itself. Failures are staged by failing
// registers, removing the instrument or queuing bus faults.
constexpr int kAddress = 7;

// Gives a stamp as days since 30 December 1899 with the time as a fraction of a day, so noon adds
// 0.5 and one second adds 1/86400.
double dateTime(int y, int mo, int d, int h, int mi, int s)
{
    return QDate(1899, 12, 30).daysTo(QDate(y, mo, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// ---- Clock ------------------------------------------------------------------------------------------

TEST_F(SensorTest, ClockWriteAndReadBack)
{
    // The record length matters here because reading the clock fetches a whole record, five words,
    // and not just the two that hold the time.
    sim::ModelInstrument& inst = add(kAddress, 5);  // records of 5 words
    identify(kAddress);
    const double stamp = dateTime(2031, 12, 24, 23, 59, 58);
    EXPECT_EQ(sensor.QueryClockWrite(WritePermitForTests::For(sensor), stamp, stamp), stsOK);
    // The clock is written as six plain bytes, two to a word: 0x1F0C is year 31 and month 12,
    // 0x1817 is day 24 and hour 23, 0x3B3A is minute 59 and second 58. Reading uses a different,
    // packed form.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF400, {0x1F0C, 0x1817, 0x3B3A})}));
    EXPECT_EQ(inst.clock(), QDateTime(QDate(2031, 12, 24), QTime(23, 59, 58)));

    // Word 0 carries hour bit 4 in bit 0, word 1 the low hour bits 12-15 (7): hour 23.
    double read = 0;
    EXPECT_EQ(sensor.QueryClock(read), stsOK);
    EXPECT_EQ(sent(), QStringList({sensortest::read(kAddress, 0xF400, 5)}));
    // The stamp is a fraction of a day in a double, so it is compared within one and a half
    // seconds instead of exactly.
    EXPECT_NEAR(read, stamp, 1.5 / 86400);
}

TEST_F(SensorTest, ClockTakesTheDateOfOneStampAndTheTimeOfTheOther)
{
    add(kAddress, 12);
    identify(kAddress);
    EXPECT_EQ(sensor.QueryClockWrite(WritePermitForTests::For(sensor), dateTime(2030, 2, 3, 4, 5, 6), dateTime(2001, 1, 1, 13, 14, 15)), stsOK);
    // Year, month and day (30, 2, 3) come from the first stamp and 13:14:15 from the second. The
    // 04:05:06 of the first and the date of the second must not appear.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF400, {30 * 256 + 2, 3 * 256 + 13, 14 * 256 + 15})}));
}

TEST_F(SensorTest, ClockReadDecodesTheDateWordFirst)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    identify(kAddress);
    inst.setClock(QDateTime(QDate(2003, 1, 2), QTime(9, 40, 11)));
    std::vector<std::uint16_t> words;
    ASSERT_EQ(inst.read(0xF400, 2, words), 0);
    // Checks the simulated instrument's own packing before the sensor decodes it. The first word
    // is year 3 times 1024, plus month 1 times 64, plus day 2 times 2, which gives 0x0C44; its
    // lowest bit is hour bit 4, here 0. The second is hour 9 times 4096, plus minute 40 times 64,
    // plus second 11, which gives 0x9A0B.
    ASSERT_EQ(words, (std::vector<std::uint16_t>{0x0C44, 0x9A0B}));
    double stamp = 0;
    EXPECT_EQ(sensor.QueryClock(stamp), stsOK);
    EXPECT_NEAR(stamp, dateTime(2003, 1, 2, 9, 40, 11), 1.5 / 86400);
}

TEST_F(SensorTest, ClockOfAnInstrumentWithoutReadings)
{
    add(kAddress, 8);
    identify(kAddress);
    // A value no clock read would give, so the check below shows that the refused call left the
    // caller's variable alone.
    double stamp = 5;
    EXPECT_EQ(sensor.QueryClock(stamp), stsUnrecognizedParameter);
    EXPECT_EQ(stamp, 5);
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Serial number, mask, name, address ---------------------------------------------------------

TEST_F(SensorTest, SerialNumberOnBothLayouts)
{
    // 70000 is 1 * 65536 + 4464. Model 5 takes the low word first, model 1 the high word first, so
    // swapped words would store a quite different number.
    const std::pair<int, QString> cases[] = {{5, write(kAddress, 0x8004, {4464, 1})},
                                             {1, write(kAddress, 0xF078, {1, 4464})}};
    for (const auto& [model, request] : cases) {
        add(kAddress, model);
        identify(kAddress);
        EXPECT_EQ(sensor.QuerySerialNumberWrite(WritePermitForTests::For(sensor), 70000), stsOK);
        EXPECT_EQ(sent(), QStringList({request})) << model;
        EXPECT_EQ(sensor.SerialNo(), 70000);
        // One update per successful write; the same count is expected in both rounds, so it has to
        // start again from zero in between.
        EXPECT_EQ(statusUpdates, 1);
        // Read back the way the instrument keeps it.
        ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
        // Comes from the instrument's registers this time, not from the value the write left in
        // the object, so a wrong word order would show here.
        EXPECT_EQ(sensor.SerialNo(), 70000) << model;
    }
}

TEST_F(SensorTest, AFailedSerialNumberWriteKeepsTheOldNumber)
{
    add(kAddress, 5);
    identify(kAddress);
    // Covers both words of the number, which model 5 keeps at 0x8004 and 0x8005.
    failRegisters(kAddress, 0x8004, 0x8005);
    EXPECT_EQ(sensor.QuerySerialNumberWrite(WritePermitForTests::For(sensor), 70000), stsCommFailure);
    // The number held before the call. The object takes the new one only after the write succeeds,
    // unlike the mask and the name, which change even on failure.
    EXPECT_EQ(sensor.SerialNo(), 10007);
    EXPECT_EQ(statusUpdates, 0);
    // The dialog that asked for the write tells how it failed, in one box; the writer shows none.
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(SensorTest, EnableMaskWriteRebuildsTheChannelMap)
{
    add(kAddress, 5);  // 12 channels
    identify(kAddress);
    EXPECT_EQ(sensor.QueryEnableMaskWrite(WritePermitForTests::For(sensor), 0x10003), stsOK);
    // The low word goes first: 0x10003 is sent as 3, then 1.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0x800A, {3, 1})}));
    EXPECT_EQ(sensor.ChannelsUsedMask(), 0x10003);
    // Bit 16 names no channel of this instrument.
    EXPECT_EQ(sensor.ChannelsUsedCount(), 2);
    // Fits two clock words and one word for each of the two counted channels. A record length that
    // still counted the old channels would make later reads ask for the wrong number of words.
    EXPECT_EQ(sensor.RecordSize(), 4);

    failRegisters(kAddress, 0x800A, 0x800B);
    EXPECT_EQ(sensor.QueryEnableMaskWrite(WritePermitForTests::For(sensor), 0x0B), stsCommFailure);
    // The new mask is kept although the write failed, and the channel map is rebuilt from it.
    EXPECT_EQ(sensor.ChannelsUsedMask(), 0x0B);
    EXPECT_EQ(sensor.ChannelsUsedCount(), 3);
    // 0x0B has bits 0, 1 and 3 set, so the used channels are 0, 1 and 3. The map goes from
    // position to channel, both counted from zero, and position 2 gives channel 3.
    EXPECT_EQ(sensor.ChannelMap(2), 3);
}

TEST_F(SensorTest, DescriptionReadTrimsBlanks)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    // Word 21 of the header at 0x8000 holds the offset of the name area, so the address is worked
    // out from the instrument and not fixed as it is on model 1.
    const int nameAt = 0x8000 + inst.reg(0x8000 + 21);
    sim::putText(inst, nameAt, 16, QStringLiteral("  Well 12 east  "));
    EXPECT_EQ(sensor.QueryDescription(), stsOK);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Well 12 east"));
    // The whole area is read, blanks included; the trimming is done afterwards on the text.
    EXPECT_EQ(sent(), QStringList({read(kAddress, nameAt, 16)}));
}

TEST_F(SensorTest, DescriptionWritePadsOrCutsToTheNameArea)
{
    sim::ModelInstrument& inst = add(kAddress, 1);  // 12 words at 0xF060
    identify(kAddress);
    EXPECT_EQ(sensor.QueryDescriptionWrite(WritePermitForTests::For(sensor), QStringLiteral("Pump")), stsOK);
    // Two characters share a word, the first in the high byte: "Pu" is 0x5075 and "mp" is 0x6D70.
    // Blanks (0x2020) fill the other ten words, so nothing of a longer earlier name stays behind.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF060, {0x5075, 0x6D70, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020,
                                                            0x2020, 0x2020, 0x2020, 0x2020, 0x2020})}));
    EXPECT_EQ(descriptionChanges, 1);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Pump"));

    EXPECT_EQ(sensor.QueryDescriptionWrite(WritePermitForTests::For(sensor), QStringLiteral("A name far longer than the area")), stsOK);
    EXPECT_EQ(sent().size(), 1);
    // Reads the name back from the instrument, so the next check sees what was stored and not the
    // text passed to the write.
    ASSERT_EQ(sensor.QueryDescription(), stsOK);
    // Twelve words hold 24 characters, and the cut falls after the "t" of "the".
    EXPECT_EQ(sensor.Description(), QStringLiteral("A name far longer than t"));
    (void)inst;
}

TEST_F(SensorTest, DescriptionChangedIsRaisedAlsoOnFailure)
{
    add(kAddress, 1);
    identify(kAddress);
    // The full name area, twelve words from 0xF060 to 0xF06B.
    failRegisters(kAddress, 0xF060, 0xF06B);
    EXPECT_EQ(sensor.QueryDescriptionWrite(WritePermitForTests::For(sensor), QStringLiteral("Pump")), stsCommFailure);
    EXPECT_EQ(descriptionChanges, 1);
    // The object already shows the new name although the instrument did not take it.
    EXPECT_EQ(sensor.Description(), QStringLiteral("Pump"));
    EXPECT_TRUE(env.prompts.shown.empty());  // the dialog reports
}

// Nothing is sent where there is no name area, so the instrument cannot hold the new name: the
// name kept for it stays, and no change is told.
TEST_F(SensorTest, DescriptionWriteWithoutANameArea)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    // Blanks out the header before identify reads it, so no offset to a name area can be found.
    for (int w = 0; w < 40; ++w)
        inst.setReg(0x8000 + w, 0xFFFF);
    identify(kAddress);
    const QString held = sensor.Description();
    EXPECT_EQ(sensor.QueryDescriptionWrite(WritePermitForTests::For(sensor), QStringLiteral("Pump")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(descriptionChanges, 0);
    EXPECT_EQ(sensor.Description(), held);
}

TEST_F(SensorTest, AddressWriteOnBothLayouts)
{
    // The same address, 5, sits in the high byte on model 1 (5 * 256 = 1280) and in the low byte
    // on model 12.
    const std::pair<int, int> cases[] = {{1, 1280}, {12, 5}};
    for (const auto& [model, word] : cases) {
        sim::ModelInstrument& inst = add(kAddress, model);
        identify(kAddress);
        // The first round leaves the sensor at address 5, and the second must again send its write
        // to address 7.
        sensor.SetModbusAddress(kAddress);
        EXPECT_EQ(sensor.QueryAddressWrite(WritePermitForTests::For(sensor), 5), stsOK);
        EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF600, {word})})) << model;
        // The object follows the instrument to the new address; if it stayed at 7, the status
        // query below would get no answer.
        EXPECT_EQ(sensor.ModbusAddress(), 5);
        EXPECT_EQ(inst.addressChanges, std::vector<int>{5});
        // The instrument now answers at its new address, and only there.
        EXPECT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sent(), QStringList({read(5, 0xFF00, 10)}));
        EXPECT_EQ(env.bus.find(kAddress), nullptr);
        // Frees address 5, to which the next round's instrument is going to move.
        env.bus.remove(5);
    }
}

TEST_F(SensorTest, AFailedAddressWriteKeepsTheAddress)
{
    add(kAddress, 12);
    identify(kAddress);
    // With the instrument gone after identify, the write gets no reply at all, rather than a
    // refusal.
    env.bus.remove(kAddress);
    EXPECT_EQ(sensor.QueryAddressWrite(WritePermitForTests::For(sensor), 5), stsCommFailure);
    EXPECT_EQ(sensor.ModbusAddress(), kAddress);
    // The address dialog tells the failure, in one message with what it then knows of the
    // instrument's address.
    EXPECT_EQ(env.prompts.texts(), QStringList());
}

// ---- Warm-up time and continuous interval ----------------------------------------------------------

TEST_F(SensorTest, WarmUpTime)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    EXPECT_EQ(sensor.QueryWarmUptimeWrite(WritePermitForTests::For(sensor), 1500), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xFD00, {1500})}));
    RegisterWords data;
    EXPECT_EQ(sensor.QueryWarmUptime(data), stsOK);
    EXPECT_EQ(data, RegisterWords{1500});
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFD00, 1)}));
    EXPECT_EQ(inst.reg(0xFD00), 1500);
}

struct IntervalCase {
    int model;
    double interval;
    // A function rather than a finished list, so the requests are built when the test body calls
    // it. The lambdas in the table convert to this pointer because they capture nothing.
    QStringList (*requests)();
};

// GoogleTest finds this by its name and uses it to describe the parameter in its output.
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << "model " << c.model << " interval " << c.interval; }

class ContinuousInterval : public SensorTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(ContinuousInterval, WrittenRoundedAndCopiedWhereTheModelKeepsIt)
{
    const IntervalCase& c = GetParam();
    add(kAddress, c.model);
    identify(kAddress);
    EXPECT_EQ(sensor.QueryContinousIntervalWrite(WritePermitForTests::For(sensor), c.interval), stsOK);
    EXPECT_EQ(sent(), c.requests());
    // The object keeps the interval as given, with its fraction, although the register at 0xFC00
    // gets a rounded whole number.
    EXPECT_EQ(sensor.ContinousInterval(), c.interval);
}

// The halves pin down the rounding: 2500.5 goes to 2500 and 2501.5 to 2502, so a half goes to the
// even neighbour. Models 5 and 12 get the rounded number a second time at 0x8012, and model 2 gets
// no copy. The copy for model 1 is not rounded: 0x9C58 is 40024, which is 2501.5 * 16.
INSTANTIATE_TEST_SUITE_P(
    Models, ContinuousInterval,
    ::testing::Values(
        IntervalCase{5, 2500.5, [] { return QStringList({write(kAddress, 0xFC00, {2500}), write(kAddress, 0x8012, {2500})}); }},
        IntervalCase{12, 2501.5,
                     [] { return QStringList({write(kAddress, 0xFC00, {2502}), write(kAddress, 0x8012, {2502})}); }},
        // Model 1 keeps it as advanced calibration item 7 of channel 1, a SensorFloat.
        IntervalCase{1, 2501.5,
                     [] { return QStringList({write(kAddress, 0xFC00, {2502}), write(kAddress, 0xF03E, {0x9C58, 0x000C})}); }},
        IntervalCase{2, 1000, [] { return QStringList({write(kAddress, 0xFC00, {1000})}); }}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model); });

TEST_F(SensorTest, ContinuousIntervalStopsAfterAFailedFirstWrite)
{
    add(kAddress, 5);
    identify(kAddress);
    failRegisters(kAddress, 0xFC00, 0xFC00);
    EXPECT_EQ(sensor.QueryContinousIntervalWrite(WritePermitForTests::For(sensor), 750), stsCommFailure);
    // The same request twice is the first try and its retry. The copy at 0x8012 is not attempted
    // once the main register has failed.
    EXPECT_EQ(sent(), QStringList(2, write(kAddress, 0xFC00, {750})));
    // The new interval is kept even though no register took it.
    EXPECT_EQ(sensor.ContinousInterval(), 750);
}

TEST_F(SensorTest, ContinuousIntervalRead)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    // Above 32767, so a register read as a signed number would come out negative.
    inst.setReg(0xFC00, 40000);
    EXPECT_EQ(sensor.QueryContinuousInterval(), stsOK);
    EXPECT_EQ(sensor.ContinousInterval(), 40000);
    failRegisters(kAddress, 0xFC00, 0xFC00);
    EXPECT_EQ(sensor.QueryContinuousInterval(), stsCommFailure);
    // A failed read does not leave the earlier 40000 in place but sets the interval to zero.
    EXPECT_EQ(sensor.ContinousInterval(), 0);
}

// ---- 1-Wire identifiers -----------------------------------------------------------------------------

TEST_F(SensorTest, OneWireTableBehindTheConfigurationBlock)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    // The table has no fixed address: it follows the configuration block, whose size the object
    // knows only after identify.
    const int table = 0x8004 + sensor.TotalConfigSize();
    inst.setReg(table, 0x2801);
    // The last of the 128 words. It arrives with the second request, so a wrong start or length
    // there would show.
    inst.setReg(table + 127, 0xBEEF);

    RegisterWords ids;
    EXPECT_EQ(sensor.List1WSensorID(ids), stsOK);
    // 128 words are more than one Modbus request may carry, so the table is split into 96 and 32.
    EXPECT_EQ(sent(), QStringList({read(kAddress, table, 96), read(kAddress, table + 96, 32)}));
    ASSERT_EQ(ids.size(), 128u);
    EXPECT_EQ(ids[0], 0x2801);
    EXPECT_EQ(ids[127], 0xBEEF);

    ids[1] = 0x1234;
    EXPECT_EQ(sensor.Save1WSensorID(WritePermitForTests::For(sensor), ids), stsOK);
    const QStringList writes = sent();
    ASSERT_EQ(writes.size(), 2);
    // Only the head of the first write is compared: address 7, function 0x10, the table's start,
    // 0x0060 = 96 registers and 0xC0 = 192 data bytes.
    EXPECT_TRUE(writes[0].startsWith(QStringLiteral("07 10 %1 %2 00 60 C0")
                                         .arg(table >> 8, 2, 16, QLatin1Char('0'))
                                         .arg(table & 0xFF, 2, 16, QLatin1Char('0'))
                                         .toUpper()));
    // Word 1 lies in the first write and word 127 in the second, so together they show that both
    // parts landed where they belong.
    EXPECT_EQ(inst.reg(table + 1), 0x1234);
    EXPECT_EQ(inst.reg(table + 127), 0xBEEF);

    EXPECT_EQ(sensor.Query1WSensorID(WritePermitForTests::For(sensor), 3), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF900, {3})}));
}

TEST_F(SensorTest, OneWireTableOnlyFromANewLayoutHeader)
{
    // Old layout: no header places the table.
    add(kAddress, 1);
    identify(kAddress);
    RegisterWords ids(128, 0);
    EXPECT_EQ(sensor.Save1WSensorID(WritePermitForTests::For(sensor), ids), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.List1WSensorID(ids), stsUnrecognizedParameter);

    // An erased header.
    sim::ModelInstrument& erased = add(kAddress, 5);
    // Must come before identify, which otherwise would find a valid header and place the table.
    for (int w = 0; w < 40; ++w)
        erased.setReg(0x8000 + w, 0xFFFF);
    identify(kAddress);
    EXPECT_EQ(sensor.Save1WSensorID(WritePermitForTests::For(sensor), ids), stsUnrecognizedParameter);

    // A cleared object that never read a header.
    sensor.Clear();
    // The instrument is still on the bus, but after Clear the object has no header to work out an
    // address from, so it must refuse instead of writing to a guessed place.
    EXPECT_EQ(sensor.Save1WSensorID(WritePermitForTests::For(sensor), ids), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Data-logger settings -----------------------------------------------------------------------------

TEST_F(SensorTest, ResetDigitalByFirmware)
{
    // The cases sit on both sides of each limit: below 512 nothing is sent, from 512 to 517 the
    // reset goes to 0xFD20, and at 518 it goes to 0xFD22.
    const std::pair<int, QStringList> cases[] = {{511, {}},
                                                 {512, {write(kAddress, 0xFD20, {2})}},
                                                 {517, {write(kAddress, 0xFD20, {2})}},
                                                 {518, {write(kAddress, 0xFD22, {2})}}};
    for (const auto& [firmware, requests] : cases) {
        add(kAddress, 7, {.firmware = firmware, .description = {}, .serial = 0});
        identify(kAddress);
        // Also succeeds for firmware 511, where there is nothing to send.
        EXPECT_EQ(sensor.KXR_ResetDigital(WritePermitForTests::For(sensor)), stsOK);
        EXPECT_EQ(sent(), requests) << firmware;
    }
}

TEST_F(SensorTest, FlowConfigurationIsReadAndWrittenOneRegisterApart)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    inst.setRegs(0xFD24, {20, 30, 4});
    RegisterWords flow;
    EXPECT_EQ(sensor.QueryKXR_Digital_FlowConfig(flow), stsOK);
    EXPECT_EQ(flow, (RegisterWords{20, 30, 4}));
    EXPECT_EQ(sensor.QueryKXR_Digital_FlowConfigWrite(WritePermitForTests::For(sensor), {25, 35, 8}), stsOK);
    // Reading covers 0xFD24 to 0xFD26 and writing 0xFD23 to 0xFD25, so the two start addresses
    // must not be merged into one constant.
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFD24, 3), write(kAddress, 0xFD23, {25, 35, 8})}));
}

TEST_F(SensorTest, SdiDescriptorsKeepBit15)
{
    sim::ModelInstrument& inst = add(kAddress, 7);
    identify(kAddress);
    inst.setRegs(0xFD10, {0x0007, 0x8001, 0, 0x00F0});
    std::vector<qint16> descriptors;
    EXPECT_EQ(sensor.QueryKXR_SDI_Descriptors(descriptors), stsOK);
    // 0x8001 read as a signed 16-bit number is -32767. Written back it must be 0x8001 again, with
    // no clamping or loss of the sign bit on the way.
    EXPECT_EQ(descriptors, (std::vector<qint16>{7, -32767, 0, 0xF0}));
    EXPECT_EQ(sensor.QueryKXR_SDI_DescriptorsWrite(WritePermitForTests::For(sensor), descriptors), stsOK);
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFD10, 4), write(kAddress, 0xFD10, {0x0007, 0x8001, 0, 0x00F0})}));
}

TEST_F(SensorTest, AutoClearFlag)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    inst.setReg(0xFD20, 1);
    RegisterWords flag{0};
    EXPECT_EQ(sensor.QueryKXR_Digital_AutoClear(flag), stsOK);
    EXPECT_EQ(flag[0], 1);
    flag[0] = 0;
    EXPECT_EQ(sensor.QueryKXR_Digital_AutoClearWrite(WritePermitForTests::For(sensor), flag), stsOK);
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFD20, 1), write(kAddress, 0xFD20, {0})}));

    // A failed read leaves the caller's element as it was.
    failRegisters(kAddress, 0xFD20, 0xFD20);
    flag[0] = 9;
    EXPECT_EQ(sensor.QueryKXR_Digital_AutoClear(flag), stsCommFailure);
    EXPECT_EQ(flag[0], 9);
}

// ---- Brackets -----------------------------------------------------------------------------------------

struct BracketCase {
    // The text expected between the arrows in the log; the test's name is made from it too.
    const char* bracket;
    // Takes the sensor as an argument because the table is built before any fixture, and so any
    // sensor, exists.
    std::function<StatusCode(CSensor&)> call;
};

void PrintTo(const BracketCase& c, std::ostream* os) { *os << c.bracket; }

class Brackets : public SensorTest, public ::testing::WithParamInterface<BracketCase> {};

TEST_P(Brackets, WritesRunInTheirOwnOperation)
{
    // 0x0206 is 518, so the ResetDigital case really sends a write; with firmware below 512 it
    // would send nothing.
    add(kAddress, 5, {.firmware = 0x0206, .description = {}, .serial = 0});
    identify(kAddress);
    gLogging.gbLogToWindow = true;
    EXPECT_EQ(GetParam().call(sensor), stsOK);
    const QString name = QString::fromLatin1(GetParam().bracket);
    // Exactly one opening and one closing line, in this order. A write that ran inside another
    // bracket, or opened a second one, would add lines.
    EXPECT_EQ(env.log.texts(Colors::LogMagenta),
              QStringList({QStringLiteral("<<<<< ") + name + QStringLiteral(" <<<<<"),
                           QStringLiteral(">>>>> ") + name + QStringLiteral(" >>>>>")}));
    // The operation must be over when the call returns, or the link would go on looking busy.
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Brackets,
    ::testing::Values(BracketCase{"Sensor Clock", [](CSensor& s) { return s.QueryClockWrite(WritePermitForTests::For(s), 40000, 40000); }},
                      BracketCase{"Sensor SN", [](CSensor& s) { return s.QuerySerialNumberWrite(WritePermitForTests::For(s), 12); }},
                      BracketCase{"Channel Mask", [](CSensor& s) { return s.QueryEnableMaskWrite(WritePermitForTests::For(s), 3); }},
                      BracketCase{"Program Sensor Description",
                                  [](CSensor& s) { return s.QueryDescriptionWrite(WritePermitForTests::For(s), QStringLiteral("x")); }},
                      BracketCase{"Sensor Addr", [](CSensor& s) { return s.QueryAddressWrite(WritePermitForTests::For(s), 9); }},
                      BracketCase{"Measurement Delay", [](CSensor& s) { return s.QueryWarmUptimeWrite(WritePermitForTests::For(s), 100); }},
                      BracketCase{"Continous Interval", [](CSensor& s) { return s.QueryContinousIntervalWrite(WritePermitForTests::For(s), 100); }},
                      BracketCase{"Write SDI-12 Descriptors",
                                  [](CSensor& s) { return s.QueryKXR_SDI_DescriptorsWrite(WritePermitForTests::For(s), {1, 2, 3, 4}); }},
                      BracketCase{"Write AutoClear Setting",
                                  [](CSensor& s) { return s.QueryKXR_Digital_AutoClearWrite(WritePermitForTests::For(s), {1}); }},
                      BracketCase{"Write Flow Control Settings",
                                  [](CSensor& s) { return s.QueryKXR_Digital_FlowConfigWrite(WritePermitForTests::For(s), {1, 2, 3}); }},
                      BracketCase{"ResetDigital", [](CSensor& s) { return s.KXR_ResetDigital(WritePermitForTests::For(s)); }}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "Write SDI-12
        // Descriptors" becomes "WriteSDI12Descriptors".
        std::string name;
        for (const char ch : std::string(info.param.bracket))
            if (std::isalnum(static_cast<unsigned char>(ch)))
                name += ch;
        return name;
    });

// ---- What a failed write left ------------------------------------------------------------------------

// A write's failure as the instrument answered it: refused only when the exception reply can be
// no other request's and no earlier try of it may have been taken; a reply to another request
// leaves the outcome unknown without "no reply"; nothing leaves a closed port.
TEST_F(SensorTest, AFailedWriteIsJudgedByWhatCameBack)
{
    using O = WriteOutcome::Outcome;
    // A well-formed reply with a valid checksum to a write of one register at 0x20. Only the start
    // address tells that it does not answer the write to 0x10.
    const QByteArray otherEcho = Modbus::AppendCRC(QByteArray::fromHex("071000200001"));
    struct Case {
        const char* what;
        // A count of 2 in a fault covers the first try and the retry; a list of two faults gives
        // each try its own.
        std::vector<sim::Fault> faults;  // on the write's tries, in turn
        bool portClosed;
        O outcome;
        // True whenever the instrument could have stored the value, even if a later try was
        // refused.
        bool mayHaveTaken;
    } cases[] = {
        {"refused on every try", {{sim::Fault::Exception, 3, 2}}, false, O::Refused, false},
        // The refusal may be the first try's, late: whether the write was taken is not known.
        {"the first try's reply lost, the retry refused", {{sim::Fault::NoReply}, {sim::Fault::Exception, 3}}, false,
         O::Unmatched, true},
        {"echoed with another start", {{sim::Fault::Raw, 0, 2, otherEcho}}, false, O::Unmatched, true},
        {"no reply on any try", {{sim::Fault::NoReply, 0, 2}}, false, O::NoReply, true},
        {"the port closed before", {}, true, O::NotSent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        add(kAddress, 5);
        identify(kAddress);
        for (const sim::Fault& f : c.faults)
            env.bus.pushFault(kAddress, f.onRegisters(0x10, 0x10));
        // Closed only now, since identify needs the open port.
        if (c.portClosed)
            env.line.close();
        // Made before the write, because it is asked afterwards what came back in the meantime.
        const WriteOutcome::Watch watch;
        const StatusCode rc = Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 0x10, QStringLiteral("Test"), {1234});
        EXPECT_NE(rc, stsOK);
        EXPECT_EQ(watch.outcome(rc), c.outcome);
        EXPECT_EQ(watch.mayHaveTaken(rc), c.mayHaveTaken);
        // Only complete silence counts as no reply; a lost reply followed by a refusal does not.
        EXPECT_EQ(watch.noReply(rc), c.outcome == O::NoReply);
        // The next case uses the same address, so leftover faults, the instrument and a closed
        // port must not carry over into it.
        env.bus.clearFaults();
        env.bus.remove(kAddress);
        if (c.portClosed)
            env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
    }
}

}  // namespace
