// From a stage's value back to the raw count: the count whose record math gives that value.
//
// The record math is no closed formula to turn around: it differs by channel type, register
// layout, model and firmware (a conductivity cell constant from the field or the advanced
// items, the KP40's and the KP44's compensations, the compensation temperature of the first
// channel), so any formula written backwards drifts from it wherever the two disagree. Instead
// the record itself is decoded for trial counts, and the count is searched whose decoded stage
// comes nearest the value: what the search finds, the decoder shows back.

#include "sensor/DomainCodes.h"
#include "sensor/SensorData.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The counts a channel's word can carry, in the order of their value as the type reads them.
struct Domain {
    qint64 lo = -32768;
    qint64 hi = 32767;
    qint64 holeLo = 1;  // counts that are error words of the type (none when holeLo > holeHi)
    qint64 holeHi = 0;
};

Domain domainOf(int code)
{
    switch (ChannelTypes::Of(code).value_or(ChannelType::None)) {
    case ChannelType::Conductivity:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case ChannelType::Pulse:
        return {1, 255};  // 0 and the high bits are error words
    case ChannelType::TippingBucket:
    case ChannelType::OxygenTemperature:
        return {0, 65535};
    case ChannelType::DissolvedOxygen:
        // Words above 0x8000 are negative hundredths, 0xFF00 to 0xFF3F error words; 0x8000 reads
        // as 327.68.
        return {-32767, 32768, -256, -193};
    case ChannelType::Digital:
        return {-32767, 32767};  // 0x8000 is "no value"
    case ChannelType::None:  // and a code outside the table: a signed word
    case ChannelType::Pressure:
    case ChannelType::Thermistor:
    case ChannelType::PH:
    case ChannelType::ISE:
    case ChannelType::Redox:
    case ChannelType::MilliVolt:
    case ChannelType::CurrentLoop:
    case ChannelType::Pressure2:
    case ChannelType::OneWireTemperature:
    case ChannelType::Nitrate:
    case ChannelType::Thermistor2:
    case ChannelType::MicroVolt:
        break;
    }
    return {};
}

bool bothSides(double a, double b, double value) { return (a - value) * (b - value) <= 0; }

// The counts the record holds now for the channel, read as the type reads its word(s).
qint64 presentCounts(const RegisterWords& raw, qint64 word, int code)
{
    const qint64 low = raw[static_cast<std::size_t>(word)] & 0xFFFF;
    switch (ChannelTypes::Of(code).value_or(ChannelType::None)) {
    case ChannelType::Conductivity:
        return static_cast<qint32>(static_cast<quint32>(raw[static_cast<std::size_t>(word + 1)] & 0xFFFF) << 16 |
                                   static_cast<quint32>(low));
    case ChannelType::Pulse:
        return low & 0xFF;
    case ChannelType::TippingBucket:
    case ChannelType::OxygenTemperature:
        return low;
    case ChannelType::DissolvedOxygen:
        return low > 0x8000 ? low - 65536 : low;
    case ChannelType::None:  // and a code outside the table: a signed word
    case ChannelType::Pressure:
    case ChannelType::Thermistor:
    case ChannelType::PH:
    case ChannelType::ISE:
    case ChannelType::Redox:
    case ChannelType::MilliVolt:
    case ChannelType::CurrentLoop:
    case ChannelType::Pressure2:
    case ChannelType::OneWireTemperature:
    case ChannelType::Digital:
    case ChannelType::Nitrate:
    case ChannelType::Thermistor2:
    case ChannelType::MicroVolt:
        break;
    }
    return static_cast<qint16>(static_cast<quint16>(low));
}

// Four values in a row that neither rise nor fall against the others: the two in the middle
// are a crossing of the values, not a jump (a pole of the math between two counts).
bool monotone(std::initializer_list<double> values)
{
    bool up = true;
    bool down = true;
    double previous = kNaN;
    for (const double v : values) {
        if (std::isnan(v))
            continue;
        if (!std::isnan(previous)) {
            up = up && v >= previous;
            down = down && v <= previous;
        }
        previous = v;
    }
    return up || down;
}

// Trial counts across the whole word, and densely around the counts that matter (0, the count
// where the channel's offset cancels, and the count the record holds now): ascending, each once.
std::vector<qint64> trialCounts(const Domain& domain, std::initializer_list<qint64> centres)
{
    std::vector<qint64> points;
    const auto add = [&](qint64 c) {
        if (c >= domain.lo && c <= domain.hi)
            points.push_back(c);
    };
    const qint64 span = domain.hi - domain.lo;
    for (int i = 0; i <= 64; ++i)
        add(domain.lo + span * i / 64);
    for (const qint64 centre : centres) {
        add(centre);
        for (int k = 0; k <= 32; ++k) {
            add(centre + (qint64(1) << k));
            add(centre - (qint64(1) << k));
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

}  // namespace

qint32 SensorData::RecordWord(int Position) const
{
    if (Position < 0 || Position >= image_.channelsUsedCount)
        return -1;
    const auto codeAt = [this](int k) {
        const int ch = image_.channelMap[static_cast<std::size_t>(k)];
        return ChannelEntry(image_.channelCode, ch);
    };
    const int code = codeAt(Position);
    // The dissolved-oxygen types read their word at the position alone.
    if (ChannelTypes::ReadsPositionWord(code))
        return 2 + Position;
    qint32 word = 2 + Position;
    for (int k = 0; k < Position; ++k)
        word += ChannelTypes::RecordWords(codeAt(k)) - 1;
    return word;
}

std::optional<SensorData::CountsSearch> SensorData::CountsForStage(const RegisterWords& Raw, int Position, int StageIndex,
                                                             double Value)
{
    if (Position < 0 || Position >= image_.channelsUsedCount || StageIndex < StageNumber(Stage::BaseUnits) ||
        StageIndex > StageNumber(Stage::Display) || !std::isfinite(Value))
        return std::nullopt;
    const int ch = image_.channelMap[static_cast<std::size_t>(Position)];
    if (!ValidChannel(ch))
        return std::nullopt;
    const int code = image_.channelCode[static_cast<std::size_t>(ch)];
    const bool twoWords = ChannelTypes::RecordWords(code) == 2;
    const qint64 word = RecordWord(Position);
    if (word < 0 || word + (twoWords ? 1 : 0) >= static_cast<qint64>(Raw.size()))
        return std::nullopt;
    if (image_.resultStages.size() < static_cast<std::size_t>(image_.channelsUsedCount))
        image_.resultStages.resize(static_cast<std::size_t>(image_.channelsUsedCount));

    // Every trial starts from the state the real decoding will start from; the channel's own
    // stages start unknown, so a stage that a count cannot produce reads as no value.
    const std::vector<ResultStages> stages = image_.resultStages;
    std::vector<double> row;
    if (image_.dataColumns > 0 && image_.data.size() >= static_cast<std::size_t>(image_.dataColumns))
        row.assign(image_.data.begin(), image_.data.begin() + image_.dataColumns);
    RegisterWords trial = Raw;
    const Domain domain = domainOf(code);
    const auto valueAt = [&](qint64 counts) {
        if (counts >= domain.holeLo && counts <= domain.holeHi)
            return kNaN;
        image_.resultStages = stages;
        ResultStages& e = image_.resultStages[static_cast<std::size_t>(Position)];
        e.Stage1 = e.Stage2 = e.Stage3 = e.Stage5 = kNaN;
        if (Position != 0)  // the first channel's stage 4 is the temperature it starts from
            e.Stage4 = kNaN;
        trial = Raw;
        trial[static_cast<std::size_t>(word)] = static_cast<qint32>(counts & 0xFFFF);
        if (twoWords)
            trial[static_cast<std::size_t>(word + 1)] = static_cast<qint32>((counts >> 16) & 0xFFFF);
        DecodeData(0, trial);
        const double v = Results(Position, StageIndex);
        return std::isfinite(v) ? v : kNaN;
    };

    const qint64 present = presentCounts(Raw, word, code);
    const std::vector<qint64> points =
        trialCounts(domain, {qint64(0), -qint64(image_.channelOffset[static_cast<std::size_t>(ch)]), present});

    struct Trial {
        qint64 counts;
        double value;
    };
    std::vector<Trial> trials;
    trials.reserve(points.size());
    for (const qint64 c : points)
        trials.push_back({c, valueAt(c)});

    std::optional<Trial> best;
    bool reached = false;
    const auto better = [&](const Trial& t) {
        if (!best)
            return true;
        const double a = std::fabs(t.value - Value);
        const double b = std::fabs(best->value - Value);
        return a < b || (a == b && std::llabs(t.counts - present) < std::llabs(best->counts - present));
    };
    // Each pair of neighbouring trials on both sides of the value holds a crossing (or a jump):
    // halve it down to two neighbouring counts and keep the nearer.
    for (std::size_t i = 0; i + 1 < trials.size(); ++i) {
        Trial a = trials[i];
        Trial b = trials[i + 1];
        if (std::isnan(a.value) || std::isnan(b.value) || !bothSides(a.value, b.value, Value))
            continue;
        bool halved = true;
        while (b.counts - a.counts > 1) {
            const qint64 m = a.counts + (b.counts - a.counts) / 2;
            const Trial t{m, valueAt(m)};
            if (std::isnan(t.value)) {
                halved = false;
                break;
            }
            if (bothSides(a.value, t.value, Value))
                b = t;
            else
                a = t;
        }
        const auto outer = [&](qint64 c) { return c >= domain.lo && c <= domain.hi ? valueAt(c) : kNaN; };
        if (!halved || !monotone({outer(a.counts - 1), a.value, b.value, outer(b.counts + 1)}))
            continue;
        for (const Trial& t : {a, b})
            if (better(t)) {
                best = t;
                reached = true;
            }
    }
    // Beyond every count's value: the nearest the channel comes.
    if (!reached)
        for (const Trial& t : trials)
            if (!std::isnan(t.value) && better(t))
                best = t;

    image_.resultStages = stages;
    if (!row.empty())
        std::copy(row.begin(), row.end(), image_.data.begin());
    if (!best)
        return std::nullopt;
    return CountsSearch{static_cast<qint32>(best->counts), reached};
}
