// The main window's menu bar, its hidden pop-up menu and the toolbar, built from one table: a
// row per menu item with its control name, caption (an ampersand marks the access key),
// shortcut, the gates its command passes (busy guard, idle wait, password lock) and the command
// itself (a handler, or another item whose command it runs). The toolbar's buttons run the
// commands of menu items. The menu state rules are applied here too.

#include "shell/Main.h"

#include "link/Modbus.h"
#include "link/UtilsGuard.h"
#include "platform/Platform.h"
#include "shell/MainCommands.h"
#include "shell/Services.h"
#include "shell/frmPassword.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

namespace {

enum : unsigned {
    Submenu = 1u,    // the row opens a menu of its own; its items name it as parent
    Separator = 2u,  // a separator line (named when other code shows or hides it)
    Checkable = 4u,
    Hidden = 8u,
    Disabled = 16u,
    // The gates a command passes, in this order, before its handler runs.
    G = 32u,   // busy guard
    I = 64u,   // idle wait
    L = 128u,  // password lock
    // The handler passes the gates itself (G, I and L still say which).
    Own = 256u,
    // The command needs the line to the Sensor window's instruments: while that line is closed
    // after a port failure the user is told so (after the idle wait, before the password) and
    // the command does nothing.
    N = 512u,
};

using C = MainCommands;
using H = MainCommands::Handler;

// The dialogs on the selected instrument, by the service that shows them.
template <auto Member>
constexpr H settingsDialog = &C::OnSensor<&services::settingsDialogs, Member>;
template <auto Member>
constexpr H connectionDialog = &C::OnSensor<&services::connectionDialogs, Member>;
template <auto Member>
constexpr H calibrationDialog = &C::OnSensor<&services::calibration, Member>;
template <auto Member>
constexpr H radioDialog = &C::OnSensor<&services::radioWindows, Member>;
using SD = services::SettingsDialogs;

struct MenuRow {
    const char* parent;  // "" for the menu bar, "#" for a menu outside it (the pop-up)
    const char* name;
    const char* caption;
    const char* shortcut;
    unsigned flags;
    H handler = nullptr;  // the command
    // Or: the item whose command this one runs, with that command's gates and label.
    const char* runs = nullptr;
    const char* prompt = nullptr;  // the password dialog's prompt (empty: its own)
    const char* label = nullptr;   // a busy-guard label other than the name and "_Click"
};

// The menus in menu order, each item with its command.
const MenuRow kMenus[] = {
    {"", "mnuFile", "&File", "", Submenu},
    {"mnuFile", "mnuFileNew", "&New", "", 0, nullptr, "mnuSessionNew"},
    {"mnuFile", "mnuFileOpen", "&Open...", "Ctrl+O", G | Own, &C::mnuFileOpen_Click},
    {"mnuFile", "mnuFileClose", "&Close", "Ctrl+X", G, &C::mnuFileClose_Click},
    {"mnuFile", "mnuFileSave", "&Save", "Ctrl+S", G, &C::mnuFileSave_Click},
    {"mnuFile", "mnuFileSaveAs", "Save &As...", "", G, &C::mnuFileSaveAs_Click},
    {"mnuFile", "mnuFileExport", "&Export...", "", G, &C::mnuFileExport_Click},
    {"mnuFile", "mnuFilePrint", "&Print...", "Ctrl+P", G, &C::mnuFilePrint_Click},
    {"mnuFile", "mnuFileExit", "E&xit", "", G, &C::mnuFileExit_Click},

    {"", "mnuView", "&View", "", Submenu},
    {"mnuView", "mnuViewSensorWin", "&Sensor Window", "", G | Own, &C::mnuViewSensorWin_Click},
    {"mnuView", "mnuViewSessionWin", "Sessio&n Window", "", G | I, &C::mnuViewSessionWin_Click},
    {"mnuView", "mnuViewDataWin", "File &Display Window", "F6", G, &C::mnuViewDataWin_Click},
    {"mnuView", "mnuGraph", "File &Graphing Window", "F7", G, &C::mnuGraph_Click},
    {"mnuView", "mnuViewScanSensors", "&Rescan Sensors", "F5", G | I, &C::mnuViewScanSensors_Click},
    {"mnuView", "mnuViewRescan", "Rescan Se&lected Sensor", "F8", G, &C::mnuViewRescan_Click},
    {"mnuView", "mnuViewScan1Address", "Scan Specific &Address Range", "F11", G, &C::mnuViewScan1Address_Click},
    {"mnuView", "frmViewStatistics", "&Modbus Statistics", "", G, &C::Statistics_Click},

    {"", "mnuOptions", "&Options", "", Submenu},
    {"mnuOptions", "mnuOptionsUnits", "Display &Units...", "", G | Own, &C::mnuOptionsUnits_Click},
    {"mnuOptions", "mnuOptionsCompany", "&Company Name...", "", G, &C::mnuOptionsCompany_Click},
    {"mnuOptions", "mnuOptionsFolder", "Default Data &Folder...", "", G, &C::mnuOptionsFolder_Click},
    {"mnuOptions", "mnuOptionsSensorFolder", "Default 1-&Wire ID Folder...", "", G, &C::mnuOptionsSensorFolder_Click},
    {"mnuOptions", "mnuConnections", "Co&nnections...", "", G, &C::mnuConnections_Click},
    {"mnuOptions", "mnuOptionsModbus", "Co&mmunication...", "", G | I, &C::mnuOptionsModbus_Click},
    {"mnuOptions", "mnuOptionsBaud", "&Baud Rate...", "", G | I, &C::mnuOptionsBaud_Click},
    {"mnuOptions", "mnuConfigAdvPassword", "Change &Password...", "", G | L, &C::mnuConfigAdvPassword_Click, nullptr,
     "Enter current Password."},
    {"mnuOptions", "mnuOptionLogToFile", "&Log Communication Errors to File", "", Checkable, nullptr,
     "mnuDiagnosticLogErrors"},
    {"mnuOptions", "mnuOptionFont", "Font&Size", "", Submenu},
    {"mnuOptionFont", "mnuViewFontSize(0)", "&8", "", Checkable, &C::mnuViewFontSize_Click},
    {"mnuOptionFont", "mnuViewFontSize(1)", "&9", "", Checkable, &C::mnuViewFontSize_Click},
    {"mnuOptionFont", "mnuViewFontSize(2)", "1&0", "", Checkable, &C::mnuViewFontSize_Click},
    {"mnuOptionFont", "mnuViewFontSize(3)", "1&1", "", Checkable, &C::mnuViewFontSize_Click},
    {"mnuOptionFont", "mnuViewFontSize(4)", "1&2", "", Checkable, &C::mnuViewFontSize_Click},
    {"mnuOptionFont", "mnuViewFontSize(5)", "1&4", "", Checkable, &C::mnuViewFontSize_Click},
    {"mnuOptions", "mnuOptionsTestGap", "", "", Separator},
    {"mnuOptions", "mnuOptionFactory", "Factor&y Options", "", Checkable, &C::mnuOptionFactory_Click},
    {"mnuOptions", "mnuOptionsAutoscan", "&Automatically Scan at Startup", "", Checkable, &C::mnuOptionsAutoscan_Click},
    {"mnuOptions", "mnuOptionsSuppressRadioWakeup", "Short &Initial Radio Wakeup", "", Checkable,
     &C::mnuOptionsSuppressRadioWakeup_Click},

    {"", "mnuSession", "&Session", "", Submenu},
    {"mnuSession", "mnuSessionNew", "&New", "", G | I, &C::mnuSessionNew_Click},
    {"mnuSession", "mnuSessionProfile", "&Examine Profile", "", G | I | N, &C::mnuSessionProfile_Click},
    {"mnuSession", "mnuSessionUpload", "&Upload...", "", G | I | N, &C::mnuSessionUpload_Click},
    {"mnuSession", "mnuSessionPause", "&Pause", "", G | I | N, &C::mnuSessionPause_Click},
    {"mnuSession", "mnuSessionResume", "&Resume", "", G | I | N, &C::mnuSessionResume_Click},
    {"mnuSession", "mnuSessionTerminate", "&Terminate", "", G | I | N, &C::mnuSessionTerminate_Click},
    {"mnuSession", "mnuSessionsErase", "Erase &All Sessions...", "", G | I | N, &C::mnuSessionsErase_Click},
    {"mnuSession", "mnuSessionBatch", "&Batch Operations", "", Submenu},
    {"mnuSessionBatch", "mnuSessionBatchNew", "Batch &New Session...", "", 0, &C::mnuSessionBatchNew_Click},
    {"mnuSessionBatch", "mnuSessionBatchUpload", "Batch Session &Upload...", "", 0, &C::mnuSessionBatchUpload_Click},
    {"mnuSessionBatch", "mnuSessionBatchErase", "Batch Session &Erase...", "", 0, &C::mnuSessionBatchErase_Click},

    {"", "mnuConfig", "&Configure", "", Submenu},
    {"mnuConfig", "mnuConfigClock", "Sensor &Clock...", "", G | N, settingsDialog<&SD::SensorClock>},
    {"mnuConfig", "mnuConfigDescription", "Sensor &Description...", "", G | N, &C::mnuConfigDescription_Click},
    {"mnuConfig", "mnuConfigAddress", "Sensor &Address...", "", G | N,
     connectionDialog<&services::ConnectionDialogs::Address>},
    {"mnuConfig", "mnuConfigContinuous", "Sensor Co&ntinuous Rate...", "", G | N, settingsDialog<&SD::Continuous>},
    {"mnuConfig", "mnuConfigWarmUp", "&Warm Up Time...", "", N, settingsDialog<&SD::WarmUp>},
    {"mnuConfig", "mnuConfigAccumulatorSettings", "Accumulator &Settings...", "", G | N,
     settingsDialog<&SD::AccumulatorSettings>},
    {"mnuConfig", "mnuConfigResetAccumulator", "&Reset Accumulator...", "", G | N,
     settingsDialog<&SD::ResetAccumulator>},
    {"mnuConfig", "mnuConfigTimeouts", "&Timeouts...", "", G | N, radioDialog<&services::RadioWindows::KOROTimeouts>},
    {"mnuConfig", "mnuConfigErase", "&Erase All Sessions", "Ctrl+E", 0, nullptr, "mnuSessionsErase"},
    {"mnuConfig", "mnuConfigFieldCal", "&Field Calibration...", "Ctrl+F", G | N,
     calibrationDialog<&services::Calibration::FieldCal>},
    {"mnuConfig", "mnuConfigAdvanced", "Ad&vanced", "", Submenu},
    {"mnuConfigAdvanced", "mnuConfigAdvFirmware", "&Download Firmware...", "", G | I | L | Own,
     &C::mnuConfigAdvFirmware_Click},
    {"mnuConfigAdvanced", "mnuConfigAdvCal", "Advanced &Calibration...", "Ctrl+A", G | L | N,
     calibrationDialog<&services::Calibration::FactoryCal>},
    {"mnuConfigAdvanced", "mnuConfigMonitorSettings", "&Monitor Settings...", "F12", G | L | N,
     settingsDialog<&SD::MonitorSettings>, nullptr, "Enter current Password."},
    {"mnuConfigAdvanced", "mnuConfigureFilteringLevel", "&Filtering Level...", "", G | N,
     settingsDialog<&SD::FilteringLevel>},
    {"mnuConfigAdvanced", "mnuConfigureBaud", "Sensor &Baud Rate...", "", G | N, settingsDialog<&SD::SensorBaud>},
    {"mnuConfigAdvanced", "mnuConfigAdvDirectReadUnits", "Direct Read &Units...", "", G | N,
     settingsDialog<&SD::DirectUnits>, nullptr, nullptr, "mnuConfigAdvDirectReadUnits"},
    {"mnuConfigAdvanced", "mnuConfigAdvSDI12Setup", "&SDI-12 Setup...", "", N, settingsDialog<&SD::SDIDescriptors>},
    {"mnuConfigAdvanced", "mnuConfigureOneWireTable", "1-&Wire Table...", "", G | N,
     &C::mnuConfigureOneWireTable_Click},
    {"mnuConfigAdvanced", "mnuConfigureRadio", "&Radio...", "", G | N, radioDialog<&services::RadioWindows::RFConfig>},
    {"mnuConfigAdvanced", "mnuConfigWakeup", "&Power Saver Mode", "", Hidden | Disabled | G | I | L | N,
     radioDialog<&services::RadioWindows::PowerSaver>},
    {"mnuConfig", "mnuConfigFactory", "Factory Set&up", "", Submenu},
    {"mnuConfigFactory", "mnuConfigFactorySerial", "&Serial Number...", "", G | N, settingsDialog<&SD::SerialNumber>},
    {"mnuConfigFactory", "mnuConfigFactoryRange", "Sensor &Range...", "Ctrl+R", G | N, settingsDialog<&SD::Range>},

    {"", "mnuUtil", "&Utilities", "", Submenu},
    {"mnuUtil", "mnuUtilityBaro", "&Barometric Compensation Utility...", "", G, &C::mnuUtilityBaro_Click},
    {"mnuUtil", "mnuDebugFind", "&Find sensors...", "", G, &C::mnuDebugFind_Click},
    {"mnuUtil", "mnuUtilitiesAdvanced", "&Advanced Utilities", "", Submenu},
    {"mnuUtilitiesAdvanced", "mnuUtilitiesInitialize", "&Initialize Sensor...", "", G | I | L | N,
     &C::OnSensor<&services::initialisation, &services::Initialisation::Display>},
    {"mnuUtilitiesAdvanced", "mnuUtilMapper", "&Radio Sensor Mapper...", "", 0, &C::mnuUtilMapper_Click},
    {"mnuUtilitiesAdvanced", "mnuPowerSched", "&Switch Scheduling...", "", N, &C::mnuPowerSched_Click},
    {"mnuUtilitiesAdvanced", "mnuManualSwitching", "Enable &Manual Switching", "", Checkable,
     &C::mnuManualSwitching_Click},
    {"mnuUtilitiesAdvanced", "mnu1WireQuery", "Enable 1-&Wire Query", "", Checkable, &C::mnu1WireQuery_Click},
    {"mnuUtilitiesAdvanced", "mnuUtilAddressRecovery", "&Address Recovery Utility...", "", Hidden | G | I | L,
     &C::mnuUtilAddressRecovery_Click},
    {"mnuUtil", "mnuUtiltyTestCom", "Test &Communications...", "", G, &C::mnuUtiltyTestCom_Click},
    {"mnuUtil", "mnuUtilitiesRadioChannel", "&Radio Channel...", "", Hidden | Disabled | G,
     +[](Main&, int) { services::radioWindows().RadioChannel(); }},
    {"mnuUtil", "mnuUtilityDefaultAddress", "&Default Address...", "", Hidden},

    {"", "mnuMainDiagnostic", "&Diagnostic", "", Submenu},
    {"mnuMainDiagnostic", "mnuDiagnosticDebugMath", "Debug Channel &Math", "F9", G, &C::mnuDiagnosticDebugMath_Click},
    {"mnuMainDiagnostic", "mnuDiagnosticDump", "D&ump", "Shift+F9", G, &C::mnuDiagnosticDump_Click},
    {"mnuMainDiagnostic", "mnuDiagnosticTestComm", "&Test Communication...", "", 0, nullptr, "mnuUtiltyTestCom"},
    {"mnuMainDiagnostic", "mnuDiagnosticStatistics", "Modbus &Statistics", "", G, &C::Statistics_Click},
    {"mnuMainDiagnostic", "mnuDiagnosticLogWindow", "&Log Communications to Window", "", Checkable,
     &C::mnuDiagnosticLogWindow_Click},
    {"mnuMainDiagnostic", "mnuDiagnosticLogErrors", "Log Communication &Errors to File", "", Checkable,
     &C::mnuDiagnosticLogErrors_Click},

    {"", "mnuWindow", "&Window", "", Submenu},
    {"mnuWindow", "mnuWindowCascade", "&Cascade", "", 0, &C::mnuWindowCascade_Click},
    {"mnuWindow", "mnuWindowTileHoriz", "Tile &Horizontal", "", 0, &C::mnuWindowTileHoriz_Click},
    {"mnuWindow", "mnuWindowTileVert", "Tile &Vertical", "", 0, &C::mnuWindowTileVert_Click},

    {"", "mnuHelp", "&Help", "", Submenu},
    {"mnuHelp", "mnuHelpManual", "&Manual", "F1", 0, &C::mnuHelpManual_Click},
    {"mnuHelp", "mnuVQK", "&VQK on the web", "", 0, &C::mnuVQK_Click},
    {"mnuHelp", "mnuHiddenCommands", "&Hidden Commands", "Ctrl+F1", 0, &C::mnuHiddenCommands_Click},
    {"mnuHelp", "mnuHelpAbout", "&About...", "", 0, &C::mnuHelpAbout_Click},

    // The Sensor window's right-click menu, never shown in the menu bar.
    {"#", "mnuSensorPopup", "SensorPopup", "", Submenu},
    {"mnuSensorPopup", "mnuSPopRescan", "&Rescan this sensor", "", 0, nullptr, "mnuViewRescan"},
    {"mnuSensorPopup", "mnuSPopMapper", "R&adio Sensor Mapper", "", 0, nullptr, "mnuUtilMapper"},
    // Without the busy guard, so that it is never refused.
    {"mnuSensorPopup", "mnuSPopErase", "&Erase All Sessions...", "", I | N, &C::mnuSessionsErase_Click},
    {"mnuSensorPopup", "mnuSPopNewSession", "&New Session", "", 0, nullptr, "mnuSessionNew"},
    {"mnuSensorPopup", "mnuMonitor", "&Monitor", "", 0, &C::mnuMonitor_Click},
    {"mnuSensorPopup", "mnuSPopGap1", "", "", Separator},
    {"mnuSensorPopup", "mnuSPopUploadSession", "&Upload Session...", "", 0, nullptr, "mnuSessionUpload"},
    {"mnuSensorPopup", "mnuSPopExamineSession", "E&xamine Profile", "", 0, nullptr, "mnuSessionProfile"},
    {"mnuSensorPopup", "mnuSPopSessionPause", "&Pause", "", 0, nullptr, "mnuSessionPause"},
    {"mnuSensorPopup", "mnuSPopSessionResume", "Re&sume", "", 0, nullptr, "mnuSessionResume"},
    {"mnuSensorPopup", "mnuSPopSessionTerminate", "&Terminate", "", 0, nullptr, "mnuSessionTerminate"},
};

struct ButtonRow {
    const char* key;  // empty for a separator
    const char* toolTip;
    const char* runs;  // the menu item whose command the button runs
};

// In toolbar order; each button shows the image of its key.
const ButtonRow kButtons[] = {
    {"New", "Start a New Session", "mnuFileNew"},
    {"Open", "File Open", "mnuFileOpen"},
    {"Save", "", "mnuFileSave"},
    {"Print", "", "mnuFilePrint"},
    {"", "", ""},
    {"SensorWin", "Sensor Window", "mnuViewScanSensors"},
    {"SessionWin", "Session Configuration Window", "mnuViewSessionWin"},
    {"Upload", "Upload Session", "mnuSessionUpload"},
    {"", "", ""},
    {"DataWin", "File Display Window", "mnuViewDataWin"},
    {"GraphWin", "File Graphing Window", "mnuGraph"},
    {"Export", "Export to CSV or Excel File", "mnuFileExport"},
    {"", "", ""},
};

const MenuRow* findRow(const QString& name)
{
    for (const MenuRow& row : kMenus)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

// The row whose command an item runs (following "runs").
const MenuRow* commandRow(const QString& name)
{
    const MenuRow* row = findRow(name);
    while (row && row->runs)
        row = findRow(QLatin1String(row->runs));
    return row;
}

QString labelOf(const MenuRow& row)
{
    if (row.label)
        return QString::fromLatin1(row.label);
    return QString::fromLatin1(row.name) + QStringLiteral("_Click");
}

// Splits "mnuViewFontSize(3)" into the array's name and the index; -1 for a plain name.
QString arrayName(const QString& name, int& index)
{
    index = -1;
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open < 0 || !name.endsWith(QLatin1Char(')')))
        return name;
    index = name.mid(open + 1, name.size() - open - 2).toInt();
    return name.left(open);
}

// A greyed item whose status tip says why it is greyed (the menu rules' reasons) tells it when the
// keyboard chooses it: the menus let the keys stop on greyed items, and the status bar shows the
// tip while the item is highlighted; Enter on it, or its access key, closes the menus and shows
// the same text in a box. The mouse has the tip as the item's tool tip.
class GreyedReasons : public QObject {
public:
    explicit GreyedReasons(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("greyedReasons")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress)
            return false;
        QAction* chosen = chosenBy(*menu, *static_cast<QKeyEvent*>(event));
        if (!chosen || chosen->isEnabled() || chosen->menu() || chosen->statusTip().isEmpty())
            return false;
        const QString reason = chosen->statusTip();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // A menu of the menu bar opened by the keys left the bar with the focus: it leaves it as
        // on Esc, giving the focus back to the control that had it before (the tree, say), as a
        // chosen command does. Otherwise the box would hand the keys back to the bar, and Tab
        // from there goes to the port chooser.
        if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &esc);
        }
        // Once the menus have gone (a pop-up menu's own loop ends first).
        QTimer::singleShot(0, parent(), [reason] {
            platform::prompts().message(reason, platform::Icon::Information, platform::Buttons::OK,
                                        platform::appTitle(), platform::Answer::OK);
        });
        return true;
    }

private:
    // The item Key chooses in Menu: the highlighted one for Enter (and Space where the style
    // lets Space choose), the one item whose access key it is for a letter.
    static QAction* chosenBy(const QMenu& menu, const QKeyEvent& key)
    {
        const bool space = key.key() == Qt::Key_Space &&
                           menu.style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, &menu);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || space)
            return menu.activeAction();
        if (key.text().size() != 1 || (key.modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier)))
            return nullptr;
        const int letter = key.text().toUpper().at(0).unicode();
        QAction* found = nullptr;
        for (QAction* a : menu.actions()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
            if (!a->isVisible() || a->isSeparator() || mnemonic.isEmpty() || mnemonic[0].key() != letter)
                continue;
            if (found)
                return nullptr;  // two items share the letter: it only moves between them
            found = a;
        }
        return found;
    }
};

}  // namespace

void Main::buildMenus()
{
    auto* reasons = new GreyedReasons(this);
    for (const MenuRow& row : kMenus) {
        const QString parentName = QString::fromLatin1(row.parent);
        const QString name = QString::fromLatin1(row.name);
        int index = -1;
        const QString objectName = arrayName(name, index);
        QAction* action = nullptr;
        if (row.flags & Submenu) {
            QMenu* parentMenu = menus_.value(parentName);
            auto* m = new QMenu(QString::fromUtf8(row.caption), parentMenu ? static_cast<QWidget*>(parentMenu)
                                                                            : static_cast<QWidget*>(this));
            m->setObjectName(objectName);
            // Only the tips the menu rules set show (why a command is closed).
            m->setToolTipsVisible(true);
            look::LetKeysReachGreyedItems(m);
            m->installEventFilter(reasons);
            if (parentName.isEmpty())
                menuBar()->addMenu(m);
            else if (parentMenu)
                parentMenu->addMenu(m);
            menus_.insert(name, m);
            action = m->menuAction();
        } else {
            QMenu* parentMenu = menus_.value(parentName);
            Q_ASSERT(parentMenu);
            if (row.flags & Separator) {
                action = parentMenu->addSeparator();
            } else {
                // Its shortcut works only while every menu above it is enabled and shown, as the
                // user could reach it with the mouse (Qt's own rule for menu shortcuts).
                action = parentMenu->addAction(QString::fromUtf8(row.caption));
                if (*row.shortcut)
                    action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
                // A check mark is the command's to turn over: the click's own toggle is undone
                // before the command runs.
                connect(action, &QAction::triggered, this, [this, action, name](bool checked) {
                    if (action->isCheckable())
                        action->setChecked(!checked);
                    RunCommand(name);
                });
            }
        }
        action->setObjectName(objectName);
        if (index >= 0)
            look::SetIndex(action, index);
        action->setCheckable(row.flags & Checkable);
        if (row.flags & Hidden)
            action->setVisible(false);
        if (row.flags & Disabled)
            action->setEnabled(false);
        items_.insert(name, action);
    }
    // F1 with Alt held: the Manual item's command shows the Hidden Commands box, in every mode. Alt+F1
    // is a key of its own to the shortcuts (not F1), so it is one here too; it works while the Manual
    // item could be chosen.
    QAction* manual = items_.value(QStringLiteral("mnuHelpManual"));
    auto* altF1 = new QAction(this);
    altF1->setObjectName(QStringLiteral("mnuHelpManualAlt"));
    altF1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F1));
    addAction(altF1);
    connect(altF1, &QAction::triggered, this, [this, manual] {
        if (manual->isEnabled() && manual->isVisible())
            MainCommands::mnuHiddenCommands_Click(*this, -1);
    });

    // File > Close also takes the platform's keys for closing a child window, Ctrl+F4 and Ctrl+W;
    // its own Ctrl+X stays the one the menu shows.
    // A key held down closes one window: its repeats would close the windows behind it one by one.
    QAction* close = items_.value(QStringLiteral("mnuFileClose"));
    close->setShortcuts({close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close->setAutoRepeat(false);

    // Font size 8 is checked at design.
    items_.value(QStringLiteral("mnuViewFontSize(0)"))->setChecked(true);
    // The pop-up stays out of the menu bar; its menu action is kept hidden.
    items_.value(QStringLiteral("mnuSensorPopup"))->setVisible(false);
}

void Main::buildToolbar()
{
    tbMain_ = addToolBar(QStringLiteral("Toolbar"));
    tbMain_->setObjectName(QStringLiteral("tbMain"));
    tbMain_->setMovable(false);
    tbMain_->setIconSize(QSize(24, 24));
    for (const ButtonRow& row : kButtons) {
        if (!*row.key) {
            tbMain_->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(row.key);
        // The tool tip is also the button's text, so a button without one shows none (an action
        // without a tool tip offers its text instead).
        QAction* button = tbMain_->addAction(look::ToolbarIcon(key), QString::fromUtf8(row.toolTip));
        button->setObjectName(key);
        button->setToolTip(QString::fromUtf8(row.toolTip));
        connect(button, &QAction::triggered, this, [this, key] { tbMain_ButtonClick(key); });
    }

    cboCommSelect_ = new QComboBox(tbMain_);
    cboCommSelect_->setObjectName(QStringLiteral("cboCommSelect"));
    cboCommSelect_->setToolTip(QStringLiteral("Select Comm Port"));
    cboCommSelect_->setEditable(false);
    cboCommSelect_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboCommSelect_->setMinimumContentsLength(12);
    tbMain_->addWidget(cboCommSelect_);
    connect(cboCommSelect_, &QComboBox::activated, this, [this](int) { cboCommSelect_Click(); });

    auto framedBox = [this](const QString& name, QLabel*& label, const QString& labelName, const QString& caption) {
        auto* box = new QFrame(tbMain_);
        box->setObjectName(name);
        box->setFrameShape(QFrame::Box);
        box->setLineWidth(2);
        QPalette pal = box->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        box->setPalette(pal);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(4, 1, 4, 1);
        label = new QLabel(caption, box);
        label->setObjectName(labelName);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setPalette(pal);
        layout->addWidget(label);
        return box;
    };
    QLabel* power = nullptr;
    picPoweronAction_ = tbMain_->addWidget(framedBox(QStringLiteral("picPoweron"), power, QStringLiteral("lblPoweron"),
                                                     QStringLiteral(" PWR On")));
    picPoweronAction_->setVisible(false);
    picRadioWakeAction_ = tbMain_->addWidget(framedBox(QStringLiteral("picRadioWake"), lblRadioWakeup_,
                                                       QStringLiteral("lblRadioWakeup"), QStringLiteral("Radio Wakeup 30")));
    picRadioWakeAction_->setVisible(false);
}

QAction* Main::item(const QString& name) const { return items_.value(name); }

void Main::ShowSensorPopup(const QPoint& globalPosition, bool fromKeyboard)
{
    QMenu* popup = menu(QStringLiteral("mnuSensorPopup"));
    if (!popup)
        return;
    // Opened by a key (Shift+F10, the Menu key), the menu opens as a desktop's keyboard menus do:
    // its first command that can be chosen is active, and Enter runs it. Opened by the mouse, no
    // command is active until the pointer moves onto one.
    QAction* first = nullptr;
    if (fromKeyboard)
        for (QAction* a : popup->actions())
            if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
                first = a;
                break;
            }
    popup->setActiveAction(nullptr);
    if (first)
        QTimer::singleShot(0, popup, [popup, first] {
            if (popup->isVisible() && !popup->activeAction())
                popup->setActiveAction(first);
        });
    popup->exec(globalPosition);
}

QMenu* Main::menu(const QString& name) const { return menus_.value(name); }

QAction* Main::button(const QString& key) const
{
    for (QAction* a : tbMain_->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void Main::tbMain_ButtonClick(const QString& key)
{
    for (const ButtonRow& row : kButtons)
        if (*row.key && key == QLatin1String(row.key))
            RunCommand(QString::fromLatin1(row.runs));
}

std::optional<Main::CommandInfo> Main::Command(const QString& name) const
{
    const MenuRow* item = findRow(name);
    const MenuRow* row = commandRow(name);
    if (!item || !row || !row->handler)
        return std::nullopt;
    CommandInfo info;
    info.runs = item->runs ? QString::fromLatin1(row->name) : QString();
    info.guard = row->flags & G;
    info.idleWait = row->flags & I;
    info.passwordLock = row->flags & L;
    info.label = info.guard ? labelOf(*row) : QString();
    info.prompt = QString::fromLatin1(row->prompt ? row->prompt : "");
    return info;
}

QString Main::ButtonCommand(const QString& key) const
{
    for (const ButtonRow& row : kButtons)
        if (*row.key && key == QLatin1String(row.key))
            return QString::fromLatin1(row.runs);
    return {};
}

void Main::RunCommand(const QString& name)
{
    const MenuRow* row = commandRow(name);
    if (!row || !row->handler)
        return;
    int index = -1;
    arrayName(QString::fromLatin1(row->name), index);
    if (row->flags & Own) {
        row->handler(*this, index);
        return;
    }
    const bool guard = row->flags & G;
    if (guard && Utils::BeginCommand(labelOf(*row)))
        return;  // another command holds the guard (it beeped)
    if (row->flags & I)
        Modbus::WaitModbusIdle();
    bool open = !((row->flags & N) && services::sensorWindow().RefuseOnClosedLine());
    if (open && (row->flags & L)) {
        if (!gAccess.gbAdvancedUnlocked)
            frmPassword::VerifyPassword(QString::fromLatin1(row->prompt ? row->prompt : ""));
        open = gAccess.gbAdvancedUnlocked;
    }
    if (open)
        row->handler(*this, index);
    if (guard)
        Utils::EndCommand();
}

void Main::applyMenuState(const MenuRules::MenuState& state)
{
    for (auto it = state.items.cbegin(); it != state.items.cend(); ++it) {
        QAction* action = item(it.key());
        if (!action)
            continue;
        if (it->enabled)
            action->setEnabled(*it->enabled);
        if (it->visible)
            action->setVisible(*it->visible);
    }
    for (auto it = state.buttons.cbegin(); it != state.buttons.cend(); ++it) {
        QAction* action = button(it.key());
        if (!action)
            continue;
        if (it->enabled)
            action->setEnabled(*it->enabled);
        if (it->visible)
            action->setVisible(*it->visible);
    }
    for (auto it = state.toolTips.cbegin(); it != state.toolTips.cend(); ++it)
        if (QAction* action = button(it.key()))
            action->setToolTip(it.value());
    for (auto it = state.itemTips.cbegin(); it != state.itemTips.cend(); ++it)
        if (QAction* action = item(it.key())) {
            action->setToolTip(it.value());
            action->setStatusTip(it.value());
        }
}

void Main::ConfigureFileMenus(bool fileOpen) { applyMenuState(MenuRules::ConfigureFileMenus(fileOpen, gMode.gbFactoryMode)); }

void Main::ConfigureMenus(const SensorData* sensor, bool realTimeRunning)
{
    MenuRules::Inputs inputs;
    if (sensor)
        inputs.sensor = MenuRules::SnapshotOf(*sensor);
    inputs.realTimeRunning = realTimeRunning;
    inputs.currentSessionIndex = services::sensorWindow().CurrentSessionIndex();
    inputs.comPort = comPort_;
    inputs.factoryMode = gMode.gbFactoryMode;
    inputs.repeater = gComm.gbRepeater;
    inputs.lineClosed = services::sensorWindow().LineClosed();
    inputs.downloadWaiting = sensor && services::settingsDialogs().DownloadWaitsAt(inputs.sensor->modbusAddress);
    applyMenuState(MenuRules::ConfigureMenus(inputs));
}

QStringList Main::ItemNames() const
{
    QStringList names;
    for (const MenuRow& row : kMenus)
        names << QString::fromLatin1(row.name);
    return names;
}
