#include "sensor/SensorUtils.h"

#include "link/Globals.h"
#include "link/Numeric.h"
#include "sensor/DomainCodes.h"
#include "sensor/UnitsTables.h"

#include <array>
#include <charconv>
#include <cstring>

namespace Utils {

bool IsSensorModel(qint32 code) { return Models::IsSensor(code); }

bool IsRadioModel(qint32 code) { return Models::IsRadio(code); }

bool IsRadioHostOrRemote(qint32 code) { return Models::IsRadioUnit(code); }

bool IsSwitchController(qint32 code) { return IsRadioHostOrRemote(code) && gRadioState.gbHasSwitches; }

bool FirmwareBelow(qint32 firmwareVersion, int version)
{
    return Firmware::Below(firmwareVersion, version);
}

int InterfaceClass(qint32 code)
{
    if (!Models::IsKnown(code))
        return 0;
    return Models::IsNewLayout(code) ? 1 : 2;
}

bool CanLoadFirmwareByModbus(qint32 code, qint32 firmwareVersion)
{
    if (!Models::Of(code))
        return false;
    switch (Models::Info(*Models::Of(code)).modbusLoad) {
    case Models::ModbusLoad::Never:
        return false;
    case Models::ModbusLoad::FromGeneration1:
        return Firmware::Generation(firmwareVersion) >= 1;
    case Models::ModbusLoad::Always:
        return true;
    }
    return false;
}

int FlashSizeKB(qint32 code, qint32 firmwareVersion)
{
    const int generation = Firmware::Generation(firmwareVersion);
    if (generation == 2)
        return 32;
    if (!Models::Of(code))
        return 8;
    const Models::ModelInfo& info = Models::Info(*Models::Of(code));
    return generation == 1 ? info.flashKBGeneration1 : info.flashKBGeneration0;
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

}  // namespace Utils

namespace SensorComm {

QString SensorModelName(qint32 code) { return QString::fromLatin1(Models::Name(code & 0xFF)); }

}  // namespace SensorComm
