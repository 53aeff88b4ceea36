#pragma once

// The Debug Channel Math window: for one instrument (or data file) every used channel's stages
// of the channel math on live readings, its count offset and slope, its calibration items and
// its display unit, with a force box per channel whose value is written into the next readings
// (in test mode at a stage chosen with the stage picker). One modeless window for the program.
// The grid's contents, the forcing and the command texts come from the core
// (diagnostics/DebugMathGrid, diagnostics/ForcedValues); the window shows and wires them.

#include "diagnostics/DebugMathGrid.h"
#include "diagnostics/ForcedValues.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class CSensor;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTableWidget;
class QTimer;
class QToolButton;

class frmDebugMath : public QWidget {
    Q_OBJECT

public:
    ~frmDebugMath() override;

    static frmDebugMath* Instance();
    // True while the window is open.
    static bool Loaded();
    // Shows the window for Sensor or rebuilds it (nullptr: rebuild for the instrument it shows,
    // which first takes the display units chosen now).
    static void Display(CSensor* Sensor);
    // The open window in front with the focus: the user opened it or chose it again. Display
    // alone leaves the focus where it is, for the windows that only keep it up to date.
    static void BringToFront();
    // The instrument the window shows, or nullptr.
    static CSensor* CurrentSensor();
    // Grid row of the field-calibration date.
    static int FieldOffset();
    // Column position of the stage or force box last worked on.
    static int Channel();

    // Writes Value with Places decimals into row Index of channel column Param (-1: the label
    // column of the narrow layout). Rows and columns outside the grid are ignored.
    static void DisplayValue(int Param, int Index, double Value, int Places);
    // The same with a text; false for a row or column outside the grid.
    static bool DisplayText(int Param, int Index, const QString& Text);

    // The commands of the menu bar.
    void mnuPrint_Click();
    void mnuFontSize_Click(int Index);
    void mnuCopy_Click();
    void mnuWide_Click();
    void mnuSample_Click();

    // The stage button of column position Index was clicked (test mode).
    void chkFieldDrop_Click(int Index);
    // The stage picker's choice for the column position that opened it: the stage row (1 to 6),
    // its label and its present value.
    void ChooseStage(int Row, const QString& Label, const QString& Value);
    // Unchecks the stage button at Position (closing the picker).
    void UncheckStageButton(int Position);

    // The 250 ms tick: follows the grid's scrolling while the grid has the focus.
    void Timer1_Timer();
    // The window's layout.
    void Form_Resize();

    // For the tests and the picker.
    QTableWidget* Grid() const { return grid_; }
    const diagnostics::MathGrid& Model() const { return model_; }
    QLineEdit* ForceBox(int position) const;
    QLineEdit* StageBox(int position) const;
    QToolButton* StageButton(int position) const;
    int StageOf(int position) const;
    bool Wide() const { return mbWide; }
    // The instrument shown has channels in use (else the window shows only a message), and it is
    // a live one with channels, whose readings Sample!, F5 and Enter ask for.
    bool HasChannels() const { return model_.used > 0; }
    bool Samples() const { return model_.live && HasChannels(); }
    QTimer* Timer() const { return timer1_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    frmDebugMath();
    void Form_Load();
    void Build();
    void ShowModel();
    void MakeControls(int count);
    void ResetForceColours();
    void SetForceWarning(int position);
    void ForceGotFocus(int position);
    void UpdateTooltip(int row, int column);
    void mSensor_RealTimeReadingsAquired(StatusCode& ResultCode, RegisterWords& Data);
    void mSensor_RealTimeReading(StatusCode ResultCode);
    void ConnectSensor(CSensor* sensor);
    // The size that shows every column and row (within the screen), and growing to it.
    QSize fittingSize() const;
    // WantedWidth > 0: that width (no less than the fitting one, within the screen).
    void growToFit(int wantedWidth = 0);
    void keepInRoom();
    // The width of the label columns' texts together.
    int labelColumnsWidth() const;
    // The value columns share the room the window has beyond what the columns need.
    void stretchColumns();

    static inline bool mbWide = false;

    QPointer<CSensor> mSensor;
    diagnostics::MathGrid model_;
    int channel_ = 0;
    bool shownOnce_ = false;
    bool placedInWorkArea_ = false;  // opened at the main window's work area, remembering no place
    double fontSize_ = 8;
    std::vector<int> naturalWidths_;  // each column's width for its texts
    bool stretching_ = false;

    QMenuBar* menuBar_ = nullptr;
    QAction* mnuPrint_ = nullptr;
    QMenu* mnuFont_ = nullptr;
    std::vector<QAction*> mnuFontSize_;
    QAction* mnuCopy_ = nullptr;
    QAction* mnuWide_ = nullptr;
    QAction* mnuSample_ = nullptr;
    QFrame* frame1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* lblSensor_ = nullptr;
    QLabel* lblNoChannels_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QTimer* timer1_ = nullptr;
    std::vector<QLineEdit*> txtField_;
    std::vector<QToolButton*> chkFieldDrop_;
    std::vector<QLineEdit*> txtForce_;
};
