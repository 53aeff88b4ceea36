#pragma once

#include "shell/frmSettingsDialog.h"

#include <QDateTime>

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
    // The pickers follow the instrument's clock, as read and run on since by the program's clock,
    // until the user changes one of them or goes into the time box (the time to set is then the
    // user's).
    void Tick();

    QDateEdit* DTPicker1 = nullptr;
    QTimeEdit* DTPicker2 = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdSysTime = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void write(double date, double time);

    QDateTime read_;       // the instrument's clock as read
    qint64 readMs_ = 0;    // the program's clock at that moment
    bool edited_ = false;  // the user changed a picker
    bool ticking_ = false;
};
