#pragma once

// The system's date-time value: a double count of days from 30 December 1899, midnight, with the
// time of day as the fraction; 0 is the empty date. 1 January 2000 is day 36526.

#include <QDateTime>

#include <optional>

namespace DateTime {

// The scale runs from 1 January 100 (MinValue) up to, not including, 1 January 10000 (EndValue).
constexpr double MinValue = -657434.0;
constexpr double EndValue = 2958466.0;

double FromQDateTime(const QDateTime& value);
// The local date-time of a value (invalid for values outside the supported range).
QDateTime ToQDateTime(double value);
// Lenient like a calendar addition: month 0 is December of the year before, month 13 January of
// the next, day 0 the last day of the month before, and hours, minutes and seconds beyond their
// ranges run into the following units.
double FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The platform clock's wall time as a date-time value.
double Now();

// A value split into its calendar fields, rounded to the nearest second.
struct Parts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
// Nothing for values outside the scale (and for NaN).
std::optional<Parts> ToParts(double value);

}  // namespace DateTime
