#pragma once

// The program's windows installed behind the shell's services, as the program starts them: every
// service but the main window's, which the main window installs as it is made.

namespace program {

// Installs the service of every window of the program; called once the main window is made.
void InstallServices();

}  // namespace program
