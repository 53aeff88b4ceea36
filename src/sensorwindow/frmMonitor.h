#pragma once

// The pressure and temperature monitor: a small modeless window without a title bar that shows
// the latest values of channels 0 and 1 of the instrument it is given, with their units, as that
// instrument's readings arrive. It takes no readings itself and owns nothing: when the object it
// follows goes away (the Sensor window replaces its instrument object) it keeps its last values.

#include "link/STS.h"

#include <QPointer>
#include <QWidget>

class CSensor;
class QTableWidget;

class frmMonitor : public QWidget {
    Q_OBJECT
public:
    // Follows Sensor (nothing happens for none): labels and units written, the window at 1500,
    // 1500 twips and shown. A second call reuses the window.
    static void Display(CSensor* Sensor);
    static frmMonitor* Instance();
    // Closes the window, if any (the main window unloading).
    static void Unload();

    // A reading of the followed instrument arrived.
    void mSensor_RealTimeReading(StatusCode ResultCode);
    CSensor* sensor() const;

private:
    frmMonitor();
    ~frmMonitor() override;
    void follow(CSensor* sensor);

    QPointer<CSensor> mSensor;
    QTableWidget* grid = nullptr;
};
