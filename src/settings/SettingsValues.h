#pragma once

// Numbers typed into the settings dialogs' boxes.

#include <QString>

#include <optional>

namespace SettingsValues {

// The box's text (blanks around it allowed) as a finite number, read in the user's locale or
// with a point as the decimal separator; nothing when it is not one.
std::optional<double> Number(const QString& text);
// The number rounded to a whole number (halves to even) when it lies from Low to High
// inclusive; nothing for a text that is no number or a value outside the range, so a value is
// never cut down to fit its register.
std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high);

}  // namespace SettingsValues
