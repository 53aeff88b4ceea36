#pragma once

// The communication test window ("Communication Test: " and the address): a modal tool window
// that runs CommTester from its timer and shows the counters, the error log and the rows of
// results. While it is open it owns the link's retry count.

#include "platform/ProgressPace.h"
#include "sensorwindow/CommTest.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;

class frmTestComm : public QDialog {
    Q_OBJECT
public:
    // Saves giRetries and sets it to 0, opens the chosen direct port when the line is closed,
    // shows the window modally for ModbusAddress and, when it has closed, closes a port it
    // opened and restores giRetries.
    static void Display(qint32 ModbusAddress);
    // The window while Display shows it.
    static frmTestComm* Instance();

    CommTester& tester() { return tester_; }

    void cboTest_Click();
    // The Run button, F5 and the pop-up's Run.
    void ToggleRun();
    void Timer1_Timer();
    void mnuPopupClear_Click();
    void mnuPopupCopy_Click();
    void TabStrip1_Click(int tab);
    void cmdCancel_Click();

    // Esc and the close box are Close.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmTestComm(qint32 address);
    ~frmTestComm() override;

    // The constructor's steps, in the order the controls are made.
    QLabel* buildWarning();
    void buildBoxes();
    QWidget* buildBar();
    void buildResults();
    QWidget* buildPages();
    void buildBottomPanel();
    void layOut(QLabel* warning, QWidget* bar, QWidget* pages);
    void buildPopupMenu();
    void connectControls();

    void setRun(bool on);
    // The size box for the sized kinds, and the caution before Write.
    void applyTestKind();
    void readBoxes();
    void showState();
    void showGrid();
    // Leaving a box: false (after a beep or a message) keeps the focus there.
    bool boxLeft(QWidget* box);
    // The grid's pop-up menu at its current cell (the grid's corner without one), for the keys.
    void popupAtCurrentCell();

    CommTester tester_;
    bool ticking_ = false;
    platform::ProgressPace showPace_;
    bool closing_ = false;
    bool startingRun_ = false;  // a run hands the focus of a box it disables to Run
    bool destroying_ = false;  // the controls go: the event filter stands aside

    QComboBox* cboTest = nullptr;
    QLineEdit* txtAddr = nullptr;
    QLineEdit* txtTries = nullptr;
    QComboBox* cboRate = nullptr;
    QLabel* lblRate = nullptr;
    QComboBox* cboSize = nullptr;
    QLabel* lblSize = nullptr;
    QPushButton* chkRun = nullptr;
    std::array<QLabel*, 3> lblPercent{};
    std::array<QLabel*, 2> lblResults{};
    QTabBar* TabStrip1 = nullptr;
    QPlainTextEdit* txtErrors = nullptr;
    QTableWidget* grid = nullptr;
    QLabel* lblIdle = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* mnuPopup = nullptr;
    QWidget* bottomPanel_ = nullptr;
};
