#pragma once

// The graph handed to the outside world: the rich-text report, the clipboard contents of Copy
// and Copy All, and the one-page printout with the note and the statistics table. The window
// supplies its picture, its note and its statistics; these functions know no window.

#include "graph/GraphExport.h"
#include "graph/GraphPrintLayout.h"
#include "graph/GraphStatistics.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QPrinter;
class QTextDocument;
class QWidget;

namespace graph {

// The note's text in its formats.
std::vector<NoteRun> NoteRuns(const QTextDocument& note);

struct GraphOutputs {
    // The graph as last drawn for the screen.
    QImage screenGraph;
    // Draws the whole graph afresh into a picture of the given size (px), its texts FontScale
    // times their screen size.
    std::function<QImage(QSize size, double fontScale)> paint;
    const QTextDocument* note = nullptr;           // when the note is shown
    std::optional<StatisticsTable> statistics;     // when the statistics are shown
    std::vector<double> columnLefts;               // the statistics columns' left edges, twips
    double tppX = 15;                              // the screen's twips per pixel
    double tppY = 15;
};

// The report: the screen graph, the note and the statistics with tab stops at the columns' left
// edges, as an RTF file written whole or not at all. The text of the failure, or empty.
QString WriteReport(const QString& path, const GraphOutputs& outputs);
// The report's document.
GraphDocument ReportDocument(const GraphOutputs& outputs);

// Copy All: with neither note nor statistics, the screen graph alone; otherwise the graph drawn
// afresh 6 inches wide as a bitmap, and the document of it, the note and the statistics table
// as plain text and as rich text.
QMimeData* CopyAllData(const GraphOutputs& outputs);
// The clipboard's names for rich text.
inline constexpr const char* kRtfMimeTypes[] = {"text/rtf", "application/rtf",
                                                 "application/x-qt-windows-mime;value=\"Rich Text Format\""};

enum class PrintResult { Printed, NoteTooLarge, TooShort, Failed };
// Prints the page on Printer (already chosen): the statistics block, the note under its double
// rule and the graph drawn afresh at twice the screen's density.
PrintResult PrintGraphPage(QPrinter& printer, const GraphOutputs& outputs);
// The note's height (twips) set between the side margins of Printer's page.
double MeasureNote(const QTextDocument& note, QPrinter& printer);

// The print command: the printer stored under Graph/Printer proposed in landscape, the dialog,
// the page; a note too large, a page too small and a failing printer are reported.
void PrintGraph(const GraphOutputs& outputs);

inline const QString kNoteTooLargeMessage = QStringLiteral("Note is too large. Reduce the text or the font size.");

}  // namespace graph
