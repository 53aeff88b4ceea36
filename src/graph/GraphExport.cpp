/*
 * Turns an export choice into a path and a format, and builds the report document as rich text or
 * plain text. ResolveExportName settles what to write. The tab stop functions supply the positions
 * that DocumentRtf expects in the document's tabStops. DocumentRtf and DocumentText lay out the
 * note and the table in the same order, so a change to the line breaks of one belongs in the
 * other.
 */
#include "graph/GraphExport.h"

#include "link/Numeric.h"
#include "link/RtfWriter.h"

#include <QFileInfo>

namespace graph {

namespace {

// Same order as the first four ExportKind values and the dialog's filters; ResolveExportName casts
// the index straight to the kind.
const char* const kExtensions[] = {"jpg", "gif", "bmp", "png"};

// The note box's design font.
const QString kNoteFont = QStringLiteral("Microsoft Sans Serif");
constexpr double kNotePoints = 9.75;

QString tableText(const StatisticsTable& table)
{
    // Each cell ends in a tab, the last of a row included, and line feeds stand only between rows.
    // Rows A, B and 1, 2 give two line feeds, A tab B tab, a line feed, 1 tab 2 tab and a final
    // line feed.
    QString out = QStringLiteral("\n\n");
    for (int r = 0; r < table.rowCount(); ++r) {
        if (r > 0)
            out += QLatin1Char('\n');
        for (const QString& cell : table.rows[static_cast<std::size_t>(r)])
            out += cell + QLatin1Char('\t');
    }
    out += QLatin1Char('\n');
    return out;
}

}  // namespace

QString ExportFilter()
{
    return QStringLiteral("Graph as JPEG (*.jpg);;Graph as GIF (*.gif);;Graph as Bitmap (*.bmp);;"
                          "Graph as Portable Network Graphics (*.png)");
}

QString ProposedExportName(const QString& dataFileName)
{
    // Cuts the last four characters, a dot and three letters: run1.dat becomes run1. The lower
    // bound of 0 makes a shorter name come out empty, as left would return the whole text for a
    // negative length.
    return dataFileName.left(std::max<qsizetype>(0, dataFileName.size() - 4));
}

std::optional<ExportTarget> ResolveExportName(const QString& chosen, int filterIndex)
{
    if (chosen.trimmed().isEmpty())
        return std::nullopt;
    const QFileInfo info(chosen);
    const QString suffix = info.suffix().toLower();
    if (suffix.isEmpty() || info.fileName().endsWith(QLatin1Char('.'))) {
        // A filter index outside 1 to 4 counts as JPEG. With index 4 both "plot" and "plot."
        // become plot.png, since a dot already there is reused.
        const int index = filterIndex >= 1 && filterIndex <= 4 ? filterIndex : 1;
        QString path = chosen;
        if (!path.endsWith(QLatin1Char('.')))
            path += QLatin1Char('.');
        path += QLatin1String(kExtensions[index - 1]);
        return ExportTarget{path, static_cast<ExportKind>(index - 1)};
    }
    if (suffix == QLatin1String("rtf"))
        return ExportTarget{chosen, ExportKind::Report};
    if (suffix == QLatin1String("jpeg"))
        return ExportTarget{chosen, ExportKind::Jpeg};
    for (int i = 0; i < 4; ++i) {
        if (suffix == QLatin1String(kExtensions[i]))
            return ExportTarget{chosen, static_cast<ExportKind>(i)};
    }
    return std::nullopt;
}

std::vector<int> ReportTabStops(const std::vector<double>& columnLefts, double tpp)
{
    std::vector<int> stops;
    // Column 0 starts at the margin and needs no stop. Each edge is rounded to a whole pixel and
    // then turned back into twips: 1000 twips at 15 per pixel are 67 pixels, so the stop is at
    // 1005.
    for (std::size_t c = 1; c < columnLefts.size(); ++c)
        stops.push_back(static_cast<int>(Numeric::RoundEven(Numeric::RoundEven(columnLefts[c] / tpp) * tpp)));
    return stops;
}

std::vector<int> CopyAllTabStops(const std::vector<double>& columnLefts, double tpp)
{
    std::vector<int> px;
    if (columnLefts.size() < 3 || tpp <= 0)
        return {};
    px.push_back(static_cast<int>(Numeric::RoundEven(columnLefts[1] / tpp + 10)));
    px.push_back(static_cast<int>(Numeric::RoundEven(columnLefts[2] / tpp + 20)));
    // Each stop builds on the rounded one before it, so the rounding carries along: at 15 twips
    // per pixel the step is 52.8, and 100 is followed by 153 and 206.
    for (int k = 3; k <= 8; ++k)
        px.push_back(static_cast<int>(Numeric::RoundEven(792 / tpp + px.back())));
    std::vector<int> stops;
    for (const int p : px)
        stops.push_back(static_cast<int>(Numeric::RoundEven(p * tpp)));
    return stops;
}

QByteArray DocumentRtf(const GraphDocument& d)
{
    RtfWriter rtf(kNoteFont, kNotePoints);
    if (!d.picturePng.isEmpty()) {
        rtf.AddPicture(d.picturePng, d.pictureWidthPx, d.pictureHeightPx,
                       static_cast<int>(Numeric::RoundEven(d.pictureWidthPx * d.tpp)),
                       static_cast<int>(Numeric::RoundEven(d.pictureHeightPx * d.tpp)));
    }
    // Ends the paragraph even without a picture, which matches the line feed that opens
    // DocumentText.
    rtf.EndParagraph();
    for (const NoteRun& run : d.note) {
        rtf.SetFont(run.fontName, run.pointSize > 0 ? run.pointSize : kNotePoints);
        rtf.SetStyle(run.bold, run.italic, run.underline);
        rtf.Add(run.text, run.colour);
    }
    if (d.statistics) {
        const StatisticsTable& table = *d.statistics;
        // Font and style go back to the defaults here, so that the format of the last note run
        // does not carry over into the table.
        rtf.SetFont(QString(), kNotePoints);
        rtf.SetStyle(false, false, false);
        rtf.Add(u"\n\n");
        rtf.SetTabStops(d.tabStops);
        rtf.SetStyle(false, false, true);
        for (int r = 0; r < table.rowCount(); ++r) {
            if (r == 1)
                rtf.SetStyle(false, false, false);
            if (r > 0)
                rtf.EndParagraph();
            for (const QString& cell : table.rows[static_cast<std::size_t>(r)])
                rtf.Add(cell + QLatin1Char('\t'), std::nullopt);
        }
        // Needed when the table has only its heading row, where the loop never switches the
        // underline off.
        rtf.SetStyle(false, false, false);
        rtf.EndParagraph();
    }
    return rtf.Finish();
}

QString DocumentText(const GraphDocument& d)
{
    QString out = QStringLiteral("\n");
    for (const NoteRun& run : d.note)
        out += run.text;
    if (d.statistics)
        out += tableText(*d.statistics);
    return out;
}

}  // namespace graph
