#pragma once

#include "shell/frmSettingsDialog.h"

class QComboBox;

// "Sensor Baud Rate": switches the instrument's serial speed; once the instrument answers at
// the new speed the program's port follows it.
class frmSensorBaud : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmSensorBaud(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void cboBaud_Click();
    void cmdOK_Click();

    QComboBox* cboBaud = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    int present_ = 0;  // the entry the program talks at now
};
