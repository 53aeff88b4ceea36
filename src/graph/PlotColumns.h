#pragma once

// The points of the plotted lines and markers, in pixels of the plot.
//
// A column's records are drawn as line segments, each from the previous record's point to the
// next (the pen moves from point to point). Where many records fall on one pixel column, the
// segments between them all stand on that column: together they cover the column from its
// lowest to its highest point, which one vertical segment covers as well. So a full pass keeps,
// per pixel column, the segment arriving from the previous column and that vertical segment, and
// a million records cost a few thousand segments with the very pixels of all of them.
//
// Where the time stamps are in order, the records of one pixel column are found by a search
// over the time stamps rather than record by record, so only the values are read in full.

#include <QLine>
#include <QPoint>
#include <QRect>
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

// The x positions of the records for a time window from Lower over Span days onto PlotLeft to
// PlotRight: round((t - Lower) x width / Span) + PlotLeft, halves to even, limited to a range that
// stays exact in integers (a time that is not a number lies at 0). Computed when asked.
class TimeColumns {
public:
    TimeColumns(const GraphState& state, double lower, double span, int plotLeft, int plotRight);

    // Records 0 to Size() - 1 have a time.
    qint32 Size() const { return size_; }
    int X(qint32 record) const;
    // The first record after Record, up to Last + 1, whose position differs from Record's.
    qint32 ColumnEnd(qint32 record, qint32 last) const;

private:
    const double* time_;
    qint32 size_;
    double lower_;
    double perDay_;
    int left_;
    bool ordered_;
};

// The line segments of column Values for records First to Last, starting at record Start (the
// record before the window, its point not held to the plot): every other point held between Top
// and Bottom, so a value outside the limits lies on the nearest edge. Step 1 keeps every record's
// contribution (reduced per pixel column); a larger step keeps every Step-th record only (the
// thinned line of a fast pass). Values that are not numbers are left out: the line goes on from
// the last number. With a pen at most 2 pixels wide (PenWidth), a segment between neighbouring
// columns that lies within both columns' spans is left out: it would draw no pixel of its own.
void ColumnLines(const std::vector<double>& values, const TimeColumns& x, qint32 start, qint32 first, qint32 last,
                 qint32 step, int penWidth, const ValueScale& scale, int top, int bottom, std::vector<QLine>& out);

// The marker centres of a column: records First to Last with a value within Lower to Upper and a
// time at or after TimeLower, up to the first record after TimeUpper. Each distinct pixel once,
// in record order; Area (the plot) is where nearly all of them lie.
void MarkerPoints(const GraphState& state, int column, const TimeColumns& x, qint32 first, qint32 last,
                  double lower, double upper, double timeLower, double timeUpper, const ValueScale& scale,
                  const QRect& area, std::vector<QPoint>& out);

}  // namespace graph
