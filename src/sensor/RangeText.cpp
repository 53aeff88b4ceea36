// The range texts, by the model's and the channel type's names.

#include "sensor/Range.h"

#include "link/SensorComm.h"
#include "sensor/SensorUtils.h"

namespace Range {

QString RangeText(qint32 ModelCode, qint32 ParamCode, qint32 RangeCode)
{
    return gcolSensorRange
        .value(RangeKey(SensorComm::SensorModelName(ModelCode), Utils::ParamName(ParamCode), RangeCode))
        .trimmed();
}

}  // namespace Range
