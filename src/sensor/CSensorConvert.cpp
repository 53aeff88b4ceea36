// Single-value conversion: one count of one channel through the stage chain at a given
// temperature, and back from a display value to a count.
//
// The forward conversion is not the record math: it starts every type from the same common
// start, converts code 15 like pH, adds no -25 to the Redox temperature term, takes conductivity
// from one count and its field cell constant whatever the firmware, divides a voltage's range
// into stage 1, has no temperature terms for the second pressure type, shows a thermistor's S1
// as its ohms, and has no steps for the pulse, oxygen, digital and rain types. Callers (the
// channel-math window's forced values, the monitor limits) rely on these rules as they are.

#include "sensor/DomainCodes.h"
#include "sensor/SensorData.h"
#include "sensor/CSensorMathSteps.h"

#include "link/Numeric.h"

double SensorData::ConvertCounts(qint32 Count, double Temperature, int Channel)
{
    using M = MathSteps;
    if (!ValidChannel(Channel) || static_cast<std::size_t>(Channel) >= image_.resultStages.size())
        return 0;
    const int ch = Channel;
    const int code = image_.channelCode[static_cast<std::size_t>(ch)];
    const M::Channel c = M::ChannelOf(*this, ch);
    const M::Model m = M::ModelOf(*this);
    const double t = Temperature;
    // The entry of the channel number, not of the channel's position among the used ones.
    ResultStages& e = image_.resultStages[static_cast<std::size_t>(ch)];

    e.Counts = Count;
    M::BaseUnitsMilli(c, e);
    e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
    e.Stage3 = e.Stage2;

    switch (ChannelTypes::Of(code).value_or(ChannelType::None)) {
    case ChannelType::Pressure:
        M::PressureStages(c, e);
        break;

    case ChannelType::ISE:
        M::IseStages(c, t, e);
        break;

    case ChannelType::CurrentLoop:
        e.Stage3 = e.Stage2;
        M::FieldStage(c, e);
        M::UserDisplay(c, e);
        break;

    case ChannelType::OneWireTemperature:
        M::BaseUnits(c, e);
        e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
        e.Stage3 = e.Stage2;
        M::FieldStage(c, e);
        M::UnitDisplay(c, e);
        break;

    case ChannelType::Thermistor:
    case ChannelType::Thermistor2:
        if (!image_.newInterface) {
            M::OldThermistor(m, c, e);
            M::FieldStage(c, e);
            M::UnitDisplay(c, e);
            if (m.thermistorAsOhms && !Models::IsLevel(image_.sensorCode))
                e.Stage5 = e.Stage2;
            break;
        }
        // Both codes, every model: the resistance from the common start.
        if (e.Stage2 > 0)
            M::Steinhart(c, e);
        else
            e.Stage3 = 0;
        M::FieldStage(c, e);
        M::UnitDisplay(c, e);
        if (m.thermistorAsOhms)
            e.Stage5 = e.Stage1;
        break;

    case ChannelType::PH:
    case ChannelType::Nitrate:  // both like pH
        M::PhStage3(c, t, e);
        e.Stage4 = e.Stage3;
        e.Stage5 = e.Stage4;
        M::MvDisplay(c, e);
        break;

    case ChannelType::Redox:  // the temperature term without the 25
        e.Stage3 = t * c.A(8) + e.Stage2 + c.A(7);
        e.Stage4 = e.Stage3 + c.F(2);
        e.Stage5 = e.Stage4;
        M::MvDisplay(c, e);
        break;

    case ChannelType::Conductivity:  // one count; the field cell constant; no field line
        M::Conductance(c, e);
        e.Stage3 = e.Stage2 * c.F(5);
        M::TemperatureCompensation(c, t, e);
        M::ConductivityDisplay(c, e);
        break;

    case ChannelType::MilliVolt:
    case ChannelType::MicroVolt: {
        if (c.rangeScaled)
            e.Stage1 = e.Stage1 / c.rangeScale;
        e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
        e.Stage3 = e.Stage2;
        e.Stage4 = e.Stage2 * c.F(1) + c.F(2);
        M::UserDisplay(c, e);
        break;
    }

    case ChannelType::Pressure2:
        M::PressureStages(c, e);
        break;

    case ChannelType::None:  // and a code outside the table
    case ChannelType::Pulse:
    case ChannelType::DissolvedOxygen:
    case ChannelType::OxygenTemperature:
    case ChannelType::Digital:
    case ChannelType::TippingBucket:
        break;  // no steps: S4 and S5 stay as they were
    }

    if (Models::Is(image_.sensorCode, Model::KP40) && ch == 0)
        M::Model1Compensation(c, t, e);
    return e.Stage5;
}

std::optional<qint32> SensorData::ConvertUnitsToCounts(int Channel, double Value, double Temperature)
{
    using M = MathSteps;
    if (!ValidChannel(Channel) || !std::isfinite(Value))
        return std::nullopt;
    const int ch = Channel;
    const int code = image_.channelCode[static_cast<std::size_t>(ch)];

    if (ChannelTypes::IsThermistor(code)) {
        // The converted value falls as the count rises: halve the counts 0 to 32000 until one
        // is left (at most 15 conversions, each leaving its stages in the channel's entry).
        if (static_cast<std::size_t>(ch) >= image_.resultStages.size())
            return std::nullopt;
        qint32 hi = 32000;
        qint32 lo = 0;
        while (hi > lo) {
            const double mid = (double(hi) + double(lo)) / 2;  // a whole or half number
            const double v = ConvertCounts(static_cast<qint32>(Numeric::RoundEven(mid)), Temperature, ch);
            if (Value > v)
                hi = static_cast<qint32>(std::floor(mid));
            else
                lo = static_cast<qint32>(std::floor(mid + 0.8));  // mid, or mid + 0.5 for a half
        }
        return lo;
    }

    const double sl = M::Slope(*this, ch);
    const double a1 = M::A(*this, ch, 1);
    const double a2 = M::A(*this, ch, 2);
    double x = Value;
    if (const auto type = ChannelTypes::Of(code);
        type == ChannelType::PH || type == ChannelType::ISE || type == ChannelType::Nitrate) {
        // Only a pH is turned into millivolts; neither the offset nor the field or display steps
        // are undone.
        if (M::SameText(image_.channelUnitsText[static_cast<std::size_t>(ch)], u"PH")) {
            const double a7 = M::A(*this, ch, 7);
            if (a7 == 0)
                return std::nullopt;
            const double f2 = M::F(*this, ch, 2);
            const double xt = (Temperature - M::F(*this, ch, 5)) * M::A(*this, ch, 8) + f2;
            x = xt + (a7 * M::F(*this, ch, 1) + f2 - xt) / a7 * Value;
        }
        if (a1 == 0)
            return std::nullopt;
        x = (x - a2) / a1;
        x = x / 1000 * sl;
    } else {
        const double us = image_.channelUnitsSlope[static_cast<std::size_t>(ch)];
        const double f1 = M::F(*this, ch, 1);
        if (us == 0 || f1 == 0 || a1 == 0)
            return std::nullopt;
        x = (Value - image_.channelUnitsOffset[static_cast<std::size_t>(ch)]) / us;
        x = (x - M::F(*this, ch, 2)) / f1;
        x = (x - a2) / a1;
        x = sl * x - double(M::Offset(*this, ch));
    }
    if (!std::isfinite(x))
        return std::nullopt;
    const double rounded = Numeric::RoundEven(x);
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(rounded);
}
