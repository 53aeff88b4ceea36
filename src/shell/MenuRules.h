#pragma once

// The menu state rules: which instrument, session, file and diagnostic commands the user sees and
// may use. Every rule set is a pure function of a snapshot of the program's state or of a window's
// step; the main window applies the result to its menu items and toolbar buttons
// (services::MainWindow::ApplyMenuState, ConfigureMenus and ConfigureFileMenus). Items a rule does
// not mention are absent from the result and keep what they had.

#include <QMap>
#include <QString>

#include <optional>

class SensorData;

namespace MenuRules {

// What the rules read of the Sensor window's instrument.
struct Instrument {
    qint32 sensorCode = 0;     // model code
    qint32 modbusAddress = 0;  // 0 for an object that holds a data file
    int sessions = 0;          // sessions held by the instrument
    // Sessions is what the instrument holds (SensorData::SessionsKnown): false while its list (or
    // its configuration) was not read, and then how many it holds is not known.
    bool sessionsKnown = true;
    qint32 firmwareVersion = 0;  // major number in the high byte, minor in the low byte
    int channelCount = 0;
    qint32 channel7Code = 0;   // type code of channel 7, the eighth channel
    bool hasDigitalOut = false;
    qint32 status = 0;         // session state: 0 none running, 1 pending, 2 paused, 3 active
    // Status is the instrument's as its status block was last read: false when that read failed,
    // and then which session state it is in is not known.
    bool statusKnown = true;
};

Instrument SnapshotOf(const SensorData& sensor);

struct Inputs {
    std::optional<Instrument> sensor;  // none: no instrument
    bool realTimeRunning = false;      // live readings run in the Sensor window
    int currentSessionIndex = 0;       // selected session node, from 1; 0 for an instrument node
    int comPort = 0;                   // the chosen direct port, 0 for none or a connection
    bool factoryMode = false;
    bool repeater = false;
    bool lineClosed = false;           // the Sensor window's line was closed under it (port failure)
    // A firmware download left the instrument at the selected address waiting in its boot
    // loader, where it answers no read: Download Firmware takes it up again.
    bool downloadWaiting = false;
};

struct ItemState {
    std::optional<bool> enabled;
    std::optional<bool> visible;
    bool operator==(const ItemState&) const = default;
};

struct MenuState {
    QMap<QString, ItemState> items;    // menu items and menus by control name
    QMap<QString, ItemState> buttons;  // toolbar buttons by key
    QMap<QString, QString> toolTips;   // toolbar tool tips by key
    QMap<QString, QString> itemTips;   // menu items' tool and status tips by control name (empty: none)

    void enable(const QString& name, bool value) { items[name].enabled = value; }
    void show(const QString& name, bool value) { items[name].visible = value; }
    void enableButton(const QString& key, bool value) { buttons[key].enabled = value; }

    // The state an item is set to; nullopt when the rules leave it alone.
    std::optional<bool> enabled(const QString& name) const;
    std::optional<bool> visible(const QString& name) const;
    std::optional<bool> buttonEnabled(const QString& key) const;
};

// The instrument menus, their toolbar buttons and the Sensor window's pop-up.
MenuState ConfigureMenus(const Inputs& inputs);

// The File menu, its toolbar buttons and the file-related diagnostic items.
MenuState ConfigureFileMenus(bool fileOpen, bool factoryMode);

// The main-window items the Sensor window sets as it goes through its own steps.
enum class SensorWindowStep {
    Opened,        // loaded and shown: the connection cannot change while the window is open
    Activated,     // brought to the front: the File menu prints the window and saves no file
    RescanStarted, // a rescan of a range runs: Rescan hidden until the selected node is read
    Refreshed,     // the selected instrument is read again: Rescan offered
    ScanStarted,   // a scan runs: the Configure menu waits for the menus of the next selection
    Unloaded,      // closed: Rescan and Font Size hidden, printing off, the connection free
};
MenuState SensorWindowMenus(SensorWindowStep step);
// Every step, for the checks that walk them all.
inline constexpr SensorWindowStep kSensorWindowSteps[] = {
    SensorWindowStep::Opened,       SensorWindowStep::Activated,   SensorWindowStep::RescanStarted,
    SensorWindowStep::Refreshed,    SensorWindowStep::ScanStarted, SensorWindowStep::Unloaded,
};

// The main-window items the session profile windows (the Session window and Batch New Session)
// set as they go through their own steps.
enum class SessionWindowStep {
    ProfileShown,  // a new profile, or a session's stored one, is shown: it can be saved as a file
    Activated,     // brought to the front: the File menu and the toolbar work on the profile
    Released,      // closed: the File menu and the toolbar go back to the data files
};
MenuState SessionWindowMenus(SessionWindowStep step);
// Every step, for the checks that walk them all.
inline constexpr SessionWindowStep kSessionWindowSteps[] = {
    SessionWindowStep::ProfileShown,
    SessionWindowStep::Activated,
    SessionWindowStep::Released,
};

// The status panels' own item: Configure Radio usable for a radio host or remote.
MenuState RadioPanelMenus(bool configureRadioEnabled);

}  // namespace MenuRules
