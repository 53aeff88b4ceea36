#pragma once

#include "shell/frmSettingsDialog.h"

class QScrollBar;

// "Warm-Up time": the delay a data logger waits before a measurement, 500 to 32750 ms in steps
// of 250.
class frmWarmUp : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmWarmUp(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    bool txtWarmUp_Validate();
    void cmdOK_Click();

    QLineEdit* txtWarmUp = nullptr;
    // The up-down control beside the box: steps the number in it by 250.
    QScrollBar* UpDown1 = nullptr;
    QPushButton* cmdOK = nullptr;
};
