/*
 * Translates between the monitor's eight-word register block and what its dialog shows, and checks
 * the values entered there. HighPairFirst turns the channel's units into the flag that the box and
 * pair conversions take; the same flag must be used in both directions, or limits and check boxes
 * swap places. Intervals go from text to seconds through ParseInterval and are then accepted or
 * refused by IntervalWord.
 */
#include "settings/MonitorSettings.h"

#include "link/TypedNumber.h"
#include "sensor/RegisterMap.h"

#include <QStringList>

#include <cmath>

namespace Monitor {

namespace {
constexpr qint64 kMaxInterval = 65535;
}  // namespace

QString BoxName(int box)
{
    switch (box) {
    case 1: return QStringLiteral("High Outside");
    case 2: return QStringLiteral("High Inside");
    case 3: return QStringLiteral("Low Inside");
    case 4: return QStringLiteral("Low Outside");
    case 0: return QStringLiteral("Expected Temperature");
    default: return {};
    }
}

bool HighPairFirst(const QString& units)
{
    const QString u = units.toUpper();
    return u == QLatin1String("PH") || u == QLatin1String("DEGC") || u == QLatin1String("DEGF") ||
           u == QLatin1String("DEGK");
}

StatusCode ReadBlock(int address, Block& block)
{
    namespace BM = RegisterMap::BackgroundMonitor;
    // Keeps the register count and the array equal, as the copy below relies on it.
    static_assert(BM::Words == std::tuple_size_v<decltype(Block::words)>);
    RegisterWords words(BM::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(address, BM::Start, BM::Words, words, QLatin1String(kReadOperation));
    if (rc == stsOK)
        std::copy(words.begin(), words.end(), block.words.begin());
    return rc;
}

// All eight words go out, so the block should come from ReadBlock and then be altered; a fresh
// Block would write zeros into the rest.
StatusCode WriteBlock(const Modbus::WritePermit& permit, const Block& block)
{
    const std::vector<double> values(block.words.begin(), block.words.end());
    return Modbus::WriteRegisters(permit, RegisterMap::BackgroundMonitor::Start, QLatin1String(kWriteOperation), values);
}

StatusCode WriteControlLine(const Modbus::WritePermit& permit, bool asserted)
{
    return Modbus::WriteRegisters(permit, RegisterMap::DigitalOutput::Register, QLatin1String(kOutputOperation),
                                  {asserted ? 1.0 : 0.0});
}

// Box k sits at word 3 + k for the high-first order, at word 8 - k otherwise.
static int wordOfBox(int box, bool highFirst) { return highFirst ? 3 + box : 8 - box; }

std::array<qint16, kBoxes> BoxesFromWords(const Block& block, bool highFirst)
{
    std::array<qint16, kBoxes> boxes{};
    // The cast restores the sign: word 65531 becomes -5.
    for (int k = 1; k <= kBoxes; ++k)
        boxes[static_cast<std::size_t>(k - 1)] = static_cast<qint16>(block.words[static_cast<std::size_t>(wordOfBox(k, highFirst))] & 0xFFFF);
    return boxes;
}

void WordsFromBoxes(Block& block, const std::array<qint16, kBoxes>& boxes, bool highFirst)
{
    // Masking stores a negative limit as an unsigned word, -5 as 65531. Words 0 to 3 are left as
    // they were.
    for (int k = 1; k <= kBoxes; ++k)
        block.words[static_cast<std::size_t>(wordOfBox(k, highFirst))] = boxes[static_cast<std::size_t>(k - 1)] & 0xFFFF;
}

// Bit 0 belongs to whichever pair comes first in the block: flags 1 means the high pair when it is
// first, otherwise the low pair.
Pairs PairsFromFlags(qint32 flags, bool highFirst)
{
    const bool bit0 = (flags & 1) != 0;
    const bool bit1 = (flags & 2) != 0;
    return highFirst ? Pairs{bit0, bit1} : Pairs{bit1, bit0};
}

qint32 FlagsFromPairs(Pairs pairs, bool highFirst)
{
    const bool bit0 = highFirst ? pairs.high : pairs.low;
    const bool bit1 = highFirst ? pairs.low : pairs.high;
    return (bit0 ? 1 : 0) | (bit1 ? 2 : 0);
}

Order CheckOrder(const std::array<std::optional<double>, kBoxes>& values, Pairs pairs)
{
    Order order;
    // Running downwards leaves the smallest failing box in offending. With 10, 10, 5, 7 and both
    // pairs on, boxes 4 and 2 get messages and offending ends as 2; equal values fail too.
    for (int k = 4; k >= 2; --k) {
        const bool active = (k == 2 && pairs.high) || (k == 3 && pairs.high && pairs.low) || (k == 4 && pairs.low);
        const auto& upper = values[static_cast<std::size_t>(k - 2)];
        const auto& lower = values[static_cast<std::size_t>(k - 1)];
        // A box that holds no number is caught when it is left; it fails no order here.
        if (!active || !upper || !lower || *upper > *lower)
            continue;
        order.messages[static_cast<std::size_t>(k)] = BoxName(k) + QStringLiteral(" must be less than ") + BoxName(k - 1) + QStringLiteral("!");
        order.offending = k;
    }
    return order;
}

QString FormatInterval(qint64 seconds)
{
    // Wraps into one day, with the second remainder making negatives positive: -1 shows as
    // 23:59:59, and 86400 as 0:00:00.
    const qint64 s = ((seconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

qint64 ParseInterval(const QString& text, QString* twoReadings)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const auto part = [twoReadings](const QString& text) {
        return TypedNumber::Leading(text, twoReadings).value_or(0);
    };
    double seconds = part(parts.value(0));
    // Each further part multiplies what came before by 60, so "1:30" is 90 seconds and "1:30:00"
    // is 5400. A fourth part is ignored.
    for (int i = 1; i < parts.size() && i <= 2; ++i)
        seconds = seconds * 60 + part(parts.at(i));
    // llround has no defined result for values beyond its range, so huge or non-finite ones become
    // -1 or 65536, both of which IntervalWord refuses.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
        return seconds < 0 ? -1 : kMaxInterval + 1;
    return static_cast<qint64>(std::llround(seconds));
}

std::optional<qint32> IntervalWord(qint64 seconds)
{
    if (seconds < 0 || seconds > kMaxInterval)
        return std::nullopt;
    return static_cast<qint32>(seconds);
}

QString IntervalRangeText()
{
    // The upper limit of 65535 seconds reads 18:12:15.
    return QStringLiteral("Monitoring Interval must be from %1 to %2!").arg(FormatInterval(0), FormatInterval(kMaxInterval));
}

QString LimitRangeText(int box)
{
    return BoxName(box) + QStringLiteral(" is beyond the range the sensor can monitor!");
}

QString TemperatureRangeText()
{
    return BoxName(0) + QStringLiteral(" puts the limits beyond the range the sensor can monitor!");
}

}  // namespace Monitor
