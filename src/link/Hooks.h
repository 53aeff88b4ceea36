#pragma once

// The few calls the link and the core make into windows that live in the ui library (the main
// window's status bar, lights, indicators, progress bar and port choice, the communication log
// window, the Sensor window). The windows install themselves here when they load; until then the
// calls do nothing. The shell's services (shell/Services.h) extend the main window and the Sensor
// window with what only other windows need.

#include <QRect>
#include <QString>
#include <QtGlobal>

#include <cstdint>

namespace hooks {

class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Paints activity light index (0 transmit, 1 receive, 2 retry or failure) in color and
    // lets it live count ticks of the 100 ms timer.
    virtual void LED(int index, int count, std::uint32_t color) { (void)index, (void)count, (void)color; }
    // Texts of the status bar's first two panels; repaints at once.
    virtual void StatusBar(const QString& text, const QString& extText) { (void)text, (void)extText; }
    // The LOCK panel: the name of the command holding the busy guard.
    virtual void ShowLockPanel(const QString& text, bool visible) { (void)text, (void)visible; }
    // The check mark of the Diagnostic menu's "Log Communications to Window" (the log window
    // clears it when it closes).
    virtual void SetLogToWindowChecked(bool checked) { (void)checked; }
    // The radio wake-up indicator picRadioWake, with caption as the text of its label
    // lblRadioWakeup; shown while a radio wake-up runs.
    virtual void ShowRadioWake(bool visible, const QString& caption) { (void)visible, (void)caption; }
    // The power-on indicator: shown while a data logger's measurement power is switched on.
    virtual void ShowPowerOn(bool visible) { (void)visible; }
    // Whether the main window accepts input (an erase of all sessions runs with it disabled).
    virtual void SetEnabled(bool enabled) { (void)enabled; }
    // True from the first step of start-up until the first step of shutdown.
    virtual bool Loaded() const { return false; }

    // The red banner under the child windows that says a dial-out connection is up.
    virtual void ShowDialout(bool visible) { (void)visible; }
    // The line settings the status bar's BAUD panel shows ("38400,n,8,1").
    virtual void ShowLineSettings(const QString& settings) { (void)settings; }

    // The progress bar under the child windows (hidden until shown; it counts from 0). A value
    // outside 0..maximum is ignored and leaves the bar as it was.
    virtual void ShowProgress(bool visible) { (void)visible; }
    virtual void SetProgressMaximum(int maximum) { (void)maximum; }
    virtual int ProgressMaximum() const { return 0; }
    virtual void SetProgressValue(int value) { (void)value; }
    virtual void SetProgressToolTip(const QString& text) { (void)text; }

    // The port and connection chooser. Its current entry: the port number its text ends in
    // ("COM 7": 7; 0 for "-None-" and "<more ports>"), and the row (from 1) of the dial-out
    // connection it names, 0 for a port. ComPort: the port number of the applied port entry, 0
    // for a connection, "-None-" or no choice.
    // Where the main window's bottom band stands on the screen: the dial-out banner, the progress
    // bar and the status bar, with the room the banner and the bar take while they are hidden, so
    // that a window kept clear of it never hides them when they show. Empty while the main window
    // is not shown.
    virtual QRect BottomBandOnScreen() const { return {}; }

    virtual int ChosenPort() const { return 0; }
    virtual int ChosenConnection() const { return 0; }
    virtual int ComPort() const { return 0; }
};

class LogWindow {
public:
    virtual ~LogWindow() = default;
    virtual bool Loaded() { return false; }
    virtual void Log(std::uint32_t color, const QString& text) { (void)color, (void)text; }
    virtual void LogError(const QString& text) { (void)text; }
    virtual void LogClose() {}
};

class SensorWindow {
public:
    virtual ~SensorWindow() = default;
    virtual bool Loaded() { return false; }
    // The selected instrument takes one live reading.
    virtual void TakeReadings() {}
    // Closes the window (which closes the port or connection it opened).
    virtual void Unload() {}
    // The line was lost under a request (its port is closed now): running live readings stop.
    virtual void LineLost() {}
    // What answers at Address is not the instrument the window read there (asked before a write):
    // the node no longer presents it, and says Found (what answers now, Model its code: "KP40:
    // serial number 0000020003, not read") or, when it is empty, that it could not be read; the
    // panels show nothing of it. The next read of the node (a click, Refresh) reads whatever
    // answers in full. FoundAsRead: the instrument read there was found there again after all,
    // and is shown as read.
    virtual void NotAsRead(int address, qint32 model, const QString& found) { (void)address, (void)model, (void)found; }
    virtual void FoundAsRead(int address) { (void)address; }
};

MainWindow& mainWindow();
LogWindow& logWindow();
SensorWindow& sensorWindow();

// nullptr puts the do-nothing stand-in back. The caller keeps ownership.
void setMainWindow(MainWindow* window);
void setLogWindow(LogWindow* window);
void setSensorWindow(SensorWindow* window);

}  // namespace hooks
