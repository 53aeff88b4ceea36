#pragma once

// Numbers a user typed into a box: the one way every box of the program reads them.
//
// A box is read in the user's locale (QLocale(): its decimal mark, its group mark, its minus
// sign) and in the C notation (a point for the decimals, commas for the groups), so "12.5" still
// works on a German desktop. One rule for both notations:
//
// - A number is an optional sign, digits with at most one decimal mark among or after them
//   (".5" and "5." count), and an optional exponent ("e-3"). Blanks around it are allowed.
// - A group mark is taken only where it can mean nothing else in its notation: the digits
//   before the first one are one to three and do not start with 0, each one is followed by
//   exactly three digits, and none comes after the decimal mark. "1.234,5" and "1.234.567" are
//   grouped under de_DE, "1,234.5" and "1,000" under C, "1 234,5" under fr_FR (any blank counts
//   where the locale groups with one). "0.203" groups nothing under de_DE, so the C notation
//   reads it as 0.203; "0,203" and "12,5" are no number under C.
// - The user's reading is taken where it is the only one, or where it took the locale's own
//   decimal mark ("1,413" is 1.413 under de_DE); else the C reading ("2.5" under de_DE).
// - Two readings: where the user's reading took a group mark that the C notation reads as its
//   decimal point, the text means a thousand times one or the other ("1.413", "12.500", "-7.000"
//   under de_DE: 1413 or 1.413). Such a text is no number; the box refuses it with both readings
//   and how to type each (TwoReadings).
// - Anything else is no number: never 0, never the part of the text that reads as one.
//
// The numbers the program puts into boxes are written without digit grouping (or keep their
// decimals, "1.413,0"), so they read back as themselves. Every box states what it refuses under
// its own name (RefusalText, Refusal).

#include <QString>

#include <optional>

namespace TypedNumber {

// The number the text holds, finite; nothing for a text with two readings and for any other
// text that is no number.
std::optional<double> Parse(const QString& text);

// For a text with two readings in the user's locale, the refusal that names both and how to
// type each, in the locale's notation: "\"1.413\" can mean 1413 or 1,413: type 1413 or 1,413."
// under de_DE. Empty for any other text.
QString TwoReadings(const QString& text);

// What a box says to a text Parse finds no number in: TwoReadings for a text with two readings,
// else Otherwise, the box's own refusal of a text that is no number.
QString Refusal(const QString& text, const QString& otherwise);

// True when the text is a number, also one with two readings: for texts the program shows
// (a grouped "1.000" under de_DE is a number a spreadsheet takes), never for a box's reading.
bool IsNumber(const QString& text);

// A number as the program shows it in the user's locale, without its group marks ("1.234.567"
// becomes "1234567" under de_DE): what the program puts into a box the user may leave as it is.
QString Ungrouped(const QString& shown);

// The whole number the text holds when it lies from Low to High inclusive, however it is written
// ("1,000" under C, "1 500" under fr_FR, "1e3"); nothing for a text that is no number, a number
// with a fraction (never rounded into a whole one: "10,5" is no address) or a value outside the
// range (never cut down to fit its register). WholeRefusalText says why a box refuses the text.
std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high);

// True when the text holds a number with a fraction ("12.5", "12,5" under de_DE); false for a
// whole number, however it is written ("1,000" under C is one thousand), and for no number.
bool HasFraction(const QString& text);

// The number at the start of the text, read as Parse reads ("12.5 psi" is 12.5, "1.2.3" is 1.2);
// nothing when the text does not start with one (blanks before it skipped). When the longest
// number at the start is beyond a double ("1.23e400 psi") there is none, and no shorter part of
// it is taken. When the longest number at the start has two readings ("1.413 psi" under de_DE)
// there is none either, and
// TwoReadings (when given and still empty) receives its refusal: of the fields of one text read
// in turn, the first with two readings is named. For texts that carry a number and more (a unit,
// a field of a time), never for what a user typed into a box of one number.
std::optional<double> Leading(const QString& text, QString* twoReadings = nullptr);

// The refusal of a box that holds no number, naming the box by its caption (without its colon):
// "Expected Temperature must be a number.", or for a text with two readings "Expected
// Temperature: \"1.413\" can mean 1413 or 1,413: type 1413 or 1,413." A box with words of its
// own for a text that is no number ("Scale must be numeric") gives them as Otherwise; a text with
// two readings is still refused under the box's name.
QString RefusalText(const QString& box, const QString& text, const QString& otherwise = {});

// The refusal of a box that takes a whole number (records, addresses, serial numbers, counts),
// naming the box by its caption; empty when the text holds a whole number, however it is written
// ("1,000" under C, "1 500" under fr_FR). A number with a fraction is never rounded into one:
// "# Records takes a whole number: \"1.500\" is 1,5." under fr_FR. A text with two readings is
// refused as RefusalText refuses it, offering only the whole reading where the other has a
// fraction ("1.500" under de_DE: type 1500); a text that is no number gets "... must be a whole
// number.", or the box's own words given as Otherwise. The box still checks its own range.
QString WholeRefusalText(const QString& box, const QString& text, const QString& otherwise = {});
// The same for a box that takes a whole number from Low to High: empty when Whole takes the text;
// WholeRefusalText's refusal of a fraction or two readings, NotNumber (the box's own words) for a
// text that is no number, and OutOfRange for a whole number outside the range.
QString WholeRefusalText(const QString& box, const QString& text, qint64 low, qint64 high, const QString& notNumber,
                         const QString& outOfRange);

}  // namespace TypedNumber
