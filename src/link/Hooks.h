#pragma once

// The few calls the link makes into windows that live in the ui library (the main window's
// status bar and lights, the communication log window, the Sensor window). The windows install
// themselves here when they load; until then the calls do nothing.

#include <QString>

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
};

MainWindow& mainWindow();
LogWindow& logWindow();
SensorWindow& sensorWindow();

// nullptr puts the do-nothing stand-in back. The caller keeps ownership.
void setMainWindow(MainWindow* window);
void setLogWindow(LogWindow* window);
void setSensorWindow(SensorWindow* window);

}  // namespace hooks
