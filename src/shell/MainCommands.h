#pragma once

// The handlers of the main window's commands. Each runs after the gates its row of the command
// table names (busy guard, idle wait, password lock) have been passed, except the few marked as
// passing their own gates there. Index is the item's place in its control array (-1 for a plain
// item).

#include "link/Globals.h"
#include "shell/Services.h"

class Main;
class CSensor;

struct MainCommands {
    using Handler = void (*)(Main& main, int index);

    // The Sensor window's selected instrument, nullptr when none.
    static CSensor* Selected();

    // Runs Member of the service Get() on the selected instrument; nothing without one.
    template <auto Get, auto Member>
    static void OnSensor(Main&, int)
    {
        if (CSensor* sensor = Selected())
            (Get().*Member)(*sensor);
    }

    // ---- File ----
    static void mnuFileOpen_Click(Main& main, int);  // passes its own guard
    static void mnuFileClose_Click(Main& main, int);
    static void mnuFileSave_Click(Main& main, int);
    static void mnuFileSaveAs_Click(Main& main, int);
    static void mnuFileExport_Click(Main& main, int);
    static void mnuFilePrint_Click(Main& main, int);
    static void mnuFileExit_Click(Main& main, int);

    // ---- View ----
    static void mnuViewSensorWin_Click(Main& main, int);  // passes its own guard
    static void mnuViewSessionWin_Click(Main& main, int);
    static void mnuViewDataWin_Click(Main& main, int);
    static void mnuGraph_Click(Main& main, int);
    static void mnuViewScanSensors_Click(Main& main, int);
    static void mnuViewRescan_Click(Main& main, int);
    static void mnuViewScan1Address_Click(Main& main, int);
    static void Statistics_Click(Main& main, int);

    // ---- Options ----
    static void mnuOptionsUnits_Click(Main& main, int);  // passes its own guard
    static void mnuOptionsCompany_Click(Main& main, int);
    static void mnuOptionsFolder_Click(Main& main, int);
    static void mnuOptionsSensorFolder_Click(Main& main, int);
    static void mnuConnections_Click(Main& main, int);
    static void mnuOptionsModbus_Click(Main& main, int);
    static void mnuOptionsBaud_Click(Main& main, int);
    static void mnuConfigAdvPassword_Click(Main& main, int);
    static void mnuViewFontSize_Click(Main& main, int index);
    static void mnuOptionFactory_Click(Main& main, int);
    static void mnuOptionsAutoscan_Click(Main& main, int);
    static void mnuOptionsSuppressRadioWakeup_Click(Main& main, int);

    // ---- Session ----
    static void mnuSessionNew_Click(Main& main, int);
    static void mnuSessionProfile_Click(Main& main, int);
    static void mnuSessionUpload_Click(Main& main, int);
    static void mnuSessionPause_Click(Main& main, int);
    static void mnuSessionResume_Click(Main& main, int);
    static void mnuSessionTerminate_Click(Main& main, int);
    static void mnuSessionsErase_Click(Main& main, int);
    static void mnuSessionBatchNew_Click(Main& main, int);
    static void mnuSessionBatchUpload_Click(Main& main, int);
    static void mnuSessionBatchErase_Click(Main& main, int);

    // ---- Configure and Utilities ----
    static void mnuConfigDescription_Click(Main& main, int);
    static void mnuConfigAdvFirmware_Click(Main& main, int);  // passes its own guard and lock
    static void mnuConfigureOneWireTable_Click(Main& main, int);
    static void mnuUtilityBaro_Click(Main& main, int);
    static void mnuDebugFind_Click(Main& main, int);
    static void mnuUtilMapper_Click(Main& main, int);
    static void mnuPowerSched_Click(Main& main, int);
    static void mnuManualSwitching_Click(Main& main, int);
    static void mnu1WireQuery_Click(Main& main, int);
    static void mnuUtiltyTestCom_Click(Main& main, int);
    static void mnuUtilAddressRecovery_Click(Main& main, int);
    static void mnuMonitor_Click(Main& main, int);

    // ---- Diagnostic ----
    static void mnuDiagnosticDebugMath_Click(Main& main, int);
    static void mnuDiagnosticDump_Click(Main& main, int);
    static void mnuDiagnosticLogWindow_Click(Main& main, int);
    static void mnuDiagnosticLogErrors_Click(Main& main, int);

    // ---- Window and Help ----
    static void mnuWindowCascade_Click(Main& main, int);
    static void mnuWindowTileHoriz_Click(Main& main, int);
    static void mnuWindowTileVert_Click(Main& main, int);
    static void mnuHelpManual_Click(Main& main, int);
    static void mnuVQK_Click(Main& main, int);
    static void mnuHiddenCommands_Click(Main& main, int);
    static void mnuHelpAbout_Click(Main& main, int);
};
