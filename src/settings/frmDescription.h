#pragma once

#include "shell/frmSettingsDialog.h"

// "Set Sensor Name": changes the instrument's name (at most 24 characters).
class frmDescription : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmDescription(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void cmdOK_Click();

    QLineEdit* txtSensorName = nullptr;
    QPushButton* cmdOK = nullptr;
};
