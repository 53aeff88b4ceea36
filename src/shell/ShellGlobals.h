#pragma once

// The shared variables of the application shell.

#include "shell/Solutions.h"

// The solutions of "solutions.inf", read at start-up; the group "PH" holds the fill solutions of
// the pH/ISE/Redox sensors.
inline SolutionTable gcSolutions;

// The applied entry of the port and connection chooser is a dial-out connection.
inline bool gbConnectionSelected = false;

namespace ShellState {
// Puts the shell's shared variables back to their start-up values.
void Reset();
}  // namespace ShellState
