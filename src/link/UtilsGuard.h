#pragma once

// The busy guard: one command at a time.

#include <QString>

namespace Utils {

// True when the command is refused (another holds the guard: a beep). Otherwise takes the guard
// and, in test mode, shows Name in the status bar's LOCK panel.
bool BeginCommand(const QString& name);
void EndCommand();

}  // namespace Utils
