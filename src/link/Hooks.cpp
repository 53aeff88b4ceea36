#include "link/Hooks.h"

namespace hooks {

namespace {
MainWindow gNoMain;
LogWindow gNoLog;
SensorWindow gNoSensor;
MainWindow* gMain = &gNoMain;
LogWindow* gLog = &gNoLog;
SensorWindow* gSensor = &gNoSensor;
}  // namespace

MainWindow& mainWindow() { return *gMain; }
LogWindow& logWindow() { return *gLog; }
SensorWindow& sensorWindow() { return *gSensor; }

void setMainWindow(MainWindow* window) { gMain = window ? window : &gNoMain; }
void setLogWindow(LogWindow* window) { gLog = window ? window : &gNoLog; }
void setSensorWindow(SensorWindow* window) { gSensor = window ? window : &gNoSensor; }

}  // namespace hooks
