#pragma once

// "Field Calibration and Settings": the field calibration of the selected instrument, one used
// channel a page. Everything is edited in working copies; OK writes the whole block, then the
// channel texts that differ, reads back and refreshes the Sensor window; Cancel drops the copies.
// The arithmetic (calculators, compensation, offsets, page layout) lives in CalMath / CalPages.

#include "calibration/CalMath.h"
#include "calibration/CalPages.h"
#include "calibration/CalibrationRegisters.h"
#include "calibration/ui/CalDialog.h"
#include "link/STS.h"

#include <QHash>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QVBoxLayout;
class QWidget;

class frmFieldCal : public CalDialog {
    Q_OBJECT
public:
    static void Display(CSensor& Sensor);
    static bool Loaded();
    // The dialog while it is loaded.
    static frmFieldCal* Instance();
    // The remembered first-point readings: "#" serial "-" list position -> "measured,temperature".
    static QHash<QString, QString>& Measured();

    // ---- Controls (object names as the control names) ----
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
    QGroupBox* framCalcConductivity = nullptr;
    QGroupBox* framCalcNitrate = nullptr;
    std::array<QLineEdit*, 12> txtCalc{};
    std::array<QPushButton*, 6> cmdCalc{};
    std::array<QLabel*, 10> lblCalc{};
    QSpinBox* spinCELL = nullptr;
    QPushButton* cmdApplyCond = nullptr;
    QLineEdit* txtd0 = nullptr;
    QLineEdit* txtd1 = nullptr;
    QLineEdit* txtd2 = nullptr;
    QPushButton* cmdApplyNitrate = nullptr;
    QLabel* lblCalibrateNotify = nullptr;
    QTextBrowser* rtfHelp = nullptr;
    QWidget* Picture1 = nullptr;

    // ---- Handlers ----
    void lvChannels_ItemClick(int row) override;
    void cmdOK_Click() override;
    // Also puts back the display-unit texts set while pages were left.
    void cmdCancel_Click() override;
    void cmdCalc_Click(int index) override;
    void cmdApply_Click() override;
    void cmdApplyCond_Click();
    // The CELL 2 up-down (thousandths): CELL 2 := Value / 1000 with 3 decimals when it differs.
    void spinCELL_Change(int value);
    void cmdApplyNitrate_Click();
    void chkCondNonLinear_Click();
    void mSensor_RealTimeReading(StatusCode ResultCode) override;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmFieldCal();

    std::vector<SensorImage::Part> Needs() const override
    {
        return {SensorImage::Part::ChannelTable, SensorImage::Part::ChannelDescriptions, SensorImage::Part::ChannelUserUnits,
                SensorImage::Part::Sessions};
    }
    bool Open(CSensor& sensor) override;
    void BuildControls();
    // The parts of the window: the description, the item rows with the controls over them and
    // the conductivity warning; the calculators with the notice behind them.
    QVBoxLayout* BuildItemArea();
    void BuildRowControls();
    QGridLayout* BuildCalculatorArea();
    void BuildConductivityCalculator();
    void BuildNitrateCalculator();
    void FillChannelList();
    // Saves the page shown into the working copies.
    void SavePage();
    void SetUpChannelPage(int itemIndex);
    // The steps of a page: which calculators and lists it shows, its item rows with their labels,
    // values and units, the page's boxes, captions and offset, the conductivity panel, the logger
    // rows, and what follows them (second point, undo texts, Debug Channel Math, help, comment).
    void ShowCalculators(const Calibration::FieldPage& page);
    void ShowItemRows(int n);
    void ApplyPage(const Calibration::FieldPage& page, int n);
    void ShowConductivityPanel(const Calibration::FieldPage& page);
    void ShowLoggerRows(const Calibration::FieldPage& page);
    void FinishPage(const Calibration::FieldPage& page, int n);
    void LoadHelpFile(const QString& fileName);
    void HideHelp();
    void rtfHelp_SelChange();
    // An item box is checked while it is enabled: a number, CELL 2 of a conductivity page from 0
    // to 2.
    bool BoxChecked(int index) const override;
    BoxProblem ProblemOf(int index, const QString& text) const override;
    // The checks of the item boxes; false (after the message, with the focus on the box) when
    // one refuses its text.
    bool CheckAllBoxes();
    int BoxDecimals(int index) const override;
    void CalculatorChanged(int index) override;
    void txtKXRUserUnits_Change();
    void RunCalculator();
    void ClearCalculator();
    void ShowFit(const Calibration::LineFit& fit, int slopeItem, int offsetItem);
    // Box := the temperature of point Point's reading (2 decimals); false, the box left as it is,
    // when the point has no reading on this page (its measured value was typed).
    bool PutMeasuredTemperature(int box, int point);
    // Says that Cal Temp (item box Box) was left as it was, the first point having no reading on
    // this page; nothing when the user typed a Cal Temp of their own.
    void NoTemperatureMeasured(int box);
    QString ConductivityCompensated(double factor);
    // The used-channel position of the temperature channel (by type; the first used channel when
    // the instrument has none).
    int TemperaturePosition() const;
    int Channel() const;
    int Code() const;
    int Position() const { return mlCurrentItem - 1; }
    void SetItemBox(int index, const QString& text);
    void PlaceComment(int row);
    // Tab through the item rows in the order the page shows them.
    void OrderItemTabs();
    void RestorePushedUnits();
    QString MeasuredKey() const;

    QStringList msChannelComment;
    QStringList msUserUnits;
    // The channel texts as the instrument held them when the dialog opened.
    FieldCalibration::Texts textsRead_;
    QString msChannelUnits;
    QString msMeasureUnits;
    int miMeasurePoint = 0;
    std::array<double, 7> mdMeasureTemp{};
    // The page (list position) on which point p's temperature in mdMeasureTemp was read, 0 when
    // none: a reading taken for it (or, for the first point, remembered from an earlier opening
    // of the same page). A point counts as measured only on the page it was measured on; the
    // two-point calculator's points are forgotten with their boxes when a page is set up.
    std::array<int, 7> measuredOn_{};
    bool mbHasComments = false;
    bool mbHelpLoaded = false;
    std::vector<int> mlHelpLineStart;
    int mlHelpStep = 0;
    bool bInSelChange = false;
    bool descChanged_ = false;
    bool userUnitsChanged_ = false;
    bool settingUp_ = false;
    // Display-unit texts set into the instrument's model while pages were left, with the text
    // each had before, so Cancel can put them back.
    QHash<int, QString> pushedUnits_;
    // The layout of the page shown.
    Calibration::FieldPage page_;
    QGridLayout* rows_ = nullptr;
    int fullWidth_ = 0;
    int narrowWidth_ = 0;
};
