// CSensor: the sessions logged on the instrument.

#include "sensor/CSensor.h"

StatusCode CSensor::QuerySessions()
{
    // Reading the session map is not built yet: the instrument shows no sessions.
    sessions_ = QStringList();
    return stsOK;
}
