#pragma once

// The connection and address dialogs as the main window reaches them: the sensor address, the
// dial-out connections, the communication options, the port speed and the scan range.
namespace frmConnectionDialogs {

// Installs them among the connection dialogs (services::addConnectionDialogs); call once at
// start-up.
void Install();

}  // namespace frmConnectionDialogs
