/*
 * Turns word counts into file offsets and sizes at two bytes a word; FileBytes combines the other
 * two results.
 */
#include "sensor/DataFileSize.h"

#include "sensor/RegisterMap.h"
#include "sensor/SensorData.h"

#include <algorithm>

namespace RM = RegisterMap;

namespace DataFileSize {

qint64 RecordsStart(const SensorData& sensor)
{
    const qint64 session = 2 * qint64(RM::Session::HeaderWords);
    // The old layout has no text head and a configuration block of fixed size.
    if (!sensor.NewInterface())
        return 2 * qint64(RM::Legacy::ConfigWords) + session;
    return HeadBytes + 2 * qint64(std::max<int>(sensor.TotalConfigSize(), 0)) + session;
}

qint64 RecordBytes(const SensorData& sensor) { return 2 * qint64(std::max<int>(sensor.RecordSize(), 0)); }

qint64 FileBytes(const SensorData& sensor, qint64 records)
{
    // A zero or negative count gives the size before the first record.
    return RecordsStart(sensor) + RecordBytes(sensor) * std::max<qint64>(records, 0);
}

}  // namespace DataFileSize
