#pragma once

// The steps shared by the record math (CSensorMath.cpp) and the single-value conversions
// (CSensorConvert.cpp). Internal to CSensor: include it only from CSensor's own files.
//
// Each assignment of the channel math is one step. Plain arithmetic on doubles stores what
// IEEE 754 gives (a division by zero stores an infinity, 0 / 0 a NaN). A step that calls a
// function (ln, e^x, a power, a square root) stores nothing when the function fails: an argument
// outside its domain (ln of 0 or less, the square root or a non-integer power of a negative
// number, a NaN), or a result that is not a finite number (an overflow). The target keeps the
// value it had. The helpers below return false for such a step and write nothing.

#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include <cmath>
#include <limits>

struct CSensor::MathSteps {
    using Entry = CSensor::ResultStages;

    // ---- Function steps that can fail ------------------------------------------------------------

    static bool Ln(double x, double& out)
    {
        if (!(x > 0) || !std::isfinite(x))
            return false;
        out = std::log(x);
        return true;
    }

    static bool Pow(double base, double exponent, double& out)
    {
        if (std::isnan(base) || std::isnan(exponent))
            return false;
        const double r = std::pow(base, exponent);  // 10^-infinity is 0, a number
        if (!std::isfinite(r))
            return false;
        out = r;
        return true;
    }

    static bool Exp(double x, double& out)
    {
        if (std::isnan(x))
            return false;
        const double r = std::exp(x);
        if (!std::isfinite(r))
            return false;
        out = r;
        return true;
    }

    static bool Sqrt(double x, double& out)
    {
        if (!(x >= 0) || !std::isfinite(x))
            return false;
        out = std::sqrt(x);
        return true;
    }

    // A 32-bit integer sum (C + Of) that does not overflow.
    static bool Sum32(qint64 a, qint64 b, qint64& out)
    {
        const qint64 r = a + b;
        if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
            return false;
        out = r;
        return true;
    }

    // ---- The channel's configuration -----------------------------------------------------------------

    static double A(const CSensor& s, int ch, int k) { return s.advancedCal_.value(ch, k); }
    static double F(const CSensor& s, int ch, int k) { return s.fieldCal_.value(ch, k); }
    static double Slope(const CSensor& s, int ch) { return s.channelSlope_[static_cast<std::size_t>(ch)]; }
    static qint64 Offset(const CSensor& s, int ch) { return s.channelOffset_[static_cast<std::size_t>(ch)]; }

    // Text equals Target (given in capitals) in any letter case. Lengths are compared first, so
    // a unit of another length costs one comparison; case folding makes "µS/cm" match "µS/CM".
    static bool SameText(const QString& text, QStringView target)
    {
        return text.size() == target.size() && QStringView(text).compare(target, Qt::CaseInsensitive) == 0;
    }

    // The display unit chosen for the type is a user unit (its name begins with "USER").
    static bool UserUnitChosen(int code)
    {
        return code >= 0 && code < gsUnitsName.size() &&
               QStringView(gsUnitsName.at(code)).startsWith(u"USER", Qt::CaseInsensitive);
    }

    // ---- Steps of several types ------------------------------------------------------------------------

    // S1 = (C + Of) / Sl, the count in the channel's base unit without the factor 1000.
    static void BaseUnits(const CSensor& s, int ch, Entry& e)
    {
        qint64 sum = 0;
        if (Sum32(e.Counts, Offset(s, ch), sum))
            e.Stage1 = double(sum) / Slope(s, ch);
    }

    // S1 = (C + Of) / Sl x 1000: the common start.
    static void BaseUnitsMilli(const CSensor& s, int ch, Entry& e)
    {
        qint64 sum = 0;
        if (Sum32(e.Counts, Offset(s, ch), sum))
            e.Stage1 = double(sum) / Slope(s, ch) * 1000;
    }

    // S4 = S3 x F1 + F2.
    static void FieldStage(const CSensor& s, int ch, Entry& e) { e.Stage4 = e.Stage3 * F(s, ch, 1) + F(s, ch, 2); }

    // Unit display: S5 = S4 x unit factor + unit offset.
    static void UnitDisplay(const CSensor& s, int ch, Entry& e)
    {
        const auto c = static_cast<std::size_t>(ch);
        e.Stage5 = e.Stage4 * s.channelUnitsSlope_[c] + s.channelUnitsOffset_[c];
    }

    // User display: a user unit scales by field items 5 and 6, any other unit as unit display.
    static void UserDisplay(const CSensor& s, int ch, int code, Entry& e)
    {
        if (UserUnitChosen(code))
            e.Stage5 = e.Stage4 * F(s, ch, 5) + F(s, ch, 6);
        else
            UnitDisplay(s, ch, e);
    }

    // mV display: a channel shown in "MV" shows its millivolts (S2).
    static void MvDisplay(const CSensor& s, int ch, Entry& e)
    {
        if (SameText(s.channelUnitsText_[static_cast<std::size_t>(ch)], u"MV"))
            e.Stage5 = e.Stage2;
    }

    // The Steinhart-Hart temperature of the resistance S2:
    // S3 = 1 / (A4 + A5 L + A6 L^3) - 273.15 with L = ln S2. False (S3 untouched) when S2 is not
    // positive or a function step fails.
    static bool Steinhart(const CSensor& s, int ch, Entry& e)
    {
        if (!(e.Stage2 > 0))
            return false;
        double l = 0;
        double l3 = 0;
        if (!Ln(e.Stage2, l) || !Pow(l, 3, l3))
            return false;
        e.Stage3 = 1 / (A(s, ch, 4) + A(s, ch, 5) * l + A(s, ch, 6) * l3) - 273.15;
        return true;
    }

    // The old layout's thermistor: S1 = (C + Of) / Sl; S2 = S1 - (a1 (S1 - a2)^2 + a3) with the
    // advanced items 1 to 3 of channel 1, whatever channel is converted; S3 = S2.
    static void OldThermistor(const CSensor& s, int ch, Entry& e)
    {
        BaseUnits(s, ch, e);
        double square = 0;
        if (Pow(e.Stage1 - A(s, 1, 2), 2, square))
            e.Stage2 = e.Stage1 - (A(s, 1, 1) * square + A(s, 1, 3));
        e.Stage3 = e.Stage2;
    }

    // The pH electrode's stage 3 at temperature T, from the millivolts in S2:
    // X = (T - F5) A8 + F2; S3 = (S2 - X) / ((A7 F1 + F2 - X) / A7).
    static void PhStage3(const CSensor& s, int ch, double t, Entry& e)
    {
        const double x = (t - F(s, ch, 5)) * A(s, ch, 8) + F(s, ch, 2);
        e.Stage3 = (e.Stage2 - x) / ((A(s, ch, 7) * F(s, ch, 1) + F(s, ch, 2) - x) / A(s, ch, 7));
    }

    // Pressure: S1 = (C + Of) / Sl, S2 = S3 = S1, then the field stage and the unit display.
    static void PressureStages(const CSensor& s, int ch, Entry& e)
    {
        BaseUnits(s, ch, e);
        e.Stage2 = e.Stage1;
        e.Stage3 = e.Stage2;
        FieldStage(s, ch, e);
        UnitDisplay(s, ch, e);
    }

    // The ion-selective electrode from its pH-like stage 3: S4 = 10^S3 (999999999 from an S3 of 22
    // up, S4 untouched when the power fails), S5 = S4 or the millivolts when shown in "MV".
    static void IseStages(const CSensor& s, int ch, double t, Entry& e)
    {
        PhStage3(s, ch, t, e);
        if (!(e.Stage3 >= 22)) {
            double p = 0;
            if (Pow(10, e.Stage3, p))
                e.Stage4 = p;
        } else {
            e.Stage4 = 999999999;
        }
        e.Stage5 = e.Stage4;
        MvDisplay(s, ch, e);
    }

    // Conductivity: S1 = (C + Of) / Sl (resistance); S2 = 1000 / S1, 0 for an S1 of 0 (or NaN).
    static void Conductance(const CSensor& s, int ch, Entry& e)
    {
        BaseUnits(s, ch, e);
        if (e.Stage1 != 0 && !std::isnan(e.Stage1))
            e.Stage2 = 1000 / e.Stage1;
        else
            e.Stage2 = 0;
    }

    // The non-linear temperature factor of conductivity at T:
    // ((e^(231.17628 / (T + 86.39123) - 1.992186) - 0.198058)^0.965078 x 0.962144 + (1 - 0.962144))
    // x 1.116. False when a function step fails.
    static bool NonLinearFactor(double t, double& f)
    {
        double e = 0;
        double p = 0;
        if (!Exp(231.17628 / (t + 86.39123) - 1.992186, e) || !Pow(e - 0.198058, 0.965078, p))
            return false;
        f = (p * 0.962144 + (1 - 0.962144)) * 1.116;
        return true;
    }

    // Conductivity compensated to the reference temperature (S4 from S3): linear when the whole
    // part of F2 (rounded down) is 0, S4 = S3 / ((F3 / 100) (T - F1) + 1); else S4 = f S3.
    static void TemperatureCompensation(const CSensor& s, int ch, double t, Entry& e)
    {
        if (std::floor(F(s, ch, 2)) == 0) {
            e.Stage4 = e.Stage3 / ((F(s, ch, 3) / 100) * (t - F(s, ch, 1)) + 1);
        } else {
            double f = 0;
            if (NonLinearFactor(t, f))
                e.Stage4 = f * e.Stage3;
        }
    }

    // Conductivity's display: unit display, then the total dissolved solids factor F4 for
    // "MG/L".
    static void ConductivityDisplay(const CSensor& s, int ch, Entry& e)
    {
        UnitDisplay(s, ch, e);
        if (SameText(s.channelUnitsText_[static_cast<std::size_t>(ch)], u"MG/L"))
            e.Stage5 = e.Stage5 * F(s, ch, 4);
    }

    // The temperature terms of the second pressure type:
    // S3 = (A4 P^2 + A5 P + A6) + (A1 P^2 + A2 P + A3) S2.
    static void PressureTemperatureTerms(const CSensor& s, int ch, double p, Entry& e)
    {
        double p2 = 0;
        if (Pow(p, 2, p2))
            e.Stage3 = (A(s, ch, 4) * p2 + A(s, ch, 5) * p + A(s, ch, 6)) +
                       (A(s, ch, 1) * p2 + A(s, ch, 2) * p + A(s, ch, 3)) * e.Stage2;
    }

    // Model 1's pressure compensation of entry e (channel 0) at temperature P: S3, S3, S4, S5.
    static void Model1Compensation(const CSensor& s, double p, Entry& e)
    {
        double p2 = 0;
        if (Pow(p, 2, p2)) {
            e.Stage3 = (A(s, 0, 1) * p2 + A(s, 0, 2) * p + A(s, 0, 3)) * e.Stage2;
            e.Stage3 = (A(s, 0, 5) * p2 + A(s, 0, 6) * p + A(s, 0, 7)) + e.Stage3;
        }
        e.Stage4 = e.Stage3 * F(s, 0, 1) + F(s, 0, 2);
        UnitDisplay(s, 0, e);
    }

    // ---- The record math by channel type (CSensorMath.cpp) ------------------------------------

    struct Record;
    static void ChannelRecord(const CSensor& s, int ch, int code, double t, Record& r, Entry& e);
    static void Pressure2Record(const CSensor& s, int ch, Entry& e);
    static void ThermistorRecord(const CSensor& s, int ch, Entry& e);
    static void Thermistor2Record(const CSensor& s, int ch, Entry& e);
    static void OneWireRecord(const CSensor& s, int ch, Entry& e);
    static void PhRecord(const CSensor& s, int ch, double t, Entry& e);
    static void NitrateRecord(const CSensor& s, int ch, double t, Entry& e);
    static void RedoxRecord(const CSensor& s, int ch, double t, Entry& e);
    static void ConductivityRecord(const CSensor& s, int ch, double t, Record& r, Entry& e);
    static void VoltageRecord(const CSensor& s, int ch, int code, Entry& e);
    static void CurrentLoopRecord(const CSensor& s, int ch, int code, Entry& e);
    static void PulseRecord(const CSensor& s, int ch, const Record& r, Entry& e);
    static void TippingBucketRecord(const CSensor& s, int ch, const Record& r, Entry& e);
    static void OxygenRecord(const CSensor& s, int ch, Record& r, Entry& e);
    static void OxygenTemperatureRecord(const CSensor& s, int ch, const Record& r, Entry& e);
    static void DigitalRecord(const CSensor& s, int ch, int code, Entry& e);
};
