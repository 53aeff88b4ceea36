/*
 * Holds one slot per window interface, filled by the setters and read by the getters, so callers
 * reach the windows through these functions alone.
 */
#include "link/Hooks.h"

#include "platform/Slot.h"

namespace hooks {

namespace {
Slot<MainWindow> gMain;
Slot<LogWindow> gLog;
Slot<SensorWindow> gSensor;
}  // namespace

MainWindow& mainWindow() { return gMain.get(); }
LogWindow& logWindow() { return gLog.get(); }
SensorWindow& sensorWindow() { return gSensor.get(); }

void setMainWindow(MainWindow* window) { gMain.set(window); }
void setLogWindow(LogWindow* window) { gLog.set(window); }
void setSensorWindow(SensorWindow* window) { gSensor.set(window); }

}  // namespace hooks
