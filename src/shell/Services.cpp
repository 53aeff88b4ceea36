#include "shell/Services.h"

#include "platform/Slot.h"

namespace services {

namespace {

Slot<MainWindow> gMain;
Slot<SensorWindow> gSensor;
Slot<ConnectionDialogs> gConnection;
Slot<LinkUtilities> gLinkUtilities;
Slot<SessionWindow> gSession;
Slot<SessionDialogs> gSessionDialogs;
Slot<DataWindow> gData;
Slot<BaroUtility> gBaro;
Slot<GraphWindow> gGraph;
Slot<Calibration> gCalibration;
Slot<Initialisation> gInitialisation;
Slot<SettingsDialogs> gSettings;
Slot<RadioWindows> gRadio;
Slot<Diagnostics> gDiagnostics;
}  // namespace

MainWindow& mainWindow() { return gMain.get(); }
SensorWindow& sensorWindow() { return gSensor.get(); }
ConnectionDialogs& connectionDialogs() { return gConnection.get(); }
LinkUtilities& linkUtilities() { return gLinkUtilities.get(); }
SessionWindow& sessionWindow() { return gSession.get(); }
SessionDialogs& sessionDialogs() { return gSessionDialogs.get(); }
DataWindow& dataWindow() { return gData.get(); }
BaroUtility& baroUtility() { return gBaro.get(); }
GraphWindow& graphWindow() { return gGraph.get(); }
Calibration& calibration() { return gCalibration.get(); }
Initialisation& initialisation() { return gInitialisation.get(); }
SettingsDialogs& settingsDialogs() { return gSettings.get(); }
RadioWindows& radioWindows() { return gRadio.get(); }
Diagnostics& diagnostics() { return gDiagnostics.get(); }

void setMainWindow(MainWindow* window)
{
    // Removing the main window takes it out of the link's place only while it is still there: a
    // test may have put a recording double in the link's place since.
    MainWindow* removed = gMain.installed() ? &gMain.get() : nullptr;
    gMain.set(window);
    if (window || &hooks::mainWindow() == static_cast<hooks::MainWindow*>(removed))
        hooks::setMainWindow(window);
}
void setSensorWindow(SensorWindow* window)
{
    gSensor.set(window);
    hooks::setSensorWindow(window);
}
void setConnectionDialogs(ConnectionDialogs* dialogs) { gConnection.set(dialogs); }
void setLinkUtilities(LinkUtilities* utilities) { gLinkUtilities.set(utilities); }
void setSessionWindow(SessionWindow* window) { gSession.set(window); }
void setSessionDialogs(SessionDialogs* dialogs) { gSessionDialogs.set(dialogs); }
void setDataWindow(DataWindow* window) { gData.set(window); }
void setBaroUtility(BaroUtility* utility) { gBaro.set(utility); }
void setGraphWindow(GraphWindow* window) { gGraph.set(window); }
void setCalibration(Calibration* dialogs) { gCalibration.set(dialogs); }
void setInitialisation(Initialisation* dialog) { gInitialisation.set(dialog); }
void setSettingsDialogs(SettingsDialogs* dialogs) { gSettings.set(dialogs); }
void setRadioWindows(RadioWindows* windows) { gRadio.set(windows); }
void setDiagnostics(Diagnostics* windows) { gDiagnostics.set(windows); }

}  // namespace services
