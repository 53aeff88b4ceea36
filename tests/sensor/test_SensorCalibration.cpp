// Calibration blocks: read from simulated instruments of both layouts, written whole and item by
// item and read back, with the models' own arrangements (model 1's block layout, the copies of
// models 3, 4, 6 and 10, the data loggers' gains and user units).

#include "WritePermitForTests.h"
#include "ChannelFixture.h"

#include "sensor/SensorUtils.h"

#include <QLocale>

#include <cmath>

using namespace sensortest;

namespace {

double day(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return sim::dateValue(QDateTime(QDate(y, m, d), QTime(h, mi, s)));
}

std::vector<int> floatWords(double value)
{
    const auto w = sim::sensorFloatWords(value);
    return {w[0], w[1]};
}

// The date-time the simulated instrument holds in two registers (PackedDateTime).
double packedAt(const sim::ModelInstrument& inst, int reg)
{
    const QDateTime value = sim::packedDateValue(inst.reg(reg), inst.reg(reg + 1));
    return value.isValid() ? sim::dateValue(value) : 0;
}

class CalibrationTest : public ChannelTest {
protected:
    double now() { return sim::dateValue(env.clock.now()); }
    static int advancedAddr(const sim::ModelInstrument& inst) { return 0x8000 + headerWord(inst, 23); }
    static int fieldAddr(const sim::ModelInstrument& inst) { return 0x8000 + headerWord(inst, 27); }

    // Only the frames of function 16 that write at Register.
    static QStringList writesAt(const QStringList& frames, int reg)
    {
        const QString head = QStringLiteral("%1 10 %2 %3")
                                 .arg(kAddress, 2, 16, QLatin1Char('0'))
                                 .arg(reg >> 8, 2, 16, QLatin1Char('0'))
                                 .arg(reg & 0xFF, 2, 16, QLatin1Char('0'))
                                 .toUpper();
        QStringList out;
        for (const QString& f : frames)
            if (f.startsWith(head))
                out << f;
        return out;
    }
};

// ---- Reading ---------------------------------------------------------------------------------------------

TEST_F(CalibrationTest, TheSelectionReadsBothBlocksOfAnInitialisedInstrument)
{
    sim::ModelInstrument& inst = add(kAddress, 12, {.channels = sim::ChannelSet::Generic});
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
    const QStringList frames = sent();
    const int status = static_cast<int>(frames.indexOf(read(kAddress, 0xFF00, 10)));
    ASSERT_GE(status, 2);
    EXPECT_EQ(frames.mid(status - 2, 2),
              QStringList({read(kAddress, advancedAddr(inst), headerWord(inst, 22)),
                           read(kAddress, fieldAddr(inst), headerWord(inst, 26))}));

    ASSERT_EQ(sensor.AdvancedCalItemCount(), 10);
    ASSERT_EQ(sensor.FieldCalItemCount(), 8);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(sensor.AdvancedCal(c, k), sim::advancedItem(inst, c, k)) << c << " " << k;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(sensor.FieldCal(c, k), sim::fieldItem(inst, c, k)) << c << " " << k;
    }
    EXPECT_DOUBLE_EQ(sensor.AdvancedCal(0, 0), day(2025, 6, 2, 14, 30));
    EXPECT_DOUBLE_EQ(sensor.FieldCal(1, 0), day(2025, 7, 15, 9, 5, 30));
    EXPECT_FLOAT_EQ(sensor.AdvancedCal(0, 4), 0.001129241f);  // thermistor A
    EXPECT_EQ(sensor.FieldCal(1, 1), 1.0);
    // Outside the arrays: 0, and nothing to set.
    EXPECT_FALSE(sensor.HasAdvancedCal(2, 1));
    EXPECT_FALSE(sensor.HasFieldCal(0, 8));
    EXPECT_EQ(sensor.FieldCal(0, 8), 0.0);
    sensor.SetFieldCal(0, 8, 5);
    EXPECT_EQ(sensor.FieldCal(0, 8), 0.0);
}

TEST_F(CalibrationTest, AFailedBlockReadIsShownAndEndsTheSelection)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    failRegisters(kAddress, advancedAddr(inst), advancedAddr(inst));
    EXPECT_EQ(sensor.QueryInitialize(kAddress), stsCommFailure);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(
        QLatin1String(" - Reading Advanced Calibration & Settings Data from Sensor")));
    // The freshly sized array holds zeros; neither the field block nor the status is read.
    EXPECT_TRUE(sensor.HasAdvancedCal(1, 9));
    EXPECT_EQ(sensor.AdvancedCal(0, 1), 0.0);
    const QStringList frames = sent();
    EXPECT_FALSE(frames.contains(read(kAddress, fieldAddr(inst), headerWord(inst, 26))));
    EXPECT_FALSE(frames.contains(read(kAddress, 0xFF00, 10)));

    env.prompts.shown.clear();
    failRegisters(kAddress, fieldAddr(inst), fieldAddr(inst));
    EXPECT_EQ(sensor.QueryFieldCal(), stsCommFailure);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Reading Calibration Data from Sensor")));
}

TEST_F(CalibrationTest, Model1BlocksInTheirOwnArrangement)
{
    sim::ModelInstrument& inst = add(kAddress, 1);
    // Channel 0's date stored as 0 days since 2005; the continuous interval as 0.
    inst.setReg(0xF020, 0);
    inst.setReg(0xF021, 0);
    sim::setAdvancedItem(inst, 1, 7, 0);
    sim::setFieldItem(inst, 0, 0, day(2010, 3, 3));
    sim::setFieldItem(inst, 1, 0, day(2011, 5, 5));
    initialize();

    EXPECT_EQ(sensor.AdvancedCalItemCount(), 8);
    EXPECT_EQ(sensor.FieldCalItemCount(), 3);
    EXPECT_EQ(sensor.AdvancedCal(0, 0), 38353.0);  // 1 January 2005
    EXPECT_NEAR(sensor.AdvancedCal(1, 0), day(2024, 3, 1, 10), 1.0 / 1440);
    EXPECT_DOUBLE_EQ(sensor.AdvancedCalDate(), day(2024, 3, 1, 10));
    // Channel 1's first items lie before its date.
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(sensor.AdvancedCal(1, k), k == 7 ? 100.0 : sim::advancedItem(inst, 1, k)) << k;
    EXPECT_FLOAT_EQ(sensor.AdvancedCal(1, 1), 0.0001f);
    EXPECT_EQ(sensor.AdvancedCal(1, 2), 25.0);
    EXPECT_EQ(sensor.ContinousInterval(), 100.0);
    EXPECT_EQ(sensor.AdvancedCal(0, 3), 1.0);

    EXPECT_DOUBLE_EQ(sensor.FieldCal(0, 0), day(2010, 3, 3));
    EXPECT_DOUBLE_EQ(sensor.FieldCal(1, 0), day(2011, 5, 5));
    EXPECT_DOUBLE_EQ(sensor.FieldCalDate(), day(2011, 5, 5));
    EXPECT_EQ(sensor.FieldCal(0, 1), 1.0);
    EXPECT_EQ(sensor.FieldCal(1, 2), 0.0);
}

// ---- Whole blocks written and read back --------------------------------------------------------------------

TEST_F(CalibrationTest, NewLayoutBlocksWrittenAndReadBack)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    initialize();

    CSensor::CalArray field = sensor.FieldCalData();
    field.at(1, 1) = 1.5;
    field.at(1, 2) = -2.25;
    field.at(0, 7) = 1e6;
    field.at(0, 0) = day(2026, 1, 20, 8, 15);
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    const double written = now();
    QStringList frames = sent();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames[0].startsWith(writeWords(kAddress, fieldAddr(inst), std::vector<int>(32, 0)).left(20)));
    EXPECT_EQ(sim::fieldItem(inst, 1, 1), 1.5);
    EXPECT_EQ(sim::fieldItem(inst, 1, 2), -2.25);
    EXPECT_EQ(sim::fieldItem(inst, 0, 7), 1e6);
    EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 0, 0), day(2026, 1, 20, 8, 15));
    // Then the date of the field calibration.
    EXPECT_TRUE(frames[1].startsWith(QStringLiteral("07 10 80 1C 00 02")));
    EXPECT_NEAR(packedAt(inst, 0x801C), written, 2.0 / 86400);
    // The object is not changed by the write.
    EXPECT_EQ(sensor.FieldCal(1, 1), 1.0);

    ASSERT_EQ(sensor.QueryFieldCal(), stsOK);
    EXPECT_EQ(sensor.FieldCal(1, 1), 1.5);
    EXPECT_EQ(sensor.FieldCal(1, 2), -2.25);
    EXPECT_DOUBLE_EQ(sensor.FieldCal(0, 0), day(2026, 1, 20, 8, 15));

    CSensor::CalArray advanced = sensor.AdvancedCalData();
    advanced.at(0, 4) = 0.0009765625;
    advanced.at(1, 9) = -3;
    ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
    frames = sent();
    EXPECT_EQ(writesAt(frames, 0x8018).size(), 1);
    EXPECT_NEAR(packedAt(inst, 0x8018), now(), 2.0 / 86400);
    ASSERT_EQ(sensor.QueryAdvancedCal(), stsOK);
    EXPECT_EQ(sensor.AdvancedCal(0, 4), 0.0009765625);
    EXPECT_EQ(sensor.AdvancedCal(1, 9), -3.0);
    // The dates of the object follow when the header is read again.
    ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
    EXPECT_NEAR(sensor.FieldCalDate(), written, 2.0 / 86400);
}

TEST_F(CalibrationTest, AFailedBlockWriteWritesNoDate)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    initialize();
    failRegisters(kAddress, fieldAddr(inst), fieldAddr(inst));
    CSensor::CalArray field = sensor.FieldCalData();
    field.at(1, 1) = 1.5;
    EXPECT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsCommFailure);
    EXPECT_TRUE(writesAt(sent(), 0x801C).isEmpty());
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String("Error writing Field Cal to sensor!")));
}

TEST_F(CalibrationTest, Model1BlocksWrittenAndReadBack)
{
    sim::ModelInstrument& inst = add(kAddress, 1);
    initialize();
    ASSERT_EQ(sensor.ContinousInterval(), 100.0);

    CSensor::CalArray advanced = sensor.AdvancedCalData();
    advanced.at(0, 0) = 38353;  // 1 January 2005: written as 0 days
    advanced.at(1, 0) = 38353 + 7000.5;
    advanced.at(0, 1) = 2;
    advanced.at(0, 7) = -0.125;
    advanced.at(1, 1) = 0.5;
    advanced.at(1, 3) = -1;
    advanced.at(1, 5) = 3;
    ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
    const double written = now();
    // One block of 32 words, no date register on the old layout.
    const QStringList frames = sent();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames[0].startsWith(QStringLiteral("07 10 F0 20 00 20 40")));
    EXPECT_EQ(inst.regs(0xF020, 2), std::vector<std::uint16_t>({0, 0}));
    EXPECT_NEAR(packedAt(inst, 0xF028), written, 2.0 / 86400);  // the block's own date
    EXPECT_EQ(sim::sensorFloatValue(inst.reg(0xF030), inst.reg(0xF031)), 0.5);  // channel 1 item 1
    EXPECT_EQ(sim::sensorFloatValue(inst.reg(0xF034), inst.reg(0xF035)), -1.0);  // channel 1 item 3
    EXPECT_EQ(sim::sensorFloatValue(inst.reg(0xF036), inst.reg(0xF037)), 7000.5);  // channel 1 date
    EXPECT_EQ(sim::sensorFloatValue(inst.reg(0xF03E), inst.reg(0xF03F)), 100.0);  // the interval

    ASSERT_EQ(sensor.QueryAdvancedCal(), stsOK);
    EXPECT_EQ(sensor.AdvancedCal(0, 0), 38353.0);
    EXPECT_EQ(sensor.AdvancedCal(1, 0), 38353 + 7000.5);
    EXPECT_EQ(sensor.AdvancedCal(0, 1), 2.0);
    EXPECT_EQ(sensor.AdvancedCal(0, 7), -0.125);
    EXPECT_EQ(sensor.AdvancedCal(1, 1), 0.5);
    EXPECT_EQ(sensor.AdvancedCal(1, 3), -1.0);
    EXPECT_EQ(sensor.AdvancedCal(1, 5), 3.0);
    EXPECT_NEAR(sensor.AdvancedCalDate(), written, 2.0 / 86400);
    sent();

    CSensor::CalArray field = sensor.FieldCalData();
    field.at(0, 1) = 1.25;
    field.at(1, 2) = -0.5;
    field.at(0, 0) = day(2026, 2, 1, 7, 30);
    // Items 1 and 2 of both channels, then both dates: 12 words, no date register.
    std::vector<int> words;
    for (const double v : {1.25, field.at(0, 2), field.at(1, 1), -0.5})
        for (const int w : floatWords(v))
            words.push_back(w);
    for (const double d : {field.at(0, 0), field.at(1, 0)})
        for (const int w : sim::packedDateWords(sim::fromDateValue(d)))
            words.push_back(w);
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, 0xF06C, words)}));
    ASSERT_EQ(sensor.QueryFieldCal(), stsOK);
    EXPECT_EQ(sensor.FieldCal(0, 1), 1.25);
    EXPECT_EQ(sensor.FieldCal(1, 2), -0.5);
    EXPECT_DOUBLE_EQ(sensor.FieldCalDate(), day(2026, 2, 1, 7, 30));
}

// ---- The copies the models keep in step -----------------------------------------------------------------------

TEST_F(CalibrationTest, MVQEvenChannelsFollowChannel0AndOddOnesChannel1)
{
    sim::ModelInstrument& inst = add(kAddress, 4);
    initialize();
    ASSERT_EQ(sensor.ChannelCount(), 16);
    CSensor::CalArray advanced = sensor.AdvancedCalData();
    advanced.at(0, 1) = 1.5;
    advanced.at(0, 2) = 2.5;
    advanced.at(1, 1) = -4;
    advanced.at(6, 3) = 9;  // other items stay the channel's own
    ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
    for (int c = 2; c < 16; ++c) {
        EXPECT_EQ(advanced.at(c, 1), c % 2 ? -4.0 : 1.5) << c;
        EXPECT_EQ(advanced.at(c, 2), c % 2 ? advanced.at(1, 2) : 2.5) << c;
        EXPECT_EQ(sim::advancedItem(inst, c, 1), c % 2 ? -4.0 : 1.5) << c;
        EXPECT_EQ(sim::advancedItem(inst, c, 2), c % 2 ? advanced.at(1, 2) : 2.5) << c;
    }
    EXPECT_EQ(sim::advancedItem(inst, 6, 3), 9.0);
    // Last the date of the advanced calibration.
    EXPECT_EQ(writesAt(sent(), 0x8018).size(), 1);
}

// The one firmware comparison: the word as a signed 16-bit number.
TEST(FirmwareWord, ComparedAsASigned16BitNumber)
{
    struct Case {
        int word;
        int version;
        bool below;
    };
    const Case cases[] = {{3, 4, true}, {4, 4, false}, {0x0105, 4, false}, {0x0100, 257, true},
                          {0x0101, 257, false}, {0x01FF, 512, true}, {0x0200, 512, false},
                          {0x7FFF, 512, false}, {0x8000, 4, true}, {0xFFFF, 4, true}, {0xFFFF, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::FirmwareBelow(c.word, c.version), c.below) << c.word << " " << c.version;
        EXPECT_EQ(Utils::FirmwareAtLeast(c.word, c.version), !c.below) << c.word << " " << c.version;
    }
}

TEST_F(CalibrationTest, PelagixChannel5FollowsChannel0UpToFirmware256)
{
    // 0x8000 and up count as below 1.1 too.
    for (const int firmware : {0x0100, 0x0101, 0x8000}) {
        env.bus.remove(kAddress);
        // Six channels; the status block's firmware word decides.
        sim::ModelInstrument& inst = add(kAddress, 3, {.firmware = 0x0100, .description = {}, .serial = 0});
        inst.state.firmware = static_cast<std::uint16_t>(firmware);
        initialize();
        ASSERT_EQ(sensor.ChannelCount(), 6);
        CSensor::CalArray advanced = sensor.AdvancedCalData();
        advanced.at(0, 1) = 0.75;
        advanced.at(0, 2) = 0.25;
        ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
        sent();
        EXPECT_EQ(advanced.at(5, 1) == 0.75 && advanced.at(5, 2) == 0.25, firmware != 0x0101) << firmware;
        EXPECT_EQ(sim::advancedItem(inst, 5, 1) == 0.75, firmware != 0x0101) << firmware;
    }
}

TEST_F(CalibrationTest, ConductivityCellConstantGoesToTheFieldBlockToo)
{
    for (const int model : {6, 10}) {
        env.bus.remove(kAddress);
        sim::ModelInstrument& inst = add(kAddress, model);
        sim::setAdvancedItem(inst, 1, 1, 7);
        sim::setAdvancedItem(inst, 1, 2, 1.25);
        initialize();
        // Item 1 of channel 1 follows item 2 when read.
        EXPECT_EQ(sensor.AdvancedCal(1, 1), 1.25);

        CSensor::CalArray advanced = sensor.AdvancedCalData();
        ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
        EXPECT_TRUE(writesAt(sent(), fieldAddr(inst) + 2 * (8 + 5)).isEmpty());

        advanced.at(1, 2) = 1.5;
        ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
        const QStringList frames = sent();
        const QString cell = writeWords(kAddress, fieldAddr(inst) + 2 * (8 + 5), floatWords(1.5));
        ASSERT_EQ(frames.size(), 3);
        EXPECT_EQ(frames[1], cell);
        EXPECT_TRUE(frames[2].startsWith(QStringLiteral("07 10 80 18")));
        // The block sent first kept item 1 as the instrument held it (which no page shows), not
        // the earlier cell constant the object shows there.
        EXPECT_EQ(sim::advancedItem(inst, 1, 1), 7);
        EXPECT_EQ(advanced.at(1, 1), 1.5);
        EXPECT_EQ(sensor.FieldCal(1, 5), 1.5);
        EXPECT_EQ(sim::fieldItem(inst, 1, 5), 1.5);
    }
}

// ---- Data loggers: gains and user units ------------------------------------------------------------------------

TEST_F(CalibrationTest, ALoggersChangedGainsAreWrittenAfterTheFieldBlock)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    initialize();
    ASSERT_EQ(sensor.ChannelRangeCode(3), 1);
    CSensor::CalArray field = sensor.FieldCalData();
    field.at(3, 3) = 8;   // 8 modulo 6
    field.at(4, 3) = -7;  // the remainder keeps the sign
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    const QStringList frames = sent();
    const int gainAt = static_cast<int>(frames.indexOf(write(kAddress, 0xFE01, {2})));
    ASSERT_GE(gainAt, 1);
    QStringList expected{write(kAddress, 0xFE01, {2}), write(kAddress, channelInfoAddr(inst) + 4 * 3 + 1, {2}),
                         write(kAddress, 0xFE02, {0xFFFF}),
                         write(kAddress, channelInfoAddr(inst) + 4 * 4 + 1, {0xFFFF})};
    expected << writesAt(frames, 0x801C);
    EXPECT_EQ(frames.mid(gainAt), expected);
    // Channel 2's item equals its range code: no gain write. The object keeps its range codes.
    EXPECT_TRUE(writesAt(frames, 0xFE00).isEmpty());
    EXPECT_EQ(sensor.ChannelRangeCode(3), 1);
}

// A block write sends only what the instrument does not hold: a block whose words equal those
// read or last written goes out neither with its date; an item written alone counts as held; a
// failed write counts as nothing held. The cell constant goes to the field block only when its
// float words change (0.55 as typed is the 0.5499999523 read). A data logger's changed gain is a
// calibration of its own: it is dated although the block stays as it was.
TEST_F(CalibrationTest, WhatTheInstrumentHoldsIsNotWrittenAgain)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    initialize();
    CSensor::CalArray field = sensor.FieldCalData();
    CSensor::CalArray advanced = sensor.AdvancedCalData();
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
    EXPECT_EQ(sent(), QStringList());

    field.at(1, 1) = 1.5;
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    QStringList frames = sent();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(writesAt(frames, 0x801C).size(), 1);
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    EXPECT_EQ(sent(), QStringList());

    sensor.SetFieldCal(1, 2, -3);
    ASSERT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), -3, 1, 2), stsOK);
    sent();
    field.at(1, 2) = -3;
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    EXPECT_EQ(sent(), QStringList());

    field.at(0, 1) = 4;
    failRegisters(kAddress, fieldAddr(inst), fieldAddr(inst));
    EXPECT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsCommFailure);
    sent();
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    frames = sent();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames[0].startsWith(writeWords(kAddress, fieldAddr(inst), std::vector<int>(32, 0)).left(20)));
    EXPECT_EQ(sim::fieldItem(inst, 0, 1), 4.0);

    env.bus.remove(kAddress);
    add(kAddress, 6);
    initialize();
    ASSERT_FLOAT_EQ(sensor.AdvancedCal(1, 2), 0.55f);
    advanced = sensor.AdvancedCalData();
    advanced.at(1, 2) = 0.55;
    ASSERT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), advanced), stsOK);
    EXPECT_EQ(sent(), QStringList());

    env.bus.remove(kAddress);
    sim::ModelInstrument& logger = add(kAddress, 5);
    ASSERT_EQ(sim::fieldItem(logger, 3, 3), 1.0);
    // Channel 3's gain 2, its field item 3 the 1 of an earlier range.
    logger.setReg(0xFE01, 2);
    logger.setReg(channelInfoAddr(logger) + 4 * 3 + 1, 2);
    initialize();
    ASSERT_EQ(sensor.ChannelRangeCode(3), 2);
    field = sensor.FieldCalData();
    ASSERT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), field), stsOK);
    frames = sent();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames.mid(0, 2),
              QStringList({write(kAddress, 0xFE01, {1}), write(kAddress, channelInfoAddr(logger) + 4 * 3 + 1, {1})}));
    EXPECT_EQ(writesAt(frames, 0x801C).size(), 1);
}

TEST_F(CalibrationTest, ALoggerInUserUnitsTakesFactorOffsetAndDecimalsFromTheFieldItems)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    for (const int c : {3, 9}) {
        sim::setFieldItem(inst, c, 5, 2.5);
        sim::setFieldItem(inst, c, 6, -1);
        sim::setFieldItem(inst, c, 7, 2.5);  // halves to even: 2
    }
    chooseUnit(7, QStringLiteral("User Defined"));
    chooseUnit(14, QStringLiteral("USER"));
    initialize();
    // The voltage type's rule names channels 2 to 4, the digital type's 7 to 11 (12 channels).
    EXPECT_EQ(sensor.ChannelUnitsSlope(3), 2.5);
    EXPECT_EQ(sensor.ChannelUnitsOffset(3), -1.0);
    EXPECT_EQ(sensor.ChannelUnitsDecPlaces(3), 2);
    EXPECT_EQ(sensor.ChannelUnitsDecPlaces(4), 3);  // its own items: scale 1, offset 0, 3 decimals
    EXPECT_EQ(sensor.ChannelUnitsSlope(9), 2.5);
    EXPECT_EQ(sensor.ChannelUnitsDecPlaces(9), 2);
    // The current loop's unit is not a user unit: its table values stay.
    EXPECT_FLOAT_EQ(sensor.ChannelUnitsSlope(5), 1.0f);
    EXPECT_EQ(sensor.ChannelUnitsDecPlaces(5), 1);
}

// ---- Single items ---------------------------------------------------------------------------------------------

TEST_F(CalibrationTest, SingleItemsAreWrittenAtTheirPlace)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    initialize();
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 3.5, 1, 2), stsOK);
    EXPECT_EQ(sensor.QueryAdvancedCalWriteItem(WritePermitForTests::For(sensor), 0.75, 0, 9), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, fieldAddr(inst) + 2 * (8 + 2), floatWords(3.5)),
                                   writeWords(kAddress, advancedAddr(inst) + 2 * 9, floatWords(0.75))}));
    EXPECT_EQ(sim::fieldItem(inst, 1, 2), 3.5);
    EXPECT_EQ(sim::advancedItem(inst, 0, 9), 0.75);

    // A channel at ChannelCount, the date item and items past the block cannot be written.
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 1, 2, 1), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryAdvancedCalWriteItem(WritePermitForTests::For(sensor), 1, 2, 1), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 1, 0, 0), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 1, 0, 8), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryAdvancedCalWriteItem(WritePermitForTests::For(sensor), 1, 0, 10), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(CalibrationTest, Model1SingleItems)
{
    sim::ModelInstrument& inst = add(kAddress, 1);
    initialize();
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 4.5, 1, 2), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, 0xF06C + 6, floatWords(4.5))}));
    EXPECT_EQ(sim::fieldItem(inst, 1, 2), 4.5);
    // Model 1's advanced items have no plain places; its field block holds items 1 and 2.
    EXPECT_EQ(sensor.QueryAdvancedCalWriteItem(WritePermitForTests::For(sensor), 1, 0, 1), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 1, 0, 3), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(CalibrationTest, NothingToWriteWithoutChannels)
{
    add(kAddress, 8);
    initialize();
    CSensor::CalArray none;
    EXPECT_EQ(sensor.QueryAdvancedCalWrite(WritePermitForTests::For(sensor), none), stsOK);
    EXPECT_EQ(sensor.QueryFieldCalWrite(WritePermitForTests::For(sensor), none), stsOK);
    EXPECT_EQ(sensor.QueryAdvancedCal(), stsOK);
    EXPECT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), 1, 0, 1), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(CalibrationTest, TheNextInstrumentKeepsNoneOfThePreviousCalibration)
{
    add(kAddress, 12, {.channels = sim::ChannelSet::Generic});
    initialize();
    ASSERT_TRUE(sensor.HasAdvancedCal(1, 9));
    ASSERT_NE(sensor.AdvancedCal(0, 4), 0.0);

    // A radio unit has no channels and no calibration; an instrument whose header is below its
    // model's minimum is not initialised, so its calibration is not read.
    sim::ModelInstrument& pelagix = add(9, 3);
    pelagix.setReg(0x8000 + 19, 103);
    add(8, 8);
    for (const int address : {8, 9}) {
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        EXPECT_FALSE(sensor.HasAdvancedCal(0, 1)) << address;
        EXPECT_FALSE(sensor.HasFieldCal(0, 1)) << address;
        EXPECT_EQ(sensor.AdvancedCal(0, 4), 0.0) << address;
        EXPECT_EQ(sensor.AdvancedCalFormatted(1, 9), sensor.FormatAdvancedCalValue(1, 9, 0)) << address;
        initialize();
    }
}

// ---- Formatted items and the offset in display units ------------------------------------------------------------

TEST_F(CalibrationTest, FormattedItemsAndTheOffsetInDisplayUnits)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    chooseUnit(12, QStringLiteral("ft H2O"), 3.28084f, 0, 2);
    chooseUnit(16, QStringLiteral("F"), 1.8f, 32, 1);
    add(kAddress, 12, {.channels = sim::ChannelSet::Generic});
    initialize();

    EXPECT_EQ(sensor.AdvancedCalFormatted(0, 1), QStringLiteral("1.00000000"));  // thermistor m
    EXPECT_EQ(sensor.FieldCalFormatted(1, 2), QStringLiteral("0.00"));
    EXPECT_EQ(sensor.FieldCalFormatted(1, 0), QStringLiteral("45853.38"));  // the date, 2 decimals

    EXPECT_EQ(sensor.ConvertOffsetToUnits(1, 0.5, 1), QStringLiteral("1.640"));
    EXPECT_EQ(sensor.ConvertOffsetToUnits(0.5, 0, 0), QStringLiteral("16.00"));
    EXPECT_EQ(sensor.ConvertOffsetToUnits(1, -1000, 0.5), QStringLiteral("-1800.00"));  // channel 0
    EXPECT_EQ(sensor.ConvertOffsetToUnits(1, 1000, 1.5), QStringLiteral("0.0"));       // channel 2

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(sensor.ConvertOffsetToUnits(1, 1000, 1), QStringLiteral("3280,840"));
    QLocale::setDefault(saved);
}

}  // namespace
