#pragma once

// The shared variables of the application shell.

// The applied entry of the port and connection chooser is a dial-out connection.
inline bool gbConnectionSelected = false;

namespace ShellState {
// Puts the shell's shared variables, and the solutions table it reads at start-up
// (gcSolutions), back to their start-up values.
void Reset();
}  // namespace ShellState
