#include "link/Globals.h"

#include "link/Connections.h"
#include "link/Modbus.h"
#include "link/UtilsLog.h"

namespace LinkState {

void Reset()
{
    Modbus::ForgetLineLossTold();
    giRetries = LinkDefaults::Retries;
    giTimeout = LinkDefaults::TimeoutMs;
    giMinAddress = LinkDefaults::MinAddress;
    giMaxAddress = LinkDefaults::MaxAddress;
    giMaxPacket = LinkDefaults::MaxPacket;
    gbWakeEnable = false;
    gbRFWakeEnable = false;
    gbRepeater = false;
    gbCellNet = false;
    gbMappedScan = false;
    gbFactoryMode = false;
    gbTestMode = false;
    gbConnected = false;
    gbAdvancedUnlocked = false;
    gbCommandBusy = false;
    gsBusyCommand.clear();
    gbModbusOpActive = false;
    gsModbusOpName.clear();
    gbReadingsDeferred = false;
    glSensorCodes.fill(0);
    gtModbusStats.fill(ModbusStats{});
    glLastReplyMs = 0;
    giQueryTries = 0;
    glLastQueryTime = 0;
    gbQueriedYet = false;
    gbRadioWakeOnFailure = false;
    glRadioReach.fill(0);
    gbHasSwitches = false;
    gbSwitchControllerSelected = false;
    gbLogToWindow = false;
    gbLogErrors = false;
    gsDefaultPath.clear();
    gsCompanyName.clear();
    gsPasswordHash.clear();
    glTicks = 0;
    glRadioAwakeCountdown = 0;
    glRadioTimeout = LinkDefaults::RadioTimeout;
    gtConnections.Clear();
    Utils::DiscardErrorLog();
}

}  // namespace LinkState
