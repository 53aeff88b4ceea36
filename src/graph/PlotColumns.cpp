#include "graph/PlotColumns.h"

#include "graph/GraphState.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace graph {

namespace {

// Far enough outside any picture that a clipped segment keeps its direction, near enough that
// painter arithmetic stays exact.
constexpr double kFar = 1 << 22;

int toPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -kFar, kFar)));
}

}  // namespace

void TimePositions(const GraphState& state, qint32 from, qint32 to, double lower, double span, int plotLeft,
                   int plotRight, std::vector<int>& x)
{
    x.clear();
    if (to < from || from < 0 || static_cast<std::size_t>(to) >= state.time.size())
        return;
    x.resize(static_cast<std::size_t>(to - from + 1));
    const double perDay = span > 0 && std::isfinite(span) ? (plotRight - plotLeft) / span : 0.0;
    const double* t = state.time.data();
    for (qint32 r = from; r <= to; ++r)
        x[static_cast<std::size_t>(r - from)] = toPixel((t[r] - lower) * perDay + plotLeft);
}

void ColumnPolyline(const std::vector<double>& values, const std::vector<int>& x, qint32 start, qint32 first,
                    qint32 last, qint32 step, const ValueScale& scale, int top, int bottom,
                    std::vector<QPoint>& out)
{
    out.clear();
    if (start > first || last < first || static_cast<std::size_t>(last) >= values.size() ||
        static_cast<std::size_t>(last - start) >= x.size())
        return;
    const double* v = values.data();
    const int* xs = x.data() - start;  // indexed by record
    auto yOf = [&](double value) {
        return std::clamp(static_cast<int>(std::nearbyint(std::clamp(scale.y(value), -kFar, kFar))), top, bottom);
    };

    if (!std::isnan(v[start]))
        out.emplace_back(xs[start], toPixel(scale.y(v[start])));

    if (step > 1) {
        for (qint64 r = first; r <= last; r += step) {
            if (!std::isnan(v[r]))
                out.emplace_back(xs[r], yOf(v[r]));
        }
        return;
    }

    // One pixel column at a time: its first, lowest, highest and last vertex, in record order.
    bool open = false;
    int cx = 0;
    int yFirst = 0, yLow = 0, yHigh = 0, yLast = 0;
    qint32 rLow = 0, rHigh = 0;
    auto push = [&](int px, int py) {
        if (out.empty() || out.back() != QPoint(px, py))
            out.emplace_back(px, py);
    };
    auto flush = [&] {
        push(cx, yFirst);
        if (rLow < rHigh) {
            push(cx, yLow);
            push(cx, yHigh);
        } else {
            push(cx, yHigh);
            push(cx, yLow);
        }
        push(cx, yLast);
    };
    for (qint32 r = first; r <= last; ++r) {
        if (std::isnan(v[r]))
            continue;
        const int px = xs[r];
        const int py = yOf(v[r]);
        if (open && px == cx) {
            if (py < yLow) {
                yLow = py;
                rLow = r;
            }
            if (py > yHigh) {
                yHigh = py;
                rHigh = r;
            }
            yLast = py;
            continue;
        }
        if (open)
            flush();
        open = true;
        cx = px;
        yFirst = yLow = yHigh = yLast = py;
        rLow = rHigh = r;
    }
    if (open)
        flush();
}

void MarkerPoints(const GraphState& state, int column, const std::vector<int>& x, qint32 start, qint32 first,
                  qint32 last, double lower, double upper, double timeLower, double timeUpper,
                  const ValueScale& scale, std::vector<QPoint>& out)
{
    out.clear();
    if (column < 1 || static_cast<std::size_t>(column) >= state.values.size())
        return;
    const std::vector<double>& values = state.values[static_cast<std::size_t>(column)];
    if (start > first || last < first || static_cast<std::size_t>(last) >= values.size() ||
        static_cast<std::size_t>(last) >= state.time.size() || static_cast<std::size_t>(last - start) >= x.size())
        return;
    std::unordered_set<qint64> seen;
    for (qint32 r = first; r <= last; ++r) {
        const double v = values[static_cast<std::size_t>(r)];
        const double t = state.time[static_cast<std::size_t>(r)];
        if (!(v >= lower && v <= upper && t >= timeLower))
            continue;
        if (t > timeUpper)
            break;
        const QPoint p(x[static_cast<std::size_t>(r - start)], toPixel(scale.y(v)));
        if (!out.empty() && out.back() == p)
            continue;
        if (seen.insert((qint64(p.x()) << 32) ^ quint32(p.y())).second)
            out.push_back(p);
    }
}

}  // namespace graph
