#pragma once

// The Graphing window ("Plot - " and the file's name): a top-level window with its own menus
// and toolbar that plots one data file (".tvd") or compensated file (".tvb") over time, one
// value axis per plotted channel, with zoom and scroll. There is one window; a further Display
// while it shows a file only brings it to the front.
//
// The window is thin: the record table and the axes are a graph::GraphState, the scaling and the
// scroll model are graph:: functions (AxisScale.h), the stored limits AxisLimits.h, the settings
// GraphSettings.h, and the picture comes from graph::GraphPainter, which printing and image export
// call the same way with their own painter.
//   frmGraph.cpp        the window, opening and loading a file, settings, close
//   frmGraphView.cpp    painting, zoom, scroll and the reading line

#include "graph/AxisScale.h"
#include "graph/GraphSettings.h"
#include "graph/GraphState.h"
#include "graph/GraphStatistics.h"
#include "graph/ui/GraphPainter.h"
#include "platform/ProgressPace.h"

#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <array>
#include <memory>

class SensorData;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class QTimer;
class QToolBar;
class QTableWidget;
class QToolButton;
class QUrl;

namespace graph {
class GraphView;
class NoteBox;
class SplitBar;
struct GraphOutputs;
}

class frmGraph : public QMainWindow {
    Q_OBJECT
public:
    // Installs the window's entry point for the shell (services::graphWindow); once at start-up.
    static void Install();
    // The window while it exists (it is made by the first Display), nullptr otherwise.
    static frmGraph* Instance();
    static bool Loaded();
    // Destroys the window (program end, tests).
    static void Destroy();

    // Opens the window on Name (blank: the open dialog asks) and plots it; Title follows "Plot - "
    // until the file's name replaces it. A window showing a file is only brought to the front.
    static void Display(const QString& name, const QString& title);

    // The plotted file; empty when the window shows none.
    QString DataFileName() const { return mDataFileName; }

    // The channel settings the Display Setup dialog reads and writes (index 0 to 32).
    graph::Rgb Plotcolor(int index) const;
    void SetPlotcolor(int index, graph::Rgb color);
    graph::Rgb Gridcolor(int index) const;
    void SetGridcolor(int index, graph::Rgb color);
    bool GridLines(int index) const;
    void SetGridLines(int index, bool showLines);
    bool Plot(int index) const;
    void SetPlot(int index, bool showPlot);
    bool OnLeft(int index) const;
    void SetOnLeft(int index, bool plotOnLeft);
    static graph::Rgb DefaultGridColor(graph::Rgb rgbPlot) { return graph::DefaultGridColor(rgbPlot); }

    // Loads and plots a file; true when it was plotted.
    bool LoadFile(const QString& fileName);
    // One drawing pass into the off-screen picture; UpdateScreen shows it in the window.
    void Paint(bool updateScreen, bool fastDraw);
    // Tick steps, the whole-second time window, the record range and the labels that show them.
    void Rescale();
    // Every axis back to its selected limits; the scroll bars hidden.
    void ZoomAllOut();
    // Axis Param (0 to 32) shows the stored limits Selection (1 Full Scale, 2 Data, 3 User).
    void LimitSelect(int param, int selection);
    void LimitUser(int param, double lower, double upper);
    void SetZoomMode(bool on);
    // The keyboard's zoom: both axes' windows narrowed (Factor above 1) or widened (below 1) about
    // the middle of the graph; widened back to the whole range, the full view. False when nothing
    // changed (no file, or already as deep or as wide as it goes).
    bool ZoomBy(double factor);
    // Lays the window out; Redraw repaints the graph in full afterwards.
    void ArrangeControls(bool redraw);
    // Fills the statistics panel (when it is shown).
    void FillStatistics();
    // Closes the window (refused while Display loads: the load then stops and the window closes).
    void Unload();

    // ---- What the other graph commands and the tests work with ----
    const graph::GraphState& state() const { return state_; }
    graph::GraphState& state() { return state_; }
    const graph::ChannelSettings& channels() const { return channels_; }
    graph::ChannelSettings& channels() { return channels_; }
    SensorData* sensor() const { return mSensor.get(); }
    // The options a pass paints with: the view options, the graph font and its colour.
    graph::PaintOptions paintOptions() const;
    QFont GraphFont() const { return graphFont_; }
    void SetGraphFont(const QFont& font, const QColor& color);
    // The last pass's picture and plot rectangle.
    const QImage& picPlot() const { return picPlot_; }
    const graph::PaintResult& lastPass() const { return lastPass_; }
    int RepaintCountdown() const { return mlRepaintCountdown; }
    bool ZoomedOut() const { return mbZoomedOut; }
    bool IsLoading() const { return mbLoading; }
    // View options: the View menu's check marks.
    bool ViewNotes() const;
    bool ViewStatistics() const;
    bool ViewGrid() const;
    bool ViewDataPoints() const;
    bool ViewColor() const;

    // ---- Commands and events, as the user's actions raise them ----
    void mnuOpen_Click();
    void mnuViewDataWindow_Click();
    void mnuZoomout_Click(int index);
    void mnuViewPlot_Click(int index);
    // A toolbar button by its key ("OPEN", "ZOOM", ...); two-state buttons have changed already.
    void Toolbar1_ButtonClick(const QString& key);
    // Toggles a view option (menu item and toolbar button), saves it and applies it.
    void ToggleViewOption(const QString& key);
    void hsb_Change();
    void hsb_Scroll();
    void vsb_Change();
    void vsb_Scroll();
    void picGraph_MouseDown(int x, int y);
    void picGraph_MouseMove(bool leftOnly, int x, int y);
    void picGraph_MouseUp();
    // A key over the graph: + and - zoom, the arrow keys, Page Up, Page Down, Home and End move the
    // zoomed window as the scroll bars do. False for a key the graph does not take.
    bool picGraph_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The mouse wheel over the graph (AngleDelta in eighths of a degree) scrolls it as its
    // scroll bars do: the wheel the value axes, or the time axis when they cannot scroll; with
    // Shift, or tilted sideways, the time axis. False when nothing could scroll.
    bool picGraph_Wheel(QPoint angleDelta, bool shift);
    void tmrRepaint_Timer();
    // A drop of files on the graph: one data or compensated file is plotted (after the drop's own
    // event, inside the busy guard); true when it will be.
    bool DropFiles(const QList<QUrl>& urls);
    static bool DropAcceptable(const QList<QUrl>& urls);

    // ---- The note, the statistics panel and the outputs (frmGraphOutputs.cpp) ----
    graph::NoteBox* Note() const { return rtfNote; }
    QTableWidget* StatisticsGrid() const { return statisticsGrid_; }
    const graph::StatisticsTable& Statistics() const { return statistics_; }
    void mnuPrint_Click();
    void mnuCopy_Click();
    void mnuCopyAll_Click();
    void mnuSaveAs_Click();
    void mnuEditScales_Click();
    // The font dialog for the graph text, or for the note while it has the focus.
    void ChangeFont();
    // What printing, copying and the report take from the window.
    graph::GraphOutputs Outputs();

    // The scroll bars' states as the scroll model sees them.
    graph::ScrollBarState hScroll() const;
    graph::ScrollBarState vScroll() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    frmGraph();
    ~frmGraph() override;
    void buildControls();
    void buildMenus();
    void buildToolbar();
    void buildZoomMenu();
    void buildPlotArea();
    // The scroll bars and the record label shown: the zoomed view's frame.
    void showScrollBars();
    QAction* addButton(const QString& key, const QString& tip, bool twoState);
    void Form_Load();
    void Form_Unload();
    bool openDialog();
    void onProgress(qint32 record, bool& cancel);
    void onProgressBlock(qint32 count, const QString& title, bool& cancel);
    bool aborted() const;
    // The steps of LoadFile: each gives false when the load stops, the window then perhaps gone.
    static bool loadStopped(const QPointer<frmGraph>& guard);
    bool readForPlot(const QPointer<frmGraph>& guard);
    // Nothing of the file shown before stays: its plot, records, channels and their items of the
    // View menu, its statistics and the record position under the graph.
    void forgetShownFile();
    void describeChannels(const SensorData& sensor, int n);
    bool copyRecords(SensorData& sensor, int n, qint32 count, const QPointer<frmGraph>& guard);
    void setCaption(const QString& title);
    // Where the window opens when no place of its own is stored (pixels).
    QRect firstPlace() const;
    // The statistics panel's height (px) for the layout, Tpp twips a pixel: the design height,
    // or what the grid needs to show its heading and every channel's row.
    int statisticsPanelHeight(double tpp) const;
    void showLoadingPanel(const QString& text);
    void hideLoadingPanel();
    void setScroll(QScrollBar* bar, const graph::ScrollBarState& s);
    void markZoomout(int index);
    void setOption(const QString& key, bool on);
    void buildOutputControls();
    // The whole graph drawn afresh into a picture of Size, its texts FontScale times as large.
    QImage paintPicture(QSize size, double fontScale);

    // ---- State ----
    QString mDataFileName;
    bool loaded_ = false;
    std::unique_ptr<SensorData> mSensor;
    // The reader while readForPlot reads the file (its progress events tell its size).
    const SensorData* reading_ = nullptr;
    graph::GraphState state_;
    graph::ChannelSettings channels_;
    graph::GraphPainter painter_;
    graph::PaintResult lastPass_;
    QImage picPlot_;
    QFont graphFont_;
    QColor graphTextColor_ = Qt::black;
    qint64 mlProgressDivisor = 1;
    // The progress bar is drawn and events are let through at a pace a person reads while a
    // file is read or copied: drawing it for every hundredth of a million records would cost
    // more than the reading.
    platform::ProgressPace progressPace_;
    bool progressDue();
    int mlRepaintCountdown = 0;
    int mlZoomStartX = 0;
    int mlZoomStartY = 0;
    bool mbZoomedOut = true;
    bool mbLoading = false;
    bool mbCloseRequested = false;
    bool zoomingOut_ = false;  // ZoomAllOut resets the bars: their changes need no repaint
    bool settingBars_ = false;  // the keyboard's zoom sets both bars, then repaints once
    bool inLoad_ = false;      // LoadFile runs

    // ---- Controls ----
    QToolBar* Toolbar1 = nullptr;
    QMap<QString, QAction*> buttons_;
    QToolButton* zoomOutButton_ = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuClose = nullptr;
    QAction* mnuViewNotes = nullptr;
    QAction* mnuViewStatistics = nullptr;
    QAction* mnuViewGrid = nullptr;
    QAction* mnuViewDataPoints = nullptr;
    QAction* mnuViewColor = nullptr;
    QAction* mnuViewDataWindow = nullptr;
    std::vector<QAction*> mnuViewPlot;  // item 0 the separator, 1 to n the channels
    QMenu* mnuZoomOutPopup = nullptr;
    std::array<QAction*, 3> mnuZoomout{};
    QWidget* picPanel = nullptr;
    graph::GraphView* picGraph = nullptr;
    int wheelRest_ = 0;  // wheel turns short of a step, carried to the next turn
    QScrollBar* hsb = nullptr;
    QScrollBar* vsb = nullptr;
    QLabel* lblHScroll = nullptr;
    QLabel* lblStartTime = nullptr;
    QLabel* lblLoading = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QFrame* shpZoom = nullptr;
    QFrame* lnMarker = nullptr;
    QTimer* tmrRepaint = nullptr;
    QWidget* picClient = nullptr;  // the graph panel and the areas below it
    graph::SplitBar* picSplit = nullptr;
    graph::NoteBox* rtfNote = nullptr;
    QWidget* picStatistics = nullptr;
    QTableWidget* statisticsGrid_ = nullptr;
    graph::StatisticsTable statistics_;
    int noteHeight_ = 41;
    QFont noteFont_;

    friend class graph::GraphView;
};
