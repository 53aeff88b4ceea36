// The graph painted into pictures: the plot rectangle and the axis bands, clamped and clipped
// lines, markers, the fast form, and rotated titles.

#include "GraphFixture.h"

#include "graph/GraphSettings.h"
#include "graph/ui/GraphPainter.h"
#include "graph/ui/RotatedText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace graph;
using namespace graphtest;

namespace {

// Each picture starts in the same gray at the same resolution, so text measured on one picture
// fits another, and pixels the painter left alone can be told by their colour.
QImage picture(int w = 800, int h = 600)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);  // 96 dots per inch, as a screen
    img.setDotsPerMeterY(3780);
    img.fill(Qt::gray);
    return img;
}

PaintOptions options()
{
    PaintOptions o;
    o.font = testFont(8);
    return o;
}

struct Painted {
    QImage image;
    PaintResult result;
};

// A new picture and a new painter serve each call, so two results differ only through the state,
// channels, options or size passed in.
Painted paint(const GraphState& s, const ChannelSettings& c, const PaintOptions& o, int w = 800, int h = 600)
{
    Painted out{picture(w, h), {}};
    QPainter p(&out.image);
    GraphPainter painter;
    out.result = painter.Paint(p, out.image.size(), s, c, o);
    return out;
}

QColor rgb(Rgb c) { return GraphPainter::Color(c); }

// Colours must match exactly, so a pixel blended by smoothing does not count as a hit. An area
// wholly outside the picture gives false.
bool has(const QImage& img, const QRect& area, const QColor& color)
{
    // Callers may pass areas that run past the picture, and pixelColor needs coordinates inside
    // it. QRect's bottom and right are inclusive, hence the <= in the loops.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == color)
                return true;
    return false;
}

// Only the listed channels are plotted; colours and the other settings keep their defaults. The
// channel number is used directly as the index into plot.
ChannelSettings channels(std::initializer_list<int> plotted)
{
    ChannelSettings c = ChannelSettings::Defaults();
    c.plot.fill(false);
    for (int i : plotted)
        c.plot[std::size_t(i)] = true;
    return c;
}

// ---- Layout of the plot ------------------------------------------------------------------------

TEST(GraphPainter, AxisBandsPackFromTheEdgesAndLeaveThePlotBetween)
{
    const auto flat = [](qint32) { return 50.0; };
    GraphState s = makeState(100, 60, {flat, flat, flat});
    // The metrics must come from a device with the test picture's resolution, or the height would
    // not match the painted text. The cast allows the address of the temporary to be taken; it
    // lives until height() has returned.
    const double th = QFontMetricsF(testFont(8), &static_cast<const QPaintDevice&>(picture())).height();

    const Painted both = paint(s, channels({1, 2, 3}), options());
    const PaintResult& r = both.result;
    ASSERT_TRUE(r.drawn);
    // Below the plot lie two text lines and 10 px: with a text height of 15 px the bottom would be
    // 600 - 10 - 30 = 560.
    EXPECT_EQ(r.plotBottom, std::lround(600 - 10 - 2 * th));
    EXPECT_GT(r.plotTop, 0);
    // Channels 1 and 3 on the left in file order, 2 on the right.
    EXPECT_GT(r.axisX[1], 0);
    EXPECT_GT(r.axisX[3], r.axisX[1]);
    // The innermost left axis line is itself the left edge of the plot; on the right, channel 2's
    // line is likewise the right edge.
    EXPECT_EQ(r.plotLeft, r.axisX[3]);
    EXPECT_LT(r.axisX[2], 796);
    EXPECT_EQ(r.plotRight, r.axisX[2]);
    // The axis lines stand in their channels' colours along the full plot height.
    EXPECT_EQ(both.image.pixelColor(r.axisX[1], (r.plotTop + r.plotBottom) / 2), rgb(0xFF0000));
    EXPECT_EQ(both.image.pixelColor(r.axisX[2], r.plotTop + 1), rgb(0x0000FF));

    const Painted leftOnly = paint(s, channels({1}), options());
    // A side without an axis band keeps a margin of 4 px: 800 - 4 = 796 here, and 4 on the left
    // when only channel 2 is plotted.
    EXPECT_EQ(leftOnly.result.plotRight, 796);
    // Channel 1 has the outermost band, so its axis stays in place whether or not channel 3 packs
    // in beside it.
    EXPECT_EQ(leftOnly.result.plotLeft, r.axisX[1]);
    const Painted rightOnly = paint(s, channels({2}), options());
    EXPECT_EQ(rightOnly.result.plotLeft, 4);

    // An empty session name keeps the title line's room.
    s.title.clear();
    EXPECT_EQ(paint(s, channels({1}), options()).result.plotTop, leftOnly.result.plotTop);
}

TEST(GraphPainter, FewerThanTwoRecordsLeaveThePictureAlone)
{
    const GraphState s = makeState(1, 60, {[](qint32) { return 1.0; }});
    const Painted out = paint(s, channels({1}), options());
    EXPECT_FALSE(out.result.drawn);
    // QImage compares pixel contents, so this holds only if not even a background or an axis was
    // painted.
    EXPECT_EQ(out.image, picture());
}

// ---- Lines -----------------------------------------------------------------------------------------

TEST(GraphPainter, ValuesOutsideTheLimitsLieOnTheNearestEdge)
{
    // Channel 2 (on the right, red) above its limits in the first half, below them in the second.
    GraphState s = makeState(200, 60, {[](qint32) { return 50.0; }, [](qint32 r) { return r <= 100 ? 150.0 : -50.0; }});
    const Painted out = paint(s, channels({2}), options());
    const PaintResult& r = out.result;
    const QColor red = rgb(0x0000FF);
    // The value changes after record 100 of 200, so the quarter points of the plot fall well
    // inside the two halves, near records 50 and 150.
    const int quarter = r.plotLeft + (r.plotRight - r.plotLeft) / 4;
    const int threeQuarters = r.plotLeft + 3 * (r.plotRight - r.plotLeft) / 4;
    EXPECT_EQ(out.image.pixelColor(quarter, r.plotTop), red);
    EXPECT_NE(out.image.pixelColor(quarter, r.plotTop - 1), red);  // clipped at the top edge
    // The lowest line row is plotBottom - 1, because the row plotBottom itself belongs to the time
    // axis. A value of -50 is therefore drawn one row above the axis.
    EXPECT_EQ(out.image.pixelColor(threeQuarters, r.plotBottom - 1), red);
    EXPECT_NE(out.image.pixelColor(threeQuarters, r.plotBottom), red);  // the time axis line stays
}

TEST(GraphPainter, LinesAreClippedToThePlotRectangle)
{
    // Zoomed into the middle: the lines from the records either side of the window start and end
    // outside it, and nothing of them shows left of the plot (no band there) or below it.
    GraphState s = makeState(100, 60, {[](qint32) { return 0.0; }, [](qint32 r) { return r % 2 ? 0.0 : 100.0; }});
    // Records are 60 s apart, so 20 s past record 40 puts the window's edge between records 40 and
    // 41. The line joining them has to cross that edge, and the one from 60 to 61 crosses the
    // other.
    s.lower(0) = s.time[40] + 20 * kSecond;
    s.upper(0) = s.time[60] + 20 * kSecond;
    // The values alternate between 0 and 100, so with limits of 20 and 80 each record lies outside
    // the value range too.
    s.lower(2) = 20;
    s.upper(2) = 80;
    // Changing limits does not by itself update the record range the painter works with; Rescale
    // has to run before painting.
    Rescale(s);
    const Painted out = paint(s, channels({2}), options());
    const PaintResult& r = out.result;
    const QColor red = rgb(0x0000FF);
    EXPECT_TRUE(has(out.image, QRect(r.plotLeft, r.plotTop, r.plotRight - r.plotLeft, r.plotBottom - r.plotTop), red));
    // Channel 2's red axis stands on the right, so red in this strip could only come from a line
    // that escaped the clipping.
    EXPECT_FALSE(has(out.image, QRect(0, r.plotTop, r.plotLeft, r.plotBottom - r.plotTop + 1), red));
    EXPECT_FALSE(has(out.image, QRect(r.plotLeft, r.plotBottom, r.plotRight - r.plotLeft, 600), red));
}

TEST(GraphPainter, ColourOffDrawsBlackLinesWithTheGridAndTheTextColourWithout)
{
    GraphState s = makeState(50, 60, {[](qint32 r) { return r; }}, 0, 50);
    PaintOptions o = options();
    o.color = false;
    // Dark green differs from both black and the channel's own colour, so the colour found tells
    // which rule chose it.
    o.textColor = QColor(0, 120, 0);
    const Painted grid = paint(s, channels({1}), o);
    const PaintResult& r = grid.result;
    // The area leaves out the axis columns at both sides and the rows next to the time axis, whose
    // colours would otherwise be taken for those of the data line.
    const QRect inside(r.plotLeft + 1, r.plotTop, r.plotRight - r.plotLeft - 2, r.plotBottom - r.plotTop - 1);
    EXPECT_TRUE(has(grid.image, inside, Qt::black));
    EXPECT_FALSE(has(grid.image, inside, rgb(0xFF0000)));
    o.grid = false;
    const Painted plain = paint(s, channels({1}), o);
    EXPECT_TRUE(has(plain.image, inside, o.textColor));
    EXPECT_FALSE(has(plain.image, inside, Qt::black));
}

TEST(GraphPainter, FastFormThinsWideRangesIntoLightLines)
{
    GraphState s = makeState(120000, 1, {[](qint32 r) { return (r / 300) % 2 ? 20.0 : 80.0; }});
    // At one record a second this window spans about 6000 records, and the later upper limit at
    // record 54000 cuts it to about 4000. The two assertions on kFastSpread make sure the cases
    // really lie on either side of the threshold.
    s.lower(0) = s.time[50001];
    s.upper(0) = s.time[56001];
    Rescale(s);
    ASSERT_GE(s.lastRecord - s.firstRecord, kFastSpread);
    PaintOptions o = options();
    o.fast = true;
    o.color = false;  // the light colour whatever the colour option
    o.grid = false;   // lines of a full pass then take the text colour
    o.textColor = QColor(0, 120, 0);
    const Painted fast = paint(s, channels({1}), o);
    const PaintResult& r = fast.result;
    // The result reports the form actually used, which can differ from the one asked for in the
    // options.
    EXPECT_TRUE(fast.result.fast);
    const QRect inside(r.plotLeft + 2, r.plotTop, r.plotRight - r.plotLeft - 4, r.plotBottom - r.plotTop - 1);
    EXPECT_TRUE(has(fast.image, inside, rgb(DefaultGridColor(0xFF0000))));
    // The absence of the text colour shows that no full-pass line was drawn under or over the
    // light ones.
    EXPECT_FALSE(has(fast.image, inside, o.textColor));

    // Below the spread the pass is a full one even when asked to be fast.
    s.upper(0) = s.time[54000];
    Rescale(s);
    ASSERT_LT(s.lastRecord - s.firstRecord, kFastSpread);
    const Painted full = paint(s, channels({1}), o);
    EXPECT_FALSE(full.result.fast);
    EXPECT_TRUE(has(full.image, inside, o.textColor));
}

TEST(GraphPainter, MarkersSitOnRecordsWithinTheLimitsOnly)
{
    // Ten records; record 5 lies above the limits.
    GraphState s = makeState(10, 60, {[](qint32 r) { return r == 5 ? 500.0 : 10.0 * r; }});
    PaintOptions o = options();
    // The two passes differ only in the markers option, so a pixel that differs between them
    // belongs to a marker, whatever its shape.
    const Painted lines = paint(s, channels({1}), o);
    o.markers = true;
    const Painted marked = paint(s, channels({1}), o);
    const PaintResult& r = marked.result;
    // The comparison by pixel makes sense only if markers do not shift the layout.
    ASSERT_EQ(r.plotTop, lines.result.plotTop);
    // Pixels per unit of value for limits 0 to 100. Record 3, with value 30, should sit 30 * k
    // above plotBottom.
    const double k = (r.plotBottom - r.plotTop) / 100.0;
    // Pixels per 60 s record; the division by 60 * kSecond further down turns it back into pixels
    // per unit of time.
    const double perRecord = (r.plotRight - r.plotLeft) / (s.upper(0) - s.lower(0)) * 60 * kSecond;
    auto differs = [&](const QRect& area) {
        const QRect a = area.intersected(marked.image.rect());
        for (int y = a.top(); y <= a.bottom(); ++y)
            for (int x = a.left(); x <= a.right(); ++x)
                if (marked.image.pixel(x, y) != lines.image.pixel(x, y))
                    return true;
        return false;
    };
    for (qint32 rec = 1; rec <= 10; ++rec) {
        const int x = int(std::lround(r.plotLeft + (s.time[std::size_t(rec)] - s.lower(0)) * perRecord / (60 * kSecond)));
        const int y = int(std::lround(r.plotBottom - s.values[1][std::size_t(rec)] * k));
        // Record 5's line is clamped to the top edge, so a marker wrongly clamped with it would
        // show up in this strip. Record 10 has value 100, exactly the limit, and must still get
        // its marker.
        if (rec == 5)
            EXPECT_FALSE(differs(QRect(x - 8, r.plotTop, 17, 10))) << rec;
        else
            EXPECT_TRUE(differs(QRect(x - 3, y - 3, 7, 7))) << rec;
    }
    // Columns past the eighth have no marker.
    EXPECT_TRUE(GraphPainter::MarkerImage(9, Qt::black).isNull());
    EXPECT_FALSE(GraphPainter::MarkerImage(8, Qt::black).isNull());
}

TEST(GraphPainter, EqualLimitsAndBadValuesDrawWithoutFault)
{
    // Equal value limits give a span of zero to scale by, and record 3 has no number to place.
    GraphState s = makeState(20, 60, {[](qint32 r) { return r == 3 ? NAN : 5.0; }}, 5, 5);
    Rescale(s);
    const Painted out = paint(s, channels({1}), options());
    EXPECT_TRUE(out.result.drawn);
    // Now the time span is zero and a value limit is infinite. Rescale is not called, so the
    // painter meets these limits directly.
    s.upper(0) = s.lower(0);
    s.upper(1) = INFINITY;
    EXPECT_TRUE(paint(s, channels({1}), options()).result.drawn);
}

TEST(GraphPainter, AFarFutureTimeDrawsAtMostATickEveryEightPixels)
{
    // A damaged time stamp some ten million days on: the 10000-day step would give a thousand
    // ticks, more than one a pixel.
    GraphState s = makeState(3, 60, {[](qint32 r) { return double(r); }});
    s.time[3] = noon() + 1e7;
    // The far time goes into every limit set, so zooming out reaches it whichever set is selected.
    // This must come before ZoomAllOutLimits and Rescale.
    for (int set = 0; set < graph::kLimitSets; ++set)
        s.upper(0, set) = s.time[3];
    graph::ZoomAllOutLimits(s);
    Rescale(s);
    const Painted out = paint(s, channels({1}), options(), 800, 600);
    ASSERT_TRUE(out.result.drawn);
    EXPECT_GT(out.result.timeTicks, 0);
    // Ticks at least 8 px apart on a 700 px plot have at most 87 gaps, and one tick more than
    // gaps: 88.
    EXPECT_LE(out.result.timeTicks, (out.result.plotRight - out.result.plotLeft) / 8 + 1);
}

TEST(GraphPainter, PaintsIntoATargetRectangle)
{
    const GraphState s = makeState(100, 60, {[](qint32 r) { return r % 100; }});
    QImage img = picture(1000, 800);
    QPainter p(&img);
    GraphPainter painter;
    const PaintResult r = painter.Paint(p, QRect(100, 50, 800, 600), s, channels({1}), options());
    // The painter has to be finished before the picture is read.
    p.end();
    const Painted alone = paint(s, channels({1}), options());
    // Result coordinates count from the target's corner, not from the picture's, so the offset of
    // 100, 50 must not appear in them.
    EXPECT_EQ(r.plotLeft, alone.result.plotLeft);
    EXPECT_EQ(img.copy(100, 50, 800, 600), alone.image);
    // This point lies outside the target, so the background must not have been filled there.
    EXPECT_EQ(img.pixelColor(50, 20), QColor(Qt::gray));
}

// ---- Rotated text --------------------------------------------------------------------------------

struct Ink {
    // Smallest rectangle around the pixels that are not white; empty if nothing was printed.
    QRect box;
    // Mean row of the inked pixels, which shows at which end the heavy letters lie.
    double centreY = 0;
};

Ink inkOf(const QImage& img)
{
    Ink ink;
    double sumY = 0;
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != QColor(Qt::white)) {
                ink.box |= QRect(x, y, 1, 1);
                sumY += y;
                ++count;
            }
    ink.centreY = count ? sumY / count : 0;
    return ink;
}

TEST(RotatedText, MeasuresAndPrintsInTheFourDirections)
{
    const QString face = QStringLiteral("DejaVu Sans");
    const QString text = QStringLiteral("WWWW.....");  // heavy at its start
    for (const float angle : {0.0f, 90.0f, 180.0f, 270.0f}) {
        QImage img = picture(200, 300);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(testFont(11));
        p.setPen(Qt::black);
        // Font and transform must be as before after printing, or the caller's next drawing would
        // come out rotated or in the wrong face.
        const QFont before = p.font();
        const float len = RotatedText::RotatedTextWidth(p, text, face, 20, angle);
        ASSERT_GT(len, 60);
        // The width is measured along the text, so turning it changes nothing.
        EXPECT_FLOAT_EQ(RotatedText::RotatedTextWidth(p, text, face, 20, 0), len);
        RotatedText::PrintRotatedText(p, QPointF(100, 150), text, face, 20, angle);
        EXPECT_EQ(p.font(), before);
        EXPECT_TRUE(p.transform().isIdentity());
        p.end();
        const Ink ink = inkOf(img);
        ASSERT_FALSE(ink.box.isEmpty());
        if (angle == 0) {  // rightward, the point its cell's top-left corner
            EXPECT_GE(ink.box.left(), 99);
            EXPECT_LE(ink.box.right(), 100 + len + 1);
            EXPECT_GE(ink.box.top(), 150);
            EXPECT_LE(ink.box.bottom(), 171);
        } else if (angle == 180) {  // leftward and upside down
            EXPECT_LE(ink.box.right(), 101);
            EXPECT_GE(ink.box.left(), 100 - len - 1);
            EXPECT_LE(ink.box.bottom(), 150);
            // The cell is 20 px high and now reaches up from the point: 150 - 20 = 130, less one
            // pixel for smoothed edges.
            EXPECT_GE(ink.box.top(), 129);
        } else if (angle == 90) {  // upward from the point, tops facing left: x to x + 20
            EXPECT_GE(ink.box.left(), 100);
            EXPECT_LE(ink.box.right(), 121);
            EXPECT_LE(ink.box.bottom(), 151);
            EXPECT_GE(ink.box.top(), 150 - len - 1);
            // Rows count downward, so a start near the point at the bottom pulls the mean below
            // the middle. For a length of 100 the middle is row 100, and the mean must be greater.
            EXPECT_GT(ink.centreY, 150 - len / 2);  // the heavy start lies low
        } else {  // 270: downward, tops facing right: x - 20 to x
            EXPECT_LE(ink.box.right(), 100);
            EXPECT_GE(ink.box.left(), 79);
            EXPECT_GE(ink.box.top(), 149);
            EXPECT_LE(ink.box.bottom(), 150 + len + 1);
            EXPECT_LT(ink.centreY, 150 + len / 2);
        }
    }
    // Empty text has no width and must leave the picture untouched, even at an angle.
    QImage img = picture(10, 10);
    QPainter p(&img);
    EXPECT_EQ(RotatedText::RotatedTextWidth(p, QString(), face, 20, 90), 0);
    RotatedText::PrintRotatedText(p, QPointF(5, 5), QString(), face, 20, 90);
    p.end();
    EXPECT_EQ(img, picture(10, 10));
}

}  // namespace
