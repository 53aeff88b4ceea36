// Page set-up of the calibration dialogs as plain data: channel type x firmware x flags.

#include "calibration/CalPages.h"
#include "sensor/DomainCodes.h"
#include "ParamCodes.h"

#include <gtest/gtest.h>

using namespace Calibration;
using Op = BoxOp;
using FP = FieldPage;

namespace {

// The editable rows of a page as text: "u" unlock, "r" release, "l" re-lock, "L" lock,
// "R" lock-then-release, "." kept locked; rows 1 to 10.
QString rows(const std::array<BoxOp, 11>& boxes)
{
    // The result has one character per row, so position in the text is the row number less one.
    // The switch has no default: a value outside the six listed would add nothing, and the shorter
    // text would then match none of the ten-character expectations.
    QString out;
    // Row numbers are used as indices directly. Slot 0 stands for no row and is skipped, which is
    // why ten rows need an array of eleven.
    for (int i = 1; i <= 10; ++i) {
        switch (boxes[static_cast<std::size_t>(i)]) {
        case Op::Keep: out += QLatin1Char('.'); break;
        case Op::Unlock: out += QLatin1Char('u'); break;
        case Op::Release: out += QLatin1Char('r'); break;
        case Op::Relock: out += QLatin1Char('l'); break;
        case Op::Lock: out += QLatin1Char('L'); break;
        case Op::LockRelease: out += QLatin1Char('R'); break;
        }
    }
    return out;
}

}  // namespace

// Each case fills a fresh input, asks FieldPageFor for the page and compares the page's fields one
// by one. The checks are EXPECT rather than ASSERT, so one wrong field hides neither the other
// fields nor the later cases.
TEST(FieldPageSetUp, ByTypeFirmwareAndFlags)
{
    using namespace ParamCode;
    // The first six members are the input, the rest the expected page. The table fills them by
    // position, so a member added or moved here means editing every row, and two neighbouring
    // bools swapped by mistake would still compile.
    struct Case {
        int code;
        // Conductivity shows the step between 3 and 4: at 3 the conductivity calculator is shown
        // and rows 1 to 7 unlock ("uuuuuuu..."), at 4 the two-point one is shown instead and rows
        // 6 and 7 are locked, then released ("uuuuuRR...").
        int firmware;
        bool newInterface;
        bool ohms;
        // With firmware 512 this decides rows 4 to 9 and the offset: MilliVolt without it expects
        // "LLLLLL" there and DisplayUnits, MicroVolt with it expects "uuuuuu" and UserUnits.
        bool user;
        // The second and third cases differ in the model alone: 6 and 12 give the same thermistor
        // page but different help files.
        int model;
        const char* help;
        // What is shown is checked apart from which calculator the page names. With resistance
        // shown, twoPoint is false although calc stays TwoPoint. The second point is true even for
        // Pulse, which has no calculator; Redox is the one case where it is false.
        bool twoPoint, cond, nitrate, second;
        FP::Calculator calc;
        // Ten characters, row 1 first. "rr.LLLLLL." reads: rows 1 and 2 released, 3 kept, 4 to 9
        // locked, 10 kept.
        const char* boxes;
        FP::OffsetShown offset;
        // Only whether a notice exists is compared; the wording of the resistance notice is
        // checked in CaptionsUnitsAndLists.
        bool noticeSet;
    };
    const Case cases[] = {
        {Pressure, 5, true, false, false, 6, "FieldCal_Pressure.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, false},
        {Thermistor, 5, true, false, false, 6, "FieldCal_Thermistor.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, false},
        {Thermistor, 5, true, false, false, 12, "FieldCal_DigitalTemperature.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, false},
        // Resistance shown: new layout blocks the page; old layout only hides the calculator.
        {Thermistor2, 5, true, true, false, 12, "", false, false, false, true, FP::Calculator::TwoPoint, "..........", FP::OffsetShown::DisplayUnits, true},
        {Thermistor, 5, false, true, false, 1, "FieldCal_DigitalTemperature.RTF", false, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, false},
        {PH, 5, true, false, false, 3, "FieldCal_pH.RTF", true, false, false, true, FP::Calculator::Electrode, "rrrrr.....", FP::OffsetShown::Stored, false},
        {ISE, 5, true, false, false, 3, "FieldCal_ISE.RTF", true, false, false, true, FP::Calculator::Electrode, "rrrrr.....", FP::OffsetShown::Stored, false},
        {Redox, 5, true, false, false, 3, "FieldCal_Redox.RTF", true, false, false, false, FP::Calculator::Redox, ".u........", FP::OffsetShown::Stored, true},
        {Conductivity, 3, true, false, false, 6, "FieldCal_Conductivity.RTF", false, true, false, true, FP::Calculator::Conductivity, "uuuuuuu...", FP::OffsetShown::Stored, false},
        {Conductivity, 4, true, false, false, 6, "FieldCal_Conductivity2.RTF", true, false, false, true, FP::Calculator::Conductivity, "uuuuuRR...", FP::OffsetShown::Stored, false},
        {MilliVolt, 512, true, false, false, 5, "FieldCal_Voltage.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr.LLLLLL.", FP::OffsetShown::DisplayUnits, false},
        {MicroVolt, 512, true, false, true, 5, "FieldCal_Voltage.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr.uuuuuu.", FP::OffsetShown::UserUnits, false},
        {CurrentLoop, 512, true, false, true, 5, "FieldCal_4_20ma.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr.uuuuuu.", FP::OffsetShown::UserUnits, false},
        {Digital, 512, true, false, false, 5, "FieldCal_Digital.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr.LLLLLL.", FP::OffsetShown::DisplayUnits, true},
        {Pulse, 5, true, false, false, 5, "FieldCal_Pulse.RTF", false, false, false, true, FP::Calculator::None, "..........", FP::OffsetShown::Stored, true},
        {TippingBucket, 5, true, false, false, 5, "FieldCal_TippingBucket.RTF", false, false, false, true, FP::Calculator::None, "..........", FP::OffsetShown::Stored, true},
        {DissolvedOxygen, 5, true, false, false, 5, "FieldCal_DO.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::Stored, true},
        {OxygenTemperature, 5, true, false, false, 5, "FieldCal_DOTemp.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, true},
        {OneWireTemperature, 5, true, false, false, 5, "FieldCal_DigitalTemperature.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, false},
        {Nitrate, 5, true, false, false, 3, "FieldCal_ISE_Nitrate.RTF", true, false, true, true, FP::Calculator::Nitrate, "rrrrrrr...", FP::OffsetShown::Stored, false},
        {Pressure2, 5, true, false, false, 12, "FieldCal_Pressure.RTF", true, false, false, true, FP::Calculator::TwoPoint, "rr........", FP::OffsetShown::DisplayUnits, false},
        // A type outside 1 to 18: everything read-only, the two-point calculator, no help.
        {19, 5, true, false, false, 5, "", true, false, false, true, FP::Calculator::None, "..........", FP::OffsetShown::Stored, false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so no flag carries over from the case before.
        FieldPageInput in;
        in.code = c.code;
        in.firmware = c.firmware;
        in.newInterface = c.newInterface;
        in.thermistorAsOhms = c.ohms;
        in.userUnits = c.user;
        in.model = c.model;
        const FieldPage p = FieldPageFor(in);
        // Added to each failure message, since the loop itself does not tell which row of the
        // table failed.
        const QString name = QStringLiteral("code %1 fw %2").arg(c.code).arg(c.firmware);
        EXPECT_EQ(p.helpFile, QLatin1String(c.help)) << qPrintable(name);
        EXPECT_EQ(p.twoPointShown, c.twoPoint) << qPrintable(name);
        EXPECT_EQ(p.conductivityShown, c.cond) << qPrintable(name);
        EXPECT_EQ(p.nitrateShown, c.nitrate) << qPrintable(name);
        EXPECT_EQ(p.secondPoint, c.second) << qPrintable(name);
        EXPECT_EQ(p.calculator, c.calc) << qPrintable(name);
        EXPECT_EQ(rows(p.boxes), QLatin1String(c.boxes)) << qPrintable(name);
        EXPECT_EQ(p.offsetShown, c.offset) << qPrintable(name);
        EXPECT_EQ(p.notice.has_value(), c.noticeSet) << qPrintable(name);
    }
}

// One input object is changed step by step here, so each block inherits what the blocks before it
// set. Moving a block can change the input that the later ones run with.
TEST(FieldPageSetUp, CaptionsUnitsAndLists)
{
    using namespace ParamCode;
    FieldPageInput in;
    in.code = PH;
    FieldPage p = FieldPageFor(in);
    EXPECT_EQ(*p.refCaption, QStringLiteral("Ref pH"));
    EXPECT_EQ(*p.measuredCaption, QStringLiteral("mV"));
    EXPECT_EQ(*p.slopeCaption, QStringLiteral("M:"));
    EXPECT_EQ(*p.offsetCaption, QStringLiteral("I:"));
    EXPECT_EQ(p.measureUnits, FP::MeasureUnits::MilliVolt);
    EXPECT_TRUE(p.storedReading);

    in.code = Redox;
    p = FieldPageFor(in);
    EXPECT_EQ(*p.refCaption, QStringLiteral("Ref Eh"));
    // The caption is expected to be set and empty, which is not the same as unset: the dereference
    // needs a value to be there.
    EXPECT_EQ(*p.slopeCaption, QString());
    EXPECT_EQ(*p.offsetCaption, QStringLiteral("Offset:"));

    in.code = Conductivity;
    // Firmware 3 and 4 lie on either side of the step in the conductivity page: below it the
    // reading is in microsiemens, from 4 on in the channel's own units.
    in.firmware = 3;
    EXPECT_EQ(FieldPageFor(in).measureUnits, FP::MeasureUnits::MicroSiemens);
    in.firmware = 4;
    EXPECT_EQ(FieldPageFor(in).measureUnits, FP::MeasureUnits::Channel);
    EXPECT_TRUE(FieldPageFor(in).conductivityOffset);
    // Firmware is compared as a signed 16-bit word: 0xFFFF is below 4.
    in.firmware = 0xFFFF;
    // As a signed word 0xFFFF is -1, so the page is the one firmware 3 gets, with the conductivity
    // calculator shown. Compared unsigned it would be 65535 and get the page of firmware 4, where
    // that calculator is not shown.
    EXPECT_TRUE(FieldPageFor(in).conductivityShown);

    // The firmware is still 0xFFFF from the check above. The range list expected here follows the
    // type: volts, millivolts, or none for the current loop.
    in.code = MilliVolt;
    EXPECT_EQ(FieldPageFor(in).rangeList, FP::RangeList::Volts);
    in.code = MicroVolt;
    EXPECT_EQ(FieldPageFor(in).rangeList, FP::RangeList::Millivolts);
    in.code = CurrentLoop;
    EXPECT_EQ(FieldPageFor(in).rangeList, FP::RangeList::None);

    in.code = Thermistor;
    in.thermistorAsOhms = true;
    // The text is compared whole, so the leading apostrophe, the quotation marks and the CR LF
    // line ends are all part of what is fixed here.
    EXPECT_EQ(*FieldPageFor(in).notice, QStringLiteral("'*** Disable \"Show thermistor values as resistance\" ***\r\n"
                                                       "before attempting to calibrate\r\n"
                                                       "See Options Menu | Units | Temperature."));
    // The table in ByTypeFirmwareAndFlags names sixteen different help files, the same number as
    // this list holds.
    EXPECT_EQ(FieldHelpFiles().size(), 16);
    EXPECT_EQ(VoltRanges().size(), 6);
    EXPECT_EQ(MillivoltRanges().at(5), QStringLiteral("± 4.6875 mV"));
}

TEST(FieldPageSetUp, RowCountAndListEntries)
{
    using namespace SensorModel;
    // In the cases below firmware 512 the result is the last argument less one: 10 gives 9, and 8
    // gives 7 for the KC40. At 512 the KXR has ten rows whether that argument is 10 or 16.
    EXPECT_EQ(FieldRowCount(KXR, 511, 10), 9);
    EXPECT_EQ(FieldRowCount(KXR, 512, 16), 10);
    EXPECT_EQ(FieldRowCount(KXR, 512, 10), 10);
    EXPECT_EQ(FieldRowCount(MVQ, 512, 16), 10);
    EXPECT_EQ(FieldRowCount(KC40, 5, 8), 7);
    // Zero stays zero; taking one off without a lower bound would give -1 rows.
    EXPECT_EQ(FieldRowCount(KC40, 5, 0), 0);

    const QString t = QStringLiteral("Temperature");
    // Channels count from 0 and alternate between A and B on this model: the number is channel / 2
    // + 1 and an odd channel is a B. Channel 3 gives 3 / 2 + 1 = 2, so "B2".
    EXPECT_EQ(FieldChannelEntry(MVQ, 1, 0, QStringLiteral("Pressure")), QStringLiteral("A1: Pressure"));
    EXPECT_EQ(FieldChannelEntry(MVQ, 1, 3, QStringLiteral("Pressure")), QStringLiteral("B2: Pressure"));
    // The two thermistor types share the name "Temperature", so the KXR and ZKXR entries tell them
    // apart by a letter, B for Thermistor and A for Thermistor2. The KC40 entry below carries
    // none.
    EXPECT_EQ(FieldChannelEntry(KXR, ParamCode::Thermistor, 0, t), QStringLiteral("1: Temperature B"));
    EXPECT_EQ(FieldChannelEntry(ZKXR, ParamCode::Thermistor2, 1, t), QStringLiteral("2: Temperature A"));
    EXPECT_EQ(FieldChannelEntry(KXR, ParamCode::MilliVolt, 4, QStringLiteral("Voltage")), QStringLiteral("5: Voltage"));
    EXPECT_EQ(FieldChannelEntry(KC40, ParamCode::Thermistor, 0, t), QStringLiteral("1: Temperature"));

    // A list of types carries each channel's number, as the field calibration's list does: a
    // pH/ISE/Redox instrument or one with three pressure channels reads "2: Pressure".
    EXPECT_EQ(*AdvancedChannelEntry(Pelagix, 1, QStringLiteral("pH")), QStringLiteral("2: pH"));
    EXPECT_EQ(*AdvancedChannelEntry(Pelagix, 2, QStringLiteral("ISE - Chloride")), QStringLiteral("3: ISE - Chloride"));
    EXPECT_EQ(*AdvancedChannelEntry(Pelagix, 3, QStringLiteral("Pressure")), QStringLiteral("4: Pressure"));
    // The advanced list numbers MVQ channels as the field list does, channel 2 being 2 / 2 + 1 = 2
    // on the A side, but sets the name off with a dash instead of a colon.
    EXPECT_EQ(*AdvancedChannelEntry(MVQ, 2, QStringLiteral("Pressure")), QStringLiteral("A2 - Pressure"));
    EXPECT_EQ(*AdvancedChannelEntry(KXR, 4, QStringLiteral("Voltage")), QStringLiteral("ch 5 - Voltage"));
    // The name passed in is ignored for this channel: "x" still comes out as "Pressure".
    EXPECT_EQ(*AdvancedChannelEntry(KC44, 2, QStringLiteral("x")), QStringLiteral("3: Pressure"));
    // No entry at all is a valid answer, so callers have to test the result before they
    // dereference it.
    EXPECT_FALSE(AdvancedChannelEntry(KC40, 2, QStringLiteral("x")));
    EXPECT_FALSE(AdvancedHasChannelList(KORO));
    EXPECT_FALSE(AdvancedHasChannelList(Halcyne));
    EXPECT_TRUE(AdvancedHasChannelList(MVQE));
}

// Here the page depends on type, model, channel and element together. The thermistor rows show it:
// the same type gives seven different combinations of note, calculator and rows.
TEST(AdvancedPageSetUp, ByTypeAndModel)
{
    using namespace ParamCode;
    using namespace SensorModel;
    using C = AdvancedPage::Calc;
    struct Case {
        // Channels count from 0, while the notes speak of them from 1. On the MVQ, channel 3 is a
        // B channel and is sent to "channel 2", the first B; channel 4 is an A channel and is sent
        // to "channel 1".
        int code, model, channel, element;
        const char* note;  // "~": unchanged
        const char* units;
        C calc;
        const char* boxes;  // rows 1 to 9
        bool thermistor;
    };
    const Case cases[] = {
        {Pressure, KP40, 0, 0, " *** Must be Calculated in psi *** ", "psi", C::Hidden, "uuu.uuu..", false},
        {Thermistor, KC40, 1, 2, " *** m & b must be Calculated in ohms *** ", "ohms", C::WhenEnabled, "rr.......", true},
        {Thermistor, KC40, 1, 0, "~", "~", C::WhenEnabled, ".........", false},
        {Thermistor, KP40, 1, 2, " *** Must be Calculated in °C *** ", "°C", C::Hidden, "uuu......", false},
        {Thermistor, MVQ, 1, 2, " *** m & b must be Calculated in ohms *** ", "ohms", C::WhenEnabled, "rr.......", true},
        {Thermistor, MVQ, 3, 2, " *** Calibrate m & b on channel 2 *** ", "ohms", C::Hidden, "ll.......", true},
        {Thermistor, MVQ, 4, 0, " *** Calibrate m & b on channel 1 *** ", "~", C::Hidden, "ll.......", false},
        {Thermistor2, KP44, 0, 2, " *** The temperature channel has no advanced calibration. *** ", "~", C::Hidden, ".........", false},
        {Thermistor, MVQE, 0, 2, "~", "~", C::WhenEnabled, ".........", false},
        {PH, Pelagix, 1, 0, " *** m & b must be Calculated in mV *** ", "mV", C::WhenEnabled, "rr....uu.", false},
        {Conductivity, KC40, 1, 0, "", "", C::Hidden, ".u.......", false},
        {CurrentLoop, KXR, 3, 0, " *** m & b must be Calculated in µA *** ", "µA", C::WhenEnabled, "rr.......", false},
        {MicroVolt, KXR, 3, 0, " *** m & b must be Calculated in µV *** ", "µV", C::WhenEnabled, "rr.......", false},
        {Pulse, KXR, 8, 0, "", "", C::Hidden, "uu.......", false},
        {Pressure2, KP44, 1, 0, " *** Must be Calculated in psi *** ", "psi", C::Hidden, "uuuuuuuu.", false},
        {Pressure2, KC44, 2, 0, " *** Must be Calculated in psi *** ", "psi", C::Hidden, "uuuuuu...", false},
        {OneWireTemperature, KXR, 7, 0, " *** Must be Calculated in Degrees C *** ", "degC", C::WhenEnabled, "uu.......", false},
        {0, KXR, 7, 0, "~", "~", C::Unchanged, ".........", false},
    };
    for (const auto& c : cases) {
        AdvancedPageInput in;
        in.code = c.code;
        in.model = c.model;
        in.channel = c.channel;
        in.elementCode = c.element;
        const AdvancedPage p = AdvancedPageFor(in);
        const QString name = QStringLiteral("code %1 model %2 ch %3").arg(c.code).arg(c.model).arg(c.channel);
        if (QLatin1String(c.note) == QLatin1String("~"))
            EXPECT_FALSE(p.note) << qPrintable(name);
        else
            EXPECT_EQ(p.note.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.note)) << qPrintable(name);
        // The expected units are read as UTF-8 because "°C" and "µA" are not plain ASCII; read as
        // Latin-1, each such sign would become two characters. The comparison with "~" can stay
        // Latin-1.
        if (QLatin1String(c.units) == QLatin1String("~"))
            EXPECT_FALSE(p.measureUnits) << qPrintable(name);
        else
            EXPECT_EQ(p.measureUnits.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.units)) << qPrintable(name);
        EXPECT_EQ(p.calculator, c.calc) << qPrintable(name);
        // rows() takes eleven slots, so the page's slots 0 to 9 are copied into a larger array
        // whose last slot is filler.
        std::array<BoxOp, 11> eleven{};
        for (int i = 0; i < 10; ++i)
            eleven[static_cast<std::size_t>(i)] = p.boxes[static_cast<std::size_t>(i)];
        // The tenth character comes from the filler slot, so it is cut off before comparing.
        EXPECT_EQ(rows(eleven).left(9), QLatin1String(c.boxes)) << qPrintable(name);
        EXPECT_EQ(p.thermistor, c.thermistor) << qPrintable(name);
    }
    // Channel and element keep their defaults, and only the type changes between the checks.
    // Hiding and showing the date are separate flags: the thermistor page must set the one, the
    // Pressure2 page the other.
    AdvancedPageInput kp44;
    kp44.code = Thermistor;
    kp44.model = KP44;
    EXPECT_TRUE(AdvancedPageFor(kp44).hideDate);
    EXPECT_TRUE(AdvancedPageFor(kp44).emptyRows);
    kp44.code = Pressure2;
    EXPECT_TRUE(AdvancedPageFor(kp44).showDate);
}
