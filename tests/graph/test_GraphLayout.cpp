// The Graphing window's layout, printed page and export names as plain arithmetic.

#include "graph/GraphExport.h"
#include "graph/GraphLayout.h"
#include "graph/GraphPrintLayout.h"

#include <gtest/gtest.h>

#include <QString>

using namespace graph;

namespace {

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << '(' << r.left << ',' << r.top << ' ' << r.width << 'x' << r.height << ')';
}

}  // namespace

namespace graph {
void PrintTo(const Rect& r, std::ostream* os) { operator<<(*os, r); }
}  // namespace graph

TEST(GraphLayout, AreasStackFromTheBottomUp)
{
    struct Case {
        const char* name;
        bool statistics, note, zoomedOut;
        int noteHeight;
        Rect statisticsRect, noteRect, splitter, panel, graph;
        int noteAfter;
    };
    // Client 800 x 600 px, toolbar 24, statistics panel 63, splitter 5, label 113 wide.
    const Case cases[] = {
        {"both", true, true, false, 41, {0, 537, 800, 63}, {0, 492, 800, 41}, {0, 487, 800, 5}, {0, 24, 800, 463},
         {0, 0, 783, 446}, 41},
        {"statistics only", true, false, false, 41, {0, 537, 800, 63}, {}, {}, {0, 24, 800, 509}, {0, 0, 783, 492}, 41},
        {"note only, zoomed out", false, true, true, 41, {}, {0, 559, 800, 41}, {0, 554, 800, 5}, {0, 24, 800, 530},
         {0, 0, 800, 530}, 41},
        {"neither, zoomed out", false, false, true, 41, {}, {}, {}, {0, 24, 800, 576}, {0, 0, 800, 576}, 41},
        // A note taller than the room: its top is held 150 px below the client area's top.
        {"tall note", false, true, false, 1000, {}, {0, 150, 800, 450}, {0, 145, 800, 5}, {0, 24, 800, 121},
         {0, 0, 783, 104}, 450},
        {"tall note above statistics", true, true, false, 1000, {0, 537, 800, 63}, {0, 150, 800, 383},
         {0, 145, 800, 5}, {0, 24, 800, 121}, {0, 0, 783, 104}, 383},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutInput in;
        in.clientWidth = 800;
        in.clientHeight = 600;
        in.toolbarHeight = 24;
        in.statisticsShown = c.statistics;
        in.statisticsHeight = 63;
        in.noteShown = c.note;
        in.noteHeight = c.noteHeight;
        in.splitterHeight = 5;
        in.zoomedOut = c.zoomedOut;
        in.labelWidth = 113;
        const LayoutResult out = ArrangeLayout(in);
        EXPECT_EQ(out.statistics, c.statisticsRect);
        EXPECT_EQ(out.note, c.noteRect);
        EXPECT_EQ(out.splitter, c.splitter);
        EXPECT_EQ(out.panel, c.panel);
        EXPECT_EQ(out.graph, c.graph);
        EXPECT_EQ(out.noteHeight, c.noteAfter);
        if (c.note && c.statistics) {
            EXPECT_EQ(out.statistics.top - out.note.bottom(), 4);
        }
        if (!c.zoomedOut) {
            // The scroll bars and the label fill the panel's bottom and right edges.
            EXPECT_EQ(out.vsb, (Rect{c.panel.width - 17, 0, 17, c.panel.height - 17}));
            EXPECT_EQ(out.label, (Rect{0, c.panel.height - 17, 113, 17}));
            EXPECT_EQ(out.hsb, (Rect{113, c.panel.height - 17, c.panel.width - 17 - 113, 17}));
        } else {
            EXPECT_EQ(out.vsb, Rect{});
        }
    }
}

TEST(GraphLayout, SmallestWindowIsRestoredWidthFirst)
{
    EXPECT_EQ(CheckMinimumSize(5499, 4000), SizeFix::Width);
    EXPECT_EQ(CheckMinimumSize(5500, 4999), SizeFix::Height);
    EXPECT_EQ(CheckMinimumSize(5500, 5000), SizeFix::None);
}

TEST(GraphLayout, StatisticsColumnsShareTheRoomLeft)
{
    // 15 twips per px. Room (9000 - 45 - 3000) / 15 = 397 px; 397 / 5 = 79 px = 1185 twips.
    EXPECT_EQ(StatisticsColumnWidth(9000, 3000, 3, 9, 15), 1185);
    // More than two channel rows: 18 px less for the scroll bar: 379 / 5 = 75 px.
    EXPECT_EQ(StatisticsColumnWidth(9000, 3000, 4, 9, 15), 1125);
    // Never below 500 twips, even if the grid must scroll sideways.
    EXPECT_EQ(StatisticsColumnWidth(4000, 3000, 2, 9, 15), 500);
}

TEST(GraphLayout, StatisticsPanelHoldsEveryRowUpToHalfTheClientArea)
{
    // Design height 63 px, client area 470 px high.
    EXPECT_EQ(StatisticsPanelHeight(63, 40, 470), 63);    // one row: the design height
    EXPECT_EQ(StatisticsPanelHeight(63, 142, 470), 142);  // four rows: all of them
    EXPECT_EQ(StatisticsPanelHeight(63, 400, 470), 235);  // many rows: half the area, then scrolling
    EXPECT_EQ(StatisticsPanelHeight(63, 142, 100), 63);   // never below the design height
}

TEST(GraphLayout, SplitterDragIsHeldBetweenItsLimits)
{
    struct Case {
        int barTop, pointerY;
        bool statistics;
        int expected;
    };
    // Client 600 high, statistics panel top 537.
    for (const Case c : {Case{300, 10, false, 308}, {300, -200, false, 150}, {560, 30, false, 570},
                         {500, 30, true, 507}, {100, 0, false, 150}}) {
        SCOPED_TRACE(c.barTop + c.pointerY);
        EXPECT_EQ(SplitterDragTop(c.barTop, c.pointerY, c.statistics, 537, 600), c.expected);
    }
    // The lowest limit wins when the two cross (a very low window).
    EXPECT_EQ(SplitterDragTop(100, 50, false, 0, 160), 150);
    // Released at 300 with the note at 492..533: the note fills 304..533.
    EXPECT_EQ(NoteHeightAfterDrag(41, 492, 300), 229);
}

TEST(GraphPrint, PageBlocksFromTheBottomUp)
{
    // Letter landscape printable area.
    const double SW = 15120, SH = 11520;
    struct Case {
        const char* name;
        bool statistics;
        int rows;
        bool note;
        double noteHeight;
        double graphBottom, statisticsTop, ruleY;
        bool tooLarge;
    };
    const Case cases[] = {
        {"graph alone", false, 0, false, 0, SH - 1008, 0, 0, false},
        {"statistics", true, 3, false, 0, SH - 864 - 3 * 240 - 144, SH - 864 - 720, 0, false},
        // More channel rows than two: the block grows to hold them.
        {"five channels", true, 6, false, 0, SH - 864 - 6 * 240 - 144, SH - 864 - 1440, 0, false},
        {"note", false, 0, true, 1000, SH - 864 - 1144 - 144, 0, SH - 864 - 1144, false},
        {"note at the limit", false, 0, true, 2160, SH - 864 - 2304 - 144, 0, SH - 864 - 2304, false},
        {"note too large", false, 0, true, 2161, 0, 0, 0, true},
        {"both", true, 3, true, 500, SH - 864 - 720 - 644 - 144, SH - 864 - 720, SH - 864 - 720 - 644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintPageInput in;
        in.pageWidth = SW;
        in.pageHeight = SH;
        in.statisticsShown = c.statistics;
        in.statisticsRows = c.rows;
        in.lineHeight = 240;
        in.noteShown = c.note;
        in.noteHeight = c.noteHeight;
        const PrintPage page = LayoutPrintPage(in);
        EXPECT_EQ(page.noteTooLarge, c.tooLarge);
        if (c.tooLarge)
            continue;
        EXPECT_EQ(page.graphLeft, 1440);
        EXPECT_EQ(page.graphTop, 1440);
        EXPECT_EQ(page.graphWidth, SW - 2880);
        EXPECT_EQ(page.graphTop + page.graphHeight, c.graphBottom);
        if (c.statistics) {
            EXPECT_EQ(page.statisticsTop, c.statisticsTop);
        }
        if (c.note) {
            EXPECT_EQ(page.ruleY, c.ruleY);
            EXPECT_EQ(page.noteTop, c.ruleY + 72);
            // The note ends 72 twips above the block under it.
            EXPECT_EQ(page.noteTop + c.noteHeight + 72, c.statistics ? c.statisticsTop : SH - 864);
        }
        EXPECT_FALSE(page.tooShort);
    }
    PrintPageInput tiny;
    tiny.pageWidth = 4000;
    tiny.pageHeight = 2448;
    EXPECT_TRUE(LayoutPrintPage(tiny).tooShort);
}

TEST(GraphPrint, StatisticsColumnsEndInsideTheRightMarginWithoutOverlapping)
{
    // Letter landscape less the printer's margins: 15120 twips. Columns 0 and 1 take their widest
    // text plus 144 from 1368; the seven others share 15120 - 1440 - 72 - x.
    {
        const std::vector<double> rights = StatisticsColumnRights(15120, {1000, 600, 500, 500, 500, 400, 400, 300, 300});
        ASSERT_EQ(rights.size(), 9u);
        EXPECT_EQ(rights[0], 1368 + 1144);
        EXPECT_EQ(rights[1], 1368 + 1144 + 744);
        // 15120 - 1440 - 72 - 3256 = 10352, shared by seven: 1478.857...
        EXPECT_NEAR(rights[2], 3256 + 10352.0 / 7, 1e-9);
        EXPECT_DOUBLE_EQ(rights[8], 15120 - 1440 - 72);
    }
    {
        // A long element name in column 7 (4000 twips): it gets 4144; the six others share
        // 10352 - 4144 = 6208, 1034.67 each.
        const std::vector<double> rights = StatisticsColumnRights(15120, {1000, 600, 500, 500, 500, 400, 400, 4000, 800});
        ASSERT_EQ(rights.size(), 9u);
        EXPECT_NEAR(rights[2], 3256 + 6208.0 / 6, 1e-9);
        EXPECT_NEAR(rights[7] - rights[6], 4144, 1e-9);
        EXPECT_DOUBLE_EQ(rights[8], 15120 - 1440 - 72);
        const std::vector<double> widest{1000, 600, 500, 500, 500, 400, 400, 4000, 800};
        for (std::size_t c = 1; c < rights.size(); ++c)
            EXPECT_GE(rights[c] - rights[c - 1], 144 + widest[c]) << c;
    }
    // Texts that cannot stand side by side on the page at all.
    EXPECT_TRUE(StatisticsColumnRights(15120, {5000, 5000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}).empty());
}

TEST(GraphExport, NamesAndFormats)
{
    EXPECT_EQ(ProposedExportName(QStringLiteral("/data/site1.tvd")), QStringLiteral("/data/site1"));
    struct Case {
        const char* chosen;
        int filter;
        const char* path;  // nullptr: refused
        ExportKind kind;
    };
    const Case cases[] = {
        {"/d/plot.rtf", 1, "/d/plot.rtf", ExportKind::Report},
        {"/d/plot.Rtf", 2, "/d/plot.Rtf", ExportKind::Report},
        {"/d/PLOT.RTF", 3, "/d/PLOT.RTF", ExportKind::Report},
        {"/d/plot.rtf.png", 1, "/d/plot.rtf.png", ExportKind::Png},
        {"/d/plot.JPG", 4, "/d/plot.JPG", ExportKind::Jpeg},
        {"/d/plot.jpeg", 4, "/d/plot.jpeg", ExportKind::Jpeg},
        {"/d/plot.gif", 1, "/d/plot.gif", ExportKind::Gif},
        {"/d/plot.bmp", 1, "/d/plot.bmp", ExportKind::Bmp},
        // No extension: the chosen filter's is appended.
        {"/d/site1", 1, "/d/site1.jpg", ExportKind::Jpeg},
        {"/d/site1", 2, "/d/site1.gif", ExportKind::Gif},
        {"/d/site1", 3, "/d/site1.bmp", ExportKind::Bmp},
        {"/d/site1", 4, "/d/site1.png", ExportKind::Png},
        {"/d/site1.", 4, "/d/site1.png", ExportKind::Png},
        {"/d.x/site1", 4, "/d.x/site1.png", ExportKind::Png},
        // A data file's name (or any other extension) is refused.
        {"/d/site1.tvd", 1, nullptr, ExportKind::Png},
        {"/d/notes.txt", 4, nullptr, ExportKind::Png},
        {"", 1, nullptr, ExportKind::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const auto target = ResolveExportName(QString::fromUtf8(c.chosen), c.filter);
        if (!c.path) {
            EXPECT_FALSE(target.has_value());
            continue;
        }
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->path, QString::fromUtf8(c.path));
        EXPECT_EQ(target->kind, c.kind);
    }
}

TEST(GraphExport, TabStopsOfReportAndCopyAll)
{
    // Column left edges in twips at 15 twips per px.
    const std::vector<double> lefts = {0, 1500, 2400, 3600, 4800, 6000, 7200, 8400, 9600};
    EXPECT_EQ(ReportTabStops(lefts, 15), (std::vector<int>{1500, 2400, 3600, 4800, 6000, 7200, 8400, 9600}));
    // 100 + 10 px, 160 + 20 px, then 52.8 px further each, rounded to whole px.
    EXPECT_EQ(CopyAllTabStops(lefts, 15),
              (std::vector<int>{1650, 2700, 3495, 4290, 5085, 5880, 6675, 7470}));
}
