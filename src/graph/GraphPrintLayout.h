#pragma once

// The one-page graph printout as arithmetic in twips on the printable area (SW x SH): blocks
// placed from the bottom up inside 1-inch side margins: the statistics table, the note under its
// double rule, and the graph taking the height left above them from 1 inch down.

#include <vector>

namespace graph {

inline constexpr double kPrintMargin = 1440;        // left, right and top of the graph
inline constexpr double kPrintBottomSpace = 864;    // below the lowest block
inline constexpr double kPrintGap = 144;            // between blocks
inline constexpr double kPrintNoteMaxHeight = 2160; // 1.5 inch; a taller note is refused

struct PrintPageInput {
    double pageWidth = 0;   // SW
    double pageHeight = 0;  // SH
    bool statisticsShown = false;
    int statisticsRows = 0;  // grid rows, the heading row included
    double lineHeight = 0;   // the printer's text height in the table's font
    bool noteShown = false;
    double noteHeight = 0;  // the note's height set between the side margins
};

struct PrintPage {
    // The note is taller than 1.5 inch: nothing is printed.
    bool noteTooLarge = false;
    // The graph has no room left (its height would be 0 or less): nothing is printed.
    bool tooShort = false;
    // The statistics block: its top and height (the heading band is one line high).
    double statisticsTop = 0;
    double statisticsHeight = 0;
    // The note: the first line of its double rule (the second is 30 twips lower) and the top of
    // its text, 72 twips below the rule.
    double ruleY = 0;
    double noteTop = 0;
    // The graph's rectangle.
    double graphLeft = kPrintMargin;
    double graphTop = kPrintMargin;
    double graphWidth = 0;
    double graphHeight = 0;
};

// The block is as many lines high as the table has rows, and at least three (the heading and
// two channels), so that a file with many channels keeps its rows on the page.
PrintPage LayoutPrintPage(const PrintPageInput& in);

// The right edges (twips) of the statistics columns, Widest holding each column's widest text:
// the first two as wide as their widest text plus 144, starting 72 twips left of the margin; the
// others share the rest equally so that the last ends 72 twips inside the right margin. A column
// whose text would not fit its share (a long element name) gets its text's width plus 144 and
// the others share what is left, so that no two columns' texts overlap. Empty when the texts do
// not fit the page side by side at all.
std::vector<double> StatisticsColumnRights(double pageWidth, const std::vector<double>& widest);

}  // namespace graph
