#pragma once

// "Advanced Calibration and Settings", behind the password lock: the advanced calibration of
// the selected instrument one channel a page, with the thermistor and electrode choices, the
// two-point and cell-constant calculators and the channel enable mask. Everything is edited in a
// working copy; OK writes it, re-reads the instrument and closes; a write that fails leaves the
// dialog open with the working copy, after saying what was written and what was not.

#include "calibration/CalMath.h"
#include "calibration/CalPages.h"
#include "calibration/CalibrationRegisters.h"
#include "calibration/ui/CalDialog.h"
#include "link/STS.h"
#include "sensor/Elements.h"

#include <array>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class frmFactoryCal : public CalDialog {
    Q_OBJECT
public:
    static void Display(CSensor& Sensor);
    static bool Loaded();
    static frmFactoryCal* Instance();

    QLabel* Label2 = nullptr;
    QLabel* lblParameter = nullptr;
    QLineEdit* txtParamDesc = nullptr;
    std::array<QLabel*, 10> lblCal{};
    std::array<QLineEdit*, 10> txtCalValue{};
    QComboBox* cboThermistor = nullptr;
    QComboBox* cboPelagixFilling = nullptr;
    QComboBox* cboPelagixType = nullptr;
    QComboBox* cboPelagixElement = nullptr;
    std::array<QLabel*, 2> lblMVQ{};
    QLabel* lblDefaultUnits = nullptr;
    QPlainTextEdit* txtCondInstructions = nullptr;
    QGroupBox* framCalcConductivity = nullptr;
    std::array<QLineEdit*, 7> txtCalc{};
    std::array<QPushButton*, 3> cmdCalc{};
    std::array<QLabel*, 5> lblCalc{};
    QPushButton* cmdApplyCond = nullptr;
    QWidget* picBottom = nullptr;

    void lvChannels_ItemClick(int row) override;
    void lvChannels_ItemCheck(QListWidgetItem* item);
    void cboThermistor_Click();
    void cboPelagixType_Click();
    void cboPelagixElement_Click();
    void cboPelagixFilling_Click();
    void cmdOK_Click() override;
    void cmdCalc_Click(int index) override;
    void cmdApply_Click() override;
    void cmdApplyCond_Click();
    void mSensor_RealTimeReading(StatusCode ResultCode) override;

    const CSensor::CalArray& WorkingCopy() const { return mdCal; }
    int CurrentItem() const { return mlCurrentItem; }
    bool HasCheckBoxes() const { return checkBoxes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmFactoryCal();

    std::vector<SensorImage::Part> Needs() const override
    {
        return {SensorImage::Part::ChannelTable, SensorImage::Part::ChannelDescriptions, SensorImage::Part::AdvancedCal,
                SensorImage::Part::Sessions};
    }
    bool Open(CSensor& sensor) override;
    void BuildControls();
    void SetUpChannelPage(int itemIndex);
    // The steps of a page: the item rows with their labels and values, the page's note,
    // calculator and boxes, and the thermistor or electrode choices over the rows.
    void ShowItemRows(const Calibration::AdvancedPage& page, int n);
    void ApplyPage(const Calibration::AdvancedPage& page, int n);
    void ShowThermistorChoice();
    void ShowElectrodeChoices();
    // The page-leaving step: refusal checks and commit. False when the page was refused.
    bool LeavePage();
    void RebuildChannelDescription();
    bool BoxChecked(int index) const override;
    BoxProblem ProblemOf(int index, const QString& text) const override;
    int BoxDecimals(int index) const override;
    void CalculatorChanged(int index) override;
    void RunTwoPoint();
    void RunCellConstant();
    bool ChannelWritable() const;
    int Channel() const { return mlCurrentItem - 1; }
    int Code() const;
    bool ChannelChecked(int channel) const;

    bool mbPageRefused = false;
    QString msMeasureUnits;
    int miMeasureIndex = 0;
    QVector<SensorElement> mtElements;
    bool checkBoxes_ = false;
    bool settingUp_ = false;
    bool measuring_ = false;
    // The enable mask the instrument holds: as read, then as written; nothing once a write of
    // it (or of the erase that goes with it) failed.
    std::optional<quint32> maskHeld_;
    // The channels' codes and elements as the instrument holds them: as the dialog read them,
    // then as the writes that went through left them.
    AdvancedCalibration::ChannelKinds kindsRead_;
};
