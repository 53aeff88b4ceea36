// CSensor: the advanced and field calibration blocks.

#include "sensor/CSensor.h"

StatusCode CSensor::QueryAdvancedCal()
{
    // Reading the calibration blocks is not built yet: nothing is read.
    return stsOK;
}

StatusCode CSensor::QueryFieldCal()
{
    // Reading the calibration blocks is not built yet: nothing is read.
    return stsOK;
}
