#pragma once

// "Sensor Monitor Settings": the background monitor of an instrument with a digital output (the
// interval, the monitored channel, two pairs of limits in the channel's display units, the sense
// of the control line) and the control line itself. The rules live in MonitorSettings.h; the
// dialog converts the limits with the instrument's own channel math at the expected temperature.

#include "settings/MonitorSettings.h"
#include "shell/frmSettingsDialog.h"

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QRadioButton;
class QTableWidget;

class frmMonitorSettings : public frmSettingsDialog {
    Q_OBJECT
public:
    explicit frmMonitorSettings(QWidget* parent = nullptr);

    static void Display(CSensor& sensor);
    // The opening steps: the pre-check, the expected temperature, the channel list and the block
    // read from the instrument. False when the dialog must not open (not initialised, or the
    // block could not be read: then nothing is offered for writing).
    bool Load(CSensor& sensor);

    QComboBox* cboChannel = nullptr;
    QCheckBox* chkEnable = nullptr;
    QComboBox* cboInterval = nullptr;
    QCheckBox* chkHighLimits = nullptr;
    QCheckBox* chkLowLimits = nullptr;
    // 0 the expected temperature, 1 to 4 High Outside, High Inside, Low Inside, Low Outside.
    std::array<QLineEdit*, 5> txtLimits{};
    std::array<QLabel*, 5> lblLimits{};
    std::array<QLabel*, 5> lblUnits{};
    std::array<QRadioButton*, 2> optSense{};
    // 1 "Assert ", 0 "De-Assert ".
    std::array<QCheckBox*, 2> chkSetState{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdApply = nullptr;
    QTableWidget* grid = nullptr;

    // Limits and stage table for the selected channel, from the held words.
    void ShowLimits();
    // The order check; returns the offending box (0 for none).
    int CheckLimitOrder();
    // The writes of OK and Apply; true when everything was written.
    bool WriteSettings();

    void cmdOK_Click();
    void cmdApply_Click();
    void cboChannel_Click();
    void chkEnable_Click();
    void chkLimits_Click();
    void chkSetState_Click(int index);
    // The interval box was left: its text becomes the held interval.
    bool cboInterval_LostFocus();

    // The interval and limit words as held (last read or written).
    qint64 interval() const { return interval_; }
    const std::array<qint16, Monitor::kBoxes>& limitWords() const { return limits_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMonitoring(QGridLayout& form, int& row);
    void BuildLimits(QGridLayout& form, int& row);
    void BuildControlLine(QGridLayout& form, int& row);
    QTableWidget* BuildStageTable();
    void BuildButtons();

    int channel() const;
    bool highFirst() const;
    // The base value of the expected temperature box; nothing while it holds no number.
    std::optional<double> temperature() const;
    bool leaveBox(int index);
    bool stageTableShown() const;

    qint64 interval_ = 0;
    std::array<qint16, Monitor::kBoxes> limits_{};
    qint32 flags_ = 0;
    bool sense_ = false;
    int offending_ = 0;
    // The input the user is in: OK takes its text before writing, Apply does not.
    QWidget* editing_ = nullptr;
};
