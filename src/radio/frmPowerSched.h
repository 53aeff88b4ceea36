#pragma once

// "Switch Scheduling": the editor of a switch controller's schedule. The schedule is kept in the
// window's store (radio/SwitchSchedule.h), saved to and opened from ".sch" files, and read from or
// written to the instrument selected in the Sensor window at the moment the command runs.

#include "radio/SwitchSchedule.h"

#include <QMainWindow>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;

class frmPowerSched : public QMainWindow {
    Q_OBJECT
public:
    explicit frmPowerSched(QWidget* parent = nullptr);

    // The one window: shown (created first when there is none) and brought to the front.
    static frmPowerSched* Display();
    static frmPowerSched* Instance();

    QTableWidget* fgSched = nullptr;
    QGroupBox* fraAction = nullptr;
    QComboBox* cbHour = nullptr;
    QComboBox* cbMinute = nullptr;
    QGroupBox* frSW1 = nullptr;
    QGroupBox* frSW2 = nullptr;
    QRadioButton* optS1On = nullptr;
    QRadioButton* optS1Off = nullptr;
    QRadioButton* optS1NC = nullptr;
    QRadioButton* optS2On = nullptr;
    QRadioButton* OptS2Off = nullptr;
    QRadioButton* optS2NC = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QFrame* picProgress = nullptr;
    QLabel* lblProgress = nullptr;  // Label1(2): the operation
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileUpload = nullptr;
    QAction* mnuFileDownload = nullptr;
    QAction* mnuFileExit = nullptr;

    const Schedule::Store& store() const { return store_; }
    bool Changed() const { return changed_; }
    QString FileName() const { return fileName_; }

    void DisplaySched();
    void UpdateAddButton();
    // Read and Write are offered for a connected switch controller that is selected.
    void UpdateControllerCommands();
    void cmdAdd_Click();
    void cmdDelete_Click();
    // False when the user cancelled.
    bool PromptSaveSched(const QString& title);
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileUpload_Click();
    void mnuFileDownload_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    QTableWidget* BuildSchedule(QWidget* central);
    QGroupBox* BuildAction(QWidget* central);
    QHBoxLayout* BuildTime();
    void BuildSwitches();
    void BuildProgressPanel(QWidget* central);
    void ConnectControls();

    Schedule::Action action(int switchNo) const;
    bool writeFile(const QString& path, const QString& prefix, const QString& title);
    void showProgress(const QString& text);
    void hideProgress();

    Schedule::Store store_;
    bool changed_ = false;
    QString fileName_;
};
