// The main window's menu bar, its hidden pop-up menu and the toolbar, built from tables: one
// row per menu item with its control name, caption (an ampersand marks the access key) and
// shortcut. The commands connect to the items by name.

#include "shell/Main.h"

#include "shell/ui/Look.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>

namespace {

enum : unsigned {
    Submenu = 1u,    // the row opens a menu of its own; its items name it as parent
    Separator = 2u,  // a separator line (named when other code shows or hides it)
    Checkable = 4u,
    Hidden = 8u,
    Disabled = 16u,
};

struct MenuRow {
    const char* parent;  // "" for the menu bar, "#" for a menu outside it (the pop-up)
    const char* name;
    const char* caption;
    const char* shortcut;
    unsigned flags;
};

// In menu order.
const MenuRow kMenus[] = {
    {"", "mnuFile", "&File", "", Submenu},
    {"mnuFile", "mnuFileNew", "&New", "", 0},
    {"mnuFile", "mnuFileOpen", "&Open...", "Ctrl+O", 0},
    {"mnuFile", "mnuFileClose", "&Close", "Ctrl+X", 0},
    {"mnuFile", "mnuFileSave", "&Save", "Ctrl+S", 0},
    {"mnuFile", "mnuFileSaveAs", "Save &As...", "", 0},
    {"mnuFile", "mnuFileExport", "&Export...", "", 0},
    {"mnuFile", "mnuFilePrint", "&Print...", "Ctrl+P", 0},
    {"mnuFile", "mnuFileExit", "E&xit", "", 0},

    {"", "mnuView", "&View", "", Submenu},
    {"mnuView", "mnuViewSensorWin", "&Sensor Window", "", 0},
    {"mnuView", "mnuViewSessionWin", "Sessio&n Window", "", 0},
    {"mnuView", "mnuViewDataWin", "File &Display Window", "F6", 0},
    {"mnuView", "mnuGraph", "File &Graphing Window", "F7", 0},
    {"mnuView", "mnuViewScanSensors", "&Rescan Sensors", "F5", 0},
    {"mnuView", "mnuViewRescan", "Rescan Se&lected Sensor", "F8", 0},
    {"mnuView", "mnuViewScan1Address", "Scan Specific &Address Range", "F11", 0},
    {"mnuView", "frmViewStatistics", "Modbus Statistics", "", 0},

    {"", "mnuOptions", "&Options", "", Submenu},
    {"mnuOptions", "mnuOptionsUnits", "Display &Units...", "", 0},
    {"mnuOptions", "mnuOptionsCompany", "&Company Name...", "", 0},
    {"mnuOptions", "mnuOptionsFolder", "Default Data &Folder...", "", 0},
    {"mnuOptions", "mnuOptionsSensorFolder", "Default 1-&Wire ID Folder...", "", 0},
    {"mnuOptions", "mnuConnections", "Connections...", "", 0},
    {"mnuOptions", "mnuOptionsModbus", "Co&mmunication...", "", 0},
    {"mnuOptions", "mnuOptionsBaud", "&Baud Rate...", "", 0},
    {"mnuOptions", "mnuConfigAdvPassword", "Change &Password...", "", 0},
    {"mnuOptions", "mnuOptionLogToFile", "Log Communication Errors to File", "", Checkable},
    {"mnuOptions", "mnuOptionFont", "FontSize", "", Submenu},
    {"mnuOptionFont", "mnuViewFontSize(0)", "8", "", Checkable},
    {"mnuOptionFont", "mnuViewFontSize(1)", "9", "", Checkable},
    {"mnuOptionFont", "mnuViewFontSize(2)", "10", "", Checkable},
    {"mnuOptionFont", "mnuViewFontSize(3)", "11", "", Checkable},
    {"mnuOptionFont", "mnuViewFontSize(4)", "12", "", Checkable},
    {"mnuOptionFont", "mnuViewFontSize(5)", "14", "", Checkable},
    {"mnuOptions", "mnuOptionsTestGap", "", "", Separator},
    {"mnuOptions", "mnuOptionFactory", "Factory Options", "", Checkable},
    {"mnuOptions", "mnuOptionsAutoscan", "&Automatically Scan at Startup", "", Checkable},
    {"mnuOptions", "mnuOptionsSuppressRadioWakeup", "Short Initial Radio Wakeup", "", Checkable},

    {"", "mnuSession", "&Session", "", Submenu},
    {"mnuSession", "mnuSessionNew", "&New", "", 0},
    {"mnuSession", "mnuSessionProfile", "&Examine Profile", "", 0},
    {"mnuSession", "mnuSessionUpload", "&Upload...", "", 0},
    {"mnuSession", "mnuSessionPause", "&Pause", "", 0},
    {"mnuSession", "mnuSessionResume", "&Resume", "", 0},
    {"mnuSession", "mnuSessionTerminate", "&Terminate", "", 0},
    {"mnuSession", "mnuSessionsErase", "Erase &All Sessions...", "", 0},
    {"mnuSession", "mnuSessionBatch", "&Batch Operations", "", Submenu},
    {"mnuSessionBatch", "mnuSessionBatchNew", "Batch &New Session...", "", 0},
    {"mnuSessionBatch", "mnuSessionBatchUpload", "Batch Session &Upload...", "", 0},
    {"mnuSessionBatch", "mnuSessionBatchErase", "Batch Session &Erase...", "", 0},

    {"", "mnuConfig", "&Configure", "", Submenu},
    {"mnuConfig", "mnuConfigClock", "Sensor &Clock...", "", 0},
    {"mnuConfig", "mnuConfigDescription", "Sensor &Description...", "", 0},
    {"mnuConfig", "mnuConfigAddress", "Sensor &Address...", "", 0},
    {"mnuConfig", "mnuConfigContinuous", "Sensor Continuous Rate...", "", 0},
    {"mnuConfig", "mnuConfigWarmUp", "Warm Up Time...", "", 0},
    {"mnuConfig", "mnuConfigAccumulatorSettings", "Accumulator &Settings...", "", 0},
    {"mnuConfig", "mnuConfigResetAccumulator", "Reset Accumulator...", "", 0},
    {"mnuConfig", "mnuConfigTimeouts", "&Timeouts...", "", 0},
    {"mnuConfig", "mnuConfigErase", "&Erase All Sessions", "Ctrl+E", 0},
    {"mnuConfig", "mnuConfigFieldCal", "&Field Calibration...", "Ctrl+F", 0},
    {"mnuConfig", "mnuConfigAdvanced", "Ad&vanced", "", Submenu},
    {"mnuConfigAdvanced", "mnuConfigAdvFirmware", "Download Firmware...", "", 0},
    {"mnuConfigAdvanced", "mnuConfigAdvCal", "Advanced Calibration...", "Ctrl+A", 0},
    {"mnuConfigAdvanced", "mnuConfigMonitorSettings", "Monitor Settings...", "F12", 0},
    {"mnuConfigAdvanced", "mnuConfigureFilteringLevel", "Filtering Level...", "", 0},
    {"mnuConfigAdvanced", "mnuConfigureBaud", "Sensor Baud Rate...", "", 0},
    {"mnuConfigAdvanced", "mnuConfigAdvDirectReadUnits", "Direct Read Units...", "", 0},
    {"mnuConfigAdvanced", "mnuConfigAdvSDI12Setup", "SDI-12 Setup...", "", 0},
    {"mnuConfigAdvanced", "mnuConfigureOneWireTable", "1-&Wire Table...", "", 0},
    {"mnuConfigAdvanced", "mnuConfigureRadio", "Radio...", "", 0},
    {"mnuConfig", "mnuConfigFactory", "Factory Setup", "", Submenu},
    {"mnuConfigFactory", "mnuConfigFactorySerial", "Serial Number...", "", 0},
    {"mnuConfigFactory", "mnuConfigFactoryRange", "Sensor Range...", "Ctrl+R", 0},

    {"", "mnuUtil", "&Utilities", "", Submenu},
    {"mnuUtil", "mnuUtilityBaro", "&Barometric Compensation Utility...", "", 0},
    {"mnuUtil", "mnuDebugFind", "&Find sensors...", "", 0},
    {"mnuUtil", "mnuUtilitiesAdvanced", "&Advanced Utilities", "", Submenu},
    {"mnuUtilitiesAdvanced", "mnuUtilitiesInitialize", "&Initialize Sensor...", "", 0},
    {"mnuUtilitiesAdvanced", "mnuUtilMapper", "&Radio Sensor Mapper...", "", 0},
    {"mnuUtilitiesAdvanced", "mnuPowerSched", "&Switch Scheduling...", "", 0},
    {"mnuUtilitiesAdvanced", "mnuManualSwitching", "Enable &Manual Switching", "", Checkable},
    {"mnuUtilitiesAdvanced", "mnu1WireQuery", "Enable 1-&Wire Query", "", Checkable},
    {"mnuUtil", "mnuUtiltyTestCom", "Test &Communications...", "", 0},
    {"mnuUtil", "mnuUtilitiesRadioChannel", "&Radio Channel...", "", Hidden | Disabled},
    {"mnuUtil", "mnuUtilityDefaultAddress", "Default &Address...", "", Hidden},

    {"", "mnuMainDiagnostic", "Diagnostic", "", Submenu},
    {"mnuMainDiagnostic", "mnuDiagnosticDebugMath", "Debug Channel Math", "F9", 0},
    {"mnuMainDiagnostic", "mnuDiagnosticDump", "Dump", "Shift+F9", 0},
    {"mnuMainDiagnostic", "mnuDiagnosticTestComm", "Test Communication...", "", 0},
    {"mnuMainDiagnostic", "mnuDiagnosticStatistics", "Modbus Statistics", "", 0},
    {"mnuMainDiagnostic", "mnuDiagnosticLogWindow", "Log Communications to Window", "", Checkable},
    {"mnuMainDiagnostic", "mnuDiagnosticLogErrors", "Log Communication Errors to File", "", Checkable},

    {"", "mnuWindow", "&Window", "", Submenu},
    {"mnuWindow", "mnuWindowCascade", "&Cascade", "", 0},
    {"mnuWindow", "mnuWindowTileHoriz", "Tile &Horizontal", "", 0},
    {"mnuWindow", "mnuWindowTileVert", "Tile &Vertical", "", 0},

    {"", "mnuHelp", "&Help", "", Submenu},
    {"mnuHelp", "mnuHelpManual", "&Manual", "F1", 0},
    {"mnuHelp", "mnuVQK", "VQK on the web", "", 0},
    {"mnuHelp", "mnuHiddenCommands", "Hidden Commands", "Ctrl+F1", 0},
    {"mnuHelp", "mnuHelpAbout", "&About...", "", 0},

    // The Sensor window's right-click menu, never shown in the menu bar.
    {"#", "mnuSensorPopup", "SensorPopup", "", Submenu},
    {"mnuSensorPopup", "mnuSPopRescan", "Rescan this sensor", "", 0},
    {"mnuSensorPopup", "mnuSPopMapper", "Radio Sensor Mapper", "", 0},
    {"mnuSensorPopup", "mnuSPopErase", "Erase All Sessions...", "", 0},
    {"mnuSensorPopup", "mnuSPopNewSession", "New Session", "", 0},
    {"mnuSensorPopup", "mnuMonitor", "Monitor", "", 0},
    {"mnuSensorPopup", "mnuSPopGap1", "", "", Separator},
    {"mnuSensorPopup", "mnuSPopUploadSession", "Upload Session...", "", 0},
    {"mnuSensorPopup", "mnuSPopExamineSession", "Examine Profile", "", 0},
    {"mnuSensorPopup", "mnuSPopSessionPause", "Pause", "", 0},
    {"mnuSensorPopup", "mnuSPopSessionResume", "Resume", "", 0},
    {"mnuSensorPopup", "mnuSPopSessionTerminate", "Terminate", "", 0},
};

struct ButtonRow {
    const char* key;  // empty for a separator
    const char* toolTip;
};

// In toolbar order; each button shows the image of its key.
const ButtonRow kButtons[] = {
    {"New", "Start a New Session"},
    {"Open", "File Open"},
    {"Save", ""},
    {"Print", ""},
    {"", ""},
    {"SensorWin", "Sensor Window"},
    {"SessionWin", "Session Configuration Window"},
    {"Upload", "Upload Session"},
    {"", ""},
    {"DataWin", "File Display Window"},
    {"GraphWin", "File Graphing Window"},
    {"Export", "Export to CSV or Excel File"},
    {"", ""},
};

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

}  // namespace

void Main::buildMenus()
{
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
                action = parentMenu->addAction(QString::fromUtf8(row.caption));
                if (*row.shortcut)
                    action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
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
        QAction* button = tbMain_->addAction(look::ToolbarIcon(key), key);
        button->setObjectName(key);
        button->setToolTip(QString::fromUtf8(row.toolTip));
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

QMenu* Main::menu(const QString& name) const { return menus_.value(name); }

QAction* Main::button(const QString& key) const
{
    for (QAction* a : tbMain_->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}
