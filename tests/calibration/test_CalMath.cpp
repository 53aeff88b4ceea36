// The calibration arithmetic: calculators with worked values, the conductivity compensation, the
// offset conversions and the copies made before a block is written.

#include "calibration/CalMath.h"
#include "sensor/DomainCodes.h"
#include "ParamCodes.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace Calibration;
using opt = std::optional<double>;

namespace {

class CLocale : public ::testing::Test {
protected:
    CLocale() : saved_(QLocale()) { QLocale::setDefault(QLocale::c()); }
    ~CLocale() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

}  // namespace

// ---- Numbers -----------------------------------------------------------------------------------

using Numbers = CLocale;

// The boxes read as every number box does: a grouped number is the number it spells, and a text
// that is no number is none (Val gives 0 only for a box already refused or left empty).
TEST_F(Numbers, ReadAsEveryNumberBox)
{
    EXPECT_TRUE(IsNumeric(QStringLiteral(" -12.5 ")));
    EXPECT_TRUE(IsNumeric(QStringLiteral("1e3")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("12abc")));
    EXPECT_EQ(Number(QStringLiteral("1,234.000")), 1234);

    EXPECT_DOUBLE_EQ(Val(QStringLiteral("12.5abc")), 0);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("abc")), 0);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral(" -3")), -3);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("7e")), 0);
}

TEST_F(Numbers, FixedHasNoGroupingAndReadsBack)
{
    EXPECT_EQ(Fixed(1234.5, 3), QStringLiteral("1234.500"));
    EXPECT_EQ(Fixed(-1.5, 2), QStringLiteral("-1.50"));
    EXPECT_EQ(Fixed(2, -1), QStringLiteral("2"));
    EXPECT_EQ(Fixed(std::nan(""), 2), QString());
    EXPECT_DOUBLE_EQ(Val(Fixed(123456.789, 3)), 123456.789);
}

TEST(NumbersLocale, GermanBoxesReadBackWhatTheyShow)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(Fixed(1234.5, 2), QStringLiteral("1234,50"));
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("1234,50")), 1234.5);
    QLocale::setDefault(saved);
}

// The boxes read by the rule of every number box of the program: the user's locale and the C
// notation, grouping where it is unambiguous, and no guess between two readings: "21.500" on a
// German desktop is 21500 or 21.5 and no number, "1.234,5" is grouped by its decimal comma.
TEST(NumbersLocale, CalibrationBoxesReadByTheOneRule)
{
    struct Spelling {
        const char* text;
        opt c, de, fr;
    };
    const opt no;
    const Spelling spellings[] = {
        {"0.203", 0.203, 0.203, 0.203},
        {"0,203", no, 0.203, 0.203},
        {"21.500", 21.5, no, 21.5},
        {"-1.234", -1.234, no, -1.234},
        {"1.234,5", no, 1234.5, no},
        {"1,234.5", 1234.5, 1234.5, 1234.5},
        {"1,000", 1000, 1, 1},
        {"1 500", no, no, 1500},
        {"1\u202F234,5", no, no, 1234.5},
        {"255", 255, 255, 255},
        {"12abc", no, no, no},
        {"abc", no, no, no},
    };
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::French, QLocale::France)};
    const QLocale saved;
    for (const Spelling& s : spellings) {
        const opt expected[] = {s.c, s.de, s.fr};
        for (int l = 0; l < 3; ++l) {
            QLocale::setDefault(locales[l]);
            EXPECT_EQ(Number(QString::fromUtf8(s.text)), expected[l]) << locales[l].name().toStdString() << " " << s.text;
        }
    }
    QLocale::setDefault(saved);
}

TEST(StoredValue, RoundTripsThroughTheInstrumentFloat)
{
    EXPECT_DOUBLE_EQ(AsStored(1.0), 1.0);
    EXPECT_DOUBLE_EQ(AsStored(0.0), 0.0);
    const double v = 1.23456789012345;
    EXPECT_NE(AsStored(v), v);
    EXPECT_NEAR(AsStored(v), v, 1e-6);
    EXPECT_DOUBLE_EQ(AsStored(AsStored(v)), AsStored(v));
}

// ---- Line calculators ------------------------------------------------------------------------

struct LineCase {
    const char* name;
    opt a1, m1, a2, m2;
    LineFit::Outcome outcome;
    double m, b;
};

TEST(TwoPoint, Cases)
{
    const LineCase cases[] = {
        {"two points", 0.0, 2.0, 100.0, 102.0, LineFit::TwoPoints, 1, -2},
        {"same measured", 0.0, 5.0, 100.0, 5.0, LineFit::MeasuredSame, 0, 0},
        {"same actual", 3.0, 5.0, 3.0, 6.0, LineFit::ActualSame, 0, 0},
        {"first point missing", std::nullopt, 5.0, 1.0, 2.0, LineFit::Clear, 0, 0},
        // one point: b = actual - stored slope x measured (stored slope 2)
        {"one point", 10.0, 3.0, std::nullopt, 4.0, LineFit::OnePoint, 0, 4},
    };
    for (const auto& c : cases) {
        const LineFit f = TwoPointFit(c.a1, c.m1, c.a2, c.m2, 2.0);
        EXPECT_EQ(f.outcome, c.outcome) << c.name;
        EXPECT_DOUBLE_EQ(f.m, c.m) << c.name;
        EXPECT_DOUBLE_EQ(f.b, c.b) << c.name;
    }
    EXPECT_EQ(ErrorText(LineFit::MeasuredSame), QStringLiteral(" The measured values must be different! "));
    EXPECT_EQ(ErrorText(LineFit::ActualSame), QStringLiteral(" The actual values must be different! "));
    // The advanced dialog's worked example.
    const LineFit adv = TwoPointFit(0.0, 100.0, 10.0, 600.0, 0);
    EXPECT_DOUBLE_EQ(adv.m, 0.02);
    EXPECT_DOUBLE_EQ(adv.b, -2);
}

TEST(Electrode, PhAndIse)
{
    // ISE one point: 10 ppm at 150 mV with the page's slope -55: I = 150 - (-55) x 1.
    LineFit f = ElectrodeFit(10.0, 150.0, std::nullopt, std::nullopt, -55, true);
    EXPECT_EQ(f.outcome, LineFit::OnePoint);
    EXPECT_DOUBLE_EQ(f.b, 205);
    // ISE two points: 1 and 100 ppm at 200 and 90 mV: M = -55 per decade, I = 200.
    f = ElectrodeFit(1.0, 200.0, 100.0, 90.0, 0, true);
    EXPECT_EQ(f.outcome, LineFit::TwoPoints);
    EXPECT_DOUBLE_EQ(f.m, -55);
    EXPECT_DOUBLE_EQ(f.b, 200);
    // pH two points: pH 7 at 0 mV, pH 4 at 177 mV.
    f = ElectrodeFit(7.0, 0.0, 4.0, 177.0, 0, false);
    EXPECT_DOUBLE_EQ(f.m, -59);
    EXPECT_DOUBLE_EQ(f.b, 413);
    // A concentration of 0 ppm has no logarithm: cleared, one point or two.
    EXPECT_EQ(ElectrodeFit(0.0, 150.0, std::nullopt, std::nullopt, -55, true).outcome, LineFit::Clear);
    EXPECT_EQ(ElectrodeFit(0.0, 150.0, 10.0, 90.0, 0, true).outcome, LineFit::Clear);
    // Equal values are reported as typed, before the logarithm.
    EXPECT_EQ(ElectrodeFit(1.0, 90.0, 10.0, 90.0, 0, true).outcome, LineFit::MeasuredSame);
}

TEST(Redox, IgnoresTheSecondPoint)
{
    const LineFit f = RedoxFit(220.0, 205.5);
    EXPECT_EQ(f.outcome, LineFit::OnePoint);
    EXPECT_DOUBLE_EQ(f.b, 14.5);
    EXPECT_EQ(RedoxFit(std::nullopt, 1.0).outcome, LineFit::Clear);
}

TEST(ConductivityLine, OnePointAgainstTheLiveValue)
{
    // The measured box says 900; the live compensated value 1000 is what counts.
    LineFit f = ConductivityFit(1413.0, 900.0, std::nullopt, std::nullopt, 1000.0);
    EXPECT_EQ(f.outcome, LineFit::OnePoint);
    EXPECT_DOUBLE_EQ(f.b, 413);
    EXPECT_EQ(ConductivityFit(1413.0, 900.0, std::nullopt, std::nullopt, std::nullopt).outcome, LineFit::Clear);
    f = ConductivityFit(0.0, 10.0, 1000.0, 1010.0, 5.0);
    EXPECT_DOUBLE_EQ(f.m, 1);
    EXPECT_DOUBLE_EQ(f.b, -10);
}

TEST(Nitrate, ThreePointCurve)
{
    auto c = NitrateFit({1.0, 10.0, 100.0}, {100.0, 50.0, 10.0});
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->d0, 100, 1e-9);
    EXPECT_NEAR(c->d1, -55, 1e-9);
    EXPECT_NEAR(c->d2, 5, 1e-9);
    EXPECT_FALSE(NitrateFit({1.0, 1.0, 100.0}, {100.0, 50.0, 10.0}));        // D = 0
    EXPECT_FALSE(NitrateFit({-1.0, 10.0, 100.0}, {100.0, 50.0, 10.0}));       // no logarithm
    EXPECT_FALSE(NitrateFit({1.0, 10.0, std::nullopt}, {100.0, 50.0, 10.0}));  // a box not numeric
}

TEST(CellConstant, ExpectedOverMeasured)
{
    ASSERT_TRUE(CellConstant(12.88, 12.5));
    EXPECT_NEAR(*CellConstant(12.88, 12.5), 1.0304, 1e-12);
    EXPECT_FALSE(CellConstant(0, 12.5));
    EXPECT_FALSE(CellConstant(12.88, 0));
}

// ---- Conductivity compensation ---------------------------------------------------------------

TEST(Compensation, NonLinearCoefficient)
{
    EXPECT_NEAR(*NonLinearCoefficient(25), 1.0004, 5e-4);
    EXPECT_NEAR(*NonLinearCoefficient(20), 1.116, 5e-3);
    EXPECT_NEAR(*NonLinearCoefficient(0), 1.919, 5e-3);
    EXPECT_GT(*NonLinearCoefficient(5), *NonLinearCoefficient(15));
    EXPECT_FALSE(NonLinearCoefficient(-86.39123));
    EXPECT_FALSE(NonLinearCoefficient(-100));
    EXPECT_FALSE(NonLinearCoefficient(1e6));  // e not above 0.198058
}

TEST(Compensation, Table)
{
    struct Case {
        const char* name;
        Compensation in;
        opt expected;
    };
    auto base = [](int firmware) {
        Compensation c;
        c.conductance = 2;
        c.cell2 = 0.5;
        c.cellConstant = 3;
        c.firmware = firmware;
        c.temperature = 25;
        c.reference = 25;
        c.coefficient = 2;
        return c;
    };
    Case cases[] = {
        {"old firmware at the reference: CELL 2 x G x 1000", base(3), 1000.0},
        {"new firmware at the reference: cell constant x G", base(4), 6.0},
        {"linear 15 below 25 at 2 %", base(3), 1250.0},
        {"non-linear 20 against 25", base(3), std::nullopt},
        {"units and mg/L on firmware 4", base(4), std::nullopt},
        {"mg/L ignored below firmware 4", base(3), 1000.0},
        {"conductance 0", base(4), std::nullopt},
        {"CELL 2 of 0 also on firmware 4", base(4), std::nullopt},
        {"divisor 0", base(3), std::nullopt},
        {"non-linear not defined", base(3), std::nullopt},
    };
    cases[2].in.temperature = 15;
    cases[3].in.temperature = 20;
    cases[3].in.nonLinear = true;
    cases[3].expected = 1000.0 / ((-5) * *NonLinearCoefficient(20) / 100 + 1);
    cases[4].in.factor = 2;
    cases[4].in.unitsSlope = 0.001;
    cases[4].in.unitsOffset = 1;
    cases[4].in.unitsMgL = true;
    cases[4].in.tdsFactor = 0.65;
    cases[4].expected = (6.0 * 2 * 0.001 + 1) * 0.65;
    cases[5].in.unitsMgL = true;
    cases[5].in.tdsFactor = 0.65;
    cases[6].in.conductance = 0;
    cases[7].in.cell2 = 0;
    cases[8].in.temperature = 15;
    cases[8].in.coefficient = 10;
    cases[9].in.nonLinear = true;
    cases[9].in.temperature = -90;
    for (const auto& c : cases) {
        const opt got = CompensatedConductivity(c.in);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
        }
    }
    // With T 20 against 25 the non-linear divisor is about 0.944.
    EXPECT_NEAR((-5) * *NonLinearCoefficient(20) / 100 + 1, 0.944, 1e-3);
}

// ---- Offsets ---------------------------------------------------------------------------------

TEST(Offsets, UserAndDisplayUnits)
{
    EXPECT_TRUE(IsUserUnitsName(QStringLiteral("User")));
    EXPECT_TRUE(IsUserUnitsName(QStringLiteral("USER DEFINED")));
    EXPECT_FALSE(IsUserUnitsName(QStringLiteral("Use")));
    EXPECT_FALSE(IsUserUnitsName(QStringLiteral("psi")));

    // b x scale + (1 - m) x user offset, and back.
    EXPECT_DOUBLE_EQ(UserUnitsOffset(0.5, 2, 3, 4), 8);
    ASSERT_TRUE(OffsetFromShown(0.5, 8, 4, 3));
    EXPECT_DOUBLE_EQ(*OffsetFromShown(0.5, 8, 4, 3), 2);
    // Offset 5 user units, scale 2, user offset 1, m = 1: stored 2.5.
    EXPECT_DOUBLE_EQ(*OffsetFromShown(1, 5, 1, 2), 2.5);
    // A scale of 0 gives no result (the stored offset is kept).
    EXPECT_FALSE(OffsetFromShown(1, 5, 1, 0));

    EXPECT_EQ(UserUnitsDecimals(2), 3);
    EXPECT_EQ(UserUnitsDecimals(1.5), 2);  // 2.5 rounds to even
    EXPECT_EQ(UserUnitsDecimals(-4), 0);
    EXPECT_EQ(UserUnitsDecimals(std::nan("")), 0);

    EXPECT_DOUBLE_EQ(*ConductivityOffsetFromShown(10, 2, false, 0), 5);
    EXPECT_DOUBLE_EQ(*ConductivityOffsetFromShown(10, 2, true, 0.5), 10);
    EXPECT_FALSE(ConductivityOffsetFromShown(10, 2, true, 0));
    EXPECT_FALSE(ConductivityOffsetFromShown(10, 0, false, 1));
}

// ---- Copies and checks -----------------------------------------------------------------------

TEST(Copies, LoggerDigitalItemsByItem10)
{
    CSensor::CalArray cal;
    cal.resize(12, 16);
    for (int ch = 0; ch < 12; ++ch) {
        cal.at(ch, 5) = 100 + ch;
        cal.at(ch, 6) = 200 + ch;
        cal.at(ch, 10) = 9;
    }
    cal.at(0, 10) = 3;
    cal.at(3, 10) = 2;
    cal.at(7, 10) = 0;
    CopyLoggerDigitalItems(cal, [](int ch) { return ch == 7 ? ParamCode::Digital : ParamCode::MilliVolt; });
    for (int ch = 0; ch < 12; ++ch) {
        const bool copied = ch == 0 || ch == 1 || ch == 3 || ch == 4 || ch >= 7;
        EXPECT_EQ(cal.at(ch, 11), copied ? 100 + ch : 0) << ch;
        EXPECT_EQ(cal.at(ch, 12), copied ? 200 + ch : 0) << ch;
    }
    // Against the block as read, only a changed source is copied: channel 8's item 5 (its 11
    // follows), not its item 6 nor anything of channel 7 (their 11 and 12 keep what was read).
    CSensor::CalArray read;
    read.resize(12, 16);
    for (int ch = 0; ch < 12; ++ch) {
        read.at(ch, 5) = 1;
        read.at(ch, 10) = ch == 7 ? 0 : 9;
    }
    CSensor::CalArray edited = read;
    edited.at(8, 5) = 2.5;
    CopyLoggerDigitalItems(edited, [](int ch) { return ch == 7 ? ParamCode::Digital : ParamCode::MilliVolt; }, &read);
    for (int ch = 7; ch < 12; ++ch) {
        EXPECT_EQ(edited.at(ch, 11), ch == 8 ? 2.5 : 0) << ch;
        EXPECT_EQ(edited.at(ch, 12), 0) << ch;
    }
    // Channel 7 not a digital input: nothing from 7 on.
    CSensor::CalArray other;
    other.resize(12, 16);
    other.at(7, 5) = 1;
    CopyLoggerDigitalItems(other, [](int) { return ParamCode::MilliVolt; });
    EXPECT_EQ(other.at(7, 11), 0);
    // A block too small for items 11 and 12 is left alone.
    CSensor::CalArray small;
    small.resize(12, 10);
    small.at(0, 5) = 1;
    const CSensor::CalArray before = small;
    CopyLoggerDigitalItems(small, [](int) { return 0; });
    EXPECT_EQ(small.items, 10);
    for (int ch = 0; ch < 12; ++ch)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(small.at(ch, i), before.at(ch, i)) << ch << " " << i;
}

TEST(Copies, MvqLinesFromA1AndB1)
{
    CSensor::CalArray cal;
    cal.resize(6, 10);
    cal.at(0, 1) = 1.5;
    cal.at(0, 2) = -2;
    cal.at(1, 1) = 7;
    CopyMvqLines(cal, 1, 6);
    EXPECT_EQ(cal.at(2, 1), 1.5);
    EXPECT_EQ(cal.at(4, 2), -2);
    EXPECT_EQ(cal.at(3, 1), 0);  // B channels untouched
    CopyMvqLines(cal, 2, 6);
    EXPECT_EQ(cal.at(3, 1), 7);
    EXPECT_EQ(cal.at(5, 1), 7);
    cal.at(2, 1) = 9;
    CopyMvqLines(cal, 3, 6);  // A2 copies nothing
    EXPECT_EQ(cal.at(4, 1), 1.5);
}

TEST(Checks, MaskPAndDescriptions)
{
    EXPECT_EQ(EnableMask(std::vector<bool>(32, true)), 0xFFFFFFFFu);
    EXPECT_EQ(EnableMask({true, false, true}), 5u);
    EXPECT_EQ(EnableMask(std::vector<bool>(40, true)), 0xFFFFFFFFu);

    using namespace ParamCode;
    EXPECT_TRUE(RefuseElectrodeP(PH, PH, 0.005));
    EXPECT_TRUE(RefuseElectrodeP(None, ISE, -0.01));
    EXPECT_FALSE(RefuseElectrodeP(PH, ISE, 0.02));
    EXPECT_FALSE(RefuseElectrodeP(PH, Redox, 0));
    EXPECT_FALSE(RefuseElectrodeP(Nitrate, Nitrate, 0));  // the box is hidden on a nitrate page
    EXPECT_FALSE(RefuseElectrodeP(Conductivity, PH, 0));

    EXPECT_EQ(ElectrodeDescription(ISE, QStringLiteral("ISE"), QStringLiteral("Chloride"), 3),
              QStringLiteral("ISE-Chloride-3"));
    EXPECT_EQ(ElectrodeDescription(PH, QStringLiteral("pH"), QString(), 2), QStringLiteral("pH - 2"));
    EXPECT_EQ(ElectrodeDescription(Nitrate, QStringLiteral("ISE_Nitrate"), QString(), 4),
              QStringLiteral("ISE_Nitrate-4"));
    EXPECT_FALSE(ElectrodeDescription(7, QStringLiteral("x"), QString(), 1));
}
