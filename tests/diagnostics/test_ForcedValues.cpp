// Forced values of the Debug Channel Math window: the force box's number, the counts written
// into a reading's record per channel family and stage, the inverse chain, and the warning
// colour. Instruments come from the simulator, read in full by the sensor.

#include "../sensor/MathFixture.h"

#include "diagnostics/ForcedValues.h"

#include <cmath>
#include <limits>

using namespace sensortest;
using namespace diagnostics;

TEST(ForceText, ReadsLikeANumberPrefix)
{
    struct Case {
        const char* text;
        double value;
    } const cases[] = {
        {"1,234", 1234},      {"1,234.5", 1234.5}, {"12.5", 12.5},  {"abc", 0},     {"", 0},
        {"12abc", 12},        {" - 1 2.5e2x", -1250}, {".5", 0.5},  {"-", 0},       {"1.2.3", 1.2},
        {"1e", 1},            {"+7", 7},           {"2E-1", 0.2},   {"1d2", 100},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseForceText(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_TRUE(std::isinf(ParseForceText(QStringLiteral("1e999"))));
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

class Forcing : public MathTest {
protected:
    // A record of the instrument's used channels with every channel word set to Fill.
    RegisterWords record(qint32 fill = 111)
    {
        return RegisterWords(static_cast<std::size_t>(sensor.RecordSize()), fill);
    }

    std::vector<ForceOutcome> force(RegisterWords& data, std::vector<ForceRequest> forces, StatusCode code = stsOK)
    {
        return ApplyForcedValues(sensor, code, data, forces);
    }
};

const std::vector<double> kRedoxCal = {2, 10, 5};  // A1 = 2, A2 = 10, A3 = 5

}  // namespace

TEST_F(Forcing, WordsPerFamilyAndStage)
{
    struct Case {
        const char* name;
        std::vector<Chan> channels;
        int position;
        const char* text;
        int stage;
        std::vector<qint32> words;  // the record's channel words afterwards (from word 2)
    };
    const Chan pressure{1, 100, 5};
    const Chan redox{5, 1000, 0, 0, kRedoxCal};
    const Chan conductivity{6, 1000, 0, 0, {1, 0}, {25, 0, 2, 0.5, 3}};
    const Case cases[] = {
        {"counts grouped", {pressure}, 0, "1,234", 0, {1234}},
        {"counts half to even", {pressure}, 0, "12.5", 0, {12}},
        {"letters are 0", {pressure}, 0, "level", 0, {0}},
        // Base units: slope x value - offset = 100 x 10 - 5.
        {"pressure base units", {pressure}, 0, "10", 1, {995}},
        // Beyond base units only the slope and offset step runs.
        {"pressure display units", {pressure}, 0, "10", 5, {995}},
        // 105 - A3 = 100; (100 - A2) / A1 = 45; 45 / 1000 x 1000 - 0 = 45.
        {"redox advanced units", {redox}, 0, "105", 3, {45}},
        {"redox advanced stage", {redox}, 0, "100", 2, {45}},
        {"redox base units", {redox}, 0, "45", 1, {45}},
        // Two words, low first: 70000 = 0x00011170.
        {"conductivity counts", {conductivity}, 0, "70000", 0, {0x1170, 1}},
        // 1000 / 1 = 1000 base units; x 1000 = 1000000 = 0x000F4240.
        {"conductivity advanced stage", {conductivity}, 0, "1", 2, {0x4240, 0xF}},
        // The pressure channel after a conductivity channel sits one word further.
        {"after conductivity", {conductivity, pressure}, 1, "7", 0, {111, 111, 7}},
        // A type without an inverse keeps the rounded value whatever the stage.
        {"other type", {{8, 1000}}, 0, "42.5", 4, {42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(5, c.channels);
        RegisterWords data = record();
        std::vector<ForceRequest> forces(c.channels.size());
        forces[std::size_t(c.position)] = {QString::fromLatin1(c.text), c.stage};
        const auto outcomes = force(data, forces);
        EXPECT_EQ(outcomes[std::size_t(c.position)], ForceOutcome::Forced);
        EXPECT_EQ(RegisterWords(data.begin() + 2, data.end()), RegisterWords(c.words.begin(), c.words.end()));
        env.bus.remove(kAddress);
    }
}

TEST_F(Forcing, ForcedCountsRunThroughTheWholeMath)
{
    // Pressure at 100 counts a psi, display in psi: the forced display value comes back out of
    // the decoder's stage rows.
    chooseUnit(1, "psi", 1, 0, 3);
    configure(5, {{1, 100, 0, 0, {1, 0}, {1, 0}}});
    RegisterWords data = record();
    force(data, {{QStringLiteral("12.34"), Stage::Units}});
    sensor.DecodeData(0, data);
    EXPECT_EQ(sensor.Results(0, 0), 1234);
    EXPECT_DOUBLE_EQ(sensor.Results(0, 5), 12.34);
}

TEST_F(Forcing, FailedReadAndEmptyBoxesLeaveTheRecord)
{
    configure(5, {{1, 100}, {5, 1000, 0, 0, kRedoxCal}});
    RegisterWords data = record();
    const RegisterWords before = data;
    force(data, {{QStringLiteral("5"), 0}, {QStringLiteral("6"), 0}}, stsCRCError);
    EXPECT_EQ(data, before);
    const auto outcomes = force(data, {{}, {}});
    EXPECT_EQ(data, before);
    EXPECT_EQ(outcomes, (std::vector<ForceOutcome>{ForceOutcome::NotForced, ForceOutcome::NotForced}));
}

TEST_F(Forcing, ZeroDivisorsGiveNoValue)
{
    // Redox with A1 = 0 at the advanced stage; conductivity of 0 at the advanced stage (1000 / 0);
    // a value beyond 32 bits; the record keeps the instrument's words.
    configure(5, {{5, 1000, 0, 0, {0, 10, 5}}, {6, 1000, 0, 0, {1, 0}, {25, 0, 2, 0.5, 3}}, {1, 100}});
    RegisterWords data = record();
    const RegisterWords before = data;
    const auto outcomes =
        force(data, {{QStringLiteral("100"), 2}, {QStringLiteral("0"), 2}, {QStringLiteral("1e12"), 1}});
    EXPECT_EQ(outcomes, (std::vector<ForceOutcome>(3, ForceOutcome::NoValue)));
    EXPECT_EQ(data, before);
}

TEST_F(Forcing, ThermistorSearchFindsTheCrossing)
{
    chooseUnit(16, "degC", 1, 0, 2);
    configure(5, {{16, 218, 0, 0, kExactThermistor, {1, 0}}});
    auto display = [&](qint32 c) { return sensor.ConvertCounts(c, 25.0, 0); };
    for (const double target : {5.0, 20.0, 28.2, 60.0}) {
        const auto c = ResultsInverse(sensor, 0, target, 25.0, Stage::Units);
        ASSERT_TRUE(c) << target;
        // The display value falls as the counts rise: the target lies within one count.
        EXPECT_GE(display(*c - 1), target) << target;
        EXPECT_LE(display(*c + 1), target) << target;
    }
    EXPECT_EQ(ResultsInverse(sensor, 0, 1e6, 25.0, Stage::Field), 0);
    EXPECT_EQ(ResultsInverse(sensor, 0, -1000, 25.0, Stage::AdvUnits), 32000);
    // Base units (the resistance) rise with the counts: also found within one count.
    const auto ohms = ResultsInverse(sensor, 0, 10000, 25.0, Stage::BaseUnits);
    ASSERT_TRUE(ohms);
    EXPECT_NEAR(*ohms, 2180, 1);
}

TEST_F(Forcing, TemperatureAtPositionZeroIsTheRecordTemperature)
{
    // pH in pH units: its inverse uses the record temperature, which a forced temperature at
    // position 0 replaces.
    chooseUnit(16, "degC", 1, 0, 2);
    chooseUnit(3, "pH", 1, 0, 2);
    const std::vector<double> electrode = {1, 0, 0, 0, 0, 0, -59, -0.25};
    configure(5, {{16, 218, 0, 0, kExactThermistor, {1, 0}}, {3, 1000, 0, 0, electrode, {0.5, 10, 0, 0, 25}}});
    RegisterWords data = record(2180);
    force(data, {{QStringLiteral("30"), Stage::Units}, {QStringLiteral("7"), Stage::Units}});
    const auto expected = ResultsInverse(sensor, 1, 7, 30.0, Stage::Units);
    ASSERT_TRUE(expected);
    EXPECT_EQ(data[3], *expected);
    // And that counts value turns back into pH 7 at 30 degrees, within one count.
    EXPECT_NEAR(sensor.ConvertCounts(data[3], 30.0, 1), 7.0,
                std::fabs(sensor.ConvertCounts(data[3] + 1, 30.0, 1) - sensor.ConvertCounts(data[3], 30.0, 1)));
}

TEST_F(Forcing, IonElectrodeInOtherUnitsTakesTheAdvancedStage)
{
    chooseUnit(4, "mg/L", 1, 0, 2);
    configure(5, {{4, 1000, 0, 0, {2, 10}, {1, 0}}});
    // (30 - A2) / A1 = 10 millivolts; 10 / 1000 x 1000 = 10 counts, at every stage from 3 on.
    for (const int stage : {3, 4, 5})
        EXPECT_EQ(ResultsInverse(sensor, 0, 30, 25, stage), 10) << stage;
    EXPECT_EQ(ResultsInverse(sensor, 0, 30, 25, Stage::AdvCal), 10);
    EXPECT_EQ(ResultsInverse(sensor, 0, 10, 25, Stage::BaseUnits), 10);
    EXPECT_EQ(ResultsInverse(sensor, 0, 17.5, 25, Stage::Counts), 18);
}

TEST_F(Forcing, WarningColourByTypeStageAndLayout)
{
    configure(5, {{1, 100}, {16, 218}, {5, 1000}, {13, 1000}, {3, 1000}});
    struct Case {
        int position, stage;
        bool warn;
    } const cases[] = {
        {0, 1, false}, {0, 2, true},  {1, 5, false},  // new layout: the thermistor search undoes every stage
        {2, 2, false}, {2, 3, true},  {3, 3, true},  {3, 2, false}, {4, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForceWarning(sensor, c.position, c.stage), c.warn) << c.position << " " << c.stage;

    env.bus.remove(kAddress);
    configure(1, {{1, 3277}, {2, 1000}});  // the old layout
    EXPECT_TRUE(ForceWarning(sensor, 1, 3));
    EXPECT_FALSE(ForceWarning(sensor, 1, 2));
}
