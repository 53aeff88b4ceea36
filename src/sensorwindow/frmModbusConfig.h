#pragma once

#include "sensorwindow/ModbusOptions.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace widgets {
class BoxChecks;
}

// "Modbus Communications Options": retries, reply time-out, the scanned address range, the
// highest serial port probed, the radio and network flags and the largest request frame, with
// ready-made sets from "mboptions.inf". OK puts the values in force and stores those the user
// changed.
class frmModbusConfig : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally.
    static void Display();

    explicit frmModbusConfig(QWidget* parent = nullptr);

    // "X 10" clicked (also when its state is set from code).
    void chkTimeoutX10_Click();
    // A new highest or lowest address chosen (by its text).
    void cboMaxSensor_Click();
    void cboMinSensor_Click();
    // Preset Index chosen (0: "Existing Settings").
    void cboFactoryOptions_Click(int index);
    // OK (the packet size checked first): false when the dialog stays open.
    bool cmdOK_Click();

    const std::vector<FactoryOption>& presets() const { return presets_; }

private:
    // The constructor's steps: the controls (returns the packet size's label), their layout,
    // the values loaded from the settings and the presets file, and the signals.
    QLabel* buildControls();
    void layOut(QLabel* packetLabel);
    void load();
    void connectControls();
    void fillList(QComboBox* list, int first, int last, const QString& select);
    // The sliders' values in the labels beside them.
    void showSliderValues();
    // The packet size as the box holds it: true when accepted; else its message, and false.
    bool packetSizeAccepted();
    // The options as the controls hold them (the packet size once accepted).
    ModbusOptions::Values shown() const;

    bool loaded_ = false;
    bool refilling_ = false;
    int maxComAtLoad_ = 8;
    // What loading put in the controls (the highest port as stored): OK stores only the keys
    // whose control the user changed, so that the values shown from a dial-out connection in
    // force are not stored as the direct line's.
    ModbusOptions::Values atLoad_;
    // A preset from the file was chosen last: its keys are stored as the user's choice.
    bool presetChosen_ = false;
    QString minRemembered_, maxRemembered_;
    std::vector<FactoryOption> presets_;
    QComboBox* cboFactoryOptions = nullptr;
    QSlider* sldRetry = nullptr;
    QSlider* sldTimeout = nullptr;
    QLabel* lblRetryValue = nullptr;
    QLabel* lblTimeoutValue = nullptr;
    QCheckBox* chkTimeoutX10 = nullptr;
    QComboBox* cboMinSensor = nullptr;
    QComboBox* cboMaxSensor = nullptr;
    QSpinBox* udMaxCOM = nullptr;
    QCheckBox* chkSnFWake = nullptr;
    QCheckBox* chkMappedScan = nullptr;
    QCheckBox* chkCellNet = nullptr;
    QLineEdit* txtPacketsize = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    widgets::BoxChecks* checks_ = nullptr;
};
