// Weak stand-ins for two shared helpers the reference tables use, so these tests link before the
// helpers' own definitions are in the core library. A strong definition there takes precedence.

#include "link/SensorComm.h"
#include "link/Utils.h"
#include "sensor/UnitsTables.h"

#include <array>

namespace SensorComm {
__attribute__((weak)) QString SensorModelName(qint32 code)
{
    static const std::array<const char*, 13> names = {"none", "KP40", "KORO", "Pelagix", "MVQ", "KXR", "KC40",
                                                      "ZKXR", "Halcyne", "Orvalle", "KC44", "MVQE", "KP44"};
    const qint32 c = code & 0xFF;
    return c < static_cast<qint32>(names.size()) ? QString::fromLatin1(names[c]) : QStringLiteral("Unknown");
}
}  // namespace SensorComm

namespace Utils {
__attribute__((weak)) QString ParamName(qint32 paramCode)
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
