// The busy guard of user commands.

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsGuard.h"
#include "platform/Platform.h"

namespace Utils {

bool BeginCommand(const QString& name)
{
    const QString label = name.isEmpty() ? QStringLiteral("????") : name;
    if (gbCommandBusy) {
        platform::desktop().beep();
        return true;
    }
    gbCommandBusy = true;
    gsBusyCommand = label;
    if (gbTestMode)
        hooks::mainWindow().ShowLockPanel(label, true);
    return false;
}

void EndCommand()
{
    gbCommandBusy = false;
    hooks::mainWindow().ShowLockPanel(gsBusyCommand, false);
}

}  // namespace Utils
