#pragma once

// The arithmetic of the graph's axes: tick steps of the value axes, the whole-second time window,
// the visible record range, the scroll model that maps the two scroll bars onto the current
// limits, the zoom rectangle, and the choice of stored limits per axis.
//
// Scroll model: each scroll bar spans 30000 units standing for the whole range its axes had at
// the last zoom-out; the bar's large change is the visible window in those units, its maximum
// 30000 less that, and the zoom factor of its axes 30000 / large change.

#include "graph/GraphState.h"

#include <QString>

#include <utility>

namespace graph {

inline constexpr int kScrollUnits = 30000;
// The smallest window a zoom leaves: a 6000-fold zoom.
inline constexpr int kMinScrollWindow = 5;

// The label step of a value axis spanning Span (a span of 0 counts as 1), never finer than the
// last displayed decimal of a unit with Decimals decimals.
double TickStep(double span, int decimals);
// The largest multiple of Step at or below Lower.
double FirstTick(double lower, double step);

// The time window snapped to whole seconds: the lower limit down to its second, the upper to its
// nearest second (0.4 s and more going up) plus 0.0000012 day.
std::pair<double, double> SnapTimeWindow(double lower, double upper);

// The visible records for the time window: first is the record just before the first one at or
// after Lower (so that the line into the window is drawn), last the first record at or after
// Upper (the last record when none). When no record from the second on reaches Lower, first
// keeps PreviousFirst. Both are kept within 1 <= first <= last <= recordCount.
std::pair<qint32, qint32> FindRecordRange(const GraphState& state, double lower, double upper, qint32 previousFirst);

// Tick steps and first ticks of every value axis, the snapped time window and the record range.
void Rescale(GraphState& state);

// "First of Count": the label beside the horizontal scroll bar.
QString RecordLabel(qint32 first, qint32 count);
// "Zoom: 2.0 x 1.0" for the large changes of the horizontal and vertical scroll bars.
QString ZoomTooltip(int hLargeChange, int vLargeChange);

// The state of one scroll bar as the scroll model sees it.
struct ScrollBarState {
    int max = 0;
    int largeChange = kScrollUnits;
    int smallChange = 1;
    int value = 0;
    bool operator==(const ScrollBarState&) const = default;
};

// Every axis takes its selected stored limits as current limits, and the scroll model is fixed
// on them (origin the upper limit of a value axis, the lower of the time axis). Then Rescale.
void ZoomAllOutLimits(GraphState& state);
// The time limits for a horizontal position; the value limits for a vertical one.
void HScrollLimits(GraphState& state, int value, int largeChange);
void VScrollLimits(GraphState& state, int value, int largeChange);

// A zoom rectangle from Start over Size pixels along one axis of a plot running from PlotStart
// to PlotEnd narrows the bar's window to the rectangle's part of it. False (bar unchanged) when
// the plot has no extent along that axis.
bool ZoomScrollBar(ScrollBarState& bar, double start, double size, double plotStart, double plotEnd);
// The keyboard's zoom: the bar's window narrowed by Factor (above 1: zoom in) or widened (below 1:
// zoom out) about its middle, kept within the whole range and no narrower than the smallest
// window; the small change follows as for a rectangle. Zooming in by 2 is the rectangle over the
// middle half of the plot. False when the window stays as it was.
bool ZoomScrollBarAbout(ScrollBarState& bar, double factor);

// Axis Param (0 to 32) shows the stored limits Selection (1 Full Scale, 2 Data, 3 User): copied
// into its current limits when the selection changes, and again when User is chosen once more
// (User limits just edited take effect). Out-of-range arguments change nothing.
void LimitSelect(GraphState& state, int param, int selection);
// Stores the User limits of axis Param; the current limits change only through LimitSelect or a
// zoom-out.
void LimitUser(GraphState& state, int param, double lower, double upper);

}  // namespace graph
