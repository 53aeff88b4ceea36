// The Graphing window's note, splitter and statistics panel, its layout, and its outputs:
// printing, Copy, Copy All, Export Graph (pictures and the report) and Display Setup.

#include "graph/frmGraph.h"

#include "graph/DisplaySetup.h"
#include "graph/GraphLayout.h"
#include "graph/GraphStatistics.h"
#include "graph/frmGraphScales.h"
#include "graph/ui/GraphImage.h"
#include "graph/ui/GraphOutput.h"
#include "graph/ui/GraphView.h"
#include "graph/ui/NoteBox.h"
#include "graph/ui/SplitBar.h"
#include "link/UtilsHelpers.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "sensor/SensorData.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QToolBar>

namespace {

// Display Setup's view of the window.
class ScalesOfGraph : public graph::ScalesTarget {
public:
    // Holds a reference and owns nothing, so it must not outlive the window. mnuEditScales_Click
    // keeps it on the stack for as long as the modal dialog runs.
    explicit ScalesOfGraph(frmGraph& g) : g_(g) {}
    // Colours cross the ScalesTarget interface as plain 32-bit numbers. The getters cast the
    // window's colours to them and the setters wrap them in graph::Rgb again.
    std::uint32_t Plotcolor(int a) const override { return std::uint32_t(g_.Plotcolor(a)); }
    std::uint32_t Gridcolor(int a) const override { return std::uint32_t(g_.Gridcolor(a)); }
    bool GridLines(int a) const override { return g_.GridLines(a); }
    bool Plot(int a) const override { return g_.Plot(a); }
    bool OnLeft(int a) const override { return g_.OnLeft(a); }
    void SetPlotcolor(int a, std::uint32_t c) override { g_.SetPlotcolor(a, graph::Rgb(c)); }
    void SetGridcolor(int a, std::uint32_t c) override { g_.SetGridcolor(a, graph::Rgb(c)); }
    void SetGridLines(int a, bool on) override { g_.SetGridLines(a, on); }
    void SetPlot(int a, bool on) override { g_.SetPlot(a, on); }
    void SetOnLeft(int a, bool on) override { g_.SetOnLeft(a, on); }
    std::uint32_t DefaultGridColor(std::uint32_t c) const override
    {
        return std::uint32_t(frmGraph::DefaultGridColor(graph::Rgb(c)));
    }
    void LimitUser(int a, double lo, double hi) override { g_.LimitUser(a, lo, hi); }
    void LimitSelect(int a, int s) override { g_.LimitSelect(a, s); }
    void ZoomAllOut() override { g_.ZoomAllOut(); }
    void Rescale() override { g_.Rescale(); }
    void Paint(bool u, bool f) override { g_.Paint(u, f); }

private:
    frmGraph& g_;
};

// The record-position label's width, px.
constexpr int kLabelWidth = 130;

// A twip is 1/1440 inch, so this gives 15 at 96 dpi and 10 at 144 dpi. Multiplying pixels by it
// gives twips, dividing twips by it gives pixels.
double twipsPerPixel(const QWidget* w) { return 1440.0 / Utils::DotsPerInchX(w); }

}  // namespace

// Builds the controls once, hidden and without geometry; ArrangeControls shows and places them
// later. picPanel, mnuView and mnuClose must exist before this runs, because they are reparented
// or used as insertion points here.
void frmGraph::buildOutputControls()
{
    // The areas below the graph panel share one client widget with it.
    picClient = new QWidget(this);
    picClient->setObjectName(QStringLiteral("picClient"));
    picPanel->setParent(picClient);
    setCentralWidget(picClient);
    // Qt hides a widget when its parent changes, so the panel has to be shown again after
    // setParent.
    picPanel->show();

    picSplit = new graph::SplitBar(picClient);
    picSplit->setObjectName(QStringLiteral("picSplit"));
    picSplit->setFixedHeight(5);
    picSplit->hide();
    // Asked while the bar is dragged, so it reads the panel's and the client's current geometry
    // instead of values stored here. It uses picStatistics, which is created further down, and so
    // must not be called before this method ends.
    picSplit->limit = [this](int barTop, int pointerY) {
        return graph::SplitterDragTop(barTop, pointerY, picStatistics->isVisible(), picStatistics->y(),
                                      picClient->height());
    };
    // The bar reports where its top was dropped. That position is turned into a note height, and
    // the full layout then derives all positions from it, the bar's own included.
    connect(picSplit, &graph::SplitBar::released, this, [this](int top) {
        noteHeight_ = graph::NoteHeightAfterDrag(rtfNote->height(), rtfNote->y(), top);
        ArrangeControls(true);
    });

    rtfNote = new graph::NoteBox(picClient);
    rtfNote->setObjectName(QStringLiteral("rtfNote"));
    rtfNote->hide();
    // The starting height is 615 twips: 41 px at 96 dpi (615 / 15), and 51 px at 120 dpi, where
    // 51.25 is cut to a whole number.
    noteHeight_ = static_cast<int>(615 / twipsPerPixel(this));
    connect(rtfNote, &graph::NoteBox::copyGraph, this, [this] { mnuCopy_Click(); });

    picStatistics = new QWidget(picClient);
    picStatistics->setObjectName(QStringLiteral("picStatistics"));
    picStatistics->hide();
    statisticsGrid_ = new QTableWidget(picStatistics);
    statisticsGrid_->setObjectName(QStringLiteral("grid"));
    statisticsGrid_->setColumnCount(graph::kStatisticsColumns);
    statisticsGrid_->setHorizontalHeaderLabels(graph::StatisticsHeadings());
    statisticsGrid_->verticalHeader()->hide();
    statisticsGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    statisticsGrid_->setTabKeyNavigation(false);
    statisticsGrid_->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
    statisticsGrid_->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The File and Edit commands of the outputs.
    QMenu* file = menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"));
    // Inserts before mnuClose, so Close stays below the added commands and they appear in the
    // order of the calls. The window is the context object of the connection, which ends with it.
    auto addTo = [this](QMenu* menu, const QString& caption, const char* name, QKeySequence key, auto slot) {
        QAction* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        menu->insertAction(mnuClose, a);
        return a;
    };
    // findChild gives null when the menu bar has no menu named mnuFile; the two File commands are
    // then left out and the rest is still built.
    if (file) {
        addTo(file, QStringLiteral("&Export Graph..."), "mnuSaveAs", QKeySequence(Qt::CTRL | Qt::Key_S),
              [this] { mnuSaveAs_Click(); });
        addTo(file, QStringLiteral("&Print..."), "mnuPrint", QKeySequence(), [this] { mnuPrint_Click(); });
    }
    QMenu* edit = new QMenu(QStringLiteral("&Edit"), this);
    edit->setObjectName(QStringLiteral("mnuEdit"));
    menuBar()->insertMenu(mnuView->menuAction(), edit);
    auto addEdit = [this, edit](const QString& caption, const char* name, QKeySequence key, auto slot) {
        QAction* a = edit->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addEdit(QStringLiteral("&Copy"), "mnuCopy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { mnuCopy_Click(); });
    addEdit(QStringLiteral("Copy &All"), "mnuCopyAll", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { mnuCopyAll_Click(); });
    addEdit(QStringLiteral("&Font..."), "mnuEditFont", QKeySequence(), [this] { ChangeFont(); });
    addEdit(QStringLiteral("&Scales..."), "mnuEditScales", QKeySequence(), [this] { mnuEditScales_Click(); });
    // A second key for Copy. The action above already carries Ctrl+C, so Ctrl+Insert gets a
    // shortcut object of its own that leads to the same handler.
    auto* copyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
    connect(copyKey, &QShortcut::activated, this, [this] { mnuCopy_Click(); });
}

// Collects the current sizes and switches in a LayoutInput, lets graph::ArrangeLayout compute the
// rectangles, and applies them to the widgets. With redraw set, the graph is also painted for its
// new size.
void frmGraph::ArrangeControls(bool redraw)
{
    if (mbCloseRequested || !loaded_ || isMinimized())
        return;
    const double tpp = twipsPerPixel(this);
    const QSize outer = frameGeometry().size();
    // The minimum is checked on the outer frame in twips, but resize() takes the size without the
    // frame in pixels. Hence the frame's share is subtracted: with an outer width of 216 px and an
    // inner one of 200, 16 px come off. Rounding up keeps the new size from falling just short of
    // the minimum. One dimension is corrected per call, and nothing is laid out in that call.
    switch (graph::CheckMinimumSize(outer.width() * tpp, outer.height() * tpp)) {
    case graph::SizeFix::Width:
        resize(static_cast<int>(std::ceil(graph::kMinWindowWidthTwips / tpp)) - (outer.width() - width()), height());
        return;
    case graph::SizeFix::Height:
        resize(width(), static_cast<int>(std::ceil(graph::kMinWindowHeightTwips / tpp)) - (outer.height() - height()));
        return;
    case graph::SizeFix::None: break;
    }
    graph::LayoutInput in;
    in.clientWidth = picClient->width();
    in.clientHeight = picClient->height();
    in.toolbarHeight = 0;  // the toolbar stands above the client area
    in.statisticsShown = ViewStatistics();
    in.statisticsHeight = statisticsPanelHeight(tpp);
    in.noteShown = ViewNotes();
    // The height asked for, from the start value or the last drag. The layout may return a
    // different one, which is stored further down.
    in.noteHeight = noteHeight_;
    in.splitterHeight = picSplit->height();
    in.zoomedOut = mbZoomedOut;
    in.labelWidth = kLabelWidth;
    const graph::LayoutResult out = graph::ArrangeLayout(in);
    // In a small window a computed width or height can come out negative; it is raised to 0 before
    // it reaches setGeometry.
    auto place = [](QWidget* w, const graph::Rect& r) { w->setGeometry(r.left, r.top, std::max(0, r.width), std::max(0, r.height)); };
    picStatistics->setVisible(in.statisticsShown);
    rtfNote->setVisible(in.noteShown);
    picSplit->setVisible(in.noteShown);
    if (in.statisticsShown) {
        place(picStatistics, out.statistics);
        statisticsGrid_->setGeometry(picStatistics->rect());
        // The fixed columns keep the widths FillStatistics gave them. Their sum is taken in twips,
        // the unit StatisticsColumnWidth works in.
        double fixed = 0;
        for (const int c : graph::kFixedStatisticsColumns)
            fixed += statisticsGrid_->columnWidth(c) * tpp;
        // QTableWidget doesn't count its header as a row, so 1 is added to include the heading
        // line.
        const int w = graph::StatisticsColumnWidth(statisticsGrid_->width() * tpp, fixed,
                                                   statisticsGrid_->rowCount() + 1, graph::kStatisticsColumns, tpp);
        // The columns between the first two and the last two share one width. It comes back in
        // twips and is rounded to the nearest pixel.
        for (int c = 2; c <= graph::kStatisticsColumns - 3; ++c)
            statisticsGrid_->setColumnWidth(c, static_cast<int>(std::nearbyint(w / tpp)));
        QFont underlined = statisticsGrid_->horizontalHeader()->font();
        underlined.setUnderline(true);
        statisticsGrid_->horizontalHeader()->setFont(underlined);
    }
    if (in.noteShown) {
        // Keeps the height the layout settled on, so that the next layout starts from what is
        // really shown.
        noteHeight_ = out.noteHeight;
        place(rtfNote, out.note);
        place(picSplit, out.splitter);
    }
    place(picPanel, out.panel);
    place(picGraph, out.graph);
    // The scroll bars and the position label are placed just when the graph is zoomed in. Zoomed
    // out, they keep their old geometry.
    if (!mbZoomedOut) {
        place(lblHScroll, out.label);
        place(vsb, out.vsb);
        place(hsb, out.hsb);
    }
    update();
    if (redraw)
        Paint(true, false);
}

// Computes the statistics table from the sensor's data and copies it into the grid. The table
// stays in statistics_, from which Outputs() hands it to printing, Copy All and the report.
void frmGraph::FillStatistics()
{
    // With the panel hidden or no sensor loaded, statistics_ and the grid keep their earlier
    // contents.
    if (!ViewStatistics() || !mSensor)
        return;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    statistics_ = graph::BuildStatistics(*mSensor, state_.channelCount);
    // Row 0 of the table holds the headings, which go into the grid's header. A table of 5 rows
    // thus fills 4 grid rows, table row 1 landing in grid row 0.
    statisticsGrid_->setRowCount(statistics_.rowCount() - 1);
    statisticsGrid_->setHorizontalHeaderLabels(statistics_.rows[0]);
    for (int r = 1; r < statistics_.rowCount(); ++r)
        for (int c = 0; c < graph::kStatisticsColumns; ++c) {
            auto* item = new QTableWidgetItem(statistics_.cell(r, c));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and deletes the one it replaces, so refilling
            // doesn't leak.
            statisticsGrid_->setItem(r - 1, c, item);
        }
    const double tpp = twipsPerPixel(this);
    const QFontMetricsF metrics(statisticsGrid_->font());
    // Text is measured in the grid's own font and passed on in twips. The result runs parallel to
    // kFixedStatisticsColumns: widths[k] belongs to the column listed at k. ArrangeControls reads
    // these column widths back, so a layout made before this call divides the space by the old
    // ones.
    const std::vector<int> widths =
        graph::FixedColumnWidths(statistics_, [&](const QString& s) { return metrics.horizontalAdvance(s) * tpp; });
    for (std::size_t k = 0; k < widths.size(); ++k)
        statisticsGrid_->setColumnWidth(graph::kFixedStatisticsColumns[k], static_cast<int>(std::nearbyint(widths[k] / tpp)));
    // Restores the pointer set above. A return added between the two calls would leave the
    // hourglass showing.
    platform::desktop().setPointer(platform::Pointer::Default);
}

// Paints the graph afresh into an image of any size, instead of stretching the screen picture, so
// lines and text are drawn at the target's resolution.
QImage frmGraph::paintPicture(QSize size, double fontScale)
{
    // A QImage without width or height is null and can't be painted on, so the size is at least 1
    // by 1.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    graph::PaintOptions options = paintOptions();
    // Changes the local copy of the options, not the window's font. A 10-point font at a scale of
    // 1.5 is drawn at 15 points.
    options.font.setPointSizeF(options.font.pointSizeF() * fontScale);
    QPainter p(&image);
    painter_.Paint(p, image.size(), state_, channels_, options);
    return image;
}

// Gathers what printing, Copy All and the report need. The paint callback captures this window and
// the note is a borrowed pointer, so the result must be used while the window lives.
graph::GraphOutputs frmGraph::Outputs()
{
    graph::GraphOutputs o;
    o.screenGraph = picPlot_;
    o.paint = [this](QSize size, double scale) { return paintPicture(size, scale); };
    // A hidden note or statistics panel is left out of the outputs: the note is null and the
    // statistics stay as default-constructed.
    o.note = ViewNotes() ? rtfNote->document() : nullptr;
    if (ViewStatistics())
        o.statistics = statistics_;
    o.tppX = twipsPerPixel(this);
    o.tppY = 1440.0 / Utils::DotsPerInchY(this);
    // Left edges are running sums in twips. Columns of 60, 80 and 70 px at 15 twips per pixel
    // start at 0, 900 and 2100.
    double left = 0;
    for (int c = 0; c < graph::kStatisticsColumns; ++c) {
        o.columnLefts.push_back(left);
        left += statisticsGrid_->columnWidth(c) * o.tppX;
    }
    return o;
}

void frmGraph::mnuPrint_Click()
{
    if (!loaded_)
        return;
    graph::PrintGraph(Outputs());
    Paint(true, false);
}

void frmGraph::mnuCopy_Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    // The focus decides what is copied. In the note it is the selected text, and without a
    // selection the clipboard stays empty after the clear above; anywhere else it is the graph's
    // picture.
    if (rtfNote->hasFocus()) {
        if (rtfNote->textCursor().hasSelection())
            rtfNote->copy();
        return;
    }
    clipboard->setImage(picPlot_);
}

void frmGraph::mnuCopyAll_Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    if (rtfNote->hasFocus()) {
        if (rtfNote->textCursor().hasSelection())
            rtfNote->copy();
        return;
    }
    // The clipboard takes ownership of the mime data, so it isn't deleted here.
    clipboard->setMimeData(graph::CopyAllData(Outputs()));
    ArrangeControls(true);
}

void frmGraph::mnuSaveAs_Click()
{
    if (!loaded_)
        return;
    const QFileInfo proposed(graph::ProposedExportName(mDataFileName));
    // The dialog refuses a folder without room for the picture as it is encoded for the name and
    // the type chosen.
    const platform::RoomNeeded room([this](const QString& chosen, int filterIndex) -> qint64 {
        // A name that can't be resolved reports no need for room, since it is refused after the
        // dialog, and neither does a report, whose size isn't worked out. For a picture, the
        // encoded bytes are counted.
        const auto target = graph::ResolveExportName(chosen, filterIndex);
        if (!target || target->kind == graph::ExportKind::Report)
            return 0;
        QString unused;
        return graph::EncodeGraphImage(picPlot_, target->kind, &unused).size();
    });
    // The name the user chose is written over without a question, also when it gets the chosen
    // type's extension here: the dialog proposes the plotted file's name without one, so every
    // export of that name after the first would otherwise be asked about.
    const platform::Prompts::FileChoice choice = platform::prompts().getSaveFileNameIndexed(
        graph::kExportTitle, proposed.absolutePath(), proposed.fileName(), graph::ExportFilter(), 1,
        platform::ExistingFile::NotAsked);
    if (choice.files.isEmpty())
        return;
    QCoreApplication::processEvents();
    const QString chosen = choice.files.first();
    // Resolved by the same function as in the room check, so the kind written is the kind that was
    // measured.
    const auto target = graph::ResolveExportName(chosen, choice.filterIndex);
    if (!target) {
        platform::prompts().message(graph::kExportRefusedMessage, platform::Icon::Critical, platform::Buttons::OK,
                                    QStringLiteral("Error"), platform::Answer::OK);
        return;
    }
    // Both writers return an empty string on success and the error text otherwise. The report
    // needs all the outputs, a picture just the screen image.
    const QString error = target->kind == graph::ExportKind::Report
                              ? graph::WriteReport(target->path, Outputs())
                              : graph::SaveGraphImage(picPlot_, target->path, target->kind);
    if (!error.isEmpty())
        // The whole path, as the program's other writers name their files.
        platform::prompts().message(QStringLiteral("%1: error writing the file \"%2\" - nothing was exported.\r\n%3")
                                        .arg(graph::kExportTitle, QDir::toNativeSeparators(target->path), error),
                                    platform::Icon::Critical, platform::Buttons::OK, QStringLiteral("Error"),
                                    platform::Answer::OK);
}

void frmGraph::mnuEditScales_Click()
{
    if (!loaded_ || !mSensor)
        return;
    ScalesOfGraph target(*this);
    // Display takes arrays of int, so the codes and digits are copied over one axis at a time; the
    // selections and limits are passed as they are.
    std::array<int, graph::kMaxAxes> codes{}, digits{};
    for (int i = 0; i < graph::kMaxAxes; ++i) {
        codes[std::size_t(i)] = state_.paramCodes[std::size_t(i)];
        digits[std::size_t(i)] = state_.digits[std::size_t(i)];
    }
    frmGraphScales::Display(*mSensor, codes, state_.limitSelections, state_.limits, digits, target, this);
}

void frmGraph::ChangeFont()
{
    // The dialog's values are applied whether it is confirmed or cancelled; a cancel gives back
    // the starting values.
    bool ok = false;
    // Tested before the dialog opens, because the dialog takes the focus. With the focus in the
    // note its font is changed, otherwise the graph's.
    if (rtfNote->hasFocus()) {
        const QFont start = rtfNote->SelectionFont(noteFont_);
        QFont chosen = QFontDialog::getFont(&ok, start, this, QStringLiteral("Font"));
        if (!ok)
            chosen = start;
        // The note's font is capped at 18 points: 24 becomes 18, 12 stays. After a cancel the
        // starting font passes through the same cap.
        if (chosen.pointSizeF() > 18)
            chosen.setPointSizeF(18);
        // Remembered as the font handed to SelectionFont the next time the dialog opens for the
        // note.
        noteFont_ = chosen;
        rtfNote->ApplyFont(chosen);
        return;
    }
    const QFont start = GraphFont();
    QFont chosen = QFontDialog::getFont(&ok, start, this, QStringLiteral("Font"));
    if (!ok)
        chosen = start;
    if (chosen.pointSizeF() > 16)
        chosen.setPointSizeF(16);
    // The dialog chooses no colour, so the current text colour is passed along unchanged.
    SetGraphFont(chosen, graphTextColor_);
    Paint(true, false);
}
