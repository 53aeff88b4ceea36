// The graph's pictures, report, clipboard contents and printed page, read back from the files
// and data they produce.

#include "OutputsFixture.h"
#include "PdfPrintDialog.h"
#include "RtfRead.h"

#include "graph/GraphExport.h"
#include "graph/ui/GraphImage.h"
#include "graph/ui/GraphOutput.h"
#include "graph/ui/NoteBox.h"
#include "platform/AppSettings.h"
#include "platform/widgets/PrintDialog.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTextCursor>
#include <QTest>
#include <QTextDocument>

#include <gif_lib.h>

using namespace graphtest;
using namespace graph;

namespace {

// A picture with a few colours and a diagonal line, as a graph has.
QImage sampleGraph(QSize size = QSize(120, 80))
{
    // The red square covers pixels 5 to 14 both ways, so (7, 7) lies well inside it and clear of
    // the blue diagonal, which runs from the bottom left to the top right. The format test samples
    // that pixel.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::blue, 2));
    p.drawLine(0, size.height() - 1, size.width() - 1, 0);
    p.fillRect(QRect(5, 5, 10, 10), Qt::red);
    return image;
}

StatisticsTable sampleTable(int channels = 2)
{
    // Row 0 is the headings, followed by one row per channel. Each channel row has nine cells,
    // matching the nine entries of columnLefts in the fixture.
    StatisticsTable t;
    t.rows.push_back(StatisticsHeadings());
    for (int i = 1; i <= channels; ++i)
        t.rows.push_back({QStringLiteral("Chan%1").arg(i), "0-10", "1.00", "9.00", "5.00", "0.100", "0.316",
                          "Elem", "Cal"});
    return t;
}

class Outputs : public OutputsTest {
protected:
    // The fixture owns the document and outputs.note merely points at it. A test drops the note by
    // setting that pointer to nullptr, which leaves the document itself untouched.
    QTextDocument note;
    GraphOutputs outputs;
    // One entry per call of outputs.paint, such as "576x384@1". An empty list therefore shows that
    // the graph was not redrawn.
    QStringList paints;

    Outputs()
    {
        outputs.screenGraph = sampleGraph();
        // The picture comes back in the size asked for, so a test can tell a redrawn graph from
        // the 120 x 80 screenGraph by its size alone. The scale is recorded but does not change
        // the drawing.
        outputs.paint = [this](QSize size, double scale) {
            paints << QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(scale);
            return sampleGraph(size);
        };
        // Left edges in twips, nine for the nine columns. At 15 twips per px the second column
        // starts at 100 px.
        outputs.columnLefts = {0, 1500, 2400, 3600, 4800, 6000, 7200, 8400, 9600};
    }
    void setNote(const QString& plain, bool boldFirstWord = false)
    {
        note.setPlainText(plain);
        if (boldFirstWord) {
            // A new cursor stands at position 0, so moving to the end of the word with the anchor
            // kept selects the first word, "Pump" in "Pump test".
            QTextCursor c(&note);
            c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setFontWeight(QFont::Bold);
            c.mergeCharFormat(f);
        }
        outputs.note = &note;
    }
};

// Letter, landscape, on the whole sheet.
class PdfDialog : public testsupport::PdfPrintDialog {
public:
    PdfDialog()
    {
        orientation = QPageLayout::Landscape;
        wholeSheet = true;
    }
};

QString pdfText(const QString& file) { return testsupport::PdfText(file); }

// A GIF read through giflib itself, from Buffer (which must outlive it); nullptr when it does not
// read. The caller closes it.
GifFileType* openGif(const QByteArray& bytes, QBuffer& buffer)
{
    // The data has to be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int error = 0;
    // giflib takes a plain function pointer, so the lambda can capture nothing and finds the
    // buffer through UserData, the first argument of DGifOpen. It returns the number of bytes
    // read, and a short count makes giflib report a failure.
    GifFileType* gif = DGifOpen(&buffer, [](GifFileType* g, GifByteType* out, int n) {
        return static_cast<int>(static_cast<QBuffer*>(g->UserData)->read(reinterpret_cast<char*>(out), n));
    }, &error);
    // DGifSlurp decodes the whole file into SavedImages, which the tests index directly. On
    // failure the handle is closed here, so a caller that gets nullptr has nothing to close.
    if (gif && DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    return gif;
}

}  // namespace

TEST(GraphImages, EachFormatIsWrittenAndReadsBackWithItsSize)
{
    QTemporaryDir dir;
    // The width is not a multiple of four, so rows padded to four bytes would be 124 bytes long,
    // not 123. A writer that mixed up the two would shift the pixels sampled below.
    const QImage image = sampleGraph(QSize(123, 77));
    struct Case {
        const char* name;
        ExportKind kind;
        const char* format;
    };
    for (const Case c : {Case{"g.jpg", ExportKind::Jpeg, "jpeg"}, {"g.gif", ExportKind::Gif, "gif"},
                         {"g.bmp", ExportKind::Bmp, "bmp"}, {"g.png", ExportKind::Png, "png"}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        // An empty text means success; a failure returns its message instead.
        EXPECT_EQ(SaveGraphImage(image, path, c.kind), QString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (c.kind == ExportKind::Gif) {
            // Read through giflib itself: the size and the colours come back exactly.
            EXPECT_TRUE(bytes.startsWith("GIF89a") || bytes.startsWith("GIF87a"));
            QBuffer buffer;
            GifFileType* gif = openGif(bytes, buffer);
            ASSERT_NE(gif, nullptr);
            EXPECT_EQ(gif->SWidth, 123);
            EXPECT_EQ(gif->SHeight, 77);
            const ColorMapObject* map = gif->SColorMap;
            // The raster is row after row without padding, so pixel (7, 7) is at 7 * 123 + 7 =
            // 868. With rows 124 bytes apart the same offset would be row 7, column 0, which is
            // white, and the colour checks would fail.
            const GifByteType index = gif->SavedImages[0].RasterBits[7 * 123 + 7];
            EXPECT_EQ(map->Colors[index].Red, 255);
            EXPECT_EQ(map->Colors[index].Green, 0);
            int error = 0;
            DGifCloseFile(gif, &error);
        } else {
            QImageReader reader(path);
            // The expected name is the image format's, not the file extension: "jpeg" for g.jpg.
            EXPECT_EQ(reader.format(), QByteArray(c.format));
            const QImage back = reader.read();
            EXPECT_EQ(back.size(), QSize(123, 77));
            // Bounds instead of exact values, because JPEG is lossy and may shift the red a
            // little.
            EXPECT_EQ(QColor(back.pixel(7, 7)).red() > 200 && QColor(back.pixel(7, 7)).green() < 60, true);
        }
    }
    // A folder that does not exist: the failure's text, and nothing written.
    EXPECT_FALSE(SaveGraphImage(image, dir.filePath("none/g.png"), ExportKind::Png).isEmpty());
}

TEST(GraphImages, GifKeepsEveryColourTheGraphDrawsWith)
{
    // Twenty colours drawn in bands (a graph's background, text, lines and grids) and seven
    // hundred faint ones scattered over them (smoothed line edges): more than a GIF holds.
    QImage image(400, 200, QImage::Format_RGB32);
    // The twenty colours are distinct: 53 is odd, so k * 53 modulo 256 already gives a different
    // red for each k.
    std::vector<QRgb> drawn;
    for (int k = 0; k < 20; ++k)
        drawn.push_back(qRgb((k * 53) % 256, (k * 97 + 40) % 256, (k * 31 + 200) % 256));
    // Twenty bands of 20 px fill the 400 px width. Each starts with 20 * 200 = 4000 pixels of its
    // colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, drawn[std::size_t(x / 20)]);
    // The 700 colours differ from one another and each is put on a single pixel, so a band's
    // colour outnumbers any of them by far. The row is 1 + (k * 13) % 198, hence 1 to 198, which
    // leaves row 0 untouched for the check below.
    for (int k = 0; k < 700; ++k)
        image.setPixel((k * 7) % 400, 1 + (k * 13) % 198, qRgb(k % 256, (k / 3) % 256, 128 + k % 100));
    const QByteArray bytes = EncodeGif(image);
    ASSERT_FALSE(bytes.isEmpty());
    QBuffer buffer;
    GifFileType* gif = openGif(bytes, buffer);
    ASSERT_NE(gif, nullptr);
    const ColorMapObject* map = gif->SColorMap;
    EXPECT_EQ(map->ColorCount, 256);
    // Each band's pixels (row 0 holds no scattered one) come back in their own colour.
    for (int band = 0; band < 20; ++band) {
        // In row 0 the raster offset is simply x, here the middle of the band: band 3 is read at x
        // = 70.
        const GifByteType index = gif->SavedImages[0].RasterBits[band * 20 + 10];
        const GifColorType c = map->Colors[index];
        EXPECT_EQ(qRgb(c.Red, c.Green, c.Blue), drawn[std::size_t(band)]) << band;
    }
    int error = 0;
    // The colour map belongs to the GIF handle, so the handle is closed after the last look at
    // map.
    DGifCloseFile(gif, &error);
}

TEST_F(Outputs, ReportHoldsPictureNoteAndTableWithTabStops)
{
    setNote(QStringLiteral("Pump test\nsecond line"), true);
    outputs.statistics = sampleTable();
    const QString path = this->path(QStringLiteral("plot.rtf"));
    ASSERT_EQ(WriteReport(path, outputs), QString());
    const auto doc = testsupport::ReadRtf(contents(path));
    ASSERT_TRUE(doc.valid);
    ASSERT_EQ(doc.pictures.size(), 1u);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(doc.pictures[0], "PNG"));
    EXPECT_EQ(picture.size(), QSize(120, 80));
    // The leading line break stands after the picture, and an empty line separates the note from
    // the table. Each table row, the headings included, ends with a tab before its line break.
    EXPECT_EQ(doc.text(), QStringLiteral("\nPump test\nsecond line\n\n") + StatisticsHeadings().join('\t') +
                              QStringLiteral("\t\nChan1\t0-10\t1.00\t9.00\t5.00\t0.100\t0.316\tElem\tCal\t"
                                             "\nChan2\t0-10\t1.00\t9.00\t5.00\t0.100\t0.316\tElem\tCal\t\n"));
    // The underline covers the heading row with its closing tab and nothing in the note or the
    // channel rows.
    EXPECT_EQ(doc.underlinedText, StatisticsHeadings().join('\t') + '\t');
    EXPECT_EQ(doc.tabStops, ReportTabStops(outputs.columnLefts, 15));
    // Bold is checked in the raw RTF. The space after the control word keeps longer words that
    // begin with \b from matching.
    EXPECT_TRUE(contents(path).contains("\\b "));
    // The graph is left on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(120, 80));

    // Without note and statistics: the picture and a line break only.
    outputs.note = nullptr;
    outputs.statistics.reset();
    // The same path is written again, so this also shows that an existing report is replaced.
    ASSERT_EQ(WriteReport(path, outputs), QString());
    const auto bare = testsupport::ReadRtf(contents(path));
    EXPECT_EQ(bare.text(), QStringLiteral("\n"));
    EXPECT_EQ(bare.pictures.size(), 1u);
}

TEST_F(Outputs, CopyAllFormats)
{
    // Neither note nor statistics: the screen graph alone.
    std::unique_ptr<QMimeData> bare(CopyAllData(outputs));
    EXPECT_EQ(qvariant_cast<QImage>(bare->imageData()).size(), QSize(120, 80));
    EXPECT_FALSE(bare->hasText());
    // The picture came from the stored screenGraph; the paint callback was not called.
    EXPECT_TRUE(paints.isEmpty());

    // The note: a 6-inch picture at the screen's aspect, and the document as text and rich text.
    setNote(QStringLiteral("Well 3"));
    std::unique_ptr<QMimeData> data(CopyAllData(outputs));
    // 6 inches at 96 px per inch are 576 px, and 576 * 80 / 120 = 384 keeps the aspect of the 120
    // x 80 screen graph. The single entry shows that one drawing serves both the image and the
    // picture inside the rich text.
    EXPECT_EQ(paints, QStringList{"576x384@1"});
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(576, 384));
    EXPECT_EQ(data->text(), QStringLiteral("\nWell 3"));
    const auto doc = testsupport::ReadRtf(data->data("text/rtf"));
    EXPECT_EQ(doc.text(), QStringLiteral("\nWell 3"));
    ASSERT_EQ(doc.pictures.size(), 1u);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(doc.pictures[0], "PNG"));
    EXPECT_EQ(picture.size(), QSize(576, 384));

    // The statistics add the table with the Copy All tab stops.
    outputs.statistics = sampleTable(1);
    std::unique_ptr<QMimeData> withTable(CopyAllData(outputs));
    EXPECT_TRUE(withTable->text().endsWith(QStringLiteral("\nChan1\t0-10\t1.00\t9.00\t5.00\t0.100\t0.316\tElem\tCal\t\n")));
    // These stops differ from the report's for the same columns: the first is at 1650 twips here
    // and at 1500 there.
    EXPECT_EQ(testsupport::ReadRtf(withTable->data("text/rtf")).tabStops, CopyAllTabStops(outputs.columnLefts, 15));
}

TEST_F(Outputs, PrintedPageHoldsGraphNoteAndStatistics)
{
    PdfDialog dialog;
    // The pointer is kept, so changes made to dialog later reach the next PrintGraph. As dialog
    // lives on the stack, it is taken out again at the end of the test.
    platform::setPrintDialog(&dialog);
    struct Case {
        const char* name;
        bool note, statistics;
    };
    for (const Case c : {Case{"graph alone", false, false}, {"with note", true, false},
                         {"with statistics", false, true}, {"both", true, true}}) {
        SCOPED_TRACE(c.name);
        // The last word of the case name makes the file names distinct: alone, note, statistics
        // and both.
        dialog.file = path(QStringLiteral("print-%1.pdf").arg(QString::fromUtf8(c.name).split(' ').last()));
        // outputs lasts through the whole loop, so the previous case's note and table are removed
        // before this case adds its own.
        outputs.note = nullptr;
        outputs.statistics.reset();
        if (c.note)
            setNote(QStringLiteral("Pumping started at 10:15"));
        if (c.statistics)
            outputs.statistics = sampleTable();
        // Cleared so that the count below covers this print alone.
        paints.clear();
        PrintGraph(outputs);
        EXPECT_TRUE(env.prompts.shown.empty());
        ASSERT_TRUE(QFile::exists(dialog.file));
        const QString text = pdfText(dialog.file);
        EXPECT_EQ(text.contains(QStringLiteral("Pumping started at 10:15")), c.note);
        // Chan2 is the last row of the sample table, so finding it shows that the table was
        // printed to its end.
        EXPECT_EQ(text.contains(QStringLiteral("Chan2")), c.statistics);
        EXPECT_EQ(text.contains(QStringLiteral("Std dev")), c.statistics);
        // The graph is drawn afresh at twice the screen's density into what the blocks leave:
        // Letter landscape, 15 twips per px.
        ASSERT_EQ(paints.size(), 1);
        const QStringList size = paints[0].split('@');
        EXPECT_EQ(size[1], QStringLiteral("2"));
        const int width = size[0].split('x')[0].toInt();
        const int height = size[0].split('x')[1].toInt();
        // 12960 / 15 * 2 = 1728 px. The tolerance of 2 leaves room for rounding.
        EXPECT_NEAR(width, (15840 - 2880) / 15 * 2, 2);  // the page width less the margins
        if (!c.note && !c.statistics) {
            // The integer division drops a fraction: 9792 / 15 is 652.8, so this expects 1304
            // where the exact value is 1305.6, still within the tolerance.
            EXPECT_NEAR(height, (12240 - 1440 - 1008) / 15 * 2, 2);
        } else {
            EXPECT_LT(height, (12240 - 1440 - 1008) / 15 * 2 - 20);
        }
    }
    EXPECT_EQ(dialog.proposedOrientation, QPageLayout::Landscape);
    platform::setPrintDialog(nullptr);
}

TEST_F(Outputs, APrintIntoAPdfFileIsKeptUnderGraphPrinterAndProposedAgain)
{
    PdfDialog dialog;
    platform::setPrintDialog(&dialog);
    dialog.file = path(QStringLiteral("first.pdf"));
    PrintGraph(outputs);
    ASSERT_TRUE(QFile::exists(dialog.file));
    EXPECT_EQ(AppSettings::GetText("Graph", "Printer"), QStringLiteral("Print to File (PDF)"));
    EXPECT_EQ(AppSettings::GetText("Graph", "PrintFile"), dialog.file);
    // The next print proposes that file; so does one after a restart, from the settings (here a
    // file another run stored).
    const QString first = dialog.file;
    dialog.file = path(QStringLiteral("second.pdf"));
    PrintGraph(outputs);
    // proposedFile is what PrintGraph offered before the dialog answered with its own file, so it
    // still names the first print while the setting already holds the second.
    EXPECT_EQ(dialog.proposedFile, first);
    EXPECT_EQ(AppSettings::GetText("Graph", "PrintFile"), dialog.file);
    // The last print stored second.pdf. Getting stored.pdf as the proposal therefore shows that
    // the setting is read afresh for a print, not remembered from the previous one.
    AppSettings::SaveText("Graph", "PrintFile", path(QStringLiteral("stored.pdf")));
    // The proposal is made before the dialog is answered, so a cancelled print is enough to see
    // it.
    dialog.accept = false;
    PrintGraph(outputs);
    EXPECT_EQ(dialog.proposedFile, path(QStringLiteral("stored.pdf")));
    platform::setPrintDialog(nullptr);
}

TEST_F(Outputs, PrintRefusesATallNoteAndACancelChangesNothing)
{
    PdfDialog dialog;
    platform::setPrintDialog(&dialog);
    dialog.file = path(QStringLiteral("tall.pdf"));
    QString tall;
    // The page layout allows a note of at most 2160 twips. Forty lines would have to be 54 twips
    // high each, under 3 points, to fit.
    for (int i = 0; i < 40; ++i)
        tall += QStringLiteral("line %1\n").arg(i);
    setNote(tall);
    PrintGraph(outputs);
    EXPECT_EQ(env.prompts.texts(), QStringList{kNoteTooLargeMessage});
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::OKCancel);
    // The note is measured before any output starts: neither the file nor a drawing of the graph
    // exists after the refusal.
    EXPECT_FALSE(QFile::exists(dialog.file));
    EXPECT_TRUE(paints.isEmpty());
    // The refusal leaves PrintGraph early, and the mouse pointer must be back to normal on that
    // path too.
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);

    dialog.accept = false;
    // The refusal's prompt is still in the list and would fail the check for no prompts after the
    // cancel.
    env.prompts.shown.clear();
    outputs.note = nullptr;
    AppSettings::SaveText("Graph", "Printer", "");
    // Whether the setting exists is read here, after the save, and compared after the cancel, so
    // the test does not assume how the settings treat the saved text.
    const bool stored = AppSettings::Contains("Graph", "Printer");
    PrintGraph(outputs);
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_FALSE(QFile::exists(dialog.file));
    EXPECT_EQ(AppSettings::Contains("Graph", "Printer"), stored);
    platform::setPrintDialog(nullptr);
}

TEST(NoteBoxes, KeepsFiveHundredCharactersAndItsKeys)
{
    NoteBox box;
    box.ShowHint();
    EXPECT_EQ(box.toPlainText(), kNoteHint);
    EXPECT_EQ(box.textCursor().position(), 0);
    box.setPlainText(QString(520, QLatin1Char('x')));
    EXPECT_EQ(box.length(), 500);
    // The cursor goes to the end so that the new characters would come after the 500 already
    // there. They are dropped, and the existing text is not pushed out to make room.
    box.moveCursor(QTextCursor::End);
    box.insertPlainText(QStringLiteral("yz"));
    EXPECT_EQ(box.length(), 500);
    EXPECT_FALSE(box.toPlainText().contains('y'));

    box.setPlainText(QStringLiteral("abc def"));
    // Ctrl+A has to come first: Ctrl+B and Ctrl+U below format the selection it makes.
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box.textCursor().selectedText(), QStringLiteral("abc def"));
    QTest::keyClick(&box, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_U, Qt::ControlModifier);
    const auto runs = NoteRuns(*box.document());
    // The text has the same format throughout, so it forms a single run.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_TRUE(runs[0].underline);
    EXPECT_FALSE(runs[0].italic);
    // The selection is still in place, so a second Ctrl+B turns bold off again.
    QTest::keyClick(&box, Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(NoteRuns(*box.document())[0].bold);

    QTextCursor c(box.document());
    c.select(QTextCursor::Document);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    c.mergeCharFormat(red);
    box.MakeBlack();
    // The colour carries no alpha byte; as a QRgb, opaque black would be 0xff000000, not 0.
    EXPECT_EQ(NoteRuns(*box.document())[0].colour, 0u);
}

TEST(NoteBoxes, FontDialogStartsFromTheUniformAttributesOfTheSelection)
{
    NoteBox box;
    box.setPlainText(QStringLiteral("one two"));
    QTextCursor c(box.document());
    // Positions 0 to 3 cover "one", which becomes bold at 14 points, while " two" keeps the
    // default weight and size. Italic is then merged over the whole text, so it is the uniform
    // attribute.
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    c.mergeCharFormat(bold);
    c.select(QTextCursor::Document);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    c.mergeCharFormat(italic);
    // c is a separate cursor, so its selection counts for the box only once it is set here. Both
    // SelectionFont and ApplyFont below work on it.
    box.setTextCursor(c);

    QFont start(QStringLiteral("DejaVu Serif"), 11);
    start.setBold(false);
    start.setStrikeOut(true);
    const QFont f = box.SelectionFont(start);
    // Bold and size are mixed: they keep the starting values; italic is uniform.
    EXPECT_FALSE(f.bold());
    EXPECT_EQ(f.pointSizeF(), 11);
    EXPECT_TRUE(f.italic());
    // Strikeout is set in the starting font but not in the text, and it does not carry over into
    // the result.
    EXPECT_FALSE(f.strikeOut());

    QFont chosen(QStringLiteral("DejaVu Sans"), 12);
    chosen.setUnderline(true);
    chosen.setStrikeOut(true);
    box.ApplyFont(chosen);
    const auto runs = NoteRuns(*box.document());
    ASSERT_FALSE(runs.empty());
    for (const NoteRun& run : runs) {
        EXPECT_EQ(run.pointSize, 12);
        // The chosen font replaces the old attributes, not merely adds to them: underline comes
        // on, while the bold of "one" and the italic of the whole text go off because chosen has
        // neither.
        EXPECT_TRUE(run.underline);
        EXPECT_FALSE(run.bold);
        EXPECT_FALSE(run.italic);
    }
    // Strikeout is the exception: chosen has it set, yet ApplyFont does not pass it on to the
    // text.
    EXPECT_FALSE(box.textCursor().charFormat().fontStrikeOut());
}
