#pragma once

// The steps shared by the record math (CSensorMath.cpp) and the single-value conversions
// (CSensorConvert.cpp). Internal to SensorData: include it only from its own files.
//
// Each assignment of the channel math is one step. Plain arithmetic on doubles stores what
// IEEE 754 gives (a division by zero stores an infinity, 0 / 0 a NaN). A step that calls a
// function (ln, e^x, a power, a square root) stores nothing when the function fails: an argument
// outside its domain (ln of 0 or less, the square root or a non-integer power of a negative
// number, a NaN), or a result that is not a finite number (an overflow). The target keeps the
// value it had. The helpers below return false for such a step and write nothing.
//
// The steps read a channel's configuration from a Channel and the instrument's from a Model,
// both worked out before the conversion: what stays the same from record to record (the unit
// chosen for the type, the range's power of two, the calibration items) is looked up once for a
// run of records, not once per record and channel.

#include "sensor/SensorData.h"
#include "sensor/ChannelTypes.h"
#include "sensor/DomainCodes.h"
#include "sensor/UnitsTables.h"

#include "link/Globals.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

struct SensorData::MathSteps {
    using Entry = SensorData::ResultStages;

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

    // ---- The channel's configuration in the sensor object ----------------------------------------------

    static double A(const SensorData& s, int ch, int k) { return s.image_.advancedCal.value(ch, k); }
    static double F(const SensorData& s, int ch, int k) { return s.image_.fieldCal.value(ch, k); }
    static double Slope(const SensorData& s, int ch) { return s.image_.channelSlope[static_cast<std::size_t>(ch)]; }
    static qint64 Offset(const SensorData& s, int ch) { return s.image_.channelOffset[static_cast<std::size_t>(ch)]; }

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

    // ---- The configuration as the steps read it ---------------------------------------------------------

    // The advanced items 0 to 8 and the field items 0 to 7 are what the steps read of a channel's
    // calibration blocks.
    static constexpr int kAdvancedItems = 9;
    static constexpr int kFieldItems = 8;

    // One channel: its type, count scaling, calibration items (0 where the block has none), display
    // unit and what the unit chosen for its type makes of the display stage.
    struct Channel {
        std::optional<ChannelType> type;  // none for a code outside the table
        qint32 slope = 0;
        qint64 offset = 0;
        std::array<double, kAdvancedItems> a{};
        std::array<double, kFieldItems> f{};
        double unitsSlope = 0;
        double unitsOffset = 0;
        bool userUnit = false;    // the type's chosen unit is a user unit
        bool millivolts = false;  // shown in "MV"
        bool mgPerLitre = false;  // shown in "MG/L"
        // The range's divisor 2^R, when that power is a number.
        bool rangeScaled = false;
        double rangeScale = 0;
        // Conductivity compensates linearly: the whole part (rounded down) of F2 is 0.
        bool linearCompensation = false;

        double A(int k) const { return a[static_cast<std::size_t>(k)]; }
        double F(int k) const { return f[static_cast<std::size_t>(k)]; }
    };

    // The instrument: what the steps of several channels read.
    struct Model {
        int sensorCode = 0;
        bool newInterface = false;
        bool oldConductivity = false;  // firmware before the conductivity's cell constant moved
        bool thermistorAsOhms = false;
        // The old layout's thermistor takes advanced items 1 to 3 of channel 1, whatever channel
        // is converted.
        double oldA1 = 0, oldA2 = 0, oldA3 = 0;
    };

    static Channel ChannelOf(const SensorData& s, int ch)
    {
        Channel c;
        const auto k = static_cast<std::size_t>(ch);
        const int code = s.image_.channelCode[k];
        c.type = ChannelTypes::Of(code);
        c.slope = s.image_.channelSlope[k];
        c.offset = s.image_.channelOffset[k];
        for (int i = 0; i < kAdvancedItems; ++i)
            c.a[static_cast<std::size_t>(i)] = A(s, ch, i);
        for (int i = 0; i < kFieldItems; ++i)
            c.f[static_cast<std::size_t>(i)] = F(s, ch, i);
        c.unitsSlope = s.image_.channelUnitsSlope[k];
        c.unitsOffset = s.image_.channelUnitsOffset[k];
        c.userUnit = UserUnitChosen(code);
        c.millivolts = SameText(s.image_.channelUnitsText[k], u"MV");
        c.mgPerLitre = SameText(s.image_.channelUnitsText[k], u"MG/L");
        c.rangeScaled = Pow(2, s.image_.channelRangeCode[k], c.rangeScale);
        c.linearCompensation = std::floor(c.F(2)) == 0;
        return c;
    }

    static Model ModelOf(const SensorData& s)
    {
        Model m;
        m.sensorCode = s.image_.sensorCode;
        m.newInterface = s.image_.newInterface;
        m.oldConductivity = Firmware::OldConductivity(s.image_.firmwareVersion);
        m.thermistorAsOhms = gbThermistorAsOhms;
        m.oldA1 = A(s, 1, 1);
        m.oldA2 = A(s, 1, 2);
        m.oldA3 = A(s, 1, 3);
        return m;
    }

    // ---- Steps of several types ------------------------------------------------------------------------

    // S1 = (C + Of) / Sl, the count in the channel's base unit without the factor 1000.
    static void BaseUnits(const Channel& c, Entry& e)
    {
        qint64 sum = 0;
        if (Sum32(e.Counts, c.offset, sum))
            e.Stage1 = double(sum) / double(c.slope);
    }

    // S1 = (C + Of) / Sl x 1000: the common start.
    static void BaseUnitsMilli(const Channel& c, Entry& e)
    {
        qint64 sum = 0;
        if (Sum32(e.Counts, c.offset, sum))
            e.Stage1 = double(sum) / double(c.slope) * 1000;
    }

    // S4 = S3 x F1 + F2.
    static void FieldStage(const Channel& c, Entry& e) { e.Stage4 = e.Stage3 * c.F(1) + c.F(2); }

    // Unit display: S5 = S4 x unit factor + unit offset.
    static void UnitDisplay(const Channel& c, Entry& e) { e.Stage5 = e.Stage4 * c.unitsSlope + c.unitsOffset; }

    // User display: a user unit scales by field items 5 and 6, any other unit as unit display.
    static void UserDisplay(const Channel& c, Entry& e)
    {
        if (c.userUnit)
            e.Stage5 = e.Stage4 * c.F(5) + c.F(6);
        else
            UnitDisplay(c, e);
    }

    // mV display: a channel shown in "MV" shows its millivolts (S2).
    static void MvDisplay(const Channel& c, Entry& e)
    {
        if (c.millivolts)
            e.Stage5 = e.Stage2;
    }

    // The Steinhart-Hart temperatures of one channel already worked out in a run of records, by
    // resistance. A thermistor's resistance follows from its count, so a file holds few distinct
    // ones: the logarithm and the cube, most of a record's work, are done once for each. A slot
    // is found by the count and holds the last resistance seen there with its temperature (the
    // result of the same step on the same number: the very same value).
    struct SteinhartMemo {
        static constexpr std::size_t kSlots = 4096;
        struct Slot {
            quint64 resistance = 0;  // the bits of S2; 0 (S2 = +0, never converted) for none
            double temperature = 0;
        };
        std::array<Slot, kSlots> table{};
        Slot& at(qint32 counts) { return table[static_cast<quint32>(counts) & (kSlots - 1)]; }
    };

    static quint64 Bits(double x)
    {
        quint64 b = 0;
        std::memcpy(&b, &x, sizeof b);
        return b;
    }

    // The Steinhart-Hart temperature of the resistance S2:
    // S3 = 1 / (A4 + A5 L + A6 L^3) - 273.15 with L = ln S2. False (S3 untouched) when S2 is not
    // positive or a function step fails. With a memo, a resistance worked out before is taken
    // from it.
    static bool Steinhart(const Channel& c, Entry& e, SteinhartMemo* memo = nullptr)
    {
        if (!(e.Stage2 > 0))
            return false;
        SteinhartMemo::Slot* slot = nullptr;
        if (memo) {
            slot = &memo->at(e.Counts);
            if (slot->resistance == Bits(e.Stage2)) {
                e.Stage3 = slot->temperature;
                return true;
            }
        }
        double l = 0;
        double l3 = 0;
        if (!Ln(e.Stage2, l) || !Pow(l, 3, l3))
            return false;
        e.Stage3 = 1 / (c.A(4) + c.A(5) * l + c.A(6) * l3) - 273.15;
        if (slot)
            *slot = {Bits(e.Stage2), e.Stage3};
        return true;
    }

    // The old layout's thermistor: S1 = (C + Of) / Sl; S2 = S1 - (a1 (S1 - a2)^2 + a3) with the
    // advanced items 1 to 3 of channel 1, whatever channel is converted; S3 = S2.
    static void OldThermistor(const Model& m, const Channel& c, Entry& e)
    {
        BaseUnits(c, e);
        double square = 0;
        if (Pow(e.Stage1 - m.oldA2, 2, square))
            e.Stage2 = e.Stage1 - (m.oldA1 * square + m.oldA3);
        e.Stage3 = e.Stage2;
    }

    // The pH electrode's stage 3 at temperature T, from the millivolts in S2:
    // X = (T - F5) A8 + F2; S3 = (S2 - X) / ((A7 F1 + F2 - X) / A7).
    static void PhStage3(const Channel& c, double t, Entry& e)
    {
        const double x = (t - c.F(5)) * c.A(8) + c.F(2);
        e.Stage3 = (e.Stage2 - x) / ((c.A(7) * c.F(1) + c.F(2) - x) / c.A(7));
    }

    // Pressure: S1 = (C + Of) / Sl, S2 = S3 = S1, then the field stage and the unit display.
    static void PressureStages(const Channel& c, Entry& e)
    {
        BaseUnits(c, e);
        e.Stage2 = e.Stage1;
        e.Stage3 = e.Stage2;
        FieldStage(c, e);
        UnitDisplay(c, e);
    }

    // The ion-selective electrode from its pH-like stage 3: S4 = 10^S3 (999999999 from an S3 of 22
    // up, S4 untouched when the power fails), S5 = S4 or the millivolts when shown in "MV".
    static void IseStages(const Channel& c, double t, Entry& e)
    {
        PhStage3(c, t, e);
        if (!(e.Stage3 >= 22)) {
            double p = 0;
            if (Pow(10, e.Stage3, p))
                e.Stage4 = p;
        } else {
            e.Stage4 = 999999999;
        }
        e.Stage5 = e.Stage4;
        MvDisplay(c, e);
    }

    // Conductivity: S1 = (C + Of) / Sl (resistance); S2 = 1000 / S1, 0 for an S1 of 0 (or NaN).
    static void Conductance(const Channel& c, Entry& e)
    {
        BaseUnits(c, e);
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
    static void TemperatureCompensation(const Channel& c, double t, Entry& e)
    {
        if (c.linearCompensation) {
            e.Stage4 = e.Stage3 / ((c.F(3) / 100) * (t - c.F(1)) + 1);
        } else {
            double f = 0;
            if (NonLinearFactor(t, f))
                e.Stage4 = f * e.Stage3;
        }
    }

    // Conductivity's display: unit display, then the total dissolved solids factor F4 for
    // "MG/L".
    static void ConductivityDisplay(const Channel& c, Entry& e)
    {
        UnitDisplay(c, e);
        if (c.mgPerLitre)
            e.Stage5 = e.Stage5 * c.F(4);
    }

    // The temperature terms of the second pressure type:
    // S3 = (A4 P^2 + A5 P + A6) + (A1 P^2 + A2 P + A3) S2.
    static void PressureTemperatureTerms(const Channel& c, double p, Entry& e)
    {
        double p2 = 0;
        if (Pow(p, 2, p2))
            e.Stage3 = (c.A(4) * p2 + c.A(5) * p + c.A(6)) + (c.A(1) * p2 + c.A(2) * p + c.A(3)) * e.Stage2;
    }

    // Model 1's pressure compensation of entry e with channel 0's items (C0) at temperature P:
    // S3, S3, S4, S5.
    static void Model1Compensation(const Channel& c0, double p, Entry& e)
    {
        double p2 = 0;
        if (Pow(p, 2, p2)) {
            e.Stage3 = (c0.A(1) * p2 + c0.A(2) * p + c0.A(3)) * e.Stage2;
            e.Stage3 = (c0.A(5) * p2 + c0.A(6) * p + c0.A(7)) + e.Stage3;
        }
        e.Stage4 = e.Stage3 * c0.F(1) + c0.F(2);
        UnitDisplay(c0, e);
    }

    // ---- The record math by channel type (CSensorMath.cpp) ------------------------------------
    // Each is written once and inlined into the record loop: a record of eight channels would
    // otherwise make eight calls through the type switch.

    struct Record;
    static Q_ALWAYS_INLINE void ChannelRecord(const Model& m, const Channel& c, SteinhartMemo* memo, double t,
                                              const Entry& first, Record& r, Entry& e);
    static Q_ALWAYS_INLINE void Pressure2Record(const Model& m, const Channel& c, const Entry& first, Entry& e);
    static Q_ALWAYS_INLINE void ThermistorRecord(const Model& m, const Channel& c, SteinhartMemo* memo, Entry& e);
    static Q_ALWAYS_INLINE void Thermistor2Record(const Model& m, const Channel& c, SteinhartMemo* memo, Entry& e);
    static Q_ALWAYS_INLINE void OneWireRecord(const Channel& c, Entry& e);
    static Q_ALWAYS_INLINE void PhRecord(const Channel& c, double t, Entry& e);
    static Q_ALWAYS_INLINE void NitrateRecord(const Channel& c, double t, Entry& e);
    static Q_ALWAYS_INLINE void RedoxRecord(const Channel& c, double t, Entry& e);
    static Q_ALWAYS_INLINE void ConductivityRecord(const Model& m, const Channel& c, double t, Record& r, Entry& e);
    static Q_ALWAYS_INLINE void VoltageRecord(const Channel& c, Entry& e);
    static Q_ALWAYS_INLINE void CurrentLoopRecord(const Channel& c, Entry& e);
    static Q_ALWAYS_INLINE void PulseRecord(const Channel& c, const Record& r, Entry& e);
    static Q_ALWAYS_INLINE void TippingBucketRecord(const Channel& c, const Record& r, Entry& e);
    static Q_ALWAYS_INLINE void OxygenRecord(const Channel& c, Record& r, Entry& e);
    static Q_ALWAYS_INLINE void OxygenTemperatureRecord(const Channel& c, const Record& r, Entry& e);
    static Q_ALWAYS_INLINE void DigitalRecord(const Channel& c, Entry& e);

    // One record through the plan's channels (DecodeData's work).
    static void DecodeRecord(SensorData& s, RecordDecoder::Plan& plan, qint32 RecordNo, RegisterWords& Raw);
};

// The configuration of a run of records: the instrument's, and one Channel per used channel.
struct SensorData::RecordDecoder::Plan {
    MathSteps::Model model;
    int n = 0;  // the used channels
    // Entry i converts used channel i; an entry whose channel number lies outside the table is
    // skipped.
    std::array<bool, MaxChannels> used{};
    std::array<MathSteps::Channel, MaxChannels> channels;
    // Model 1 compensates entry 0 with channel 0's items.
    bool model1 = false;
    MathSteps::Channel channel0;
    // The thermistors' memos of a run of records (none for a single record).
    std::array<std::unique_ptr<MathSteps::SteinhartMemo>, MaxChannels> memos;

    // The plan of a run of records: with memos for the thermistor channels.
    static Plan ForRun(const SensorData& s)
    {
        Plan plan(s);
        for (int i = 0; i < plan.n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const auto type = plan.channels[k].type;
            if (plan.used[k] && (type == ChannelType::Thermistor || type == ChannelType::Thermistor2))
                plan.memos[k] = std::make_unique<MathSteps::SteinhartMemo>();
        }
        return plan;
    }

    explicit Plan(const SensorData& s)
    {
        model = MathSteps::ModelOf(s);
        n = std::clamp<int>(s.image_.channelsUsedCount, 0, MaxChannels);
        for (int i = 0; i < n; ++i) {
            const int ch = s.image_.channelMap[static_cast<std::size_t>(i)];
            const auto k = static_cast<std::size_t>(i);
            used[k] = ch >= 0 && ch < MaxChannels;
            if (used[k])
                channels[k] = MathSteps::ChannelOf(s, ch);
        }
        model1 = Models::Is(s.image_.sensorCode, ::Model::KP40);
        if (model1)
            channel0 = MathSteps::ChannelOf(s, 0);
    }
};
