// Channel configuration: the channel tables of both layouts read from simulated instruments, the
// channel map and record size, the texts derived from them, and the writes of ranges, codes and
// channel texts as the simulator records them.

#include "WritePermitForTests.h"
#include "ChannelFixture.h"

#include "sensor/SensorTexts.h"

#include <algorithm>
#include <functional>

using namespace sensortest;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// ---- Channel map and record size ------------------------------------------------------------------

struct MapCase {
    const char* name;
    int model;
    std::function<void(sim::ModelInstrument&)> change;
    int channels;
    qint32 mask;
    std::vector<int> map;
    int recordSize;
};

void setMask(sim::ModelInstrument& inst, std::uint32_t mask)
{
    inst.setReg(0x8000 + 10, static_cast<std::uint16_t>(mask & 0xFFFF));
    inst.setReg(0x8000 + 11, static_cast<std::uint16_t>(mask >> 16));
}

const MapCase kMapCases[] = {
    // Bits 0, 1 and 3 with a conductivity channel at 3: its second word counts.
    {"ConductivityAmongTheEnabled", 5,
     [](sim::ModelInstrument& i) {
         setMask(i, 11);
         sim::setChannelType(i, 3, 6);
     },
     12, 11, {0, 1, 3}, 6},
    // A disabled conductivity channel adds nothing.
    {"ConductivityDisabled", 5, [](sim::ModelInstrument& i) { sim::setChannelType(i, 3, 6); }, 12, 7, {0, 1, 2}, 5},
    {"NothingEnabled", 5, [](sim::ModelInstrument& i) { setMask(i, 0); }, 12, 0, {}, 2},
    {"EveryChannelTwoConductivity", 5,
     [](sim::ModelInstrument& i) {
         setMask(i, 0xFFFFFFFF);
         sim::setChannelType(i, 0, 6);
         sim::setChannelType(i, 11, 6);
     },
     12, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 16},
    // Bits beyond the channel count enable nothing.
    {"BitsBeyondTheChannels", 12, [](sim::ModelInstrument& i) { setMask(i, 0xFFFC); }, 2, 0xFFFC, {}, 2},
    // Model 6 takes every mask as 3; its second channel is conductivity.
    {"KC40MaskTakenAs3", 6, {}, 2, 3, {0, 1}, 5},
    {"MVQEThirtyTwoChannels", 11, [](sim::ModelInstrument& i) { setMask(i, 0x80000001); }, 32, qint32(0x80000001),
     {0, 31}, 4},
    // Old layout: every channel of the table, whatever a mask would say; no conductivity word.
    {"KP40", 1, {}, 2, 3, {0, 1}, 4},
    {"KP40ConductivityTable", 1, [](sim::ModelInstrument& i) { i.setReg(0xF003, 6); }, 2, 3, {0, 1}, 4},
    // A table whose first type is 0: no channels, mask 3, record of the time only.
    {"KP40EmptyTable", 1, [](sim::ModelInstrument& i) { i.setReg(0xF000, 0x0100); }, 0, 3, {}, 2},
    {"RadioBoxEmptyTable", 2, {}, 0, 3, {}, 2},
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class ChannelMap : public ChannelTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(ChannelMap, FromTheMaskAndTheTypes)
{
    const MapCase& c = GetParam();
    sim::ModelInstrument& inst = add(kAddress, c.model);
    if (c.change)
        c.change(inst);
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    EXPECT_EQ(sensor.ChannelCount(), c.channels);
    EXPECT_EQ(sensor.ChannelsUsedMask(), c.mask);
    ASSERT_EQ(sensor.ChannelsUsedCount(), static_cast<int>(c.map.size()));
    for (std::size_t k = 0; k < c.map.size(); ++k)
        EXPECT_EQ(sensor.ChannelMap(static_cast<int>(k)), c.map[k]) << k;
    for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_EQ(sensor.ChannelEnabled(ch), std::find(c.map.begin(), c.map.end(), ch) != c.map.end()) << ch;
    EXPECT_EQ(sensor.RecordSize(), c.recordSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelMap, ::testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, AnEmptyOldTableReadsNoRangeCodes)
{
    sim::ModelInstrument& inst = add(kAddress, 1);
    inst.setReg(0xF000, 0);
    ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
    sent();
    EXPECT_EQ(sensor.QueryChannelInfoBlock(), stsOK);
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xF000, 96)}));
}

// ---- Reading and decoding ------------------------------------------------------------------------

TEST_F(ChannelTest, DataLoggerChannels)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    sim::SimChannel level = sim::typicalChannel(5, 1, 1);
    level.offset = -5;
    level.slope = 40000;  // above 32767: the slope is unsigned
    sim::putChannel(inst, 1, level);
    inst.setReg(0xFE01, 2);  // channel 3's gain differs from its table entry
    scan();

    EXPECT_EQ(sensor.ChannelCode(0), 16);
    EXPECT_EQ(sensor.ChannelElementCode(0), 2);
    EXPECT_EQ(sensor.ChannelRangeCode(0), 2);
    EXPECT_EQ(sensor.ChannelRangeText(0), QStringLiteral("Thermistor"));
    EXPECT_EQ(sensor.ChannelSlope(0), 218);
    EXPECT_EQ(sensor.ChannelDescription(0), QStringLiteral("Temperature"));
    EXPECT_EQ(sensor.ChannelUnitsText(0), u8("°C"));
    EXPECT_EQ(sensor.ChannelUnitsDecPlaces(0), 2);

    EXPECT_EQ(sensor.ChannelSlope(1), 40000);
    EXPECT_EQ(sensor.ChannelOffset(1), -5);
    EXPECT_EQ(sensor.ChannelDescription(1), QStringLiteral("Level"));
    EXPECT_EQ(sensor.ChannelUnitsText(1), QStringLiteral("psi"));

    // Channels 2 to 4 take their ranges from the gain registers.
    EXPECT_EQ(sensor.ChannelRangeCode(2), 1);
    EXPECT_EQ(sensor.ChannelRangeCode(3), 2);
    EXPECT_EQ(sensor.ChannelRangeText(2), u8("±2.5 V"));
    EXPECT_EQ(sensor.ChannelUserUnits(2), QStringLiteral("ft"));
    EXPECT_EQ(sensor.ChannelUnitsText(2), QStringLiteral("mV"));
    EXPECT_EQ(sensor.ChannelUnitsText(4), u8("µV"));
    EXPECT_EQ(sensor.ChannelCode(11), 14);
    EXPECT_EQ(sensor.ChannelHeader(1), QStringLiteral("Level(psi)"));
}

TEST_F(ChannelTest, ALoggerTypeShownInUserUnitsShowsTheChannelsOwnUnit)
{
    add(kAddress, 7);
    chooseUnit(7, QStringLiteral("user defined"));  // any letter case
    chooseUnit(14, QStringLiteral("Units"));
    scan();
    EXPECT_EQ(sensor.ChannelUnitsText(2), QStringLiteral("ft"));
    EXPECT_EQ(sensor.ChannelUnitsText(3), QStringLiteral("ft"));
    EXPECT_EQ(sensor.ChannelUnitsText(7), QStringLiteral("Units"));
    EXPECT_EQ(sensor.ChannelUserUnits(7), QStringLiteral("cfs"));
}

TEST_F(ChannelTest, OldLayoutChannels)
{
    add(kAddress, 1, {.channels = sim::ChannelSet::Generic});
    scan();
    EXPECT_EQ(sensor.ChannelCount(), 2);
    EXPECT_EQ(sensor.ChannelCode(0), 1);
    EXPECT_EQ(sensor.ChannelSlope(0), 3277);
    EXPECT_EQ(sensor.ChannelRangeCode(0), 1);
    EXPECT_EQ(sensor.ChannelRangeText(0), QStringLiteral("15 PSI"));
    // Old-layout channels are described by their type.
    EXPECT_EQ(sensor.ChannelDescription(0), QStringLiteral("Pressure"));
    EXPECT_EQ(sensor.ChannelDescription(1), QStringLiteral("Temperature"));
    EXPECT_EQ(sensor.ChannelUnitsText(1), u8("°C"));
    EXPECT_FALSE(sensor.HasChannelComments());
}

// A description area read in part is no text of the instrument's: the scan goes on, and every
// description is shown as not read (before: the channels of the chunks that came kept their texts,
// the others showed blank, as if read so).
TEST_F(ChannelTest, ADescriptionAreaReadInPartIsShownAsNotRead)
{
    sim::ModelInstrument& inst = add(kAddress, 11);
    const int descAt = 0x8000 + headerWord(inst, 31);
    // The second chunk of the descriptions (channels 9 on) cannot be read.
    failRegisters(kAddress, descAt + 96, descAt + 96);
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    EXPECT_TRUE(sensor.PartNotRead(CSensor::ReadPart::ChannelDescriptions));
    EXPECT_EQ(sensor.ChannelDescription(0), QString());
    EXPECT_EQ(sensor.ChannelDescriptionShown(0), QStringLiteral("(not read)"));
    EXPECT_EQ(sensor.ChannelHeader(0), QStringLiteral("(not read)(") + sensor.ChannelUnitsText(0) + QLatin1Char(')'));
    EXPECT_EQ(sensor.PartsPassedOver(), QStringList{QStringLiteral("its channel descriptions")});

    // Read again on a clean line: every text as the instrument holds it.
    ASSERT_EQ(sensor.ReadParts({CSensor::ReadPart::ChannelDescriptions}), stsOK);
    EXPECT_EQ(sensor.ChannelDescription(0), QStringLiteral("Temperature"));
    EXPECT_EQ(sensor.ChannelDescription(9), QStringLiteral("Level"));
    EXPECT_TRUE(sensor.PartsPassedOver().isEmpty());
}

TEST_F(ChannelTest, AFailedGainReadStopsTheRead)
{
    add(kAddress, 5);
    failRegisters(kAddress, 0xFE01, 0xFE01);
    EXPECT_EQ(sensor.QueryScan(kAddress), stsCommFailure);
}

TEST_F(ChannelTest, AChannelCountBeyondTheReadingBufferIsRefused)
{
    sim::ModelInstrument& inst = add(kAddress, 11);
    inst.setReg(0x8000 + 9, 33);
    ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
    sent();
    EXPECT_EQ(sensor.QueryChannelInfoBlock(), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Thermistor range texts and units -------------------------------------------------------------------

struct ThermistorCase {
    int model;
    int code;
    int range;
    int slope;
    bool asOhms;
    const char* rangeText;  // UTF-8
    const char* unitsText;
};

TEST_F(ChannelTest, ThermistorRangeTextsAndUnits)
{
    const ThermistorCase cases[] = {
        // Range 1: the user thermistor's rating, the whole part of 32768 / slope.
        {12, 16, 1, 8192, false, "4K ohm", "°C"},
        {5, 2, 1, 3277, false, "9K ohm", "°C"},
        {5, 16, 1, 3277, true, "9K ohm", "Ohms"},
        // Model 12 keeps its temperature unit.
        {12, 16, 1, 8192, true, "4K ohm", "°C"},
        {12, 2, 2, 256, true, "-5 to 60 °C", "°C"},
        // Other ranges: the range table's text.
        {5, 16, 2, 218, true, "Thermistor", "Ohms"},
        // A slope of 0 gives no rating: the table's text stays.
        {5, 16, 1, 0, false, "Custom", "°C"},
        // Only thermistors.
        {5, 1, 1, 8192, true, "", "psi"},
    };
    for (const ThermistorCase& c : cases) {
        env.bus.remove(kAddress);
        sim::ModelInstrument& inst = add(kAddress, c.model);
        sim::SimChannel ch = sim::typicalChannel(c.model, c.code, 0);
        ch.range = c.range;
        ch.slope = c.slope;
        sim::putChannel(inst, 0, ch);
        gbThermistorAsOhms = c.asOhms;
        scan();
        EXPECT_EQ(sensor.ChannelRangeText(0), u8(c.rangeText)) << c.model << " " << c.code << " " << c.slope;
        EXPECT_EQ(sensor.ChannelUnitsText(0), u8(c.unitsText)) << c.model << " " << c.code << " " << c.asOhms;
    }
}

// Display units chosen after a read reach the object without a new read, as that read would have
// taken them: a type's unit, thermistors as a resistance, the loggers' user units and their
// factors from the field calibration, on both layouts.
TEST_F(ChannelTest, NewDisplayUnitsAreTakenAsANewReadWouldTakeThem)
{
    struct Units {
        QString name;
        float slope, offset;
        qint16 decimals;
    };
    const auto unitsOf = [](const CSensor& s) {
        std::vector<Units> out;
        for (int c = 0; c < s.ChannelCount(); ++c)
            out.push_back({s.ChannelUnitsText(c), float(s.ChannelUnitsSlope(c)), float(s.ChannelUnitsOffset(c)),
                           s.ChannelUnitsDecPlaces(c)});
        return out;
    };
    const auto same = [](const std::vector<Units>& a, const std::vector<Units>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Units& x, const Units& y) {
                   return x.name == y.name && x.slope == y.slope && x.offset == y.offset && x.decimals == y.decimals;
               });
    };
    const auto choose = [](bool other) {
        chooseUnit(1, other ? QStringLiteral("kPa") : QStringLiteral("psi"), other ? 6.894757f : 1, 0, other ? 2 : 3);
        chooseUnit(2, other ? u8("°F") : u8("°C"), other ? 1.8f : 1, other ? 32 : 0, 2);
        chooseUnit(16, other ? u8("°F") : u8("°C"), other ? 1.8f : 1, other ? 32 : 0, 2);
        chooseUnit(7, other ? QStringLiteral("User Defined") : QStringLiteral("mV"), 1, 0, other ? 3 : 1);
        chooseUnit(14, other ? QStringLiteral("Units") : QStringLiteral("mV"), 1, 0, 1);
        gbThermistorAsOhms = other;
    };
    for (const int model : {5, 7, 6, 12, 1, 3}) {
        SCOPED_TRACE(model);
        env.bus.remove(kAddress);
        add(kAddress, model);
        choose(false);
        initialize();
        const std::vector<Units> before = unitsOf(sensor);
        for (const bool other : {true, false}) {
            choose(other);
            sensor.ApplyDisplayUnits();
            CSensor read;
            ASSERT_EQ(read.QueryInitialize(kAddress), stsOK);
            sent();
            EXPECT_TRUE(same(unitsOf(sensor), unitsOf(read))) << other;
            EXPECT_EQ(same(unitsOf(sensor), before), !other);
        }
    }
}

// ---- Names, element texts, headings -------------------------------------------------------------------

TEST_F(ChannelTest, IonSelectiveChannelsAreNamedByTheirKind)
{
    sim::ModelInstrument& inst = add(kAddress, 11);
    sim::setChannelType(inst, 2, 4);
    scan();
    // The kind is an advanced item: not known before the calibration is read.
    EXPECT_EQ(sensor.ChannelTypeName(2), QStringLiteral("ISE"));
    initialize();
    const std::pair<double, const char*> kinds[] = {{1, "ISE - Chloride"}, {0, "ISE - Other"}, {2, "ISE - Bromide"},
                                                    {1.5, "ISE - Bromide"}, {7, "ISE - "},       {-1, "ISE - "}};
    for (const auto& [kind, name] : kinds) {
        sensor.SetAdvancedCal(2, 6, kind);
        EXPECT_EQ(sensor.ChannelTypeName(2), QString::fromLatin1(name)) << kind;
    }
    EXPECT_EQ(sensor.ChannelTypeName(1), QStringLiteral("Pressure"));
    EXPECT_EQ(sensor.ChannelTypeName(33), QString());
}

TEST_F(ChannelTest, ElementTextsNeedTheThermistorItems)
{
    sim::ModelInstrument& inst = add(kAddress, 11);
    sim::SimChannel user = sim::typicalChannel(11, 16, 2);
    user.element = 1;  // a user thermistor: its rating and span from advanced items 7 to 9
    sim::putChannel(inst, 2, user);
    scan();
    EXPECT_EQ(sensor.ChannelElementText(0), QString());
    initialize();
    EXPECT_EQ(sensor.ChannelElementText(0), u8("10K ohm thermistor, -10 to 50 °C"));
    EXPECT_EQ(sensor.ChannelElementText(2), u8("10K ohm thermistor, -10 to 50 °C"));
    EXPECT_EQ(sensor.ChannelElementText(1), u8("Piezoresistive pressure transducer"));

    // Model 1 has 8 advanced items: no element texts.
    env.bus.remove(kAddress);
    add(kAddress, 1);
    initialize();
    EXPECT_EQ(sensor.AdvancedCalItemCount(), 8);
    EXPECT_EQ(sensor.ChannelElementText(0), QString());
    EXPECT_EQ(sensor.ChannelElementText(1), QString());
}

TEST_F(ChannelTest, HeaderIsDescriptionAndUnitWithoutABlank)
{
    add(kAddress, 12);
    scan();
    sensor.SetChannelUnitsText(1, QStringLiteral("ft"));
    sensor.SetChannelUnitsText(40, QStringLiteral("ignored"));
    EXPECT_EQ(sensor.ChannelHeader(1), QStringLiteral("Pressure(ft)"));
    EXPECT_EQ(sensor.ChannelHeader(40), QStringLiteral("()"));
}

// ---- Comments ---------------------------------------------------------------------------------------------

TEST_F(ChannelTest, CommentsAreReadFromTheCommentArea)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    scan();
    ASSERT_TRUE(sensor.HasChannelComments());
    EXPECT_EQ(sensor.QueryChannelComments(), stsOK);
    EXPECT_EQ(sent(), readBytes(kAddress, 0x8000 + headerWord(inst, 33), 2 * headerWord(inst, 32)));
    EXPECT_EQ(sensor.ChannelComment(0), QStringLiteral("Checked on site, ch 1"));
    EXPECT_EQ(sensor.ChannelComment(1), QStringLiteral("Checked on site, ch 2"));

    // A failed read leaves every comment empty.
    failRegisters(kAddress, 0x8000 + headerWord(inst, 33), 0x8000 + headerWord(inst, 33));
    EXPECT_EQ(sensor.QueryChannelComments(), stsCommFailure);
    EXPECT_EQ(sensor.ChannelComment(0), QString());
}

TEST_F(ChannelTest, ACommentAreaOfFewerThanEightWordsAChannelIsNotUsed)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    inst.setReg(0x8000 + 32, 15);  // 7.5 words a channel
    scan();
    EXPECT_FALSE(sensor.HasChannelComments());
    EXPECT_EQ(sensor.QueryChannelComments(), stsOK);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(sensor.QueryChannelCommentWrite(WritePermitForTests::For(sensor), 0, QStringLiteral("x")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Range writes ------------------------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    int model;
    int firmware;  // -1: the profile's
    int channel;
    std::vector<int> channels;  // the triples, by channel; empty with status 8
    StatusCode status;
};

const RangeCase kRangeCases[] = {
    // Model 3 up to firmware 256 has six channels: channel 0 also sets channel 5, channel 1 sets
    // 1 to 4.
    {"Pelagix0", 3, 0x0100, 0, {0, 5}, stsOK},
    {"Pelagix1", 3, 0x0100, 1, {1, 2, 3, 4}, stsOK},
    // Later Pelagix firmware has four channels: nothing is written beyond them.
    {"PelagixFourChannels0", 3, 0x0105, 0, {0}, stsOK},
    {"PelagixFourChannels1", 3, 0x0105, 1, {1, 2, 3}, stsOK},
    {"Pelagix2", 3, 0x0100, 2, {}, stsUnrecognizedParameter},
    {"MVQEven", 4, -1, 0, {0, 2, 4, 6, 8, 10, 12, 14}, stsOK},
    {"MVQOdd", 4, -1, 1, {1, 3, 5, 7, 9, 11, 13, 15}, stsOK},
    {"MVQ2", 4, -1, 2, {}, stsUnrecognizedParameter},
    {"MVQE", 11, -1, 1, {1, 5, 9, 13, 17, 21, 25, 29}, stsOK},
    {"MVQE2", 11, -1, 2, {}, stsUnrecognizedParameter},
    {"KXR", 5, -1, 7, {7}, stsOK},
    {"KC40", 6, -1, 1, {1}, stsOK},
    {"ZKXR", 7, -1, 11, {11}, stsOK},
    {"KC44", 10, -1, 0, {0}, stsOK},
    {"KP44", 12, -1, 1, {1}, stsOK},
    {"KP44BeyondTheChannels", 12, -1, 2, {}, stsUnrecognizedParameter},
    {"KP44Negative", 12, -1, -1, {}, stsUnrecognizedParameter},
    {"KORO", 2, -1, 0, {}, stsUnrecognizedParameter},
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RangeWrite : public ChannelTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeWrite, TriplesByTheModelsRule)
{
    const RangeCase& c = GetParam();
    sim::ModelInstrument& inst = add(kAddress, c.model, {.firmware = c.firmware, .description = {}, .serial = 0});
    scan();
    EXPECT_EQ(sensor.QueryChannelRangeInfoWrite(WritePermitForTests::For(sensor), c.channel, 3, 986, -5), c.status);
    QStringList expected;
    for (const int ch : c.channels)
        expected << write(kAddress, channelInfoAddr(inst) + 4 * ch + 1, {3, 986, 0xFFFB});
    EXPECT_EQ(sent(), expected);
    // The object is not changed.
    if (!c.channels.empty()) {
        EXPECT_NE(sensor.ChannelSlope(c.channel), 986);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, RangeWrite, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, Model1WritesSlopeAndOffsetThenTheRangeCode)
{
    add(kAddress, 1);
    scan();
    EXPECT_EQ(sensor.QueryChannelRangeInfoWrite(WritePermitForTests::For(sensor), 1, 2, 100, 7), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF004, {100, 7}), write(kAddress, 0xF051, {2})}));

    // A failure of the first write leaves the range code unwritten.
    failRegisters(kAddress, 0xF001, 0xF002);
    EXPECT_EQ(sensor.QueryChannelRangeInfoWrite(WritePermitForTests::For(sensor), 0, 2, 100, 7), stsCommFailure);
    for (const QString& frame : sent())
        EXPECT_EQ(frame, write(kAddress, 0xF001, {100, 7}));
}

TEST_F(ChannelTest, ARangeWriteStopsAtItsFirstFailure)
{
    sim::ModelInstrument& inst = add(kAddress, 4);
    scan();
    const int second = channelInfoAddr(inst) + 4 * 2 + 1;
    failRegisters(kAddress, second, second);
    EXPECT_EQ(sensor.QueryChannelRangeInfoWrite(WritePermitForTests::For(sensor), 0, 3, 986, 0), stsCommFailure);
    const QStringList frames = sent();
    EXPECT_EQ(frames.first(), write(kAddress, channelInfoAddr(inst) + 1, {3, 986, 0}));
    EXPECT_FALSE(frames.contains(write(kAddress, channelInfoAddr(inst) + 4 * 4 + 1, {3, 986, 0})));
}

// ---- Code and text writes ---------------------------------------------------------------------------------

TEST_F(ChannelTest, CodeWriteSetsTheObjectAndTheCodeWord)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    scan();
    EXPECT_EQ(sensor.QueryChannelCodeWrite(WritePermitForTests::For(sensor), 1, 12, 3), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, channelInfoAddr(inst) + 4, {12 + 3 * 256})}));
    EXPECT_EQ(sensor.ChannelCode(1), 12);
    EXPECT_EQ(sensor.ChannelElementCode(1), 3);
    // The whole high byte is the element.
    EXPECT_EQ(sensor.QueryChannelCodeWrite(WritePermitForTests::For(sensor), 0, 16, 200), stsOK);
    EXPECT_EQ(inst.reg(channelInfoAddr(inst)), 16 + 200 * 256);
    sent();
    // A type or element beyond a byte, or a channel beyond the table, cannot be written.
    EXPECT_EQ(sensor.QueryChannelCodeWrite(WritePermitForTests::For(sensor), 0, 16, 256), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelCodeWrite(WritePermitForTests::For(sensor), 0, 300, 1), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelCodeWrite(WritePermitForTests::For(sensor), 2, 16, 1), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(sensor.ChannelCode(0), 16);
    EXPECT_EQ(sensor.ChannelElementCode(0), 200);
}

TEST_F(ChannelTest, DescriptionsAreCutOrPaddedToTheShareAndReadBackTrimmed)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    scan();
    const int descAt = 0x8000 + headerWord(inst, 31);  // 10 words a channel

    EXPECT_EQ(sensor.QueryChannelDescriptionWrite(WritePermitForTests::For(sensor), 1, QStringLiteral("Water level below the pier")), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, descAt + 10, textWords("Water level below th", 10))}));
    EXPECT_EQ(sensor.ChannelDescription(1), QStringLiteral("Water level below the pier"));
    EXPECT_EQ(sensor.QueryChannelDescriptionWrite(WritePermitForTests::For(sensor), 0, QStringLiteral(" pH")), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, descAt, textWords(" pH", 10))}));

    ASSERT_EQ(sensor.QueryChannelInfoBlock(), stsOK);
    EXPECT_EQ(sensor.ChannelDescription(0), QStringLiteral("pH"));
    EXPECT_EQ(sensor.ChannelDescription(1), QStringLiteral("Water level below th"));
}

TEST_F(ChannelTest, AFailedDescriptionWriteIsShown)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    scan();
    const int descAt = 0x8000 + headerWord(inst, 31);
    failRegisters(kAddress, descAt, descAt);
    EXPECT_EQ(sensor.QueryChannelDescriptionWrite(WritePermitForTests::For(sensor), 0, QStringLiteral("Level")), stsCommFailure);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String("Error writing Save Channel Desciption1 to sensor!")))
        << env.prompts.shown[0].title.toStdString();
}

TEST_F(ChannelTest, UserUnitsAreWrittenIntoTheLoggersShare)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    scan();
    EXPECT_EQ(sensor.QueryChannelUserUnitsWrite(WritePermitForTests::For(sensor), 2, QStringLiteral("gal/min")), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, 0x8000 + headerWord(inst, 35) + 8, textWords("gal/min", 4))}));
    EXPECT_EQ(sensor.ChannelUserUnits(2), QStringLiteral("gal/min"));
    EXPECT_EQ(sim::channelText(inst, 2, sim::ChannelText::UserUnits), QStringLiteral("gal/min"));

    // An instrument without a user-unit area has nowhere to keep them.
    env.bus.remove(kAddress);
    add(kAddress, 12);
    scan();
    EXPECT_EQ(sensor.QueryChannelUserUnitsWrite(WritePermitForTests::For(sensor), 0, QStringLiteral("ft")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(ChannelTest, CommentSharesRoundTheirStartAndLengthApart)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    inst.setReg(0x8000 + 32, 25);  // 12.5 words a channel
    scan();
    const int commentAt = 0x8000 + headerWord(inst, 33);
    // Channel 1 starts at 12.5 -> 12 and takes 25 bytes, rounded up to 13 words.
    EXPECT_EQ(sensor.QueryChannelCommentWrite(WritePermitForTests::For(sensor), 1, QStringLiteral("Bolted to the pier")), stsOK);
    EXPECT_EQ(sent(), QStringList({writeWords(kAddress, commentAt + 12, textWords("Bolted to the pier", 13))}));
    EXPECT_EQ(sensor.ChannelComment(1), QStringLiteral("Bolted to the pier"));
}

TEST_F(ChannelTest, TextAndCodeWritesTheOldLayoutCannotMake)
{
    add(kAddress, 1);
    scan();
    EXPECT_EQ(sensor.QueryChannelCodeWrite(WritePermitForTests::For(sensor), 0, 2, 0), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelDescriptionWrite(WritePermitForTests::For(sensor), 0, QStringLiteral("Level")), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelUserUnitsWrite(WritePermitForTests::For(sensor), 0, QStringLiteral("ft")), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelCommentWrite(WritePermitForTests::For(sensor), 0, QStringLiteral("note")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
    // Nothing of the object changes either.
    EXPECT_EQ(sensor.ChannelCode(0), 1);
    EXPECT_EQ(sensor.ChannelDescription(0), QStringLiteral("Pressure"));
    EXPECT_EQ(sensor.ChannelUserUnits(0), QString());
}

TEST_F(ChannelTest, TextWritesBeyondTheChannelsAreRefused)
{
    add(kAddress, 12);
    scan();
    EXPECT_EQ(sensor.QueryChannelDescriptionWrite(WritePermitForTests::For(sensor), 2, QStringLiteral("x")), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelCommentWrite(WritePermitForTests::For(sensor), 2, QStringLiteral("x")), stsUnrecognizedParameter);
    EXPECT_EQ(sensor.QueryChannelDescriptionWrite(WritePermitForTests::For(sensor), -1, QStringLiteral("x")), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

// A text read from an area that was never written holds characters that cannot be printed: the
// windows show what can be printed of it and say that it is unreadable, never boxes of junk.
TEST(SensorTexts, ATextThatCannotBePrintedIsShownAsUnreadable)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Level"), QStringLiteral("Level")},
        {QString(), QString()},
        {u8("Température €"), u8("Température €")},
        {QString::fromLatin1("\x01\x02\x00\x7F\x90\x1B\x08\x0C", 8), QStringLiteral("(unreadable)")},
        {QString::fromLatin1("  Temp\x01\x02", 8), QStringLiteral("Temp (unreadable)")},
        {QString::fromLatin1("Te\x00mp", 5), QStringLiteral("Temp (unreadable)")},
        {QStringLiteral("A\tB"), QStringLiteral("AB (unreadable)")},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text.toUtf8().toHex(' ').toStdString());
        EXPECT_EQ(SensorTexts::Readable(text), shown);
    }
}

}  // namespace
