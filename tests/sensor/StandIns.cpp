// A weak stand-in for a shared helper the reference tables use, so these tests link before the
// helper's own definition is in the core library. A strong definition there takes precedence.

#include "link/Utils.h"
#include "sensor/UnitsTables.h"

#include <array>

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
