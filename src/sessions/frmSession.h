#pragma once

// The Session window: the profile of a logging session (a name, one to ten phases, an optional
// delayed start) for the instrument selected in the Sensor window; from here it is started on
// the instrument, saved to or read from a profile file, or a stored session is shown read-only.
//
// The phase table, the start, the examination and the profile file are core classes
// (PhaseTable, SessionStart, SessionExamine, SessionProfileFile); the window shows them and
// forwards the user's edits.

#include "sessions/PhaseTable.h"

#include "shell/ChildWindow.h"

#include <QWidget>

#include <array>

class CSensor;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;

class frmSession : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    // Installs the window as the shell's Session window (services::sessionWindow).
    static void Install();
    // The window while it is loaded, nullptr otherwise.
    static frmSession* Instance();
    static bool Loaded() { return Instance() != nullptr; }
    // Keeps the instrument (nullptr: none), loads the window when it is not loaded (a new
    // profile), shows it and gives it the focus.
    static void Display(CSensor* sensor);

    // ---- ChildWindow ----------------------------------------------------------------------------
    bool mnuFileOpen() override;
    bool mnuFileSave() override;
    bool mnuFileSaveAs() override;
    bool mnuFileClose() override;
    bool mnuFilePrint() override;
    bool SetFontSize(int points) override;

    // Session > New: a new profile for the instrument.
    void mnuFileNew(CSensor* sensor);
    // Session > Examine Profile: the stored session SessionIndex (from 1), read-only.
    void mnuSessionProfile(int sessionIndex);

    // The session-name check: letters, digits, blank, "-" and "_"; trailing blanks removed.
    bool CheckSessionName();
    void ShowPhaseRows(bool readOnly);
    void NewSession();
    void SelectPhase(int index);
    void UpdateDurations();
    void DeletePhase();
    void cmdStart_Click();
    void cmdClear_Click();
    void chkDelayed_Click();
    void chkEventEnable_Click();
    void Form_Activate();
    void Form_Deactivate();
    // Writes the profile to the window's profile file.
    bool SaveProfile();

    // State for the shell and the tests.
    const PhaseTable& table() const { return table_; }
    bool examineMode() const { return table_.examine; }
    CSensor* sensor() const { return mSensor; }
    int modelCode() const { return model_; }
    QString profileFile() const { return hasProfile_ ? profilePath_ : QString(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    frmSession();
    ~frmSession() override;
    void buildControls();
    void Form_Load();
    void Form_Unload();
    void Form_Resize();
    QMdiSubWindow* subWindow() const;
    void bringToFront();
    void showTable();
    void readTable();
    void setCaption(const QString& text);
    void setProfile(const QString& path);
    void clearProfile();
    void focusPeriod(int row);
    void txtPeriod_LostFocus(int row);
    bool txtSamples_Validate(int row);
    void picAdd_GotFocus(int index);
    void setStartEnabled();
    bool startAllowed() const;
    void eventDelta_LostFocus();
    void eventPrd_LostFocus();
    void eventNrecs_LostFocus();
    void showFontSize();

    CSensor* mSensor = nullptr;
    int model_ = 0;
    PhaseTable table_;
    QString profilePath_, profileTitle_;
    bool hasProfile_ = false;
    int fontPoints_ = 10;
    bool busy_ = false;
    bool layingOut_ = false;
    bool nameClickedIn_ = false;  // a mouse press brought the focus into the name box

    QLabel* Label1 = nullptr;
    QLineEdit* txtSessionID = nullptr;
    QLabel* lblSensor = nullptr;
    QCheckBox* chkDelayed = nullptr;
    QDateTimeEdit* DTPicker1 = nullptr;
    std::array<QLabel*, 4> headings{};
    std::array<QPushButton*, 10> optPhase{};
    std::array<QLineEdit*, 10> txtPeriod{};
    std::array<QLineEdit*, 10> txtSamples{};
    std::array<QLineEdit*, 10> txtIntervalDuration{};
    QLabel* lblTotalDuration = nullptr;
    QLineEdit* txtTotal = nullptr;
    QLabel* lblEvents = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdDelete = nullptr;
    std::array<QWidget*, 2> picAdd{};
    QCheckBox* chkEventEnable = nullptr;
    QFrame* EventFrame = nullptr;
    QComboBox* cboEventParams = nullptr;
    QLineEdit* EventDelta = nullptr;
    QLabel* EventUnits = nullptr;
    QLineEdit* EventPrd = nullptr;
    QLineEdit* EventNrecs = nullptr;
};
