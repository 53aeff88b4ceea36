#pragma once

#include "platform/ProgressPace.h"
#include "platform/QtSerialLine.h"
#include "shell/CommPorts.h"
#include "shell/MenuRules.h"
#include "shell/Services.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class ChildWindow;
class CSensor;
class SensorData;
class QComboBox;
class QFrame;
class QLabel;
class QMdiArea;
class QProgressBar;
class QTimer;
class QToolBar;

// The program's main window: the frame that hosts the menus, the toolbar with the port and
// connection chooser and the indicators, the child windows, the status bar with its activity
// lights, the 100 ms tick and the program's one serial line. The program starts with
// MDIForm_Load and ends with MDIForm_Unload (closing the window).
//
// Only the shell and the program's main() know this class; every other window reaches the main
// window as services::mainWindow() (and the link as hooks::mainWindow()), which it installs.
class Main : public QMainWindow, public services::MainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // The main window, nullptr while there is none.
    static Main* instance();

    // ---- Start-up and shutdown ----

    // The start-up sequence. argumentText is the command line after the program's name. False
    // when a reference table could not be read: the program ends (the message was shown).
    bool MDIForm_Load(const QString& argumentText);
    // The shutdown: the port closed, the window's position saved, every other window closed.
    void MDIForm_Unload();
    // True from the first step of start-up until the first step of shutdown.
    bool Loaded() const override { return loaded_; }
    // What ends the program's event loop when the window has closed; main() sets it, a test may.
    // The close may come while a long operation lets events run: the operation stops and the
    // program ends once it has, whatever box the operation shows on its way out (Qt's own end
    // after the last window is asked for once, and is lost when that box is owned by this
    // window). Without it, Qt's own end is all there is.
    void SetQuit(std::function<void()> quit) { quit_ = std::move(quit); }

    // The solutions table from "solutions.inf" (into gcSolutions).
    void ReadSolutions();

    // ---- Status bar, lights and tick (hooks::MainWindow) ----

    void LED(int index, int count, std::uint32_t color) override;
    void StatusBar(const QString& text, const QString& extText) override;
    void ShowLockPanel(const QString& text, bool visible) override;
    // A close of Window asked while a request waits: said in the status bar at once, and no more
    // once done (Done).
    void TellPutOffClose(QWidget* window, bool done);
    void SetLogToWindowChecked(bool checked) override;
    void SetEnabled(bool enabled) override;

    // The 100 ms tick.
    void TimerRadio_Timer();
    // A mouse press on the status bar: shift state (Shift 1, Ctrl 2, Alt 4, added) and the
    // pointer's horizontal position in the bar.
    void sbMain_MouseDown(int shift, int x);
    // Ticks left before light i goes off; -1 once it is off.
    int ledTicks(int index) const { return miLedTicks.at(index); }
    // The colour light i shows now.
    QColor ledColor(int index) const;

    // The toolbar's indicators: the power-on box, the radio wake-up box with its caption (shown
    // while a radio wake-up runs), the dial-out banner and the progress bar.
    void ShowPowerOn(bool visible) override;
    void ShowRadioWake(bool visible, const QString& caption) override;
    void ShowDialout(bool visible) override;
    void ShowLineSettings(const QString& settings) override;
    void ShowProgress(bool visible) override;
    void SetProgressMaximum(int maximum) override;
    int ProgressMaximum() const override;
    void SetProgressValue(int value) override;
    void SetProgressToolTip(const QString& text) override;
    QProgressBar* pbProgress() const { return pbProgress_; }
    QRect BottomBandOnScreen() const override;

    // ---- Port and connection chooser ----

    // Refills and reapplies the chooser; true when at least one serial port was found.
    bool LoadCOM(bool showError) override;
    // Applies the chooser's selected entry.
    void cboCommSelect_Click();
    // The port number of the applied port entry; 0 for a connection, "-None-" or no choice.
    int ComPort() const override { return comPort_; }
    // The chooser's current entry (services::MainWindow).
    int ChosenPort() const override;
    int ChosenConnection() const override;
    QComboBox* cboCommSelect() const { return cboCommSelect_; }
    // The program's one serial-port control.
    CommControl MSComm1;
    CommControl* Port() override { return &MSComm1; }

    // ---- Menus and toolbar ----

    // A menu item or submenu by its control name (a submenu as its menu action).
    QAction* item(const QString& name) const;
    // A menu by its control name.
    QMenu* menu(const QString& name) const;
    // A toolbar button by its key.
    QAction* button(const QString& key) const;
    QToolBar* tbMain() const { return tbMain_; }
    QMdiArea* mdiArea() const { return mdiArea_; }

    // The menu state rules for a file open or not, and for an instrument and live readings
    // (MenuRules), applied to the items and buttons.
    void ConfigureFileMenus(bool fileOpen) override;
    // A state computed by MenuRules applied to the items, buttons and tool tips it names (the
    // child windows' own menu states go through here too).
    void applyMenuState(const MenuRules::MenuState& state);
    void ApplyMenuState(const MenuRules::MenuState& state) override { applyMenuState(state); }
    void ConfigureMenus(const SensorData* sensor, bool realTimeRunning) override;
    // The Sensor window's pop-up menu (mnuSensorPopup) at a point of the screen.
    void ShowSensorPopup(const QPoint& globalPosition, bool fromKeyboard = false) override;

    // ---- Commands ----

    // Runs the command of the menu item Name through its gates, as its Click does (an item that
    // runs another item's command runs that one, with its gates and label).
    void RunCommand(const QString& name);
    // A toolbar button's Click, by the button's key; a key of no button does nothing.
    void tbMain_ButtonClick(const QString& key);

    // The gates of an item's command, as the command table gives them.
    struct CommandInfo {
        QString runs;    // the item whose command it runs; empty when it has its own
        bool guard = false;
        bool idleWait = false;
        bool passwordLock = false;
        QString label;   // the busy guard's label (empty without the guard)
        QString prompt;  // the password dialog's prompt (empty: its own)
    };
    // nullopt for an item without a command (a menu, a separator).
    std::optional<CommandInfo> Command(const QString& name) const;
    // The item whose command a toolbar button runs.
    QString ButtonCommand(const QString& key) const;
    // The control names of every menu, item and separator, in menu order.
    QStringList ItemNames() const;

    // ---- Child windows ----

    // The active child window, when it is one that the commands can drive.
    ChildWindow* ActiveChild() const;
    // A child window in the MDI area, made active, and the area on the screen
    // (services::MainWindow).
    QMdiSubWindow* AddChild(QWidget* window, const QIcon& icon, std::function<void()> activated,
                            std::function<void()> deactivated, Qt::WindowFlags flags) override;
    void SetActiveChild(QMdiSubWindow* frame) override;
    std::optional<QRect> ChildArea() const override;
    // The owner of the dialogs and tool windows, and bringing the window to the front.
    QWidget* Widget() override { return this; }
    void BringToFront() override;
    // Checks the FontSize item of Points (unchecking the others) and shows the FontSize submenu;
    // the child windows call it when they become active.
    void ShowFontSize(int points) override;
    // Hides the FontSize submenu; the child windows call it when they stop being active.
    void HideFontSize() override;
    // Arranges the child windows: horizontal tiles lie one above another, vertical tiles side by
    // side.
    void TileChildren(Qt::Orientation orientation);
    // The check marks of Enable Manual Switching and Enable 1-Wire Query, which the Sensor window
    // and the 1-Wire table read.
    bool ManualSwitching() const override;
    bool OneWireQuery() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend struct MainCommands;
    // The Window menu's list of the open child windows, refilled each time the menu opens.
    void fillWindowList();
    // The child windows' area went from Before to Now (pixels): the windows it held wholly are
    // kept wholly in it.
    void keepChildrenInArea(const QSize& before, const QSize& now);
    // The MDI area's active child changed: the one left is told, then the one in front.
    void childActivated(QMdiSubWindow* now);
    // Nothing more is told to the child windows (the main window going away).
    void forgetChildren();
    // From the first child window on, the child windows' own access keys win over the menu bar's
    // while the focus is in them (MainMnemonics.cpp).
    void installChildMnemonics();
    // From the first child window on, a control greyed while it has the focus gets it back once
    // it is usable again (MainFocus.cpp).
    void installFocusKeeper();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildBottomBand();
    // The three lights as ledColors_ holds them, painted into the LED panel at once.
    void showLights();
    void updateDebugPanel();
    // A start-up that cannot go on: the splash closed, the pointer and the tick stopped.
    void endStartup();
    void restorePosition();
    void savePosition();

    bool loaded_ = false;
    bool unloaded_ = false;
    std::function<void()> quit_;
    platform::QtSerialLine line_;

    QHash<QString, QAction*> items_;
    QList<QAction*> windowList_;
    // The child windows AddChild made, with what each is told when it comes to the front or
    // leaves it, and the one in front now.
    struct ChildHooks {
        QPointer<QWidget> window;
        std::function<void()> activated, deactivated;
    };
    QHash<QMdiSubWindow*, ChildHooks> children_;
    QMdiSubWindow* activeChild_ = nullptr;
    bool childSwitchConnected_ = false;
    QObject* childMnemonics_ = nullptr;
    QObject* greyedFocus_ = nullptr;
    // The control that had the keyboard focus when SetEnabled greyed the window.
    QPointer<QWidget> focusBeforeGreying_;
    QHash<QString, QMenu*> menus_;
    QToolBar* tbMain_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QComboBox* cboCommSelect_ = nullptr;
    QAction* picPoweronAction_ = nullptr;
    QAction* picRadioWakeAction_ = nullptr;
    QLabel* lblRadioWakeup_ = nullptr;
    QFrame* picDialout_ = nullptr;
    QProgressBar* pbProgress_ = nullptr;

    QHash<QString, QLabel*> panels_;
    QPixmap picLED_;
    std::array<QColor, 3> ledColors_;
    std::array<int, 3> miLedTicks{{-1, -1, -1}};
    // The lights change with every request on the line: they are painted at a pace the eye
    // follows, and a change not yet painted is painted on the next tick.
    platform::ProgressPace ledPace_{platform::StatusIntervalMs};
    bool ledsStale_ = false;
    bool mbDebugPanel = false;
    QTimer* TimerRadio_ = nullptr;

    int comPort_ = 0;
    int chooserTag_ = -1;
};
