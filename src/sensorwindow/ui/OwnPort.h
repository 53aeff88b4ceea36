#pragma once

// The serial port for the link utilities that may open it themselves (the communication test
// and the sensor search): the port of the chooser's direct entry, with the stored port settings
// and no handshaking, opened only when the line is closed, and closed again by the window that
// opened it.

#include <QString>

namespace OwnPort {

enum class Result { AlreadyOpen, OpenedHere, Failed };

// Opens the main window's port when it is closed. Failed: Error says why (no direct port is
// chosen, the device is missing or busy).
Result OpenIfClosed(QString& error);
// Closes the port when OpenedHere and it is still open; errors are passed over.
void CloseIfOpenedHere(bool openedHere);
// "Error Opening Communications Port:" and the reason, in a warning box.
void ShowOpenError(const QString& error);

}  // namespace OwnPort
