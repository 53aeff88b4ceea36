/*
 * Converts between calendar dates and day-count doubles. Both encoders reduce their input to a
 * calendar day and a time of day, which encode joins; both decoders check the range first, then
 * let split take the value apart. An invalid date encodes as 0, the same value as the epoch's
 * midnight.
 */
#include "link/DateTime.h"

#include "platform/Platform.h"

#include <cmath>

namespace DateTime {

namespace {
constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kMsPerDay = 86400000;

const QDate& epoch()
{
    static const QDate day(1899, 12, 30);
    return day;
}

// Days before the epoch count backwards while their time of day still counts forwards: 29
// December 1899, 06:00 is -1.25.
double encode(qint64 calendarDay, double msOfDay)
{
    const double fraction = msOfDay / static_cast<double>(kMsPerDay);
    return calendarDay >= 0 ? static_cast<double>(calendarDay) + fraction
                            : static_cast<double>(calendarDay) - fraction;
}

bool inRange(double value) { return std::isfinite(value) && value >= MinValue && value < EndValue; }

// The calendar day and the time of day of a value, the time rounded to units of unitMs.
struct Split {
    qint64 day;
    qint64 msOfDay;
};
Split split(double value, qint64 unitMs)
{
    // Truncation towards zero keeps the day of a negative value: -1.25 gives day -1 and fraction
    // 0.25, 06:00, where floor would give day -2.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    qint64 day = static_cast<qint64>(whole);
    qint64 ms = std::llround(fraction * static_cast<double>(kMsPerDay / unitMs)) * unitMs;
    // Rounding can reach a full day: 23:59:59.6 in whole seconds becomes 86400000 ms, which is
    // midnight of the following day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += 1;
    }
    return {day, ms};
}
}  // namespace

double FromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    return encode(epoch().daysTo(value.date()), value.time().msecsSinceStartOfDay());
}

QDateTime ToQDateTime(double value)
{
    if (!inRange(value))
        return {};
    const Split s = split(value, 1);
    return QDateTime(epoch().addDays(s.day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(s.msOfDay)));
}

double FromParts(int year, int month, int day, int hour, int minute, int second)
{
    // Months outside 1 to 12 move into the neighbouring years.
    const int zeroBasedMonth = month - 1;
    // Integer division truncates towards zero, so negative months are biased by 11 to round down:
    // month 0 gives -1 here, a shift of -1 and month 12.
    const int yearShift = zeroBasedMonth >= 0 ? zeroBasedMonth / 12 : -((11 - zeroBasedMonth) / 12);
    const int normalisedMonth = zeroBasedMonth - 12 * yearShift + 1;
    const QDate first(year + yearShift, normalisedMonth, 1);
    if (!first.isValid())
        return 0;
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    qint64 extraDays = seconds / kSecondsPerDay;
    qint64 secondsOfDay = seconds % kSecondsPerDay;
    // The remainder keeps the dividend's sign: hour -1 leaves -3600, which becomes 82800, 23:00 of
    // the day before.
    if (secondsOfDay < 0) {
        secondsOfDay += kSecondsPerDay;
        extraDays -= 1;
    }
    const qint64 calendarDay = epoch().daysTo(first) + (day - 1) + extraDays;
    return encode(calendarDay, static_cast<double>(secondsOfDay * 1000));
}

double Now() { return FromQDateTime(platform::clock().now()); }

std::optional<Parts> ToParts(double value)
{
    if (!inRange(value))
        return std::nullopt;
    const Split s = split(value, 1000);
    const QDate date = epoch().addDays(s.day);
    // Rounding can carry the last half second of 9999 into year 10000, past the scale.
    if (!date.isValid() || date.year() > 9999)
        return std::nullopt;
    const qint64 seconds = s.msOfDay / 1000;
    Parts p;
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

}  // namespace DateTime
