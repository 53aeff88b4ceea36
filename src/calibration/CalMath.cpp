/*
 * Turns the numbers of the calibration boxes into slopes, offsets, curves, labels and masks, and
 * keeps no state between calls. Text becomes a number through TypedNumber, and the fit functions
 * take an empty optional as a missing entry, answering with a default LineFit, whose outcome is
 * Clear. TwoPointFit and ConductivityFit share the line helper; ElectrodeFit works out its own
 * line because its axes are the other way round. AsStored is the common yardstick for what the
 * instrument can hold: the box length check and the copy functions' test for a change both go
 * through it.
 */
#include "calibration/CalMath.h"

#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "sensor/DomainCodes.h"

#include <QLocale>

#include <cmath>
#include <vector>

namespace Calibration {

namespace {

// A locale that writes numbers without digit grouping.
QLocale strict(QLocale locale)
{
    // Omitting the separator makes 1234.5 come out without grouping; rejecting it bears only on
    // parsing, which Fixed does not do.
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return locale;
}

std::optional<double> finite(double value)
{
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

}  // namespace

bool IsNumeric(const QString& text) { return Number(text).has_value(); }

std::optional<double> Number(const QString& text) { return TypedNumber::Parse(text); }

double Val(const QString& text) { return Number(text).value_or(0); }

QString Fixed(double value, int decimals)
{
    // Tested first, as toString would otherwise put a word for infinity or NaN into a number box.
    if (!std::isfinite(value))
        return {};
    if (decimals < 0)
        decimals = 0;
    // A request for 20 decimals is silently served with 15.
    if (decimals > 15)
        decimals = 15;
    return strict(QLocale()).toString(value, 'f', decimals);
}

// The round trip drops the digits the registers cannot hold, so two doubles that differ only there
// come back equal.
double AsStored(double value)
{
    std::vector<qint32> words;
    Utils::EncodeSensorFloat(words, 0, value);
    return Utils::DecodeSensorFloat(words, 0);
}

// About half the maximum of an IEEE single, (2^24 - 1) x 2^104, so a check against FLT_MAX would
// let too large a value pass.
double LargestStored() { return std::ldexp(8388607.0, 104); }

QString TooLargeReason(double value, int decimals, int length)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(std::fabs(value) <= LargestStored()))
        return QStringLiteral("the instrument holds numbers up to %1").arg(QLocale().toString(LargestStored(), 'g', 2));
    // Sign and decimal separator count as characters: -12.5 with 2 decimals becomes "-12.50", 6
    // characters, and is refused by a box of 5.
    if (Fixed(AsStored(value), decimals).size() > length)
        return QStringLiteral("with %1 decimals it does not fit into the box's %2 characters").arg(decimals).arg(length);
    return {};
}

QString MeasuredSameText() { return QStringLiteral(" The measured values must be different! "); }
QString ActualSameText() { return QStringLiteral(" The actual values must be different! "); }

QString ErrorText(LineFit::Outcome outcome)
{
    switch (outcome) {
    case LineFit::MeasuredSame:
        return MeasuredSameText();
    case LineFit::ActualSame:
        return ActualSameText();
    default:
        return {};
    }
}

namespace {

// The m of 0 only fills the field: with OnePoint the slope stays whatever the caller already has.
LineFit onePoint(double b)
{
    if (!std::isfinite(b))
        return {};
    return {LineFit::OnePoint, 0, b};
}

LineFit line(double a1, double m1, double a2, double m2)
{
    // Equal measured values would divide by 0. They are tested first, so two identical points
    // report MeasuredSame and not ActualSame.
    if (m1 == m2)
        return {LineFit::MeasuredSame, 0, 0};
    if (a1 == a2)
        return {LineFit::ActualSame, 0, 0};
    // Measured 1 and 3 against actual 10 and 14 give m = 4 / 2 = 2 and b = 10 - 1 x 2 = 8.
    const double m = (a2 - a1) / (m2 - m1);
    const double b = a1 - m1 * m;
    if (!std::isfinite(m) || !std::isfinite(b))
        return {};
    return {LineFit::TwoPoints, m, b};
}

// A second point with only one of its two boxes filled counts as absent, and the one-point rule
// applies.
bool secondPoint(std::optional<double> a2, std::optional<double> m2) { return a2 && m2; }

}  // namespace

LineFit TwoPointFit(std::optional<double> a1, std::optional<double> m1, std::optional<double> a2,
                    std::optional<double> m2, double storedSlope)
{
    if (!a1 || !m1)
        return {};
    if (!secondPoint(a2, m2))
        return onePoint(*a1 - storedSlope * *m1);
    return line(*a1, *m1, *a2, *m2);
}

LineFit ElectrodeFit(std::optional<double> a1, std::optional<double> m1, std::optional<double> a2,
                     std::optional<double> m2, double slopeBox, bool ise)
{
    if (!a1 || !m1)
        return {};
    if (!secondPoint(a2, m2)) {
        double x1 = *a1;
        if (ise) {
            if (x1 <= 0)
                return {};
            x1 = std::log10(x1);
        }
        // With pH 7 at 0 mV and a slope of -59, the intercept is 0 + 59 x 7 = 413.
        return onePoint(*m1 - slopeBox * x1);
    }
    // Both equality tests come before the logarithm, so equal entries get their error text even
    // where an ISE concentration is not positive.
    if (*m1 == *m2)
        return {LineFit::MeasuredSame, 0, 0};
    if (*a1 == *a2)
        return {LineFit::ActualSame, 0, 0};
    double x1 = *a1;
    double x2 = *a2;
    if (ise) {
        if (x1 <= 0 || x2 <= 0)
            return {};
        x1 = std::log10(x1);
        x2 = std::log10(x2);
    }
    // Slope is mV per pH or per decade, the inverse sense of line(): pH 4 at 177 mV and pH 7 at 0
    // mV give -59 and 413. Should two different concentrations round to the same logarithm, the
    // division is not finite and the test below clears the result.
    const double slope = (*m2 - *m1) / (x2 - x1);
    const double intercept = *m1 - x1 * slope;
    if (!std::isfinite(slope) || !std::isfinite(intercept))
        return {};
    return {LineFit::TwoPoints, slope, intercept};
}

LineFit RedoxFit(std::optional<double> a1, std::optional<double> m1)
{
    if (!a1 || !m1)
        return {};
    return onePoint(*a1 - *m1);
}

LineFit ConductivityFit(std::optional<double> a1, std::optional<double> m1, std::optional<double> a2,
                        std::optional<double> m2, std::optional<double> liveValue)
{
    if (!a1 || !m1)
        return {};
    if (!secondPoint(a2, m2)) {
        // The measured box must still hold a number to get here, although its value does not enter
        // the one-point offset.
        if (!liveValue)
            return {};
        return onePoint(*a1 - *liveValue);
    }
    return line(*a1, *m1, *a2, *m2);
}

std::optional<NitrateCurve> NitrateFit(const std::array<std::optional<double>, 3>& ppm,
                                       const std::array<std::optional<double>, 3>& mv)
{
    for (int k = 0; k < 3; ++k)
        if (!ppm[k] || !mv[k] || *ppm[k] <= 0)
            return std::nullopt;
    const double x1 = std::log10(*ppm[0]), x2 = std::log10(*ppm[1]), x3 = std::log10(*ppm[2]);
    const double y1 = *mv[0], y2 = *mv[1], y3 = *mv[2];
    // Equals (x2 - x1)(x3 - x1)(x3 - x2), the common denominator of the three coefficients. For 1,
    // 10 and 100 ppm x is 0, 1 and 2, so d = 2; readings of 5, 7 and 11 mV then give d0 = 5, d1 =
    // 1 and d2 = 1.
    const double d = x3 * x3 * x2 + x2 * x2 * x1 + x1 * x1 * x3 - x1 * x1 * x2 - x2 * x2 * x3 - x3 * x3 * x1;
    if (d == 0)
        return std::nullopt;
    NitrateCurve c;
    c.d0 = (x3 * x3 * x2 * y1 + x2 * x2 * x1 * y3 + x1 * x1 * x3 * y2 - x1 * x1 * x2 * y3 - x2 * x2 * x3 * y1
            - x3 * x3 * x1 * y2)
           / d;
    c.d1 = (x2 * x2 * y1 + x3 * x3 * y2 + x1 * x1 * y3 - x1 * x1 * y2 - x2 * x2 * y3 - x3 * x3 * y1) / d;
    c.d2 = (x2 * y3 + x1 * y2 + x3 * y1 - x2 * y1 - x3 * y2 - x1 * y3) / d;
    if (!std::isfinite(c.d0) || !std::isfinite(c.d1) || !std::isfinite(c.d2))
        return std::nullopt;
    return c;
}

std::optional<double> CellConstant(double expected, double measured)
{
    if (expected == 0 || measured == 0)
        return std::nullopt;
    return finite(expected / measured);
}

std::optional<double> NonLinearCoefficient(double t)
{
    const double e = std::exp(231.17628 / (t + 86.39123) - 1.992186);
    // The sum must be positive to stay above the pole at -86.39123, and the base of pow must be
    // positive because a negative one with a fractional exponent gives NaN. As t grows, e sinks
    // towards about 0.136, so very high temperatures are refused as well.
    if (!std::isfinite(e) || t + 86.39123 <= 0 || e - 0.198058 <= 0)
        return std::nullopt;
    const double p = std::pow(e - 0.198058, 0.965078);
    return finite((p * 0.962144 + 0.037856) * 1.116);
}

std::optional<double> CompensatedConductivity(const Compensation& in)
{
    if (in.conductance == 0 || in.cell2 == 0)
        return std::nullopt;
    const bool oldFirmware = Firmware::OldConductivity(in.firmware);
    // Old firmware takes its constant from the CELL 2 box, yet cell2 must be nonzero for newer
    // firmware too.
    const double k = oldFirmware ? in.cell2 : in.cellConstant;
    const double g = k * in.conductance;
    double alpha = in.coefficient;
    if (in.nonLinear) {
        const auto f = NonLinearCoefficient(in.temperature);
        if (!f)
            return std::nullopt;
        alpha = *f;
    }
    // At 30 degrees with a reference of 25 and 2 % per degree the divisor is 5 x 2 / 100 + 1 =
    // 1.1.
    const double divisor = (in.temperature - in.reference) * alpha / 100 + 1;
    if (divisor == 0 || !std::isfinite(divisor))
        return std::nullopt;
    double c = g / divisor;
    if (oldFirmware) {
        c *= 1000;
    } else {
        // The unit fields count only on newer firmware. The TDS factor comes last and so scales
        // the unit offset along with the value.
        c = c * in.factor * in.unitsSlope + in.unitsOffset;
        if (in.unitsMgL)
            c *= in.tdsFactor;
    }
    return finite(c);
}

bool IsUserUnitsName(const QString& unitName) { return unitName.left(4).toUpper() == QLatin1String("USER"); }

double UserUnitsOffset(double m, double b, double scale, double userOffset)
{
    // Follows from putting user = scale x value + userOffset on both sides of the line: m = 1.1, b
    // = 2, scale 10 and offset 5 give 20 - 0.5 = 19.5.
    return b * scale + (1 - m) * userOffset;
}

int UserUnitsDecimals(double decimalPlacesItem)
{
    const double d = Numeric::RoundEven(decimalPlacesItem + 1);
    if (!std::isfinite(d) || d < 0)
        return 0;
    // Capped while still a double, since converting one beyond the range of int is undefined.
    return d > 15 ? 15 : static_cast<int>(d);
}

std::optional<double> OffsetFromShown(double m, double shown, double unitOffset, double unitSlope)
{
    if (unitSlope == 0)
        return std::nullopt;
    // Undoes UserUnitsOffset: 19.5 shown with m = 1.1, offset 5 and slope 10 gives (0.5 + 19.5) /
    // 10 = 2.
    return finite(((m - 1) * unitOffset + shown) / unitSlope);
}

std::optional<double> ConductivityOffsetFromShown(double shown, double unitSlope, bool mgL, double tdsFactor)
{
    if (unitSlope == 0 || (mgL && tdsFactor == 0))
        return std::nullopt;
    double b = shown / unitSlope;
    if (mgL)
        b /= tdsFactor;
    return finite(b);
}

void CopyLoggerDigitalItems(CSensor::CalArray& cal, const std::function<int(int)>& channelCode,
                            const CSensor::CalArray* asRead)
{
    // A source item counts as changed when the instrument would store another number for it.
    auto changed = [&cal, asRead](int ch, int item) {
        // Compared as stored, so digits lost in the registers do not count as a change. Without
        // asRead, or where it lacks the item, the source is copied.
        return !asRead || !asRead->has(ch, item) || AsStored(cal.at(ch, item)) != AsStored(asRead->at(ch, item));
    };
    auto copy = [&cal, &changed](int first, int last) {
        for (int ch = first; ch <= last; ++ch) {
            if (!cal.has(ch, 12))
                continue;
            // Each item is judged alone: a change to item 5 updates item 11 and leaves item 12
            // untouched.
            if (changed(ch, 5))
                cal.at(ch, 11) = cal.at(ch, 5);
            if (changed(ch, 6))
                cal.at(ch, 12) = cal.at(ch, 6);
        }
    };
    // Item 10 of the first channel in a range decides for the whole range, here channels 0 and 1.
    if (cal.value(0, 10) == 3)
        copy(0, 1);
    if (cal.value(2, 10) == 2)
        copy(2, 2);
    if (cal.value(3, 10) == 2)
        copy(3, 4);
    if (cal.value(5, 10) == 2)
        copy(5, 6);
    // The value looked for is 0, so item 10 must also be present; channelCode is asked only once
    // both tests hold.
    if (cal.has(7, 10) && cal.value(7, 10) == 0 && ChannelTypes::Of(channelCode(7)) == ChannelType::Digital)
        copy(7, 11);
}

void CopyMvqLines(CSensor::CalArray& cal, int listPosition, int channelCount)
{
    if (listPosition != 1 && listPosition != 2)
        return;
    const int source = listPosition - 1;
    // Channels alternate between A and B, hence the step of 2: with 8 channels, position 1 copies
    // channel 0 to 2, 4 and 6, and position 2 copies channel 1 to 3, 5 and 7.
    for (int ch = listPosition + 1; ch <= channelCount - 1; ch += 2) {
        if (!cal.has(ch, 2) || !cal.has(source, 2))
            continue;
        cal.at(ch, 1) = cal.at(source, 1);
        cal.at(ch, 2) = cal.at(source, 2);
    }
}

quint32 EnableMask(const std::vector<bool>& checked)
{
    quint32 mask = 0;
    // Stops at 32 because shifting a quint32 by its full width is undefined; entries beyond are
    // ignored. Checked entries 0 and 2 give 5.
    for (std::size_t i = 0; i < checked.size() && i < 32; ++i)
        if (checked[i])
            mask |= quint32(1) << i;
    return mask;
}

bool RefuseElectrodeP(int channelCode, int kind, double p)
{
    // A channel of type None is checked like an electrode; a code that Of does not know equals no
    // type here.
    const bool electrode = ChannelTypes::Of(channelCode) == ChannelType::None || ChannelTypes::IsElectrode(channelCode);
    if (!electrode)
        return false;
    if (ChannelTypes::Of(kind) != ChannelType::PH && ChannelTypes::Of(kind) != ChannelType::ISE)
        return false;
    return std::fabs(p) <= 0.01;
}

std::optional<QString> ElectrodeDescription(int kind, const QString& typeText, const QString& elementText, int n)
{
    // An unknown kind is folded into None and so leaves the label alone. The cases are spelled out
    // without a default, which lets a compiler warn when a ChannelType is added and not handled
    // here.
    switch (ChannelTypes::Of(kind).value_or(ChannelType::None)) {
    case ChannelType::PH:
    case ChannelType::Redox:
        return typeText + QStringLiteral(" - ") + QString::number(n);
    case ChannelType::ISE:
        return typeText + QLatin1Char('-') + elementText + QLatin1Char('-') + QString::number(n);
    case ChannelType::Nitrate:
        return typeText + QLatin1Char('-') + QString::number(n);
    // No electrode kind.
    case ChannelType::None:
    case ChannelType::Pressure:
    case ChannelType::Thermistor:
    case ChannelType::Conductivity:
    case ChannelType::MilliVolt:
    case ChannelType::CurrentLoop:
    case ChannelType::Pulse:
    case ChannelType::DissolvedOxygen:
    case ChannelType::OxygenTemperature:
    case ChannelType::Pressure2:
    case ChannelType::OneWireTemperature:
    case ChannelType::Digital:
    case ChannelType::Thermistor2:
    case ChannelType::MicroVolt:
    case ChannelType::TippingBucket:
        break;
    }
    return std::nullopt;
}

}  // namespace Calibration
