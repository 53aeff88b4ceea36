/*
 * Turns a time window, in days, into labelled ticks without keeping any state between calls.
 * LabelRoom yields the room ChooseStep needs, and the chosen step then goes to Ticks, which starts
 * at FirstTick and walks to the upper end. Labels and day comparisons share DateTime::ToParts, and
 * a time it cannot split gets empty labels.
 */
#include "graph/TimeAxis.h"

#include "link/DateTime.h"
#include "link/Numeric.h"

#include <cmath>
#include <limits>

namespace graph::timeaxis {

namespace {

constexpr double kSecond = 1.0 / 86400.0;

// Seconds up to 12 hours, then days.
constexpr double kStepSeconds[17] = {1,   2,   5,    10,   15,   30,   60,    120,  300,
                                     600, 900, 1800, 3600, 7200, 21600, 43200, 86400};
constexpr double kStepDays[12] = {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The calendar day of a day number as its labels show it (rounded to the second).
qint64 dayOf(double t)
{
    const auto p = DateTime::ToParts(t);
    if (!p)
        return std::numeric_limits<qint64>::min();
    // Packed as yyyymmdd, so 12 December 1999 gives 19991212; Ticks only tests it for equality.
    return qint64(p->year) * 10000 + p->month * 100 + p->day;
}

}  // namespace

double StepDays(int entry)
{
    if (entry < 1)
        entry = 1;
    if (entry > kSteps)
        entry = kSteps;
    // Entry 17 is one day, the last in seconds; entry 18 is index 0 of the day table.
    return entry <= 17 ? kStepSeconds[entry - 1] * kSecond : kStepDays[entry - 18];
}

qint64 LabelRoom(double width, double sampleWidth)
{
    // Written as a negation so that NaN is refused too.
    if (!(sampleWidth > 0) || !std::isfinite(width))
        return 0;
    return Numeric::RoundEvenInt(width / sampleWidth);
}

double ChooseStep(double span, qint64 room)
{
    for (int entry = 1; entry <= kSteps; ++entry) {
        // A span of 1 day with room 8 passes over 2 hours (12 steps) and takes 6 hours (4 steps).
        if (span / StepDays(entry) <= double(room))
            return StepDays(entry);
    }
    return StepDays(kSteps);
}

double FirstTick(double lower, double step)
{
    double first = std::floor(lower / step) * step;
    // With a 2-day step, lower 5 floors to 4 and moves to 6. The tolerance keeps a tick that
    // rounding put just below lower.
    if (lower - kSecond / 3 > first)
        first += step;
    return first;
}

QString TimeLabel(double t)
{
    const auto p = DateTime::ToParts(t);
    if (!p)
        return {};
    return two(p->hour) + QLatin1Char(':') + two(p->minute) + QLatin1Char(':') + two(p->second);
}

QString DateLabel(double t, const QLocale& locale)
{
    const auto p = DateTime::ToParts(t);
    if (!p)
        return {};
    return QString::number(p->day) + QLatin1Char('-') + locale.monthName(p->month, QLocale::ShortFormat) +
           QLatin1Char('-') + QString::number(p->year);
}

std::vector<Tick> Ticks(double lower, double upper, double plotLeft, double plotRight, double step,
                        const QLocale& locale, int maxTicks)
{
    std::vector<Tick> ticks;
    const double span = upper - lower;
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(span > 0) || !(step > 0))
        return ticks;
    const double perDay = (plotRight - plotLeft) / span;
    const double first = FirstTick(lower, step);
    qint64 previousDay = std::numeric_limits<qint64>::min();
    for (int k = 0; k < maxTicks; ++k) {
        // Multiplied from the first tick, so rounding errors do not add up.
        const double t = first + k * step;
        if (t > upper)
            break;
        Tick tick;
        tick.t = t;
        tick.x = (t - lower) * perDay + plotLeft;
        tick.time = TimeLabel(t);
        const qint64 day = dayOf(t);
        // With 6-hour steps from 18:00, the first tick and the midnight tick get dates, 06:00
        // none.
        if (k == 0 || day != previousDay)
            tick.date = DateLabel(t, locale);
        previousDay = day;
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

}  // namespace graph::timeaxis
