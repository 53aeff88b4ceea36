#include "link/Utils.h"

#include "link/Numeric.h"
#include "platform/Platform.h"
#include "sensor/UnitsTables.h"

#include <QIODevice>
#include <QLocale>

#include <array>
#include <charconv>
#include <cstring>
#include <cmath>

namespace Utils {

QString FileNameOf(const QString& path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

qint64 WrapTick(qint64 value)
{
    return value % 2000000000;
}

int ToSigned16(qint64 word)
{
    return static_cast<qint16>(static_cast<quint16>(word & 0xFFFF));
}

int ReadFileWords(std::vector<qint32>& words, int count, QIODevice& file)
{
    if (count <= 0)
        return 0;
    if (words.size() < static_cast<std::size_t>(count))
        words.resize(static_cast<std::size_t>(count), 0);
    const QByteArray bytes = file.read(2 * static_cast<qint64>(count));
    const int got = static_cast<int>(bytes.size() / 2);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (int i = 0; i < got; ++i)
        words[static_cast<std::size_t>(i)] = (data[2 * i] << 8) | data[2 * i + 1];
    return got;
}

namespace {
// The unit tables hold single-precision factors. A factor written as 1.8 is stored as
// 1.79999995..., which would turn 10.25 degrees into 50.4499995 instead of 50.45 and round the
// wrong way; the factor is widened through its shortest decimal form, so it means what it reads.
double widen(float value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    double parsed = 0;
    if (ec == std::errc() && std::from_chars(text, end, parsed).ec == std::errc())
        return parsed;
    return static_cast<double>(value);
}

// The last factor widened per table entry (slope and offset of codes 0 to 63), so that
// converting a whole data file costs no text conversions.
double widenCached(float value, int paramCode, int which)
{
    struct Entry {
        float value = 0;
        double wide = 0;
        bool valid = false;
    };
    thread_local std::array<Entry, 128> cache;
    if (paramCode < 0 || paramCode >= 64)
        return widen(value);
    Entry& e = cache[static_cast<std::size_t>(paramCode * 2 + which)];
    if (!e.valid || std::memcmp(&e.value, &value, sizeof value) != 0) {
        e.value = value;
        e.wide = widen(value);
        e.valid = true;
    }
    return e.wide;
}
}  // namespace

double ConvertUnits(double value, int paramCode, bool round)
{
    if (paramCode < 0 || paramCode >= gsngUnitsSlope.size() || paramCode >= gsngUnitsOffset.size())
        return value;
    const double converted = value * widenCached(gsngUnitsSlope[paramCode], paramCode, 0) +
                             widenCached(gsngUnitsOffset[paramCode], paramCode, 1);
    if (!round || paramCode >= giUnitsDecPlaces.size())
        return converted;
    return Numeric::RoundAwayDecimals(converted, giUnitsDecPlaces[paramCode]);
}

QString ChannelLabel(int channel)
{
    const int pair = channel >= 0 ? channel / 2 : -((-channel + 1) / 2);  // rounded down
    return QString(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(pair + 1);
}

QString ParamName(int paramCode)
{
    if (paramCode < 0 || paramCode >= gcolParamNames.size())
        return {};
    const QString& name = gcolParamNames.at(paramCode);
    if (name == QLatin1String("Pressure2"))
        return QStringLiteral("Pressure");
    if (name == QLatin1String("OneWireTemperature"))
        return QStringLiteral("Temperature");
    return name;
}

bool IsNumericText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    return ok && std::isfinite(value);
}

bool ValidateNumeric(const QString& text, bool& cancel)
{
    if (!IsNumericText(text)) {
        cancel = true;
        platform::prompts().warning(QStringLiteral("Must be a numeric value!"), platform::appTitle());
    }
    return !cancel;
}

}  // namespace Utils
