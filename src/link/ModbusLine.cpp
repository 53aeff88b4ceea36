// A serial line that failed under a request.

#include "link/Modbus.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "platform/Platform.h"

namespace Modbus {

namespace {
int gLineLosses = 0;
}  // namespace

QString LineLostText(const QString& reason)
{
    return QStringLiteral("The communications port failed and has been closed:\r\n") + reason +
           QStringLiteral("\r\n\r\nRescan Sensors (F5) opens it again.");
}

void LineLost(const QString& reason)
{
    ++gLineLosses;
    // Closing ends the system's retries on the dead device; it also clears the line's reason, so
    // the requests that follow see a closed port and tell nobody again.
    platform::serial().close();
    gbConnected = false;
    hooks::sensorWindow().LineLost();
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(LineLostText(reason), platform::appTitle());
}

int LineLosses() { return gLineLosses; }

}  // namespace Modbus
