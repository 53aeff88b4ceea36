#pragma once

// Paints the whole graph of a GraphState onto any painter: the window's off-screen picture, a
// printed page or an exported image. One pass draws the session name as title, one value axis
// per plotted channel in a band of its own with its rotated title (the legend), the time axis,
// the optional grid, and each plotted channel as a line with optional point markers, everything
// after the frame clipped to the plot rectangle.
//
// The fast form, asked for while the user drags a scroll bar or resizes the window and taken
// only when 5000 or more records are visible, draws every hundredth of the file's records as a
// thick light line and no markers; the window follows it with a full pass when the user pauses.

#include "graph/GraphSettings.h"
#include "graph/GraphState.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QPainter;

namespace graph {

// Visible spread (last - first record) from which a pass asked to be fast is fast.
inline constexpr qint32 kFastSpread = 5000;

struct PaintOptions {
    bool color = true;    // "In Color"
    bool markers = false;  // "Data Points"
    bool grid = true;     // "Grid"
    bool fast = false;    // the fast form is asked for
    QFont font;           // the graph font (its point size is "the graph font size")
    QColor textColor = Qt::black;
    QColor background = Qt::white;
};

struct PaintResult {
    bool drawn = false;  // false: fewer than 2 records, nothing was touched
    bool fast = false;   // the fast form was used
    // The plot rectangle (right and bottom are the edges' coordinates, not past them).
    int plotLeft = 0;
    int plotTop = 0;
    int plotRight = 0;
    int plotBottom = 0;
    std::array<int, kAxes> axisX{};
    int timeTicks = 0;  // ticks drawn on the time axis
};

class GraphPainter {
public:
    // The texts a long pass shows on the window's loading label, and its progress in records.
    std::function<void(const QString&)> caption;
    std::function<void(qint64)> progress;

    // Paints onto Painter over (0, 0) to Size.
    PaintResult Paint(QPainter& painter, const QSize& size, const GraphState& state, const ChannelSettings& channels,
                      const PaintOptions& options);
    // Paints into Target of Painter; the result's coordinates are Target's own.
    PaintResult Paint(QPainter& painter, const QRect& target, const GraphState& state,
                      const ChannelSettings& channels, const PaintOptions& options);

    // The point marker of column Column (1 to 8; none for others) in Color: a small symbol glyph
    // the size of the graph's 8-point marker font.
    static QImage MarkerImage(int column, const QColor& color, qreal devicePixelsPerPoint = 96.0 / 72.0);
    // The marker text of the channel's legend and points has a glyph for columns 1 to 8 only.
    static bool HasMarker(int column) { return column >= 1 && column <= 8; }

    static QColor Color(Rgb rgb) { return QColor(Red(rgb), Green(rgb), Blue(rgb)); }

    // Draws Lines with Painter's pen. With a solid pen 2 pixels wide and square caps (the full
    // pass's lines), a vertical segment is filled as the rectangle the pen would cover: the same
    // pixels, without stroking it.
    static void DrawLines(QPainter& painter, const std::vector<QLine>& lines);

private:
    std::vector<QPoint> points_;
    std::vector<QLine> lines_;
};

// A value with Decimals decimals in the locale's number format (the axis labels).
QString FormatAxisValue(double value, int decimals);

}  // namespace graph
