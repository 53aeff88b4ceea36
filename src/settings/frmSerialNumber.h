#pragma once

#include "shell/frmSettingsDialog.h"

// "Program Sensor Serial Number": writes a new serial number (0 to 1999999999), after a question.
class frmSerialNumber : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmSerialNumber(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    // The box's check: a number in range is rewritten as ten digits; anything else is refused.
    bool txtSerialNo_Validate();
    void cmdOK_Click();

    QLineEdit* txtSerialNo = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
