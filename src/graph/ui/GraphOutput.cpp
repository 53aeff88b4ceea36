/*
 * Sends the graph, with its note and statistics when present, to a report file, the clipboard or
 * the printer. Report and clipboard share one path: documentOf gathers picture, note runs, table
 * and tab stops into a GraphDocument, which becomes RTF or plain text. Printing measures the
 * parts, lets LayoutPrintPage place them and only then paints. Page measures are in twips, 1440 to
 * the inch, and are converted to the printer's resolution where needed.
 */
#include "graph/ui/GraphOutput.h"

#include "graph/GraphViewOptions.h"
#include "graph/ui/GraphImage.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/widgets/PrintDialog.h"
#include "platform/widgets/PrintOutput.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <memory>

namespace graph {

namespace {

// Six inches at 1440 twips each.
constexpr double kSixInchesTwips = 8640;

std::uint32_t toColour(const QColor& c)
{
    // Red goes in the lowest byte and blue in the third, the reverse of QRgb: red 255, green 128,
    // blue 0 gives 33023.
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

NoteRun runOf(const QTextCharFormat& format, const QString& text)
{
    NoteRun run;
    run.text = text;
    const QStringList families = format.fontFamilies().toStringList();
    run.fontName = families.isEmpty() ? QString() : families.first();
    // This is 0 when the format sets no point size.
    run.pointSize = format.fontPointSize();
    run.bold = format.fontWeight() >= QFont::Bold;
    run.italic = format.fontItalic();
    run.underline = format.fontUnderline();
    // Without a foreground of its own the run keeps the default colour of NoteRun.
    if (format.foreground().style() != Qt::NoBrush)
        run.colour = toColour(format.foreground().color());
    return run;
}

GraphDocument documentOf(const GraphOutputs& o, const QImage& picture, const std::vector<int>& tabStops)
{
    GraphDocument d;
    d.picturePng = EncodePng(picture);
    d.pictureWidthPx = picture.width();
    d.pictureHeightPx = picture.height();
    d.tpp = o.tppX;
    if (o.note)
        d.note = NoteRuns(*o.note);
    d.statistics = o.statistics;
    d.tabStops = tabStops;
    return d;
}

// The note laid out for the printer, as wide as the page between the side margins.
std::unique_ptr<QTextDocument> noteForPrinter(const QTextDocument& note, QPrinter& printer)
{
    // A clone is laid out, so the margin, device and width set here do not disturb the note on
    // screen.
    std::unique_ptr<QTextDocument> doc(note.clone());
    doc->setDocumentMargin(0);
    doc->documentLayout()->setPaintDevice(&printer);
    const double res = printer.resolution();
    const double pageWidth = printer.pageLayout().paintRectPoints().width() * 20.0;
    // Points times 20 are twips, and twips times resolution over 1440 are printer units: 9360
    // twips between the margins at 600 dpi give a width of 3900.
    doc->setTextWidth((pageWidth - 2 * kPrintMargin) * res / 1440.0);
    return doc;
}

}  // namespace

std::vector<NoteRun> NoteRuns(const QTextDocument& note)
{
    std::vector<NoteRun> runs;
    for (QTextBlock block = note.begin(); block.isValid(); block = block.next()) {
        if (block != note.begin()) {
            // A line break is added to the run before it. When the note starts with an empty block
            // there is no such run yet, so an empty one is made to carry the break.
            if (runs.empty())
                runs.push_back(runOf(block.charFormat(), QString()));
            // Blocks "ab", an empty one and "cd" give the runs "ab" with two line breaks and "cd".
            runs.back().text += QLatin1Char('\n');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                runs.push_back(runOf(fragment.charFormat(), fragment.text()));
        }
    }
    return runs;
}

GraphDocument ReportDocument(const GraphOutputs& o)
{
    return documentOf(o, o.screenGraph, ReportTabStops(o.columnLefts, o.tppX));
}

QString WriteReport(const QString& path, const GraphOutputs& o)
{
    // The graph is left on the clipboard, as the picture the report holds.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // This comes before the file is opened, so the picture is on the clipboard even when the
        // report cannot be written.
        clipboard->clear();
        clipboard->setImage(o.screenGraph);
    }
    const QByteArray rtf = DocumentRtf(ReportDocument(o));
    QSaveFile file(path);
    QString error;
    if (!platform::OpenSaveFile(file, error))
        return error;
    if (!platform::WriteAll(file, rtf, error)) {
        file.cancelWriting();
        return error;
    }
    if (!platform::CommitFile(file, error))
        return error;
    return {};
}

QMimeData* CopyAllData(const GraphOutputs& o)
{
    // The caller receives ownership of this object.
    auto* data = new QMimeData;
    if (!o.note && !o.statistics) {
        data->setImageData(o.screenGraph);
        return data;
    }
    QImage picture = o.screenGraph;
    // The graph is painted anew six inches wide in the screen's proportions: at 15 twips per pixel
    // a graph of 800 by 400 becomes 576 by 288. The width test avoids a division by zero; without
    // a paint function the screen picture is used.
    if (o.paint && o.screenGraph.width() > 0) {
        const double aspect = double(o.screenGraph.height()) / o.screenGraph.width();
        const int width = static_cast<int>(std::nearbyint(kSixInchesTwips / o.tppX));
        picture = o.paint(QSize(width, static_cast<int>(std::nearbyint(width * aspect))), 1.0);
    }
    data->setImageData(picture);
    const GraphDocument document = documentOf(o, picture, CopyAllTabStops(o.columnLefts, o.tppX));
    data->setText(DocumentText(document));
    const QByteArray rtf = DocumentRtf(document);
    // The same RTF is offered under each of the type names, so that programs asking for different
    // ones find it.
    for (const char* type : kRtfMimeTypes)
        data->setData(QLatin1String(type), rtf);
    return data;
}

double MeasureNote(const QTextDocument& note, QPrinter& printer)
{
    const auto doc = noteForPrinter(note, printer);
    // Uses the same layout as the printout, so the height agrees with what PrintGraphPage
    // measures. The result is in twips: 300 units at 600 dpi are 720.
    return doc->size().height() * 1440.0 / printer.resolution();
}

PrintResult PrintGraphPage(QPrinter& printer, const GraphOutputs& o)
{
    const double res = printer.resolution();
    const QRectF paintRect = printer.pageLayout().paintRectPoints();
    const double SW = paintRect.width() * 20.0;
    const double SH = paintRect.height() * 20.0;

    // The table in 10 points (200 twips) of the face the session-data print uses, smaller when its
    // columns would not stand side by side at that size.
    QFont tableFont(QStringLiteral("Arial"));
    std::vector<double> rights;
    // Tries 200, 180, 160, 140 and 120 twips, which is 10 down to 6 points. The size is set in
    // pixels because the painter is later scaled so that one unit is one twip.
    for (int size = 200; size >= 120; size -= 20) {
        tableFont.setPixelSize(size);
        if (!o.statistics)
            break;
        const QFontMetricsF m(tableFont);
        std::vector<double> widest(kStatisticsColumns, 0.0);
        // Each row must hold at least kStatisticsColumns cells, as at() does not accept an index
        // past the end.
        for (int c = 0; c < kStatisticsColumns; ++c)
            for (const QStringList& row : o.statistics->rows)
                widest[std::size_t(c)] = std::max(widest[std::size_t(c)], m.horizontalAdvance(row.at(c)));
        // An empty result means the columns do not fit. If that is still so after the smallest
        // size, rights stays empty and the columns are squeezed further down.
        rights = StatisticsColumnRights(SW, widest);
        if (!rights.empty())
            break;
    }
    const QFontMetricsF metrics(tableFont);
    PrintPageInput in;
    in.pageWidth = SW;
    in.pageHeight = SH;
    in.statisticsShown = o.statistics.has_value();
    in.statisticsRows = o.statistics ? o.statistics->rowCount() : 0;
    in.lineHeight = metrics.boundingRect(QStringLiteral("Yy")).height();
    in.noteShown = o.note != nullptr;
    std::unique_ptr<QTextDocument> note;
    if (o.note) {
        note = noteForPrinter(*o.note, printer);
        in.noteHeight = note->size().height() * 1440.0 / res;
    }
    // The layout is checked before the painter begins, so a page that is refused starts no print
    // job.
    const PrintPage page = LayoutPrintPage(in);
    if (page.noteTooLarge)
        return PrintResult::NoteTooLarge;
    if (page.tooShort)
        return PrintResult::TooShort;

    QPainter painter;
    if (!painter.begin(&printer))
        return PrintResult::Failed;
    // From here one unit is one twip. A device pixel is then 1440 / res units, 2.4 at 600 dpi.
    painter.scale(res / 1440.0, res / 1440.0);
    const double devicePixel = 1440.0 / res;

    if (o.statistics) {
        const StatisticsTable& t = *o.statistics;
        const double h = in.lineHeight;
        const double top = page.statisticsTop;
        painter.fillRect(QRectF(kPrintMargin, top, SW - 2 * kPrintMargin, h), QColor(224, 224, 224));
        painter.setFont(tableFont);
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::TransparentMode);
        // Even the smallest size too wide: the columns share the page equally and a text longer
        // than its column is shortened, never drawn over its neighbour.
        const bool squeezed = rights.empty();
        if (squeezed) {
            const double each = (SW - 2 * kPrintMargin) / kStatisticsColumns;
            // The right edges lie 72 twips inside each equal share, half of the 144 twip gap
            // between neighbouring texts.
            for (int c = 0; c < kStatisticsColumns; ++c)
                rights.push_back(kPrintMargin - 72 + each * (c + 1));
        }
        for (int c = 0; c < kStatisticsColumns; ++c) {
            const double right = rights[static_cast<std::size_t>(c)];
            // The room for text is the distance from the previous right edge less the gap.
            // Starting the first column at kPrintMargin - 72 gives it the same width as the others
            // when squeezed.
            const double width = right - (c == 0 ? kPrintMargin - 72 : rights[static_cast<std::size_t>(c) - 1]) - 144;
            for (int r = 0; r < t.rowCount(); ++r) {
                const QString text = squeezed ? metrics.elidedText(t.cell(r, c), Qt::ElideRight, width) : t.cell(r, c);
                // Texts are right-aligned, so the start is the right edge less the text's width.
                // drawText expects the baseline, hence the ascent.
                painter.drawText(QPointF(right - metrics.horizontalAdvance(text), top + r * h + metrics.ascent()), text);
            }
        }
        // This pen stays in use for the double rule below the note. Without a table the else
        // branch sets a thinner one for it.
        painter.setPen(QPen(Qt::black, 2 * devicePixel));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(kPrintMargin, top, SW - 2 * kPrintMargin, page.statisticsHeight));
        painter.drawLine(QPointF(kPrintMargin, top + h), QPointF(SW - kPrintMargin, top + h));
    } else {
        painter.setPen(QPen(Qt::black, devicePixel));
    }

    if (note) {
        painter.save();
        painter.translate(kPrintMargin, std::nearbyint(page.noteTop));
        // The note is laid out in printer units, so this undoes the scale to twips: at 600 dpi 2.4
        // times 600 / 1440 is 1. restore then returns to twips for the rules.
        painter.scale(devicePixel, devicePixel);
        note->drawContents(&painter, QRectF(QPointF(0, 0), note->size()));
        painter.restore();
        painter.drawLine(QPointF(SW - kPrintMargin, page.ruleY), QPointF(kPrintMargin, page.ruleY));
        painter.drawLine(QPointF(SW - kPrintMargin, page.ruleY + 30), QPointF(kPrintMargin, page.ruleY + 30));
    }

    if (o.paint) {
        // The graph is painted with twice the pixels it would have on screen, and the factor 2.0
        // is passed along: 9000 twips at 15 per pixel give 1200 pixels, drawn back into 9000
        // twips.
        const QSize size(static_cast<int>(page.graphWidth / o.tppX * 2), static_cast<int>(page.graphHeight / o.tppY * 2));
        const QImage picture = o.paint(size, 2.0);
        painter.drawImage(QRectF(page.graphLeft, page.graphTop, page.graphWidth, page.graphHeight), picture);
    }
    // Ending the painter can itself fail, and that counts as a failed print.
    return painter.end() ? PrintResult::Printed : PrintResult::Failed;
}

void PrintGraph(const GraphOutputs& o)
{
    QPrinter printer;
    // Returning here leaves the pointer and the output untouched when no printer was chosen.
    if (!Utils::ChoosePrinter(printer, kGraphSection, QPageLayout::Landscape, QStringLiteral("Print")))
        return;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // A printout into a file replaces the chosen file only when it is complete. A failure, of the
    // file or of the printer, is told once.
    platform::PrintOutput output(printer);
    QString failure;
    PrintResult result = PrintResult::Failed;
    const QString printerFailure = QStringLiteral("The graph could not be printed: the printer reported a failure.");
    if (output.open(failure)) {
        result = PrintGraphPage(printer, o);
        // The output is finished only for a page that was painted or failed. The two refusals
        // return before painting starts and get their own messages below.
        if (result == PrintResult::Printed || result == PrintResult::Failed)
            failure = output.finish(result == PrintResult::Printed, printerFailure);
    }
    // The pointer is restored before a message appears, so the user does not answer it under an
    // hourglass.
    platform::desktop().setPointer(platform::Pointer::Default);
    if (!failure.isEmpty()) {
        platform::prompts().message(failure, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return;
    }
    switch (result) {
    case PrintResult::Printed: break;
    case PrintResult::NoteTooLarge:
        platform::prompts().message(kNoteTooLargeMessage, platform::Icon::Warning, platform::Buttons::OKCancel,
                                    platform::appTitle(), platform::Answer::OK);
        break;
    case PrintResult::TooShort:
        platform::prompts().message(QStringLiteral("The page is too small to hold the graph. Choose a larger paper "
                                                   "size, or hide the note or the statistics."),
                                    platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        break;
    case PrintResult::Failed: break;  // told above
    }
}

}  // namespace graph
