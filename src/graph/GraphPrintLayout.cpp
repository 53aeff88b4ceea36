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
            return page;
        }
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

std::vector<double> StatisticsColumnRights(double pageWidth, double width0, double width1, int columnCount)
{
    std::vector<double> rights;
    double x = kPrintMargin - 72;
    x += width0 + 144;
    rights.push_back(x);
    x += width1 + 144;
    rights.push_back(x);
    const double shared = columnCount > 2 ? (pageWidth - kPrintMargin - x - 72) / (columnCount - 2) : 0;
    for (int c = 2; c < columnCount; ++c) {
        x += shared;
        rights.push_back(x);
    }
    return rights;
}

}  // namespace graph
