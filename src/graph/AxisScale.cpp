/*
 * Turns the limits in a GraphState into tick marks and a range of records, and turns scroll bar
 * positions back into limits. ZoomAllOutLimits has to run first, because it records the origin and
 * scale from which HScrollLimits and VScrollLimits compute. Those two change only the current
 * limits, so Rescale must follow before ticks and records agree with them again. The scroll bar
 * functions work on a ScrollBarState alone.
 */
#include "graph/AxisScale.h"

#include "link/Numeric.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace graph {

namespace {

constexpr double kSecondsPerDay = 86400.0;

bool validAxis(int axis) { return axis >= 0 && axis <= kMaxAxis; }

}  // namespace

double TickStep(double span, int decimals)
{
    span = std::fabs(span);
    if (span == 0 || !std::isfinite(span))
        span = 1;
    // Starts with 10 to 100 steps in the span and coarsens them. A span of 250 starts at 10, has
    // 25 steps and ends at 20; a span of 700 has 70 steps and ends at 50.
    double step = std::pow(10.0, std::floor(std::log(span) / std::log(10.0)) - 1);
    if (span / step > 30)
        step *= 5;
    if (span / step > 15)
        step *= 2;
    // Steps finer than the last decimal shown would give neighbouring ticks the same label.
    const double floor = std::pow(10.0, -decimals);
    return floor > step ? floor : step;
}

double FirstTick(double lower, double step)
{
    if (!(step > 0) || !std::isfinite(lower))
        return lower;
    // The result lies at or below the lower limit: 7 with a step of 5 gives 5.
    return std::floor(lower / step) * step;
}

std::pair<double, double> SnapTimeWindow(double lower, double upper)
{
    const double lo = std::floor(lower * kSecondsPerDay) / kSecondsPerDay;
    // The end goes up from 0.4 of a second on: 10.5 becomes 11 and 10.3 becomes 10. The small
    // addition is about a tenth of a second.
    const double hi = std::floor(upper * kSecondsPerDay + 0.6) / kSecondsPerDay + 0.0000012;
    return {lo, hi};
}

std::pair<qint32, qint32> FindRecordRange(const GraphState& state, double lower, double upper, qint32 previousFirst)
{
    const qint32 n = state.recordCount;
    if (n < 1 || state.time.size() <= static_cast<std::size_t>(n))
        return {1, 1};
    const double* t = state.time.data();
    // Stays the result when no record reaches the lower limit, so it must be a valid record
    // number.
    qint32 first = std::clamp(previousFirst, 1, n);
    qint32 last = n;
    if (state.timeOrdered) {
        // The first record from the second on at or after Lower, and the first from First on at
        // or after Upper: the linear rules below, found by bisection.
        const double* hit = std::lower_bound(t + std::min(2, n + 1), t + n + 1, lower);
        // The record before the hit is taken. For stamps 1, 2, 3, 4 and a window of 2.5 to 3.5 the
        // range is records 2 to 4, which encloses the window.
        if (hit != t + n + 1)
            first = std::max<qint32>(1, static_cast<qint32>(hit - t) - 1);
        const double* end = std::lower_bound(t + first, t + n + 1, upper);
        last = end != t + n + 1 ? static_cast<qint32>(end - t) : n;
    } else {
        // Bisection needs ascending stamps; without them the records are searched one by one.
        for (qint32 r = 2; r <= n; ++r) {
            if (t[r] >= lower) {
                first = r - 1;
                break;
            }
        }
        for (qint32 r = first; r <= n; ++r) {
            if (t[r] >= upper) {
                last = r;
                break;
            }
        }
    }
    return {first, std::max(first, last)};
}

void Rescale(GraphState& state)
{
    for (int i = 1; i <= state.channelCount && i <= kMaxAxis; ++i) {
        const double lo = state.lower(i);
        const double step = TickStep(state.upper(i) - lo, state.unitDecimals[i]);
        state.tickStep[i] = step;
        state.firstTick[i] = FirstTick(lo, step);
    }
    const auto [lo, hi] = SnapTimeWindow(state.lower(0), state.upper(0));
    state.lower(0) = lo;
    state.upper(0) = hi;
    // Uses the snapped window, so the records match the limits just stored.
    const auto [first, last] = FindRecordRange(state, lo, hi, state.firstRecord);
    state.firstRecord = first;
    state.lastRecord = last;
}

QString RecordLabel(qint32 first, qint32 count)
{
    return QString::number(first) + QStringLiteral(" of ") + QString::number(count);
}

QString ZoomTooltip(int hLargeChange, int vLargeChange)
{
    const QLocale locale = QLocale::system();
    auto factor = [&](int large) {
        // A window of all scroll units shows 1.0 and half of them 2.0; a size of 0 shows 0.0
        // instead of dividing by it.
        return locale.toString(large > 0 ? double(kScrollUnits) / large : 0.0, 'f', 1);
    };
    return QStringLiteral("Zoom: ") + factor(hLargeChange) + QStringLiteral(" x ") + factor(vLargeChange);
}

void ZoomAllOutLimits(GraphState& state)
{
    const int n = std::min(state.channelCount, kMaxAxis);
    for (int i = 0; i <= n; ++i) {
        int sel = state.limitSelections[i];
        if (sel < CurrentLimits || sel > UserLimits)
            sel = FullScaleLimits;
        state.limits[CurrentLimits][i] = state.limits[sel][i];
        // Value axes count from their upper limit, since scroll position 0 is the top. Time counts
        // from its lower limit, which is why entry 0 is replaced after the loop.
        state.scrollOrigin[i] = state.upper(i);
        state.scrollScale[i] = (state.upper(i) - state.lower(i)) / kScrollUnits;
    }
    state.scrollOrigin[0] = state.lower(0);
    Rescale(state);
}

void HScrollLimits(GraphState& state, int value, int largeChange)
{
    state.lower(0) = value * state.scrollScale[0] + state.scrollOrigin[0];
    state.upper(0) = state.lower(0) + largeChange * state.scrollScale[0];
}

void VScrollLimits(GraphState& state, int value, int largeChange)
{
    for (int i = 1; i <= state.channelCount && i <= kMaxAxis; ++i) {
        state.upper(i) = state.scrollOrigin[i] - value * state.scrollScale[i];
        state.lower(i) = state.upper(i) - largeChange * state.scrollScale[i];
    }
}

bool ZoomScrollBar(ScrollBarState& bar, double start, double size, double plotStart, double plotEnd)
{
    const double extent = plotEnd - plotStart;
    if (!(extent > 0))
        return false;
    int window = static_cast<int>(Numeric::RoundEvenInt(bar.largeChange * size / extent));
    // Both figures need the old largeChange, so they are computed before it is overwritten. With
    // 1000 units, a selection starting at a quarter of the plot and half as wide gives offset 250
    // and window 500.
    const int offset = static_cast<int>(Numeric::RoundEvenInt((start - plotStart) * bar.largeChange / extent));
    window = std::clamp(window, kMinScrollWindow, kScrollUnits);
    // Value plus window can then never pass the end of the scroll units.
    bar.max = kScrollUnits - window;
    bar.largeChange = window;
    bar.smallChange = std::max<int>(1, static_cast<int>(Numeric::RoundEvenInt(window / 20.0)));
    bar.value = std::clamp(bar.value + std::max(0, offset), 0, bar.max);
    return true;
}

bool ZoomScrollBarAbout(ScrollBarState& bar, double factor)
{
    if (!(factor > 0))
        return false;
    const int window = std::clamp(static_cast<int>(Numeric::RoundEvenInt(bar.largeChange / factor)), kMinScrollWindow,
                                  kScrollUnits);
    // An unchanged window, for instance one already at its smallest or largest, is reported as no
    // zoom.
    if (window == bar.largeChange)
        return false;
    // Half the difference keeps the centre in place: from 1000 to 500 the start moves by 250. When
    // zooming out the shift is negative, and the clamp holds it at the ends.
    const int shift = static_cast<int>(Numeric::RoundEvenInt((bar.largeChange - window) / 2.0));
    bar.max = kScrollUnits - window;
    bar.largeChange = window;
    bar.smallChange = std::max<int>(1, static_cast<int>(Numeric::RoundEvenInt(window / 20.0)));
    bar.value = std::clamp(bar.value + shift, 0, bar.max);
    return true;
}

void LimitSelect(GraphState& state, int param, int selection)
{
    if (!validAxis(param) || selection < CurrentLimits || selection > UserLimits)
        return;
    // Choosing the same set again keeps a zoomed or scrolled view. The user set is copied every
    // time, because LimitUser may have changed its numbers.
    if (selection != state.limitSelections[param] || selection == UserLimits)
        state.limits[CurrentLimits][param] = state.limits[selection][param];
    state.limitSelections[param] = selection;
}

void LimitUser(GraphState& state, int param, double lower, double upper)
{
    if (!validAxis(param))
        return;
    // Only stores the numbers; the axis takes them over when LimitSelect is called with the user
    // set.
    state.lower(param, UserLimits) = lower;
    state.upper(param, UserLimits) = upper;
}

}  // namespace graph
