#pragma once

#include <QString>
#include <QtGlobal>

namespace SensorComm {

// Wakes one instrument (or, with address 0, the whole network) through the radio host at
// address 1, then polls the host until it answers or a minute has passed. A port that fails or
// is closed ends it at once; false then (the line is gone), true otherwise.
bool RadioWakeup(int address);

// SensorModelName lives with the model table, in sensor/SensorUtils.h.

}  // namespace SensorComm

namespace Connections {
// Called between retries and between steps of long operations; does nothing.
void IdleHook();
}  // namespace Connections
