#pragma once

#include "shell/frmSettingsDialog.h"

class QCheckBox;

// "Accumulator Settings": the pulse accumulator's switch timing and pre-scale divider, its
// automatic reset at every record, and a reset on OK.
class frmAccumulatorSettings : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmAccumulatorSettings(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    bool Validate(QLineEdit* box);
    void cmdOK_Click();

    QLineEdit* txtMinSwitchClosed = nullptr;
    QLineEdit* txtMinSwitchOpen = nullptr;
    QLineEdit* txtDivider = nullptr;
    QCheckBox* chkAutoReset = nullptr;
    QCheckBox* chkResetNow = nullptr;
    QPushButton* cmdOK = nullptr;
};

// "Reset Accumulator": resets the accumulator after the question; usable while the logger holds
// sessions.
class frmResetAccumulator : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmResetAccumulator(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void cmdOK_Click();

    QPushButton* cmdOK = nullptr;
};
