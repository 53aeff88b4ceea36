// The channel math: from a record's raw words to the result stages and the record's row.

#include "sensor/CSensor.h"

void CSensor::DecodeData(qint32 RecordNo, RegisterWords& Raw)
{
    // Placeholder until the channel math of every channel type is in place.
    (void)RecordNo;
    (void)Raw;
}
