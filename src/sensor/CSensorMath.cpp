// The channel math: from a record's raw words to the result stages and the record's row.
//
// DecodeData runs for every live reading, and the record decoder for every record of a data file
// (millions of them): neither allocates nor turns a value into text. The configuration is worked
// out into a plan first (for DecodeData, at every call; for the decoder, once), and the record
// loop reads the plan and writes the row of the record table directly.

#include "sensor/SensorData.h"
#include "sensor/CSensorMathSteps.h"
#include "sensor/DomainCodes.h"

namespace {

// The record's word at Index, when the record has one there.
inline bool wordAt(const RegisterWords& raw, qint64 index, qint32& out)
{
    if (index < 0 || index >= static_cast<qint64>(raw.size()))
        return false;
    out = raw[static_cast<std::size_t>(index)];
    return true;
}

}  // namespace

// The record's words as the per-type steps read them: the channel's own word at W + I (the
// common start's), further words after it, the dissolved-oxygen pair at I + 2.
struct SensorData::MathSteps::Record {
    RegisterWords& raw;
    int entry;          // I: the channel's entry among the used channels
    qint64& extra;      // W: words before the entry's own word; a two-word channel adds one
    const double* row;  // the record's row so far (nullptr when the table has none)
    int columns;        // the row's columns
};

// Each step below is the record math of one channel type after the common start (the count of
// the channel's word, S1 in base units, S2 through the advanced calibration's line).

void SensorData::MathSteps::Pressure2Record(const Model& m, const Channel& c, const Entry& first, Entry& e)
{
    // Compensated with the first channel's temperature.
    BaseUnits(c, e);
    e.Stage2 = e.Stage1;
    PressureTemperatureTerms(c, first.Stage3, e);
    if (Models::Is(m.sensorCode, ::Model::KP44)) {
        double square = 0;
        if (Pow(e.Stage3, 2, square))
            e.Stage3 = c.A(7) * square + c.A(8) * e.Stage3;
    }
    FieldStage(c, e);
    UnitDisplay(c, e);
}

void SensorData::MathSteps::ThermistorRecord(const Model& m, const Channel& c, SteinhartMemo* memo, Entry& e)
{
    if (m.newInterface && Models::Is(m.sensorCode, ::Model::KP44)) {
        BaseUnits(c, e);
        e.Stage2 = e.Stage1;
        e.Stage3 = e.Stage2;
    } else if (m.newInterface) {
        Steinhart(c, e, memo);
    } else {
        OldThermistor(m, c, e);
    }
    FieldStage(c, e);
    UnitDisplay(c, e);
    if (m.thermistorAsOhms && !Models::IsLevel(m.sensorCode))
        e.Stage5 = e.Stage2;
}

void SensorData::MathSteps::Thermistor2Record(const Model& m, const Channel& c, SteinhartMemo* memo, Entry& e)
{
    // The count is a share of the full scale.
    if (e.Counts != 32767) {
        // Sl x C x 1000 in 32-bit integers; an overflow leaves the common start's S1.
        const qint64 product = qint64(c.slope) * e.Counts * 1000;
        if (product >= std::numeric_limits<qint32>::min() && product <= std::numeric_limits<qint32>::max())
            e.Stage1 = double(product) / double(32767 - qint64(e.Counts));
    }
    e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
    Steinhart(c, e, memo);
    FieldStage(c, e);
    UnitDisplay(c, e);
    if (m.thermistorAsOhms)
        e.Stage5 = e.Stage2;
}

void SensorData::MathSteps::OneWireRecord(const Channel& c, Entry& e)
{
    BaseUnits(c, e);
    e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
    e.Stage3 = e.Stage2;
    FieldStage(c, e);
    UnitDisplay(c, e);
}

void SensorData::MathSteps::PhRecord(const Channel& c, double t, Entry& e)
{
    PhStage3(c, t, e);
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
    MvDisplay(c, e);
}

void SensorData::MathSteps::NitrateRecord(const Channel& c, double t, Entry& e)
{
    // The smaller root of F3 x^2 + F2 x + (F1 - Y) = 0.
    const double y = e.Stage2 - (t - c.F(7)) * c.A(8);
    const double f1 = c.F(1);
    const double f2 = c.F(2);
    const double f3 = c.F(3);
    double f2Square = 0;
    double root = 0;
    double p = 0;
    if (Pow(f2, 2, f2Square) && Sqrt(f2Square - 4 * f3 * (f1 - y), root) && Pow(10, (-f2 - root) / (2 * f3), p))
        e.Stage3 = p;
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
    MvDisplay(c, e);
}

void SensorData::MathSteps::RedoxRecord(const Channel& c, double t, Entry& e)
{
    e.Stage3 = (t - 25) * c.A(8) + e.Stage2 + c.A(7);
    e.Stage4 = e.Stage3 + c.F(2);
    e.Stage5 = e.Stage4;
    MvDisplay(c, e);
}

void SensorData::MathSteps::ConductivityRecord(const Model& m, const Channel& c, double t, Record& r, Entry& e)
{
    // A 32-bit count in two words, low word first.
    qint32 low = 0;
    qint32 high = 0;
    if (wordAt(r.raw, r.entry + r.extra, low) && wordAt(r.raw, r.entry + r.extra + 1, high))
        e.Counts = static_cast<qint32>((static_cast<quint32>(high) & 0xFFFF) << 16 | (static_cast<quint32>(low) & 0xFFFF));
    ++r.extra;
    Conductance(c, e);
    if (m.oldConductivity)
        e.Stage3 = e.Stage2 * c.F(5);
    else
        e.Stage3 = e.Stage2 * c.A(2);  // the cell constant
    TemperatureCompensation(c, t, e);
    if (!m.oldConductivity)
        e.Stage4 = e.Stage4 * c.F(6) + c.F(7);
    ConductivityDisplay(c, e);
}

void SensorData::MathSteps::VoltageRecord(const Channel& c, Entry& e)
{
    // The range divides by 2^R.
    if (c.rangeScaled)
        e.Stage3 = e.Stage2 / c.rangeScale;
    FieldStage(c, e);
    UserDisplay(c, e);
}

void SensorData::MathSteps::CurrentLoopRecord(const Channel& c, Entry& e)
{
    e.Stage3 = e.Stage2;
    FieldStage(c, e);
    UserDisplay(c, e);
}

void SensorData::MathSteps::PulseRecord(const Channel& c, const Record& r, Entry& e)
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
    BaseUnits(c, e);
    e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
    e.Stage3 = e.Stage2;
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
}

void SensorData::MathSteps::TippingBucketRecord(const Channel& c, const Record& r, Entry& e)
{
    // Hundredths.
    qint32 x = 0;
    if (wordAt(r.raw, r.entry + r.extra, x))
        e.Counts = x & 0xFFFF;
    e.Stage1 = e.Counts / 100.0;
    e.Stage2 = e.Stage1 * c.A(1) + c.A(2);
    e.Stage3 = e.Stage2;
    e.Stage4 = e.Stage3;
    e.Stage5 = e.Stage4;
}

void SensorData::MathSteps::OxygenRecord(const Channel& c, Record& r, Entry& e)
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
    FieldStage(c, e);
    e.Stage5 = e.Stage4;
}

void SensorData::MathSteps::OxygenTemperatureRecord(const Channel& c, const Record& r, Entry& e)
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
    FieldStage(c, e);
    UnitDisplay(c, e);
}

void SensorData::MathSteps::DigitalRecord(const Channel& c, Entry& e)
{
    // 0x8000 is "no value".
    if (e.Counts == -32768) {
        e.Stage5 = 55555;
        return;
    }
    BaseUnits(c, e);
    e.Stage2 = e.Stage1;
    e.Stage3 = e.Stage2;
    FieldStage(c, e);
    UserDisplay(c, e);
}

void SensorData::MathSteps::ChannelRecord(const Model& m, const Channel& c, SteinhartMemo* memo, double t,
                                       const Entry& first, Record& r, Entry& e)
{
    if (!c.type)
        return;  // a code outside the table: the common start only
    switch (*c.type) {
    case ChannelType::None: break;  // no type: the common start only
    case ChannelType::Pressure: PressureStages(c, e); break;
    case ChannelType::Pressure2: Pressure2Record(m, c, first, e); break;
    case ChannelType::Thermistor: ThermistorRecord(m, c, memo, e); break;
    case ChannelType::Thermistor2: Thermistor2Record(m, c, memo, e); break;
    case ChannelType::OneWireTemperature: OneWireRecord(c, e); break;
    case ChannelType::PH: PhRecord(c, t, e); break;
    case ChannelType::ISE: IseStages(c, t, e); break;
    case ChannelType::Nitrate: NitrateRecord(c, t, e); break;
    case ChannelType::Redox: RedoxRecord(c, t, e); break;
    case ChannelType::Conductivity: ConductivityRecord(m, c, t, r, e); break;
    case ChannelType::MilliVolt:
    case ChannelType::MicroVolt: VoltageRecord(c, e); break;
    case ChannelType::CurrentLoop: CurrentLoopRecord(c, e); break;
    case ChannelType::Pulse: PulseRecord(c, r, e); break;
    case ChannelType::TippingBucket: TippingBucketRecord(c, r, e); break;
    case ChannelType::DissolvedOxygen: OxygenRecord(c, r, e); break;
    case ChannelType::OxygenTemperature: OxygenTemperatureRecord(c, r, e); break;
    case ChannelType::Digital: DigitalRecord(c, e); break;
    }
}

void SensorData::MathSteps::DecodeRecord(SensorData& s, RecordDecoder::Plan& plan, qint32 RecordNo,
                                      RegisterWords& Raw)
{
    const int n = plan.n;
    if (n <= 0)
        return;
    // One entry per used channel; a table sized for fewer grows once.
    if (s.image_.resultStages.size() < static_cast<std::size_t>(n))
        s.image_.resultStages.resize(static_cast<std::size_t>(n));
    Entry* const stages = s.image_.resultStages.data();

    // The record's row, when the table has one; a column outside it is not written.
    const int columns = s.image_.dataColumns;
    double* row = nullptr;
    if (RecordNo >= 0 && columns > 0 &&
        (static_cast<std::size_t>(RecordNo) + 1) * static_cast<std::size_t>(columns) <= s.image_.data.size())
        row = s.image_.data.data() + static_cast<std::size_t>(RecordNo) * static_cast<std::size_t>(columns);
    const auto setColumn = [row, columns](int column, double value) {
        if (row && column >= 0 && column < columns)
            row[column] = value;
    };

    qint64 w = 2;
    for (int i = 0; i < n; ++i) {
        if (!plan.used[static_cast<std::size_t>(i)])
            continue;
        const Channel& c = plan.channels[static_cast<std::size_t>(i)];
        Entry& e = stages[i];
        // The compensation temperature: the first used channel's field-calibrated stage as it
        // stands now (this record's, once entry 0 has been converted).
        const double t = stages[0].Stage4;

        // The common start: the count, S1 in base units, S2 through the advanced line.
        qint32 word = 0;
        if (wordAt(Raw, i + w, word))
            e.Counts = static_cast<qint16>(static_cast<quint16>(word & 0xFFFF));
        BaseUnitsMilli(c, e);
        e.Stage2 = e.Stage1 * c.A(1) + c.A(2);

        Record record{Raw, i, w, row, columns};
        ChannelRecord(plan.model, c, plan.memos[static_cast<std::size_t>(i)].get(), t, stages[0], record, e);

        setColumn(i, e.Stage5);
        setColumn(i + n, e.Counts);
    }

    // The KP40: the pressure (entry 0) compensated with the same record's temperature (entry 1).
    if (plan.model1) {
        Entry& e = stages[0];
        if (s.image_.resultStages.size() >= 2) {
            Model1Compensation(plan.channel0, stages[1].Stage3, e);
        } else {
            FieldStage(plan.channel0, e);
            UnitDisplay(plan.channel0, e);
        }
        setColumn(0, e.Stage5);
        setColumn(n, e.Counts);
    }
}

void SensorData::DecodeData(qint32 RecordNo, RegisterWords& Raw)
{
    if (image_.channelsUsedCount <= 0)
        return;
    RecordDecoder::Plan plan(*this);
    MathSteps::DecodeRecord(*this, plan, RecordNo, Raw);
}

SensorData::RecordDecoder::RecordDecoder(SensorData& Sensor)
    : sensor_(Sensor), plan_(std::make_unique<Plan>(Plan::ForRun(Sensor)))
{
}

SensorData::RecordDecoder::~RecordDecoder() = default;

void SensorData::RecordDecoder::Decode(qint32 RecordNo, RegisterWords& Raw)
{
    MathSteps::DecodeRecord(sensor_, *plan_, RecordNo, Raw);
}
