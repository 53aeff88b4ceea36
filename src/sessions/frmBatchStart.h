#pragma once

// The batch session window: one session profile (a name, one to ten phases, an optional delayed
// start) to be started on many instruments at once. It edits the same phase table as the Session
// window (PhaseTable, batch rules) with the same controls (SessionProfileForm) and reads and
// writes the same profile files; in a continuous phase the user gives the phase's duration
// instead of its records, because every instrument samples at its own continuous rate. Select
// Sensors hands the profile to the Batch Operations window.

#include "sessions/BatchStart.h"
#include "sessions/PhaseTable.h"
#include "sessions/ui/SessionProfileForm.h"

#include <QDialog>

#include <functional>

class QCheckBox;

class frmBatchStart : public QDialog {
public:
    // Shows a new window modally over the main window; it is gone when the display ends.
    static void Display();

    explicit frmBatchStart(QWidget* parent = nullptr);
    ~frmBatchStart() override;

    // Where Select Sensors hands the job (frmBatchOperations::DisplayStart with the Sensor
    // window's current instrument unless replaced).
    std::function<void(const sessions::BatchStartJob&)> handOver;

    void Form_Load();
    void Form_Activate();
    void NewSession();
    void ShowPhaseRows();
    void SelectPhase(int index);
    void UpdateDurations();
    void DeletePhase();
    bool CheckSessionName() { return form_.CheckSessionName(); }
    void cmdStart_Click();
    void cmdClear_Click();
    void cmdOpen_Click();
    void cmdSaveAs_Click();
    bool SaveProfile();

    // The row's boxes: a change of the interval text switches the row between timed and
    // continuous editing; the checks on leaving a box (false: refused, the focus stays).
    void txtPeriod_Change(int row);
    bool txtPeriod_LostFocus(int row);
    bool txtSamples_Validate(int row);
    bool txtPhaseDuration_Validate(int row);
    // Every box of the phases checked on its current text as leaving it would check it; false,
    // with the focus in the first box that refused, when the profile cannot be handed on.
    bool checkBoxes();

    // State for the tests.
    const PhaseTable& table() const { return table_; }
    QString profileFile() const { return form_.profileFile(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void buildControls();
    void setContinuousEditing(int row, bool continuous);
    bool continuousEditing(int row) const;
    void setStartEnabled();
    void Form_Unload();

    PhaseTable table_{PhaseTable::Kind::Batch};
    SessionProfileForm form_;
    bool unloaded_ = false;
    bool checking_ = false;  // the boxes are being checked (checkBoxes)

    QCheckBox* chkSetClocks = nullptr;
};
