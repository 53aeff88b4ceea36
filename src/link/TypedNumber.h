#pragma once

// Numbers a user typed into a box: the one way every dialog reads them.
//
// A box is read in the user's locale first (QLocale(): its decimal mark, its group mark, its
// minus sign), then in the C notation (a point for the decimals, commas for the groups), so
// "12.5" still works on a German desktop. One rule for both notations:
//
// - A number is an optional sign, digits with at most one decimal mark among or after them
//   (".5" and "5." count), and an optional exponent ("e-3"). Blanks around it are allowed.
// - A group mark is taken only where it can mean nothing else: the digits before the first
//   one are one to three and do not start with 0, each one is followed by exactly three digits,
//   and none comes after the decimal mark. "1.234,5" and "21.500" are grouped under de_DE,
//   "1,234.5" and "1,000" under C, "1 234,5" under fr_FR (any blank counts where the locale
//   groups with one). "0.203" groups nothing under de_DE, so the C notation reads it as 0.203;
//   "0,203" and "12,5" are no number under C.
// - Anything else is no number: never 0, never the part of the text that reads as one.
//
// The numbers the program shows (QLocale::toString, grouped or not) read back as themselves.
// Every box states what it refuses under its own name (RefusalText).

#include <QString>

#include <optional>

namespace TypedNumber {

// The number the text holds, finite; nothing for any other text.
std::optional<double> Parse(const QString& text);

// Parse for boxes where a period always marks the decimals: the locale's decimal mark and a
// period both mark them, and neither is ever read as a group mark ("1.234" and "12.500" are
// 1.234 and 12.5 under de_DE, "1.234,5" is no number). Other group marks read as Parse reads
// them ("1,234.5" under C, "1 234,5" under fr_FR).
std::optional<double> ParsePointDecimals(const QString& text);

// Parse rounded to a whole number (halves to even) when it lies from Low to High inclusive;
// nothing for a text that is no number or a value outside the range, so a value is never cut
// down to fit its register.
std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high);

// True when the text holds a number with a fraction ("12.5", "12,5" under de_DE); false for a
// whole number, however it is written ("1,000" under C is one thousand), and for no number.
bool HasFraction(const QString& text);

// The number at the start of the text, read as Parse reads ("12.5 psi" is 12.5, "1.2.3" is 1.2);
// nothing when the text does not start with one (blanks before it skipped). For texts that carry
// a number and more (a unit, a field of a list), never for what a user typed into a number box.
std::optional<double> Leading(const QString& text);

// The refusal of a box that holds no number, naming the box by its caption (without its colon):
// "Expected Temperature must be a number."
QString RefusalText(const QString& box);

}  // namespace TypedNumber
