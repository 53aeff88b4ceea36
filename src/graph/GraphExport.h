#pragma once

// What the graph's export, its report and Copy All compute without a screen: the file name and
// format of an export, the tab stops of the statistics table, and the rich-text document made of
// the graph picture, the note and the statistics table.

#include "graph/GraphStatistics.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace graph {

enum class ExportKind { Jpeg, Gif, Bmp, Png, Report };

// The export dialog's choices, in this order (filter index 1 to 4).
QString ExportFilter();
inline const QString kExportTitle = QStringLiteral("Export Graph");

// The name proposed for the plotted file's export: its path without its extension.
QString ProposedExportName(const QString& dataFileName);

struct ExportTarget {
    QString path;
    ExportKind kind = ExportKind::Png;
};
// The file an export writes for the name chosen with filter FilterIndex (1 to 4): a name ending
// in .jpg/.jpeg, .gif, .bmp, .png (in any case) is an image of that format, one ending in .rtf
// the report; a name without an extension gets the filter's. None for any other extension, so
// that a data file's name can never be overwritten by a picture.
std::optional<ExportTarget> ResolveExportName(const QString& chosen, int filterIndex);
inline const QString kExportRefusedMessage =
    QStringLiteral("A graph can be exported only as a .jpg, .gif, .bmp or .png picture or as an .rtf report.");

// Tab stops (twips) of the statistics table. The report stands them at the left edges of
// columns 1 to 8 as the panel shows them; Copy All puts the first two 10 and 20 px after the
// edges of columns 1 and 2 and each further one 0.55 inch after the one before. ColumnLefts are
// the panel's column left positions in twips (columns 0 to 8); Tpp the screen's twips per pixel.
std::vector<int> ReportTabStops(const std::vector<double>& columnLefts, double tpp);
std::vector<int> CopyAllTabStops(const std::vector<double>& columnLefts, double tpp);

// One stretch of the note in one format. Line ends in Text end paragraphs.
struct NoteRun {
    QString text;
    QString fontName;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<std::uint32_t> colour;  // red + 256 x green + 65536 x blue
};

struct GraphDocument {
    QByteArray picturePng;  // the graph
    int pictureWidthPx = 0;
    int pictureHeightPx = 0;
    double tpp = 15;  // twips per pixel of the picture
    std::vector<NoteRun> note;                  // empty when the note is not shown
    std::optional<StatisticsTable> statistics;  // when the statistics are shown
    std::vector<int> tabStops;                  // of the statistics table
};

// The document as rich text: the picture, a line break, the note, then the statistics table
// (two line breaks, the heading row underlined, each cell followed by a tab, a line break before
// each channel row and a final one).
QByteArray DocumentRtf(const GraphDocument& document);
// The same document as plain text (the picture left out).
QString DocumentText(const GraphDocument& document);

}  // namespace graph
