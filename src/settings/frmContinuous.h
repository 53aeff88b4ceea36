#pragma once

#include "shell/frmSettingsDialog.h"

class QComboBox;

// "Continuous Rate": the samples per second of continuous mode, written as an interval.
class frmContinuous : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmContinuous(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void cboRate_Click();
    void cmdOK_Click();

    QLineEdit* txtInterval = nullptr;
    QComboBox* cboRate = nullptr;
    QPushButton* cmdOK = nullptr;
};
