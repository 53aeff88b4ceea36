// The status panels as a model: what each panel shows for each model and state, and which
// panels and controls are visible.

#include "sensorwindow/StatusPanels.h"

#include "link/Colors.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace StatusPanels;

namespace {

// The bar and auxiliary supply colours are compared as whole 32-bit values, so the expectations
// build them with the same Colors::RGB helper instead of spelling out a byte order.
constexpr std::uint32_t kRed = Colors::RGB(255, 0, 0);
constexpr std::uint32_t kYellow = Colors::RGB(255, 255, 0);
constexpr std::uint32_t kGreen = Colors::RGB(0, 255, 0);

// Builds the baseline that the tests below alter: an initialised instrument on battery at 67
// percent, holding two sessions. A case states just the fields it changes, so a new value here
// shifts the expected text of cases that never mention the field.
Input sensorInput(qint32 code)
{
    // This default is process-wide and is set again on every call, so a test that wants another
    // locale has to set it after calling sensorInput.
    QLocale::setDefault(QLocale::c());  // digit grouping with ","
    Input in;
    in.code = code;
    in.address = 7;
    in.initialized = true;
    in.description = QStringLiteral("Well 7");
    in.typeText = QStringLiteral("MVQ");
    in.serialNo = 12345;
    // The text and the number are separate inputs. The text reaches the panel unchanged, leading
    // space included, while the number decides between percent and volts for model 1.
    in.firmwareText = QStringLiteral(" 1. 5");
    in.firmwareVersion = 0x0105;
    in.status = 3;
    in.sessions = 2;
    in.batteryActive = true;
    in.batteryLevel = 67;
    // Chosen so that rounding shows: 3.44 becomes "3.4 V" with one decimal.
    in.batteryVoltage = 3.44;
    // Seven digits, so the grouping mark has to appear twice, as in "1,234,567".
    in.freeRecords = 1234567;
    return in;
}

}  // namespace

TEST(StatusPanels, SensorPanelRowsAndIdentity)
{
    const Status s = Compute(sensorInput(4));
    EXPECT_FALSE(s.none);
    EXPECT_EQ(s.description, QStringLiteral("Well 7"));
    EXPECT_EQ(s.type, QStringLiteral("MVQ"));
    // A one-digit address is padded with a space to two characters.
    EXPECT_EQ(s.address, QStringLiteral(" 7"));
    // The serial number is filled with zeros to ten digits: 12345 gains five of them.
    EXPECT_EQ(s.serial, QStringLiteral("0000012345"));
    EXPECT_EQ(s.firmware, QStringLiteral(" 1. 5"));
    EXPECT_TRUE(s.rangesBar);
    EXPECT_TRUE(s.showSensorPanel);
    EXPECT_FALSE(s.showRadioPanel);
    EXPECT_EQ(s.title, QStringLiteral("Additional Details"));
    // Sensor and radio are optional parts of the result, and this model must fill the first alone.
    // ASSERT leaves the test here on failure, because the lines below dereference s.sensor.
    ASSERT_TRUE(s.sensor && !s.radio);
    EXPECT_EQ(s.sensor->status, QStringLiteral("Active"));
    EXPECT_EQ(s.sensor->sessions, QStringLiteral("2"));
    EXPECT_EQ(s.sensor->powerSource, QStringLiteral("Battery"));
    EXPECT_EQ(s.sensor->freeRecords, QStringLiteral("1,234,567"));
    EXPECT_EQ(s.sensor->level, QStringLiteral("3.4 V"));
    // The bar width equals the battery level, 67, even though the label beside it shows volts.
    EXPECT_EQ(s.sensor->barWidth, 67);
    EXPECT_EQ(s.sensor->barColor, kGreen);
    EXPECT_FALSE(s.sensor->tempVisible);
    EXPECT_EQ(s.sensor->tempLabel, QString());
}

// Runs one altered baseline per row and checks the field that the alteration should move. Rows
// come in pairs around a limit where there is one, so moving the limit by one step fails a named
// case.
TEST(StatusPanels, TableOfModelsAndStates)
{
    // The change edits a fresh baseline before Compute runs, and the check sees the finished
    // Status. Checks that read s.sensor rely on the row's model code filling it; the row for code
    // 0 looks at none and nothing else.
    struct Case {
        const char* name;
        qint32 code;
        std::function<void(Input&)> change;
        std::function<void(const Status&)> check;
    };
    // The battery colour changes at 15 and 30: 14 is red, 15 and 29 are yellow, 30 is green. For
    // model 1 the level switches from percent to volts between firmware 0x00FF and 0x0100. Free
    // records have their own forms outside the positive range: 0 reads "none", and -1234 is
    // written without a grouping mark.
    const Case cases[] = {
        {"KP40 old firmware shows percent", 1, [](Input& in) { in.firmwareVersion = 0x00FF; },
         [](const Status& s) { EXPECT_EQ(s.sensor->level, QStringLiteral("67%")); }},
        {"KP40 new firmware shows volts", 1, [](Input& in) { in.firmwareVersion = 0x0100; },
         [](const Status& s) { EXPECT_EQ(s.sensor->level, QStringLiteral("3.4 V")); }},
        {"volts below one have no leading zero", 4, [](Input& in) { in.batteryVoltage = 0.46; },
         [](const Status& s) { EXPECT_EQ(s.sensor->level, QStringLiteral(".5 V")); }},
        {"KP40 title names channel 0", 1,
         [](Input& in) {
             // Both texts go into the title, joined by " Range: ". With the same fields left
             // unset, model 4 keeps the title "Additional Details".
             in.channel0TypeName = QStringLiteral("Pressure");
             in.channel0RangeText = QStringLiteral("0-10 m");
         },
         [](const Status& s) { EXPECT_EQ(s.title, QStringLiteral("Pressure Range: 0-10 m")); }},
        {"battery 14 red", 4, [](Input& in) { in.batteryLevel = 14; },
         [](const Status& s) { EXPECT_EQ(s.sensor->barColor, kRed); }},
        {"battery 15 yellow", 4, [](Input& in) { in.batteryLevel = 15; },
         [](const Status& s) { EXPECT_EQ(s.sensor->barColor, kYellow); }},
        {"battery 29 yellow", 4, [](Input& in) { in.batteryLevel = 29; },
         [](const Status& s) { EXPECT_EQ(s.sensor->barColor, kYellow); }},
        {"battery 30 green", 4, [](Input& in) { in.batteryLevel = 30; },
         [](const Status& s) { EXPECT_EQ(s.sensor->barColor, kGreen); }},
        {"no free records", 4, [](Input& in) { in.freeRecords = 0; },
         [](const Status& s) { EXPECT_EQ(s.sensor->freeRecords, QStringLiteral("none")); }},
        {"negative free records", 4, [](Input& in) { in.freeRecords = -1234; },
         [](const Status& s) { EXPECT_EQ(s.sensor->freeRecords, QStringLiteral("-1234")); }},
        {"auxiliary power", 4, [](Input& in) { in.batteryActive = false; },
         [](const Status& s) { EXPECT_EQ(s.sensor->powerSource, QStringLiteral("Auxiliary")); }},
        {"session states", 4, [](Input& in) { in.status = 1; },
         [](const Status& s) { EXPECT_EQ(s.sensor->status, QStringLiteral("Pending")); }},
        {"KC40 reference temperature, nLFn", 6, [](Input& in) { in.refTempItems = {21.7, 1, 0}; },
         [](const Status& s) {
             // The temperature loses its fraction rather than being rounded, so 21.7 shows as 21.
             // A second item of 1 selects the nLFn ending; the next row has 0 there and shows the
             // third item as a coefficient with two decimals, 1.5 as "1.50".
             EXPECT_EQ(s.sensor->tempLabel, QStringLiteral("Ref. Temp."));
             EXPECT_EQ(s.sensor->tempValue, QStringLiteral("21 \u00B0C / nLFn"));
             EXPECT_TRUE(s.sensor->tempVisible);
         }},
        {"KC44 reference temperature with its coefficient", 10, [](Input& in) { in.refTempItems = {25, 0, 1.5}; },
         [](const Status& s) { EXPECT_EQ(s.sensor->tempValue, QStringLiteral("25 \u00B0C / TC= 1.50")); }},
        {"control line asserted", 3,
         [](Input& in) {
             // Two flags work together: hasDigitalOut brings the row up, and digitalOut picks the
             // wording. The next case sets the first alone and expects " Not Asserted".
             in.hasDigitalOut = true;
             in.digitalOut = true;
         },
         [](const Status& s) {
             // The control line uses the same label and value fields as the reference temperature,
             // so one row of the panel serves both. Its value starts with a space.
             EXPECT_EQ(s.sensor->tempLabel, QStringLiteral("Control Line"));
             EXPECT_EQ(s.sensor->tempValue, QStringLiteral(" Asserted"));
         }},
        {"control line not asserted", 3, [](Input& in) { in.hasDigitalOut = true; },
         [](const Status& s) { EXPECT_EQ(s.sensor->tempValue, QStringLiteral(" Not Asserted")); }},
        {"not initialised", 4, [](Input& in) { in.initialized = false; },
         [](const Status& s) {
             // Without initialisation the session count, power source and level are blank although
             // the input still holds values for them. Free records are the exception and keep
             // their formatted number.
             EXPECT_EQ(s.sensor->status, QStringLiteral("Uninitialized"));
             EXPECT_EQ(s.sensor->powerSource, QString());
             EXPECT_EQ(s.sensor->sessions, QString());
             EXPECT_EQ(s.sensor->level, QString());
             EXPECT_EQ(s.sensor->freeRecords, QStringLiteral("1,234,567"));
             EXPECT_TRUE(s.sensor->barVanishes);
             EXPECT_FALSE(s.sensor->tempVisible);
         }},
        {"unknown model: labels filled, no panel", 13, [](Input&) {},
         [](const Status& s) {
             // A filled sensor part does not mean a visible panel: for code 13 the texts are
             // computed, yet both show flags stay false. Code that decides visibility has to read
             // the flags, not test whether the optional has a value.
             EXPECT_FALSE(s.showSensorPanel);
             EXPECT_FALSE(s.showRadioPanel);
             EXPECT_TRUE(s.sensor.has_value());
             EXPECT_EQ(s.serial, QStringLiteral("0000012345"));
         }},
        {"no instrument", 0, [](Input&) {}, [](const Status& s) { EXPECT_TRUE(s.none); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Input for every case keeps one row's change from leaking into the next.
        Input in = sensorInput(c.code);
        c.change(in);
        c.check(Compute(in));
    }
}

// Checks the radio panel's texts and colours for the three model codes that use it. Each row runs
// once per code, so a difference between these models would fail under a trace that names the
// code.
TEST(StatusPanels, RadioPanel)
{
    // Unlike the table above, the check receives the RadioPanel itself, so the loop must prove
    // that it exists before calling it.
    struct Case {
        const char* name;
        std::function<void(Input&)> change;
        std::function<void(const RadioPanel&)> check;
    };
    const Case cases[] = {
        {"switch 1 on, switch 2 off", [](Input& in) { in.switches = {true, false}; },
         [](const RadioPanel& p) {
             // The release state is the inverse of the switch: on gives "ON", yellow and no
             // release, off gives the opposite in all three.
             EXPECT_EQ(p.switchText[0], QStringLiteral("ON"));
             EXPECT_TRUE(p.switchYellow[0]);
             EXPECT_FALSE(p.releaseOn[0]);
             EXPECT_EQ(p.switchText[1], QStringLiteral("OFF"));
             EXPECT_FALSE(p.switchYellow[1]);
             EXPECT_TRUE(p.releaseOn[1]);
         }},
        {"on battery", [](Input& in) { in.batteryLevel = 20; },
         [](const RadioPanel& p) {
             EXPECT_EQ(p.powerSource, QStringLiteral("Battery"));
             EXPECT_EQ(p.batteryText, QStringLiteral("20%"));
             EXPECT_EQ(p.barColor, kYellow);
             EXPECT_EQ(p.barWidth, 20);
             EXPECT_TRUE(p.batteryLabelEnabled);
         }},
        {"on auxiliary power", [](Input& in) { in.batteryActive = false; },
         [](const RadioPanel& p) {
             // The baseline level of 67 is still in the input here. Auxiliary power overrides it,
             // giving "n/a", a bar of width 0 and a disabled label.
             EXPECT_EQ(p.powerSource, QStringLiteral("Auxiliary"));
             EXPECT_EQ(p.batteryText, QStringLiteral("n/a"));
             EXPECT_EQ(p.barWidth, 0);
             EXPECT_FALSE(p.batteryLabelEnabled);
         }},
        {"aux 8.5 V red", [](Input& in) { in.auxVoltage = 8.5; },
         [](const RadioPanel& p) {
             // The baseline runs on battery, so a supply of 8.5 V is shown and coloured red even
             // while it is not the power source.
             EXPECT_EQ(p.aux, QStringLiteral("8.5 V"));
             EXPECT_EQ(p.auxColor, kRed);
         }},
        {"aux 6 V on battery n/a", [](Input& in) { in.auxVoltage = 6.0; },
         [](const RadioPanel& p) {
             // On battery, 6 V counts as no auxiliary supply: the text is "n/a" in the normal
             // colour. The next case has the same voltage on auxiliary power and must show it in
             // red.
             EXPECT_EQ(p.aux, QStringLiteral("n/a"));
             EXPECT_EQ(p.auxColor, Colors::ButtonText);
         }},
        {"aux 6 V on auxiliary red",
         [](Input& in) {
             in.auxVoltage = 6.0;
             in.batteryActive = false;
         },
         [](const RadioPanel& p) {
             EXPECT_EQ(p.aux, QStringLiteral("6 V"));
             EXPECT_EQ(p.auxColor, kRed);
         }},
        {"aux 9 V normal", [](Input& in) { in.auxVoltage = 9.0; },
         [](const RadioPanel& p) { EXPECT_EQ(p.auxColor, Colors::ButtonText); }},
        {"aux with two decimals", [](Input& in) { in.auxVoltage = 12.345; },
         [](const RadioPanel& p) { EXPECT_EQ(p.aux, QStringLiteral("12.35 V")); }},
        {"time-outs", [](Input& in) { in.delay = {0, 30, 3600}; },
         [](const RadioPanel& p) {
             // A delay of 0 means off. Other values stay in seconds however large, so 3600 is not
             // turned into an hour.
             EXPECT_EQ(p.timeouts[0], QStringLiteral("OFF"));
             EXPECT_EQ(p.timeouts[1], QStringLiteral("30 secs"));
             EXPECT_EQ(p.timeouts[2], QStringLiteral("3600 secs"));
         }},
    };
    for (const qint32 code : {2, 8, 9}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " model " + std::to_string(code));
            Input in = sensorInput(code);
            c.change(in);
            const Status s = Compute(in);
            // The reverse of the sensor models: radio filled, sensor empty. It also guards the
            // dereference of s.radio in the check below.
            ASSERT_TRUE(s.radio && !s.sensor);
            EXPECT_TRUE(s.showRadioPanel);
            EXPECT_FALSE(s.rangesBar);
            EXPECT_EQ(s.title, QStringLiteral("Additional Details"));
            c.check(*s.radio);
        }
    }
}

// Formats the same three numbers under German and French defaults, where the decimal mark is a
// comma. The sensor result supplies the battery and coefficient texts, and the radio result
// supplies the auxiliary text.
TEST(StatusPanels, DecimalsDroppedAndLeadingZerosByTheLocalesDecimalMark)
{
    // The battery with one decimal and no zero before the mark, the auxiliary supply without
    // trailing zeros, the coefficient with two decimals, under the comma locales.
    struct Case {
        double battery, aux, coefficient;
        const char *level, *auxText, *tc;
    };
    // The last row tests rounding. 1.005 is stored as a double slightly below that value, so
    // formatting its exact binary value would give "1,00"; the expected "1,01" needs halves
    // rounded up in decimal. 9.999 rounds to 10,00 and then loses both zeros and the mark, leaving
    // "10 V".
    const Case cases[] = {
        {0.46, 12.5, 0.25, ",5 V", "12,5 V", "25 \u00B0C / TC= 0,25"},
        {3.44, 12.0, 2.1, "3,4 V", "12 V", "25 \u00B0C / TC= 2,10"},
        {10.05, 9.999, 1.005, "10,1 V", "10 V", "25 \u00B0C / TC= 1,01"},
    };
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.level);
            Input in = sensorInput(10);
            // Has to follow sensorInput, which sets the C locale; in the other order the texts
            // would be computed with a point.
            QLocale::setDefault(locale);
            in.batteryVoltage = c.battery;
            in.refTempItems = {25, 0, c.coefficient};
            const Status sensor = Compute(in);
            EXPECT_EQ(sensor.sensor->level, QLatin1String(c.level));
            EXPECT_EQ(sensor.sensor->tempValue, QString::fromUtf8(c.tc));
            // The same Input now goes through the radio branch, since the model code alone selects
            // which part Compute fills. All three auxiliary voltages are above 9 V, so none of
            // them falls into the "n/a" case on battery.
            in.code = 2;
            in.auxVoltage = c.aux;
            EXPECT_EQ(Compute(in).radio->aux, QLatin1String(c.auxText));
        }
    }
    // Puts the process-wide default back, so that tests run later do not inherit the French
    // locale.
    QLocale::setDefault(QLocale::c());
}

// Compares the whole text, so line order, indentation and the line breaks between entries are all
// fixed. There is no break after the last line, and an empty list gives an empty string.
TEST(StatusPanels, ChannelList)
{
    // The pH and Redox entries carry the range text "ignored" to prove that it is not used: both
    // are listed with a fixed range of ±600 mV.
    const std::vector<Channel> channels{
        {0, 1, QStringLiteral("Level"), QStringLiteral("0-10 m"), {}},
        {1, 2, QStringLiteral("Temp"), QStringLiteral("-5-40 C"), QStringLiteral("10K NTC")},
        {2, 4, QStringLiteral("pH"), QStringLiteral("ignored"), {}},
        {3, 5, QStringLiteral("Redox"), QStringLiteral("ignored"), QStringLiteral("Platinum redox electrode")},
    };
    // Every channel's element where the data file's grid names it (not on models 1, 11 and 12);
    // the thermistor's on every model but 1 and 12.
    EXPECT_EQ(ChannelList(4, channels), QStringLiteral("Level Range: 0-10 m\r\n"
                                                       "B1: Temp Range: -5-40 C\r\n"
                                                       "         Thermistor: 10K NTC\r\n"
                                                       "pH Range: \u00B1600 mV\r\n"
                                                       "Redox Range: \u00B1600 mV\r\n"
                                                       "         Element: Platinum redox electrode"));
    // The same channels on model 6 lose the "B1: " prefix that model 4 puts before the temperature
    // channel; the two element lines stay.
    EXPECT_EQ(ChannelList(6, channels), QStringLiteral("Level Range: 0-10 m\r\n"
                                                       "Temp Range: -5-40 C\r\n"
                                                       "         Thermistor: 10K NTC\r\n"
                                                       "pH Range: \u00B1600 mV\r\n"
                                                       "Redox Range: \u00B1600 mV\r\n"
                                                       "         Element: Platinum redox electrode"));
    // Model 11 keeps the thermistor line but drops the Redox element, so the two kinds of element
    // follow different model rules.
    EXPECT_EQ(ChannelList(11, channels), QStringLiteral("Level Range: 0-10 m\r\n"
                                                        "Temp Range: -5-40 C\r\n"
                                                        "         Thermistor: 10K NTC\r\n"
                                                        "pH Range: \u00B1600 mV\r\n"
                                                        "Redox Range: \u00B1600 mV"));
    for (const qint32 model : {1, 12})
        EXPECT_EQ(ChannelList(model, channels), QStringLiteral("Level Range: 0-10 m\r\nTemp Range: -5-40 C\r\n"
                                                               "pH Range: \u00B1600 mV\r\nRedox Range: \u00B1600 mV"));
    EXPECT_EQ(ChannelList(4, {}), QString());
    // A range the table does not know: the channel without a range, never an empty one.
    EXPECT_EQ(ChannelList(5, {{1, 1, QStringLiteral("Level"), QString(), {}}, {2, 9, QStringLiteral("Pulse"),
                                                                             QStringLiteral("Heart rate"), {}}}),
              QStringLiteral("Level\r\nPulse Range: Heart rate"));
}

TEST(StatusPanels, Visibility)
{
    // With no instrument selected, everything but the message is hidden or disabled, and the
    // caption is reset.
    const Visibility none = Show(0, 0, false, false);
    EXPECT_TRUE(none.noSensor);
    EXPECT_EQ(none.noSensorText, QStringLiteral("No Sensor Selected"));
    EXPECT_TRUE(none.captionReset);
    EXPECT_FALSE(none.gridVisible || none.refreshEnabled || none.titleVisible || none.sensorPanel || none.radioPanel);

    // The third argument marks a failed read. It hides the panel of a model that would otherwise
    // have one, and changes the message.
    const Visibility unreadable = Show(4, 7, true, false);
    EXPECT_EQ(unreadable.noSensorText, QStringLiteral("Can't read selected sensor"));
    EXPECT_FALSE(unreadable.sensorPanel || unreadable.radioPanel);

    const Visibility sensor = Show(4, 7, false, false);
    EXPECT_FALSE(sensor.noSensor);
    EXPECT_TRUE(sensor.gridVisible && sensor.refreshEnabled && sensor.titleVisible && sensor.sensorPanel);
    EXPECT_FALSE(sensor.radioPanel || sensor.configureRadioEnabled || sensor.switchController);
    // The switch rows have three states: shown, hidden and no value. A sensor model must give no
    // value, which is not the same as false.
    EXPECT_FALSE(sensor.switchRows.has_value());

    // An unknown model still counts as a selected instrument: the title shows, but neither panel
    // does.
    const Visibility unknown = Show(13, 7, false, false);
    EXPECT_FALSE(unknown.sensorPanel || unknown.radioPanel);
    EXPECT_TRUE(unknown.titleVisible);

    for (const qint32 code : {8, 9}) {
        const Visibility with = Show(code, 1, false, true);
        EXPECT_TRUE(with.radioPanel && !with.sensorPanel);
        // Comparing with an optional also fails when there is no value, so an empty result cannot
        // pass for true or false. For models 8 and 9 the last argument alone decides the switch
        // rows and the switch controller.
        EXPECT_EQ(with.switchRows, std::optional<bool>(true));
        EXPECT_EQ(with.radioTimeoutRow, std::optional<bool>(false));
        EXPECT_TRUE(with.configureRadioEnabled && with.switchController);
        const Visibility without = Show(code, 1, false, false);
        EXPECT_EQ(without.switchRows, std::optional<bool>(false));
        EXPECT_FALSE(without.switchController);
        // A failed read takes precedence over the switch argument: the rows get no value although
        // the argument is true.
        EXPECT_FALSE(Show(code, 1, true, true).switchRows.has_value());
    }
    const Visibility koro = Show(2, 3, false, false);
    EXPECT_TRUE(koro.radioPanel);
    // Model 2 shows its switch rows even though the last argument is false, and it has the
    // time-out row that models 8 and 9 hide.
    EXPECT_EQ(koro.switchRows, std::optional<bool>(true));
    EXPECT_EQ(koro.radioTimeoutRow, std::optional<bool>(true));
    EXPECT_FALSE(koro.configureRadioEnabled);
}
