// The main window's commands: each reaches its window or dialog under its busy-guard label, the
// guard refuses a second guarded command with a beep while the unguarded ones still run, and the
// option, help, factory, display-unit and firmware commands.

#include "TestPaths.h"
#include "ShellServices.h"

#include "Profiles.h"
#include "link/Globals.h"
#include "link/UtilsGuard.h"
#include "link/frmLog.h"
#include "platform/AppSettings.h"
#include "shell/CommandTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using shelltest::CommandEnv;

namespace {

// An instrument of Model at Address on the simulated bus, read in full.
std::unique_ptr<CSensor> instrument(CommandEnv& env, int address, int model, int firmware = -1)
{
    sim::ProfileOptions options;
    options.firmware = firmware;
    env.bus.add(sim::makeInstrument(address, model, options));
    auto sensor = std::make_unique<CSensor>();
    // The instrument has to be on the bus before it is queried. This is an EXPECT because a gtest
    // ASSERT returns without a value and does not compile in a function that returns one. After a
    // failed query the caller still gets the sensor object.
    EXPECT_EQ(sensor->QueryInitialize(address), stsOK);
    return sensor;
}

// Runs a menu item's command ("item") or a toolbar button's ("button:Key").
void run(Main& main, const QString& what)
{
    // The prefix "button:" is seven characters long, so mid(7) turns "button:New" into the toolbar
    // key "New".
    if (what.startsWith(QLatin1String("button:")))
        main.tbMain_ButtonClick(what.mid(7));
    else
        main.RunCommand(what);
}

// Answers the next modal dialog with Reject, noting whether the busy guard was held meanwhile.
void rejectNextDialog(QString* seenTitle, QString* seenGuard)
{
    // A modal dialog blocks the command that opens it, so this must be called before the command.
    // The zero timer waits in the queue until the dialog's own event loop runs it. The two strings
    // are written through pointers and must still exist at that moment.
    QTimer::singleShot(0, [seenTitle, seenGuard] {
        // The cast gives null both when no modal widget is active and when it is not a QDialog.
        // The ASSERT then leaves only this lambda, not the test that queued it.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // What is stored is the object name, such as "frmUnits", and not the caption the user
        // sees.
        if (seenTitle)
            *seenTitle = dialog->objectName();
        // The label is read only while the busy flag is set, so an empty string means that the
        // dialog was shown without the guard.
        if (seenGuard)
            *seenGuard = gBusy.gbCommandBusy ? gBusy.gsBusyCommand : QString();
        // Rejecting ends the dialog's event loop; without it the command under test would never
        // return.
        dialog->reject();
    });
}

}  // namespace

// Runs one table row after another against the same main window. A row names the command, the
// exact calls expected in order, the guard label those calls must see, and whether the password
// lock must have been passed.
TEST(Commands, EachReachesItsWindowUnderItsLabel)
{
    CommandEnv env;
    auto main = env.startMain();  // test mode: the password lock passes at once
    auto sensor = instrument(env, 7, 6);
    env.sensorWin.loaded = true;
    // Only the pointer is handed over. The unique_ptr above keeps ownership and has to outlive the
    // commands that work on the instrument.
    env.sensorWin.sensor = sensor.get();
    // Index and name return in the expected calls: examining ends in "mnuSessionProfile 2", and
    // uploading in "Upload @7 2 Run 2", which is the instrument, the index and the name.
    env.sensorWin.sessionIndex = 2;
    env.sensorWin.sessionName = QStringLiteral("Run 2");

    // Two calls are expected for a new session: the Session window is displayed first, and then
    // its own mnuFileNew runs. A swapped order fails the comparison.
    const QStringList sessionNew = {QStringLiteral("Session::Display @7"), QStringLiteral("Session::mnuFileNew @7")};
    const QStringList examine = {QStringLiteral("Session::Display @7"), QStringLiteral("Session::mnuSessionProfile 2")};
    const QStringList upload = {QStringLiteral("Sessions::Upload @7 2 Run 2")};
    const QStringList rescan = {QStringLiteral("Sensor::SetFocus"), QStringLiteral("Sensor::Rescan 7 7")};
    const QStringList testComm = {QStringLiteral("Connection::TestComm 7")};
    const struct {
        const char* what;
        QStringList calls;
        // The label cannot be derived from the item name. Menu, toolbar and popup entries for one
        // command share a label, and mnuConfigAdvDirectReadUnits has no "_Click" ending. An empty
        // label means that the call must be made with no guard held.
        const char* guard;
        // Rows that leave this out get false, and for them the lock state is not checked at all,
        // so false does not claim that the lock stayed closed.
        bool locked = false;
    } cases[] = {
        {"mnuFileNew", sessionNew, "mnuSessionNew_Click"},
        {"button:New", sessionNew, "mnuSessionNew_Click"},
        {"mnuSessionNew", sessionNew, "mnuSessionNew_Click"},
        {"mnuSPopNewSession", sessionNew, "mnuSessionNew_Click"},
        {"mnuSessionProfile", examine, "mnuSessionProfile_Click"},
        {"mnuSPopExamineSession", examine, "mnuSessionProfile_Click"},
        {"mnuSessionUpload", upload, "mnuSessionUpload_Click"},
        {"button:Upload", upload, "mnuSessionUpload_Click"},
        {"mnuSPopUploadSession", upload, "mnuSessionUpload_Click"},
        {"mnuSessionBatchNew", {"Sessions::BatchStart"}, ""},
        {"mnuSessionBatchUpload", {"Sessions::BatchUpload @7"}, ""},
        {"mnuSessionBatchErase", {"Sessions::BatchErase @7"}, ""},
        {"mnuViewSessionWin", {"Session::Display @7"}, "mnuViewSessionWin_Click"},
        {"button:SessionWin", {"Session::Display @7"}, "mnuViewSessionWin_Click"},
        {"mnuViewScanSensors", {"Sensor::Display 0 999"}, "mnuViewScanSensors_Click"},
        {"button:SensorWin", {"Sensor::Display 0 999"}, "mnuViewScanSensors_Click"},
        {"mnuViewSensorWin", {"Sensor::SetFocus"}, "mnuViewSensorWin_Click"},
        {"mnuViewRescan", rescan, "mnuViewRescan_Click"},
        {"mnuSPopRescan", rescan, "mnuViewRescan_Click"},
        {"mnuViewScan1Address", {"Connection::ScanSelect 7"}, "mnuViewScan1Address_Click"},
        {"mnuGraph", {"Graph::Display [] []"}, "mnuGraph_Click"},
        {"button:GraphWin", {"Graph::Display [] []"}, "mnuGraph_Click"},
        {"mnuConnections", {"Connection::Connections"}, "mnuConnections_Click"},
        {"mnuOptionsModbus", {"Connection::ModbusConfig"}, "mnuOptionsModbus_Click"},
        {"mnuOptionsBaud", {"Connection::BaudRate"}, "mnuOptionsBaud_Click"},
        {"mnuConfigClock", {"Settings::SensorClock @7"}, "mnuConfigClock_Click"},
        // The instrument is read back only after a name went out (the dialog here writes nothing).
        {"mnuConfigDescription", {"Settings::Description @7"}, "mnuConfigDescription_Click"},
        {"mnuConfigAddress", {"Connection::Address @7"}, "mnuConfigAddress_Click"},
        {"mnuConfigContinuous", {"Settings::Continuous @7"}, "mnuConfigContinuous_Click"},
        {"mnuConfigWarmUp", {"Settings::WarmUp @7"}, ""},
        {"mnuConfigAccumulatorSettings", {"Settings::AccumulatorSettings @7"}, "mnuConfigAccumulatorSettings_Click"},
        {"mnuConfigResetAccumulator", {"Settings::ResetAccumulator @7"}, "mnuConfigResetAccumulator_Click"},
        {"mnuConfigTimeouts", {"Radio::KOROTimeouts @7"}, "mnuConfigTimeouts_Click"},
        {"mnuConfigFieldCal", {"Calibration::FieldCal @7"}, "mnuConfigFieldCal_Click"},
        {"mnuConfigAdvCal", {"Calibration::FactoryCal @7"}, "mnuConfigAdvCal_Click", true},
        {"mnuConfigMonitorSettings", {"Settings::MonitorSettings @7"}, "mnuConfigMonitorSettings_Click", true},
        {"mnuConfigureFilteringLevel", {"Settings::FilteringLevel @7"}, "mnuConfigureFilteringLevel_Click"},
        {"mnuConfigureBaud", {"Settings::SensorBaud @7"}, "mnuConfigureBaud_Click"},
        {"mnuConfigAdvDirectReadUnits", {"Settings::DirectUnits @7"}, "mnuConfigAdvDirectReadUnits"},
        {"mnuConfigAdvSDI12Setup", {"Settings::SDIDescriptors @7"}, ""},
        {"mnuConfigureOneWireTable", {"Settings::OneWireTable"}, "mnuConfigureOneWireTable_Click"},
        {"mnuConfigureRadio", {"Radio::RFConfig @7"}, "mnuConfigureRadio_Click"},
        {"mnuConfigFactorySerial", {"Settings::SerialNumber @7"}, "mnuConfigFactorySerial_Click"},
        {"mnuConfigFactoryRange", {"Settings::Range @7"}, "mnuConfigFactoryRange_Click"},
        {"mnuUtilityBaro", {"Baro::Display"}, "mnuUtilityBaro_Click"},
        {"mnuDebugFind", {"Connection::FindSensors"}, "mnuDebugFind_Click"},
        {"mnuUtilitiesInitialize", {"Initialisation::Display @7"}, "mnuUtilitiesInitialize_Click", true},
        {"mnuUtilMapper", {"Radio::RadioMap"}, ""},
        {"mnuSPopMapper", {"Radio::RadioMap"}, ""},
        {"mnuPowerSched", {"Radio::PowerSched"}, ""},
        {"mnuUtiltyTestCom", testComm, "mnuUtiltyTestCom_Click"},
        {"mnuDiagnosticTestComm", testComm, "mnuUtiltyTestCom_Click"},
        {"mnuMonitor", {"Connection::Monitor @7"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls and beeps pile up in the shared environment, so both are reset to let a row see
        // its own effects only.
        env.calls.clear();
        env.desktop.beeps = 0;
        run(*main, QLatin1String(c.what));
        EXPECT_EQ(env.calls.names(), c.calls);
        // The label is compared as it was recorded at the time of the call. Once the command has
        // returned the guard is free again and could no longer be checked here.
        for (const auto& call : env.calls.calls) {
            EXPECT_EQ(call.guard, QLatin1String(c.guard)) << call.what.toStdString();
            if (c.locked) {
                EXPECT_TRUE(call.unlocked);
            }
        }
        // A guard left held would also make the guarded commands of the following rows be refused.
        EXPECT_FALSE(gBusy.gbCommandBusy);
        EXPECT_EQ(env.desktop.beeps, 0);
    }
}

// No instrument is put on the bus or given to the Sensor window. An empty list means that the
// command ends before it reaches a window or dialog; where a call is still made, "@0" or a plain 0
// takes the place of the address.
TEST(Commands, WithoutAnInstrumentTheyEndWithoutEffect)
{
    CommandEnv env;
    auto main = env.startMain();
    const struct {
        const char* what;
        QStringList calls;
    } cases[] = {
        {"mnuConfigClock", {}},
        {"mnuConfigDescription", {}},
        {"mnuConfigAdvCal", {}},
        {"mnuViewRescan", {}},
        {"mnuSessionUpload", {}},
        {"mnuMonitor", {"Connection::Monitor @0"}},
        {"mnuViewScan1Address", {"Connection::ScanSelect 0"}},
        {"mnuUtiltyTestCom", {"Connection::TestComm 0"}},
        // The Session window works without an instrument.
        {"mnuSessionNew", {"Session::Display @0", "Session::mnuFileNew @0"}},
        // The Sensor window is not loaded: Sensor Window is Rescan Sensors.
        {"mnuViewSensorWin", {"Sensor::Display 0 999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.calls.clear();
        // Set again for each row, because the mnuViewSensorWin row depends on it: with the window
        // loaded that command expects SetFocus, as in the test above, and not Display.
        env.sensorWin.loaded = false;
        main->RunCommand(QLatin1String(c.what));
        EXPECT_EQ(env.calls.names(), c.calls);
        // Commands that give up early have to release the guard as well, not only those that run
        // to their end.
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }
}

TEST(Commands, AGuardedCommandIsRefusedWithABeepWhileUnguardedOnesRun)
{
    CommandEnv env;
    auto main = env.startMain();
    auto sensor = instrument(env, 7, 6);
    env.sensorWin.loaded = true;
    env.sensorWin.sensor = sensor.get();
    // Gives the font size command a child window to reach, so that its effect shows up among the
    // recorded calls.
    env.addChild(*main, QStringLiteral("Session"), {QStringLiteral("SetFontSize")});
    env.calls.clear();

    // BeginCommand returns false when the guard was free and has now been taken. The test plays
    // the part of a running command by holding the guard itself until EndCommand.
    ASSERT_FALSE(Utils::BeginCommand(QStringLiteral("mnuConfigFieldCal_Click")));
    for (const char* guarded : {"mnuViewScanSensors", "mnuConfigClock", "mnuFileNew", "mnuFileOpen", "mnuViewSensorWin",
                                "mnuOptionsUnits", "mnuConfigAdvFirmware", "mnuSPopNewSession"})
        main->RunCommand(QLatin1String(guarded));
    main->tbMain_ButtonClick(QStringLiteral("SensorWin"));
    // Eight menu commands and one toolbar button were tried, and one beep for each refusal makes
    // nine.
    EXPECT_EQ(env.desktop.beeps, 9);
    EXPECT_TRUE(env.calls.names().isEmpty()) << env.calls.names().join(QLatin1Char(',')).toStdString();
    // File Display openings are recorded in this list and not among the calls, so they need a
    // check of their own.
    EXPECT_TRUE(env.data.displayed.isEmpty());

    // The font size, the batch commands, Warm Up Time, SDI-12 Setup and the mapper run.
    main->item(QStringLiteral("mnuViewFontSize(4)"))->trigger();
    // Together with the font size item triggered before, these make the five calls expected below,
    // in that order. Font size item 4 arrives at the Session window as size 12.
    for (const char* free : {"mnuSessionBatchNew", "mnuConfigWarmUp", "mnuConfigAdvSDI12Setup", "mnuSPopMapper"})
        main->RunCommand(QLatin1String(free));
    EXPECT_EQ(env.calls.names(),
              (QStringList{"Session::SetFontSize 12", "Sessions::BatchStart", "Settings::WarmUp @7",
                           "Settings::SDIDescriptors @7", "Radio::RadioMap"}));
    // The count is still the nine from the refusals, so none of the five unguarded commands
    // beeped.
    EXPECT_EQ(env.desktop.beeps, 9);
    // The guard still belongs to the command that holds it.
    EXPECT_TRUE(gBusy.gbCommandBusy);
    // An unguarded command must neither overwrite the label nor release a guard it does not own.
    // Otherwise a second guarded command could start while the first is still running.
    EXPECT_EQ(gBusy.gsBusyCommand, QStringLiteral("mnuConfigFieldCal_Click"));
    Utils::EndCommand();

    env.calls.clear();
    // This command was refused above. That it runs now shows that the guard was the reason and
    // that a refusal leaves nothing behind.
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Sensor::Display 0 999")});
}

TEST(Commands, ShortcutsOfHiddenOrDisabledMenusDoNothing)
{
    CommandEnv env;
    auto main = env.startMain(QStringLiteral("/data/notes.txt"));  // neither test nor factory mode
    auto sensor = instrument(env, 7, 6);
    env.sensorWin.loaded = true;
    env.sensorWin.sensor = sensor.get();
    main->activateWindow();
    main->setFocus();
    // Qt delivers shortcuts to the active window only. Without this wait the checks that a key
    // does nothing could pass simply because no key arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

    // F5 works; F9 lies in the hidden Diagnostic menu; Ctrl+F lies in the Configure menu, which
    // has no instrument to work on.
    env.calls.clear();
    QTest::keyClick(main.get(), Qt::Key_F5);
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Sensor::Display 0 999")});
    env.calls.clear();
    QTest::keyClick(main.get(), Qt::Key_F9);
    QTest::keyClick(main.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(env.calls.names().isEmpty());
    // Silence matters here: the keys are stopped by the state of their menus, before the busy
    // guard could refuse them with a beep.
    EXPECT_EQ(env.desktop.beeps, 0);

    // The Sensor window has had the instrument since the start, yet Ctrl+F did nothing. It is this
    // call that enables the Configure menu, and the same key then reaches field calibration.
    main->ConfigureMenus(sensor.get(), false);
    EXPECT_TRUE(main->item(QStringLiteral("mnuConfig"))->isEnabled());
    QTest::keyClick(main.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Calibration::FieldCal @7")});
}

// The two error logging items stand for one flag. Whichever is triggered, the flag, both check
// marks and the stored setting have to change together, so one item switches it on and the other
// switches it off.
TEST(Commands, OptionTogglesKeepTheirMarksAndSettings)
{
    CommandEnv env;
    auto main = env.startMain();
    QAction* optionsItem = main->item(QStringLiteral("mnuOptionLogToFile"));
    QAction* diagnosticItem = main->item(QStringLiteral("mnuDiagnosticLogErrors"));
    ASSERT_FALSE(diagnosticItem->isChecked());

    optionsItem->trigger();
    EXPECT_TRUE(gLogging.gbLogErrors);
    EXPECT_TRUE(optionsItem->isChecked());
    EXPECT_TRUE(diagnosticItem->isChecked());
    EXPECT_EQ(env.setting(QStringLiteral("Options"), QStringLiteral("LogErrors")), QStringLiteral("True"));
    diagnosticItem->trigger();
    EXPECT_FALSE(gLogging.gbLogErrors);
    EXPECT_FALSE(optionsItem->isChecked());
    EXPECT_FALSE(diagnosticItem->isChecked());
    EXPECT_EQ(env.setting(QStringLiteral("Options"), QStringLiteral("LogErrors")), QStringLiteral("False"));

    const struct {
        const char* item;
        const char* key;
    } stored[] = {{"mnuOptionsAutoscan", "Autoscan"}, {"mnuOptionsSuppressRadioWakeup", "SuppressRadioWakeup"}};
    for (const auto& s : stored) {
        SCOPED_TRACE(s.item);
        QAction* item = main->item(QLatin1String(s.item));
        // The starting mark is read and not assumed, so the loop holds for either default. An item
        // that starts checked must store "False" after the first trigger, and one that starts
        // clear must store "True".
        const bool before = item->isChecked();
        item->trigger();
        EXPECT_EQ(item->isChecked(), !before);
        EXPECT_EQ(env.setting(QStringLiteral("Options"), QLatin1String(s.key)), before ? QStringLiteral("False") : QStringLiteral("True"));
        // The second trigger shows that the toggle works in both directions and puts the option
        // back as it was found.
        item->trigger();
        EXPECT_EQ(item->isChecked(), before);
    }

    // Log Communications to Window shows the log window; clearing it leaves the window open.
    QAction* logWindow = main->item(QStringLiteral("mnuDiagnosticLogWindow"));
    logWindow->trigger();
    EXPECT_TRUE(gLogging.gbLogToWindow);
    EXPECT_TRUE(logWindow->isChecked());
    EXPECT_TRUE(frmLog::Loaded());
    logWindow->trigger();
    EXPECT_FALSE(gLogging.gbLogToWindow);
    EXPECT_FALSE(logWindow->isChecked());
    EXPECT_TRUE(frmLog::Loaded());
    // Since switching the logging off does not close the window, the test has to do so itself, and
    // then lets pending events run before it goes on.
    frmLog::Instance()->close();
    QCoreApplication::processEvents();

    // Manual switching (checked at start-up in test mode) reaches the loaded Sensor window;
    // 1-Wire Query only turns its mark over.
    QAction* manual = main->item(QStringLiteral("mnuManualSwitching"));
    ASSERT_TRUE(manual->isChecked());
    env.calls.clear();
    // The Sensor window is not loaded yet, so the option changes without a call being made. Only
    // the second trigger, after loaded is set, passes the new state on, as "SetManualSwitching 1".
    manual->trigger();
    EXPECT_FALSE(main->ManualSwitching());
    EXPECT_TRUE(env.calls.names().isEmpty());
    env.sensorWin.loaded = true;
    manual->trigger();
    EXPECT_TRUE(main->ManualSwitching());
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Sensor::SetManualSwitching 1")});
    const bool oneWire = main->OneWireQuery();
    main->item(QStringLiteral("mnu1WireQuery"))->trigger();
    EXPECT_EQ(main->OneWireQuery(), !oneWire);
}

// The caption goes from "Quorvex(Test) - 1.0.0" to "Quorvex (Factory)" and then to plain
// "Quorvex". The test mark does not come back, although test mode is still on and keeps the
// Diagnostic menu visible.
TEST(Commands, FactoryOptionsTwiceLeavesTheWindowsClosedAndTheCaptionPlain)
{
    CommandEnv env;
    auto main = env.startMain();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorvex(Test) - 1.0.0"));
    // Both windows are marked as loaded so that their closing can be seen at the end; flags that
    // were false from the start would prove nothing.
    env.sensorWin.loaded = true;
    env.data.loaded = true;
    QAction* factory = main->item(QStringLiteral("mnuOptionFactory"));

    factory->trigger();
    EXPECT_TRUE(gMode.gbFactoryMode);
    EXPECT_TRUE(factory->isChecked());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorvex (Factory)"));
    EXPECT_TRUE(main->item(QStringLiteral("mnuConfigFactory"))->isVisible());
    EXPECT_TRUE(main->item(QStringLiteral("mnuHiddenCommands"))->isVisible());
    EXPECT_TRUE(main->item(QStringLiteral("mnuMainDiagnostic"))->isVisible());
    EXPECT_TRUE(main->item(QStringLiteral("mnuOptionsAutoscan"))->isVisible());

    factory->trigger();
    EXPECT_FALSE(gMode.gbFactoryMode);
    EXPECT_FALSE(factory->isChecked());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorvex"));
    EXPECT_FALSE(main->item(QStringLiteral("mnuConfigFactory"))->isVisible());
    EXPECT_FALSE(main->item(QStringLiteral("mnuHiddenCommands"))->isVisible());
    EXPECT_TRUE(main->item(QStringLiteral("mnuMainDiagnostic"))->isVisible());  // still test mode
    EXPECT_FALSE(env.sensorWin.loaded);
    EXPECT_FALSE(env.data.loaded);
    // The option was triggered twice, and the graph is unloaded once each time, on entering
    // factory mode as well as on leaving it.
    EXPECT_EQ(env.calls.names().count(QStringLiteral("Graph::Unload")), 2);
    // The menus were set for no file and no instrument.
    EXPECT_FALSE(main->item(QStringLiteral("mnuConfig"))->isEnabled());
    EXPECT_FALSE(main->item(QStringLiteral("mnuFileClose"))->isEnabled());
}

TEST(Commands, DisplayUnitsCancelledStillClosesTheWindowsAndReadsNothing)
{
    CommandEnv env;
    auto main = env.startMain();
    env.sensorWin.loaded = true;
    env.data.loaded = true;
    // With the debug math window marked as loaded, the redraw after the dialog becomes visible as
    // a DebugMath call.
    env.others.debugMathLoaded = true;
    QString dialog, guard;
    // Has to be queued first, because RunCommand does not return until the dialog has been
    // answered.
    rejectNextDialog(&dialog, &guard);
    env.calls.clear();
    main->RunCommand(QStringLiteral("mnuOptionsUnits"));
    EXPECT_EQ(dialog, QStringLiteral("frmUnits"));
    EXPECT_EQ(guard, QStringLiteral("mnuOptionsUnits_Click"));
    EXPECT_FALSE(env.data.loaded);
    // Unloading under the guard; the redraw after it is released; the instrument is read again
    // only after OK (new units), not after a cancel.
    ASSERT_EQ(env.calls.names(), (QStringList{"Graph::Unload", "Diagnostics::DebugMath @0"}));
    // The ASSERT above has made sure that there are two calls, so indexing them is within range.
    EXPECT_EQ(env.calls.calls[0].guard, QStringLiteral("mnuOptionsUnits_Click"));
    EXPECT_EQ(env.calls.calls[1].guard, QString());
}

TEST(Commands, OptionDialogsShowModallyUnderTheGuard)
{
    CommandEnv env;
    auto main = env.startMain();
    const struct {
        const char* item;
        const char* dialog;
    } cases[] = {{"mnuOptionsCompany", "frmCompanyName"},
                 {"mnuOptionsFolder", "frmDefaultFolder"},
                 {"mnuOptionsSensorFolder", "frmSensorFolder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QString dialog, guard;
        // One rejection is queued per row, since a timer answers a single dialog. If the command
        // showed none, the strings would not be filled and the comparisons below would fail.
        rejectNextDialog(&dialog, &guard);
        main->RunCommand(QLatin1String(c.item));
        EXPECT_EQ(dialog, QLatin1String(c.dialog));
        // For these three items the label does follow from the name: mnuOptionsCompany runs under
        // "mnuOptionsCompany_Click".
        EXPECT_EQ(guard, QLatin1String(c.item) + QStringLiteral("_Click"));
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }
}

TEST(Commands, HelpManualAndWebPageSaySoWhenTheSystemHasNoProgramToOpenThem)
{
    CommandEnv env;
    auto main = env.startMain();
    // Makes the simulated desktop report that nothing could be opened, which leads both commands
    // into their warning.
    env.desktop.launches = false;
    main->RunCommand(QStringLiteral("mnuHelpManual"));
    main->RunCommand(QStringLiteral("mnuVQK"));
    // The box shows the path to the user and so uses the separators of the platform, whereas the
    // path handed to the desktop in the next test keeps Qt's forward slashes.
    const QString guide = QDir::toNativeSeparators(QDir(env.places->programDir()).filePath(QStringLiteral("QuorvexUG.pdf")));
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("The user guide could not be opened: no program for opening documents is set up on this "
                             "computer.\r\n\r\nThe guide is the file ") + guide + QLatin1Char('.'));
    EXPECT_EQ(env.prompts.shown[1].text,
              QStringLiteral("The web page could not be opened: no web browser is set up on this computer.\r\n\r\n"
                             "Its address is https://quorvex.example/"));
    for (const auto& box : env.prompts.shown) {
        EXPECT_EQ(box.icon, platform::Icon::Warning);
        EXPECT_EQ(box.title, platform::appTitle());
    }
    // A failed launch must not leave the guard held.
    EXPECT_FALSE(gBusy.gbCommandBusy);
}

TEST(Commands, HelpManualWebPageAndHiddenCommands)
{
    CommandEnv env;
    auto main = env.startMain();
    main->RunCommand(QStringLiteral("mnuHelpManual"));
    main->RunCommand(QStringLiteral("mnuVQK"));
    EXPECT_EQ(env.desktop.opened,
              (QStringList{QDir(env.places->programDir()).filePath(QStringLiteral("QuorvexUG.pdf")),
                           QStringLiteral("https://quorvex.example/")}));
    EXPECT_TRUE(env.prompts.shown.empty());

    // F1 with Alt held shows the Hidden Commands box, outside factory mode too.
    ASSERT_FALSE(gMode.gbFactoryMode);
    // Alt is read while the command runs, so it is held around this one call only. Left set, it
    // could change what later commands do.
    env.desktop.alt = true;
    main->RunCommand(QStringLiteral("mnuHelpManual"));
    env.desktop.alt = false;
    // Still the two openings from before: with Alt held, the box takes the place of the guide and
    // does not come in addition to it.
    EXPECT_EQ(env.desktop.opened.size(), 2);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    // A copy and not a reference, because another box is added to the list below and the list may
    // move its elements as it grows.
    const auto box = env.prompts.shown[0];
    EXPECT_EQ(box.title, QStringLiteral("Hidden Commands"));
    EXPECT_EQ(box.icon, platform::Icon::Information);
    EXPECT_EQ(box.buttons, platform::Buttons::OK);
    EXPECT_EQ(box.text, QStringLiteral(
                            "Turn on logging window: Alt + Sensor Icon on Toolbar\n\n"
                            "Offer to abort scan: Ctrl + Alt during a scan\n\n"
                            "Abort a radio wakeup: Ctrl + Alt during a radio wakeup\n\n"
                            "Rescan and report extra info on sensor map: Alt + Refresh button\n\n"
                            "Start session w/o closing session setup window: Alt + Start button\n\n"
                            "Add raw counts to file display: Alt + File Open button\n\n"
                            "Display debug math window: Alt-RightClick on sensor\n\n"
                            "Show RealTime raw counts: Ctrl + Alt during reading"));
    main->RunCommand(QStringLiteral("mnuHiddenCommands"));
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    // Alt with the manual command and the menu item of its own have to show the same text.
    EXPECT_EQ(env.prompts.shown[1].text, box.text);
}

TEST(Commands, F1OpensTheGuideAltF1TheHiddenCommandsInEveryMode)
{
    // The keys in the main window: F1 is the Manual, Alt+F1 the Hidden Commands box whatever the
    // mode, Ctrl+F1 the Hidden Commands item, which factory mode alone shows.
    CommandEnv env;
    auto main = env.startMain();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    for (const bool factory : {false, true}) {
        SCOPED_TRACE(factory ? "factory mode" : "test mode");
        // The command is a toggle, so it is run only when the mode differs from the wanted one.
        // The first pass stays in test mode and the second switches factory mode on.
        if (gMode.gbFactoryMode != factory)
            main->RunCommand(QStringLiteral("mnuOptionFactory"));
        ASSERT_EQ(gMode.gbFactoryMode, factory);
        env.desktop.opened.clear();
        env.prompts.shown.clear();

        QTest::keyClick(main.get(), Qt::Key_F1);
        EXPECT_EQ(env.desktop.opened, QStringList{QDir(env.places->programDir()).filePath(QStringLiteral("QuorvexUG.pdf"))});
        EXPECT_TRUE(env.prompts.shown.empty());

        QTest::keyClick(main.get(), Qt::Key_F1, Qt::AltModifier);
        EXPECT_EQ(env.prompts.texts(), QStringList{CommandTexts::HiddenCommandsText()});
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Hidden Commands"));

        QTest::keyClick(main.get(), Qt::Key_F1, Qt::ControlModifier);
        // In factory mode Ctrl+F1 adds a second box to the one from Alt+F1. In the other pass its
        // menu item is hidden, the shortcut does nothing and the count stays at one.
        EXPECT_EQ(env.prompts.shown.size(), factory ? 2u : 1u);
        // The one opening comes from plain F1; the two key combinations must not open the guide as
        // well.
        EXPECT_EQ(env.desktop.opened.size(), 1);
    }
}

TEST(Commands, TheUserGuideShipsBesideTheProgram)
{
    QFile guide(QDir(testpaths::DataDir()).filePath(QStringLiteral("QuorvexUG.pdf")));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QByteArray pdf = guide.readAll();
    // A PDF starts with "%PDF-" and ends with "%%EOF", so a truncated copy or another kind of file
    // is noticed. The end is trimmed first because a line break may follow the marker.
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // Keeps the guide below 20000 bytes, so a larger replacement fails here until the limit is
    // changed too.
    EXPECT_LT(pdf.size(), 20000);
}

TEST(Commands, DataAndGraphWindows)
{
    CommandEnv env;
    auto main = env.startMain();
    // No file shown: the File Display window with the graphed file (its open dialog when none).
    env.others.graphFile = QStringLiteral("/data/graphed.tvd");
    main->tbMain_ButtonClick(QStringLiteral("DataWin"));
    EXPECT_EQ(env.data.displayed, QStringList{QStringLiteral("/data/graphed.tvd")});
    // A file shown: the window only gets the focus.
    main->RunCommand(QStringLiteral("mnuViewDataWin"));
    // The count is still one, so the second command did not display a file again.
    EXPECT_EQ(env.data.displayed.size(), 1);
    // The Graphing window plots the displayed file.
    env.calls.clear();
    main->RunCommand(QStringLiteral("mnuGraph"));
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Graph::Display [/data/graphed.tvd] []")});
}

TEST(Commands, FileExitClosesTheMainWindow)
{
    CommandEnv env;
    auto main = env.startMain();
    // The window has to be visible first, or the check after the exit would pass without the
    // command having done anything.
    main->show();
    main->RunCommand(QStringLiteral("mnuFileExit"));
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(main->Loaded());
    EXPECT_FALSE(gBusy.gbCommandBusy);
}

// File > Exit while another program has cut the settings file to write it anew: the change the
// user made meanwhile, held and told as the box promised, goes into the file once the writer is
// done, and the main window's place with it; no second box.
TEST(Commands, FileExitWaitsForAWriterOfTheSettingsFileAndSavesWhatItHeld)
{
    CommandEnv env;
    const QString file = env.places->settingsFile();
    const QByteArray text = "[Defaults]\nCompanyName=Acme\n[Notes]\nLine1=written by the editor\n";
    // Opening a file for writing does not create missing folders, so the folder is made
    // beforehand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    {
        // The inner block closes the file at its end, which puts the whole text on disk before the
        // program starts and reads it.
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly) && settings.write(text) == text.size());
    }
    auto main = env.startMain();
    main->show();
    // O_TRUNC empties the file at once while the descriptor stays open, just as an editor does
    // between cutting a file and writing it. From here until the callback below, the settings file
    // has no content.
    const int editor = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(editor, 0);
    // False means that the change did not reach the file. It is held in memory, and the user is
    // told so in the one box checked next.
    EXPECT_FALSE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].text.endsWith(QStringLiteral("tried again with the next change, and once more as "
                                                                  "Quorvex ends.")));
    // The writer finishes 1500 ms later by the simulated clock, so it does so while the exit
    // command is waiting. Text and descriptor are captured by reference and live until the end of
    // the test.
    env.clock.at(env.clock.ms() + 1500, [&] {
        EXPECT_EQ(::write(editor, text.constData(), text.size()), text.size());
        ::close(editor);
    });
    main->RunCommand(QStringLiteral("mnuFileExit"));
    EXPECT_FALSE(main->isVisible());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray now = saved.readAll();
    // The editor's text must stand unchanged at the front, with the program's own sections after
    // it. Saving too early, or writing from a copy of the emptied file, would lose the Notes
    // section.
    EXPECT_TRUE(now.startsWith(text)) << now.toStdString();
    EXPECT_TRUE(now.contains("[Options]\nAutoscan=True\n")) << now.toStdString();
    EXPECT_TRUE(now.contains("[Main]\n")) << now.toStdString();
    // Still the box from the failed save; the exit itself had nothing to report.
    EXPECT_EQ(env.prompts.shown.size(), 1u);
}

TEST(Commands, MorePortsOpensTheCommunicationOptions)
{
    CommandEnv env;
    auto main = env.startMain();
    QComboBox* chooser = main->cboCommSelect();
    // The entry for more ports is the last in the list. Choosing it from code does not emit the
    // signal for a user's choice, so the handler is called directly afterwards.
    chooser->setCurrentIndex(chooser->count() - 1);
    main->cboCommSelect_Click();
    ASSERT_EQ(env.calls.names(), QStringList{QStringLiteral("Connection::ModbusConfig")});
    // The label is that of the menu item mnuOptionsModbus, so both ways in are refused alike while
    // another command is busy.
    EXPECT_EQ(env.calls.calls[0].guard, QStringLiteral("mnuOptionsModbus_Click"));
}
