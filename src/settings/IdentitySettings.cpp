#include "settings/IdentitySettings.h"

#include "sensor/ReferenceFile.h"

#include <cmath>

namespace SensorClock {

QString PcClockWarning()
{
    return QStringLiteral("*** WARNING: Your system clock appears to be inoperable or set incorrectly.\r\n"
                          "Quorvex will be unable to use the system clock to set the sensor clock.");
}

QDateTime FirstPickable() { return QDateTime(QDate(kFirstYear, 1, 1), QTime(0, 0, 0)); }

QDateTime LastPickable() { return QDateTime(QDate(kLastYear, 12, 31), QTime(23, 59, 59)); }

bool PcClockUsable(const QDateTime& now)
{
    const int year = now.date().year();
    return now.isValid() && year >= kFirstYear && year <= kLastYear;
}

QDateTime ClampToPickers(const QDateTime& value)
{
    if (!value.isValid() || value < FirstPickable())
        return FirstPickable();
    if (value > LastPickable())
        return LastPickable();
    return value;
}

}  // namespace SensorClock

namespace SensorName {

QString Problem(const QString& name)
{
    if (name.size() > kMaxLength)
        return QStringLiteral("The name can have at most %1 characters.").arg(kMaxLength);
    for (const QChar c : name)
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return QStringLiteral("The name cannot hold the character \"%1\".").arg(c);
    return {};
}

}  // namespace SensorName

namespace SerialNumber {

QString RangeMessage() { return QStringLiteral("Serial number must be between 0 and 1999999999."); }

QString Instruction()
{
    return QStringLiteral("Enter a serial number between in the range 0000000000 to 1999999999 and click OK");
}

QString Format(qint64 value) { return QStringLiteral("%1").arg(value, 10, 10, QLatin1Char('0')); }

std::optional<qint32> Parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > kMaxLength)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 value = t.toLongLong();
    if (value < 0 || value > kMax)
        return std::nullopt;
    return static_cast<qint32>(value);
}

qint32 Clamp(const QString& text)
{
    const double value = std::nearbyint(ReferenceFile::LeadingNumber(text));
    if (!(value > 0))
        return 0;
    return value >= kMax ? kMax : static_cast<qint32>(value);
}

bool KeyAccepted(QChar c) { return c.unicode() < 0x20 || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

QString ConfirmText(const QString& digits)
{
    return QStringLiteral("Do you want to set this sensor's serial number to: ") + digits + QStringLiteral(" ?");
}

}  // namespace SerialNumber
