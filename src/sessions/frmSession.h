#pragma once

// The Session window: the profile of a logging session (a name, one to ten phases, an optional
// delayed start) for the instrument selected in the Sensor window; from here it is started on
// the instrument, saved to or read from a profile file, or a stored session is shown read-only.
//
// The phase table, the start, the examination and the profile file are core classes
// (PhaseTable, SessionStart, SessionExamine, SessionProfileFile); the window shows them with the
// controls it shares with the batch session window (SessionProfileForm) and forwards the user's
// edits.

#include "sensor/InstrumentIdentity.h"
#include "sessions/PhaseTable.h"
#include "sessions/SessionStart.h"
#include "sessions/ui/SessionProfileForm.h"

#include "shell/ChildWindow.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class CSensor;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class SensorTree;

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
    bool CheckSessionName() { return form_.CheckSessionName(); }
    void ShowPhaseRows(bool readOnly);
    void NewSession();
    void SelectPhase(int index);
    void UpdateDurations();
    void DeletePhase();
    void cmdStart_Click();
    void cmdClear_Click();
    void chkEventEnable_Click();
    void Form_Activate();
    void Form_Deactivate();
    // Writes the profile to the window's profile file.
    bool SaveProfile();

    // State for the shell and the tests.
    const PhaseTable& table() const { return table_; }
    bool examineMode() const { return table_.examine; }
    CSensor* sensor() const;
    int modelCode() const { return model_; }
    QString profileFile() const { return form_.profileFile(); }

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
    void fitFrame();
    QMdiSubWindow* subWindow() const;
    void bringToFront();
    void setCaption(const QString& text);
    // The checks of the boxes on leaving them; false when the box refused its text (or rewrote
    // it with a word to the user).
    bool txtPeriod_LostFocus(int row);
    bool txtSamples_Validate(int row);
    bool eventDelta_LostFocus();
    bool eventPrd_LostFocus();
    bool eventNrecs_LostFocus();
    // Every box of the profile checked on its current text as leaving it would check it; false,
    // with the focus in the first box that refused, when the profile cannot start as shown.
    bool checkBoxes();
    void setStartEnabled();
    bool startAllowed() const;
    // After a refused start: the focus to the box whose value was refused.
    void focusRefusedBox(StartBox box);
    // Takes Sensor (the Sensor window's object; nullptr: none) as the window's instrument: the one
    // it names and Start writes into, as the Sensor window has read it now. Only the commands that
    // open the window for the selected instrument (Session > New, Examine Profile, View > Session
    // Window) do so; the window's activation never does.
    void takeInstrument(CSensor* sensor);
    // Sensor holds the instrument the window was set up for, as read: its address, model and
    // serial number (the Sensor window's one object is read again for every other node chosen,
    // and a rescan replaces it).
    bool holdsOwn(const CSensor& sensor) const;
    // The window's instrument as the Sensor window holds it now; nullptr while that window shows
    // another instrument (or none), whose values are none of this window's.
    CSensor* own() const;
    // What the Sensor window shows now when it is not this window's instrument (its node's text,
    // or that it shows none); empty when it shows the window's own.
    QString otherShown() const;
    // Takes the Sensor window's object again when it holds the window's own instrument (a rescan
    // replaced it), and tells in the window when that window shows another.
    void lookAtSensorWindow();
    void showFontSize();

    // The instrument the window works on: the Sensor window's object, which a rescan replaces
    // (and deletes) while this window stays open; it reads as none once gone.
    QPointer<CSensor> mSensor;
    // Who that instrument was when the window took it: Start writes into no other.
    std::optional<InstrumentIdentity::Expected> for_;
    // How the window names it ("KC40: Sensor 3"), as read when the window took it.
    QString ownText_;
    // The Sensor window's tree, whose selection the window watches for the line below.
    QPointer<SensorTree> watchedTree_;
    int model_ = 0;
    PhaseTable table_;
    SessionProfileForm form_;
    int fontPoints_ = 10;
    bool busy_ = false;
    bool checking_ = false;  // the boxes are being checked (checkBoxes)
    bool nameClickedIn_ = false;  // a mouse press brought the focus into the name box

    QLabel* lblSensor = nullptr;
    // Below the table, while the Sensor window shows another instrument than the window's own.
    QLabel* lblOtherSensor = nullptr;
    QLabel* lblEvents = nullptr;
    QCheckBox* chkEventEnable = nullptr;
    QFrame* EventFrame = nullptr;
    QComboBox* cboEventParams = nullptr;
    QLineEdit* EventDelta = nullptr;
    QLabel* EventUnits = nullptr;
    QLineEdit* EventPrd = nullptr;
    QLineEdit* EventNrecs = nullptr;
};
