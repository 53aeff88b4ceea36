/*
 * Returns the link's shared state to its start-up values by assigning each group a fresh struct,
 * so a new member needs no line here but a new group does.
 */
#include "link/Globals.h"

#include "link/Connections.h"
#include "link/Modbus.h"
#include "link/UtilsLog.h"

namespace LinkState {

void Reset()
{
    Modbus::ForgetLineLossTold();
    Modbus::ForgetOwedReplies();
    gComm = CommSettings{};
    gMode = ModeFlags{};
    gAccess = AccessState{};
    gBusy = BusyState{};
    gAddress = AddressTables{};
    gQuery = QueryState{};
    gRadioState = RadioState{};
    gLogging = LoggingSwitches{};
    gPrefs = Preferences{};
    gTicks = TickCounters{};
    gtConnections.Clear();
    Utils::DiscardErrorLog();
}

}  // namespace LinkState
