/*
 * Converts line settings to and from their four-field text, giving complete settings or nullopt,
 * and keeps the program-wide count of openings.
 */
#include "platform/SerialLine.h"

#include <QStringList>

namespace platform {

namespace {
quint64 gLineGeneration = 0;
}  // namespace

quint64 LineGeneration() { return gLineGeneration; }

void NextLineGeneration() { ++gLineGeneration; }

std::optional<SerialSettings> SerialSettings::parse(const QString& text)
{
    // Empty fields are kept, so "38400,,8,1" still has four parts and is refused at the parity.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    SerialSettings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toUpper();
    // The length is tested first because contains() looks for a substring and would accept "NE".
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        return std::nullopt;
    s.parity = parity.at(0).toLatin1();
    s.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return std::nullopt;
    s.stopBits = parts[3].trimmed().toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    return s;
}

QString SerialSettings::toString() const
{
    // Parity goes out in lower case; parse() raises it again, so the text reads back unchanged.
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baud)
        .arg(QChar::fromLatin1(parity).toLower())
        .arg(dataBits)
        .arg(stopBits);
}

}  // namespace platform
