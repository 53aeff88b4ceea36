#pragma once

// Installs the link utilities (sensor search, communication test, monitor, address recovery)
// as the shell's services::linkUtilities; call once at start-up.
namespace LinkUtilities {
void Install();
}
