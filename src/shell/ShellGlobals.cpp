/*
 * Empties gcSolutions and drops the dial-out mark; nothing is reloaded here.
 */
#include "shell/ShellGlobals.h"

#include "sensor/Solutions.h"

namespace ShellState {

void Reset()
{
    gcSolutions.clear();
    gbConnectionSelected = false;
}

}  // namespace ShellState
