#pragma once

// The connection and address dialogs as the main window reaches them: the sensor address, the
// dial-out connections, the communication options, the port speed and the scan range.
namespace frmConnectionDialogs {

// Installs them as the connection dialogs (the link utilities, which those dialogs pass their
// search, test and monitor entries on to, install apart); call once at start-up.
void Install();

}  // namespace frmConnectionDialogs
