#pragma once

// "Advanced Calibration and Settings", behind the password lock: the advanced calibration of
// the selected instrument one channel a page, with the thermistor and electrode choices, the
// two-point and cell-constant calculators and the channel enable mask. Everything is edited in a
// working copy; OK writes it, re-reads the instrument and closes in every case.

#include "calibration/CalMath.h"
#include "calibration/CalPages.h"
#include "link/STS.h"
#include "sensor/Elements.h"

#include <QDialog>
#include <QPointer>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

class frmFactoryCal : public QDialog {
    Q_OBJECT
public:
    static void Display(CSensor& Sensor);
    static bool Loaded();
    // Esc: Cancel.
    void reject() override;
    static frmFactoryCal* Instance();

    QLabel* lblSensor = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lvChannels = nullptr;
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
    QGroupBox* framCalc = nullptr;
    QGroupBox* framCalcConductivity = nullptr;
    std::array<QLineEdit*, 7> txtCalc{};
    std::array<QPushButton*, 3> cmdCalc{};
    std::array<QLabel*, 5> lblCalc{};
    QLineEdit* txtSlope = nullptr;
    QLineEdit* txtOffset = nullptr;
    QLabel* lblCalcError = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdApplyCond = nullptr;
    QWidget* picBottom = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblNoSessions = nullptr;
    QLabel* lblFocus = nullptr;
    QTimer* Timer1 = nullptr;

    void lvChannels_ItemClick(int row);
    void lvChannels_ItemCheck(QListWidgetItem* item);
    void cboThermistor_Click();
    void cboPelagixType_Click();
    void cboPelagixElement_Click();
    void cboPelagixFilling_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdCalc_Click(int index);
    void cmdApply_Click();
    void cmdApplyCond_Click();
    void lblNoSessions_Click();
    void picBottom_MouseDown();
    void Timer1_Timer();
    void mSensor_RealTimeReading(StatusCode ResultCode);

    const CSensor::CalArray& WorkingCopy() const { return mdCal; }
    int CurrentItem() const { return mlCurrentItem; }
    bool HasCheckBoxes() const { return checkBoxes_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmFactoryCal();
    ~frmFactoryCal() override;

    bool Open(CSensor& sensor);
    void BuildControls();
    void SetUpChannelPage(int itemIndex);
    // The page-leaving step: refusal checks and commit. False when the page was refused.
    bool LeavePage();
    void RebuildChannelDescription();
    bool CheckBox(int index, bool showMessage);
    void txtCalValue_Change(int index);
    void txtCalValue_LostFocus(int index);
    void RunTwoPoint();
    void RunCellConstant();
    bool ChannelWritable() const;
    int Channel() const { return mlCurrentItem - 1; }
    int Code() const;
    void ApplyBoxOp(int index, Calibration::BoxOp op);
    void SetBoxColour(QLineEdit* box, const QColor& colour);
    bool ChannelChecked(int channel) const;

    QPointer<CSensor> mSensor;
    CSensor::CalArray mdCal;
    QStringList msChannelDesc;
    int mlItemCount = 0;
    int mlCurrentItem = 0;
    bool mbValuesChanged = false;
    bool mbPageRefused = false;
    QString msMeasureUnits;
    int miMeasureIndex = 0;
    QVector<SensorElement> mtElements;
    bool mbShowDebugMath = false;
    std::array<QString, 10> msUndoText;
    std::array<QColor, 10> tag_;
    bool checkBoxes_ = false;
    bool overrideUsed_ = false;
    bool checking_ = false;
    bool settingUp_ = false;
    bool measuring_ = false;
};
