// Forced values of the Debug Channel Math window: the force box's number, the words written into
// a reading's record, and the rule that makes forcing sound: forcing the value a stage row shows
// and decoding the forced record gives that value back, within the step of one raw count, for
// every channel type, stage and branch of the channel math. Instruments come from the simulator,
// read in full by the sensor.

#include "MathFixture.h"

#include "diagnostics/DebugMathGrid.h"
#include "diagnostics/ForcedValues.h"
#include "link/TypedNumber.h"

#include "Locales.h"
#include "ParamCodes.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace sensortest;
using namespace diagnostics;

// The force box reads as every number box does; a text that is no number forces nothing (never
// 0, never its leading part).
TEST(ForceText, ReadsAsEveryNumberBoxDoes)
{
    struct Case {
        QLocale locale;
        const char* text;
        std::optional<double> value;
    };
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);
    const std::optional<double> no;
    const Case cases[] = {
        {c, "1,234", 1234},        {c, "1,234.5678", 1234.5678}, {c, "12.5", 12.5}, {c, "abc", no},
        {c, "", no},               {c, "12abc", no},             {c, "-", no},      {c, "1.2.3", no},
        {c, "+7", 7},              {c, "2E-1", 0.2},             {de, "1.234,5678", 1234.5678},
        {de, "-0,5", -0.5},        {de, "12.5", 12.5},           {de, "0.203", 0.203},
        {fr, "1 234,5678", 1234.5678}, {fr, "12,5 psi", no},
    };
    for (const Case& k : cases) {
        testsupport::PinnedLocale pinned(k.locale);
        EXPECT_EQ(ParseForceText(QString::fromUtf8(k.text)), k.value)
            << testsupport::LocaleName(k.locale) << " " << k.text;
    }
}

TEST(ForceText, RoundsHalvesToEvenWithinThirtyTwoBits)
{
    EXPECT_EQ(RoundToCounts(12.5), 12);
    EXPECT_EQ(RoundToCounts(13.5), 14);
    EXPECT_EQ(RoundToCounts(-2.5), -2);
    EXPECT_EQ(RoundToCounts(2147483647.0), 2147483647);
    EXPECT_EQ(RoundToCounts(3e9), std::nullopt);
    EXPECT_EQ(RoundToCounts(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(RoundToCounts(std::numeric_limits<double>::infinity()), std::nullopt);
}

namespace {

// A temperature channel first (code 13, 16 counts a degree), as the compensated types need.
const Chan kTemperature = {13, 16, 0, 0, {1, 0}, {1, 0}};
const std::vector<double> kElectrode = {1, 0, 0, 0, 0, 0, -59, -0.25};
const std::vector<double> kRedoxItems = {1, 0, 0, 0, 0, 0, 10, 0.5};
// Reference 25 degrees, 2 %/degree, the cell constants and the field line of a conductivity cell.
const std::vector<double> kCellItems = {25, 0, 2, 0.5, 3, 2, 0.5};

class Forcing : public MathTest {
protected:
    std::vector<ForceOutcome> force(RegisterWords& data, std::vector<ForceRequest> forces, StatusCode code = stsOK)
    {
        return ApplyForcedValues(sensor, code, data, forces);
    }

    // Stage Stage of the used channel at Position when the record carries Counts for it.
    std::optional<double> stageAt(const RegisterWords& record, int position, qint64 counts, int stage)
    {
        RegisterWords r = record;
        const int p = sensor.RecordWord(position);
        if (sensor.ChannelCode(sensor.ChannelMap(position)) == ParamCode::Conductivity) {
            if (counts < std::numeric_limits<qint32>::min() || counts > std::numeric_limits<qint32>::max())
                return std::nullopt;
            Modbus::LongToRegisters(r, p, counts);
        } else {
            r[std::size_t(p)] = static_cast<qint32>(counts & 0xFFFF);
        }
        sensor.DecodeData(0, r);
        return sensor.Results(position, stage);
    }
};

struct RoundTrip {
    const char* name;
    int model;
    std::vector<Chan> channels;
    RegisterWords record;
    std::function<void()> setup = {};
    int firmware = -1;
    std::vector<int> positions = {};  // the positions forced; empty: every used channel
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

const RoundTrip kRoundTrips[] = {
    {"Pressure_FieldAndUnit", 5, {{1, 200, -100, 0, {1, 0}, {1.5, 0.25}}}, rec({0xFF38}),
     [] { sensortest::chooseUnit(1, "ft H2O", 2.5f, 1.0f, 3); }},
    {"Thermistor_SteinhartHart", 5, {{2, 218, 0, 0, kExactThermistor, {1.01, -0.2}}}, rec({2180})},
    {"Thermistor_Model12Linear", 12, {{2, 100, 0, 0, {1, 0}, {1, 0.1}}, {1, 100}}, rec({2250, 1000})},
    {"Thermistor2_ShareOfFullScale", 5, {{16, 218, 0, 0, kExactThermistor}}, rec({1437})},
    {"OldLayout_Model1PressureAndThermistor", 1,
     {{1, 3277, 0, 1, {0, 0.0078125, 1, 0, 0, 0, 0.25}, {1, 0}}, {2, 1000, 0, 0, {0.0009765625, 25, 0.5}, {1, 0}}},
     rec({16385, 22500})},
    {"DigitalTemperature", 5, {{13, 16, 0, 0, {2, -1}, {0.5, 1}}}, rec({360})},
    {"pH_CompensatedByTheFirstChannel", 5, {kTemperature, {3, 1000, 0, 0, kElectrode, {0.5, 10, 0, 0, 25}}},
     rec({480, 100}), {}, -1, {1}},
    {"pH_ShownInMillivolts", 5, {kTemperature, {3, 1000, 0, 0, kElectrode, {0.5, 10, 0, 0, 25}}}, rec({480, 100}),
     [] { sensortest::chooseUnit(3, "mv", 1, 0, 1); }, -1, {1}},
    {"ISE_PowerOfTen", 5, {kTemperature, {4, 1000, 0, 0, kElectrode, {1, 0, 0, 0, 25}}}, rec({400, 10}), {}, -1, {1}},
    {"Nitrate_QuadraticRoot", 5, {kTemperature, {15, 1000, 0, 0, {1, 0, 0, 0, 0, 0, 0, -0.25}, {3, -4, 1, 0, 0, 0, 25}}},
     rec({400, 1}), {}, -1, {1}},
    {"Redox", 5, {kTemperature, {5, 1000, 0, 0, kRedoxItems, {0, -2.5}}}, rec({480, 250}),
     [] { sensortest::chooseUnit(5, "Eh", 1, 0, 1); }, -1, {1}},
    {"Conductivity_Firmware4Linear_uS", 5, {kTemperature, {6, 1000, 0, 0, {0, 1.25}, kCellItems}, {1, 100}},
     rec({480, 0x4240, 0x000F, 1000}), [] { sensortest::chooseUnit(6, "uS/cm", 1000, 0, 1); }},
    {"Conductivity_Before4NonLinear_MgPerLitre", 5,
     {kTemperature, {6, 1000, 0, 0, {0, 1.25}, {25, 1, 2, 0.5, 3, 2, 0.5}}}, rec({400, 0x4240, 0x000F}),
     [] { sensortest::chooseUnit(6, "mg/l", 1000, 0, 0); }, 3, {1}},
    {"Conductivity_KC40_mS", 6, {kTemperature, {6, 1000, 0, 0, {0, 0.8}, kCellItems}}, rec({480, 0x86A0, 0x0001}),
     [] { sensortest::chooseUnit(6, "mS/cm", 1, 0, 3); }, -1, {1}},
    {"Voltage_Ranges", 5, {{7, 1000, 0, 2, {1, 0}, {2, 1}}, {17, 1000, 0, 1, {1, 0}, {1, 0}}}, rec({1000, 500})},
    {"Voltage_UserUnit", 5, {{7, 1000, 0, 2, {1, 0}, {2, 1, 0, 0, 0.5, 3}}}, rec({1000}),
     [] { sensortest::chooseUnit(7, "User Defined"); }},
    {"Current", 5, {{8, 1000, 0, 0, {1, 0}, {0.5, -2000}}}, rec({12000})},
    {"Pulse", 5, {{9, 1, 0, 0, {2, 1}, {}}}, rec({0x0042})},
    {"TippingBucket", 5, {{18, 1, 0, 0, {2, 0.5}, {}}}, rec({125})},
    {"DissolvedOxygen_AndItsTemperature", 5, {{10, 100, 0, 0, {}, {2, 0.5}}, {11, 100, 0, 0, {}, {1, 0}}},
     rec({825, 2250})},
    {"DissolvedOxygen_NegativeHundredths", 5, {{10, 100, 0, 0, {}, {2, 0.5}}}, rec({0xFF80})},
    {"Digital", 5, {{14, 100, 0, 0, {1, 0}, {2, 1}}}, rec({1234})},
    {"SecondPressure_TemperatureTerms", 5, {kTemperature, {12, 100, 0, 0, {0, 0.0078125, 1, 0, 0.5, -2}, {1, 0}}},
     rec({480, 1000}), {}, -1, {1}},
    {"SecondPressure_Model12Linearisation", 12,
     {kTemperature, {12, 100, 0, 0, {0, 0.0078125, 1, 0, 0.5, -2, 0.001, 1}, {1, 0}}}, rec({480, 1000}), {}, -1, {1}},
};

class ForcingRoundTrip : public Forcing, public ::testing::WithParamInterface<RoundTrip> {};

}  // namespace

TEST_P(ForcingRoundTrip, TheShownValueComesBack)
{
    const RoundTrip& c = GetParam();
    if (c.setup)
        c.setup();
    configure(c.model, c.channels, c.firmware);
    ASSERT_EQ(sensor.ChannelsUsedCount(), static_cast<int>(c.channels.size()));
    std::vector<int> positions = c.positions;
    if (positions.empty())
        for (int k = 0; k < sensor.ChannelsUsedCount(); ++k)
            positions.push_back(k);

    for (const QLocale& locale : testsupport::TypingLocales()) {
        testsupport::PinnedLocale pinned(locale);
        for (const int k : positions) {
            RegisterWords unforced = c.record;
            sensor.DecodeData(0, unforced);
            const QStringList shown = diagnostics::StageTexts(sensor, k);
            for (int stage = Stage::BaseUnits; stage <= Stage::Units; ++stage) {
                SCOPED_TRACE(testsupport::LocaleName(locale) + " position " + std::to_string(k) + " stage " +
                             std::to_string(stage) + " shown " + shown.at(stage).toStdString());
                RegisterWords data = c.record;
                std::vector<ForceRequest> forces(c.channels.size());
                // What the stage picker puts into the force box for the row.
                const QString typed = diagnostics::ForceText(shown.at(stage));
                forces[std::size_t(k)] = {typed, stage};
                ASSERT_EQ(force(data, forces)[std::size_t(k)], ForceOutcome::Forced);
                RegisterWords decoded = data;
                sensor.DecodeData(0, decoded);
                const qint64 counts = static_cast<qint64>(sensor.Results(k, 0));
                const double back = sensor.Results(k, stage);
                const std::optional<double> wanted = TypedNumber::Parse(typed);
                ASSERT_TRUE(wanted);
                // Within the step of one raw count: no neighbouring count comes nearer.
                double step = 0;
                for (const qint64 next : {counts - 1, counts + 1})
                    if (const std::optional<double> v = stageAt(c.record, k, next, stage); v && std::isfinite(*v))
                        step = std::max(step, std::fabs(*v - back));
                EXPECT_LE(std::fabs(back - *wanted), step / 2 + 1e-9 * std::max(1.0, std::fabs(*wanted)))
                    << "counts " << counts << " give " << back;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTypeStageAndBranch, ForcingRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST_F(Forcing, WorkedWordsOfTheStagesTheInverseOnceGotWrong)
{
    struct Case {
        const char* name;
        std::vector<Chan> channels;
        RegisterWords record;  // before forcing
        int position;
        const char* text;
        int stage;
        std::vector<qint32> words;  // the record's channel words afterwards (from word 2)
        std::function<void()> setup;
    };
    const auto uS = [] { sensortest::chooseUnit(6, "uS/cm", 1000, 0, 1); };
    const std::vector<Chan> cell = {kTemperature, {6, 1000, 0, 0, {0, 1.25}, kCellItems}};
    const Case cases[] = {
        // Conductivity, firmware 2.6, T = 480 / 16 = 30: 1000000 counts are 1000 ohm, S2 = 1,
        // S3 = 1 x A2 = 1.25 (not / F5), S4 = 1.25 / (0.02 x 5 + 1) x F6 + F7 = 2.7727272727272725
        // (the compensation undone by a product, not a quotient), S5 = S4 x 1000 in uS/cm.
        {"conductivity stage 3", cell, rec({480, 111, 111}), 1, "1.25", 3, {480, 0x4240, 0x000F}, uS},
        {"conductivity stage 4", cell, rec({480, 111, 111}), 1, "2.7727272727272725", 4, {480, 0x4240, 0x000F}, uS},
        {"conductivity stage 5", cell, rec({480, 111, 111}), 1, "2772.7272727272725", 5, {480, 0x4240, 0x000F}, uS},
        // Pressure: -4 ft H2O is (-4 - 1) / 2.5 = -2 at the field stage, (-2 - 0.25) / 1.5 = -1.5
        // psi, -1.5 x 200 - (-100) = -200 counts: the word 0xFF38.
        {"pressure display units", {{1, 200, -100, 0, {1, 0}, {1.5, 0.25}}}, rec({111}), 0, "-4", 5, {0xFF38},
         [] { sensortest::chooseUnit(1, "ft H2O", 2.5f, 1.0f, 3); }},
        // Counts are counts: grouped, halves to even (letters force nothing: see
        // FailedReadAndEmptyBoxesLeaveTheRecord); two words for conductivity, and the channel
        // after a conductivity channel one word further.
        {"counts grouped", {{1, 100, 5}}, rec({111}), 0, "1,234", 0, {1234}, {}},
        {"counts half to even", {{1, 100, 5}}, rec({111}), 0, "12.5", 0, {12}, {}},
        {"conductivity counts", {{6, 1000, 0, 0, {1, 0}, kCellItems}}, rec({111, 111}), 0, "70000", 0, {0x1170, 1}, {}},
        {"after conductivity", {{6, 1000, 0, 0, {1, 0}, kCellItems}, {1, 100, 5}}, rec({111, 111, 111}), 1, "7", 0,
         {111, 111, 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup)
            c.setup();
        configure(5, c.channels);
        RegisterWords data = c.record;
        std::vector<ForceRequest> forces(c.channels.size());
        forces[std::size_t(c.position)] = {QString::fromLatin1(c.text), c.stage};
        EXPECT_EQ(force(data, forces)[std::size_t(c.position)], ForceOutcome::Forced);
        EXPECT_EQ(RegisterWords(data.begin() + 2, data.end()), RegisterWords(c.words.begin(), c.words.end()));
        env.bus.remove(kAddress);
    }
}

TEST_F(Forcing, FailedReadAndEmptyBoxesLeaveTheRecord)
{
    configure(5, {{1, 100}, {5, 1000, 0, 0, kRedoxItems}});
    RegisterWords data(std::size_t(sensor.RecordSize()), 111);
    const RegisterWords before = data;
    force(data, {{QStringLiteral("5"), 0}, {QStringLiteral("6"), 0}}, stsCRCError);
    EXPECT_EQ(data, before);
    const auto outcomes = force(data, {{}, {}});
    EXPECT_EQ(data, before);
    EXPECT_EQ(outcomes, (std::vector<ForceOutcome>{ForceOutcome::NotForced, ForceOutcome::NotForced}));
    // A text that is no number forces nothing, at counts or at a stage: never 0.
    const auto typed = force(data, {{QStringLiteral("abc"), 0}, {QStringLiteral("12 mV"), Stage::Units}});
    EXPECT_EQ(data, before);
    EXPECT_EQ(typed, (std::vector<ForceOutcome>{ForceOutcome::NotNumber, ForceOutcome::NotNumber}));
}

TEST_F(Forcing, ValuesNoCountReachesAreForcedToTheNearestAndMarked)
{
    // Redox with A1 = 0: every count's advanced stage is A2 = 10, so 100 is out of reach. A
    // pressure of 1e12 psi lies beyond the largest count (32767 / 100 psi). Counts beyond 32 bits
    // force nothing.
    configure(5, {{5, 1000, 0, 0, {0, 10, 5}}, {1, 100}, {1, 100}});
    RegisterWords data(std::size_t(sensor.RecordSize()), 111);
    const auto outcomes =
        force(data, {{QStringLiteral("100"), Stage::AdvCal}, {QStringLiteral("1e12"), Stage::BaseUnits}, {QStringLiteral("1e12"), 0}});
    EXPECT_EQ(outcomes, (std::vector<ForceOutcome>{ForceOutcome::Nearest, ForceOutcome::Nearest, ForceOutcome::NoValue}));
    EXPECT_EQ(data[3], 32767);
    EXPECT_EQ(data[4], 111);
}

TEST_F(Forcing, SecondChannelsForcedTogetherWithTheFirst)
{
    // The KP40's pressure is compensated with its thermistor's stage 3: forcing both at their
    // stages still shows both values back.
    configure(1, {{1, 3277, 0, 1, {0, 0.0078125, 1, 0, 0, 0, 0.25}, {1, 0}}, {2, 1000, 0, 0, {0.0009765625, 25, 0.5}, {1, 0}}});
    RegisterWords data = rec({16385, 22500});
    force(data, {{QStringLiteral("7"), Stage::Units}, {QStringLiteral("12"), Stage::AdvUnits}});
    sensor.DecodeData(0, data);
    EXPECT_NEAR(sensor.Results(0, 5), 7, 0.002);
    EXPECT_NEAR(sensor.Results(1, 3), 12, 0.001);
}
