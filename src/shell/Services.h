#pragma once

// The windows and dialogs of other subsystems as the application shell calls them. Each later
// window installs its implementation here (set...(this) when it is created, set...(nullptr) when
// it goes); until then a stand-in answers that nothing is loaded and opens nothing, so every
// command of the main window runs to its end.
//
// A service that was never installed is a window that forgot to install itself: reaching it
// stops a debug build with a message naming the service, and writes one warning per service to
// the log otherwise. A service installed as nothing on purpose (set...(nullptr), or every service
// at once with InstallNothing, as a test environment without windows does) answers through its
// stand-in without a word.
//
// Where a service only reads what was read of an instrument (the menu rules, which instrument
// Debug Channel Math shows), it takes the value class SensorData.
//
// The dialogs that work on the selected instrument receive its CSensor by reference for the time
// they are shown and run modally; the main window calls them only with an instrument.

#include "link/Hooks.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CSensor;
class SensorData;
class CommControl;
class QIcon;
class QMdiSubWindow;
class QWidget;
class SensorTree;
namespace MenuRules {
struct MenuState;
}
namespace InstrumentIdentity {
struct Expected;
}

namespace services {

// ---- The main window ---------------------------------------------------------------------------

// The main window as the other windows reach it. It is also the link's hooks::MainWindow (the
// status bar, the lights, the indicators, the progress bar and the port chooser's choice);
// setMainWindow installs it in both places. Windows call services::mainWindow(), which is the main
// window itself or, while there is none, the stand-in that owns nothing, shows nothing and has no
// port; the link and the core call hooks::mainWindow(), where a test may put a recording double.
class MainWindow : public hooks::MainWindow {
public:
    // The owner of the program's dialogs and tool windows; nullptr while there is no main window.
    virtual QWidget* Widget() { return nullptr; }
    // Brings the main window to the front and activates it.
    virtual void BringToFront() {}

    // ---- Child windows ----

    // Puts Window into the MDI area in a hidden frame that deletes itself (and the window) when
    // closed, with Icon when it is not null. Activated runs when the frame becomes the active
    // child window and Deactivated when it stops being it, once per change. Flags, when not
    // empty, are the frame's window flags in place of the usual ones. nullptr from the stand-in,
    // which leaves the window as it is.
    virtual QMdiSubWindow* AddChild(QWidget* window, const QIcon& icon, std::function<void()> activated,
                                    std::function<void()> deactivated, Qt::WindowFlags flags)
    {
        (void)window, (void)icon, (void)activated, (void)deactivated, (void)flags;
        return nullptr;
    }
    // Makes Frame (a frame AddChild made) the active child window.
    virtual void SetActiveChild(QMdiSubWindow* frame) { (void)frame; }
    // The area of the child windows on the screen, while the main window is shown.
    virtual std::optional<QRect> ChildArea() const { return std::nullopt; }

    // ---- Menus and toolbar ----

    // A state computed by MenuRules (a window's own step, such as SensorWindowMenus) applied to
    // the items, buttons and tool tips it names.
    virtual void ApplyMenuState(const MenuRules::MenuState& state) { (void)state; }
    // The instrument menus for Sensor (nullptr: none) and running live readings, and the File
    // menu for a file open or not (MenuRules::ConfigureMenus and ConfigureFileMenus).
    virtual void ConfigureMenus(const SensorData* sensor, bool realTimeRunning) { (void)sensor, (void)realTimeRunning; }
    virtual void ConfigureFileMenus(bool fileOpen) { (void)fileOpen; }
    // Checks the FontSize item of Points and shows the FontSize submenu; HideFontSize hides it.
    // A child window calls them when it becomes, and stops being, the active one.
    virtual void ShowFontSize(int points) { (void)points; }
    virtual void HideFontSize() {}
    // The Sensor window's pop-up menu at a point of the screen; returns when it has closed. Opened
    // from the keyboard, its first command is active, so that Enter runs it.
    virtual void ShowSensorPopup(const QPoint& globalPosition, bool fromKeyboard = false)
    {
        (void)globalPosition;
        (void)fromKeyboard;
    }
    // The check marks of Enable Manual Switching and Enable 1-Wire Query.
    virtual bool ManualSwitching() const { return false; }
    virtual bool OneWireQuery() const { return false; }

    // ---- The port chooser and the serial-port control ----

    // Refills and reapplies the chooser; true when at least one serial port was found (the
    // stand-in, which has no chooser, has nothing to report: true).
    virtual bool LoadCOM(bool showError)
    {
        (void)showError;
        return true;
    }
    // The program's one serial-port control (MSComm1); nullptr while there is no main window.
    virtual CommControl* Port() { return nullptr; }
};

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
    // Brings the window to the front with the keys in its tree, on the node selected: where the
    // user goes on after a job whose outcome the tree shows (a session started).
    virtual void FocusTree() {}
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
    // Whether a command that needs the line to the window's instruments may run. Once the line
    // has been closed under the loaded window (its port failed) and no scan has opened it again,
    // the user is told so, and that Rescan Sensors opens it again, and the result is true: the
    // command does nothing. False otherwise, the window closed included.
    virtual bool RefuseOnClosedLine() { return false; }
    // The line was closed under the loaded window (its port failed) and no scan has opened it
    // again: the commands that need it stay offered, and refuse.
    virtual bool LineClosed() { return false; }
    // Opens that closed line again, on the chosen direct port and without a scan, for a command
    // whose instrument answers no scan (one waiting in its boot loader). False, with the port's
    // error shown, when it cannot be opened; true when the line is open.
    virtual bool ReopenLine() { return false; }
    // The same without a box: Error says why the port did not open (empty when there is no
    // window to open it).
    virtual bool ReopenLineQuietly(QString& error)
    {
        error.clear();
        return false;
    }
    // ReopenLine can open that line again by itself: it is a direct port (a dial-out needs
    // Rescan Sensors, which dials again).
    virtual bool LineReopens() { return false; }

    // What other windows ask of the window once they have changed an instrument. Unless said
    // otherwise they act on the window whenever it exists, loaded or not; the callers that need
    // it loaded ask Loaded() first.
    // Reads the selected node's instrument again (its status block when it is the instrument last
    // read) and shows it.
    virtual void RefreshSensorStatus() {}
    // Fills the title row and the status panels from the window's instrument as it is now.
    virtual void DisplayStatus() {}
    // Rebuilds the readings grid for the window's instrument.
    virtual void GridInit() {}
    // Stops live readings and rebuilds the menus and the grid.
    virtual void Clear() {}
    // Rebuilds the session nodes of the window's instrument when their number changed.
    virtual void SessionsChanged() {}
    // A read of the window's instrument (Sensor) that another window made after its writes did
    // not come whole: its node shows it not read in full, and the next selection reads it in
    // full. Nothing for another object.
    virtual void ShowReadFailed(const CSensor* sensor) { (void)sensor; }
    // Stops the live readings' timer (the readings do not go on while the line is taken).
    virtual void StopLiveReadings() {}
    // Whether the tree of instruments takes clicks.
    virtual void SetTreeEnabled(bool enabled) { (void)enabled; }
    // The tree of instruments and sessions as data; nullptr while there is no window.
    virtual SensorTree* Tree() { return nullptr; }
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
    // Brings the window to the front with the keys in its tree, on the node selected: where the
    // user goes on after a job whose outcome the tree shows (a session started).
    virtual void FocusTree() {}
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
    // For an instrument listed elsewhere (the sensor search's row): Sensor holds its
    // identification only, Instrument its address, model and the serial number read (OK and Clear
    // write into no other).
    virtual void DisplayListed(CSensor& sensor, const InstrumentIdentity::Expected& instrument)
    {
        (void)sensor, (void)instrument;
    }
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
    // An instrument a cut download left waiting in its boot loader is at Address
    // (Special::WaitingAt): it answers no scan, and only the download reaches it.
    virtual bool DownloadWaitsAt(int address) { return (void)address, false; }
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
    // The open Debug Channel Math window in front with the focus (the user's own command opened
    // it or chose it again).
    virtual void DebugMathToFront() {}
    // The instrument the Debug Channel Math window shows, nullptr when it shows none.
    virtual const SensorData* DebugMathSensor() { return nullptr; }
    // Writes Value with Places decimals (or a text) into row Index of channel column Param (-1:
    // the label column of the narrow layout) of the Debug Channel Math window; rows and columns
    // outside its grid are ignored (the text's call then answers false). The calibration dialogs
    // show their working copy there.
    virtual void DebugMathValue(int param, int index, double value, int places)
    {
        (void)param, (void)index, (void)value, (void)places;
    }
    virtual bool DebugMathText(int param, int index, const QString& text)
    {
        (void)param, (void)index, (void)text;
        return false;
    }
    // The grid row of the field-calibration date; the field items follow it.
    virtual int DebugMathFieldOffset() { return 0; }
    // The modeless configuration dump (frmDump::Display) for the instrument; an empty view name
    // gives the default view.
    virtual void Dump(CSensor& sensor, const QString& view) { (void)sensor, (void)view; }
};

// The installed implementations, or the stand-ins.
MainWindow& mainWindow();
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

// nullptr puts the stand-in back, on purpose. The caller keeps ownership.
void setMainWindow(MainWindow* window);      // also hooks::setMainWindow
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

// Every service that has nothing installed is from now on empty on purpose: its stand-in answers
// without a report. What is installed stays.
void InstallNothing();
// The names of the services that have nothing installed (empty on purpose or not), as their
// accessors are named ("dataWindow"); none once the program has installed its windows.
QStringList NotInstalled();

}  // namespace services
