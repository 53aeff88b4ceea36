#pragma once

// The Sensor window ("Sensors"): the child window of the main window in which the program
// connects to the instruments, scans the bus, shows the instruments found as a tree with their
// sessions, the selected instrument's status panels and live readings, and switches a radio
// box's power outputs. The program has one; it exists from frmSensor::Display until it closes.
//
// The work is done by the core: the scan (BusScan), the tree (SensorTree), the panel model
// (StatusPanels) and the readings' counters (LiveReadings); the window connects, shows and
// reacts. Its implementation is spread over files by concern:
//   frmSensor.cpp          construction, the frame (load, activate, layout, splitter, close,
//                          print, font size), the program-wide entry points
//   frmSensorScan.cpp      connecting, the scan, the tree, selection and refresh
//   frmSensorPanels.cpp    the status panels and the radio box's switches
//   frmSensorReadings.cpp  the readings grid and live readings
//   frmSensorDial.cpp      dialling out through a modem

#include "link/STS.h"
#include "shell/ChildWindow.h"
#include "sensorwindow/BusScan.h"
#include "sensorwindow/LiveReadings.h"
#include "sensorwindow/ModemDialer.h"
#include "sensorwindow/SensorTree.h"
#include "sensorwindow/StatusPanels.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class CSensor;
class QFrame;
class QGroupBox;
class QLabel;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class frmSensor : public QWidget, public ChildWindow, private ScanView, private ModemView {
    Q_OBJECT
public:
    // ---- The program's Sensor window ------------------------------------------------------------

    // Installs the window's entry points for the link and the shell (services::sensorWindow and
    // hooks::sensorWindow); call once at start-up.
    static void Install();
    // The window while it exists, nullptr otherwise.
    static frmSensor* Instance();
    // True from the moment Display has created the window's sensor object until the window
    // unloads.
    static bool Loaded();

    // Opens the window, connects (opens the chosen direct port), wakes the radio network when
    // radio wake-up is on, and scans StartAt to EndAt (StartAt below 1: a full scan; EndAt above
    // 255: up to giMaxAddress). Ends in every path by releasing the busy guard. A failure to
    // connect closes the window again.
    static void Display(qint16 StartAt, qint16 EndAt);
    // Scans First to Last again in the open window (their nodes and codes are forgotten first);
    // opens the window with Display(First, Last) when it is not loaded.
    static void Rescan(qint16 First, qint16 Last);

    // The window's sensor object while the window is loaded and its tree holds a node; nullptr
    // otherwise. Dialogs that get it work on the selected instrument.
    static CSensor* CurrentSensor();
    // The selected session's number (1-based, in session-map order); 0 for an instrument node.
    static qint32 CurrentSessionIndex();
    // The selected node's text when it is a session node, else empty.
    static QString CurrentSessionName();

    // Where the instrument tree stands on the screen while the window is shown; empty otherwise.
    QRect TreeOnScreen() const;
    // Where the whole window, its frame included, stands on the screen while it is shown; empty
    // otherwise.
    QRect WindowOnScreen() const;

    // The number of repeated scans (Alt+Refresh) since Display last ran.
    qint32 ScanCount() const { return scan_.ScanCount; }
    // The tree as data.
    SensorTree& tree() { return tree_; }

    // ---- Connecting and the scan (frmSensorScan.cpp) ----------------------------------------------

    // The scan inside its window frame: the main window disabled, the readings stopped, the walk,
    // then the first instrument of the range selected.
    void SensorScan(qint16 StartAt, qint16 EndAt);
    // The walk (see BusScan::FindSensors).
    StatusCode FindSensors(qint16 StartAt, qint16 EndAt);
    // "Refresh Selected Sensor"; with Alt held a repeated scan that counts the hits.
    void cmdRefresh_Click();

    // ---- Tree and selection (frmSensorScan.cpp) ----------------------------------------------------

    // A node is clicked: live readings stop and the one-shot 500 ms timer is armed.
    void Tree_NodeClick(const QString& key);
    // The tick of that timer: reads the selected node's instrument.
    void Timer1_Timer();
    // Reads the instrument of the selected node: its status block when it is the instrument last
    // read, in full otherwise, inside the operation "Tree Update".
    void RefreshSensorStatus();
    // Re-reads the window's instrument in full and rebuilds its session nodes.
    void RefreshSelectedSensor();
    // Rebuilds the session nodes of the window's instrument when their number changed.
    void SessionsChanged();
    // Shows or hides the selected session's record count.
    void SessionSelected();
    // The tree's mouse: press, move (tool tips), release (the pop-up menu, Alt: Debug Channel
    // Math). Button: Qt::LeftButton or Qt::RightButton; Alt: exactly Alt held.
    void Tree_MouseUp(Qt::MouseButton button, bool altOnly, const QPoint& position);
    // The pop-up menu from the keyboard (Shift+F10, the Menu key) on the selected node, shown
    // below that node.
    void Tree_ContextKey();
    // The tree's tool tip for the node at Position.
    void Tree_MouseMove(const QPoint& position);
    bool PopupActive() const { return popupActive_; }
    bool Busy() const { return busy_; }
    // Whether the tree takes clicks (a dialog that changes an instrument's address holds it).
    void SetTreeEnabled(bool enabled);

    // ---- Status panels and switches (frmSensorPanels.cpp) --------------------------------------------

    // Fills the title row and the panels from the window's sensor object; always 0.
    qint16 DisplayStatus();
    // Which panels and controls are visible; CantRead shows "Can't read selected sensor".
    void ShowPanels(bool CantRead);
    // The drop button "...": the extra panel while it is down.
    void chkDrop_Click();
    // The clickable values: description (0), address (2); the time-out rows (6 to 8, labels 25 to
    // 27) open their dialogs.
    void lblSensorData_Click(int index);
    void lblStatusData2_Click(int index);
    void lblStatusLabel_Click(int index);
    // Switch Index + 1 on ("On" pressed) or off ("Off" clicked).
    void optPowerOn_MouseDown(int index);
    void cmdPowerOff_Click(int index);
    // The four switch buttons follow the main window's "Enable Manual Switching".
    void SetManualSwitching(bool enabled);

    // ---- Live readings (frmSensorReadings.cpp) ------------------------------------------------------------

    // Rebuilds the grid for the window's instrument, ready for a reading.
    void GridInit();
    // Stops live readings, rebuilds the menus and the grid.
    void Clear();
    // One reading now (called by the link).
    void TakeReadings();
    void cmdSingle_Click();
    void cmdStart_Click();
    // Stop (the button, and the commands that stop a run before they read): the run stops, and a
    // window that shows no instrument (dialling, or none readable) closes unless it is busy.
    void cmdStop_Click();
    void cmdClear_Click();
    void timerRealTime_Timer();
    // A reading came from the line, before it is converted: during a run, after a failed request
    // to the instrument, the instrument is asked for first (LiveReadings::Check); a reading of
    // another instrument, or of one that could not be asked, is given a failure's code.
    void mSensor_RealTimeReadingsAquired(StatusCode& ResultCode);
    // A reading arrived with ResultCode.
    void mSensor_RealTimeReading(StatusCode ResultCode);
    // The line was lost (the link closed the port and told the user): live readings stop, and
    // Start and Single wait for the next scan, which opens the port again.
    void LineLost();
    bool ReadingsRunning() const;
    // A command that needs the line asks first (services::SensorWindow::RefuseOnClosedLine): true,
    // with the user told, while the line lost under the window is closed. A port that failed
    // while nothing was sent is lost now, with the loss's own message.
    bool RefuseOnClosedLine();
    // The line lost under the window is still closed.
    bool LineClosed() const { return loaded_ && lineClosed_; }
    // Opens the closed line again on the chosen direct port, without a scan
    // (services::SensorWindow::ReopenLine). A port that does not open is told in a box, or,
    // with Error given, said there instead.
    bool ReopenLine(QString* error = nullptr);
    // ReopenLine opens the line by itself: the window is loaded on a direct port.
    bool LineReopens() const;
    // What answers at Address is not the instrument read there, as a dialog found before writing
    // (services::SensorWindow::NotAsRead): the node says what answers (Found, of model Model;
    // unchanged when empty) in red without its sessions, the panels show nothing of the
    // instrument, and the node's next read is a full one, which shows what answers. FoundAsRead:
    // found there again after all, the node and the panels show it as read.
    void NotAsRead(int address, qint32 model, const QString& found);
    void FoundAsRead(int address);
    // Stops the live readings' timer, and nothing else (a firmware download takes the line).
    void StopLiveReadings();

    // ---- The window as the main window's child (frmSensor.cpp) -----------------------------------------

    // File > Print: the window's image on the printer chosen in the printer dialog.
    bool mnuFilePrint() override;
    // File > Close (and Ctrl+F4): closes the window, as its close box does (refused while busy).
    bool mnuFileClose() override;
    // The window's, the grid's and the tree's font size; live readings stop, the grid is rebuilt.
    bool SetFontSize(int Size) override;
    // The configuration dump and the Debug Channel Math window for the window's instrument.
    bool Dump() override;
    bool DebugParams() override;
    // The window's position and layout.
    void Form_Activate();
    void Form_Deactivate();
    // Brings the window to the front and gives it the focus.
    void BringToFront();
    // The same with the keys in the tree (when it takes them).
    void FocusTree();
    void Form_Resize();
    // The splitter bar dragged to Top (twips, within the window), as by the mouse.
    void MoveSplitter(int top);
    int SplitterTop() const { return splitTop_; }
    // Closes the window unless it is busy; true when it closed.
    bool CloseWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    frmSensor();
    ~frmSensor() override;

    // ScanView
    bool WindowLoaded() override;
    void ProgressStart(int maximum) override;
    void ProgressValue(int value) override;
    void ProgressEnd() override;
    void DisableConfigMenu() override;
    void StatisticsScanned() override;

    // frmSensor.cpp
    void buildControls();
    void buildInfoFrame();
    void buildSensorPanel();
    void buildRadioPanel();
    void buildExtraPanel();
    void buildReadingsFrame();
    void buildImages();
    void Form_Load();
    void Form_Unload();
    QMdiSubWindow* subWindow() const;
    void configureMenus(bool realTimeRunning);
    void showFontSize();
    void setCaption(const QString& text);

    // frmSensorScan.cpp
    void display(qint16 StartAt, qint16 EndAt);
    bool openDirectPort(QString& error);
    void failPathA(const QString& description);
    void failPathB(const QString& description);
    void newSensor();
    void drawTree();
    // Only the selection changed: the tree widget's current item follows, nothing is rebuilt
    // (the selection also changes inside the tree widget's own click).
    void drawSelection();
    void selectNode(const QString& key);
    void dumpTree() const;
    // The pop-up menu at a point of the screen, after a pending refresh of the selection.
    void showPopup(const QPoint& globalPosition, bool fromKeyboard = false);
    void offerInitialisation();
    // The window's instrument is at the address marked by NotAsRead.
    bool shownNotAsRead() const;
public:
    // A read of the window's instrument that another window made after its writes (a
    // calibration's read back) did not come whole: the node shows it as not read in full, and
    // the next selection reads it in full.
    void ShowReadFailed(const CSensor* sensor);

private:
    // The node marked by NotAsRead shows the window's instrument as read (after a full read at its
    // address that succeeded, or found there again), and is no longer marked.
    void nodeAsRead();
    // The node of the window's instrument after a full read whose status was R: its text, picture
    // and colour as that read found them (BusScan::NodeText), the caption with it.
    void showNodeRead(StatusCode r);
    // A full read of the window's instrument ended (CSensor::FullReadEnded). One that another
    // window started (a dialog's OK reads it again) is shown as the window's own read shows one:
    // the node, the caption, the panels (Additional Details), Refresh and the menus.
    void fullReadEnded(StatusCode r);
    // A full read of the window's own (a node chosen, Refresh) runs: it shows itself.
    int ownReads_ = 0;
    // After a scan: the tree takes the keyboard focus while the window is the one in front and
    // none of its controls has it.
    void focusTreeInFront();

    // frmSensorDial.cpp: the dial-out (ModemDialer) and what it shows here.
    // (WindowLoaded is ScanView's and ModemView's alike.)
    ModemDialer::Outcome DialConnection(QString& error);
    void AppendModemLog(std::uint32_t color, const QString& text) override;
    bool StopEnabled() override;
    void StopForDial() override;
    void ShowModemLog() override;
    void Progress(int value, int maximum) override;
    void ProgressVisible(bool visible, const QString& toolTip) override;
    void ShowDialoutBanner() override;
    void StopReadingsTimer() override;
    void StopForReadings() override;

    // frmSensorPanels.cpp
    void applyStatus(const StatusPanels::Status& status);
    void sizeExtraPanel(const QString& ranges);
    // Lays the details panel out for its ranges within the upper frame.
    void placeExtraPanel();
    // Writes the switch register; false, with nothing written, while the line is closed.
    bool writeSwitch(int value);
    void mSensor_StatusUpdated();
    void mSensor_DescriptionChanged();
    // The instrument's session list was read: its nodes, and its panels and menus with them.
    void mSensor_SessionsChanged();

    // The layout's measures in twips at the window's font (frmSensor.cpp): the design measures,
    // grown where the font's texts or the panels' rows need more room.
    struct Measures {
        int buttonWidth = 0;
        int buttonHeight = 0;
        int dropWidth = 0;
        int panelWidth = 0;
        int frameTop = 0;       // first control inside a frame, below its caption
        int smallestSplit = 0;  // the bar's highest place
        int panelSplit = 0;     // the bar's place where the status panels show all their rows
        int bottomRoom = 0;     // from the bar to the window's bottom, at least
        int smallestWidth = 0;  // of the window's frame
        int smallestHeight = 0;
    };
    Measures measures() const;
    void sizeSwitchButtons();
    // A window the user has not sized (none stored from an earlier opening either) grows to show
    // the status panels and every column of the readings grid, within the main window's area;
    // it never shrinks. Called when it loads and whenever the grid's columns are set.
    void fitToContents();
    // The frame's size (pixels) at which the contents show whole.
    QSize contentsFrameSize() const;

    // frmSensorReadings.cpp
    // Start and Single open, or closed with the reason in their tips when the window's instrument
    // takes no readings or its channel table, which lays the readings out, was not read.
    void enableReadingButtons();
    // The window's instrument's channel table was read (or it has none: not initialised), so a
    // reading can be laid out.
    bool readingsLaidOut() const;
    // The end of a run (its last tick, or Single's failed calibration read): the run stops as by
    // Stop, but the window stays whatever its panels show.
    void endRun();
    // Stop's steps but the closing.
    void stopRun();
    // A live reading's row as the grid's cells: the time stamp, then each used channel's display
    // value (its raw count when RawCounts).
    // Another instrument answered the run's reading: the run stops, the node shows what answers,
    // and one box says so.
    void readingsOfAnother();
    // What Single and Start do first: the coefficients read, a logger's power on. False when
    // another instrument answers at the address (told in one box): no readings then.
    bool beginReadings();
    QStringList readingRow(bool rawCounts) const;

    // ---- State ---------------------------------------------------------------------------------------
    bool loaded_ = false;
    bool busy_ = false;
    // The line was lost under the window (LineLost); the next scan connects again.
    bool lineClosed_ = false;
    // The address whose node NotAsRead marked; -1 for none.
    int notAsRead_ = -1;
    // A call that connected hands the progress bar to the scan that follows: the scan fills the
    // rest of the bar from where the call left it (CallProgress of CallMaximum; 0: no call), in
    // ScanSteps steps, rather than starting it empty again.
    int callProgress_ = 0;
    int callMaximum_ = 0;
    int scanSteps_ = 0;
    qint16 sessionIndex_ = 0;
    bool popupActive_ = false;
    // The last key the tree saw was the Menu key: the platform's own context-menu event that
    // follows that key is the same request, already served.
    bool menuKeyServed_ = false;
    bool timer1Running_ = false;  // the re-entry flag of Timer1's tick
    int splitTop_ = 2800;         // twips
    bool fitsContents_ = false;   // the window's size is still the program's to choose
    bool sizingFrame_ = false;    // the program itself is resizing the frame
    QSize fittedSize_;            // the frame's size as the program last left it
    int fontPoints_ = 10;
    CSensor* mSensor = nullptr;
    SensorTree tree_;
    BusScan scan_;
    LiveReadings readings_;
    // The run's last reading came from another instrument: the run stops with a word.
    bool readingOfAnother_ = false;
    QHash<QString, QIcon> ImageList1;

    // ---- Controls (object names as the window's design names them) -------------------------------------
    QGroupBox* InfoFrame = nullptr;
    QTreeWidget* Tree = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QLabel* lblSensorRange1 = nullptr;
    QPushButton* chkDrop = nullptr;
    QLabel* lblNoSensor = nullptr;

    QFrame* picPanelExtra = nullptr;
    std::array<QLabel*, 5> lblSensorData{};
    QFrame* lnRangesBar = nullptr;
    QLabel* txtRanges0 = nullptr;
    QPlainTextEdit* txtRanges1 = nullptr;
    QString extraRanges_;   // the details panel's list of ranges
    QObject* dropCloser_ = nullptr;  // closes the panel on Escape or a click elsewhere
    bool dropTakesFocus_ = true;     // the tree gets the focus when the panel closes
    int extraLeft_ = -1;    // where the layout puts the panel (pixels in InfoFrame), and the
    int extraTop_ = 0;      // status column's width; -1 before the first layout
    int extraColumn_ = 0;

    QFrame* picPanelSensor = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblSessions = nullptr;
    QLabel* lblPwrSource = nullptr;
    QLabel* lblFreeRecords = nullptr;
    QFrame* picBattery = nullptr;
    QFrame* shpBattery = nullptr;
    QLabel* lblPwrLevel = nullptr;
    QLabel* lblTempCompLabel = nullptr;
    QLabel* lblTempComp = nullptr;
    QLabel* lblSessionRecordsLabel = nullptr;
    QLabel* lblSessionRecords = nullptr;

    QFrame* picPanelKoro = nullptr;
    QHash<int, QLabel*> lblStatusLabel;       // by index: 21, 22, 23, 7, 25, 26, 27
    std::array<QLabel*, 9> lblStatusData2{};  // 0, 1, 4, 6, 7, 8 used
    std::array<QFrame*, 2> framPower{};
    std::array<QPushButton*, 2> optPowerOn{};
    std::array<QPushButton*, 2> cmdPowerOff{};
    QLabel* lblKoroPwrSource = nullptr;
    QLabel* lblAuxPowerKoro = nullptr;
    QLabel* lblBatteryLabel2 = nullptr;
    QFrame* picKOROBattery = nullptr;
    QFrame* shpBatteryKoro = nullptr;

    QFrame* picSplit = nullptr;
    bool splitDragging_ = false;

    QGroupBox* RTFrame = nullptr;
    QTableWidget* gridData = nullptr;
    QTextEdit* rtfLog = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdSingle = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClear = nullptr;

    QTimer* Timer1 = nullptr;
    QTimer* timerRealTime = nullptr;
};
