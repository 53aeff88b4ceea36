#pragma once

// The continuous-rate dialog's rates: which rates a model offers, the interval of each, and which
// rate the instrument's interval stands for.

#include <QString>
#include <QStringList>

namespace ContinuousRate {

inline constexpr auto kCaption = "Continuous Rate";
inline constexpr auto kOperation = "Continous Interval";
inline constexpr auto kNotNumeric = "Must be numeric.";
inline constexpr auto kTooHigh = "Must be less than 10";
inline constexpr double kHighestRate = 10;
// The interval register holds one word.
inline constexpr qint64 kLongestInterval = 65535;

// Samples per second the model offers, in the order shown; empty for a model without a list.
QStringList Rates(int model, int firmware);
// The interval in milliseconds of a rate: 1000 / rate, rounded down.
int IntervalOf(double rate);
// The entry of Rates that the interval stands for: the rate round(2000 / interval) / 2 (halves
// to even); -1 when the interval is 0 or less or no entry matches.
int Preselect(const QStringList& rates, double interval);
// The rate the interval stands for as Preselect reads it, as the user's locale writes it ("1"
// for 1000 ms, "3.5" for 300 ms, "3,5" under de_DE); empty for an interval of 0 or less.
QString RateText(double interval);
// The instrument's interval as the box shows it: rounded, halves to even.
qint64 ShownInterval(double interval);
// The text the interval box shows for a number of milliseconds.
QString IntervalText(qint64 milliseconds);
// A write of the interval that went out and whose reply was lost: the instrument may or may not
// sample at it now, and OK sends it again.
QString MayBeHeldText(qint64 milliseconds);

}  // namespace ContinuousRate
