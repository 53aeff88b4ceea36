// The generated menu bar, pop-up and toolbar against the command table: captions, shortcuts,
// menus, gates and labels; and every name the menu rules set exists.

#include "ModelCodes.h"
#include "ShellEnv.h"

#include "ChannelProfiles.h"
#include "Profiles.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "shell/MenuRules.h"

#include <QMenu>
#include <QToolBar>

#include <gtest/gtest.h>

#include <vector>

using shelltest::ShellEnv;

namespace {

// The last three fields have defaults, so most rows stop after the gates. To reach label, runs and
// prompt must be written out as empty strings, as the row for Direct Read Units does.
struct Row {
    const char* menu;
    const char* name;
    const char* caption;
    const char* key;
    const char* gates;  // "G", "I", "L" as passed; "-" for none
    const char* runs = "";    // the item whose command it runs
    const char* prompt = "";  // the password prompt
    const char* label = "";   // a label other than the command's name and "_Click"
};

// The order of the rows is itself checked: each name must come later in Main's item list than the
// one before. A new item therefore goes in at its menu position, with the items of a submenu
// standing where that submenu hangs, as the font sizes do between two Options items. An item
// without a row is not reported. The order of the gate letters does not matter.
const Row kRows[] = {
    {"mnuFile", "mnuFileNew", "&New", "", "GI", "mnuSessionNew"},
    {"mnuFile", "mnuFileOpen", "&Open...", "Ctrl+O", "G"},
    {"mnuFile", "mnuFileClose", "&Close", "Ctrl+X", "G"},
    {"mnuFile", "mnuFileSave", "&Save", "Ctrl+S", "G"},
    {"mnuFile", "mnuFileSaveAs", "Save &As...", "", "G"},
    {"mnuFile", "mnuFileExport", "&Export...", "", "G"},
    {"mnuFile", "mnuFilePrint", "&Print...", "Ctrl+P", "G"},
    {"mnuFile", "mnuFileExit", "E&xit", "", "G"},
    {"mnuView", "mnuViewSensorWin", "&Sensor Window", "", "G"},
    {"mnuView", "mnuViewSessionWin", "Sessio&n Window", "", "GI"},
    {"mnuView", "mnuViewDataWin", "File &Display Window", "F6", "G"},
    {"mnuView", "mnuGraph", "File &Graphing Window", "F7", "G"},
    {"mnuView", "mnuViewScanSensors", "&Rescan Sensors", "F5", "GI"},
    {"mnuView", "mnuViewRescan", "Rescan Se&lected Sensor", "F8", "G"},
    {"mnuView", "mnuViewScan1Address", "Scan Specific &Address Range", "F11", "G"},
    {"mnuView", "frmViewStatistics", "&Modbus Statistics", "", "G"},
    {"mnuOptions", "mnuOptionsUnits", "Display &Units...", "", "G"},
    {"mnuOptions", "mnuOptionsCompany", "&Company Name...", "", "G"},
    {"mnuOptions", "mnuOptionsFolder", "Default Data &Folder...", "", "G"},
    {"mnuOptions", "mnuOptionsSensorFolder", "Default 1-&Wire ID Folder...", "", "G"},
    {"mnuOptions", "mnuConnections", "Co&nnections...", "", "G"},
    {"mnuOptions", "mnuOptionsModbus", "Co&mmunication...", "", "GI"},
    {"mnuOptions", "mnuOptionsBaud", "&Baud Rate...", "", "GI"},
    {"mnuOptions", "mnuConfigAdvPassword", "Change &Password...", "", "GL", "", "Enter current Password."},
    {"mnuOptions", "mnuOptionLogToFile", "&Log Communication Errors to File", "", "-", "mnuDiagnosticLogErrors"},
    {"mnuOptionFont", "mnuViewFontSize(0)", "&8", "", "-"},
    {"mnuOptionFont", "mnuViewFontSize(1)", "&9", "", "-"},
    {"mnuOptionFont", "mnuViewFontSize(2)", "1&0", "", "-"},
    {"mnuOptionFont", "mnuViewFontSize(3)", "1&1", "", "-"},
    {"mnuOptionFont", "mnuViewFontSize(4)", "1&2", "", "-"},
    {"mnuOptionFont", "mnuViewFontSize(5)", "1&4", "", "-"},
    {"mnuOptions", "mnuOptionFactory", "Factor&y Options", "", "-"},
    {"mnuOptions", "mnuOptionsAutoscan", "&Automatically Scan at Startup", "", "-"},
    {"mnuOptions", "mnuOptionsSuppressRadioWakeup", "Short &Initial Radio Wakeup", "", "-"},
    {"mnuSession", "mnuSessionNew", "&New", "", "GI"},
    {"mnuSession", "mnuSessionProfile", "&Examine Profile", "", "GI"},
    {"mnuSession", "mnuSessionUpload", "&Upload...", "", "GI"},
    {"mnuSession", "mnuSessionPause", "&Pause", "", "GI"},
    {"mnuSession", "mnuSessionResume", "&Resume", "", "GI"},
    {"mnuSession", "mnuSessionTerminate", "&Terminate", "", "GI"},
    {"mnuSession", "mnuSessionsErase", "Erase &All Sessions...", "", "GI"},
    {"mnuSessionBatch", "mnuSessionBatchNew", "Batch &New Session...", "", "-"},
    {"mnuSessionBatch", "mnuSessionBatchUpload", "Batch Session &Upload...", "", "-"},
    {"mnuSessionBatch", "mnuSessionBatchErase", "Batch Session &Erase...", "", "-"},
    {"mnuConfig", "mnuConfigClock", "Sensor &Clock...", "", "G"},
    {"mnuConfig", "mnuConfigDescription", "Sensor &Description...", "", "G"},
    {"mnuConfig", "mnuConfigAddress", "Sensor &Address...", "", "G"},
    {"mnuConfig", "mnuConfigContinuous", "Sensor Co&ntinuous Rate...", "", "G"},
    {"mnuConfig", "mnuConfigWarmUp", "&Warm Up Time...", "", "-"},
    {"mnuConfig", "mnuConfigAccumulatorSettings", "Accumulator &Settings...", "", "G"},
    {"mnuConfig", "mnuConfigResetAccumulator", "&Reset Accumulator...", "", "G"},
    {"mnuConfig", "mnuConfigTimeouts", "&Timeouts...", "", "G"},
    {"mnuConfig", "mnuConfigErase", "&Erase All Sessions", "Ctrl+E", "GI", "mnuSessionsErase"},
    {"mnuConfig", "mnuConfigFieldCal", "&Field Calibration...", "Ctrl+F", "G"},
    {"mnuConfigAdvanced", "mnuConfigAdvFirmware", "&Download Firmware...", "", "GIL"},
    {"mnuConfigAdvanced", "mnuConfigAdvCal", "Advanced &Calibration...", "Ctrl+A", "GL"},
    {"mnuConfigAdvanced", "mnuConfigMonitorSettings", "&Monitor Settings...", "F12", "GL", "", "Enter current Password."},
    {"mnuConfigAdvanced", "mnuConfigureFilteringLevel", "&Filtering Level...", "", "G"},
    {"mnuConfigAdvanced", "mnuConfigureBaud", "Sensor &Baud Rate...", "", "G"},
    {"mnuConfigAdvanced", "mnuConfigAdvDirectReadUnits", "Direct Read &Units...", "", "G", "", "",
     "mnuConfigAdvDirectReadUnits"},
    {"mnuConfigAdvanced", "mnuConfigAdvSDI12Setup", "&SDI-12 Setup...", "", "-"},
    {"mnuConfigAdvanced", "mnuConfigureOneWireTable", "1-&Wire Table...", "", "G"},
    {"mnuConfigAdvanced", "mnuConfigureRadio", "&Radio...", "", "G"},
    {"mnuConfigFactory", "mnuConfigFactorySerial", "&Serial Number...", "", "G"},
    {"mnuConfigFactory", "mnuConfigFactoryRange", "Sensor &Range...", "Ctrl+R", "G"},
    {"mnuUtil", "mnuUtilityBaro", "&Barometric Compensation Utility...", "", "G"},
    {"mnuUtil", "mnuDebugFind", "&Find sensors...", "", "G"},
    {"mnuUtilitiesAdvanced", "mnuUtilitiesInitialize", "&Initialize Sensor...", "", "GIL"},
    {"mnuUtilitiesAdvanced", "mnuUtilMapper", "&Radio Sensor Mapper...", "", "-"},
    {"mnuUtilitiesAdvanced", "mnuPowerSched", "&Switch Scheduling...", "", "-"},
    {"mnuUtilitiesAdvanced", "mnuManualSwitching", "Enable &Manual Switching", "", "-"},
    {"mnuUtilitiesAdvanced", "mnu1WireQuery", "Enable 1-&Wire Query", "", "-"},
    {"mnuUtilitiesAdvanced", "mnuUtilAddressRecovery", "&Address Recovery Utility...", "", "GIL"},
    {"mnuUtil", "mnuUtiltyTestCom", "Test &Communications...", "", "G"},
    {"mnuMainDiagnostic", "mnuDiagnosticDebugMath", "Debug Channel &Math", "F9", "G"},
    {"mnuMainDiagnostic", "mnuDiagnosticDump", "D&ump", "Shift+F9", "G"},
    {"mnuMainDiagnostic", "mnuDiagnosticTestComm", "&Test Communication...", "", "G", "mnuUtiltyTestCom"},
    {"mnuMainDiagnostic", "mnuDiagnosticStatistics", "Modbus &Statistics", "", "G"},
    {"mnuMainDiagnostic", "mnuDiagnosticLogWindow", "&Log Communications to Window", "", "-"},
    {"mnuMainDiagnostic", "mnuDiagnosticLogErrors", "Log Communication &Errors to File", "", "-"},
    {"mnuWindow", "mnuWindowCascade", "&Cascade", "", "-"},
    {"mnuWindow", "mnuWindowTileHoriz", "Tile &Horizontal", "", "-"},
    {"mnuWindow", "mnuWindowTileVert", "Tile &Vertical", "", "-"},
    {"mnuHelp", "mnuHelpManual", "&Manual", "F1", "-"},
    {"mnuHelp", "mnuVQK", "&VQK on the web", "", "-"},
    {"mnuHelp", "mnuHiddenCommands", "&Hidden Commands", "Ctrl+F1", "-"},
    {"mnuHelp", "mnuHelpAbout", "&About...", "", "-"},
    {"mnuSensorPopup", "mnuSPopRescan", "&Rescan this sensor", "", "G", "mnuViewRescan"},
    {"mnuSensorPopup", "mnuSPopMapper", "R&adio Sensor Mapper", "", "-", "mnuUtilMapper"},
    {"mnuSensorPopup", "mnuSPopErase", "&Erase All Sessions...", "", "I"},
    {"mnuSensorPopup", "mnuSPopNewSession", "&New Session", "", "GI", "mnuSessionNew"},
    {"mnuSensorPopup", "mnuMonitor", "&Monitor", "", "-"},
    {"mnuSensorPopup", "mnuSPopUploadSession", "&Upload Session...", "", "GI", "mnuSessionUpload"},
    {"mnuSensorPopup", "mnuSPopExamineSession", "E&xamine Profile", "", "GI", "mnuSessionProfile"},
    {"mnuSensorPopup", "mnuSPopSessionPause", "&Pause", "", "GI", "mnuSessionPause"},
    {"mnuSensorPopup", "mnuSPopSessionResume", "Re&sume", "", "GI", "mnuSessionResume"},
    {"mnuSensorPopup", "mnuSPopSessionTerminate", "&Terminate", "", "GI", "mnuSessionTerminate"},
};

// Describes a menu, not a command: an entry listed here must have a caption and must not have a
// command record.
struct MenuCaption {
    const char* parent;  // "" for the menu bar
    const char* name;
    const char* caption;
};

// The sensor pop-up is left out, since it does not belong to the menu bar; the test checks its
// title and visibility on their own.
const MenuCaption kMenuCaptions[] = {
    {"", "mnuFile", "&File"},
    {"", "mnuView", "&View"},
    {"", "mnuOptions", "&Options"},
    {"", "mnuSession", "&Session"},
    {"", "mnuConfig", "&Configure"},
    {"", "mnuUtil", "&Utilities"},
    {"", "mnuMainDiagnostic", "&Diagnostic"},
    {"", "mnuWindow", "&Window"},
    {"", "mnuHelp", "&Help"},
    {"mnuOptions", "mnuOptionFont", "Font&Size"},
    {"mnuSession", "mnuSessionBatch", "&Batch Operations"},
    {"mnuConfig", "mnuConfigAdvanced", "Ad&vanced"},
    {"mnuConfig", "mnuConfigFactory", "Factory Set&up"},
    {"mnuUtil", "mnuUtilitiesAdvanced", "&Advanced Utilities"},
};

}  // namespace

// Compares both tables with a freshly built Main: first what the user sees of each item, then the
// command record behind it, then the menus and the pop-up.
TEST(MenuTable, ItemsCaptionsShortcutsAndGates)
{
    // Declared before Main so that the environment is in place when the window is built and, since
    // locals are destroyed in reverse order, is still there when the window goes.
    ShellEnv env;
    Main main;

    // Starts below the first valid index, so a first row at position 0 passes. A name missing from
    // the list gives -1 from indexOf, which is never greater than the last index, so it fails the
    // order check as well.
    int lastIndex = -1;
    const QStringList order = main.ItemNames();
    for (const Row& row : kRows) {
        const QString name = QLatin1String(row.name);
        SCOPED_TRACE(row.name);
        QAction* action = main.item(name);
        // The action is dereferenced right after this, so a missing item ends the whole test here
        // and the later rows are not looked at.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(row.key)));
        QMenu* parent = main.menu(QLatin1String(row.menu));
        ASSERT_NE(parent, nullptr);
        // The row must name the innermost menu. The first font size is looked for in mnuOptionFont
        // and would not be found among the direct actions of mnuOptions.
        EXPECT_TRUE(parent->actions().contains(action));
        // Rows stand in menu order.
        EXPECT_GT(order.indexOf(name), lastIndex);
        lastIndex = int(order.indexOf(name));

        const auto info = main.Command(name);
        ASSERT_TRUE(info.has_value());
        const QString gates = QLatin1String(row.gates);
        // Each letter is searched for on its own, so "GIL" expects all three gates and "-" expects
        // none of them.
        EXPECT_EQ(info->guard, gates.contains(QLatin1Char('G')));
        EXPECT_EQ(info->idleWait, gates.contains(QLatin1Char('I')));
        EXPECT_EQ(info->passwordLock, gates.contains(QLatin1Char('L')));
        EXPECT_EQ(info->runs, QLatin1String(row.runs));
        EXPECT_EQ(info->prompt, QLatin1String(row.prompt));
        QString label;
        if (info->guard)
            label = *row.label ? QLatin1String(row.label)
                               : (*row.runs ? QLatin1String(row.runs) : name) + QStringLiteral("_Click");
        EXPECT_EQ(info->label, label);
    }

    for (const MenuCaption& m : kMenuCaptions) {
        SCOPED_TRACE(m.name);
        QMenu* menu = main.menu(QLatin1String(m.name));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), QString::fromUtf8(m.caption));
        if (*m.parent) {
            // A submenu appears in its parent as the action that opens it, so that action is what
            // the parent must contain.
            EXPECT_TRUE(main.menu(QLatin1String(m.parent))->actions().contains(menu->menuAction()));
        }
        EXPECT_FALSE(main.Command(QLatin1String(m.name)).has_value());
    }
    // The pop-up stays out of the menu bar; its separator stands between Monitor and Upload.
    EXPECT_FALSE(main.item(QStringLiteral("mnuSensorPopup"))->isVisible());
    EXPECT_EQ(main.menu(QStringLiteral("mnuSensorPopup"))->title(), QStringLiteral("SensorPopup"));
    const QList<QAction*> popup = main.menu(QStringLiteral("mnuSensorPopup"))->actions();
    // The separator is found by name and its neighbours by position. An item inserted on either
    // side of it therefore fails here, even if the order of the rows above still holds.
    const qsizetype gap = popup.indexOf(main.item(QStringLiteral("mnuSPopGap1")));
    EXPECT_TRUE(popup.at(gap)->isSeparator());
    EXPECT_EQ(popup.at(gap - 1), main.item(QStringLiteral("mnuMonitor")));
    EXPECT_EQ(popup.at(gap + 1), main.item(QStringLiteral("mnuSPopUploadSession")));
}

// Checks the toolbar by position, so the table must stand in the order of the buttons, separators
// included.
TEST(MenuTable, ToolbarButtonsInOrderWithTheirCommands)
{
    ShellEnv env;
    Main main;
    // An empty key marks a separator, and a row's index is its place on the toolbar. The SensorWin
    // button runs the rescan command, not the View menu item that shares its tool tip's wording.
    const struct {
        const char* key;
        const char* toolTip;
        const char* runs;
    } buttons[] = {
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
    const QList<QAction*> actions = main.tbMain()->actions();
    // Guards the indexing below. The toolbar may hold more actions after these thirteen; they are
    // not checked. A row added to the table needs this number and the loop bound raised together.
    ASSERT_GE(actions.size(), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        if (!*buttons[i].key) {
            EXPECT_TRUE(actions.at(i)->isSeparator());
            continue;
        }
        EXPECT_EQ(actions.at(i)->objectName(), QLatin1String(buttons[i].key));
        // Qt falls back to an action's text when no tool tip is set. The empty tips of Save and
        // Print therefore also require that these actions have no text of their own.
        EXPECT_EQ(actions.at(i)->toolTip(), QLatin1String(buttons[i].toolTip));
        EXPECT_EQ(main.ButtonCommand(QLatin1String(buttons[i].key)), QLatin1String(buttons[i].runs));
        EXPECT_FALSE(actions.at(i)->icon().isNull());
    }
    // An unknown key gives an empty command name, so the caller has to handle that instead of
    // expecting a failure.
    EXPECT_EQ(main.ButtonCommand(QStringLiteral("Nothing")), QString());
}

// The rules refer to items and buttons by name only, so a misspelt name would compile. This
// gathers states from many inputs and looks each name up in a real Main. Only the keys matter
// here; whether a state shows or disables an item is tested with the rules themselves.
TEST(MenuTable, EveryItemTheRulesSetExists)
{
    ShellEnv env;
    Main main;
    MenuRules::Inputs inputs;
    MenuRules::Instrument logger;
    logger.sensorCode = 5;
    logger.modbusAddress = 3;
    logger.firmwareVersion = 600;
    logger.channel7Code = 14;
    inputs.sensor = logger;
    inputs.currentSessionIndex = 1;
    // Live readings take a separate path through the rules with its own list of names, so they
    // need a state of their own here.
    MenuRules::Inputs live = inputs;
    live.realTimeRunning = true;
    std::vector<MenuRules::MenuState> states = {MenuRules::ConfigureMenus(inputs), MenuRules::ConfigureMenus(live),
                                                MenuRules::ConfigureFileMenus(true, true),
                                                MenuRules::RadioPanelMenus(true)};
    // Every model, so that each model's own rules are walked.
    for (int code = ModelCode::None; code <= ModelCode::Unknown; ++code) {
        // Each pass changes a fresh copy, so the port, firmware and session selection stay the
        // same and only the model code differs. A model added between the two ends of the range is
        // picked up without a change here.
        MenuRules::Inputs one = inputs;
        one.sensor->sensorCode = code;
        states.push_back(MenuRules::ConfigureMenus(one));
    }
    // The Sensor window's own steps.
    for (const MenuRules::SensorWindowStep step : MenuRules::kSensorWindowSteps)
        states.push_back(MenuRules::SensorWindowMenus(step));
    // EXPECT instead of ASSERT lets one run report every unknown name. Tool tips are looked up
    // among the buttons, because their keys are button keys and not item names.
    for (const MenuRules::MenuState& state : states) {
        for (const QString& name : state.items.keys())
            EXPECT_NE(main.item(name), nullptr) << name.toStdString();
        for (const QString& key : state.buttons.keys())
            EXPECT_NE(main.button(key), nullptr) << key.toStdString();
        for (const QString& key : state.toolTips.keys())
            EXPECT_NE(main.button(key), nullptr) << key.toStdString();
    }
}

// Runs the whole path: a simulated instrument on the bus, its values read by CSensor, the snapshot
// Main makes of them, and the resulting state on the real menu actions. The expected states repeat
// rows of the rules' own table, so a failure here alone points to the reading or the applying.
TEST(MenuTable, ConfigureMenusReadsTheInstrumentAndSetsTheItems)
{
    ShellEnv env;
    auto main = env.start();
    // Has to come before the first QueryInitialize, which reads the simulated instruments through
    // this line.
    platform::setSerial(&env.line);
    // Asks the action for its own flag, so no menu has to be open on the screen. The name is not
    // checked for null and must exist.
    auto visible = [&](const char* name) { return main->item(QLatin1String(name))->isVisible(); };

    // A data logger at firmware 5.18 whose channel 7 is a digital input.
    sim::ProfileOptions options;
    options.firmware = 518;
    env.bus.add(sim::makeInstrument(7, 5, options));
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
    // States what the menu checks rest on. If the simulated profile changed its channel 7, the
    // test would stop here with the cause instead of failing later on a menu item.
    ASSERT_EQ(sensor.ChannelCode(7), 14);
    main->ConfigureMenus(&sensor, false);
    EXPECT_TRUE(main->item(QStringLiteral("mnuConfig"))->isEnabled());
    EXPECT_TRUE(visible("mnuConfigAdvSDI12Setup"));
    // Channel type 14 from firmware 518 on gives Accumulator Settings; Reset Accumulator belongs
    // to type 18 and stays hidden.
    EXPECT_TRUE(visible("mnuConfigAccumulatorSettings"));
    EXPECT_FALSE(visible("mnuConfigResetAccumulator"));
    EXPECT_TRUE(visible("mnuConfigWarmUp"));

    // Firmware 5.15 with a rain gauge on channel 7, but twelve channels: no Reset Accumulator.
    CSensor older;
    options.firmware = 515;
    // The second instrument uses the same address 7, so the first has to leave the bus before it
    // is added. The options are reused with only the firmware changed.
    env.bus.remove(7);
    auto& second = static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(7, 5, options)));
    // Must be done before QueryInitialize, since the sensor object picks up the channel type when
    // it reads the instrument.
    sim::setChannelType(second, 7, 18);
    ASSERT_EQ(older.QueryInitialize(7), stsOK);
    ASSERT_EQ(older.FirmwareVersion(), 515);
    ASSERT_EQ(older.ChannelCode(7), 18);
    // The twelve channels are what hides Reset Accumulator here: at 515 with type 18, the rules'
    // table shows it for eight channels and hides it for twelve.
    ASSERT_EQ(older.ChannelCount(), 12);
    main->ConfigureMenus(&older, false);
    EXPECT_TRUE(visible("mnuConfigAdvSDI12Setup"));
    EXPECT_FALSE(visible("mnuConfigResetAccumulator"));
    EXPECT_FALSE(visible("mnuConfigAccumulatorSettings"));

    // Live readings disable the instrument menus; stopping them brings the rules back.
    main->ConfigureMenus(&older, true);
    EXPECT_FALSE(main->item(QStringLiteral("mnuConfig"))->isEnabled());
    EXPECT_FALSE(main->item(QStringLiteral("mnuSession"))->isEnabled());
    EXPECT_FALSE(main->button(QStringLiteral("SensorWin"))->isEnabled());
    // The same sensor object is passed again without a new query. The menus are worked out afresh
    // from it on each call, so ending the live readings needs no saved earlier state.
    main->ConfigureMenus(&older, false);
    EXPECT_TRUE(main->item(QStringLiteral("mnuConfig"))->isEnabled());
    EXPECT_TRUE(main->button(QStringLiteral("SensorWin"))->isEnabled());

    // No instrument: the Configure menu is disabled again.
    main->ConfigureMenus(nullptr, false);
    // A null sensor is a valid argument and stands for no instrument. It must undo what the
    // previous call enabled, so the items are checked after a sensor was shown and not on a new
    // window.
    EXPECT_FALSE(main->item(QStringLiteral("mnuConfig"))->isEnabled());
    EXPECT_FALSE(visible("mnuConfigFieldCal"));
}
