/*
 * Works out the limits between which the axes of a loaded file are drawn, and the title of a value
 * axis. FullScaleOf chooses a range by channel type and passes it, where the type needs it,
 * through the field calibration and then the unit conversion. ComputeChannelLimits puts that range
 * in order, falls back on the data's limits where it is unusable, and stores all sets of limits in
 * the GraphState. Axis 0 of that state is time and is filled by ComputeTimeLimits, which needs the
 * record stamps to be loaded, starting at index 1.
 */
#include "graph/AxisLimits.h"

#include "link/Numeric.h"
#include "sensor/SensorData.h"
#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"
#include "sensor/UnitsTables.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace graph {

namespace {

using CT = ChannelType;

// The number a text starts with (blanks skipped, a sign, digits with one decimal point, an
// exponent); 0 when it starts with none.
double leadingValue(const QString& text)
{
    // "30 PSI" gives 30, "-.5" gives -0.5 and "abc" gives 0, so a caller cannot tell a missing
    // number from a zero.
    const QString t = text.trimmed();
    qsizetype end = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype from = end;
        while (end < n && t[end].isDigit() && t[end].unicode() < 128)
            ++end;
        return end > from;
    };
    if (end < n && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-')))
        ++end;
    bool any = digits();
    if (end < n && t[end] == QLatin1Char('.')) {
        ++end;
        any = digits() || any;
    }
    if (!any)
        return 0;
    if (end < n && (t[end] == QLatin1Char('e') || t[end] == QLatin1Char('E'))) {
        // Remembers where the exponent mark stands. In "2e" or "2e+" no digits follow, so the end
        // goes back to the mark and the value is 2.
        qsizetype mark = end++;
        if (end < n && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-')))
            ++end;
        if (!digits())
            end = mark;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    // A number too large for a double, such as "1e999", counts as 0.
    return ok && std::isfinite(v) ? v : 0;
}

bool unitsAre(const QString& units, const char* text)
{
    return units.compare(QString::fromUtf8(text), Qt::CaseInsensitive) == 0;
}

bool userScale(int code)
{
    // The code is an index into the table of unit names, so its range is tested first. Only the
    // first four letters of the name count, in either case.
    return code >= 0 && code < gsUnitsName.size() &&
           QStringView(gsUnitsName.at(code)).left(4).compare(u"USER", Qt::CaseInsensitive) == 0;
}

double conv(double x, int code) { return Utils::ConvertUnits(x, code, true); }

// The ohms range of a thermistor shown as a resistance.
FullScale ohmsRange(const SensorData& s, int ch)
{
    FullScale f;
    f.lower = 0.0;
    // With range code 1 the slope decides: a slope of 10 gives floor(3276.8) * 1000 = 3276000. A
    // slope of 0 leaves the upper bound absent, so the data's bound is used later. Otherwise a
    // range text of 100 gives 105000.
    if (s.ChannelRangeCode(ch) == 1) {
        if (s.ChannelSlope(ch) != 0)
            f.upper = std::floor(32768.0 / s.ChannelSlope(ch)) * 1000.0;
    } else {
        f.upper = leadingValue(s.ChannelRangeText(ch)) * 1050.0;
    }
    return f;
}

FullScale both(double lower, double upper) { return FullScale{lower, upper}; }

}  // namespace

FullScale FullScaleOf(const SensorData& s, int ch)
{
    // The same code serves three purposes below: it gives the channel type, finds the unit's name
    // and selects the conversion.
    const int p = s.ChannelCode(ch);
    const QString units = s.ChannelUnitsText(ch);
    auto cal = [&](int k) { return s.FieldCal(ch, k); };
    auto adv = [&](int k) { return s.AdvancedCal(ch, k); };
    // Item 1 is the factor and item 2 the offset. Both bounds must be present, as they are read
    // without a test. A negative factor turns them round, which ComputeChannelLimits puts right.
    auto fieldCalibrated = [&](FullScale f) {
        f.lower = cal(1) * *f.lower + cal(2);
        f.upper = cal(1) * *f.upper + cal(2);
        return f;
    };
    auto converted = [](FullScale f, int code) {
        if (f.lower)
            f.lower = conv(*f.lower, code);
        if (f.upper)
            f.upper = conv(*f.upper, code);
        return f;
    };
    // The range lists of the two voltage types, chosen by the range number in calibration item 3.
    auto voltage = [&](const double (&list)[6]) -> FullScale {
        // A user scale states its bounds directly in items 8 and 9, so they are not converted.
        if (userScale(p))
            return both(cal(8), cal(9));
        const double n = cal(3);
        // Written as a negation so that a NaN is refused too. The test on k below catches 5.5,
        // which rounds to the even 6.
        if (!(n >= -0.5 && n <= 5.5))
            return {};
        const auto k = static_cast<std::size_t>(Numeric::RoundEvenInt(n));
        if (k > 5)
            return {};
        return converted(both(list[k], -list[k]), p);
    };
    const bool shownAsOhms = gbThermistorAsOhms;
    const bool kp44 = Models::Is(s.SensorCode(), Model::KP44);

    const ChannelType type = ChannelTypes::Of(p).value_or(CT::None);
    switch (type) {
    case CT::Pressure:
    case CT::Pressure2: {
        // The first pressure type takes its range from the file's channel 0.
        const float r = static_cast<float>(leadingValue(s.ChannelRangeText(type == CT::Pressure ? 0 : ch)));
        // A range of 30 gives -1.5 to 31.5 before calibration, 5 percent of the range beyond
        // either end.
        return converted(fieldCalibrated(both(-0.05 * r, 1.05 * r)), p);
    }
    case CT::Thermistor:
        // A KP44 skips this case and the next, and takes the fixed range of -2 to 42 below.
        if (shownAsOhms && !kp44)
            return ohmsRange(s, ch);
        if (s.NewInterface() && !kp44)
            return converted(both(adv(8) - 2, adv(9) + 2), ChannelTypes::Code(CT::Thermistor));
        return converted(fieldCalibrated(both(-2, 42)), p);
    case CT::Thermistor2:
        if (shownAsOhms)
            return ohmsRange(s, ch);
        // The limits are widened by 2 on either side and converted with the code of the first
        // thermistor type, not with the channel's own.
        return converted(both(adv(8) - 2, adv(9) + 2), ChannelTypes::Code(CT::Thermistor));
    case CT::OneWireTemperature:
        return converted(both(-40, 125), ChannelTypes::Code(CT::OneWireTemperature));
    case CT::OxygenTemperature:
        return converted(both(0, 100), p);
    case CT::PH:
        if (unitsAre(units, "MV"))
            return both(-500, 500);
        if (unitsAre(units, "PH"))
            return both(0, 14);
        // Another unit gives no bounds at all, so the axis will take the limits of the data.
        return {};
    case CT::ISE:
    case CT::Nitrate:
        if (unitsAre(units, "MV"))
            return both(-500, 500);
        // The larger bound stands first; ComputeChannelLimits swaps the pair to 1 and 100000.
        return both(100000, 1);
    case CT::Redox:
        return both(-500, 500);
    case CT::Conductivity: {
        FullScale f;
        f.lower = 0.0;
        const int range = s.ChannelRangeCode(1);
        const double factor = range == 2 ? 2 : range == 3 ? 3 : 1;
        // Range code 2 gives 200000 in the first unit and 200 in the second. In another unit the
        // upper bound stays absent while the lower one remains 0.
        if (unitsAre(units, "µS/CM") || unitsAre(units, "US/CM"))
            f.upper = 100000 * factor;
        else if (unitsAre(units, "mS/CM"))
            f.upper = 100 * factor;
        return f;
    }
    case CT::MilliVolt: {
        static const double list[6] = {-5000, -2500, -1250, -600, -300, -150};
        return voltage(list);
    }
    case CT::MicroVolt: {
        static const double list[6] = {-160000, -80000, -40000, -20000, -10000, -5000};
        return voltage(list);
    }
    case CT::CurrentLoop:
        if (userScale(p))
            return both(cal(8), cal(9));
        return converted(both(4000, 20000), p);
    case CT::Digital:
        if (userScale(p))
            return both(cal(8), cal(9));
        return converted(both(-10000, 10000), p);
    case CT::Pulse:
        return both(0, 200);
    case CT::DissolvedOxygen:
        return both(0, 25);
    case CT::TippingBucket:
        return both(0, 50);
    case CT::None:  // and a code outside the table
        return {};
    }
    return {};
}

std::pair<double, double> DataLimitsOf(double minimum, double maximum)
{
    double span = static_cast<float>(maximum - minimum);
    if (span == 0)
        span = 1;
    // Values from 10 to 20 give 9.8 to 20.2; a constant 5 gives 4.98 to 5.02, so the axis never
    // has a zero span.
    return {minimum - span / 50, maximum + span / 50};
}

std::pair<double, double> TimeSpanOf(double firstStamp, double lastStamp)
{
    // Stamps are in days. Counted in seconds, a first stamp of 10.95 becomes 11 and one of 10.5
    // becomes 10; a last stamp of 20.05 becomes 20 and one of 20.5 becomes 21.
    return {std::floor(firstStamp * 86400 + 0.1) / 86400, std::floor(lastStamp * 86400 + 0.9) / 86400};
}

void ComputeChannelLimits(GraphState& state, const SensorData& sensor, int i)
{
    // Axis 0 is time and has no column. Column i - 1 belongs to axis i, and ChannelMap turns the
    // column into the file's channel number.
    if (i < 1 || i > kMaxAxis)
        return;
    const auto [dataLower, dataUpper] = DataLimitsOf(sensor.DataMin(i - 1), sensor.DataMax(i - 1));
    state.lower(i, DataLimits) = dataLower;
    state.upper(i, DataLimits) = dataUpper;

    const FullScale f = FullScaleOf(sensor, sensor.ChannelMap(i - 1));
    double lower = f.lower.value_or(dataLower);
    double upper = f.upper.value_or(dataUpper);
    // Bounds arrive in reverse from a negative calibration factor or from a pair listed that way.
    if (upper < lower) {
        const double old = upper;
        upper = lower;
        lower = static_cast<float>(old);
    }
    // A full scale that cannot be known (a range without a number, a zero span, a value that is
    // not finite) would draw the channel nowhere: its axis takes the data's limits instead.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower)) {
        lower = dataLower;
        upper = dataUpper;
    }
    state.lower(i, FullScaleLimits) = lower;
    state.upper(i, FullScaleLimits) = upper;
    // Copied only after the full scale is final, so the current and user sets start with the
    // corrected bounds.
    state.limits[CurrentLimits][i] = state.limits[FullScaleLimits][i];
    state.limits[UserLimits][i] = state.limits[FullScaleLimits][i];
    state.limitSelections[i] = FullScaleLimits;
}

void ComputeTimeLimits(GraphState& state)
{
    // Stamps occupy the indexes 1 to recordCount, so the vector needs one element more than there
    // are records; otherwise the time axis is left as it is.
    if (state.recordCount < 1 || state.time.size() <= static_cast<std::size_t>(state.recordCount))
        return;
    const auto [lower, upper] = TimeSpanOf(state.time[1], state.time[static_cast<std::size_t>(state.recordCount)]);
    for (int set = CurrentLimits; set <= UserLimits; ++set) {
        state.lower(0, set) = lower;
        state.upper(0, set) = upper;
    }
    state.limitSelections[0] = FullScaleLimits;
}

QString AxisTitleOf(const SensorData& sensor, int ch)
{
    QString title = sensor.ChannelHeader(ch);
    if (ChannelTypes::Of(sensor.ChannelCode(ch)) == CT::Conductivity) {
        // The general number form: up to 15 significant digits, no trailing zeros, no grouping.
        QLocale general = QLocale::system();
        general.setNumberOptions(QLocale::OmitGroupSeparator);
        title += QStringLiteral(" - ") + general.toString(sensor.FieldCal(ch, 1), 'g', 15);
        // Item 2 selects the ending: with items 1, 2 and 3 at 25, 0 and 2 the title ends in " - 25
        // °C / TC= 2.00", where the system's decimal mark is a point.
        if (sensor.FieldCal(ch, 2) != 0)
            title += QStringLiteral(" °C / nLFn");
        else
            title += QStringLiteral(" °C / TC= ") + QLocale::system().toString(sensor.FieldCal(ch, 3), 'f', 2);
    }
    return title;
}

}  // namespace graph
