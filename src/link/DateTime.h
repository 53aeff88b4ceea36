#pragma once

// The system's date-time value: a double count of days from 30 December 1899, midnight, with the
// time of day as the fraction; 0 is the empty date. 1 January 2000 is day 36526.

#include <QDateTime>

namespace DateTime {

double FromQDateTime(const QDateTime& value);
// The local date-time of a value (invalid for values outside the supported range).
QDateTime ToQDateTime(double value);
double FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The platform clock's wall time as a date-time value.
double Now();

}  // namespace DateTime
