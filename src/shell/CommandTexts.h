#pragma once

// What the main window's commands decide and show, apart from any window.

#include <QString>

namespace CommandTexts {

// The warning shown before a firmware download, by model code and firmware version (major number
// in the high byte); empty for a model that gets none.
QString FirmwareWarning(qint32 sensorCode, qint32 firmwareVersion);
// The whole text of the firmware warning box: the warning, two line breaks and the contact line.
QString FirmwareWarningBox(const QString& warning);
inline constexpr const char* FirmwareWarningTitle = "Firmware download";
// The status bar's word when the firmware command ends before anything was sent: cancelled at
// the password, a warning, the file dialog or the confirmation; or no instrument selected.
inline constexpr const char* FirmwareCancelled = "Firmware download cancelled: nothing was written.";
inline constexpr const char* FirmwareNoSensor = "Firmware download: no sensor selected, nothing was written.";

// The Hidden Commands box: its eight lines with an empty line between each two.
QString HiddenCommandsText();
inline constexpr const char* HiddenCommandsTitle = "Hidden Commands";

// The user guide beside the program.
inline constexpr const char* UserGuideFile = "QuorvexUG.pdf";
// Help > Manual and "VQK on the web" where the system has no program to start for a document or
// a web page: what could not be opened, and where it is.
QString NoViewerText(const QString& guidePath);
QString NoBrowserText(const QString& webPage);

// A file dropped on the main window is taken when its name, upper-cased, ends in ".TVD" or ".TVB".
bool IsDroppableDataFile(const QString& fileName);

// An erase of all sessions that finds another instrument operation still running after the idle
// wait is refused with this message (title: EraseTitle), so it cannot interleave with that
// operation's reads of the same flash.
QString EraseRefusedText();
inline constexpr const char* EraseTitle = "Erase Session Data";

}  // namespace CommandTexts
