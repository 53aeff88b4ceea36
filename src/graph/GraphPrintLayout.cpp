/*
 * Places the blocks of a printed page and its statistics columns from the arguments alone.
 * LayoutPrintPage moves one height, y, up from the bottom, so each block shown takes its height
 * from the graph. Callers must test both refusal flags before using the rectangles, and test the
 * column edges for an empty result.
 */
#include "graph/GraphPrintLayout.h"

#include <algorithm>

namespace graph {

PrintPage LayoutPrintPage(const PrintPageInput& in)
{
    PrintPage page;
    double y = in.pageHeight - kPrintBottomSpace;
    if (in.statisticsShown) {
        page.statisticsHeight = std::max(3, in.statisticsRows) * in.lineHeight;
        y -= page.statisticsHeight;
        page.statisticsTop = y;
    }
    if (in.noteShown) {
        if (in.noteHeight > kPrintNoteMaxHeight) {
            page.noteTooLarge = true;
            // The graph's size is still 0 here and tooShort still false, so noteTooLarge has to be
            // tested on its own.
            return page;
        }
        // With y at 10000 and a note 1000 high, the rule lands at 8856 and the text runs from 8928
        // to 9928, leaving 72 twips on either side of it.
        y -= in.noteHeight + kPrintGap;
        page.ruleY = y;
        page.noteTop = y + 72;
    }
    y -= kPrintGap;
    page.graphWidth = in.pageWidth - 2 * kPrintMargin;
    page.graphHeight = y - kPrintMargin;
    page.tooShort = page.graphHeight <= 0 || page.graphWidth <= 0;
    return page;
}

std::vector<double> StatisticsColumnRights(double pageWidth, const std::vector<double>& widest)
{
    constexpr double gap = 144;
    std::vector<double> rights;
    const std::size_t count = widest.size();
    double x = kPrintMargin - 72;
    for (std::size_t c = 0; c < count && c < 2; ++c) {
        x += widest[c] + gap;
        rights.push_back(x);
    }
    if (count <= 2)
        return rights;
    const double room = pageWidth - kPrintMargin - x - 72;
    const double shared = room / double(count - 2);
    double needed = 0;
    bool allFit = true;
    for (std::size_t c = 2; c < count; ++c) {
        needed += widest[c] + gap;
        allFit = allFit && widest[c] + gap <= shared;
    }
    if (needed > room)
        return {};
    // The columns whose texts fit their share keep it equal; the others are as wide as their
    // text, and what they leave is shared by the rest (which may push more out of the share).
    std::vector<bool> own(count, false);
    const auto share = [&] {
        double left = room;
        std::size_t sharing = 0;
        for (std::size_t c = 2; c < count; ++c) {
            if (own[c])
                left -= widest[c] + gap;
            else
                ++sharing;
        }
        return sharing > 0 ? left / double(sharing) : 0.0;
    };
    // With a room of 3000 and needs of 1600, 800 and 500, the first share of 1000 singles out the
    // 1600, the next of 700 the 800, and the last column gets 600. Each further pass needs a newly
    // marked column, so the loop ends.
    for (bool changed = !allFit; changed;) {
        changed = false;
        const double each = share();
        for (std::size_t c = 2; c < count; ++c) {
            if (!own[c] && widest[c] + gap > each) {
                own[c] = true;
                changed = true;
            }
        }
    }
    const double each = share();
    for (std::size_t c = 2; c < count; ++c) {
        x += own[c] ? widest[c] + gap : each;
        rights.push_back(x);
    }
    return rights;
}

}  // namespace graph
