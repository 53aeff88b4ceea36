// The busy guard of user commands.

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsGuard.h"
#include "platform/Platform.h"

namespace Utils {

bool BeginCommand(const QString& name)
{
    const QString label = name.isEmpty() ? QStringLiteral("????") : name;
    if (gBusy.gbCommandBusy) {
        platform::desktop().beep();
        return true;
    }
    gBusy.gbCommandBusy = true;
    gBusy.gsBusyCommand = label;
    if (gMode.gbTestMode)
        hooks::mainWindow().ShowLockPanel(label, true);
    return false;
}

void EndCommand()
{
    gBusy.gbCommandBusy = false;
    hooks::mainWindow().ShowLockPanel(gBusy.gsBusyCommand, false);
}

}  // namespace Utils
