// The channel math: from a record's raw words to the result stages and the record's row.
//
// DecodeData runs for every live reading and for every record of a data file (millions of
// them), so it allocates nothing and turns no value into text: it reads the channel
// configuration and the calibration items in place and writes the row of the record table
// directly.

#include "sensor/CSensor.h"
#include "sensor/CSensorMathSteps.h"
#include "sensor/DomainCodes.h"

#include "link/UtilsHelpers.h"

namespace {

// The record's word at Index, when the record has one there.
bool wordAt(const RegisterWords& raw, qint64 index, qint32& out)
{
    if (index < 0 || index >= static_cast<qint64>(raw.size()))
        return false;
    out = raw[static_cast<std::size_t>(index)];
    return true;
}

}  // namespace

// The record's words as the per-type steps read them: the channel's own word at W + I (the
// common start's), further words after it, the dissolved-oxygen pair at I + 2.
struct CSensor::MathSteps::Record {
    RegisterWords& raw;
    int entry;          // I: the channel's entry among the used channels
    qint64& extra;      // W: words before the entry's own word; a two-word channel adds one
    const double* row;  // the record's row so far (nullptr when the table has none)
    int columns;        // the row's columns
};

// Each step below is the record math of one channel type after the common start (the count of
// the channel's word, S1 in base units, S2 through the advanced calibration's line).

void CSensor::MathSteps::Pressure2Record(const CSensor& s, int ch, Entry& e)
{
    // Compensated with the first channel's temperature.
    BaseUnits(s, ch, e);
    e.Stage2 = e.Stage1;
    PressureTemperatureTerms(s, ch, s.resultStages_[0].Stage3, e);
    if (s.sensorCode_ == SensorModel::KP44) {
        double square = 0;
        if (Pow(e.Stage3, 2, square))
            e.Stage3 = A(s, ch, 7) * square + A(s, ch, 8) * e.Stage3;
    }
    FieldStage(s, ch, e);
    UnitDisplay(s, ch, e);
}

void CSensor::MathSteps::ThermistorRecord(const CSensor& s, int ch, Entry& e)
{
    if (s.newInterface_ && s.sensorCode_ == SensorModel::KP44) {
        BaseUnits(s, ch, e);
        e.Stage2 = e.Stage1;
        e.Stage3 = e.Stage2;
    } else if (s.newInterface_) {
        Steinhart(s, ch, e);
    } else {
        OldThermistor(s, ch, e);
    }
    FieldStage(s, ch, e);
    UnitDisplay(s, ch, e);
    if (gbThermistorAsOhms && s.sensorCode_ != SensorModel::KP40 && s.sensorCode_ != SensorModel::KP44)
        e.Stage5 = e.Stage2;
}

void CSensor::MathSteps::Thermistor2Record(const CSensor& s, int ch, Entry& e)
{
    // The count is a share of the full scale.
    if (e.Counts != 32767) {
        // Sl x C x 1000 in 32-bit integers; an overflow leaves the common start's S1.
        const qint64 product = qint64(s.channelSlope_[static_cast<std::size_t>(ch)]) * e.Counts * 1000;
        if (product >= std::numeric_limits<qint32>::min() && product <= std::numeric_limits<qint32>::max())
            e.Stage1 = double(product) / double(32767 - qint64(e.Counts));
    }
    e.Stage2 = e.Stage1 * A(s, ch, 1) + A(s, ch, 2);
    Steinhart(s, ch, e);
    FieldStage(s, ch, e);
    UnitDisplay(s, ch, e);
    if (gbThermistorAsOhms)
        e.Stage5 = e.Stage2;
}

void CSensor::MathSteps::OneWireRecord(const CSensor& s, int ch, Entry& e)
{
    BaseUnits(s, ch, e);
    e.Stage2 = e.Stage1 * A(s, ch, 1) + A(s, ch, 2);
    e.Stage3 = e.Stage2;
    FieldStage(s, ch, e);
    UnitDisplay(s, ch, e);
}

void CSensor::MathSteps::PhRecord(const CSensor& s, int ch, double t, Entry& e)
{
    PhStage3(s, ch, t, e);
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
    MvDisplay(s, ch, e);
}

void CSensor::MathSteps::NitrateRecord(const CSensor& s, int ch, double t, Entry& e)
{
    // The smaller root of F3 x^2 + F2 x + (F1 - Y) = 0.
    const double y = e.Stage2 - (t - F(s, ch, 7)) * A(s, ch, 8);
    const double f1 = F(s, ch, 1);
    const double f2 = F(s, ch, 2);
    const double f3 = F(s, ch, 3);
    double f2Square = 0;
    double root = 0;
    double p = 0;
    if (Pow(f2, 2, f2Square) && Sqrt(f2Square - 4 * f3 * (f1 - y), root) && Pow(10, (-f2 - root) / (2 * f3), p))
        e.Stage3 = p;
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
    MvDisplay(s, ch, e);
}

void CSensor::MathSteps::RedoxRecord(const CSensor& s, int ch, double t, Entry& e)
{
    e.Stage3 = (t - 25) * A(s, ch, 8) + e.Stage2 + A(s, ch, 7);
    e.Stage4 = e.Stage3 + F(s, ch, 2);
    e.Stage5 = e.Stage4;
    MvDisplay(s, ch, e);
}

void CSensor::MathSteps::ConductivityRecord(const CSensor& s, int ch, double t, Record& r, Entry& e)
{
    // A 32-bit count in two words, low word first.
    qint32 low = 0;
    qint32 high = 0;
    if (wordAt(r.raw, r.entry + r.extra, low) && wordAt(r.raw, r.entry + r.extra + 1, high))
        e.Counts = static_cast<qint32>((static_cast<quint32>(high) & 0xFFFF) << 16 | (static_cast<quint32>(low) & 0xFFFF));
    ++r.extra;
    Conductance(s, ch, e);
    if (Firmware::OldConductivity(s.firmwareVersion_))
        e.Stage3 = e.Stage2 * F(s, ch, 5);
    else
        e.Stage3 = e.Stage2 * A(s, ch, 2);  // the cell constant
    TemperatureCompensation(s, ch, t, e);
    if (!Firmware::OldConductivity(s.firmwareVersion_))
        e.Stage4 = e.Stage4 * F(s, ch, 6) + F(s, ch, 7);
    ConductivityDisplay(s, ch, e);
}

void CSensor::MathSteps::VoltageRecord(const CSensor& s, int ch, int code, Entry& e)
{
    // The range divides by 2^R.
    double scale = 0;
    if (Pow(2, s.channelRangeCode_[static_cast<std::size_t>(ch)], scale))
        e.Stage3 = e.Stage2 / scale;
    FieldStage(s, ch, e);
    UserDisplay(s, ch, code, e);
}

void CSensor::MathSteps::CurrentLoopRecord(const CSensor& s, int ch, int code, Entry& e)
{
    e.Stage3 = e.Stage2;
    FieldStage(s, ch, e);
    UserDisplay(s, ch, code, e);
}

void CSensor::MathSteps::PulseRecord(const CSensor& s, int ch, const Record& r, Entry& e)
{
    // Error words first.
    qint32 x = 0;
    if (!wordAt(r.raw, r.entry + r.extra, x))
        return;
    x &= 0xFFFF;
    double error = 0;
    if (x == 0)
        error = -99;
    else if (x == 0xFF00)
        error = -90;
    else if ((x & 0x0300) != 0)
        error = -1;
    if (error != 0) {
        e.Stage1 = e.Stage2 = e.Stage3 = e.Stage4 = e.Stage5 = error;
        return;
    }
    e.Counts = x & 0xFF;
    BaseUnits(s, ch, e);
    e.Stage2 = e.Stage1 * A(s, ch, 1) + A(s, ch, 2);
    e.Stage3 = e.Stage2;
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
}

void CSensor::MathSteps::TippingBucketRecord(const CSensor& s, int ch, const Record& r, Entry& e)
{
    // Hundredths.
    qint32 x = 0;
    if (wordAt(r.raw, r.entry + r.extra, x))
        e.Counts = x & 0xFFFF;
    e.Stage1 = e.Counts / 100.0;
    e.Stage2 = e.Stage1 * A(s, ch, 1) + A(s, ch, 2);
    e.Stage3 = e.Stage2;
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
}

void CSensor::MathSteps::OxygenRecord(const CSensor& s, int ch, Record& r, Entry& e)
{
    // Its word at I + 2, error words first.
    qint32 x = 0;
    if (!wordAt(r.raw, r.entry + 2, x))
        return;
    if (x == 0xFF00) {
        e.Stage1 = e.Stage2 = e.Stage3 = e.Stage4 = e.Stage5 = -90;
        return;
    }
    if (x > 0xFF00 && x < 0xFF40) {
        e.Stage1 = -100 - (x & 63);
        e.Stage2 = e.Stage1;
        e.Stage3 = e.Stage2;
        e.Stage4 = e.Stage2;
        e.Stage5 = e.Stage4;
        return;
    }
    // Words above 0x8000 are negative hundredths; the caller's word follows.
    if (x > 0x8000) {
        x -= 65536;
        r.raw[static_cast<std::size_t>(r.entry + 2)] = x;
    }
    e.Counts = x;
    e.Stage1 = e.Counts / 100.0;
    e.Stage2 = e.Stage1;
    e.Stage3 = e.Stage2;
    FieldStage(s, ch, e);
    e.Stage5 = e.Stage4;
}

void CSensor::MathSteps::OxygenTemperatureRecord(const CSensor& s, int ch, const Record& r, Entry& e)
{
    // Nothing after an oxygen error (the value before it in the row).
    const int i = r.entry;
    const bool previousError = i == 0 || !r.row || i - 1 >= r.columns || !(r.row[i - 1] >= -89);
    if (previousError) {
        e.Counts = 0;
        e.Stage5 = 0;
        return;
    }
    qint32 x = 0;
    if (wordAt(r.raw, i + 2, x))
        e.Counts = x & 0xFFFF;
    e.Stage1 = e.Counts / 100.0;
    e.Stage2 = e.Stage1;
    e.Stage3 = e.Stage2;
    FieldStage(s, ch, e);
    UnitDisplay(s, ch, e);
}

void CSensor::MathSteps::DigitalRecord(const CSensor& s, int ch, int code, Entry& e)
{
    // 0x8000 is "no value".
    if (e.Counts == -32768) {
        e.Stage5 = 55555;
        return;
    }
    BaseUnits(s, ch, e);
    e.Stage2 = e.Stage1;
    e.Stage3 = e.Stage2;
    FieldStage(s, ch, e);
    UserDisplay(s, ch, code, e);
}

void CSensor::MathSteps::ChannelRecord(const CSensor& s, int ch, int code, double t, Record& r, Entry& e)
{
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    if (!type)
        return;  // a code outside the table: the common start only
    switch (*type) {
    case ChannelType::None: break;  // no type: the common start only
    case ChannelType::Pressure: PressureStages(s, ch, e); break;
    case ChannelType::Pressure2: Pressure2Record(s, ch, e); break;
    case ChannelType::Thermistor: ThermistorRecord(s, ch, e); break;
    case ChannelType::Thermistor2: Thermistor2Record(s, ch, e); break;
    case ChannelType::OneWireTemperature: OneWireRecord(s, ch, e); break;
    case ChannelType::PH: PhRecord(s, ch, t, e); break;
    case ChannelType::ISE: IseStages(s, ch, t, e); break;
    case ChannelType::Nitrate: NitrateRecord(s, ch, t, e); break;
    case ChannelType::Redox: RedoxRecord(s, ch, t, e); break;
    case ChannelType::Conductivity: ConductivityRecord(s, ch, t, r, e); break;
    case ChannelType::MilliVolt:
    case ChannelType::MicroVolt: VoltageRecord(s, ch, code, e); break;
    case ChannelType::CurrentLoop: CurrentLoopRecord(s, ch, code, e); break;
    case ChannelType::Pulse: PulseRecord(s, ch, r, e); break;
    case ChannelType::TippingBucket: TippingBucketRecord(s, ch, r, e); break;
    case ChannelType::DissolvedOxygen: OxygenRecord(s, ch, r, e); break;
    case ChannelType::OxygenTemperature: OxygenTemperatureRecord(s, ch, r, e); break;
    case ChannelType::Digital: DigitalRecord(s, ch, code, e); break;
    }
}

void CSensor::DecodeData(qint32 RecordNo, RegisterWords& Raw)
{
    using M = MathSteps;
    const int n = channelsUsedCount_;
    if (n <= 0)
        return;
    // One entry per used channel; a table sized for fewer grows once.
    if (resultStages_.size() < static_cast<std::size_t>(n))
        resultStages_.resize(static_cast<std::size_t>(n));

    // The record's row, when the table has one; a column outside it is not written.
    double* row = nullptr;
    if (RecordNo >= 0 && dataColumns_ > 0 &&
        (static_cast<std::size_t>(RecordNo) + 1) * static_cast<std::size_t>(dataColumns_) <= data_.size())
        row = data_.data() + static_cast<std::size_t>(RecordNo) * static_cast<std::size_t>(dataColumns_);
    const auto setColumn = [row, this](int column, double value) {
        if (row && column >= 0 && column < dataColumns_)
            row[column] = value;
    };

    qint64 w = 2;
    for (int i = 0; i < n; ++i) {
        const int ch = channelMap_[static_cast<std::size_t>(i)];
        if (ch < 0 || ch >= MaxChannels)
            continue;
        const int code = channelCode_[static_cast<std::size_t>(ch)];
        ResultStages& e = resultStages_[static_cast<std::size_t>(i)];
        // The compensation temperature: the first used channel's field-calibrated stage as it
        // stands now (this record's, once entry 0 has been converted).
        const double t = resultStages_[0].Stage4;

        // The common start: the count, S1 in base units, S2 through the advanced line.
        qint32 word = 0;
        if (wordAt(Raw, i + w, word))
            e.Counts = Utils::ToSigned16(word);
        M::BaseUnitsMilli(*this, ch, e);
        e.Stage2 = e.Stage1 * M::A(*this, ch, 1) + M::A(*this, ch, 2);

        M::Record record{Raw, i, w, row, dataColumns_};
        M::ChannelRecord(*this, ch, code, t, record, e);

        setColumn(i, e.Stage5);
        setColumn(i + n, e.Counts);
    }

    // The KP40: the pressure (entry 0) compensated with the same record's temperature (entry 1).
    if (sensorCode_ == SensorModel::KP40) {
        ResultStages& e = resultStages_[0];
        if (resultStages_.size() >= 2) {
            M::Model1Compensation(*this, resultStages_[1].Stage3, e);
        } else {
            M::FieldStage(*this, 0, e);
            M::UnitDisplay(*this, 0, e);
        }
        setColumn(0, e.Stage5);
        setColumn(n, e.Counts);
    }
}
