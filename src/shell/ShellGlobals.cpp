#include "shell/ShellGlobals.h"

namespace ShellState {

void Reset()
{
    gcSolutions.clear();
    gbConnectionSelected = false;
}

}  // namespace ShellState
