#pragma once

// The Graphing window's layout as plain arithmetic: where the toolbar, the graph panel, the note
// box with its splitter bar and the statistics panel go for a client area, the window's smallest
// size, the widths of the statistics columns and the limits of a splitter drag. The window only
// moves its controls to what these compute.

#include <vector>

namespace graph {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

// Smallest outer size of the window, in twips.
inline constexpr int kMinWindowWidthTwips = 5500;
inline constexpr int kMinWindowHeightTwips = 5000;
// Thickness of the scroll bars and height of the record-position label, px.
inline constexpr int kScrollBarPx = 17;
// Gap above the statistics panel, px.
inline constexpr int kStatisticsGapPx = 4;
// The note's top stays at least this far below the client area's top, px.
inline constexpr int kNoteTopMarginPx = 150;
// The splitter cannot come closer than this to the statistics panel or the bottom edge, px.
inline constexpr int kSplitterBottomMarginPx = 30;

struct LayoutInput {
    int clientWidth = 0;   // px
    int clientHeight = 0;  // px
    int toolbarHeight = 0;
    bool statisticsShown = false;
    int statisticsHeight = 0;
    bool noteShown = false;
    int noteHeight = 0;
    int splitterHeight = 5;
    bool zoomedOut = false;  // full view: the graph takes the whole panel, no scroll bars
    int labelWidth = 0;      // the record-position label keeps its width
};

struct LayoutResult {
    Rect statistics;  // the panel; the statistics grid fills it
    Rect note;
    Rect splitter;
    Rect panel;  // the graph panel below the toolbar
    // Inside the panel:
    Rect graph;
    Rect label;
    Rect hsb;
    Rect vsb;
    // The note's height after the layout's limit (unchanged when it fits).
    int noteHeight = 0;
};

// Lays the window out from the bottom up: statistics panel, 4-px gap, note, splitter, graph
// panel; the panel starts directly below the toolbar. Areas that are not shown get empty rects.
LayoutResult ArrangeLayout(const LayoutInput& in);

// What the window must do about its outer size (twips) before it is laid out: widen it, make it
// taller (only when the width is right), or nothing.
enum class SizeFix { None, Width, Height };
SizeFix CheckMinimumSize(double outerWidthTwips, double outerHeightTwips);

// The statistics panel's height (px): its design height, or as much as the statistics grid
// needs to show its heading and every channel's row (ContentPx), but not more than half the
// client area, which the note and the graph share; beyond that the grid scrolls.
int StatisticsPanelHeight(int designPx, int contentPx, int clientHeight);

// The width, in twips, of each of the statistics columns 2 to columnCount - 3 (the five
// statistics columns of the 9): they share what columns 0, 1, 7 and 8 (FixedTwips, their summed
// widths) leave of the grid's width less 45 twips, less 18 px for the vertical scroll bar when
// the grid has more than two channel rows, and none is narrower than 500 twips. Tpp is the
// screen's twips per pixel.
int StatisticsColumnWidth(double gridWidthTwips, double fixedTwips, int rowCount, int columnCount, double tpp);

// A splitter drag: the bar's new top (px) for a pointer at PointerY within the bar, held between
// 150 px from the top and 30 px above the statistics panel (when shown) or the bottom edge; the
// minimum wins when the two cross.
int SplitterDragTop(int barTop, int pointerY, bool statisticsShown, int statisticsTop, int clientHeight);
// The note's height when the bar is released at BarTop: its lower edge stays, its top comes 4 px
// below the bar.
int NoteHeightAfterDrag(int noteHeight, int noteTop, int barTop);

}  // namespace graph
