// What each stage is called, the formula that produced it, the one that undoes it and its unit,
// by channel type and layout, as the channel-math window shows them beside the numbers.

#include "MathFixture.h"

using namespace sensortest;

namespace {

using Six = std::array<const char*, 6>;

// Stages are numbered 0 to 5, and a Six holds the text of stage k at position k, so the order
// inside each array is part of what is tested.
class StageTexts : public MathTest {
protected:
    // Asks the four getters for the six stages of one channel. The comparisons are EXPECTs, so one
    // wrong text doesn't hide the others, and the stage number is printed because the line alone
    // wouldn't tell which pass of the loop failed. The literals are read as UTF-8, which the °, µ
    // and ¿ characters need.
    void expectTexts(int channel, const Six& description, const Six& formula, const Six& inverse, const Six& units)
    {
        for (int k = 0; k < 6; ++k) {
            const auto at = static_cast<std::size_t>(k);
            EXPECT_EQ(sensor.ResultsDescription(channel, k), QString::fromUtf8(description[at])) << "stage " << k;
            EXPECT_EQ(sensor.ResultsFormula(channel, k), QString::fromUtf8(formula[at])) << "stage " << k;
            EXPECT_EQ(sensor.ResultsInverseFormula(channel, k), QString::fromUtf8(inverse[at])) << "stage " << k;
            EXPECT_EQ(sensor.ResultsUnits(channel, k), QString::fromUtf8(units[at])) << "stage " << k;
        }
    }
};

// An empty text is an expectation too: the getter must return "" for that stage, not a general
// text.
const Six kNone = {"", "", "", "", "", ""};
// The general texts, shared by several types. The last entry holds factor 1.00 and offset 0.00, so
// these arrays fit only channels whose unit leaves the value as it is.
const Six kBaseFormula = {"Sensor", "(Counts + POffset) / PScale", "(BaseUnits * m) + b", " ' '", "(AdvUnits * m) + b",
                          "(FieldCal * 1.00) + 0.00"};
const Six kBaseInverse = {"", "BaseUnits * Pscale - POffset", "(AdvCal - b) / m", "", "(FieldCal - b) / m",
                          "(Units - 0.00) / 1.00"};

// Channels are addressed by their position in the configure list, not by type: channel 9 has type
// 17, channel 10 type 16 and channel 11 type 12. Inserting a type in the middle shifts the
// expectations after it.
TEST_F(StageTexts, NewLayoutTypes)
{
    chooseUnit(2, "°F", 1.8f, 32, 2);
    // chooseUnit goes by channel type, so this unit reaches channel 0. The factor 6.894757 is
    // shown as 6.89, and the negative offset keeps its sign behind the operator: "+ -1,234.50"
    // forwards and "- -1,234.50" backwards.
    chooseUnit(1, "kPa", 6.894757f, -1234.5f, 2);
    configure(5, {{1}, {2}, {3}, {5}, {6}, {7}, {8}, {9}, {13}, {17}, {16}, {12}});

    // Pressure, with a unit of factor 6.89 and offset -1,234.50 (two decimals, grouped).
    expectTexts(0, {"Counts", "Uncal Pressure", "temp Compensated", "Pressure", "Field Cal", "Display"},
                {"Sensor", "(Counts + POffset) / PScale", " ' '", " ' '", "(AdvUnits * m) + b",
                 "(FieldCal * 6.89) + -1,234.50"},
                {"", "BaseUnits * Pscale - POffset", " ' '", "", "(FieldCal - b) / m", "(Units - -1,234.50) / 6.89"},
                {"", "psi", "psi", "psi", "", ""});
    // Thermistor in degrees Fahrenheit.
    const Six thermistorDescription = {"Counts", "Resistance", "Resistance", "Temperature", "Field Cal", "Display"};
    // Stage 1 multiplies by 1000 and its inverse divides by 1000 again. Stage 3 subtracts 273.15
    // to get from kelvin to °C, and stage 5 goes on to °F: 25 °C gives 25 * 1.80 + 32.00 = 77.
    const Six thermistorFormula = {"Sensor", "(Counts + POffset) / PScale * 1000", "(BaseUnits * m) + b",
                                   "1/(A + B*ln(AdvCal) + C * ln(AdvCal)^3) - 273.15", "(AdvUnits * m) + b",
                                   "(FieldCal * 1.80) + 32.00"};
    const Six thermistorInverse = {"", "BaseUnits/1000 * Pscale - POffset", "(AdvCal - b) / m", "¿¿¿¿",
                                   "(FieldCal - b) / m", "(Units - 32.00) / 1.80"};
    expectTexts(1, thermistorDescription, thermistorFormula, thermistorInverse, {"", "ohms", "ohms", "°C", "°C", "°F"});
    // The second thermistor type keeps the first's texts; its unit here is the table's first.
    expectTexts(10, thermistorDescription,
                {"Sensor", "(Counts + POffset) / PScale * 1000", "(BaseUnits * m) + b",
                 "1/(A + B*ln(AdvCal) + C * ln(AdvCal)^3) - 273.15", "(AdvUnits * m) + b", "(FieldCal * 1.00) + 0.00"},
                {"", "BaseUnits/1000 * Pscale - POffset", "(AdvCal - b) / m", "¿¿¿¿", "(FieldCal - b) / m",
                 "(Units - 0.00) / 1.00"},
                {"", "ohms", "ohms", "°C", "°C", "°C"});
    // pH: no names; the inverse of stage 1 undoes the factor 1000.
    expectTexts(2, kNone, kBaseFormula,
                {"", "BaseUnits/1000 * Pscale - POffset", "(AdvCal - b) / m", "", "(FieldCal - b) / m",
                 "(Units - 0.00) / 1.00"},
                {"", "mv", "mv", "", "", "pH"});
    // Redox.
    expectTexts(3, kNone,
                {"Sensor", "(Counts + POffset) / PScale * 1000", "(BaseUnits * m) + b", "Eh=AdvancedCal + HT + Offset",
                 "Eh=AdvancedUnits + Offset", "(FieldCal * 1.00) + 0.00"},
                {"", "BaseUnits/1000 * Pscale - POffset", "(AdvCal - b) / m", "AdvancedUnits - HT - Offset",
                 "FieldCal - Offset", "(Units - 0.00) / 1.00"},
                kNone);
    // Conductivity in uS/cm.
    expectTexts(4, {"Counts", "Resistance", "Conductivity", "Conductance", "TCC", "Display"},
                {"Sensor", "(Counts + POffset) / PScale", "(1/BaseUnits) * 1000", "AdvCal * CELL2",
                 "TCC = AdvUnits / (1 + (TC/100) * (temp - ref))", "FieldCal * 1000"},
                {"", "BaseUnits * Pscale - POffset", "(1/AdvCal) * 1000", "AdvUnits / CELL2",
                 "FieldCal * (1 + (TC/100) * (temp - ref))", "Units / 1000"},
                {"", "ohms", "mS", "mS/cm", "mS/cm", "µS/cm"});
    // Voltage, microvolts, current: names only.
    expectTexts(5, {"Counts", "Ranged mV", "Adv Cal", "", "Field Cal", "Display"}, kBaseFormula, kBaseInverse, kNone);
    expectTexts(9, {"Counts", "Ranged µV", "Adv Cal", "", "Field Cal", "Display"}, kBaseFormula, kBaseInverse, kNone);
    // Channels 5, 9 and 6 differ only in the name of stage 1; formulas, inverses and the empty
    // units are the same for the three.
    expectTexts(6, {"Counts", "Base µA", "Adv Cal", "", "Field Cal", "Display"}, kBaseFormula, kBaseInverse, kNone);
    // Pulse: nothing but the general formulas.
    expectTexts(7, kNone, kBaseFormula, kBaseInverse, kNone);
    // 1-Wire temperature: the old layout's temperature names.
    expectTexts(8, {"Counts", "Uncal Temp", "Linearized Temp", "Temperature", "Field Cal", "Display"}, kBaseFormula,
                kBaseInverse, kNone);
    // Second pressure type: as pressure.
    EXPECT_EQ(sensor.ResultsDescription(11, 2), "temp Compensated");
    // The text " ' '" begins with a blank and isn't the same as an empty one; the comparison is
    // exact.
    EXPECT_EQ(sensor.ResultsFormula(11, 2), " ' '");
    EXPECT_EQ(sensor.ResultsUnits(11, 3), "psi");
}

// The formula of the last stage is chosen by the unit's text at the time of the call: the loop
// changes only that text and doesn't configure again.
TEST_F(StageTexts, ConductivityStage5FollowsTheUnitText)
{
    configure(5, {{6}});
    // Both spellings, with u and with µ and a small s, select the factor 1000. For mg/L with a
    // TDS_FCTR of 0.5, a FieldCal of 2 gives 2 * 0.5 * 1000 = 1000, and the inverse leads back:
    // 1000 / 0.5 / 1000 = 2. For mS/cm there is no factor; its formula has no leading blank,
    // unlike the pressure texts.
    const std::vector<std::tuple<const char*, const char*, const char*>> units = {
        {"uS/cm", "FieldCal * 1000", "Units / 1000"},
        {"µs/cm", "FieldCal * 1000", "Units / 1000"},
        {"mg/L", "TDS = FieldCal * TDS_FCTR * 1000", "TDS / TDS_FCTR / 1000"},
        {"mS/cm", "' '", ""},
    };
    for (const auto& [unit, formula, inverse] : units) {
        sensor.SetChannelUnitsText(0, QString::fromUtf8(unit));
        EXPECT_EQ(sensor.ResultsFormula(0, 5), QString::fromUtf8(formula)) << unit;
        EXPECT_EQ(sensor.ResultsInverseFormula(0, 5), QString::fromUtf8(inverse)) << unit;
        // The unit comes back as it was set, so "uS/cm" isn't respelled with µ.
        EXPECT_EQ(sensor.ResultsUnits(0, 5), QString::fromUtf8(unit));
    }
}

TEST_F(StageTexts, OldLayoutThermistor)
{
    // Channel 1 has type 2, as in the new layout's test, but here it gets other names, the general
    // formulas without the factor 1000, no inverse for stages 2 and 3, and no units.
    configure(1, {{1, 3277}, {2, 1000}});
    expectTexts(1, {"Counts", "Uncal Temp", "Linearized Temp", "Temperature", "Field Cal", "Display"}, kBaseFormula,
                {"", "BaseUnits * Pscale - POffset", "", "", "(FieldCal - b) / m", "(Units - 0.00) / 1.00"}, kNone);
}

TEST_F(StageTexts, OutsideTheStagesAndChannels)
{
    configure(5, {{1}});
    // Stage 5 is the last, so 6 is the first index past the end. Channel 0 is configured, so the
    // empty texts are due to the index alone.
    for (const int index : {6, -1}) {
        EXPECT_EQ(sensor.ResultsDescription(0, index), "");
        EXPECT_EQ(sensor.ResultsFormula(0, index), "");
        EXPECT_EQ(sensor.ResultsInverseFormula(0, index), "");
        EXPECT_EQ(sensor.ResultsUnits(0, index), "");
    }
    // Stages 1 and 0 have texts for a pressure channel, so here it is the channel number that
    // empties them. A bad channel gives an empty text and no exception, unlike the statistics
    // getters.
    EXPECT_EQ(sensor.ResultsFormula(33, 1), "");
    EXPECT_EQ(sensor.ResultsDescription(-1, 0), "");
}

}  // namespace
