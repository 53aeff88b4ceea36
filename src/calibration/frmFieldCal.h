#pragma once

// "Field Calibration and Settings": the field calibration of the selected instrument, one used
// channel a page. Everything is edited in working copies; OK writes the whole block, then the
// channel texts that differ, reads back and refreshes the Sensor window; Cancel drops the copies.
// The arithmetic (calculators, compensation, offsets, page layout) lives in CalMath / CalPages.

#include "calibration/CalMath.h"
#include "calibration/CalPages.h"
#include "link/STS.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QTimer;
class QWidget;

class frmFieldCal : public QDialog {
    Q_OBJECT
public:
    static void Display(CSensor& Sensor);
    static bool Loaded();
    // Esc: Cancel.
    void reject() override;
    // The dialog while it is loaded.
    static frmFieldCal* Instance();
    // The remembered first-point readings: "#" serial "-" list position -> "measured,temperature".
    static QHash<QString, QString>& Measured();

    // ---- Controls (object names as the control names) ----
    QLabel* lblSensor = nullptr;
    QListWidget* lvChannels = nullptr;
    std::array<QLineEdit*, 11> txtCalValue{};
    std::array<QLabel*, 11> lblCal{};
    std::array<QLabel*, 11> lblCalUnits{};
    QComboBox* cboCondRefTemp = nullptr;
    QWidget* picConductivity = nullptr;
    QCheckBox* chkCondNonLinear = nullptr;
    QComboBox* cboKXRRange = nullptr;
    QComboBox* cboKXRmVRange = nullptr;
    QLineEdit* txtKXRUserUnits = nullptr;
    QPlainTextEdit* txtCondWarning = nullptr;
    QLineEdit* txtChannelDesc = nullptr;
    QLineEdit* txtChannelComment = nullptr;
    QLabel* lblComment = nullptr;
    QGroupBox* framCalc = nullptr;
    QGroupBox* framCalcConductivity = nullptr;
    QGroupBox* framCalcNitrate = nullptr;
    std::array<QLineEdit*, 12> txtCalc{};
    std::array<QPushButton*, 6> cmdCalc{};
    std::array<QLabel*, 10> lblCalc{};
    QLineEdit* txtSlope = nullptr;
    QLineEdit* txtOffset = nullptr;
    QLabel* lblCalcError = nullptr;
    QPushButton* cmdApply = nullptr;
    QSpinBox* spinCELL = nullptr;
    QPushButton* cmdApplyCond = nullptr;
    QLineEdit* txtd0 = nullptr;
    QLineEdit* txtd1 = nullptr;
    QLineEdit* txtd2 = nullptr;
    QPushButton* cmdApplyNitrate = nullptr;
    QLabel* lblCalibrateNotify = nullptr;
    QTextBrowser* rtfHelp = nullptr;
    QWidget* Picture1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblNoSessions = nullptr;
    QLabel* lblFocus = nullptr;
    QTimer* Timer1 = nullptr;

    // ---- Handlers ----
    void lvChannels_ItemClick(int row);
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdCalc_Click(int index);
    void cmdApply_Click();
    void cmdApplyCond_Click();
    void cmdApplyNitrate_Click();
    void chkCondNonLinear_Click();
    void lblNoSessions_Click();
    void Picture1_MouseDown();
    void Timer1_Timer();
    void mSensor_RealTimeReading(StatusCode ResultCode);
    // Ctrl+Alt on a read-only calculator result or measured box.
    void UnlockCalculatorBox(QLineEdit* box);

    // ---- State the tests look at ----
    const CSensor::CalArray& WorkingCopy() const { return mdCal; }
    int CurrentItem() const { return mlCurrentItem; }
    bool ValuesChanged() const { return mbValuesChanged; }
    bool HelpLoaded() const { return mbHelpLoaded; }
    QString MeasureUnits() const { return msMeasureUnits; }
    int HelpStep() const { return mlHelpStep; }
    // Puts the caret of the help pane at Position (as a click does).
    void ClickHelp(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmFieldCal();
    ~frmFieldCal() override;

    bool Open(CSensor& sensor);
    void BuildControls();
    void FillChannelList();
    // Saves the page shown into the working copies.
    void SavePage();
    void SetUpChannelPage(int itemIndex);
    void LoadHelpFile(const QString& fileName);
    void HideHelp();
    void rtfHelp_SelChange();
    // The checks of the item boxes; false (after the message, with the focus on the box) when
    // one refuses its text.
    bool CheckBox(int index, bool showMessage);
    bool CheckAllBoxes();
    void txtCalValue_Change(int index);
    void txtCalValue_LostFocus(int index);
    void txtKXRUserUnits_Change();
    void RunCalculator();
    void ClearCalculator();
    void ShowFit(const Calibration::LineFit& fit, int slopeItem, int offsetItem);
    QString ConductivityCompensated(double factor);
    // The used-channel position of the temperature channel (by type; the first used channel when
    // the instrument has none).
    int TemperaturePosition() const;
    int Channel() const;
    int Code() const;
    int Position() const { return mlCurrentItem - 1; }
    void SetBoxColour(QLineEdit* box, const QColor& colour);
    QColor TagColour(int index) const;
    void ApplyBoxOp(int index, Calibration::BoxOp op);
    void SetItemBox(int index, const QString& text);
    void PlaceComment(int row);
    void RestorePushedUnits();
    QString MeasuredKey() const;

    QPointer<CSensor> mSensor;
    CSensor::CalArray mdCal;
    QStringList msChannelDesc;
    QStringList msChannelComment;
    QStringList msUserUnits;
    int mlItemCount = 0;
    int mlCurrentItem = 0;
    bool mbValuesChanged = false;
    std::array<QString, 11> msUndoText;
    QString msChannelUnits;
    QString msMeasureUnits;
    int miMeasurePoint = 0;
    std::array<double, 7> mdMeasureTemp{};
    bool mbHasComments = false;
    bool mbShowDebugMath = false;
    bool mbHelpLoaded = false;
    std::vector<int> mlHelpLineStart;
    int mlHelpStep = 0;
    bool bInSelChange = false;
    bool descChanged_ = false;
    bool userUnitsChanged_ = false;
    bool settingUp_ = false;
    bool checking_ = false;
    std::array<QColor, 11> tag_;
    // Display-unit texts set into the instrument's model while pages were left, with the text
    // each had before, so Cancel can put them back.
    QHash<int, QString> pushedUnits_;
    QGridLayout* rows_ = nullptr;
    int fullWidth_ = 0;
    int narrowWidth_ = 0;
};
