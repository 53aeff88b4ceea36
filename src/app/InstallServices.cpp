/*
 * Calls the static Install of each window and service class in turn, taking nothing back and
 * checking nothing. main() runs it after the Main window is made and before MDIForm_Load, so these
 * services are in place when the command line is handled and the event loop starts.
 */
#include "app/InstallServices.h"

#include "calibration/ui/CalibrationService.h"
#include "datafiles/frmBaroUtility.h"
#include "datafiles/frmData.h"
#include "diagnostics/frmDump.h"
#include "graph/frmGraph.h"
#include "initialisation/frmSensorInitialize.h"
#include "radio/ui/RadioService.h"
#include "sensorwindow/frmConnectionDialogs.h"
#include "sensorwindow/frmSensor.h"
#include "sensorwindow/ui/LinkUtilities.h"
#include "sessions/frmSession.h"
#include "sessions/frmSessionDialogs.h"
#include "settings/ui/SettingsService.h"

namespace program {

void InstallServices()
{
    frmSensor::Install();
    SettingsService::Install();
    LinkUtilities::Install();
    frmSession::Install();
    frmSessionDialogs::Install();
    frmData::Install();
    frmBaroUtility::Install();
    frmDump::Install();
    frmConnectionDialogs::Install();
    frmGraph::Install();
    CalibrationService::Install();
    frmSensorInitialize::Install();
    RadioService::Install();
}

}  // namespace program
