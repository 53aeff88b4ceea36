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

// Rounds to the nearest integer, halves to even, for |v| <= kFar: adding and taking away 1.5 x 2^52
// leaves no fraction bits, and the addition rounds as the processor rounds (to nearest, ties to
// even), without a library call per record.
int roundHeld(double v)
{
    constexpr double kShift = 6755399441055744.0;
    return static_cast<int>((v + kShift) - kShift);
}

int toPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return roundHeld(std::clamp(v, -kFar, kFar));
}

// The pen of a line of segments: each point after the first ends a segment from the one before.
struct Pen {
    explicit Pen(std::vector<QLine>& lines) : out(lines) {}

    std::vector<QLine>& out;
    bool down = false;
    QPoint at;

    void lineTo(QPoint p)
    {
        if (down)
            out.emplace_back(at, p);
        at = p;
        down = true;
    }
};

// Widens VLow and VHigh to the numbers of V[R, End) and gives the place of the last number (V[R]
// is one, so the search stops there at the latest). std::min and std::max keep the held value
// when the other is not a number. Four lanes each, so that one comparison need not wait for the
// one before.
qint32 widenToColumn(const double* v, qint32 r, qint32 end, double& vLow, double& vHigh)
{
    double low[4] = {vLow, vLow, vLow, vLow};
    double high[4] = {vHigh, vHigh, vHigh, vHigh};
    qint32 k = r;
    for (; k + 4 <= end; k += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            low[lane] = std::min(low[lane], v[k + lane]);
            high[lane] = std::max(high[lane], v[k + lane]);
        }
    }
    for (; k < end; ++k) {
        low[0] = std::min(low[0], v[k]);
        high[0] = std::max(high[0], v[k]);
    }
    vLow = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    vHigh = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    qint32 lastNumber = end - 1;
    while (std::isnan(v[lastNumber]))
        --lastNumber;
    return lastNumber;
}

// The fast form's line: the start point, then every Step-th record from First on.
void strideLines(const double* v, const TimeColumns& x, qint32 start, qint32 first, qint32 last, qint32 step,
                 const ValueScale& scale, int top, int bottom, std::vector<QLine>& out)
{
    Pen pen(out);
    if (!std::isnan(v[start]))
        pen.lineTo(QPoint(x.X(start), toPixel(scale.y(v[start]))));
    for (qint64 r = first; r <= last; r += step) {
        if (!std::isnan(v[r]))
            pen.lineTo(QPoint(x.X(qint32(r)), std::clamp(toPixel(scale.y(v[r])), top, bottom)));
    }
}

}  // namespace

TimeColumns::TimeColumns(const GraphState& state, double lower, double span, int plotLeft, int plotRight)
    : time_(state.time.data()),
      size_(static_cast<qint32>(std::min<std::size_t>(state.time.size(), std::size_t(INT32_MAX)))),
      lower_(lower),
      perDay_(span > 0 && std::isfinite(span) ? (plotRight - plotLeft) / span : 0.0),
      left_(plotLeft),
      ordered_(state.timeOrdered)
{
}

int TimeColumns::X(qint32 record) const
{
    const double v = (time_[record] - lower_) * perDay_ + left_;
    return toPixel(v);
}

qint32 TimeColumns::ColumnEnd(qint32 record, qint32 last) const
{
    const int x = X(record);
    if (!ordered_) {
        qint32 end = record + 1;
        while (end <= last && X(end) == x)
            ++end;
        return end;
    }
    // In order, the positions never fall: gallop forward, then halve the last stride.
    qint32 inside = record;  // on the column
    qint32 stride = 1;
    qint32 beyond = record;  // past the column or Last + 1
    for (;;) {
        const qint64 probe = qint64(inside) + stride;
        if (probe > last) {
            beyond = last + 1;
            break;
        }
        if (X(qint32(probe)) != x) {
            beyond = qint32(probe);
            break;
        }
        inside = qint32(probe);
        stride = stride < (1 << 29) ? stride * 2 : stride;
    }
    while (beyond - inside > 1) {
        const qint32 mid = inside + (beyond - inside) / 2;
        if (X(mid) == x)
            inside = mid;
        else
            beyond = mid;
    }
    return beyond;
}

void ColumnLines(const std::vector<double>& values, const TimeColumns& x, qint32 start, qint32 first, qint32 last,
                 qint32 step, int penWidth, const ValueScale& scale, int top, int bottom, std::vector<QLine>& out)
{
    const bool thin = penWidth <= 2;
    out.clear();
    if (start < 0 || start > first || last < first || static_cast<std::size_t>(last) >= values.size() ||
        last >= x.Size())
        return;
    const double* v = values.data();
    auto yOf = [&](double value) {
        return std::clamp(toPixel(scale.y(value)), top, bottom);
    };
    Pen pen(out);
    const bool startIsNumber = !std::isnan(v[start]);
    const int yStart = startIsNumber ? toPixel(scale.y(v[start])) : 0;

    if (step > 1) {
        strideLines(v, x, start, first, last, step, scale, top, bottom, out);
        return;
    }

    // One pixel column at a time: the segment from the previous column's last point to this
    // column's first, then the column from its lowest to its highest point. The values are
    // compared as numbers (the pixel is a monotonic function of the value) and turned into
    // pixels once per column. The start point counts in its own, unheld pixel.
    bool open = false;
    int cx = 0;
    int yFirst = 0;
    int count = 0;
    bool withStart = false;    // the start point is in this column
    bool lastIsStart = false;  // and is its last point
    bool anyValue = false;     // the column has a record other than the start
    double vLow = 0, vHigh = 0, vLast = 0;
    // The previous column's span, for the test whether the segment between them shows.
    bool previous = false;
    int previousX = 0, previousLow = 0, previousHigh = 0;
    auto flush = [&] {
        int lo = yFirst, hi = yFirst;
        if (count >= 2) {
            if (anyValue) {
                const int a = yOf(vLow);
                const int b = yOf(vHigh);
                lo = std::min(a, b);
                hi = std::max(a, b);
                if (withStart) {
                    lo = std::min(lo, yStart);
                    hi = std::max(hi, yStart);
                }
            } else {
                lo = hi = yStart;
            }
        }
        // A segment to the next pixel column whose ends both lie a pixel inside both columns'
        // spans covers no pixel the two spans do not: a pen at most 2 pixels wide reaches one
        // pixel beside and beyond the segment, as far as the spans themselves reach.
        const QPoint to(cx, yFirst);
        const bool hidden = thin && pen.down && previous && std::abs(cx - previousX) == 1 &&
                            std::min(pen.at.y(), to.y()) > std::max(lo, previousLow) &&
                            std::max(pen.at.y(), to.y()) < std::min(hi, previousHigh);
        if (hidden)
            pen.at = to;
        else
            pen.lineTo(to);
        previous = true;
        previousX = cx;
        previousLow = lo;
        previousHigh = hi;
        if (count < 2)
            return;
        out.emplace_back(cx, lo, cx, hi);
        pen.at = QPoint(cx, lastIsStart ? yStart : yOf(vLast));
    };
    if (startIsNumber) {
        open = true;
        cx = x.X(start);
        yFirst = yStart;
        count = 1;
        withStart = lastIsStart = true;
    }
    qint32 r = first;
    while (r <= last) {
        if (std::isnan(v[r])) {
            ++r;
            continue;
        }
        const int px = x.X(r);
        if (!(open && px == cx)) {
            if (open)
                flush();
            open = true;
            cx = px;
            yFirst = yOf(v[r]);
            count = 0;
            withStart = false;
            anyValue = true;
            vLow = vHigh = v[r];
        } else if (!anyValue) {
            vLow = vHigh = v[r];
            anyValue = true;
        }
        // The rest of this pixel column: lowest, highest and last number.
        const qint32 end = x.ColumnEnd(r, last);
        const qint32 lastNumber = widenToColumn(v, r, end, vLow, vHigh);
        vLast = v[lastNumber];
        count += lastNumber > r ? 2 : 1;
        lastIsStart = false;
        r = end;
    }
    if (open)
        flush();
}

void MarkerPoints(const GraphState& state, int column, const TimeColumns& x, qint32 first, qint32 last,
                  double lower, double upper, double timeLower, double timeUpper, const ValueScale& scale,
                  const QRect& area, std::vector<QPoint>& out)
{
    out.clear();
    if (column < 1 || static_cast<std::size_t>(column) >= state.values.size())
        return;
    const std::vector<double>& values = state.values[static_cast<std::size_t>(column)];
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= values.size() || last >= x.Size())
        return;
    // The pixels already marked: a bit per pixel of Area, a set for any outside it.
    const QRect box = area.normalized();
    const std::size_t width = static_cast<std::size_t>(std::max(0, box.width()));
    std::vector<std::uint64_t> marked((width * static_cast<std::size_t>(std::max(0, box.height())) + 63) / 64);
    std::unordered_set<qint64> outside;
    auto firstTime = [&](const QPoint& p) {
        if (box.contains(p)) {
            const std::size_t bit =
                static_cast<std::size_t>(p.y() - box.top()) * width + static_cast<std::size_t>(p.x() - box.left());
            const std::uint64_t mask = std::uint64_t(1) << (bit % 64);
            const bool fresh = !(marked[bit / 64] & mask);
            marked[bit / 64] |= mask;
            return fresh;
        }
        return outside.insert((qint64(p.x()) << 32) ^ quint32(p.y())).second;
    };
    for (qint32 r = first; r <= last; ++r) {
        const double v = values[static_cast<std::size_t>(r)];
        const double t = state.time[static_cast<std::size_t>(r)];
        if (!(v >= lower && v <= upper && t >= timeLower))
            continue;
        if (t > timeUpper)
            break;
        const QPoint p(x.X(r), toPixel(scale.y(v)));
        if (!out.empty() && out.back() == p)
            continue;
        if (firstTime(p))
            out.push_back(p);
    }
}

}  // namespace graph
