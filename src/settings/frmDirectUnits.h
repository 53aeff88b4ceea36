#pragma once

#include "settings/DirectUnits.h"
#include "shell/frmSettingsDialog.h"

#include <QVector>

class QComboBox;

// "Select Direct Read Units": the unit of the instrument's direct readings for each kind of
// channel, kept in its calibration items. Usable while the instrument holds sessions.
class frmDirectUnits : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmDirectUnits(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void cmdOK_Click();

    // One label and list per kind, in the order temperature, pressure, mV, voltage, 4 - 20 mA,
    // generic digital (never shown).
    QVector<QLabel*> lblUnits;
    QComboBox* cboTemperature = nullptr;
    QComboBox* cboPressure = nullptr;
    QComboBox* cbomV = nullptr;
    QComboBox* cboVoltage = nullptr;
    QComboBox* cbo4_20 = nullptr;
    QComboBox* cboDigital = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    QComboBox* list(DirectUnits::Row row) const;

    QVector<DirectUnits::RowPlan> rows_;
    DirectUnits::UnitClasses classes_;
};
