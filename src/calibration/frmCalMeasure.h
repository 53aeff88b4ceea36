#pragma once

// The small modal window in which a calibration takes one reference reading. While it is shown
// it asks the link for a live reading every second; the calibration dialog that opened it gets
// each reading through its CSensor and sends the texts back here (DisplayValue). A data logger is
// powered up (with its warm-up count-down) before the window shows and powered down after it. A
// reading found to come from another instrument (stsNotConfirmed) closes it as Cancel does.

#include <QDialog>
#include <QPointer>

class CSensor;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class frmCalMeasure : public QDialog {
    Q_OBJECT
public:
    // Shows the window for Sensor: "Reading " & Title, Units beside the measured value. True when
    // the user closed it with OK.
    static bool Display(const QString& Title, const QString& Units, CSensor& Sensor);
    // Line 0: the measured value; line 1: the second value with its units (shown on its first
    // value). Nothing while the window is not loaded.
    static void DisplayValue(int Index, const QString& Value, const QString& Units);
    static bool Loaded();
    // The window while it is loaded (for tests and callers that look at it).
    static frmCalMeasure* Instance();

    QLabel* lblCalc[3] = {};
    QLineEdit* txtCalc[2] = {};
    QLabel* lblCalcUnits[2] = {};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* Shape1 = nullptr;
    QTimer* Timer1 = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();
    void Timer1_Timer();

private:
    frmCalMeasure();
    ~frmCalMeasure() override;

    bool result_ = false;
};
