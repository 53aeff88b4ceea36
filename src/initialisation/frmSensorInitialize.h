#pragma once

// "Initialize <type> Sensor": gives an instrument of the new register layout a fresh
// configuration block (OK) or erases it (Clear). The dialog only collects the entries; the plan
// and its writes are SensorInit's (InitialisationPlan.h, InitialisationRun.h).

#include "sensor/InstrumentIdentity.h"

#include <QDialog>

#include <memory>
#include <optional>

class CSensor;
class InstrumentGate;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSensorInitialize : public QDialog {
    Q_OBJECT
public:
    // Installs the dialog as the shell's and the Sensor window's initialisation; once at start-up.
    static void Install();
    // Refuses (with a box) over a repeater, a dial-out connection or a radio or cellular link,
    // and for an instrument reached through a radio host; otherwise shows the dialog modally for
    // the instrument. OK and Clear ask the same again before they write.
    // Listed: the instrument as a list read it (the sensor search's row: its model and serial
    // number), when Sensor holds its identification only; OK and Clear write into no other, and
    // the serial number box shows the one read.
    static void Display(CSensor& sensor, const std::optional<InstrumentIdentity::Expected>& listed = std::nullopt);
    // The dialog that is open, nullptr when none (for tests).
    static frmSensorInitialize* Instance();

    explicit frmSensorInitialize(CSensor& sensor, QWidget* parent = nullptr,
                                 const std::optional<InstrumentIdentity::Expected>& listed = std::nullopt);
    ~frmSensorInitialize() override;

    void cmdOK_Click();
    void cmdClear_Click();
    void chkInitCal_Click();
    // The serial number box's check: a whole number from 0 to 1999999999 is shown as ten digits;
    // anything else is refused with a warning and the box keeps the focus.
    bool txtSerialNo_Validate();

    QLineEdit* txtSensorName = nullptr;
    QLineEdit* txtSerialNo = nullptr;
    QCheckBox* chkInitCal = nullptr;
    QComboBox* cboKXRDigital = nullptr;
    QLabel* lblKXRDigital = nullptr;
    QLabel* lblBanner = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSensor& sensor_;
    // The instrument the dialog was opened for: OK and Clear write into no other.
    std::unique_ptr<InstrumentGate> gate_;
    bool validating_ = false;
};
