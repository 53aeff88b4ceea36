#pragma once

// The points of the plotted lines and markers, in pixels of the plot. The x position of every
// visible record is computed once per drawing pass and serves every column.
//
// A full pass draws a column's records as one polyline. Where many records fall on one pixel
// column, only that column's first, lowest, highest and last point are kept: the line through
// them covers exactly the pixels the line through every record covers, so a million records
// cost a few thousand vertices.

#include <QPoint>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace graph {

struct GraphState;

// The vertical scale of a value axis: y(v) = bottom - (v - lower) * k.
struct ValueScale {
    double lower = 0;
    double k = 0;
    double bottom = 0;
    double y(double v) const { return bottom - (v - lower) * k; }
};

// x positions of records From to To (into X[0 .. To - From]) for a time window from Lower over
// Span days onto PlotLeft to PlotRight: round((t - Lower) x width / Span) + PlotLeft, halves to
// even, limited to a range that stays exact in integers.
void TimePositions(const GraphState& state, qint32 from, qint32 to, double lower, double span, int plotLeft,
                   int plotRight, std::vector<int>& x);

// The polyline of column Values for records First to Last, starting at record Start (the record
// before the window, its point not held to the plot): every vertex held between Top and Bottom,
// so a value outside the limits lies on the nearest edge. X holds the positions from Start on.
// Step 1 keeps every record's contribution (reduced per pixel column); a larger step keeps every
// Step-th record only (the thinned line of a fast pass). Values that are not numbers are left out.
void ColumnPolyline(const std::vector<double>& values, const std::vector<int>& x, qint32 start, qint32 first,
                    qint32 last, qint32 step, const ValueScale& scale, int top, int bottom,
                    std::vector<QPoint>& out);

// The marker centres of a column: records First to Last with a value within Lower to Upper and a
// time at or after TimeLower, up to the first record after TimeUpper. Each distinct pixel once.
void MarkerPoints(const GraphState& state, int column, const std::vector<int>& x, qint32 start, qint32 first,
                  qint32 last, double lower, double upper, double timeLower, double timeUpper,
                  const ValueScale& scale, std::vector<QPoint>& out);

}  // namespace graph
