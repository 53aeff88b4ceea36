// The Graphing window's note, statistics panel and outputs wired to the window: the layout of
// its areas, the statistics filled on a load, Export Graph, Copy and Display Setup.

#include "DataFilesFixture.h"
#include "FileSizeLimit.h"
#include "LayoutChecks.h"
#include "ModelCodes.h"
#include "PdfPrintDialog.h"
#include "RtfRead.h"

#include "graph/GraphExport.h"
#include "graph/GraphState.h"
#include "graph/GraphStatistics.h"
#include "graph/frmGraph.h"
#include "graph/frmGraphScales.h"
#include "graph/ui/NoteBox.h"
#include "platform/AppSettings.h"
#include "platform/Memory.h"
#include "platform/widgets/PrintDialog.h"
#include "shell/Services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace datafilestest;

namespace {

// Deferred deletes are delivered by name first, because processEvents called outside a running
// event loop leaves deleteLater objects alive; the second call then handles whatever else is
// queued, such as resizes and paints.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The graph window is one shared instance, reached through frmGraph::Instance(), so the fixture
// installs it before a test body runs and tears it down afterwards. A reference returned by open()
// must not outlive the test.
class GraphOutputsWindow : public DataFilesTest {
protected:
    GraphOutputsWindow() { frmGraph::Install(); }
    ~GraphOutputsWindow() override
    {
        // This runs before the base fixture's destructor. The window goes first, then the
        // service's pointer to it is cleared so that the next test does not find this one, and
        // settle() finishes pending deletes while the base fixture still stands.
        frmGraph::Destroy();
        services::setGraphWindow(nullptr);
        settle();
    }
    // Shows the file and gives the window a fixed size, so that geometry and picture sizes do not
    // depend on the screen's defaults. The resize events are handled before ArrangeControls places
    // the areas, which therefore works from the new size.
    frmGraph& open(const QString& file)
    {
        frmGraph::Display(file, QString());
        frmGraph& w = *frmGraph::Instance();
        w.resize(900, 650);
        settle();
        w.ArrangeControls(true);
        return w;
    }
    // The base name matters: the export test expects "site1" as the proposed name and the memory
    // test expects "site1.tvd" in its message.
    QString plotted() { return dataFile(ModelCode::KP44, QStringLiteral("site1.tvd"), ramp(50, {2000, 3000})); }
    // findChild gives null for an unknown name and callers use the result at once, so the name
    // must match the action's object name exactly.
    static QAction* action(frmGraph& w, const char* name) { return w.findChild<QAction*>(QLatin1String(name)); }
    static QWidget* child(frmGraph& w, const char* name) { return w.findChild<QWidget*>(QLatin1String(name)); }
};

}  // namespace

TEST_F(GraphOutputsWindow, NoteAndStatisticsStackBelowTheGraph)
{
    frmGraph& w = open(plotted());
    QWidget* panel = child(w, "picPanel");
    QWidget* note = child(w, "rtfNote");
    QWidget* split = child(w, "picSplit");
    QWidget* stats = child(w, "picStatistics");
    // The geometry checks below dereference all four pointers, so a missing area has to end the
    // test here.
    ASSERT_TRUE(panel && note && split && stats);
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(stats->isVisible());
    EXPECT_EQ(w.Note()->toPlainText(), graph::kNoteHint);

    action(w, "mnuViewNotes")->trigger();
    action(w, "mnuViewStatistics")->trigger();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(stats->isVisible());
    // Bottom up: statistics, 4 px, note, splitter, graph panel.
    EXPECT_EQ(stats->geometry().bottom() + 1, stats->parentWidget()->height());
    // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1 to reach the first
    // row below it. A note at y 400 and 100 high has bottom 499, so the statistics must start at
    // 504 to leave the 4 px gap.
    EXPECT_EQ(stats->y() - (note->geometry().bottom() + 1), 4);
    EXPECT_EQ(split->geometry().bottom() + 1, note->y());
    EXPECT_EQ(panel->geometry().bottom() + 1, split->y());
    EXPECT_EQ(panel->y(), 0);
    // The statistics grid holds a row per channel, filled from the file.
    QTableWidget* grid = w.StatisticsGrid();
    // Asserted because item(0, 0) below needs a row. Grid rows run one behind the table's: grid
    // row 0 shows table row 1, the first channel.
    ASSERT_EQ(grid->rowCount(), w.state().channelCount);
    EXPECT_EQ(grid->item(0, 0)->text(), w.Statistics().cell(1, 0));
    EXPECT_EQ(grid->horizontalHeaderItem(7)->text(), QStringLiteral("Element"));
    // Showing the note also stores the choice, as the text "True", without waiting for the window
    // to close.
    EXPECT_EQ(AppSettings::GetText("Graph", "Note"), QStringLiteral("True"));
}

TEST_F(GraphOutputsWindow, ExportWritesPicturesAndTheReportAndRefusesOtherNames)
{
    const QString file = plotted();
    frmGraph& w = open(file);
    const QString png = path(QStringLiteral("graph"));
    // The answer carries no extension; with 4 as the second argument the picture lands in
    // graph.png, which is where the reader below looks for it.
    env.prompts.answerFiles({png}, 4);
    w.mnuSaveAs_Click();
    ASSERT_FALSE(env.prompts.fileDialogs.empty());
    EXPECT_EQ(env.prompts.fileDialogs.back().proposedName, QStringLiteral("site1"));
    EXPECT_EQ(env.prompts.fileDialogs.back().title, QStringLiteral("Export Graph"));
    QImageReader reader(png + QStringLiteral(".png"));
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), w.picPlot().size());

    // The data file's own name is refused and the file stays as it was.
    const QByteArray before = contents(file);
    env.prompts.answerFiles({file}, 1);
    w.mnuSaveAs_Click();
    EXPECT_EQ(env.prompts.texts().last(), graph::kExportRefusedMessage);
    EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Error"));
    EXPECT_EQ(contents(file), before);

    // The report: picture, note and statistics.
    action(w, "mnuViewNotes")->trigger();
    w.Note()->setPlainText(QStringLiteral("Pump test"));
    // The upper-case extension must select the report just as a lower-case one would, although the
    // second argument of the answer is 1 here as it was for the data file.
    const QString rtf = path(QStringLiteral("plot.RTF"));
    env.prompts.answerFiles({rtf}, 1);
    w.mnuSaveAs_Click();
    const auto doc = testsupport::ReadRtf(contents(rtf));
    ASSERT_TRUE(doc.valid);
    EXPECT_EQ(doc.pictures.size(), 1u);
    // The picture's paragraph has no text, which gives the leading line break; the note follows.
    // The statistics panel was not opened in this test, so no table text is expected.
    EXPECT_EQ(doc.text(), QStringLiteral("\nPump test"));
    // The note box keeps its text.
    EXPECT_EQ(w.Note()->toPlainText(), QStringLiteral("Pump test"));

    // The same name again, given its extension here: the existing picture is written over without
    // a question.
    const QByteArray picture = contents(png + QStringLiteral(".png"));
    // The note is still shown, so the graph is smaller than it was at the first export.
    const auto shownBefore = env.prompts.shown.size();
    env.prompts.answerFiles({png}, 4);
    // The button is reached through its toolbar action, found by the text "SAVE", so that the
    // click takes the same path as a user's. If the toolbar, the action or the button type
    // differs, the pointer stays null and the assertion below stops the test.
    QToolButton* save = nullptr;
    if (auto* bar = w.findChild<QToolBar*>(QStringLiteral("Toolbar1")))
        for (QAction* a : bar->actions())
            if (a->text() == QLatin1String("SAVE"))
                save = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // An unchanged count of prompts shows that neither an overwrite question nor an error
    // appeared; the next two checks show that the file really was replaced, at the plot's present
    // size.
    EXPECT_EQ(env.prompts.shown.size(), shownBefore);
    EXPECT_TRUE(contents(png + QStringLiteral(".png")) != picture);
    EXPECT_EQ(QImageReader(png + QStringLiteral(".png")).size(), w.picPlot().size());
}

TEST_F(GraphOutputsWindow, PrintRefusalsAndFailuresEachSayOneThing)
{
    frmGraph& w = open(plotted());
    using testsupport::PdfPrintDialog;
    // A case is a name, a change made to the dialog before printing, and the messages expected
    // from it. Cancelling expects none, since the user already knows; the others expect exactly
    // one.
    testsupport::CheckPrintRefusals(
        {{"cancelled dialog", [](PdfPrintDialog& d) { d.accept = false; }, {}},
         // A page 2 inches high: the graph has no room between the margins and the blocks below.
         {"no room for the graph",
          [](PdfPrintDialog& d) { d.page = QPageSize(QSizeF(11, 2), QPageSize::Inch, QString(), QPageSize::ExactMatch); },
          {QStringLiteral("The page is too small to hold the graph. Choose a larger paper size, or hide the note "
                          "or the statistics.")}},
         {"no such folder", [this](PdfPrintDialog& d) { d.file = path(QStringLiteral("no such folder/graph.pdf")); },
          {QStringLiteral("The printout could not be written to \"%1\":\r\nNo such file or directory")
               .arg(path(QStringLiteral("no such folder/graph.pdf")))}},
         {"a pipe", [this](PdfPrintDialog& d) { d.file = path(QStringLiteral("pipe.pdf")); ASSERT_TRUE(testsupport::MakeFifo(d.file)); },
          {QStringLiteral("\"%1\" is a pipe, not a regular file: nothing was written to it.").arg(path(QStringLiteral("pipe.pdf")))}}},
        path(QStringLiteral("graph.pdf")), QStringLiteral("Graph"), env.prompts, [&w] { action(w, "mnuPrint")->trigger(); });
    // Checked once after the whole table, so a pointer left busy by the last refusal shows up
    // here.
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
}

TEST_F(GraphOutputsWindow, APrintOrExportOntoAFullDiskKeepsTheOldFileAndSaysWhichAndWhy)
{
    frmGraph& w = open(plotted());
    action(w, "mnuViewNotes")->trigger();
    action(w, "mnuViewStatistics")->trigger();
    w.Note()->setPlainText(QStringLiteral("Pump test"));
    testsupport::PdfPrintDialog dialog;
    dialog.file = path(QStringLiteral("g.pdf"));
    // The dialog is a local object registered by address, so it is unregistered below before it
    // goes out of scope.
    platform::setPrintDialog(&dialog);
    testsupport::CheckPrintOntoAFullDisk(dialog, env.prompts, [&w] { action(w, "mnuPrint")->trigger(); });
    platform::setPrintDialog(nullptr);

    // Export Graph in each of its formats, each file larger than the limit.
    const QByteArray old = "the graph of last week";
    // The second argument of the answer stays 1 for all five names, so the extension alone has to
    // pick the format.
    for (const char* name : {"g.jpg", "g.gif", "g.bmp", "g.png", "g.rtf"}) {
        SCOPED_TRACE(name);
        const QString target = path(QLatin1String(name));
        {
            // The inner block closes the file, which flushes the old text to disk before the
            // export starts.
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // Hidden entries are listed too, so a temporary file left behind by the failed export
        // makes the later comparison fail.
        const QStringList before = QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        env.prompts.shown.clear();
        env.prompts.answerFiles({target}, 1);
        {
            // The limit lasts for this block only. The old text is far shorter than 1024 bytes,
            // while the export must be longer, so writing fails partway.
            testsupport::FileSizeLimit full(1024);
            w.mnuSaveAs_Click();
        }
        EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Export Graph: error writing the file \"%1\" - nothing was "
                                                                  "exported.\r\n%2")
                                                       .arg(QDir::toNativeSeparators(target), testsupport::FileSizeLimit::reason())});
        // The check above does not stop the test, and back() on an empty list is undefined.
        if (!env.prompts.shown.empty()) {
            EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Error"));
        }
        EXPECT_EQ(contents(target), old);
        EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // With room the file is written, larger than the limit.
        env.prompts.answerFiles({target}, 1);
        w.mnuSaveAs_Click();
        // Proves that the earlier failure came from the limit: an export of 1024 bytes or less
        // would have fitted and tested nothing.
        EXPECT_GT(contents(target).size(), 1024);
    }
}

TEST_F(GraphOutputsWindow, PrintedStatisticsColumnsDoNotOverlap)
{
    // A Pelagix: five channels whose element names are long texts.
    frmGraph& w = open(dataFile(ModelCode::Pelagix, QStringLiteral("wide.tvd"), ramp(20, {2000, 3000})));
    action(w, "mnuViewStatistics")->trigger();
    testsupport::PdfPrintDialog dialog;
    dialog.file = path(QStringLiteral("stats.pdf"));
    platform::setPrintDialog(&dialog);
    action(w, "mnuPrint")->trigger();
    platform::setPrintDialog(nullptr);
    ASSERT_TRUE(QFileInfo::exists(dialog.file));
    // Every cell of the table comes out of the page's text whole, each channel's cells on its line
    // in their order (overlapping texts would run into one another).
    const QStringList printed = testsupport::PdfText(dialog.file).split(QLatin1Char('\n'));
    const graph::StatisticsTable& t = w.Statistics();
    // Row 0 is skipped because the channels start at row 1.
    for (int r = 1; r < t.rowCount(); ++r) {
        const auto line = std::find_if(printed.begin(), printed.end(),
                                       [&](const QString& l) { return l.contains(t.cell(r, 0).trimmed()); });
        ASSERT_NE(line, printed.end()) << r;
        // Searching resumes after the previous cell, so a short value cannot match inside an
        // earlier one. If "15.0" is found at 10, from becomes 14 and a following "5" must stand at
        // 14 or later.
        qsizetype from = 0;
        for (int c = 0; c < graph::kStatisticsColumns; ++c) {
            const QString cell = t.cell(r, c).trimmed();
            if (cell.isEmpty())
                continue;
            const qsizetype at = line->indexOf(cell, from);
            // indexOf gives -1 for a missing cell, which is below any value of from, so this one
            // check covers both absence and wrong order. After a miss, from stays put and the
            // remaining cells are still examined.
            EXPECT_GE(at, from) << "row " << r << " column " << c << ": " << line->toStdString();
            if (at >= 0)
                from = at + cell.size();
        }
    }
}

TEST_F(GraphOutputsWindow, ZoomDataShowsTheDataAndReleasedTheFullScale)
{
    frmGraph& w = open(plotted());
    QAction* zoomData = w.findChild<QAction*>(QStringLiteral("ZOOMDATA"));
    ASSERT_NE(zoomData, nullptr);
    const double fullLower = w.state().lower(1, graph::FullScaleLimits);
    const double dataLower = w.state().lower(1, graph::DataLimits);
    // With equal limits the checks below would pass even if zooming did nothing.
    ASSERT_NE(fullLower, dataLower);
    // The toolbar action and the zoom menu must agree: pressed, it selects the data limits and
    // ticks mnuZoomout_1; released, it returns to full scale and mnuZoomout_0.
    zoomData->trigger();
    EXPECT_TRUE(zoomData->isChecked());
    EXPECT_EQ(w.state().lower(1), dataLower);
    EXPECT_TRUE(action(w, "mnuZoomout_1")->isChecked());
    zoomData->trigger();
    EXPECT_FALSE(zoomData->isChecked());
    EXPECT_EQ(w.state().lower(1), fullLower);
    EXPECT_TRUE(action(w, "mnuZoomout_0")->isChecked());
}

TEST_F(GraphOutputsWindow, AGraphCopyThatDoesNotFitTheMemoryIsRefusedWithAMessage)
{
    // The machine has room for the file's reading, none left for the graph's copy of it.
    class Machine : public platform::Memory {
    public:
        int asked = 0;
        int roomFor = 1 << 30;  // questions answered with plenty of room
        // Answers by counting questions. Had 3 been asked by the time roomFor is set, it would
        // become 6: questions 4 to 6 still see 2^40 bytes and the seventh sees 1000.
        quint64 availableBytes() override { return ++asked <= roomFor ? quint64(1) << 40 : 1000; }
    } machine;
    platform::setMemory(&machine);
    const QString file = plotted();
    {
        CSensor reading;
        ASSERT_TRUE(reading.ReadFile(file));
    }
    machine.roomFor = machine.asked * 2;  // the reading above, and the graph's own reading
    // Display is called directly, as the load is meant to fail and no arranged window is needed.
    frmGraph::Display(file, QString());
    // The fake is a local object, so it is withdrawn before the test ends.
    platform::setMemory(nullptr);
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Not enough memory to plot the file site1.tvd")});
    EXPECT_EQ(frmGraph::Instance()->state().recordCount, 0);
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
}

TEST_F(GraphOutputsWindow, CopyPutsTheGraphOrTheNoteSelection)
{
    frmGraph& w = open(plotted());
    action(w, "mnuCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), w.picPlot().size());

    action(w, "mnuViewStatistics")->trigger();
    action(w, "mnuCopyAll")->trigger();
    // One clipboard entry carries picture, plain text and RTF together, leaving the receiving
    // program to take the form it can use.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->text().contains(w.Statistics().cell(1, 0)));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
}

TEST_F(GraphOutputsWindow, DisplaySetupAppliesToTheWindow)
{
    frmGraph& w = open(plotted());
    // Queued before the command, because trigger() does not return until the dialog closes; the
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmGraphScales*>(top)) {
                // Dialog row 1 is the time row, so row 2 is channel 1, the one checked through
                // Plot(1) and the "Plot1" setting.
                dialog->CellClicked(2, graph::DisplaySetup::PlotCol);
                dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            }
    });
    action(w, "mnuEditScales")->trigger();
    EXPECT_FALSE(w.Plot(1));
    EXPECT_EQ(AppSettings::GetText("Graph", "Plot1"), QStringLiteral("False"));
}

TEST_F(GraphOutputsWindow, TheWindowAndItsDialogShowTheirTextsInFull)
{
    frmGraph& w = open(plotted());
    // The Display Setup dialog's clipped texts, taken while its command shows it.
    const auto displaySetup = [&] {
        // The placeholder makes the case fail if the dialog never appears, since an untouched list
        // would otherwise look like a dialog with no clipped text.
        QStringList clipped{QStringLiteral("<not shown>")};
        // Capturing locals by reference works because the command below blocks until the dialog is
        // closed, so they are still alive when the timer fires.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<frmGraphScales*>(top); dialog && dialog->isVisible()) {
                    clipped = testsupport::clippedTexts(dialog);
                    // Closed by Cancel after the texts are collected, so measuring changes no
                    // display settings.
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                }
        });
        action(w, "mnuEditScales")->trigger();
        return clipped;
    };
    struct Case {
        const char* name;
        std::function<QStringList()> clipped;
    };
    // The cases share one window and run in order: the second leaves the note and statistics open
    // for the third. Holding functions rather than results delays each measurement until its turn.
    const std::vector<Case> cases = {
        {"graph as opened", [&] { return testsupport::clippedTextsWhenShown(&w); }},
        {"graph with note and statistics", [&] {
             action(w, "mnuViewNotes")->trigger();
             action(w, "mnuViewStatistics")->trigger();
             settle();
             return testsupport::clippedTexts(&w);
         }},
        {"display setup", displaySetup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clipped(), QStringList());
    }
}
