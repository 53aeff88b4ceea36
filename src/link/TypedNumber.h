#pragma once

// Numbers a user typed into a box: the one way every dialog reads them.
//
// A box is filled in the user's locale (QLocale(): its decimal mark and digit grouping), so it is
// read back in that locale first: "0,203" under de_DE, "1 234,5678" under fr_FR (any blank, the
// no-break spaces included, counts as the group mark where the locale groups with a blank). A
// text the locale refuses is read in the C notation (a point for the decimals, commas for the
// groups), so "12.5" still works on a German desktop. Anything else is not a number: never 0,
// never a part of it.

#include <QString>

#include <optional>

namespace TypedNumber {

// The number the text holds (blanks around it allowed), finite; nothing for any other text.
std::optional<double> Parse(const QString& text);

// Parse for a box whose number carries no digit grouping, in either notation: "1,234.000" is no
// number where the comma groups digits, nor "1.234,5" under de_DE (the calibration's boxes).
std::optional<double> Ungrouped(const QString& text);

// Parse rounded to a whole number (halves to even) when it lies from Low to High inclusive;
// nothing for a text that is no number or a value outside the range, so a value is never cut
// down to fit its register.
std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high);

// True when the text holds a number with a fraction ("12.5", "12,5" under de_DE); false for a
// whole number, however it is written ("1,000" under C is one thousand), and for no number.
bool HasFraction(const QString& text);

// The number at the start of the text, read as Parse reads ("12.5 psi" is 12.5, "1.2.3" is 1.2);
// nothing when the text does not start with one (blanks before it skipped).
std::optional<double> Leading(const QString& text);

}  // namespace TypedNumber
