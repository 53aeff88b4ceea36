// The graph's axis arithmetic: stored settings, tick steps, the time window and record range,
// the scroll and zoom model, the limit choice, the time axis, and the reduced polylines.

#include "GraphFixture.h"

#include "graph/AxisLimits.h"
#include "graph/AxisScale.h"
#include "graph/GraphSettings.h"
#include "graph/PlotColumns.h"
#include "graph/TimeAxis.h"
#include "graph/ui/GraphPainter.h"
#include "platform/AppSettings.h"

#include "TestEnv.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace graph;
using namespace graphtest;

namespace {

// noon() less half a day is midnight, and the clock time is added in seconds turned into day
// fractions; s may have a fraction, as in at(10, 0, 0.5).
double at(int h, int m, double s) { return noon() - 0.5 + (h * 3600 + m * 60 + s) * kSecond; }

// ---- Stored settings -----------------------------------------------------------------------------

TEST(GraphSettings, GridColourIsTheLightenedPlotColourRoundedHalfToEven)
{
    // The results fit a quarter of the component plus three quarters of 255: 0 gives 191.25, so
    // 191 or 0xBF. The two halves below tell rounding to even from rounding up, since 234.5 must
    // become 234.
    EXPECT_EQ(DefaultGridColor(0), 0xBFBFBF);
    EXPECT_EQ(DefaultGridColor(RGB(1, 0, 0)), RGB(192, 191, 191));  // 191.5 -> 192
    EXPECT_EQ(DefaultGridColor(RGB(173, 0, 0)), RGB(234, 191, 191)); // 234.5 -> 234
    EXPECT_EQ(DefaultGridColor(0xFFFFFF), 0xFFFFFF);
}

TEST(GraphSettings, ChannelSettingsTakeTheirDefaultsKeyByKey)
{
    testsupport::SimEnv env;
    // Three keys are stored and the rest stay absent, so the checks below show that a stored plot
    // colour does not stop a missing grid colour from being derived, and that one stored Plot or
    // OnLeft leaves the other channels on their defaults.
    AppSettings::SaveText(kSection, QStringLiteral("PlotColor4"), QStringLiteral("255"));
    AppSettings::SaveText(kSection, QStringLiteral("Plot5"), QStringLiteral("True"));
    AppSettings::SaveText(kSection, QStringLiteral("OnLeft1"), QStringLiteral("False"));
    ChannelSettings s;
    s.Load();
    EXPECT_EQ(s.plotColor[3], 0x008000);                       // absent: the table's green
    EXPECT_EQ(s.gridColor[3], DefaultGridColor(0x008000));
    EXPECT_EQ(s.plotColor[4], 255);                            // stored
    EXPECT_EQ(s.gridColor[4], 0xBFBFFF);                       // derived from the stored colour
    EXPECT_EQ(s.plotColor[17], 0x000000);                      // 17 repeats 0
    EXPECT_EQ(s.plotColor[16], 0x808001);
    EXPECT_TRUE(s.plot[1] && s.plot[2] && s.plot[5] && !s.plot[3]);
    EXPECT_FALSE(s.onLeft[1]);
    EXPECT_TRUE(s.onLeft[3] && !s.onLeft[4]);
    EXPECT_TRUE(s.gridLines[0] && s.gridLines[32]);

    s.plotColor[7] = 0x123456;
    s.Save();
    ChannelSettings again;
    again.Load();
    EXPECT_EQ(again.plotColor[7], 0x123456);
    EXPECT_EQ(again.onLeft, s.onLeft);
}

TEST(GraphSettings, ProgressDivisorKeepsTheBarNearTwentyEightThousandSteps)
{
    // In these cases the divisor rises 280 past a multiple of 28000: 28279 still gives 1, 28280
    // gives 2, and so does 56279. An empty count gives 1, so dividing by the result is possible.
    const std::pair<qint64, qint64> cases[] = {{0, 1}, {300, 1}, {28279, 1}, {28280, 2}, {56279, 2}, {1000000, 36}};
    for (const auto& [count, divisor] : cases)
        EXPECT_EQ(ProgressDivisor(count), divisor) << count;
}

// ---- Tick steps ------------------------------------------------------------------------------------

TEST(AxisScale, TickStepsFollowTheSpanAndTheUnitsDecimals)
{
    struct Case {
        double span;
        int decimals;
        double step;
    };
    // A span of 0.5 would take steps of 0.05, but one decimal cannot show them, so the step
    // becomes 0.1; the tiny and the empty span end at 0.1 too. A negative span counts by its size.
    const Case cases[] = {
        {100, 2, 10},   {1000, 2, 100}, {2000, 2, 200},  {50, 2, 5},     {250, 2, 20},
        {0.5, 2, 0.05}, {0.5, 1, 0.1},  {0.001, 1, 0.1}, {0, 3, 0.1},    {-100, 2, 10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TickStep(c.span, c.decimals), c.step, c.step * 1e-9) << c.span << " " << c.decimals;
    // The first tick is the multiple at or below the limit, so -7 goes down to -10 and not towards
    // zero to -5.
    EXPECT_DOUBLE_EQ(FirstTick(-7, 5), -10);
    EXPECT_DOUBLE_EQ(FirstTick(12, 5), 10);
}

TEST(AxisScale, TimeWindowSnapsToWholeSeconds)
{
    // The upper end gets 0.0000012 of a day, about 0.1 second, on top of the whole second. The
    // ends treat half a second differently: 0.5 goes down to 0 at the lower end and up to 1 at the
    // upper end.
    auto [lo, hi] = SnapTimeWindow(at(10, 0, 0.5), at(10, 5, 0.3));
    EXPECT_NEAR((lo - at(10, 0, 0)) * 86400, 0, 1e-4);
    EXPECT_NEAR((hi - at(10, 5, 0)) * 86400, 0.0000012 * 86400, 1e-4);
    std::tie(lo, hi) = SnapTimeWindow(at(10, 0, 0), at(10, 5, 0.5));
    EXPECT_NEAR((hi - at(10, 5, 1)) * 86400, 0.0000012 * 86400, 1e-4);
}

// ---- Record range ------------------------------------------------------------------------------------

TEST(AxisScale, RecordRangeTakesTheRecordBeforeAndTheRecordAfterTheWindow)
{
    GraphState s = makeState(40, 60, {[](qint32 r) { return r; }});
    const double t9 = s.time[9], t20 = s.time[20];
    for (const bool ordered : {true, false}) {
        s.timeOrdered = ordered;
        // The window begins half a minute after record 9 and ends half a minute after record 20,
        // so the range reaches out to 9 and 21 and the line can run to both edges.
        EXPECT_EQ(FindRecordRange(s, t9 + 30 * kSecond, t20 + 30 * kSecond, 1), std::make_pair(9, 21)) << ordered;
        EXPECT_EQ(FindRecordRange(s, s.time[1], s.time[40] + 1, 1), std::make_pair(1, 40)) << ordered;
        // A window behind the last record keeps the previous first record.
        EXPECT_EQ(FindRecordRange(s, s.time[40] + 1, s.time[40] + 2, 37), std::make_pair(37, 40)) << ordered;
        EXPECT_EQ(FindRecordRange(s, s.time[40] + 1, s.time[40] + 2, 99), std::make_pair(40, 40)) << ordered;
    }
}

TEST(AxisScale, RecordRangeOfTimesThatGoBackFollowsTheLinearRule)
{
    GraphState s = makeState(10, 60, {[](qint32 r) { return r; }});
    // Record 6 lies an hour back; the search from the start finds record 7 first.
    s.time[6] -= 1.0 / 24;
    s.timeOrdered = false;
    // Record 6 would lie at 5 minutes, inside the window that starts at 4.5 minutes. Moved back,
    // it drops out, record 7 is the first inside, and the range starts one before it, at 6 rather
    // than 5.
    EXPECT_EQ(FindRecordRange(s, s.time[5] + 30 * kSecond, s.time[9], 1), std::make_pair(6, 9));
}

// ---- Scroll model and zoom ------------------------------------------------------------------------

TEST(AxisScale, ZoomRectangleNarrowsTheScrollWindow)
{
    // In the expected states the first two numbers add up to 30000, the whole range; the third is
    // a twentieth of the second, rounded and at least 1; the fourth is where the window starts.
    ScrollBarState h;
    // The right half of a plot 400 pixels wide.
    ASSERT_TRUE(ZoomScrollBar(h, 300, 200, 100, 500));
    EXPECT_EQ(h, (ScrollBarState{15000, 15000, 750, 15000}));
    ScrollBarState v;
    ASSERT_TRUE(ZoomScrollBar(v, 20, 300, 20, 320));
    EXPECT_EQ(v, (ScrollBarState{0, 30000, 1500, 0}));
    EXPECT_EQ(ZoomTooltip(h.largeChange, v.largeChange), QStringLiteral("Zoom: 2.0 x 1.0"));

    // A second rectangle zooms within the first: its second quarter.
    ASSERT_TRUE(ZoomScrollBar(h, 200, 100, 100, 500));
    // A quarter of the current window of 15000 is 3750, so the start moves from 15000 to 18750;
    // 3750 / 20 is 187.5 and rounds to 188.
    EXPECT_EQ(h, (ScrollBarState{26250, 3750, 188, 18750}));

    // A click without a drag: the deepest zoom, starting at the point.
    ScrollBarState c;
    ASSERT_TRUE(ZoomScrollBar(c, 100, 0, 100, 500));
    EXPECT_EQ(c, (ScrollBarState{29995, 5, 1, 0}));

    // A plot of no width is left alone.
    ScrollBarState none;
    EXPECT_FALSE(ZoomScrollBar(none, 100, 50, 100, 100));
    EXPECT_EQ(none, ScrollBarState{});
}

TEST(AxisScale, TheKeyboardsZoomNarrowsAndWidensTheWindowAboutItsMiddle)
{
    // In by 2 from the full view: the rectangle over the middle half of the plot.
    ScrollBarState keys;
    ScrollBarState rectangle;
    ASSERT_TRUE(ZoomScrollBarAbout(keys, 2.0));
    ASSERT_TRUE(ZoomScrollBar(rectangle, 200, 200, 100, 500));
    EXPECT_EQ(keys, (ScrollBarState{15000, 15000, 750, 7500}));
    EXPECT_EQ(keys, rectangle);
    // Out by 2: the whole range again.
    ASSERT_TRUE(ZoomScrollBarAbout(keys, 0.5));
    EXPECT_EQ(keys, (ScrollBarState{0, 30000, 1500, 0}));
    EXPECT_FALSE(ZoomScrollBarAbout(keys, 0.5));  // no wider than the whole range

    // Out at the end of the range: kept within it.
    ScrollBarState end{26250, 3750, 188, 26250};
    ASSERT_TRUE(ZoomScrollBarAbout(end, 0.5));
    // The middle is 28125, so a window of 7500 would start at 24375 and run past 30000; it is
    // moved back to 22500.
    EXPECT_EQ(end, (ScrollBarState{22500, 7500, 375, 22500}));
    // In from a window of 7: 3.5 rounds to 4, then the smallest window, 5, one unit further on.
    ScrollBarState seven{29993, 7, 1, 100};
    ASSERT_TRUE(ZoomScrollBarAbout(seven, 2.0));
    EXPECT_EQ(seven, (ScrollBarState{29995, 5, 1, 101}));
    // At the deepest zoom nothing changes.
    EXPECT_FALSE(ZoomScrollBarAbout(seven, 2.0));
    EXPECT_EQ(seven, (ScrollBarState{29995, 5, 1, 101}));
}

TEST(AxisScale, ScrollPositionsMapOntoTheLimitsOfTheLastZoomOut)
{
    GraphState s = makeState(2, 86400, {[](qint32) { return 0; }, [](qint32) { return 0; }}, 0, 100);
    s.upper(2, FullScaleLimits) = 300;
    ZoomAllOutLimits(s);
    const double t0 = s.lower(0);
    HScrollLimits(s, 15000, 15000);
    EXPECT_NEAR(s.lower(0), t0 + 0.5, 1e-5);
    EXPECT_NEAR(s.upper(0), t0 + 1.0, 1e-5);
    // Vertical positions count down from the upper limit: 7500 of 30000 takes a quarter off the
    // top, and the length of 15000 leaves half the span, so 100 becomes 75 and 300 becomes 225.
    VScrollLimits(s, 7500, 15000);
    EXPECT_NEAR(s.upper(1), 75, 1e-9);
    EXPECT_NEAR(s.lower(1), 25, 1e-9);
    EXPECT_NEAR(s.upper(2), 225, 1e-9);
    EXPECT_NEAR(s.lower(2), 75, 1e-9);

    ZoomAllOutLimits(s);
    EXPECT_DOUBLE_EQ(s.lower(1), 0);
    EXPECT_DOUBLE_EQ(s.upper(2), 300);
}

TEST(AxisScale, LimitSelectCopiesTheChosenSetAndUserLimitsTakeEffectOnReselection)
{
    GraphState s = makeState(5, 60, {[](qint32 r) { return r; }}, 0, 100);
    s.lower(1, DataLimits) = 10;
    s.upper(1, DataLimits) = 20;

    LimitSelect(s, 1, UserLimits);  // never edited: the Full Scale limits
    EXPECT_EQ(s.limits[CurrentLimits][1], (std::array<double, 2>{0, 100}));
    LimitSelect(s, 1, DataLimits);
    EXPECT_EQ(s.limits[CurrentLimits][1], (std::array<double, 2>{10, 20}));
    LimitUser(s, 1, 5, 6);
    EXPECT_EQ(s.limits[CurrentLimits][1], (std::array<double, 2>{10, 20}));
    LimitSelect(s, 1, UserLimits);
    EXPECT_EQ(s.limits[CurrentLimits][1], (std::array<double, 2>{5, 6}));
    LimitUser(s, 1, 7, 8);
    LimitSelect(s, 1, UserLimits);  // the same choice again takes the edited limits
    EXPECT_EQ(s.limits[CurrentLimits][1], (std::array<double, 2>{7, 8}));

    LimitSelect(s, 1, DataLimits);
    s.lower(1) = 1;                  // zoomed
    LimitSelect(s, 1, DataLimits);   // the same choice other than User: nothing
    EXPECT_EQ(s.limits[CurrentLimits][1], (std::array<double, 2>{1, 20}));

    const GraphState before = s;
    LimitSelect(s, 33, 1);
    LimitSelect(s, 1, 4);
    LimitUser(s, -1, 0, 1);
    EXPECT_EQ(s.limits, before.limits);
}

// ---- Stored limits of a file ---------------------------------------------------------------------

TEST(AxisLimits, DataLimitsAndTimeSpan)
{
    // The margin is 2 % of the span on both sides, so 0 to 50 becomes -1 to 51. Equal limits have
    // no span and get 0.02, the margin of a span of 1.
    auto [lo, hi] = DataLimitsOf(7, 7);
    EXPECT_DOUBLE_EQ(lo, 6.98);
    EXPECT_DOUBLE_EQ(hi, 7.02);
    std::tie(lo, hi) = DataLimitsOf(0, 50);
    EXPECT_DOUBLE_EQ(lo, -1);
    EXPECT_DOUBLE_EQ(hi, 51);

    struct Case {
        double stamp;
        double lower;  // seconds after noon
        double upper;
    };
    // Stamps 0.05 second from a whole second, 0.95 and 0.05, count as that second at both ends;
    // 0.50 and 0.20 are spread out to the whole seconds around them.
    const Case cases[] = {{0.95, 1, 1}, {0.50, 0, 1}, {0.05, 0, 0}, {0.20, 0, 1}};
    for (const Case& c : cases) {
        const auto [l, u] = TimeSpanOf(noon() + c.stamp * kSecond, noon() + c.stamp * kSecond);
        EXPECT_NEAR((l - noon()) * 86400, c.lower, 1e-4) << c.stamp;
        EXPECT_NEAR((u - noon()) * 86400, c.upper, 1e-4) << c.stamp;
    }
}

// ---- Time axis -------------------------------------------------------------------------------------

TEST(TimeAxis, StepIsTheFirstOfTheTableThatFitsTheLabels)
{
    EXPECT_EQ(timeaxis::LabelRoom(600, 90), 7);
    EXPECT_NEAR(timeaxis::ChooseStep(60 * kSecond, 7) * 86400, 10, 1e-9);
    struct Case {
        double spanSeconds;
        qint64 room;
        double stepSeconds;
    };
    // 20 hours make 10 steps of 2 hours and just fit a room of 10; 21 hours do not, and the next
    // step in use is 6 hours. Spans too long for the table get its longest step, 10000 days.
    const Case cases[] = {
        {5, 10, 1},          {8 * 3600, 10, 3600},     {20 * 3600, 10, 7200},  {21 * 3600, 10, 21600},
        {9 * 86400, 10, 86400}, {1e6 * 86400, 10, 10000 * 86400.0}, {1e12, 1, 10000 * 86400.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(timeaxis::ChooseStep(c.spanSeconds * kSecond, c.room) * 86400 / c.stepSeconds, 1, 1e-9)
            << c.spanSeconds;
}

TEST(TimeAxis, FirstTickMayLieAThirdOfASecondBeforeTheWindow)
{
    const double step = 10 * kSecond;
    EXPECT_NEAR((timeaxis::FirstTick(at(10, 0, 3), step) - at(10, 0, 10)) * 86400, 0, 1e-4);
    // 1e-10 of a day is about 9 microseconds. Without a tolerance, a start that much after
    // 10:00:00 would push the first tick on to 10:00:10.
    for (const double hair : {-1e-10, 0.0, 1e-10})
        EXPECT_NEAR((timeaxis::FirstTick(at(10, 0, 0) + hair, step) - at(10, 0, 0)) * 86400, 0, 1e-4) << hair;
}

TEST(TimeAxis, TicksCarryTimesAndADateWhereTheDayChanges)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The window is half a second longer than a minute, so 60.5 seconds spread over 600 pixels and
    // the tick at 10 seconds lies at 199.17.
    const auto ticks = timeaxis::Ticks(at(10, 0, 0), at(10, 1, 0.5), 100, 700, 10 * kSecond, english);
    ASSERT_EQ(ticks.size(), 7u);
    EXPECT_NEAR(ticks[1].x, 100 + 10 * 600 / 60.5, 1e-3);
    EXPECT_EQ(ticks[1].time, QStringLiteral("10:00:10"));
    EXPECT_EQ(ticks[0].date, QStringLiteral("14-Mar-2025"));
    EXPECT_TRUE(ticks[1].date.isEmpty());

    // A step of a quarter day from noon reaches midnight twice; the tick at the very end, 1.5 days
    // on, is still included.
    const auto days = timeaxis::Ticks(at(12, 0, 0), at(12, 0, 0) + 1.5, 0, 600, 0.25, english);
    QStringList dates;
    for (const auto& t : days)
        dates << t.time + QLatin1Char(' ') + t.date;
    EXPECT_EQ(dates, (QStringList{"12:00:00 14-Mar-2025", "18:00:00 ", "00:00:00 15-Mar-2025", "06:00:00 ",
                                  "12:00:00 ", "18:00:00 ", "00:00:00 16-Mar-2025"}));

    EXPECT_TRUE(timeaxis::Ticks(at(1, 0, 0), at(1, 0, 0), 0, 600, kSecond).empty());
    EXPECT_TRUE(timeaxis::Ticks(NAN, at(1, 0, 0), 0, 600, kSecond).empty());
}

// ---- Reduced polylines -------------------------------------------------------------------------------

// The reduced line draws the very pixels of the segments from record to record, whatever the
// data: dense noise with spikes beyond the limits, gaps without numbers, a start record whose
// point lies far outside, times that go back (a pixel column met twice), flat runs.
TEST(PlotColumns, ReducedLineCoversTheSamePixelsAsEveryRecord)
{
    // start is the record the line sets out from and first the one it goes on with; records
    // between them are left out.
    struct Case {
        const char* name;
        std::function<double(qint32)> value;
        qint32 start, first;
        bool timeGoesBack;
        qint32 n = 20000;
    };
    // A random walk: neighbouring columns overlap by anything from nothing to all.
    std::vector<double> walk(20001, 50.0);
    quint32 seed = 12345;
    for (std::size_t r = 1; r < walk.size(); ++r) {
        // A fixed seed and wrapping 32-bit arithmetic give the same walk in every run. The top 24
        // bits become a number from 0 up to 1, so a step is at most 3 either way.
        seed = seed * 1664525u + 1013904223u;
        walk[r] = std::clamp(walk[r - 1] + (double(seed >> 8) / double(1 << 24) - 0.5) * 6, -10.0, 110.0);
    }
    const std::vector<Case> cases{
        {"noise and spikes",
         [](qint32 r) { return 50 + 45 * std::sin(r / 40.0) + ((r * 7919) % 13) - 6 + (r % 977 == 0 ? 400 : 0); }, 1,
         1, false},
        {"gaps", [](qint32 r) { return r % 50 < 7 ? NAN : 30 + (r * 31) % 40; }, 1, 1, false},
        {"start far outside", [](qint32 r) { return r == 4999 ? -1e12 : 20 + (r % 7); }, 4999, 5000, false},
        {"time goes back", [](qint32 r) { return 50 + 40 * std::cos(r / 90.0); }, 1, 2, true},
        {"flat", [](qint32 r) { return r < 9000 ? 25.0 : 75.0; }, 1, 2, false},
        {"random walk", [&walk](qint32 r) { return walk[std::size_t(r)]; }, 1, 2, false},
        {"steep teeth", [](qint32 r) { return (r / 3) % 2 ? 95.0 - r % 5 : 5.0 + r % 7; }, 1, 2, false, 1500},
        {"fewer records than pixels", [&walk](qint32 r) { return walk[std::size_t(r) * 50]; }, 1, 2, false, 240},
    };
    for (const Case& c : cases) {
        const qint32 n = c.n;
        GraphState s = makeState(n, 1, {c.value});
        if (c.timeGoesBack) {
            // Records 12000 to 13000 get the times of records 6000 to 7000, so the line returns to
            // columns it has drawn already.
            for (qint32 r = 12000; r <= 13000; ++r)
                s.time[std::size_t(r)] -= 6000 * kSecond;
            s.timeOrdered = false;
        }
        const TimeColumns x(s, s.lower(0), s.upper(0) - s.lower(0), 10, 310);
        const ValueScale scale{0, 200 / 100.0, 210};
        std::vector<QLine> reduced;
        ColumnLines(s.values[1], x, c.start, c.first, n, 1, 2, scale, 10, 210, reduced);
        // About two segments for each of the 300 pixel columns are allowed; 20000 records drawn
        // one by one would exceed this far.
        EXPECT_LT(reduced.size(), 2u * 302 + (c.timeGoesBack ? 600 : 0)) << c.name;

        std::vector<QLine> every;
        std::optional<QPoint> pen;
        for (qint32 r = c.start; r <= n; ++r) {
            if (r > c.start && r < c.first)
                continue;
            const double v = s.values[1][std::size_t(r)];
            // A record without a number leaves pen as it was, so the next segment bridges the gap.
            if (std::isnan(v))
                continue;
            // -1e12 would not fit an int once scaled, so y is limited to 2^22 either way before
            // the conversion.
            const double y = std::nearbyint(std::clamp(scale.y(v), -double(1 << 22), double(1 << 22)));
            // The start point keeps its height beyond the plot, so the first segment enters at its
            // true slope; later points are held to the plot's edges.
            const QPoint p(x.X(r), r == c.start ? int(y) : std::clamp(int(y), 10, 210));
            if (pen)
                every.emplace_back(*pen, p);
            pen = p;
        }
        // The reduced segments as the painter draws them, every segment as the pen draws it.
        auto draw = [](const std::vector<QLine>& lines, bool painters) {
            QImage img(320, 220, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setClipRect(QRect(10, 10, 300, 200));
            QPen pen(Qt::black);
            pen.setWidth(2);
            p.setPen(pen);
            if (painters)
                GraphPainter::DrawLines(p, lines);
            else
                p.drawLines(lines.data(), int(lines.size()));
            return img;
        };
        EXPECT_EQ(draw(reduced, true), draw(every, false)) << c.name;
    }
}

TEST(PlotColumns, ThinnedLineStepsThroughTheRecordsAndSkipsGaps)
{
    GraphState s = makeState(120000, 1, {[](qint32 r) { return r % 2 ? 10.0 : 90.0; }});
    s.values[1][4601] = NAN;
    const double span = s.time[7000] - s.time[1000];
    const TimeColumns x(s, s.time[1000], span, 0, 600);
    EXPECT_EQ(x.X(1000), 0);
    EXPECT_EQ(x.X(7000), 600);
    EXPECT_EQ(x.X(3001), int(std::nearbyint((s.time[3001] - s.time[1000]) * 600 / span)));
    std::vector<QLine> lines;
    // Steps of 1200 from 1001 give 1001, 2201, 3401, 4601 and 5801, all odd and so of value 10, at
    // y 90; 7001 would be past the end.
    ColumnLines(s.values[1], x, 1000, 1001, 7000, 1200, 8, ValueScale{0, 1, 100}, 0, 100, lines);
    // From the start point through the records 1001, 2201, 3401 and 5801; 4601 holds no number.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].p2(), QPoint(x.X(1001), 90));
    EXPECT_EQ(lines[1].p2().x(), x.X(2201));
    // The third line ends where the fourth begins, so the gap at 4601 is bridged from 3401 to
    // 5801.
    EXPECT_EQ(lines[2].p2(), lines[3].p1());
    EXPECT_EQ(lines[3].p2().x(), x.X(5801));
}

}  // namespace
