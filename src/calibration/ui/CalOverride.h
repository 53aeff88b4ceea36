#pragma once

// The Ctrl+Alt service overrides of the calibration dialogs (revealing OK on the sessions
// banner, unlocking a read-only calculator box) are for a user who has given the advanced
// password, or a factory set-up; each use is written to the error log.

#include <QString>

class CSensor;

namespace CalOverride {

// With Ctrl and Alt held: asks for the password when it has not been given (and not in factory
// mode), logs the use and returns true; false without Ctrl+Alt or without the password.
bool Allowed(const QString& what, const CSensor* sensor);
// The same for an override asked by its keys (Ctrl+Alt+Space), which hold Ctrl and Alt by
// themselves: the password when it has not been given, and the log.
bool Granted(const QString& what, const CSensor* sensor);

// True when Ctrl and Alt are both held.
bool CtrlAltHeld();

}  // namespace CalOverride
