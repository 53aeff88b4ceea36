// The Graphing window on files the tests write: opening with its settings and messages, zoom and
// scroll through the window's own handlers, the fast pass and the repaint that follows it, drops,
// the File Display link, and a close during the load.

#include "DataFilesFixture.h"

#include "LayoutChecks.h"
#include "ModelCodes.h"
#include "graph/frmGraph.h"
#include "graph/GraphSettings.h"
#include "platform/AppSettings.h"
#include "datafiles/frmData.h"
#include "shell/Main.h"
#include "shell/Services.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

using namespace datafilestest;

namespace {

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class GraphWindow : public DataFilesTest {
protected:
    GraphWindow() { frmGraph::Install(); }
    ~GraphWindow() override
    {
        frmGraph::Destroy();
        services::setGraphWindow(nullptr);
        settle();
    }
    frmGraph& window()
    {
        frmGraph* w = frmGraph::Instance();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    QAction* action(const QString& name) { return window().findChild<QAction*>(name); }
    QScrollBar* bar(const char* name) { return window().findChild<QScrollBar*>(QLatin1String(name)); }

    QString plotted(const QString& name, int records, int step = 60)
    {
        return dataFile(ModelCode::KP44, name, ramp(records, {2000, 3000}, step));
    }
    frmGraph& open(const QString& file)
    {
        frmGraph::Display(file, QString());
        frmGraph& w = window();
        w.resize(900, 650);
        settle();
        w.ArrangeControls(true);
        return w;
    }
};

TEST_F(GraphWindow, DisplayPlotsTheFileWithItsChannelSettings)
{
    AppSettings::SaveText(graph::kSection, QStringLiteral("Plot2"), QStringLiteral("False"));
    AppSettings::SaveText(graph::kSection, QStringLiteral("PlotColor1"), QStringLiteral("255"));
    const QString file = plotted(QStringLiteral("Well 3.tvd"), 500);
    frmGraph& w = open(file);
    EXPECT_TRUE(frmGraph::Loaded());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Plot - Well 3.tvd"));
    EXPECT_EQ(w.DataFileName(), file);
    EXPECT_EQ(services::graphWindow().DataFileName(), file);
    const graph::GraphState& s = w.state();
    EXPECT_EQ(s.recordCount, 500);
    EXPECT_EQ(s.channelCount, 2);
    EXPECT_EQ(s.title, QStringLiteral("Field run"));
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(s.limitSelections[std::size_t(i)], graph::FullScaleLimits) << i;
        EXPECT_EQ(s.limits[graph::UserLimits][std::size_t(i)], s.limits[graph::FullScaleLimits][std::size_t(i)]) << i;
    }
    EXPECT_EQ(s.firstRecord, 1);
    EXPECT_EQ(s.lastRecord, 500);
    EXPECT_EQ(w.Plotcolor(1), 255);
    EXPECT_EQ(w.Gridcolor(1), 0xBFBFFF);
    // The channel items show what is drawn.
    ASSERT_NE(action(QStringLiteral("mnuViewPlot_1")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("mnuViewPlot_1"))->isChecked());
    EXPECT_FALSE(action(QStringLiteral("mnuViewPlot_2"))->isChecked());
    EXPECT_TRUE(action(QStringLiteral("mnuZoomout_0"))->isChecked());
    EXPECT_TRUE(w.lastPass().drawn);
    EXPECT_FALSE(w.picPlot().isNull());
    EXPECT_TRUE(w.ViewGrid() && w.ViewColor() && !w.ViewDataPoints());

    // A further Display keeps the plotted file.
    frmGraph::Display(plotted(QStringLiteral("Other.tvd"), 10), QString());
    EXPECT_EQ(w.DataFileName(), file);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();

    // The channel item turns the channel's line on and off.
    action(QStringLiteral("mnuViewPlot_2"))->trigger();
    EXPECT_TRUE(w.Plot(2));
}

TEST_F(GraphWindow, AFileOfOneRecordIsRefusedWithTheWindowLeftOpen)
{
    const QString file = plotted(QStringLiteral("Single.tvd"), 1);
    frmGraph& w = open(file);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Single.tvd has fewer than 2 records, cannot plot.")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.DataFileName(), file);
    EXPECT_FALSE(w.lastPass().drawn);
}

// A file that cannot be plotted, opened in the window over one that was, leaves nothing of that
// one under the new name: no statistics, no record position, no channel items, no plot.
TEST_F(GraphWindow, AFileThatCannotBePlottedLeavesNothingOfTheFileShownBefore)
{
    AppSettings::SaveText(graph::kSection, QStringLiteral("Statistics"), QStringLiteral("True"));
    frmGraph& w = open(plotted(QStringLiteral("Well 3.tvd"), 480));
    auto* position = w.findChild<QLabel*>(QStringLiteral("lblHScroll"));
    QTableWidget* statistics = w.StatisticsGrid();
    ASSERT_EQ(statistics->rowCount(), 2);
    action(QStringLiteral("ZOOM"))->trigger();
    ASSERT_TRUE(position->isVisible());
    ASSERT_EQ(position->text(), QStringLiteral("1 of 480"));

    const QString single = plotted(QStringLiteral("Single.tvd"), 1);
    env.prompts.answerFiles({single});
    action(QStringLiteral("mnuOpen"))->trigger();
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Single.tvd has fewer than 2 records, cannot plot.")});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Plot - Single.tvd"));
    EXPECT_EQ(w.DataFileName(), single);
    EXPECT_EQ(statistics->rowCount(), 0);
    EXPECT_TRUE(w.Statistics().rows.empty());
    EXPECT_FALSE(position->isVisible());
    EXPECT_FALSE(bar("hsb")->isVisible() || bar("vsb")->isVisible());
    EXPECT_EQ(action(QStringLiteral("mnuViewPlot_1")), nullptr);
    EXPECT_EQ(w.state().recordCount, 0);
    EXPECT_FALSE(w.lastPass().drawn);
}

TEST_F(GraphWindow, ACancelledOpenDialogShowsNoWindow)
{
    frmGraph::Display(QStringLiteral("   "), QString());
    ASSERT_EQ(env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.fileDialogs[0].filter, QStringLiteral("Quorvex Data Files(*.tvd);;Quorvex Compensated Files(*.tvb)"));
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(window().DataFileName().isEmpty());

    const QString file = plotted(QStringLiteral("Chosen.tvd"), 20);
    env.prompts.answerFiles({file}, 2);
    frmGraph::Display(QString(), QString());
    EXPECT_EQ(env.prompts.fileDialogs.size(), 2u);
    EXPECT_EQ(window().DataFileName(), file);
    EXPECT_EQ(AppSettings::GetText(graph::kSection, QStringLiteral("FileIndex")), QStringLiteral("2"));
}

TEST_F(GraphWindow, ZoomRectangleScrollAndZoomOut)
{
    frmGraph& w = open(plotted(QStringLiteral("Zoom.tvd"), 600));
    const double fullLower = w.state().lower(0);
    const double fullUpper = w.state().upper(0);
    action(QStringLiteral("ZOOM"))->trigger();
    EXPECT_FALSE(w.ZoomedOut());
    EXPECT_TRUE(bar("hsb")->isVisible() && bar("vsb")->isVisible());
    EXPECT_EQ(window().findChild<QLabel*>(QStringLiteral("lblHScroll"))->text(), QStringLiteral("1 of 600"));

    // The right half of the plot, its whole height.
    const graph::PaintResult r = w.lastPass();
    w.picGraph_MouseDown(r.plotLeft + (r.plotRight - r.plotLeft) / 2, r.plotTop - 30);
    w.picGraph_MouseMove(true, r.plotRight + 50, r.plotBottom + 50);
    w.picGraph_MouseUp();
    EXPECT_FALSE(action(QStringLiteral("ZOOM"))->isChecked());
    if ((r.plotRight - r.plotLeft) % 2 == 0) {
        EXPECT_EQ(w.hScroll(), (graph::ScrollBarState{15000, 15000, 750, 15000}));
    }
    EXPECT_EQ(w.vScroll().largeChange, 30000);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("picGraph"))->toolTip(), QStringLiteral("Zoom: 2.0 x 1.0"));
    const double mid = fullLower + (fullUpper - fullLower) / 2;
    EXPECT_NEAR(w.state().lower(0), mid, 2.0 / 86400);
    EXPECT_GT(w.state().firstRecord, 250);

    // Back to the start with the scroll bar.
    bar("hsb")->setValue(0);
    EXPECT_NEAR(w.state().lower(0), fullLower, 1.0 / 86400);
    EXPECT_EQ(w.state().firstRecord, 1);

    // The zoom-out menu returns to the chosen limits in one step.
    w.mnuZoomout_Click(1);
    EXPECT_TRUE(w.ZoomedOut());
    EXPECT_FALSE(bar("hsb")->isVisible());
    EXPECT_TRUE(action(QStringLiteral("mnuZoomout_1"))->isChecked());
    EXPECT_FALSE(action(QStringLiteral("mnuZoomout_0"))->isChecked());
    EXPECT_EQ(w.state().limits[graph::CurrentLimits][1], w.state().limits[graph::DataLimits][1]);
    EXPECT_EQ(w.state().lastRecord, 600);
}

TEST_F(GraphWindow, TheWheelScrollsAZoomedGraphAsItsScrollBarsDo)
{
    frmGraph& w = open(plotted(QStringLiteral("Wheel.tvd"), 600));
    QWidget* graph = w.findChild<QWidget*>(QStringLiteral("picGraph"));
    const auto turn = [&](QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent wheel(QPointF(50, 50), graph->mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(graph, &wheel);
        return wheel.isAccepted();
    };
    // Shown in full there is nothing to scroll.
    EXPECT_FALSE(turn(QPoint(0, -120)));
    EXPECT_EQ(w.state().firstRecord, 1);

    // Zoomed to the right half of the time, the whole height: the value axes cannot scroll, so
    // the wheel moves along the time, a notch as many small steps as the desktop scrolls lines.
    action(QStringLiteral("ZOOM"))->trigger();
    const graph::PaintResult r = w.lastPass();
    w.picGraph_MouseDown(r.plotLeft + (r.plotRight - r.plotLeft) / 2, r.plotTop - 30);
    w.picGraph_MouseMove(true, r.plotRight + 50, r.plotBottom + 50);
    w.picGraph_MouseUp();
    const int start = bar("hsb")->value();
    const int step = bar("hsb")->singleStep() * QApplication::wheelScrollLines();
    ASSERT_GT(start, step);
    const double lower = w.state().lower(0);
    EXPECT_TRUE(turn(QPoint(0, 120)));  // away from the user: back in time
    EXPECT_EQ(bar("hsb")->value(), start - step);
    EXPECT_LT(w.state().lower(0), lower);
    EXPECT_TRUE(turn(QPoint(0, -60)));  // half a notch moves nothing yet
    EXPECT_EQ(bar("hsb")->value(), start - step);
    EXPECT_TRUE(turn(QPoint(0, -60)));
    EXPECT_EQ(bar("hsb")->value(), start);
    EXPECT_NEAR(w.state().lower(0), lower, 1e-9);

    // Zoomed into the values too: the wheel moves the value axes, Shift or a sideways tilt the time.
    action(QStringLiteral("ZOOM"))->trigger();
    w.picGraph_MouseDown(r.plotLeft + 10, r.plotTop + (r.plotBottom - r.plotTop) / 4);
    w.picGraph_MouseMove(true, r.plotRight - 10, r.plotTop + (r.plotBottom - r.plotTop) / 2);
    w.picGraph_MouseUp();
    const int hStart = bar("hsb")->value();
    const int vStart = bar("vsb")->value();
    ASSERT_GT(bar("vsb")->maximum(), 0);
    EXPECT_TRUE(turn(QPoint(0, -120)));
    EXPECT_EQ(bar("vsb")->value(), std::min(vStart + bar("vsb")->singleStep() * QApplication::wheelScrollLines(),
                                            bar("vsb")->maximum()));
    EXPECT_EQ(bar("hsb")->value(), hStart);
    const int vNow = bar("vsb")->value();
    EXPECT_TRUE(turn(QPoint(0, 120), Qt::ShiftModifier));
    EXPECT_TRUE(turn(QPoint(120, 0)));
    EXPECT_EQ(bar("hsb")->value(), std::max(0, hStart - 2 * bar("hsb")->singleStep() * QApplication::wheelScrollLines()));
    EXPECT_EQ(bar("vsb")->value(), vNow);
}

TEST_F(GraphWindow, FastPassIsFollowedByAFullOneAfterSixTicks)
{
    frmGraph& w = open(plotted(QStringLiteral("Long.tvd"), 12000, 1));
    w.Paint(true, true);
    EXPECT_TRUE(w.lastPass().fast);
    EXPECT_EQ(w.RepaintCountdown(), 6);
    for (int k = 0; k < 5; ++k)
        w.tmrRepaint_Timer();
    EXPECT_TRUE(w.lastPass().fast);
    w.tmrRepaint_Timer();
    EXPECT_FALSE(w.lastPass().fast);
    EXPECT_EQ(w.RepaintCountdown(), 0);
}

TEST_F(GraphWindow, DropsPlotOneDataFile)
{
    frmGraph& w = open(plotted(QStringLiteral("First.tvd"), 30));
    const QString second = plotted(QStringLiteral("Second.TVD"), 40);
    EXPECT_FALSE(frmGraph::DropAcceptable({QUrl::fromLocalFile(second), QUrl::fromLocalFile(second)}));
    EXPECT_FALSE(w.DropFiles({QUrl::fromLocalFile(second), QUrl::fromLocalFile(second)}));
    EXPECT_FALSE(w.DropFiles({QUrl::fromLocalFile(path(QStringLiteral("notes.txt")))}));
    EXPECT_TRUE(frmGraph::DropAcceptable({QUrl::fromLocalFile(second)}));
    EXPECT_TRUE(w.DropFiles({QUrl::fromLocalFile(second)}));
    settle();
    EXPECT_EQ(w.DataFileName(), second);
    EXPECT_EQ(w.state().recordCount, 40);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Plot - Second.TVD"));
}

TEST_F(GraphWindow, FileDisplayWindowOpensOnThePlottedFileOrOnlyTakesTheFocus)
{
    struct Recorder : services::DataWindow {
        QString current;
        QStringList calls;
        bool Display(const QString& name) override
        {
            calls << QStringLiteral("Display ") + name;
            current = name;
            return true;
        }
        QString CurrentFile() override { return current; }
        void SetFocus() override { calls << QStringLiteral("SetFocus"); }
    } data;
    services::setDataWindow(&data);
    const QString file = plotted(QStringLiteral("Linked.tvd"), 10);
    frmGraph& w = open(file);
    EXPECT_EQ(action(QStringLiteral("mnuViewDataWindow"))->text(), QStringLiteral("File &Display Window"));
    w.mnuViewDataWindow_Click();
    w.mnuViewDataWindow_Click();
    services::setDataWindow(nullptr);
    EXPECT_EQ(data.calls, (QStringList{QStringLiteral("Display ") + file, QStringLiteral("SetFocus")}));
}

TEST_F(GraphWindow, OpensOverTheMainWindowsChildAreaAndDataBringsTheMainWindowForward)
{
    Main main;
    main.resize(1200, 760);
    main.move(0, 0);
    main.show();
    settle();
    frmData::Install();
    const QString file = plotted(QStringLiteral("Front.tvd"), 10);
    frmGraph::Display(file, QString());
    frmGraph& w = window();
    settle();
    // No stored place: the window stands over the main window's area of child windows, so the
    // main window's menus and toolbar stay in view.
    const QPoint area = main.mdiArea()->mapToGlobal(QPoint(0, 0));
    EXPECT_NE(w.pos(), QPoint(0, 0));
    EXPECT_GE(w.geometry().top(), area.y());
    EXPECT_EQ(w.pos().x(), area.x());  // the frame's left edge

    w.activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    w.mnuViewDataWindow_Click();
    settle();
    EXPECT_EQ(frmData::CurrentFile(), file);
    EXPECT_EQ(QApplication::activeWindow(), &main);
    if (frmData* data = frmData::Instance())
        data->Unload();
    services::setDataWindow(nullptr);
    settle();
}

TEST_F(GraphWindow, StatisticsAndNoteShowEveryChannelRowAtTheDefaultSizeInFull)
{
    // The program's main window at its own place; the graph opens at its default size over it,
    // with the statistics panel and the note shown, on a file of the four-channel demo sensor.
    Main main;
    main.MDIForm_Load(QStringLiteral("-TEST"));
    settle();
    AppSettings::SaveText(graph::kSection, QStringLiteral("Note"), QStringLiteral("True"));
    AppSettings::SaveText(graph::kSection, QStringLiteral("Statistics"), QStringLiteral("True"));
    const QString file = dataFile(ModelCode::Pelagix, QStringLiteral("Demo.tvd"), ramp(20, {2000, 3000}), {},
                                  QStringLiteral("Field run"), sim::ProfileOptions{});
    frmGraph::Display(file, QString());
    frmGraph& w = window();
    settle();
    ASSERT_EQ(w.state().channelCount, 4);
    auto* stats = w.findChild<QWidget*>(QStringLiteral("picStatistics"));
    auto* note = w.findChild<QWidget*>(QStringLiteral("rtfNote"));
    ASSERT_TRUE(stats && note);
    ASSERT_TRUE(stats->isVisible());
    ASSERT_TRUE(note->isVisible());

    // Every channel's row stands whole in the panel, its texts in full, with no scrolling.
    QTableWidget* grid = w.StatisticsGrid();
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_TRUE(stats->parentWidget()->rect().contains(stats->geometry()));
    EXPECT_EQ(grid->geometry(), stats->rect());
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(r, c))))
                << "row " << r << ", column " << c;
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(testsupport::clippedTexts(stats), QStringList());
    // Still bottom up: the panel, 4 px, the note; the graph keeps room above them.
    EXPECT_EQ(stats->y() - (note->geometry().bottom() + 1), 4);
    EXPECT_GT(w.findChild<QWidget*>(QStringLiteral("picPanel"))->height(), stats->height());
}

// While a file of more than 300 records is read, the loading panel stays: shown before the read,
// and again once the reader tells the size (a small file's panel goes at that point).
TEST_F(GraphWindow, TheLoadingPanelFollowsTheReadOfALargerFile)
{
    struct PanelWatch : QObject {
        QStringList shown;  // the label's text each time the bar was shown
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Show && object->objectName() == QLatin1String("ProgressBar1"))
                if (auto* label = object->parent()->findChild<QLabel*>(QStringLiteral("lblLoading")))
                    shown << label->text();
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    frmGraph::Display(plotted(QStringLiteral("Large.tvd"), 400), QString());
    qApp->removeEventFilter(&watch);

    ASSERT_TRUE(frmGraph::Loaded());
    const std::string seen = watch.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(watch.shown, QStringList({QStringLiteral("Reading Data"), QStringLiteral("Reading Data")})) << seen;
}

TEST_F(GraphWindow, ACloseDuringTheLoadStopsItAndClosesAfterwards)
{
    const QString file = plotted(QStringLiteral("Closing.tvd"), 50);
    // The close arrives while Display lets the events run, before the file is read.
    QTimer::singleShot(0, [] {
        if (frmGraph* w = frmGraph::Instance())
            w->close();
    });
    frmGraph::Display(file, QString());
    EXPECT_FALSE(frmGraph::Loaded());
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(window().DataFileName().isEmpty());
    EXPECT_TRUE(AppSettings::Contains(graph::kSection, QStringLiteral("Width")));
}

}  // namespace
