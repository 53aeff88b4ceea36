// Single-value conversion (ConvertCounts) with the rules by which it differs from the record math,
// and its inverse (ConvertUnitsToCounts): the closed forms, the thermistor search, the round trips
// where the steps are neutral, and the errors. Expected values are worked out by hand.

#include "MathFixture.h"

#include <functional>
#include <limits>

using namespace sensortest;

namespace {

struct ConvertCase {
    const char* name;
    int model;
    std::vector<Chan> channels;
    int channel;
    qint32 count;
    double temperature;
    Stages stages;  // of entry Channel afterwards; S5 is the result
    std::function<void()> setup = {};
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

const std::vector<double> kElectrode = {1, 0, 0, 0, 0, 0, -59, -0.25};

const ConvertCase kConvertCases[] = {
    // 1000 / 100 = 10 psi through every stage.
    {"Pressure", 5, {{1, 100}}, 0, 1000, 0, {1000, 10, 10, 10, 10, 10}},
    // Redox at 25 degrees adds 25 x A8 (the record math adds (25 - 25) x A8 = 0):
    // S3 = 25 x 0.5 + 250 + 10 = 272.5; S4 = 272.5 - 2.5 = 270.
    {"Redox_TemperatureWithout25", 5, {{5, 1000, 0, 0, {1, 0, 0, 0, 0, 0, 10, 0.5}, {0, -2.5}}}, 0, 250, 25,
     {250, 250, 250, 272.5, 270, 270}, [] { chooseUnit(5, "Eh", 1, 0, 1); }},
    // Nitrate converted like pH at 30 degrees: X = (30 - 25) x -0.25 + 10 = 8.75;
    // S3 = (100 - 8.75) / ((-59 x 0.5 + 10 - 8.75) / -59) = 190.57522123893804.
    {"Nitrate_LikePh", 5, {{15, 1000, 0, 0, kElectrode, {0.5, 10, 0, 0, 25}}}, 0, 100, 30,
     {100, 100, 100, 190.57522123893804, 190.57522123893804, 190.57522123893804}},
    // Conductivity from one count, its field cell constant F5 = 3 whatever the firmware, no F6, F7:
    // S1 = 1000000 / 1000 = 1000; S2 = 1; S3 = 3; S4 = 3 / ((2 / 100) x (30 - 25) + 1) =
    // 2.727272727272727; S5 = x 1000.
    {"Conductivity_FieldCellNoFieldLine", 5, {{6, 1000, 0, 0, {0, 1.25}, {25, 0, 2, 0.5, 3, 2, 0.5}}}, 0, 1000000, 30,
     {1000000, 1000, 1, 3, 2.727272727272727, 2727.272727272727}},
    // Voltage: the range divides stage 1: 1000 / 2^2 = 250; S2 = 250 x 2 + 1 = 501 = S3;
    // S4 = 501 x 1 + 0. (The record math gives S3 = (1000 x 2 + 1) / 4 = 500.25.)
    {"Voltage_RangeDividesStage1", 5, {{7, 1000, 0, 2, {2, 1}, {1, 0}}}, 0, 1000, 0, {1000, 250, 501, 501, 501, 501}},
    // Second pressure type without temperature terms: 1000 / 100 = 10.
    {"SecondPressure_NoTemperatureTerms", 5, {{12, 100, 0, 0, {0, 0.0078125, 1, 0, 0.5, -2}, {1, 0}}}, 0, 1000, 30,
     {1000, 10, 10, 10, 10, 10}},
    // Code 16 from the common start (no share of the full scale): 2180 / 218 x 1000 = 10000 ohm,
    // S3 = 1 / (2^-10 + 2^-12 L + 2^-23 L^3) - 273.15 with L = ln 10000.
    {"Thermistor16_CommonStart", 5, {{16, 218, 0, 0, kExactThermistor}}, 0, 2180, 0,
     {2180, 10000, 10000, 28.207227134144205, 28.207227134144205, 28.207227134144205}},
    // A resistance of 0 gives S3 = 0; S4 = 0 x 1 + 0.5.
    {"Thermistor_ZeroResistanceGivesZero", 5, {{2, 218, 0, 0, kExactThermistor, {1, 0.5}}}, 0, 0, 0,
     {0, 0, 0, 0, 0.5, 0.5}},
    // Model 12 converts code 2 by Steinhart-Hart too, and as ohms shows S1 on every model.
    {"Thermistor_Model12AsOhmsShowsStage1", 12, {{2, 218, 0, 0, kExactThermistor}}, 0, 2180, 0,
     {2180, 10000, 10000, 28.207227134144205, 28.207227134144205, 10000}, [] { gbThermistorAsOhms = true; }},
    // Model 1, channel 0 at P = 21.993896484375: S3 = (2^-7 P + 1) x 5 + 0.25 = 6.109136581420898.
    {"Model1_PressureCompensatedAtTheTemperature", 1,
     {{1, 3277, 0, 1, {0, 0.0078125, 1, 0, 0, 0, 0.25}, {1, 0}}, {2, 1000, 0, 0, {0.0009765625, 25, 0.5}, {1, 0}}}, 0,
     16385, 21.993896484375, {16385, 5, 5, 6.109136581420898, 6.109136581420898, 6.109136581420898}},
    // Model 1, channel 1: its own value, 22.5 - (2^-10 x 2.5^2 + 0.5) = 21.993896484375.
    {"Model1_TemperatureItself", 1,
     {{1, 3277, 0, 1, {0, 0.0078125, 1, 0, 0, 0, 0.25}, {1, 0}}, {2, 1000, 0, 0, {0.0009765625, 25, 0.5}, {1, 0}}}, 1,
     22500, 0, {22500, 22.5, 21.993896484375, 21.993896484375, 21.993896484375, 21.993896484375}},
};

class SingleValue : public MathTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(SingleValue, Golden)
{
    const ConvertCase& c = GetParam();
    if (c.setup)
        c.setup();
    configure(c.model, c.channels);
    EXPECT_TRUE(Same(sensor.ConvertCounts(c.count, c.temperature, c.channel), c.stages.s5));
    expectStages(c.channel, c.stages);
}

INSTANTIATE_TEST_SUITE_P(ByType, SingleValue, ::testing::ValuesIn(kConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ConvertCounts = MathTest;

TEST_F(ConvertCounts, TypesWithoutStepsReturnTheLastDisplayValue)
{
    // Pulse, oxygen, its temperature, digital, rain: the common start only; S4, S5 stay.
    configure(5, {{9, 1, 0, 0, {2, 1}, {}}, {10, 100, 0, 0, {}, {2, 0.5}}, {11, 100, 0, 0, {}, {1, 0}},
                  {14, 100, 0, 0, {1, 0}, {2, 1}}, {18, 1, 0, 0, {2, 0.5}, {}}});
    RegisterWords raw = rec({0x0042, 825, 2250, 1234, 125});
    sensor.DecodeData(1, raw);
    const std::vector<double> shown = {133, 17, 22.5, 25.68, 3};
    for (int ch = 0; ch < 5; ++ch)
        EXPECT_TRUE(Same(sensor.ConvertCounts(7, 0, ch), shown[static_cast<std::size_t>(ch)])) << ch;
    // Pulse: S1 = 7 / 1 x 1000 = 7000, S2 = S3 = 7000 x 2 + 1 = 14001.
    expectStages(0, {7, 7000, 14001, 14001, 133, 133});
}

TEST_F(ConvertCounts, TheEntryIsTheChannelNumber)
{
    // Only channel 1 is enabled: records fill entry 0 with it, a single value entry 1.
    configure(5, {{1, 100}, {1, 200}}, -1, 0x2);
    RegisterWords raw = rec({1000});
    sensor.DecodeData(1, raw);
    ASSERT_EQ(sensor.Results(0, 5), 5);  // 1000 / 200
    EXPECT_EQ(sensor.ConvertCounts(3000, 0, 1), 15);
    EXPECT_EQ(sensor.Results(0, 5), 5);
    EXPECT_EQ(sensor.Results(1, 0), 3000);
    EXPECT_EQ(sensor.Results(1, 5), 15);
    // A channel without an entry converts nothing.
    EXPECT_EQ(sensor.ConvertCounts(3000, 0, 33), 0);
}

// ---- The inverse -----------------------------------------------------------------------------------------

using UnitsToCounts = MathTest;

TEST_F(UnitsToCounts, PressureRoundTrips)
{
    configure(5, {{1, 100}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 10), 1000);  // (10 - 0) / 1, / 1, / 1, x 100
    EXPECT_EQ(sensor.ConvertCounts(1000, 0, 0), 10);
}

TEST_F(UnitsToCounts, EveryStepUndoneWithAnOffsetAndAUnit)
{
    // (-4 - 1) / 2.5 = -2; (-2 - 0.25) / 1.5 = -1.5; (-1.5 - 0) / 1; 200 x -1.5 - (-100) = -200.
    chooseUnit(1, "ft H2O", 2.5f, 1.0f, 3);
    configure(5, {{1, 200, -100, 0, {1, 0}, {1.5, 0.25}}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, -4), -200);
    EXPECT_EQ(sensor.ConvertCounts(-200, 0, 0), -4);
}

TEST_F(UnitsToCounts, AdvancedItemsAreUndoneThoughPressureSkipsThem)
{
    // The inverse divides by A1 = 2 (10 -> 5 -> 500 counts) where the forward pressure rule never
    // multiplies: 500 counts read 5. A round trip holds only with neutral steps.
    configure(5, {{1, 100, 0, 0, {2, 0}, {1, 0}}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 10), 500);
    EXPECT_EQ(sensor.ConvertCounts(500, 0, 0), 5);
}

TEST_F(UnitsToCounts, PhShownInPhIsTurnedIntoMillivolts)
{
    // At 30 degrees: X = 8.75; x = 8.75 + (-59 x 0.5 + 10 - 8.75) / -59 x 190.57522123893804 =
    // 8.75 + 0.47881355932203 x 190.57522123893804 = 100 mV; (100 - 0) / 1 / 1000 x 1000 = 100.
    chooseUnit(3, "pH", 1, 0, 2);
    configure(5, {{3, 1000, 0, 0, kElectrode, {0.5, 10, 0, 0, 25}}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 190.57522123893804, 30), 100);
    EXPECT_TRUE(Same(sensor.ConvertCounts(100, 30, 0), 190.57522123893804));
}

TEST_F(UnitsToCounts, PhShownInMillivoltsIsTakenAsMillivolts)
{
    // Unit "MV": 100 mV -> (100 - 0) / 1 / 1000 x 1000 = 100 counts, with no use for A7 (0 here).
    chooseUnit(3, "MV", 1, 0, 1);
    configure(5, {{3, 1000, 0, 0, {1, 0}, {0.5, 10, 0, 0, 25}}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 100, 30), 100);
}

TEST_F(UnitsToCounts, HalvesGoToTheEvenCount)
{
    configure(5, {{1, 1}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 2.5), 2);
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 3.5), 4);
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, -2.5), -2);
}

TEST_F(UnitsToCounts, ThermistorSearchBoundsAndNearestCount)
{
    configure(5, {{16, 218, 0, 0, kExactThermistor}});
    // Above every converted value: the search ends at 0; at or below every one: at 32000.
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 1000), 0);
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, -1000), 32000);
    // The value of 2180 counts (28.207227134144205 degrees) gives that count or the one above.
    const std::optional<qint32> exact = sensor.ConvertUnitsToCounts(0, 28.207227134144205);
    ASSERT_TRUE(exact.has_value());
    EXPECT_TRUE(*exact == 2180 || *exact == 2181) << *exact;
    // Any value: within one count of the count whose value lies nearest.
    for (const double value : {-20.0, 0.0, 12.5, 25.0, 40.0}) {
        const std::optional<qint32> found = sensor.ConvertUnitsToCounts(0, value);
        ASSERT_TRUE(found.has_value());
        qint32 nearest = 1;
        for (qint32 k = 1; k <= 32000; ++k)
            if (std::fabs(sensor.ConvertCounts(k, 0, 0) - value) < std::fabs(sensor.ConvertCounts(nearest, 0, 0) - value))
                nearest = k;
        EXPECT_LE(std::abs(*found - nearest), 1) << value;
    }
}

TEST_F(UnitsToCounts, NoCountForADivisionByZeroOrAValueBeyondTheCounts)
{
    chooseUnit(1, "none", 0, 0, 2);
    chooseUnit(3, "pH", 1, 0, 2);
    configure(5, {{1, 100}, {8, 100, 0, 0, {1, 0}, {0, 0}}, {13, 100, 0, 0, {0, 0}, {1, 0}},
                  {3, 1000, 0, 0, {1, 0}, {0.5, 10, 0, 0, 25}}, {18, 100}});
    EXPECT_EQ(sensor.ConvertUnitsToCounts(0, 10), std::nullopt);  // unit factor 0
    EXPECT_EQ(sensor.ConvertUnitsToCounts(1, 10), std::nullopt);  // F1 = 0
    EXPECT_EQ(sensor.ConvertUnitsToCounts(2, 10), std::nullopt);  // A1 = 0
    EXPECT_EQ(sensor.ConvertUnitsToCounts(3, 7), std::nullopt);   // a pH with A7 = 0
    EXPECT_EQ(sensor.ConvertUnitsToCounts(4, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(sensor.ConvertUnitsToCounts(4, 1e9), std::nullopt);  // 1e9 x 100 counts
    EXPECT_EQ(sensor.ConvertUnitsToCounts(4, 2e7), 2000000000);     // still 32 bits
    EXPECT_EQ(sensor.ConvertUnitsToCounts(33, 1), std::nullopt);
}

}  // namespace
