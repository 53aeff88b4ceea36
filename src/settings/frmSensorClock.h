#pragma once

#include "settings/frmSettingsDialog.h"

class QDateEdit;
class QTimeEdit;

// "View/Set Sensor Clock": shows the instrument's clock and sets it to the date and time in the
// pickers or to the PC's clock.
class frmSensorClock : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmSensorClock(QWidget* parent = nullptr);
    // The pre-check, the PC-clock check and the read of the instrument's clock. False when the
    // dialog must not be shown (not initialised: a beep; a failed read: its status error).
    bool Load(CSensor& sensor);

    void cmdSet_Click();
    void cmdSysTime_Click();

    QDateEdit* DTPicker1 = nullptr;
    QTimeEdit* DTPicker2 = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdSysTime = nullptr;

private:
    void write(double date, double time);
};
