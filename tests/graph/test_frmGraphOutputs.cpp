// The Graphing window's note, statistics panel and outputs wired to the window: the layout of
// its areas, the statistics filled on a load, Export Graph, Copy and Display Setup.

#include "../datafiles/DataFilesFixture.h"
#include "LayoutChecks.h"
#include "RtfRead.h"

#include "graph/GraphExport.h"
#include "graph/frmGraph.h"
#include "graph/frmGraphScales.h"
#include "graph/ui/NoteBox.h"
#include "platform/AppSettings.h"
#include "shell/Services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace datafilestest;

namespace {

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class GraphOutputsWindow : public DataFilesTest {
protected:
    GraphOutputsWindow() { frmGraph::Install(); }
    ~GraphOutputsWindow() override
    {
        frmGraph::Destroy();
        services::setGraphWindow(nullptr);
        settle();
    }
    frmGraph& open(const QString& file)
    {
        frmGraph::Display(file, QString());
        frmGraph& w = *frmGraph::Instance();
        w.resize(900, 650);
        settle();
        w.ArrangeControls(true);
        return w;
    }
    QString plotted() { return dataFile(SensorModel::KP44, QStringLiteral("site1.tvd"), ramp(50, {2000, 3000})); }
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
    EXPECT_EQ(stats->y() - (note->geometry().bottom() + 1), 4);
    EXPECT_EQ(split->geometry().bottom() + 1, note->y());
    EXPECT_EQ(panel->geometry().bottom() + 1, split->y());
    EXPECT_EQ(panel->y(), 0);
    // The statistics grid holds a row per channel, filled from the file.
    QTableWidget* grid = w.StatisticsGrid();
    ASSERT_EQ(grid->rowCount(), w.state().channelCount);
    EXPECT_EQ(grid->item(0, 0)->text(), w.Statistics().cell(1, 0));
    EXPECT_EQ(grid->horizontalHeaderItem(7)->text(), QStringLiteral("Element"));
    EXPECT_EQ(AppSettings::GetText("Graph", "Note"), QStringLiteral("True"));
}

TEST_F(GraphOutputsWindow, ExportWritesPicturesAndTheReportAndRefusesOtherNames)
{
    const QString file = plotted();
    frmGraph& w = open(file);
    const QString png = path(QStringLiteral("graph"));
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
    const QString rtf = path(QStringLiteral("plot.RTF"));
    env.prompts.answerFiles({rtf}, 1);
    w.mnuSaveAs_Click();
    const auto doc = testsupport::ReadRtf(contents(rtf));
    ASSERT_TRUE(doc.valid);
    EXPECT_EQ(doc.pictures.size(), 1u);
    EXPECT_EQ(doc.text(), QStringLiteral("\nPump test"));
    // The note box keeps its text.
    EXPECT_EQ(w.Note()->toPlainText(), QStringLiteral("Pump test"));

    // A name given its extension here that exists already is asked about.
    env.prompts.answer(platform::Answer::No);
    env.prompts.answerFiles({png}, 4);
    w.mnuSaveAs_Click();
    EXPECT_EQ(env.prompts.shown.back().buttons, platform::Buttons::YesNo);
}

TEST_F(GraphOutputsWindow, CopyPutsTheGraphOrTheNoteSelection)
{
    frmGraph& w = open(plotted());
    action(w, "mnuCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), w.picPlot().size());

    action(w, "mnuViewStatistics")->trigger();
    action(w, "mnuCopyAll")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->text().contains(w.Statistics().cell(1, 0)));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
}

TEST_F(GraphOutputsWindow, DisplaySetupAppliesToTheWindow)
{
    frmGraph& w = open(plotted());
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmGraphScales*>(top)) {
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
        QStringList clipped{QStringLiteral("<not shown>")};
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<frmGraphScales*>(top); dialog && dialog->isVisible()) {
                    clipped = testsupport::clippedTexts(dialog);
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
