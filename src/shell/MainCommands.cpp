// The main window's commands. The gates named in the command table (MainMenus.cpp) have been
// passed when a handler runs, except for the handlers that pass their own.

#include "shell/MainCommands.h"

#include "Version.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/UtilsGuard.h"
#include "link/frmLog.h"
#include "link/frmStatistics.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/frmUnits.h"
#include "shell/ChildWindow.h"
#include "shell/CommandTexts.h"
#include "shell/Main.h"
#include "shell/Startup.h"
#include "shell/frmAbout.h"
#include "shell/frmCompanyName.h"
#include "shell/frmDefaultFolder.h"
#include "shell/frmPassword.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>

namespace {
const QString kOptions = QStringLiteral("Options");

// Turns the check mark of Item over and returns the new mark.
bool toggle(Main& main, const char* item)
{
    QAction* action = main.item(QLatin1String(item));
    action->setChecked(!action->isChecked());
    return action->isChecked();
}
}  // namespace

CSensor* MainCommands::Selected() { return services::sensorWindow().CurrentSensor(); }

// ---- File ----------------------------------------------------------------------------------------

void MainCommands::mnuFileOpen_Click(Main& main, int)
{
    if (Utils::BeginCommand(QStringLiteral("mnuFileOpen_Click")))
        return;
    // The child's Open runs without the guard.
    Utils::EndCommand();
    ChildWindow* child = main.ActiveChild();
    if (child && child->mnuFileOpen()) {
        // A command that took the guard meanwhile gets its beep. The guard is not taken again:
        // that would empty the status bar, which now tells the file just read.
        if (gBusy.gbCommandBusy)
            platform::desktop().beep();
        return;
    }
    // No child, or one without Open: the File Display window's own open dialog. The guard is not
    // held here, so another command that holds it now keeps it.
    services::dataWindow().Display(QString());
}

namespace {

// Window belongs to Owner, directly or through the windows above it (Debug Channel Math's stage
// chooser belongs to Debug Channel Math, which belongs to the main window).
bool ownedBy(const QWidget* window, const QWidget* owner)
{
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget())
        if (w->window() == owner)
            return true;
    return false;
}

// The main window's shortcuts also reach the modeless tool windows it owns (Debug Channel Math,
// Dump, Monitor): for Qt a tool window's keys are its owner's. The model the File commands rest
// on: a key pressed while such a window is in front is meant for that window, the one the user
// looks at, never for the child window behind it. So File's keys that act on a window (Close,
// Save, Print) act on the tool window in front: Close closes it, Print prints it where it offers
// a print of its own (Debug Channel Math's Print!), and a command it does not offer does nothing.
// The commands that do not act on a window (Open, the View, Configure and Diagnostic keys) stay
// the main window's wherever they are pressed. From a menu or a toolbar button the main window
// itself is the active one, and the commands act on its active child window as before.
QWidget* toolWindowInFront(const Main& main)
{
    QWidget* front = QApplication::activeWindow();
    if (front && front != &main && front->isVisible() && !front->isModal() && ownedBy(front, &main))
        return front;
    return nullptr;
}

// The tool window's own command Name (a QAction of its menu bar), run when it is offered now.
void runOwnCommand(QWidget& window, const QString& name)
{
    QAction* own = window.findChild<QAction*>(name);
    if (own && own->isEnabled() && own->isVisible())
        own->trigger();
}

}  // namespace

void MainCommands::mnuFileClose_Click(Main& main, int)
{
    // Close's keys (Ctrl+X, Ctrl+F4, Ctrl+W) pressed in a tool window close that window, and not
    // the child window behind it; the focus then goes back to where it was in the main window.
    if (QWidget* front = toolWindowInFront(main)) {
        front->close();
        return;
    }
    if (ChildWindow* child = main.ActiveChild())
        child->mnuFileClose();
}

void MainCommands::mnuFileSave_Click(Main& main, int)
{
    // No tool window saves anything: Ctrl+S pressed there saves nothing behind it either.
    if (toolWindowInFront(main))
        return;
    if (ChildWindow* child = main.ActiveChild())
        child->mnuFileSave();
}

void MainCommands::mnuFileSaveAs_Click(Main& main, int)
{
    if (ChildWindow* child = main.ActiveChild())
        child->mnuFileSaveAs();
}

void MainCommands::mnuFileExport_Click(Main& main, int)
{
    if (ChildWindow* child = main.ActiveChild())
        child->mnuFileExport();
}

void MainCommands::mnuFilePrint_Click(Main& main, int)
{
    // Ctrl+P in a tool window prints that window where its menu offers a print, else nothing.
    if (QWidget* front = toolWindowInFront(main)) {
        runOwnCommand(*front, QStringLiteral("mnuPrint"));
        return;
    }
    if (ChildWindow* child = main.ActiveChild())
        child->mnuFilePrint();
}

void MainCommands::mnuFileExit_Click(Main& main, int) { main.close(); }

// ---- View ------------------------------------------------------------------------------------------

void MainCommands::mnuViewSensorWin_Click(Main& main, int)
{
    if (!services::sensorWindow().Loaded()) {
        main.RunCommand(QStringLiteral("mnuViewScanSensors"));
        return;
    }
    if (Utils::BeginCommand(QStringLiteral("mnuViewSensorWin_Click")))
        return;
    services::sensorWindow().SetFocus();
    Utils::EndCommand();
}

void MainCommands::mnuViewSessionWin_Click(Main&, int) { services::sessionWindow().Display(Selected()); }

void MainCommands::mnuViewDataWin_Click(Main&, int)
{
    if (!services::dataWindow().CurrentFile().isEmpty())
        services::dataWindow().SetFocus();
    else
        services::dataWindow().Display(services::graphWindow().DataFileName());
}

void MainCommands::mnuGraph_Click(Main&, int)
{
    if (services::dataWindow().Loaded())
        services::graphWindow().Display(services::dataWindow().CurrentFile(), QString());
    else
        services::graphWindow().Display(QString(), QString());
}

void MainCommands::mnuViewScanSensors_Click(Main&, int)
{
    gTicks.glRadioAwakeCountdown = 0;
    services::sensorWindow().Display(0, 999);
}

void MainCommands::mnuViewRescan_Click(Main&, int)
{
    CSensor* sensor = Selected();
    if (!sensor)
        return;
    services::sensorWindow().SetFocus();
    const int address = sensor->ModbusAddress();
    services::sensorWindow().Rescan(address, address);
}

void MainCommands::mnuViewScan1Address_Click(Main&, int)
{
    CSensor* sensor = Selected();
    services::connectionDialogs().ScanSelect(sensor ? sensor->ModbusAddress() : 0);
}

void MainCommands::Statistics_Click(Main&, int) { frmStatistics::Display(); }

// ---- Options ---------------------------------------------------------------------------------------

void MainCommands::mnuOptionsUnits_Click(Main& main, int)
{
    if (Utils::BeginCommand(QStringLiteral("mnuOptionsUnits_Click")))
        return;
    const bool confirmed = frmUnits::Display(&main);
    // Confirmed or cancelled: the windows that show values in display units are closed or
    // redrawn; the instrument is read again for its values in the new units only after OK.
    platform::clock().processEvents();
    services::dataWindow().Unload();
    services::graphWindow().Unload();
    platform::clock().processEvents();
    Utils::EndCommand();
    if (services::diagnostics().DebugMathLoaded())
        services::diagnostics().DebugMath(nullptr);
    if (confirmed && services::sensorWindow().Loaded())
        services::sensorWindow().RefreshSelectedSensor();
}

void MainCommands::mnuOptionsCompany_Click(Main& main, int)
{
    frmCompanyName dialog(&main);
    dialog.exec();
}

void MainCommands::mnuOptionsFolder_Click(Main& main, int)
{
    frmDefaultFolder dialog(&main);
    dialog.exec();
}

void MainCommands::mnuOptionsSensorFolder_Click(Main& main, int)
{
    frmSensorFolder dialog(&main);
    dialog.exec();
}

void MainCommands::mnuConnections_Click(Main&, int) { services::connectionDialogs().Connections(); }

void MainCommands::mnuOptionsModbus_Click(Main&, int) { services::connectionDialogs().ModbusConfig(); }

void MainCommands::mnuOptionsBaud_Click(Main&, int) { services::connectionDialogs().BaudRate(); }

void MainCommands::mnuConfigAdvPassword_Click(Main&, int) { frmPassword::NewPassword(); }

void MainCommands::mnuViewFontSize_Click(Main& main, int index)
{
    int points = 0;
    for (int i = 0; i < 6; ++i) {
        QAction* size = main.item(QStringLiteral("mnuViewFontSize(%1)").arg(i));
        size->setChecked(i == index);
        if (i == index)
            points = size->text().remove(QLatin1Char('&')).toInt();  // the caption less its access key
    }
    if (ChildWindow* child = main.ActiveChild())
        child->SetFontSize(points);
}

void MainCommands::mnuOptionFactory_Click(Main& main, int)
{
    gMode.gbFactoryMode = !gMode.gbFactoryMode;
    main.item(QStringLiteral("mnuOptionFactory"))->setChecked(gMode.gbFactoryMode);
    main.item(QStringLiteral("mnuConfigFactory"))->setVisible(gMode.gbFactoryMode);
    main.item(QStringLiteral("mnuHiddenCommands"))->setVisible(gMode.gbFactoryMode);
    main.item(QStringLiteral("mnuMainDiagnostic"))->setVisible(gMode.gbTestMode || gMode.gbFactoryMode);
    main.item(QStringLiteral("mnuOptionsAutoscan"))->setVisible(gMode.gbTestMode);
    main.setWindowTitle(Startup::Caption(gMode.gbFactoryMode, false));
    main.ConfigureFileMenus(false);
    main.ConfigureMenus(nullptr, false);
    services::sensorWindow().Unload();
    services::dataWindow().Unload();
    services::graphWindow().Unload();
}

void MainCommands::mnuOptionsAutoscan_Click(Main& main, int)
{
    AppSettings::SaveBool(kOptions, QStringLiteral("Autoscan"), toggle(main, "mnuOptionsAutoscan"));
}

void MainCommands::mnuOptionsSuppressRadioWakeup_Click(Main& main, int)
{
    AppSettings::SaveBool(kOptions, QStringLiteral("SuppressRadioWakeup"), toggle(main, "mnuOptionsSuppressRadioWakeup"));
}

// ---- Session ----------------------------------------------------------------------------------------

void MainCommands::mnuSessionNew_Click(Main&, int)
{
    CSensor* sensor = Selected();
    services::sessionWindow().Display(sensor);
    services::sessionWindow().mnuFileNew(sensor);
}

void MainCommands::mnuSessionProfile_Click(Main&, int)
{
    services::sessionWindow().Display(Selected());
    services::sessionWindow().mnuSessionProfile(services::sensorWindow().CurrentSessionIndex());
}

void MainCommands::mnuSessionUpload_Click(Main&, int)
{
    CSensor* sensor = Selected();
    if (!sensor)
        return;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    services::sessionDialogs().Upload(*sensor, services::sensorWindow().CurrentSessionIndex(),
                                      services::sensorWindow().CurrentSessionName());
    platform::desktop().setPointer(platform::Pointer::Default);
}

// A session command's write goes only into the instrument the Sensor window shows: asked who
// answers first (and, when it is another, one box says so and nothing is written).
void MainCommands::mnuSessionPause_Click(Main&, int)
{
    if (CSensor* sensor = Selected()) {
        InstrumentGate gate(*sensor, InstrumentGate::Purpose::Command(QStringLiteral("Session > Pause")));
        if (gate.ConfirmOrTell())
            sensor->SessionPause(gate.Permit());
    }
}

void MainCommands::mnuSessionResume_Click(Main&, int)
{
    if (CSensor* sensor = Selected()) {
        InstrumentGate gate(*sensor, InstrumentGate::Purpose::Command(QStringLiteral("Session > Resume")));
        if (gate.ConfirmOrTell())
            sensor->SessionResume(gate.Permit());
    }
}

void MainCommands::mnuSessionTerminate_Click(Main&, int)
{
    // The method asks "Do You Want to Terminate this Session?" first; who answers is asked after
    // it, before the write (a refusal is told by the command's own failure box).
    if (CSensor* sensor = Selected()) {
        InstrumentGate gate(*sensor, InstrumentGate::Purpose::Command(QStringLiteral("Session > Terminate")));
        sensor->SessionTerminate(gate.Permit());
    }
}

void MainCommands::mnuSessionsErase_Click(Main&, int)
{
    CSensor* sensor = Selected();
    if (!sensor)
        return;
    // After the idle wait another instrument operation may still run (this command can start
    // from within one, the pop-up's erase having no busy guard): erasing now would interleave
    // with its reads of the same flash.
    if (gBusy.gbModbusOpActive) {
        platform::prompts().message(CommandTexts::EraseRefusedText(), platform::Icon::Warning, platform::Buttons::OK,
                                    QLatin1String(CommandTexts::EraseTitle), platform::Answer::OK);
        return;
    }
    // The method asks first, with the instrument's description; who answers is asked after it,
    // before the write (a refusal is told by the erase's own failure box).
    InstrumentGate gate(*sensor, InstrumentGate::Purpose::Command(QStringLiteral("Session > Erase")));
    sensor->QuerySessionEraseWrite(gate.Permit(), true);
}

void MainCommands::mnuSessionBatchNew_Click(Main&, int) { services::sessionDialogs().BatchStart(); }

void MainCommands::mnuSessionBatchUpload_Click(Main&, int) { services::sessionDialogs().BatchUpload(Selected()); }

void MainCommands::mnuSessionBatchErase_Click(Main&, int) { services::sessionDialogs().BatchErase(Selected()); }

// ---- Configure and Utilities ---------------------------------------------------------------------------

void MainCommands::mnuConfigDescription_Click(Main&, int)
{
    CSensor* sensor = Selected();
    if (!sensor)
        return;
    services::settingsDialogs().Description(*sensor);
    // Read back only after a name went out (not after Esc or Cancel).
    if (sensor->WriteAwaitsReadBack())
        services::sensorWindow().RefreshSelectedSensor();
}

void MainCommands::mnuConfigAdvFirmware_Click(Main& main, int)
{
    if (Utils::BeginCommand(QStringLiteral("mnuConfigAdvFirmware_Click")))
        return;
    Modbus::WaitModbusIdle();
    // An instrument that a download cut by a port failure left in its boot loader answers no
    // scan, so Rescan Sensors cannot open the line for it: the command opens it again itself.
    services::SensorWindow& window = services::sensorWindow();
    if (window.LineClosed()) {
        const CSensor* sensor = Selected();
        if (sensor && services::settingsDialogs().DownloadWaitsAt(sensor->ModbusAddress()) && !window.ReopenLine()) {
            Utils::EndCommand();
            return;
        }
    }
    if (window.RefuseOnClosedLine()) {
        Utils::EndCommand();
        return;
    }
    // The warning follows whatever the password dialog decided.
    if (!gAccess.gbAdvancedUnlocked)
        frmPassword::VerifyPassword(QString());
    CSensor* sensor = Selected();
    if (!sensor) {
        main.StatusBar(QLatin1String(CommandTexts::FirmwareNoSensor), QString());
        Utils::EndCommand();
        return;
    }
    const QString warning = CommandTexts::FirmwareWarning(sensor->SensorCode(), sensor->FirmwareVersion());
    if (!warning.isEmpty()) {
        const platform::Answer answer = platform::prompts().message(
            CommandTexts::FirmwareWarningBox(warning), platform::Icon::Warning, platform::Buttons::OKCancel,
            QLatin1String(CommandTexts::FirmwareWarningTitle), platform::Answer::OK);
        if (answer == platform::Answer::Cancel) {
            main.StatusBar(QLatin1String(CommandTexts::FirmwareCancelled), QString());
            Utils::EndCommand();
            return;
        }
    }
    // The download tells its own end; a refused password stops the command here.
    if (gAccess.gbAdvancedUnlocked)
        services::settingsDialogs().DownloadFirmware(*sensor);
    else
        main.StatusBar(QLatin1String(CommandTexts::FirmwareCancelled), QString());
    platform::clock().sleep(1000);
    Utils::EndCommand();
}

void MainCommands::mnuConfigureOneWireTable_Click(Main&, int) { services::settingsDialogs().OneWireTable(); }

void MainCommands::mnuUtilityBaro_Click(Main&, int) { services::baroUtility().Display(); }

void MainCommands::mnuDebugFind_Click(Main&, int) { services::connectionDialogs().FindSensors(); }

void MainCommands::mnuUtilMapper_Click(Main&, int) { services::radioWindows().RadioMap(); }

void MainCommands::mnuPowerSched_Click(Main&, int) { services::radioWindows().PowerSched(); }

void MainCommands::mnuManualSwitching_Click(Main& main, int)
{
    const bool enabled = toggle(main, "mnuManualSwitching");
    if (services::sensorWindow().Loaded())
        services::sensorWindow().SetManualSwitching(enabled);
}

void MainCommands::mnu1WireQuery_Click(Main& main, int) { toggle(main, "mnu1WireQuery"); }

void MainCommands::mnuUtiltyTestCom_Click(Main&, int)
{
    CSensor* sensor = services::sensorWindow().Loaded() ? Selected() : nullptr;
    services::connectionDialogs().TestComm(sensor ? sensor->ModbusAddress() : 0);
}

void MainCommands::mnuUtilAddressRecovery_Click(Main&, int) { services::linkUtilities().AddressRecovery(); }

void MainCommands::mnuMonitor_Click(Main&, int)
{
    if (gMode.gbTestMode)
        services::connectionDialogs().Monitor(Selected());
}

// ---- Diagnostic -------------------------------------------------------------------------------------------

void MainCommands::mnuDiagnosticDebugMath_Click(Main& main, int)
{
    ChildWindow* child = main.ActiveChild();
    if (!child || !child->DebugParams())
        platform::desktop().beep();
}

void MainCommands::mnuDiagnosticDump_Click(Main& main, int)
{
    ChildWindow* child = main.ActiveChild();
    if (!child || !child->Dump())
        platform::desktop().beep();
}

void MainCommands::mnuDiagnosticLogWindow_Click(Main& main, int)
{
    QAction* item = main.item(QStringLiteral("mnuDiagnosticLogWindow"));
    gLogging.gbLogToWindow = !item->isChecked();
    item->setChecked(gLogging.gbLogToWindow);
    if (gLogging.gbLogToWindow)
        frmLog::Display();
}

void MainCommands::mnuDiagnosticLogErrors_Click(Main& main, int)
{
    gLogging.gbLogErrors = !main.item(QStringLiteral("mnuDiagnosticLogErrors"))->isChecked();
    main.item(QStringLiteral("mnuDiagnosticLogErrors"))->setChecked(gLogging.gbLogErrors);
    main.item(QStringLiteral("mnuOptionLogToFile"))->setChecked(gLogging.gbLogErrors);
    AppSettings::SaveBool(kOptions, QStringLiteral("LogErrors"), gLogging.gbLogErrors);
}

// ---- Window and Help ------------------------------------------------------------------------------------

void MainCommands::mnuWindowCascade_Click(Main& main, int) { main.mdiArea()->cascadeSubWindows(); }

void MainCommands::mnuWindowTileHoriz_Click(Main& main, int) { main.TileChildren(Qt::Horizontal); }

void MainCommands::mnuWindowTileVert_Click(Main& main, int) { main.TileChildren(Qt::Vertical); }

void MainCommands::mnuHelpManual_Click(Main& main, int)
{
    if (platform::desktop().altDown()) {
        mnuHiddenCommands_Click(main, -1);
        return;
    }
    // A missing guide is the system's program's to report; a system without one is said here.
    const QString guide = QDir(platform::places().programDir()).filePath(QLatin1String(CommandTexts::UserGuideFile));
    if (!platform::desktop().openDocument(guide))
        platform::prompts().warning(CommandTexts::NoViewerText(QDir::toNativeSeparators(guide)), platform::appTitle());
}

void MainCommands::mnuVQK_Click(Main&, int)
{
    const QString page = QString::fromUtf8(version::WebPage);
    if (!platform::desktop().openDocument(page))
        platform::prompts().warning(CommandTexts::NoBrowserText(page), platform::appTitle());
}

void MainCommands::mnuHiddenCommands_Click(Main&, int)
{
    platform::prompts().message(CommandTexts::HiddenCommandsText(), platform::Icon::Information, platform::Buttons::OK,
                                QLatin1String(CommandTexts::HiddenCommandsTitle), platform::Answer::OK);
}

void MainCommands::mnuHelpAbout_Click(Main&, int) { frmAbout::Display(); }
