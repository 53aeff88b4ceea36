#pragma once

// The busy guard: one command at a time.

#include <QString>

namespace Utils {

// True when the command is refused (another holds the guard: a beep). Otherwise takes the guard,
// empties the status bar's two text panels (a command starts without the words of the last one:
// those stay until the next command begins) and, in test mode, shows Name in the LOCK panel.
bool BeginCommand(const QString& name);
void EndCommand();

}  // namespace Utils
