/*
 * Converts SDI-12 report masks to check boxes and back, and reads the accumulator's typed counts.
 * Box i, its caption and bit i of the mask share one index throughout, and the channel count the
 * caller passes limits how many of them take part.
 */
#include "settings/LoggerSettings.h"

#include "link/TypedNumber.h"

#include <algorithm>

namespace SdiReports {

QStringList TabTexts()
{
    return {QStringLiteral("Report 0 (M/C)"), QStringLiteral("Report 1 (M1/C1)"), QStringLiteral("Report 2 (M2/C2)"),
            QStringLiteral("Report 3 (M3/C3)")};
}

QStringList BoxTexts()
{
    // The order is the bit order of the mask: seven analog captions for bits 0 to 6, then Digital
    // 0 to 7 for bits 7 to 14, which makes up kBoxes.
    QStringList texts{QStringLiteral("Temperature Ch 1"), QStringLiteral("Temperature Ch 2"), QStringLiteral("MilliVolts"),
                      QStringLiteral("Voltage Ch 1"),     QStringLiteral("Voltage Ch 2"),     QStringLiteral("4-20 Ch 1"),
                      QStringLiteral("4-20 Ch 2")};
    for (int i = 0; i < 8; ++i)
        texts << QStringLiteral("Digital %1").arg(i);
    return texts;
}

namespace {
int shown(int channels) { return std::clamp(channels, 0, kBoxes); }
}  // namespace

std::vector<bool> ChecksFromMask(quint16 mask, int channels)
{
    std::vector<bool> checks(static_cast<std::size_t>(shown(channels)));
    for (std::size_t i = 0; i < checks.size(); ++i)
        checks[i] = (mask >> i) & 1;
    return checks;
}

quint16 MaskFromChecks(const std::vector<bool>& checks, int channels, quint16 previous)
{
    const int n = shown(channels);
    // With 16 channels bit 15 has no box, so it is carried over: previous 0x8003 with only box 2
    // checked gives 0x8004.
    quint16 mask = channels > kBoxes ? quint16(previous & ~((1u << kBoxes) - 1)) : 0;
    // A checks vector shorter than the channel count leaves the remaining bits clear.
    for (int i = 0; i < n && i < static_cast<int>(checks.size()); ++i)
        if (checks[static_cast<std::size_t>(i)])
            mask |= quint16(1u << i);
    return mask;
}

int Count(quint16 mask, int channels)
{
    int count = 0;
    // A kept bit 15 is not counted, as it lies beyond the boxes.
    for (int i = 0; i < shown(channels); ++i)
        count += (mask >> i) & 1;
    return count;
}

// Nine parameters still pass; ten is the first count that is too many.
bool TooMany(int count) { return count > kMaxParameters; }

QString MayBeHeldText()
{
    return QStringLiteral("No reply came after the new SDI-12 reports were sent: the logger may or may not report "
                          "them now.\r\n\r\nSave sends them again.");
}

}  // namespace SdiReports

namespace Accumulator {

QString Text(int value) { return QString::number(value); }

std::optional<int> Value(const QString& box, const QString& text, QString* message)
{
    // Message is written only on a refusal and must then not be null. Both calls need the same
    // limits, or the text could contradict the decision.
    if (const std::optional<qint64> value = TypedNumber::Whole(text, 1, 65535))
        return static_cast<int>(*value);
    *message = TypedNumber::WholeRefusalText(box, text, 1, 65535, QLatin1String(kNotNumeric), QLatin1String(kOutOfRange));
    return std::nullopt;
}

QString ResetMayBeDoneText()
{
    return QStringLiteral("No reply came after the reset was sent: the logger may or may not have reset the "
                          "accumulator.\r\n\r\nOK sends it again.");
}

}  // namespace Accumulator
