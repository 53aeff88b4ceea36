#include "diagnostics/ForcedValues.h"

#include "link/Numeric.h"
#include "link/Utils.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"

#include <cmath>
#include <limits>

namespace diagnostics {

namespace {

bool IsThermistorFamily(int code)
{
    return code == ChannelType::Thermistor || code == ChannelType::OneWireTemperature ||
           code == ChannelType::Thermistor2;
}

bool IsPhFamily(int code) { return code == ChannelType::PH || code == ChannelType::ISE || code == ChannelType::Nitrate; }

bool IsPressure(int code) { return code == ChannelType::Pressure || code == ChannelType::Pressure2; }

// Microsiemens per centimetre, however the micro sign was written or upper-cased.
bool IsMicroSiemens(const QString& units)
{
    const QString u = units.toUpper();
    return u == QLatin1String("US/CM") || u == QStringLiteral("\u00B5S/CM") || u == QStringLiteral("\u039CS/CM");
}

// x / d, or nothing when d is zero or the quotient is not a finite number.
bool Divide(double& x, double d)
{
    if (d == 0)
        return false;
    x /= d;
    return std::isfinite(x);
}

// The thermistor search of the display value: counts 0 to 32000, the value taken to fall as the
// counts rise; one of the two counts between which the display value crosses Value (0 when every
// value lies below it, 32000 when none does). At most 15 conversions.
qint32 SearchDisplay(CSensor& sensor, int channel, double value, double temperature)
{
    qint32 lo = 0, hi = 32000;
    while (hi > lo) {
        const double mid = (double(lo) + double(hi)) / 2;  // whole or half
        const double r = sensor.ConvertCounts(static_cast<qint32>(Numeric::RoundEven(mid)), temperature, channel);
        if (value > r)
            hi = static_cast<qint32>(std::floor(mid));
        else
            lo = static_cast<qint32>(std::floor(mid + 0.8));
    }
    return lo;
}

// The same search on an inner stage (base units or the advanced-calibration stage), whose
// direction is taken from the two ends of the range; the nearer of the two counts around the
// crossing.
std::optional<qint32> SearchStage(CSensor& sensor, int channel, double value, double temperature, int stage)
{
    auto at = [&](qint32 c) {
        sensor.ConvertCounts(c, temperature, channel);
        return sensor.Results(channel, stage);
    };
    qint32 lo = 0, hi = 32000;
    const double vlo = at(lo), vhi = at(hi);
    if (!std::isfinite(vlo) || !std::isfinite(vhi))
        return std::nullopt;
    const bool rising = vhi >= vlo;
    if (rising ? value <= vlo : value >= vlo)
        return lo;
    if (rising ? value >= vhi : value <= vhi)
        return hi;
    double flo = vlo, fhi = vhi;
    while (hi - lo > 1) {
        const qint32 mid = lo + (hi - lo) / 2;
        const double f = at(mid);
        if (rising ? f < value : f > value) {
            lo = mid;
            flo = f;
        } else {
            hi = mid;
            fhi = f;
        }
    }
    return std::fabs(value - flo) <= std::fabs(fhi - value) ? lo : hi;
}

}  // namespace

double ParseForceText(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            continue;
        s += c;
    }
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto digit = [&](qsizetype k) { return k < n && s.at(k) >= QLatin1Char('0') && s.at(k) <= QLatin1Char('9'); };
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ++i;
    const qsizetype mantissaStart = i;
    while (digit(i))
        ++i;
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (digit(i))
            ++i;
    }
    bool anyDigit = false;
    for (qsizetype k = mantissaStart; k < i; ++k)
        anyDigit = anyDigit || s.at(k).isDigit();
    if (!anyDigit)
        return 0;
    qsizetype end = i;
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('d') ||
                  s.at(i) == QLatin1Char('D'))) {
        qsizetype k = i + 1;
        if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
            ++k;
        if (digit(k)) {
            while (digit(k))
                ++k;
            end = k;
        }
    }
    QString number = s.left(end);
    number.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)  // an exponent beyond the double range
        return number.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                                   : std::numeric_limits<double>::infinity();
    return value;
}

std::optional<qint32> RoundToCounts(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = Numeric::RoundEven(value);
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(r);
}

std::optional<qint32> ResultsInverse(CSensor& sensor, int Channel, double Value, double Temperature, int Indx)
{
    if (Indx <= Stage::Counts)
        return RoundToCounts(Value);
    const int code = sensor.ChannelCode(Channel);
    if (!std::isfinite(Value))
        return std::nullopt;

    if (IsThermistorFamily(code)) {
        if (!sensor.HasResults(Channel))
            return std::nullopt;
        if (Indx >= Stage::AdvUnits)
            return SearchDisplay(sensor, Channel, Value, Temperature);
        return SearchStage(sensor, Channel, Value, Temperature, Indx);
    }

    if (IsPhFamily(code)) {
        auto A = [&](int n) { return sensor.AdvancedCal(Channel, n); };
        auto F = [&](int n) { return sensor.FieldCal(Channel, n); };
        double x = Value;
        if (Indx >= Stage::AdvUnits && sensor.ChannelUnitsText(Channel).toUpper() == QLatin1String("PH")) {
            double tc = Temperature - sensor.ChannelUnitsOffset(0);
            if (!Divide(tc, sensor.ChannelUnitsSlope(0)))
                return std::nullopt;
            const double z = (tc - F(5)) * A(8) + F(2);
            double slope = F(1) * A(7) + F(2) - z;
            if (!Divide(slope, A(7)))
                return std::nullopt;
            x = z + Value * slope;
        }
        if (Indx >= Stage::AdvCal) {
            x -= A(2);
            if (!Divide(x, A(1)))
                return std::nullopt;
        }
        x = x / 1000 * sensor.ChannelSlope(Channel) - sensor.ChannelOffset(Channel);
        return RoundToCounts(x);
    }

    return RoundToCounts(Value);
}

int RecordPosition(const CSensor& sensor, int Position)
{
    int p = 2 + Position;
    for (int k = 0; k < Position; ++k)
        if (sensor.ChannelCode(sensor.ChannelMap(k)) == ChannelType::Conductivity)
            ++p;
    return p;
}

std::vector<ForceOutcome> ApplyForcedValues(CSensor& sensor, StatusCode ResultCode, RegisterWords& Data,
                                            const std::vector<ForceRequest>& forces)
{
    const int used = sensor.ChannelsUsedCount();
    std::vector<ForceOutcome> outcomes(static_cast<std::size_t>(std::max(used, 0)), ForceOutcome::NotForced);
    if (ResultCode != stsOK)
        return outcomes;

    // The record temperature: channel 0's display value of the unforced first channel word.
    double T = 0;
    if (Data.size() > 2)
        T = sensor.ConvertCounts(Utils::ToSigned16(Data[2]), 0.0, 0);

    const qsizetype words = static_cast<qsizetype>(Data.size());
    for (int k = 0; k < used && k < static_cast<int>(forces.size()); ++k) {
        const ForceRequest& force = forces[static_cast<std::size_t>(k)];
        if (force.text.isEmpty())
            continue;
        const int s = force.stage;
        const int ch = sensor.ChannelMap(k);
        const int code = sensor.ChannelCode(ch);
        const int P = RecordPosition(sensor, k);
        const bool twoWords = code == ChannelType::Conductivity;
        if (P >= words || (twoWords && P + 1 >= words)) {
            outcomes[static_cast<std::size_t>(k)] = ForceOutcome::NoValue;
            continue;
        }
        const double v = ParseForceText(force.text);

        std::optional<qint32> counts;
        double x = v;
        bool ok = true;
        if (IsPressure(code)) {
            if (s >= Stage::BaseUnits)
                x = sensor.ChannelSlope(ch) * x - sensor.ChannelOffset(ch);
            counts = RoundToCounts(x);
        } else if (code == ChannelType::Redox) {
            if (s >= Stage::AdvUnits)
                x -= sensor.AdvancedCal(ch, 3);
            if (s >= Stage::AdvCal) {
                x -= sensor.AdvancedCal(ch, 2);
                ok = Divide(x, sensor.AdvancedCal(ch, 1));
            }
            if (ok && s >= Stage::BaseUnits)
                x = x / 1000 * sensor.ChannelSlope(ch) - sensor.ChannelOffset(ch);
            if (ok)
                counts = RoundToCounts(x);
        } else if (code == ChannelType::Conductivity) {
            if (s >= Stage::Units) {
                const QString units = sensor.ChannelUnitsText(ch);
                if (IsMicroSiemens(units))
                    x /= 1000;
                else if (units.toUpper() == QLatin1String("MG/L"))
                    ok = Divide(x, 1000 * sensor.FieldCal(ch, 4));
            }
            if (ok && s >= Stage::Field) {
                const double R = sensor.Results(0, 4);
                ok = Divide(x, (R - sensor.FieldCal(ch, 1)) * (sensor.FieldCal(ch, 3) / 100) + 1);
            }
            if (ok && s >= Stage::AdvUnits)
                ok = Divide(x, sensor.FieldCal(ch, 5));
            if (ok && s >= Stage::AdvCal) {
                double q = 1000;
                ok = Divide(q, x);
                x = q;
            }
            if (ok && s >= Stage::BaseUnits)
                x = sensor.ChannelSlope(ch) * x - sensor.ChannelOffset(ch);
            if (ok)
                counts = RoundToCounts(x);
        } else if (IsThermistorFamily(code)) {
            if (k == 0)
                T = v;
            counts = ResultsInverse(sensor, ch, v, 25.0, s);
        } else if (IsPhFamily(code)) {
            counts = ResultsInverse(sensor, ch, v, T, s);
        } else {
            counts = RoundToCounts(v);
        }

        if (!counts) {
            outcomes[static_cast<std::size_t>(k)] = ForceOutcome::NoValue;
            continue;
        }
        if (twoWords)
            Modbus::LongToRegisters(Data, P, *counts);
        else
            Data[static_cast<std::size_t>(P)] = *counts;
        outcomes[static_cast<std::size_t>(k)] = ForceOutcome::Forced;
    }
    return outcomes;
}

bool ForceWarning(const CSensor& sensor, int Position, int Stage)
{
    const int code = sensor.ChannelCode(sensor.ChannelMap(Position));
    if (IsPressure(code))
        return Stage >= 2;
    if (code == ChannelType::Thermistor || code == ChannelType::Thermistor2)
        return !sensor.NewInterface() && Stage >= 3;
    if (code == ChannelType::Redox || code == ChannelType::OneWireTemperature)
        return Stage >= 3;
    return false;
}

}  // namespace diagnostics
