#pragma once

// The monitor: a small modeless tool window over the main window that shows the latest values
// of the first two channels of the instrument it is given, each with its channel's type and
// unit, as that instrument's readings arrive. It takes no readings itself and owns nothing: when
// the object it follows goes away (the Sensor window replaces its instrument object) it keeps
// its last values. Its close button and Esc close it.

#include "link/STS.h"

#include <QPointer>
#include <QWidget>

class CSensor;
class QLabel;
class QTableWidget;

class frmMonitor : public QWidget {
    Q_OBJECT
public:
    // Follows Sensor (nothing happens for none): the rows' types and units written (for an
    // instrument without channels, a line saying so in place of the grid), each column as wide
    // as its texts, the window's frame at 1500, 1500 twips from the top left of the main
    // window's work area (of the screen while no main window is shown), moved beside or below the
    // Sensor window when it would cover that window there (right of its tree when neither fits),
    // and shown. A second call reuses the window and places it again.
    static void Display(CSensor* Sensor);
    static frmMonitor* Instance();
    // Closes the window, if any (the main window unloading).
    static void Unload();

    // A reading of the followed instrument arrived.
    void mSensor_RealTimeReading(StatusCode ResultCode);
    CSensor* sensor() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    frmMonitor();
    ~frmMonitor() override;
    void follow(CSensor* sensor);
    // The labels and units of the instrument the followed object stands for, and the window's
    // size for them; whether those shown are still its own.
    void showChannels();
    bool channelsShown() const;

    QPointer<CSensor> mSensor;
    QTableWidget* grid = nullptr;
    QLabel* lblNoChannels = nullptr;  // shown in place of the grid for an instrument without channels
};
