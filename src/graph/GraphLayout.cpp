/*
 * Computes the pixel layout of the graph window and the sizes that depend on it, from plain
 * numbers and without touching a widget. ArrangeLayout stacks the parts from the bottom edge
 * upwards, statistics, note and splitter, and gives the panel what remains below the toolbar.
 */
#include "graph/GraphLayout.h"

#include "link/Numeric.h"

#include <algorithm>
#include <cmath>

namespace graph {

LayoutResult ArrangeLayout(const LayoutInput& in)
{
    LayoutResult out;
    out.noteHeight = in.noteHeight;
    int bottom = in.clientHeight;
    if (in.statisticsShown) {
        const int top = bottom - in.statisticsHeight;
        out.statistics = {0, top, in.clientWidth, in.statisticsHeight};
        bottom = top - kStatisticsGapPx;
    }
    if (in.noteShown) {
        // The note gives way when the window is too low, and the reduced height is returned in
        // noteHeight.
        if (out.noteHeight > bottom - kNoteTopMarginPx)
            out.noteHeight = bottom - kNoteTopMarginPx;
        const int noteTop = bottom - out.noteHeight;
        out.note = {0, noteTop, in.clientWidth, out.noteHeight};
        const int splitTop = noteTop - in.splitterHeight;
        out.splitter = {0, splitTop, in.clientWidth, in.splitterHeight};
        bottom = splitTop;
    }
    out.panel = {0, in.toolbarHeight, in.clientWidth, bottom - in.toolbarHeight};
    const int w = out.panel.width;
    const int h = out.panel.height;
    if (in.zoomedOut) {
        out.graph = {0, 0, w, h};
    } else {
        out.label = {0, h - kScrollBarPx, in.labelWidth, kScrollBarPx};
        out.vsb = {w - kScrollBarPx, 0, kScrollBarPx, h - kScrollBarPx};
        // Fills the strip between the label and the vertical bar, leaving the corner below that
        // bar free.
        out.hsb = {in.labelWidth, h - kScrollBarPx, out.vsb.left - in.labelWidth, kScrollBarPx};
        out.graph = {0, 0, out.vsb.left, out.hsb.top};
    }
    return out;
}

SizeFix CheckMinimumSize(double outerWidthTwips, double outerHeightTwips)
{
    if (outerWidthTwips < kMinWindowWidthTwips)
        return SizeFix::Width;
    if (outerHeightTwips < kMinWindowHeightTwips)
        return SizeFix::Height;
    return SizeFix::None;
}

int StatisticsPanelHeight(int designPx, int contentPx, int clientHeight)
{
    // The content may take up to half the client height, but the design height wins over that
    // limit: with design 100 and content 300, a client height of 400 gives 200 and one of 150
    // gives 100.
    return std::max(designPx, std::min(contentPx, clientHeight / 2));
}

int StatisticsColumnWidth(double gridWidthTwips, double fixedTwips, int rowCount, int columnCount, double tpp)
{
    if (tpp <= 0 || columnCount <= 4)
        return 500;
    double room = Numeric::RoundEven((gridWidthTwips - 45 - fixedTwips) / tpp);
    if (rowCount > 3)
        room -= 18;
    // The columns after the first four share the room equally, rounded down so that they fit. With
    // 6000 twips left at 15 per pixel, nine columns get 400 / 5 = 80 pixels, or 1200 twips; with
    // more than three rows, 382 / 5 gives 76 pixels, or 1140.
    const double w = Numeric::RoundEven(std::floor(room / (columnCount - 4)) * tpp);
    return w < 500 ? 500 : static_cast<int>(w);
}

int SplitterDragTop(int barTop, int pointerY, bool statisticsShown, int statisticsTop, int clientHeight)
{
    int top = barTop + pointerY - 2;
    const int highest = (statisticsShown ? statisticsTop : clientHeight) - kSplitterBottomMarginPx;
    top = std::min(top, highest);
    // Applied last, so the top margin wins when the window is too low for both limits.
    return std::max(top, kNoteTopMarginPx);
}

int NoteHeightAfterDrag(int noteHeight, int noteTop, int barTop)
{
    return noteHeight + noteTop - barTop - kStatisticsGapPx;
}

}  // namespace graph
