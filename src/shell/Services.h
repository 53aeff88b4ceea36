#pragma once

// The windows and dialogs of other subsystems as the application shell calls them. Each later
// window installs its implementation here (set...(this) when it is created, set...(nullptr) when
// it goes); until then a stand-in answers that nothing is loaded and opens nothing, so every
// command of the main window runs to its end.
//
// The dialogs that work on the selected instrument receive its CSensor by reference for the time
// they are shown and run modally; the main window calls them only with an instrument.

#include "link/Hooks.h"

#include <QString>

class CSensor;

namespace services {

// ---- Sensor window and connection ------------------------------------------------------------

// The Sensor window (frmSensor). It is also the link's hooks::SensorWindow: setSensorWindow
// installs it in both places.
class SensorWindow : public hooks::SensorWindow {
public:
    // Loads and shows the window, connects, and scans StartAt to EndAt (an EndAt above 255
    // means giMaxAddress, a StartAt of 0 giMinAddress).
    virtual void Display(int startAt, int endAt) { (void)startAt, (void)endAt; }
    // Scans First to Last again (Display when the window is not loaded).
    virtual void Rescan(int first, int last) { (void)first, (void)last; }
    // Reads the selected instrument again and redraws it; nothing while not loaded.
    virtual void RefreshSelectedSensor() {}
    // Brings the window to the front and gives it the focus.
    virtual void SetFocus() {}
    // The window's CSensor while it is loaded and its tree has nodes, otherwise nullptr.
    virtual CSensor* CurrentSensor() { return nullptr; }
    // The selected session node's position among the instrument's sessions, from 1; 0 while an
    // instrument node is selected.
    virtual int CurrentSessionIndex() { return 0; }
    // The selected session node's text; empty for an instrument node.
    virtual QString CurrentSessionName() { return {}; }
    // Enables the radio box's switch buttons (optPowerOn and cmdPowerOff, items 0 and 1) exactly
    // when Enabled (the main window's Enable Manual Switching).
    virtual void SetManualSwitching(bool enabled) { (void)enabled; }
};

// The link utilities: sensor search, communication test, the test-mode monitor and the address
// recovery window. The connection dialogs below pass their three entries on to these, so the
// two sets install apart.
class LinkUtilities {
public:
    virtual ~LinkUtilities() = default;
    virtual void FindSensors() {}                                      // frmFindSensors::Display
    virtual void TestComm(int modbusAddress) { (void)modbusAddress; }  // frmTestComm::Display
    virtual void Monitor(CSensor* sensor) { (void)sensor; }            // frmMonitor::Display
    virtual void AddressRecovery() {}                                  // frmAddressRecovery::Display
};
LinkUtilities& linkUtilities();

// The dialogs of the connection: sensor address, dial-out connections, communication options,
// port baud rate, scan range, sensor search, communication test and the test-mode monitor.
class ConnectionDialogs {
public:
    virtual ~ConnectionDialogs() = default;
    virtual void Address(CSensor& sensor) { (void)sensor; }   // frmAddress::Display
    virtual void Connections() {}                              // frmConnection::Display
    virtual void ModbusConfig() {}                             // frmModbusConfig, modal
    virtual void BaudRate() {}                                 // frmBaudRate::Display
    virtual void ScanSelect(int sensorAddress) { (void)sensorAddress; }  // frmScanSelect::Display
    virtual void FindSensors() { linkUtilities().FindSensors(); }
    virtual void TestComm(int modbusAddress) { linkUtilities().TestComm(modbusAddress); }
    virtual void Monitor(CSensor* sensor) { linkUtilities().Monitor(sensor); }
};

// ---- Logging sessions ---------------------------------------------------------------------------

// The Session window (frmSession). Sensor may be nullptr: the window then works without a model.
class SessionWindow {
public:
    virtual ~SessionWindow() = default;
    // Keeps the instrument, shows the window and gives it the focus.
    virtual void Display(CSensor* sensor) { (void)sensor; }
    // A fresh profile for the instrument ("Create New Session Profile").
    virtual void mnuFileNew(CSensor* sensor) { (void)sensor; }
    // The stored profile of session SessionIndex, read-only ("Examine Session Profile").
    virtual void mnuSessionProfile(int sessionIndex) { (void)sessionIndex; }
};

// The upload of one session and the batch windows.
class SessionDialogs {
public:
    virtual ~SessionDialogs() = default;
    // frmUpload::Display: the session (index from 1, its name) into a data file.
    virtual void Upload(CSensor& sensor, int sessionIndex, const QString& sessionName)
    {
        (void)sensor, (void)sessionIndex, (void)sessionName;
    }
    virtual void BatchStart() {}                                // frmBatchStart::Display
    virtual void BatchUpload(CSensor* sensor) { (void)sensor; }  // frmBatchOperations::DisplayUpload
    virtual void BatchErase(CSensor* sensor) { (void)sensor; }   // frmBatchOperations::DisplayErase
};

// ---- Data files -----------------------------------------------------------------------------------

// The File Display window (frmData).
class DataWindow {
public:
    virtual ~DataWindow() = default;
    // True while the window is loaded.
    virtual bool Loaded() { return false; }
    // Loads the data or compensated file (an empty name asks for one first), shows the window and
    // gives it the focus: true. False when no file was loaded (the window then unloads itself).
    virtual bool Display(const QString& fileName)
    {
        (void)fileName;
        return false;
    }
    // The next Display shows the window maximised.
    virtual void SetMaximized() {}
    // The name of the loaded file, empty when none.
    virtual QString CurrentFile() { return {}; }
    // Brings the window to the front and gives it the focus.
    virtual void SetFocus() {}
    // Closes the window, whatever it shows.
    virtual void Unload() {}
    // The CSV (FilterIndex 1) or workbook (2) export of the loaded file into FileName; nothing
    // for an empty name or without a file.
    virtual void Export(const QString& fileName, int filterIndex) { (void)fileName, (void)filterIndex; }
};

// The barometric compensation utility (frmBaroUtility::Display), modal.
class BaroUtility {
public:
    virtual ~BaroUtility() = default;
    virtual void Display() {}
};

// ---- Graphing ------------------------------------------------------------------------------------------

// The Graphing window (frmGraph).
class GraphWindow {
public:
    virtual ~GraphWindow() = default;
    // With a file plotted: brings the window to the front. Otherwise plots Name (trimmed), or
    // asks for a file when Name is empty; caption "Plot - " and Title.
    virtual void Display(const QString& name, const QString& title) { (void)name, (void)title; }
    // The plotted file, empty when none.
    virtual QString DataFileName() { return {}; }
    // Closes the window, whatever it shows.
    virtual void Unload() {}
};

// ---- Calibration, initialisation, settings ----------------------------------------------------

class Calibration {
public:
    virtual ~Calibration() = default;
    virtual void FieldCal(CSensor& sensor) { (void)sensor; }    // frmFieldCal::Display
    virtual void FactoryCal(CSensor& sensor) { (void)sensor; }  // frmFactoryCal::Display
};

class Initialisation {
public:
    virtual ~Initialisation() = default;
    virtual void Display(CSensor& sensor) { (void)sensor; }  // frmSensorInitialize::Display
};

// The single-purpose settings dialogs and the firmware download.
class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;
    virtual void SensorClock(CSensor& sensor) { (void)sensor; }          // frmSensorClock
    virtual void Description(CSensor& sensor) { (void)sensor; }          // frmDescription
    virtual void Continuous(CSensor& sensor) { (void)sensor; }           // frmContinuous
    virtual void WarmUp(CSensor& sensor) { (void)sensor; }               // frmWarmUp
    virtual void AccumulatorSettings(CSensor& sensor) { (void)sensor; }  // frmAccumulatorSettings
    virtual void ResetAccumulator(CSensor& sensor) { (void)sensor; }     // frmResetAccumulator
    virtual void MonitorSettings(CSensor& sensor) { (void)sensor; }      // frmMonitorSettings
    virtual void FilteringLevel(CSensor& sensor) { (void)sensor; }       // frmFilteringLevel
    virtual void SensorBaud(CSensor& sensor) { (void)sensor; }           // frmSensorBaud
    virtual void DirectUnits(CSensor& sensor) { (void)sensor; }          // frmDirectUnits
    virtual void Range(CSensor& sensor) { (void)sensor; }                // frmRange
    virtual void SerialNumber(CSensor& sensor) { (void)sensor; }         // frmSerialNumber
    virtual void SDIDescriptors(CSensor& sensor) { (void)sensor; }       // frmKXRSDIDesc
    // frm1WQuery, modal; it takes the Sensor window's selected instrument itself.
    virtual void OneWireTable() {}
    // Special::DownloadFirmware.
    virtual void DownloadFirmware(CSensor& sensor) { (void)sensor; }
};

// ---- Radio network and switching, diagnostics ------------------------------------------------------

class RadioWindows {
public:
    virtual ~RadioWindows() = default;
    virtual void KOROTimeouts(CSensor& sensor) { (void)sensor; }  // frmKOROTimeouts::Display
    virtual void RFConfig(CSensor& sensor) { (void)sensor; }      // frmRFConfig::Display
    virtual void RadioMap() {}    // frmRadioMap, modeless
    virtual void PowerSched() {}  // frmPowerSched, modeless
    virtual void PowerSaver(CSensor& sensor) { (void)sensor; }  // frmKOROWakeup::Display
    virtual void RadioChannel() {}                               // frmChannel::Display
};

// The Debug Channel Math window (frmDebugMath) and the configuration dump (frmDump).
class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    virtual bool DebugMathLoaded() { return false; }
    // Shows the window for the instrument; with nullptr while loaded it keeps its own instrument
    // and rebuilds its caption and rows (in the display units now chosen).
    virtual void DebugMath(CSensor* sensor) { (void)sensor; }
    // The instrument the Debug Channel Math window shows, nullptr when it shows none.
    virtual CSensor* DebugMathSensor() { return nullptr; }
    // The modeless configuration dump (frmDump::Display) for the instrument; an empty view name
    // gives the default view.
    virtual void Dump(CSensor& sensor, const QString& view) { (void)sensor, (void)view; }
};

// The installed implementations, or the stand-ins.
SensorWindow& sensorWindow();
ConnectionDialogs& connectionDialogs();
SessionWindow& sessionWindow();
SessionDialogs& sessionDialogs();
DataWindow& dataWindow();
BaroUtility& baroUtility();
GraphWindow& graphWindow();
Calibration& calibration();
Initialisation& initialisation();
SettingsDialogs& settingsDialogs();
RadioWindows& radioWindows();
Diagnostics& diagnostics();

// nullptr puts the stand-in back. The caller keeps ownership.
void setSensorWindow(SensorWindow* window);  // also hooks::setSensorWindow
void setConnectionDialogs(ConnectionDialogs* dialogs);
void setLinkUtilities(LinkUtilities* utilities);
void setSessionWindow(SessionWindow* window);
void setSessionDialogs(SessionDialogs* dialogs);
void setDataWindow(DataWindow* window);
void setBaroUtility(BaroUtility* utility);
void setGraphWindow(GraphWindow* window);
void setCalibration(Calibration* dialogs);
void setInitialisation(Initialisation* dialog);
void setSettingsDialogs(SettingsDialogs* dialogs);
void setRadioWindows(RadioWindows* windows);
void setDiagnostics(Diagnostics* windows);

}  // namespace services
