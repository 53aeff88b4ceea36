// The calibration items' labels, unit labels and decimals by channel type, element, model and
// firmware, and their formatting, as compact case tables over simulated instruments.

#include "ChannelFixture.h"

#include <QLocale>

using namespace sensortest;

namespace {

// Picks which of the sensor's five calibration queries a table row exercises. CalTexts::answer()
// turns each value into one call, so a new value needs a case there as well.
enum class What { AdvLabel, AdvDec, FieldLabel, FieldUnits, FieldDec };

// Describes the instrument a row needs and, through the defaulted comparison, tells the test loop
// when the next row needs a different one. A new field joins that comparison by itself, but
// configure() has to apply it too.
struct Config {
    int model;
    int firmware;
    int code;
    int element;
    bool operator==(const Config&) const = default;
};

// One expectation: the query, the item index and the text it must give on channel 0 of the
// configured instrument.
struct TextCase {
    Config config;
    What what;
    int index;
    const char* expected;  // UTF-8; decimals as digits
};

// Channel 0 of the instrument is of the given type and element.
constexpr Config P{5, -1, 1, 1};           // pressure
constexpr Config T2{5, -1, 2, 2};          // thermistor with an element
// Differs from T2 in the element alone, which is enough to change the advanced labels: item 3 is
// "Tb" here and "Thermistor" there.
constexpr Config T2Plain{5, -1, 2, 0};     // thermistor without an element
constexpr Config T2KP44{12, -1, 2, 0};     // the same on model 12
constexpr Config T2KP44Set{12, -1, 2, 3};  // model 12 with an element
constexpr Config T16{5, -1, 16, 2};
constexpr Config PH{5, -1, 3, 1};
constexpr Config ISE{5, -1, 4, 1};
constexpr Config ORP{5, -1, 5, 1};
// C3 and C4 sit on either side of the firmware limit at 4. Field item 5 is "CELL2" below it and
// blank from it on, where items 6 and 7 become "m" and "b".
constexpr Config C3{6, 3, 6, 1};  // conductivity, firmware 0.3
constexpr Config C4{6, 4, 6, 1};  // conductivity, firmware 0.4
// A firmware word of 0x8000 or more counts as a negative number: below 4.
constexpr Config CNeg{6, 0x8001, 6, 1};
constexpr Config V{5, -1, 7, 0};
constexpr Config MA{5, -1, 8, 0};
constexpr Config PULSE{5, -1, 9, 0};
constexpr Config DO{5, -1, 10, 0};
// Same type and element as P2, so the model alone accounts for advanced item 7 being "Linear a"
// here and blank there.
constexpr Config P2KP44{12, -1, 12, 1};
constexpr Config P2{5, -1, 12, 1};
constexpr Config DIG{5, -1, 14, 0};
constexpr Config NO3{5, -1, 15, 1};
constexpr Config UV{5, -1, 17, 0};
constexpr Config RAIN{5, -1, 18, 0};

// Neighbouring rows with the same config share one simulated instrument, so keep them together; a
// config that comes back later, as P does, is merely set up again. A blank label does not imply
// the default of 2 decimals: advanced item 4 of P has no label but 6 decimals.
const TextCase kCases[] = {
    // Item 0 is the date everywhere, also for types without a list.
    {P, What::AdvLabel, 0, "Cal Date"},
    {P, What::AdvDec, 0, "-1"},
    {DO, What::AdvLabel, 0, "Cal Date"},
    {DO, What::FieldLabel, 0, "Cal Date"},
    {PULSE, What::FieldDec, 0, "-1"},
    {V, What::FieldUnits, 0, ""},
    // Advanced labels and decimals.
    {P, What::AdvLabel, 1, "m2"},
    {P, What::AdvLabel, 4, ""},
    {P, What::AdvDec, 4, "6"},
    {P, What::AdvLabel, 7, "b0"},
    {P, What::AdvLabel, 8, ""},
    {P, What::AdvDec, 8, "2"},
    {T2, What::AdvLabel, 3, "Thermistor"},
    {T2, What::AdvLabel, 9, "max temp"},
    {T2, What::AdvDec, 4, "12"},
    {T2, What::AdvLabel, 10, ""},
    {T2, What::AdvDec, 10, "2"},
    {T2KP44Set, What::AdvLabel, 7, "KOhm"},
    {T2Plain, What::AdvLabel, 1, "Tm"},
    {T2Plain, What::AdvLabel, 3, "Tb"},
    {T2Plain, What::AdvLabel, 4, ""},
    {T2Plain, What::AdvDec, 7, "6"},
    {T2Plain, What::AdvDec, 8, "2"},
    {T2KP44, What::AdvLabel, 1, ""},
    {T2KP44, What::AdvLabel, 2, ""},
    {T2KP44, What::AdvDec, 2, "2"},
    {T2KP44, What::AdvDec, 7, "6"},
    {T16, What::AdvLabel, 10, ""},
    {T16, What::AdvDec, 10, "0"},
    {T16, What::AdvDec, 14, "0"},
    {T16, What::AdvDec, 15, "2"},
    {PH, What::AdvLabel, 6, ""},
    {PH, What::AdvLabel, 8, "H"},
    {ISE, What::AdvLabel, 6, "Element"},
    {ORP, What::AdvLabel, 7, "Offset"},
    {C3, What::AdvLabel, 1, ""},
    {C3, What::AdvLabel, 2, "CELL 1"},
    {C3, What::AdvDec, 1, "6"},
    {V, What::AdvDec, 2, "7"},
    {PULSE, What::AdvLabel, 1, ""},
    {PULSE, What::AdvDec, 1, "2"},
    {DO, What::AdvLabel, 1, ""},
    {DO, What::AdvDec, 3, "2"},
    {P2KP44, What::AdvLabel, 7, "Linear a"},
    {P2KP44, What::AdvLabel, 8, "Linear b"},
    {P2, What::AdvLabel, 7, ""},
    {P2, What::AdvDec, 10, "6"},
    {NO3, What::AdvLabel, 6, "Element"},
    {RAIN, What::AdvLabel, 1, ""},
    // Field labels, unit labels and decimals.
    {P, What::FieldLabel, 2, "b"},
    {P, What::FieldUnits, 2, "psi"},
    {P, What::FieldDec, 2, "2"},
    {T2, What::FieldUnits, 2, "°C"},
    {PH, What::FieldLabel, 5, "Cal Temp"},
    {PH, What::FieldUnits, 1, "mV/pH"},
    {PH, What::FieldLabel, 6, ""},
    {PH, What::FieldUnits, 6, ""},
    {PH, What::FieldDec, 6, "2"},
    {PH, What::FieldDec, 3, "4"},
    {PH, What::FieldDec, 7, "2"},
    {ISE, What::FieldUnits, 1, "mV/dec"},
    {ISE, What::FieldUnits, 3, "ppm"},
    {ORP, What::FieldLabel, 1, ""},
    {ORP, What::FieldLabel, 2, "Offset"},
    {ORP, What::FieldUnits, 3, ""},
    {ORP, What::FieldDec, 1, "1"},
    // Conductivity changes its labels with the firmware, not its decimals.
    {C3, What::FieldLabel, 5, "CELL2"},
    {C3, What::FieldLabel, 6, ""},
    {C3, What::FieldUnits, 3, "%/°C"},
    {C3, What::FieldUnits, 7, ""},
    {C3, What::FieldDec, 7, "4"},
    {C4, What::FieldLabel, 5, ""},
    {C4, What::FieldLabel, 6, "m"},
    {C4, What::FieldLabel, 7, "b"},
    {C4, What::FieldUnits, 7, "µS/cm"},
    {C4, What::FieldDec, 7, "4"},
    {CNeg, What::FieldLabel, 5, "CELL2"},
    {CNeg, What::FieldLabel, 7, ""},
    // The user-scale items follow the display unit text at the time of the call.
    {V, What::FieldLabel, 3, "Range"},
    {V, What::FieldUnits, 5, "mV/mV"},
    {V, What::FieldUnits, 6, "mV"},
    {V, What::FieldUnits, 7, ""},
    {V, What::FieldUnits, 8, "mV"},
    {V, What::FieldUnits, 9, "mV"},
    {V, What::FieldDec, 5, "8"},
    {MA, What::FieldLabel, 3, ""},
    {MA, What::FieldUnits, 2, "µA"},
    {MA, What::FieldUnits, 5, "µA/µA"},
    {DIG, What::FieldUnits, 2, "Unit"},
    {DIG, What::FieldUnits, 5, "Units/Unit"},
    {UV, What::FieldUnits, 5, "µV/µV"},
    {NO3, What::FieldLabel, 1, "d0"},
    {NO3, What::FieldLabel, 7, "Cal Temp"},
    {NO3, What::FieldDec, 7, "2"},
    {PULSE, What::FieldLabel, 1, ""},
    {PULSE, What::FieldDec, 1, "2"},
    {RAIN, What::FieldUnits, 1, ""},
    {DO, What::FieldUnits, 2, "ppm"},
    {DO, What::FieldDec, 2, "3"},
};

class CalTexts : public ChannelTest {
protected:
    // Replaces the instrument at kAddress with one whose channel 0 matches the config. The scan
    // comes last, so that the sensor object sees the finished channel and not the one of the
    // previous row.
    void configure(const Config& c)
    {
        env.bus.remove(kAddress);
        sim::ModelInstrument& inst = add(kAddress, c.model, {.firmware = c.firmware, .description = {}, .serial = 0});
        sim::SimChannel ch = sim::typicalChannel(c.model, c.code, 0);
        // The typical channel brings an element of its own; configs such as T2 and T2Plain depend
        // on this override.
        ch.element = c.element;
        sim::putChannel(inst, 0, ch);
        scan();
    }

    // Returns decimals as text too, so that one expected string serves all five queries; the date
    // item's -1 becomes "-1".
    QString answer(What what, int index)
    {
        switch (what) {
        case What::AdvLabel:
            return sensor.AdvancedCalLabel(0, index);
        case What::AdvDec:
            return QString::number(sensor.AdvancedCalDecPlaces(0, index));
        case What::FieldLabel:
            return sensor.FieldCalLabel(0, index);
        case What::FieldUnits:
            return sensor.FieldCalUnitsLabel(0, index);
        case What::FieldDec:
            return QString::number(sensor.FieldCalDecPlaces(0, index));
        }
        return {};
    }
};

TEST_F(CalTexts, LabelsUnitLabelsAndDecimals)
{
    // No row has model -1, so the first row always differs and sets up an instrument.
    Config current{-1, -1, -1, -1};
    for (const TextCase& c : kCases) {
        if (!(c.config == current)) {
            configure(c.config);
            current = c.config;
        }
        // A failed row does not stop the loop. Every row fails at this same line, so the message
        // has to identify it; "what" is the enum's position, from 0 for AdvLabel to 4 for
        // FieldDec. The expected text is decoded as UTF-8 for the degree and micro signs.
        EXPECT_EQ(answer(c.what, c.index), QString::fromUtf8(c.expected))
            << "model " << c.config.model << " code " << c.config.code << " element " << c.config.element
            << " firmware " << c.config.firmware << " what " << int(c.what) << " item " << c.index;
    }
}

TEST_F(CalTexts, AVoltageChannelWithoutAUnitText)
{
    configure(V);
    // Set after configure(), whose scan leaves "mV" as the unit text. Item 5 joins that text and
    // the fixed "/mV", so an empty text leaves the bare "/mV", while item 6 is the text alone.
    sensor.SetChannelUnitsText(0, QString());
    EXPECT_EQ(sensor.FieldCalUnitsLabel(0, 5), QStringLiteral("/mV"));
    EXPECT_EQ(sensor.FieldCalUnitsLabel(0, 6), QString());
    sensor.SetChannelUnitsText(0, QStringLiteral("gpm"));
    EXPECT_EQ(sensor.FieldCalUnitsLabel(0, 5), QStringLiteral("gpm/mV"));
}

TEST_F(CalTexts, ValuesAreFormattedWithTheItemsDecimalsWithoutGrouping)
{
    // A default-constructed QLocale copies the current default. That default is shared by the
    // whole process, so it is put back at the end for the tests that follow.
    const QLocale saved;
    configure(P);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Six decimals come from the item, and there is no comma after the 1 although this locale
    // groups thousands.
    EXPECT_EQ(sensor.FormatAdvancedCalValue(0, 1, 1234.5), QStringLiteral("1234.500000"));
    EXPECT_EQ(sensor.FormatFieldCalValue(0, 2, -0.5), QStringLiteral("-0.50"));
    // The date item reports -1 decimals in the table above, yet its value is formatted with two:
    // 45853.378 rounds to 45853.38.
    EXPECT_EQ(sensor.FormatFieldCalValue(0, 0, 45853.378), QStringLiteral("45853.38"));  // the date item
    EXPECT_EQ(sensor.FormatAdvancedCalValue(0, 9, 3), QStringLiteral("3.00"));           // no entry: 2
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The locale is looked up at each call: without a new scan the same value now has a decimal
    // comma, and still no grouping dot.
    EXPECT_EQ(sensor.FormatAdvancedCalValue(0, 1, 1234.5), QStringLiteral("1234,500000"));
    QLocale::setDefault(saved);
}

}  // namespace
