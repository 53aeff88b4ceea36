// The busy guard of user commands.

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsGuard.h"
#include "platform/Platform.h"

namespace Utils {

bool BeginCommand(const QString& name)
{
    const QString label = name.isEmpty() ? QStringLiteral("????") : name;
    // A request waiting for its reply lets events run: no command starts in the middle of it.
    if (gBusy.gbCommandBusy || platform::LineWaits()) {
        platform::desktop().beep();
        return true;
    }
    gBusy.gbCommandBusy = true;
    gBusy.gsBusyCommand = label;
    // What the status bar says from here on is this command's: a text an earlier command left
    // there (a file's read time, an upload's count, a cancelled download) would read as its own.
    hooks::mainWindow().StatusBar(QString(), QString());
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
