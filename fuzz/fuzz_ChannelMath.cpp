// Arbitrary channel configurations and records through the channel math: a data file brings its
// own channel table, calibration blocks and records, so any of them may hold anything (slopes of
// 0, counts at the ends of their range, infinite or NaN calibration items, channel types outside
// 1 to 18, a stage table or record table smaller than the channels). The conversion never
// crashes, never reads or writes outside its arrays, and the inverse conversion returns a count
// only when the numbers allow one.

#include "sensor/CSensor.h"
#include "sensor/UnitsTables.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    qint32 int32() { return static_cast<qint32>(static_cast<std::uint32_t>(word()) | std::uint32_t(word()) << 16); }
    // Mostly ordinary numbers, sometimes the awkward ones.
    double number()
    {
        switch (byte() % 8) {
        case 0:
            return 0;
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return std::numeric_limits<double>::quiet_NaN();
        case 3: {
            double d = 0;
            std::uint64_t bits = std::uint64_t(static_cast<std::uint32_t>(int32())) |
                                 std::uint64_t(static_cast<std::uint32_t>(int32())) << 32;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        default:
            return static_cast<qint16>(word()) / 64.0;
        }
    }
    bool more() const { return pos_ < size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Sets the object's configuration directly (a friend of CSensor).
class CSensorTestAccess {
public:
    static void configure(CSensor& s, Input& in);
};

void CSensorTestAccess::configure(CSensor& s, Input& in)
{
    s.image_.sensorCode = in.byte() % 14;
    s.image_.newInterface = in.byte() & 1;
    s.image_.firmwareVersion = in.byte() % 8;
    s.image_.channelCount = static_cast<qint16>(in.byte() % (CSensor::MaxChannels + 1));
    s.image_.channelsUsedMask = in.int32();
    for (int c = 0; c < CSensor::MaxChannels; ++c) {
        const auto k = static_cast<std::size_t>(c);
        s.image_.channelCode[k] = in.byte() % 21;
        s.image_.channelSlope[k] = in.word();
        s.image_.channelOffset[k] = static_cast<qint16>(in.word());
        s.image_.channelRangeCode[k] = in.word();
        s.image_.channelUnitsSlope[k] = in.number();
        s.image_.channelUnitsOffset[k] = in.number();
        s.image_.channelUnitsDecPlaces[k] = static_cast<qint16>(static_cast<std::int8_t>(in.byte()));
        static const char* const units[] = {"MV", "mg/L", "pH", "µS/cm", "psi", ""};
        s.image_.channelUnitsText[k] = QString::fromUtf8(units[in.byte() % 6]);
    }
    s.BuildChannelMap();
    // A stage table and record table that may be too small for the channels.
    s.image_.resultStages.assign(in.byte() % (CSensor::MaxChannels + 1), CSensor::ResultStages{});
    s.image_.dataColumns = in.byte() % 70;
    s.image_.data.assign(static_cast<std::size_t>(s.image_.dataColumns) * (in.byte() % 4), 0.0);
    const int items = in.byte() % 17;
    s.image_.advancedCal.resize(s.image_.channelCount, items);
    s.image_.fieldCal.resize(s.image_.channelCount, in.byte() % 17);
    for (double& v : s.image_.advancedCal.values)
        v = in.number();
    for (double& v : s.image_.fieldCal.values)
        v = in.number();
    gbThermistorAsOhms = in.byte() & 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool tables = [] {
        gsUnitsName = QVector<QString>(19, QStringLiteral("psi"));
        gsUnitsName[7] = gsUnitsName[8] = gsUnitsName[14] = QStringLiteral("User Defined");
        return true;
    }();
    (void)tables;

    Input in(data, size);
    CSensor sensor;
    CSensorTestAccess::configure(sensor, in);

    // Records of any length, converted into rows that may or may not exist.
    for (int r = 0; r < 4 && in.more(); ++r) {
        RegisterWords raw(in.byte() % 72);
        for (qint32& w : raw)
            w = in.word();
        sensor.DecodeData(static_cast<qint32>(in.byte() % 4) - 1, raw);
    }
    for (int i = -1; i <= sensor.ChannelsUsedCount(); ++i)
        for (int k = -1; k <= 7; ++k) {
            (void)sensor.Results(i, k);
            (void)sensor.ResultsFormatted(i, k);
        }

    const int channel = in.byte() % 35 - 1;
    (void)sensor.ConvertCounts(in.int32(), in.number(), channel);
    const std::optional<qint32> count = sensor.ConvertUnitsToCounts(channel, in.number(), in.number());
    if (count && (sensor.ChannelCode(channel) == 2 || sensor.ChannelCode(channel) == 16) && (*count < 0 || *count > 32000))
        __builtin_trap();  // the thermistor search stays within its counts
    // The search of a forced value's count: any record, position, stage and value; it finds a
    // count only for a used channel and leaves the stages as they were.
    RegisterWords raw(in.byte() % 72);
    for (qint32& w : raw)
        w = in.word();
    const int position = in.byte() % 35 - 1;
    const int stage = in.byte() % 8 - 1;
    const double value = in.number();
    std::vector<std::array<double, 6>> before;
    for (int i = 0; i < sensor.ChannelsUsedCount(); ++i)
        before.push_back({sensor.Results(i, 0), sensor.Results(i, 1), sensor.Results(i, 2), sensor.Results(i, 3),
                          sensor.Results(i, 4), sensor.Results(i, 5)});
    const auto found = sensor.CountsForStage(raw, position, stage, value);
    if (found && (position < 0 || position >= sensor.ChannelsUsedCount() || stage < 1 || stage > 5))
        __builtin_trap();
    for (int i = 0; i < sensor.ChannelsUsedCount(); ++i)
        for (int k = 0; k < 6; ++k)
            if (const double was = before[std::size_t(i)][std::size_t(k)], now = sensor.Results(i, k);
                !(was == now || (std::isnan(was) && std::isnan(now))))
                __builtin_trap();

    for (int k = 0; k < 6; ++k) {
        (void)sensor.ResultsDescription(channel, k);
        (void)sensor.ResultsFormula(channel, k);
        (void)sensor.ResultsInverseFormula(channel, k);
        (void)sensor.ResultsUnits(channel, k);
    }
    return 0;
}
