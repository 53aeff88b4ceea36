/*
 * Provides the limits, input checks and message texts for setting an instrument's clock, name and
 * serial number. It keeps no state and sends nothing; callers pass in the typed text or time and
 * act on what comes back. A serial number goes through the helper whole first, after which Parse
 * refuses a value out of range while Clamp moves it to the nearest limit.
 */
#include "settings/IdentitySettings.h"

#include "link/TypedNumber.h"

#include <algorithm>
#include <limits>

namespace SensorClock {

QString PcClockWarning()
{
    return QStringLiteral("*** WARNING: Your system clock appears to be inoperable or set incorrectly.\r\n"
                          "Quorvex will be unable to use the system clock to set the sensor clock.");
}

QDateTime FirstPickable() { return QDateTime(QDate(kFirstYear, 1, 1), QTime(0, 0, 0)); }

QDateTime LastPickable() { return QDateTime(QDate(kLastYear, 12, 31), QTime(23, 59, 59)); }

// Judges validity and the year alone, so a clock that is wrong by months within the accepted years
// still passes.
bool PcClockUsable(const QDateTime& now)
{
    const int year = now.date().year();
    return now.isValid() && year >= kFirstYear && year <= kLastYear;
}

QDateTime ClampToPickers(const QDateTime& value)
{
    // An invalid time has no place in the range, so it is caught first and becomes the earliest
    // one.
    if (!value.isValid() || value < FirstPickable())
        return FirstPickable();
    // The upper limit has no milliseconds: half a second past 23:59:59 on the last day is pulled
    // back to it.
    if (value > LastPickable())
        return LastPickable();
    return value;
}

QString MayBeSetText()
{
    return QStringLiteral("No reply came after the new date and time were sent: the sensor's clock may or may not "
                          "have been set.\r\n\r\nSet Clock or Set from System Clock sends them again.");
}

}  // namespace SensorClock

namespace SensorName {

// An empty result means the name is acceptable, which includes an empty name. Length is tested
// first, then the first unfit character is reported.
QString Problem(const QString& name)
{
    if (name.size() > kMaxLength)
        return QStringLiteral("The name can have at most %1 characters.").arg(kMaxLength);
    // Leaves the printable Latin-1 range, 0x20 to 0x7E and 0xA0 to 0xFF: é (0xE9) passes, the euro
    // sign (0x20AC) does not.
    for (const QChar c : name)
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return QStringLiteral("The name cannot hold the character \"%1\".").arg(c);
    return {};
}

QString MayBeHeldText(const QString& name)
{
    return QStringLiteral("No reply came after the new name \"%1\" was sent: the sensor may or may not hold it "
                          "now.\r\n\r\nOK sends it again; Rescan Sensors (F5) shows the name the sensor holds.")
        .arg(name);
}

}  // namespace SensorName

namespace SerialNumber {

QString RangeMessage() { return QStringLiteral("Serial number must be between 0 and 1999999999."); }

QString Instruction()
{
    return QStringLiteral("Enter a serial number between in the range 0000000000 to 1999999999 and click OK");
}

// Pads with zeros to ten digits, so 42 becomes 0000000042; a longer number is not cut.
QString Format(qint64 value) { return QStringLiteral("%1").arg(value, 10, 10, QLatin1Char('0')); }

namespace {
// The box's whole number, whatever its size; nothing with the refusal otherwise.
std::optional<qint64> whole(const QString& text, QString* refusal)
{
    const QString why = TypedNumber::WholeRefusalText(QLatin1String(kBox), text, RangeMessage());
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    }
    // Dereferenced below without a test, which relies on WholeRefusalText having refused whatever
    // Parse cannot read.
    const std::optional<double> value = TypedNumber::Parse(text);
    // Converting a double beyond the qint64 range is undefined, so huge values become the type's
    // limits. They stay out of range for the callers: 1e30 is refused by Parse and becomes kMax in
    // Clamp.
    if (*value < -9.0e18 || *value > 9.0e18)
        return *value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return static_cast<qint64>(*value);
}
}  // namespace

std::optional<qint32> Parse(const QString& text, QString* refusal)
{
    const std::optional<qint64> value = whole(text, refusal);
    if (!value)
        return std::nullopt;
    // Must precede the cast to qint32, which could turn a large value into a plausible wrong
    // number.
    if (*value < 0 || *value > kMax) {
        if (refusal)
            *refusal = RangeMessage();
        return std::nullopt;
    }
    return static_cast<qint32>(*value);
}

std::optional<qint32> Clamp(const QString& text, QString* refusal)
{
    const std::optional<qint64> value = whole(text, refusal);
    if (!value)
        return std::nullopt;
    // Refusal is written only for text that is no whole number; a moved value, such as -5 becoming
    // 0, is not reported.
    return static_cast<qint32>(std::clamp<qint64>(*value, 0, kMax));
}

// Control characters pass so that editing keys such as Backspace (0x08) keep working; a minus sign
// or decimal point does not.
bool KeyAccepted(QChar c) { return c.unicode() < 0x20 || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

QString ConfirmText(const QString& digits)
{
    return QStringLiteral("Do you want to set this sensor's serial number to: ") + digits + QStringLiteral(" ?");
}

QString Change(const QString& digits) { return QStringLiteral("the new serial number %1").arg(digits); }

QString MayBeHeldText(const QString& digits)
{
    return QStringLiteral("No reply came after the new serial number %1 was sent: the sensor may or may not hold it "
                          "now.\r\n\r\nOK sends it again.")
        .arg(digits);
}

}  // namespace SerialNumber
