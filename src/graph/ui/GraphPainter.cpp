/*
 * Turns a GraphState into one picture in a fixed series of steps, each of which leaves
 * measurements for the next. GraphPainter::Paint checks that there is something to draw, builds a
 * PaintPass and calls its steps. The title fixes the top and bottom of the plot, the bands of the
 * value axes fix its left and right, and axes, grid and records are then placed in that rectangle.
 * The helpers at the top walk tick values, measure text on the painter's own device and fill
 * rectangles. DrawLines is the last stage for channel lines and takes a shorter way for vertical
 * segments when the pixels come out the same.
 */
#include "graph/ui/GraphPainter.h"

#include "graph/PlotColumns.h"
#include "graph/TimeAxis.h"
#include "graph/ui/RotatedText.h"
#include "link/Numeric.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace graph {

namespace {

constexpr int kMaxTicks = 1000;  // a value axis has about 30 ticks; this only stops bad limits
constexpr int kTickPixels = 8;   // the closest time ticks are drawn

// NaN would pass through the clamp unchanged and has no defined conversion to int, so non-finite
// values become 0 first. The limits of 1e9 fit a 32-bit int and leave room for the small offsets
// that callers add.
int round(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(Numeric::RoundEvenInt(std::clamp(v, -1e9, 1e9)));
}

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// The scale span of an axis: a span of 0 counts as 1, as the tick steps take it.
double scaleSpan(double lower, double upper)
{
    // Callers divide the plot height or width by this span. With both limits at 5 the axis counts
    // as one unit long instead of dividing by zero.
    const double span = upper - lower;
    return span == 0 ? 1.0 : span;
}

// Prints Text with its top-left corner at (X, Y).
void printAt(QPainter& p, double x, double y, const QString& text)
{
    // drawText takes the baseline, so the ascent is added to reach it from the top edge. The
    // metrics are taken for the painter's device, because a printer and a screen give the same
    // font different pixel heights.
    p.drawText(QPointF(x, y + QFontMetricsF(p.font(), p.device()).ascent()), text);
}

double textWidth(QPainter& p, const QString& text)
{
    return QFontMetricsF(p.font(), p.device()).horizontalAdvance(text);
}

// The tick values of a value axis from its first tick while at or below Upper.
template <typename F>
double forTicks(double first, double step, double upper, F&& visit)
{
    // The return value matters as well as the visits: it is the first tick above upper, or first
    // itself when there is nothing to walk. ValueAxes prints it when no tick fell inside the
    // limits.
    double v = first;
    // Written as a negated comparison so that a NaN step is turned away together with zero and
    // negative ones.
    if (!(step > 0) || !finite(first, upper))
        return v;
    // Each tick is computed from first, not from the tick before it, so rounding errors do not add
    // up along the axis.
    for (int k = 0; k < kMaxTicks; ++k) {
        // With first -0.3 and step 0.1, k = 3 gives about 5.6e-17 in place of 0. That is below the
        // tolerance of 1e-10, so the tick becomes exactly 0.
        v = first + k * step;
        // Values that should be 0 and come out as -1e-17 would read "-0.00".
        if (std::fabs(v) < step * 1e-9)
            v = 0;
        if (v > upper)
            return v;
        visit(v);
    }
    return v;
}

QPen pen(const QColor& color, int width)
{
    // A QPen made from a colour is solid with square caps. DrawLines looks for just that, together
    // with width 2, before it fills vertical segments as rectangles.
    QPen p(color);
    p.setWidth(width);
    return p;
}

QFont sized(const QFont& font, double factor)
{
    // A QFont is sized either in points or in pixels, and the getter of the other unit returns -1.
    // Only the unit in use is scaled, and a pixel size is kept at 1 or more because Qt refuses 0.
    QFont f = font;
    if (font.pointSizeF() > 0)
        f.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        f.setPixelSize(std::max(1, round(font.pixelSize() * factor)));
    return f;
}

// Fills Rects (each a few pixels wide) with the opaque Color straight into the image the painter
// draws on, row by row, when that gives exactly the pixels the painter would fill: an image of 32
// bits a pixel, no transformation but a shift, drawing over, and a clip of one rectangle. The
// raster painter draws into the image's memory as it goes, so both writes land in one picture.
bool fillDirectly(QPainter& painter, const std::vector<QRect>& rects, const QColor& color)
{
    // False means that nothing was written and the caller must draw the rectangles itself. True
    // means the job is done, also when the clip left nothing to fill.
    QPaintDevice* device = painter.device();
    // The type check is what makes the cast to QImage below valid. The colour must be opaque
    // because pixels are overwritten, not blended.
    if (!device || device->devType() != QInternal::Image || color.alpha() != 255 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.transform().type() > QTransform::TxTranslate || painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    auto* image = static_cast<QImage*>(device);
    // For an opaque colour these three formats hold the same 32-bit word, so one pixel value
    // serves them all.
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_ARGB32)
        return false;
    // Only a shift by whole pixels can be copied by moving the rectangles. A fractional one is
    // left to the painter's own rounding.
    const QPoint shift(qRound(painter.transform().dx()), qRound(painter.transform().dy()));
    if (QPointF(shift) != QPointF(painter.transform().dx(), painter.transform().dy()))
        return false;
    QRect allowed = image->rect();
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1)
            return false;
        // clipRegion is given in the painter's logical coordinates, while allowed is in image
        // pixels, hence the shift. The intersection with the image's rectangle keeps every write
        // below inside its memory.
        allowed &= clip.boundingRect().translated(shift);
    }
    if (allowed.isEmpty())
        return true;
    const QRgb pixel = color.rgb() | 0xff000000u;
    // The image's memory as the painter holds it: constBits never makes a copy of it.
    uchar* bits = const_cast<uchar*>(image->constBits());
    // Rows are reached by the byte stride, not by width times 4, as the image defines its own row
    // length.
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& r : rects) {
        const QRect area = r.translated(shift) & allowed;
        if (area.isEmpty())
            continue;
        // The bottom and right of a QRect are inclusive. A rectangle at x = 10 with width 2 has
        // right() = 11, so the fill runs to 12 exclusive and sets pixels 10 and 11.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
            std::fill(row + area.left(), row + area.right() + 1, pixel);
        }
    }
    return true;
}

}  // namespace

QString FormatAxisValue(double value, int decimals)
{
    return QLocale::system().toString(value, 'f', std::clamp(decimals, 0, 15));
}

QImage GraphPainter::MarkerImage(int column, const QColor& color, qreal devicePixelsPerPoint)
{
    // Other columns get a null image. Bands tests for it before drawing, and Points stops at
    // column 8.
    if (!HasMarker(column))
        return {};
    // The glyphs of an 8-point symbol font: about 8 points wide and high.
    const int side = std::max(5, round(8 * devicePixelsPerPoint * 0.85)) | 1;
    // The side is forced odd so that a middle pixel exists. At the default 96/72 pixels per point,
    // 8 * 1.333 * 0.85 is about 9.07, which gives a side of 9, centre 4.5 and radius 4.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 1));
    p.setBrush(color);
    const double s = side;
    const double c = s / 2.0;
    // The half pixel taken off leaves room for half of the 1-pixel outline, which would otherwise
    // be cut at the image's edge.
    const double r = s / 2.0 - 0.5;
    switch (column) {
    case 1: {  // diamond
        QPolygonF d{{c, c - r}, {c + r, c}, {c, c + r}, {c - r, c}};
        p.drawPolygon(d);
        break;
    }
    case 2:  // small square
        p.drawRect(QRectF(c - r * 0.6, c - r * 0.6, r * 1.2, r * 1.2));
        break;
    case 3: {  // four-pointed star
        // The inner corners lie 0.3 of the radius from the centre on both axes, which pulls the
        // sides in between the four points.
        const double k = r * 0.3;
        QPolygonF d{{c, c - r}, {c + k, c - k}, {c + r, c}, {c + k, c + k},
                    {c, c + r}, {c - k, c + k}, {c - r, c}, {c - k, c - k}};
        p.drawPolygon(d);
        break;
    }
    case 4:  // disc
        p.drawEllipse(QPointF(c, c), r, r);
        break;
    case 5:  // square
        p.drawRect(QRectF(c - r, c - r, 2 * r, 2 * r));
        break;
    case 6:  // ring
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, std::max(1.0, s / 6)));
        // The radius shrinks by half the pen width so the outer rim stays at r. With side 9 the
        // pen is 1.5 wide and the radius 3.25, so the rim ends at 4.
        p.drawEllipse(QPointF(c, c), r - s / 12, r - s / 12);
        break;
    case 7:  // cross hair
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, std::max(1.0, s / 8)));
        p.drawEllipse(QPointF(c, c), r * 0.6, r * 0.6);
        p.drawLine(QPointF(c, 0), QPointF(c, s));
        p.drawLine(QPointF(0, c), QPointF(s, c));
        break;
    // Only column 8 arrives here, since HasMarker has turned away everything outside 1 to 8.
    default: {  // hollow diamond
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, std::max(1.0, s / 8)));
        QPolygonF d{{c, c - r + 0.5}, {c + r - 0.5, c}, {c, c + r - 0.5}, {c - r + 0.5, c}};
        p.drawPolygon(d);
        break;
    }
    }
    return image;
}

void GraphPainter::DrawLines(QPainter& painter, const std::vector<QLine>& lines)
{
    if (lines.empty())
        return;
    const QPen& pen = painter.pen();
    // The shortcut holds only for this exact pen, without antialiasing and with nothing but a
    // shift. Under any other setting the stroke covers different pixels, so all lines go to the
    // painter.
    const bool squareTwo = pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap && pen.width() == 2 &&
                           !pen.isCosmetic() && !painter.testRenderHint(QPainter::Antialiasing) &&
                           painter.transform().type() <= QTransform::TxTranslate;
    if (!squareTwo) {
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        return;
    }
    const QColor color = pen.color();
    std::vector<QLine> slanted;
    std::vector<QRect> upright;
    slanted.reserve(lines.size());
    upright.reserve(lines.size());
    for (const QLine& l : lines) {
        // Horizontal segments count as slanted here and are stroked. A segment of a single point
        // has equal x values and becomes a 2 by 2 rectangle.
        if (l.x1() != l.x2()) {
            slanted.push_back(l);
            continue;
        }
        // The pen covers one pixel left and one pixel above of the segment's points.
        const int lo = std::min(l.y1(), l.y2());
        const int hi = std::max(l.y1(), l.y2());
        // A segment at x = 10 from y = 20 to 30 gives the rectangle (9, 19) of 2 by 12, covering
        // columns 9 and 10 and rows 19 to 30.
        upright.emplace_back(l.x1() - 1, lo - 1, 2, hi - lo + 2);
    }
    if (!slanted.empty())
        painter.drawLines(slanted.data(), static_cast<int>(slanted.size()));
    if (!upright.empty() && fillDirectly(painter, upright, color))
        return;
    if (!upright.empty()) {
        painter.save();
        // Without a pen drawRects fills exactly the given rectangles; an outline would widen each
        // of them. The save and restore keep the caller's pen and brush.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRects(upright.data(), static_cast<int>(upright.size()));
        painter.restore();
    }
}

PaintResult GraphPainter::Paint(QPainter& painter, const QRect& target, const GraphState& state,
                                const ChannelSettings& channels, const PaintOptions& options)
{
    painter.save();
    // The origin moves to the target's corner, so the other Paint works from (0, 0) and its result
    // needs the corner added to be used in the painter's coordinates.
    painter.translate(target.topLeft());
    PaintResult result = Paint(painter, target.size(), state, channels, options);
    painter.restore();
    return result;
}

namespace {

// One pass of GraphPainter::Paint: what it draws from, the places its steps share, and one
// function per step.
class PaintPass {
public:
    // The pass keeps references to nearly all its arguments, so they must outlive it. The record
    // count must be at least 1, because the clamps of first and last use it as their upper limit;
    // Paint checks this beforehand. The steps are to be called in the order in which Paint calls
    // them.
    PaintPass(GraphPainter& owner, QPainter& painter, const QSize& size, const GraphState& graphState,
              const ChannelSettings& channelSettings, const PaintOptions& paintOptions, PaintResult& result,
              std::vector<QPoint>& points, std::vector<QLine>& lines)
        : p(painter),
          state(graphState),
          channels(channelSettings),
          options(paintOptions),
          res(result),
          caption(owner.caption),
          progress(owner.progress),
          points_(points),
          lines_(lines),
          n(state.recordCount),
          first(std::clamp(state.firstRecord, 1, n)),
          last(std::clamp(state.lastRecord, first, n)),
          fast(options.fast && last - first >= kFastSpread),
          color(options.color),
          columns(std::min({state.channelCount, kMaxAxis, int(state.values.size()) - 1})),
          width(size.width()),
          height(size.height()),
          // Device pixels per point of the surface, and per graph-font unit of the rotated titles.
          dpi(p.device()->logicalDpiY() > 0 ? p.device()->logicalDpiY() : 96),
          fontPoints(options.font.pointSizeF() > 0 ? options.font.pointSizeF() : options.font.pixelSize() * 72.0 / dpi),
          titleUnit(dpi / 96.0),
          textColor(options.textColor),
          markerScale(dpi / 72.0)
    {
        res.fast = fast;
    }

    // ---- Bottom edge and title ----
    void Title()
    {
        p.setFont(options.font);
        const QFontMetricsF metrics(options.font, p.device());
        th = metrics.height();
        // Room for the 8-pixel ticks, a line of times and a line of dates. With height 600 and th
        // 15 the plot ends at 560, the labels start at 568 and the dates end at 598.
        res.plotBottom = round(height - 10 - 2 * th);
        p.fillRect(QRectF(0, 0, width, height), options.background);
        p.setPen(textColor);
        const QFont titleFont = sized(options.font, 2);
        p.setFont(titleFont);
        const QFontMetricsF titleMetrics(titleFont, p.device());
        printAt(p, (width - titleMetrics.horizontalAdvance(state.title)) / 2, 0, state.title);
        res.plotTop = round(titleMetrics.height() + 8);
    }

    // ---- Size of the rotated titles: the longest (with its marker) fits the height less 24 ----
    void TitleSize()
    {
        face = options.font.family();
        // Titles are measured at twice the graph font's size, scaled to the device: a 10-point
        // font gives 20 at 96 dots per inch and 40 at 192.
        const qint16 fullTitle = static_cast<qint16>(round(2 * fontPoints * titleUnit));
        double longest = 0;
        for (int i = 1; i <= columns; ++i) {
            if (plotted(i))
                longest = std::max<double>(longest, RotatedText::RotatedTextWidth(p, state.axisTitles[i], face, fullTitle, 90));
        }
        if (options.markers)
            longest += 24;
        double titleSize = 2 * fontPoints * titleUnit;
        // One size serves all titles, set by the longest. If it needs 400 pixels and the height is
        // 324, the room is 300 and a size of 20 becomes 15. A height of 24 or less gives 0.
        if (height - 24 < longest && longest > 0)
            titleSize = titleSize * std::max(0.0, height - 24) / longest;
        s = static_cast<qint16>(round(titleSize));
    }

    // ---- Bands: left axes packed from the left edge inward, right axes from the right edge ----
    void Bands()
    {
        p.setFont(options.font);
        res.plotLeft = 0;
        res.plotRight = round(width - 4);
        for (int i = 1; i <= columns; ++i) {
            if (!plotted(i))
                continue;
            const QColor axisColor = color ? Color(channels.plotColor[i]) : textColor;
            p.setPen(axisColor);
            double labelWidth = 0;
            // A first walk over the ticks only measures, because the band's width must be known
            // before the axis can be placed; ValueAxes draws the labels later.
            forTicks(state.firstTick[i], state.tickStep[i], state.upper(i), [&](double v) {
                labelWidth = std::max<double>(labelWidth, round(textWidth(p, FormatAxisValue(v, state.unitDecimals[i]))));
            });
            // With th 15 and a widest label of 40 the band is 21 + 40 + 16 = 77. The label and its
            // 12-pixel offset from the axis take 52 of these, which leaves 25 for the title at the
            // outer edge.
            const int band = round(1.4 * th + labelWidth + 16);
            const QImage marker = options.markers ? MarkerImage(i, axisColor, markerScale) : QImage();
            if (channels.onLeft[i]) {
                // The title is centred on the surface's height by starting half its length from
                // the middle: below it on the left side, above it on the right. The marker sits
                // just before that start.
                const double w = RotatedText::RotatedTextWidth(p, state.axisTitles[i], face, s, 90);
                if (!marker.isNull())
                    p.drawImage(QPointF(res.plotLeft + 6, height / 2 + w / 2), marker);
                RotatedText::PrintRotatedText(p, QPointF(res.plotLeft, height / 2 + w / 2 - 2), state.axisTitles[i], face, s, 90);
                res.plotLeft += band;
                // The axis line stands at the inner edge of its band, and the next left axis
                // starts its own band there. Right axes do the same from the other side.
                res.axisX[i] = res.plotLeft;
            } else {
                const double w = RotatedText::RotatedTextWidth(p, state.axisTitles[i], face, s, 270);
                const double y0 = height / 2 - w / 2;
                if (!marker.isNull())
                    p.drawImage(QPointF(res.plotRight - 6 - marker.width(), y0 - marker.height() - 2), marker);
                RotatedText::PrintRotatedText(p, QPointF(res.plotRight, y0), state.axisTitles[i], face, s, 270);
                res.plotRight -= band;
                res.axisX[i] = res.plotRight;
            }
        }
        if (res.plotLeft == 0)
            res.plotLeft = 4;
        p.setFont(options.font);
        // From here on the rectangle is final. The later steps read these copies, so Bands must
        // have run before any of them.
        left = res.plotLeft;
        right = res.plotRight;
        top = res.plotTop;
        bottom = res.plotBottom;
        timeLower = state.lower(0);
        timeUpper = state.upper(0);
    }

    // ---- Time axis ----
    void TimeAxis()
    {
        const QColor axisColor = color ? Color(channels.plotColor[0]) : textColor;
        const double span = timeUpper - timeLower;
        // The step follows from how much room the plot's width gives to labels as wide as the
        // sample one, so the bands must be settled first.
        const qint64 room = timeaxis::LabelRoom(right - left, textWidth(p, timeaxis::kSampleLabel));
        const double step = timeaxis::ChooseStep(span, room);
        // Ticks closer than a few pixels show nothing more (their grid lines fill the plot): a
        // window of far-apart times (a damaged time stamp far in the future) draws at most one
        // every kTickPixels, so that a pass stays as quick as its records.
        const auto ticks = timeaxis::Ticks(timeLower, timeUpper, left, right, step, QLocale::system(),
                                           std::max(1, (right - left) / kTickPixels + 1));
        res.timeTicks = static_cast<int>(ticks.size());
        for (const auto& tick : ticks) {
            const int x = round(tick.x);
            p.setPen(pen(axisColor, 1));
            p.drawLine(x, bottom, x, bottom + 8);
            double y = bottom + 8;
            const double tw = textWidth(p, tick.time);
            // The label is centred under its tick. One that would begin left of the surface is
            // moved to x = 4 instead, so the first time stays readable.
            printAt(p, x - tw / 2 < 0 ? 4.0 : x - tw / 2, y, tick.time);
            y += th;
            if (!tick.date.isEmpty()) {
                const double dw = textWidth(p, tick.date);
                printAt(p, x - dw / 2 < 0 ? 4.0 : x - dw / 2, y, tick.date);
            }
            if (options.grid && channels.gridLines[0]) {
                p.setPen(pen(Color(channels.gridColor[0]), 1));
                p.drawLine(QPointF(tick.x, bottom), QPointF(tick.x, top));
            }
        }
    }

    // ---- Value axes: line, ticks and labels ----
    void ValueAxes()
    {
        for (int i = 1; i <= columns; ++i) {
            if (!plotted(i))
                continue;
            const double lower = state.lower(i);
            const double upper = state.upper(i);
            const QColor axisColor = color ? Color(channels.plotColor[i]) : textColor;
            p.setPen(pen(axisColor, 1));
            const int ax = res.axisX[i];
            // The axis line comes before the test of the limits, so a channel without finite
            // limits still shows its line, only without ticks and labels.
            p.drawLine(ax, bottom, ax, top);
            if (!finite(lower, upper))
                continue;
            // The second value is pixels per unit: limits of 0 and 50 over a plot 400 pixels high
            // give 8.
            const ValueScale scale{lower, (bottom - top) / scaleSpan(lower, upper), double(bottom)};
            const bool onLeft = channels.onLeft[i];
            const int d = state.digits[i];
            bool any = false;
            const double stop = forTicks(state.firstTick[i], state.tickStep[i], upper, [&](double v) {
                // The first tick may lie below the lower limit; such ticks are passed over and do
                // not count as shown.
                if (v < lower)
                    return;
                any = true;
                const double y = scale.y(v);
                p.drawLine(QPointF(ax, y), QPointF(onLeft ? ax - 10 : ax + 10, y));
                const QString label = FormatAxisValue(v, d);
                printAt(p, onLeft ? ax - 12 - textWidth(p, label) : ax + 10, y - th / 2, label);
            });
            // With limits 5.1 and 5.3, first tick 5 and step 1, no tick lies inside. The walk
            // stops at 6, and that value is printed at half height so the axis is not left without
            // a number.
            if (!any && state.tickStep[i] > 0) {
                const QString label = FormatAxisValue(stop, d);
                printAt(p, onLeft ? ax - 12 - textWidth(p, label) : ax + 10, (top + bottom - th) / 2, label);
            }
        }
    }

    // ---- Value grid: from the second tick on, so none lies on the bottom edge ----
    void ValueGrid()
    {
    for (int i = 1; i <= columns; ++i) {
        if (!plotted(i) || !channels.gridLines[i])
            continue;
        const double lower = state.lower(i);
        const double upper = state.upper(i);
        if (!finite(lower, upper))
            continue;
        p.setPen(pen(color ? Color(channels.gridColor[i]) : textColor, 1));
        const ValueScale scale{lower, (bottom - top) / scaleSpan(lower, upper), double(bottom)};
        // First tick 0, step 10 and upper limit 50 give lines at 10, 20, 30, 40 and 50. A step
        // that is not positive gives none.
        forTicks(state.firstTick[i] + state.tickStep[i], state.tickStep[i], upper, [&](double v) {
            const double y = scale.y(v);
            p.drawLine(QPointF(left, y), QPointF(right, y));
        });
    }
    }

    // ---- Time axis line ----
    void TimeAxisLine()
    {
        // Colour off: the lines and markers are black when the grid was drawn, else in the text colour.
        plainColor = options.grid ? QColor(Qt::black) : textColor;
        p.setPen(pen(color ? Color(channels.plotColor[0]) : plainColor, 1));
        p.drawLine(left, bottom, right, bottom);
    }

    // ---- Everything further stays inside the plot rectangle ----
    void Records()
    {
        // A QRect of this width ends one pixel short of right and bottom, so the records cannot
        // paint over the time axis line or the first right axis. A plot squeezed to nothing gives
        // an empty clip, not a negative size.
        p.setClipRect(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)));
        // One record before the first visible one is included so that the line enters from the
        // left edge instead of starting at the first visible point. Records count from 1.
        const qint32 start = std::max(first - 1, 1);
        say(QStringLiteral("Computing Time Points"));
        // Without finite time limits no record has a place on the x axis, so points and lines are
        // left out while title and axes remain.
        const bool timed = finite(timeLower, timeUpper);
        const TimeColumns x(state, timeLower, scaleSpan(timeLower, timeUpper), left, right);
        if (progress)
            progress(last);
        // Markers come before the lines, so the lines of all channels lie on top of them.
        if (timed && options.markers && !fast)
            Points(x);
        if (timed)
            Lines(x, start);
    }

private:
    // The point markers of each plotted channel.
    void Points(const TimeColumns& x)
    {
        for (int i = 1; i <= std::min(columns, 8); ++i) {
            if (!plotted(i))
                continue;
            const double lower = state.lower(i);
            const double upper = state.upper(i);
            if (!finite(lower, upper))
                continue;
            const QImage marker = MarkerImage(i, color ? Color(channels.plotColor[i]) : plainColor, markerScale);
            // For a marker 9 pixels wide half is 4, which puts its middle column on the point's x.
            const int half = round(marker.width() / 2.0 - 1);
            const double h = marker.height();
            say(QStringLiteral("Plotting ") + state.descriptions[i] + QStringLiteral(" Points"));
            const ValueScale scale{lower, (bottom - top) / scaleSpan(lower, upper), double(bottom)};
            // The added 1 takes in the right and bottom edges themselves, as right and bottom are
            // coordinates of the edges and a QRect counts its size in pixels.
            MarkerPoints(state, i, x, first, last, lower, upper, timeLower, timeUpper, scale,
                         QRect(left, top, right - left + 1, bottom - top + 1), points_);
            for (const QPoint& pt : points_)
                p.drawImage(QPointF(pt.x() - half, pt.y() - h / 2), marker);
            if (progress)
                progress(last);
        }
    }

    // The line of each plotted channel.
    void Lines(const TimeColumns& x, qint32 start)
    {
        // The step comes from the whole file, not from the visible part: 20,000 records give every
        // 200th, however many of them are on screen.
        const qint32 step = fast ? std::max<qint32>(1, static_cast<qint32>(Numeric::RoundEvenInt(n / 100.0))) : 1;
        for (int i = 1; i <= columns; ++i) {
            if (!plotted(i))
                continue;
            const double lower = state.lower(i);
            const double upper = state.upper(i);
            if (!finite(lower, upper))
                continue;
            QColor lineColor = color ? Color(channels.plotColor[i]) : plainColor;
            if (fast)
                lineColor = Color(DefaultGridColor(channels.plotColor[i]));
            // Width 2 lets DrawLines fill vertical segments directly; the 8-pixel lines of the
            // fast form are stroked by the painter.
            const int penWidth = fast ? 8 : 2;
            p.setPen(pen(lineColor, penWidth));
            say(QStringLiteral("Plotting ") + state.descriptions[i] + QStringLiteral(" Lines"));
            const ValueScale scale{lower, (bottom - top) / scaleSpan(lower, upper), double(bottom)};
            ColumnLines(state.values[static_cast<std::size_t>(i)], x, start, first, last, step, penWidth, scale, top,
                        bottom, lines_);
            DrawLines(p, lines_);
            if (progress)
                progress(last);
        }
    }

    void say(const QString& text)
    {
        // Both callbacks are optional, and calling an empty std::function would throw.
        if (caption)
            caption(text);
    }
    bool plotted(int i) const { return channels.plot[static_cast<std::size_t>(i)]; }
    static QColor Color(Rgb rgb) { return GraphPainter::Color(rgb); }
    static QImage MarkerImage(int column, const QColor& color, qreal devicePixelsPerPoint)
    {
        return GraphPainter::MarkerImage(column, color, devicePixelsPerPoint);
    }
    static void DrawLines(QPainter& painter, const std::vector<QLine>& lines)
    {
        GraphPainter::DrawLines(painter, lines);
    }

    QPainter& p;
    const GraphState& state;
    const ChannelSettings& channels;
    const PaintOptions& options;
    PaintResult& res;
    const std::function<void(const QString&)>& caption;
    const std::function<void(qint64)>& progress;
    // These buffers belong to the GraphPainter and keep their memory from channel to channel and
    // pass to pass. Two passes on one GraphPainter must therefore not run at the same time.
    std::vector<QPoint>& points_;
    std::vector<QLine>& lines_;
    // Members are initialised in the order of declaration, and later ones use earlier ones: first
    // needs n, last needs first, fast needs both, and fontPoints and titleUnit need dpi. Moving
    // them would read values not yet set.
    const qint32 n;
    const qint32 first;
    const qint32 last;
    const bool fast;
    const bool color;
    const int columns;
    const double width;
    const double height;
    const double dpi;
    const double fontPoints;
    const double titleUnit;
    const QColor textColor;
    const qreal markerScale;
    double th = 0;  // the height of a line in the graph font
    QString face;   // the graph font's family
    qint16 s = 0;   // the size of the rotated titles
    // The plot rectangle and the time axis's limits, once the bands are placed.
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    double timeLower = 0;
    double timeUpper = 0;
    // Set by TimeAxisLine and read by Points and Lines when colour is off, so that step has to
    // come before Records.
    QColor plainColor;
};

}  // namespace

PaintResult GraphPainter::Paint(QPainter& p, const QSize& size, const GraphState& state,
                                const ChannelSettings& channels, const PaintOptions& options)
{
    PaintResult res;
    const qint32 n = state.recordCount;
    // Records are numbered from 1 to n, so the time column needs more than n entries. The device
    // is needed for font metrics and resolution. On any failure the result keeps drawn = false and
    // the painter is untouched.
    if (n < 2 || state.time.size() <= static_cast<std::size_t>(n) || !p.device())
        return res;
    res.drawn = true;
    PaintPass pass(*this, p, size, state, channels, options, res, points_, lines_);

    p.save();
    // Antialiasing is off for the whole pass; DrawLines depends on this for its direct fill.
    p.setRenderHint(QPainter::Antialiasing, false);
    // A clip left by the caller would cut the background and the axes. The restore at the end
    // brings it back and drops the plot clip that Records sets.
    p.setClipping(false);
    pass.Title();
    pass.TitleSize();
    pass.Bands();
    pass.TimeAxis();
    pass.ValueAxes();
    // The grid goes in before the time axis line and the records, so both are drawn over it.
    if (options.grid)
        pass.ValueGrid();
    pass.TimeAxisLine();
    pass.Records();
    p.restore();
    return res;
}

}  // namespace graph
