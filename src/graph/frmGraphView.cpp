// The Graphing window's picture: drawing passes, the axes' scaling, zoom and scroll, and the
// reading line over the axis strips.

#include "graph/frmGraph.h"

#include "graph/GraphLayout.h"
#include "graph/ui/GraphView.h"
#include "link/Globals.h"
#include "link/UtilsFormats.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kScrollBarSize = 17;
constexpr int kRecordLabelWidth = 130;
// Ticks of tmrRepaint between the last fast pass and the full repaint that replaces it; Paint
// loads the countdown with this number.
constexpr int kRepaintTicks = 6;

}  // namespace

// ---- Drawing -------------------------------------------------------------------------------------------

void frmGraph::Paint(bool updateScreen, bool fastDraw)
{
    if (mbCloseRequested || !loaded_)
        return;
    const qint32 spread = state_.lastRecord - state_.firstRecord;
    // A fast pass is granted only from kFastSpread records upwards. A shorter range is drawn in
    // full even when hsb_Scroll or resizeEvent asks for speed.
    const bool fast = fastDraw && spread >= graph::kFastSpread;
    if (state_.recordCount < 2)
        return;
    // A long range drawn in full takes time, so the old picture is cleared and a progress panel
    // put up first. A range of exactly kFastSpread may be drawn fast, but gets no panel when drawn
    // in full.
    if (spread > graph::kFastSpread && !fast) {
        picGraph->clearPicture();
        showLoadingPanel(QStringLiteral("Plotting points"));
        ProgressBar1->setMaximum(int(state_.recordCount / mlProgressDivisor));
        // processEvents lets the panel appear, but it can also run a close that destroys this
        // window. The QPointer is null in that case, so it is tested first, before any member is
        // read.
        QPointer<frmGraph> guard(this);
        QCoreApplication::processEvents();
        if (!guard || mbCloseRequested || !loaded_)
            return;
    }
    // The image takes the size of picGraph only on a screen update or when there is none yet;
    // other passes draw at the size it already has. The floor of 1 by 1 keeps a collapsed widget
    // from giving a null image, which no painter can draw on.
    if (updateScreen || picPlot_.isNull()) {
        const QSize size = picGraph->size().expandedTo(QSize(1, 1));
        if (picPlot_.size() != size)
            picPlot_ = QImage(size, QImage::Format_RGB32);
    }
    {
        // The inner block ends the painter before picPlot_ is handed on to picGraph.
        QPainter p(&picPlot_);
        graph::PaintOptions options = paintOptions();
        options.fast = fast;
        // The result is kept because the mouse handlers clamp to its plot rectangle and hsb_Scroll
        // centres its label on the plot's left edge.
        lastPass_ = painter_.Paint(p, picPlot_.size(), state_, channels_, options);
    }
    if (updateScreen)
        picGraph->setPicture(picPlot_);
    hideLoadingPanel();
    picGraph->update();
    // What the painter reports decides, not what was asked for. Each further fast pass loads the
    // countdown again, so during a drag the full pass waits until the fast ones stop.
    if (lastPass_.fast) {
        mlRepaintCountdown = kRepaintTicks;
        tmrRepaint->start();
    } else {
        mlRepaintCountdown = 0;
        tmrRepaint->stop();
    }
}

void frmGraph::tmrRepaint_Timer()
{
    // From 6 the count reaches 0 on the sixth tick. The full pass then stops the timer in Paint,
    // unless the painter reports a fast pass again.
    if (--mlRepaintCountdown <= 0)
        Paint(true, false);
}

void frmGraph::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!loaded_)
        return;
    // The controls are placed first because Paint takes its image size from picGraph. Above 300
    // records a fast pass is requested, which keeps dragging the window edge fluid; Paint still
    // decides whether the range is long enough.
    ArrangeControls(false);
    Paint(true, state_.recordCount > 300);
}


// ---- Layout ------------------------------------------------------------------------------------------

int frmGraph::statisticsPanelHeight(double tpp) const
{
    // 945 twips converted to pixels: 63 at 15 twips per pixel.
    const int design = static_cast<int>(std::nearbyint(945 / tpp));
    QTableWidget* grid = statisticsGrid_;
    const int frame = 2 * grid->frameWidth();
    int content = frame + grid->horizontalHeader()->sizeHint().height() + grid->verticalHeader()->length();
    // The columns as the layout will size them: wider than the grid, they scroll sideways under
    // a scroll bar that takes room from the rows.
    int fixed = 0;
    for (const int c : graph::kFixedStatisticsColumns)
        fixed += grid->columnWidth(c);
    const int width = picClient->width();
    const int shared = graph::StatisticsColumnWidth(width * tpp, fixed * tpp, grid->rowCount() + 1,
                                                    graph::kStatisticsColumns, tpp);
    // The four fixed columns keep their widths and the others get the shared width each. The 4 has
    // to agree with the number of entries in kFixedStatisticsColumns.
    const int columns = fixed + (graph::kStatisticsColumns - 4) * static_cast<int>(std::nearbyint(shared / tpp));
    if (columns > width - frame)
        content += grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    return graph::StatisticsPanelHeight(design, content, picClient->height());
}

// ---- Scaling -----------------------------------------------------------------------------------------

void frmGraph::Rescale()
{
    // Works from the limits already in state_, so these must be set before the call. It refreshes
    // the label and tooltips but does not paint; callers that need a new picture call Paint
    // afterwards.
    graph::Rescale(state_);
    lblHScroll->setText(graph::RecordLabel(state_.firstRecord, state_.recordCount));
    lblHScroll->setToolTip(Utils::FormatDateTime(state_.lower(0)));
    picGraph->setToolTip(graph::ZoomTooltip(hsb->pageStep(), vsb->pageStep()));
}

void frmGraph::ZoomAllOut()
{
    buttons_.value(QStringLiteral("ZOOM"))->setChecked(false);
    mbZoomedOut = true;
    vsb->hide();
    hsb->hide();
    lblHScroll->hide();
    // Shrinking a bar's range moves its value and raises a change. With this flag set, hsb_Change
    // and vsb_Change only adjust the limits instead of rescaling and painting for each bar.
    zoomingOut_ = true;
    for (QScrollBar* bar : {vsb, hsb}) {
        // A maximum of 0 with a page of kScrollUnits stands for the whole range in view. ZoomBy
        // recognises the same page size as fully zoomed out.
        bar->setMaximum(0);
        bar->setPageStep(graph::kScrollUnits);
    }
    graph::ZoomAllOutLimits(state_);
    Rescale();
    hsb->setValue(0);
    vsb->setValue(0);
    zoomingOut_ = false;
    // Rescale has just set the zoom tooltip, so it can only be cleared after that call.
    picGraph->setToolTip(QString());
    ArrangeControls(true);
}

void frmGraph::LimitSelect(int param, int selection)
{
    graph::LimitSelect(state_, param, selection);
    // A selection is one more than its menu index, the reverse of the index + 1 in
    // mnuZoomout_Click. Selections outside this range leave the menu marks as they are.
    if (selection >= graph::FullScaleLimits && selection <= graph::UserLimits)
        markZoomout(selection - 1);
}

void frmGraph::LimitUser(int param, double lower, double upper) { graph::LimitUser(state_, param, lower, upper); }

void frmGraph::markZoomout(int index)
{
    // The three entries act as one choice: checking one unchecks the other two.
    for (int k = 0; k < 3; ++k)
        mnuZoomout[std::size_t(k)]->setChecked(k == index);
    // The ZOOMDATA button stands pressed while the axes show their data.
    if (QAction* data = buttons_.value(QStringLiteral("ZOOMDATA")))
        data->setChecked(index == graph::DataLimits - 1);
}

void frmGraph::mnuZoomout_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    // The upper bound is inclusive, so with 3 channels the entries 0 to 3 are set, as far as
    // kMaxAxis allows.
    for (int i = 0; i <= std::min(state_.channelCount, graph::kMaxAxis); ++i)
        LimitSelect(i, index + 1);
    ZoomAllOut();
    markZoomout(index);
    picGraph->unsetCursor();
}

void frmGraph::SetZoomMode(bool on)
{
    // Leaving zoom mode only restores the cursor. Entering it also brings up the scroll bars, even
    // while the whole range is still in view.
    if (!on) {
        picGraph->unsetCursor();
        return;
    }
    picGraph->setCursor(Qt::CrossCursor);
    showScrollBars();
}

bool frmGraph::ZoomBy(double factor)
{
    if (!loaded_ || state_.recordCount < 2)
        return false;
    // Nothing lies beyond the full view, so zooming out is refused. Zooming in needs the bars
    // first, since the keys and the wheel act only on visible ones.
    if (mbZoomedOut) {
        if (factor <= 1)
            return false;
        showScrollBars();
    }
    graph::ScrollBarState v = vScroll();
    graph::ScrollBarState h = hScroll();
    // The single | is deliberate: with || the horizontal bar would not be zoomed once the vertical
    // one had changed.
    const bool changed = graph::ZoomScrollBarAbout(v, factor) | graph::ZoomScrollBarAbout(h, factor);
    if (!changed)
        return false;
    if (v.largeChange == graph::kScrollUnits && h.largeChange == graph::kScrollUnits) {
        ZoomAllOut();  // the whole range again: the full view
        return true;
    }
    // The bars' own changes only move the limits; one repaint follows.
    settingBars_ = true;
    setScroll(vsb, v);
    setScroll(hsb, h);
    settingBars_ = false;
    // The values are read back from the bars because a QScrollBar clamps what it is given. Changes
    // raised midway through setScroll may also have set limits from a new value with an old page
    // size, so the final state is applied here.
    graph::VScrollLimits(state_, vsb->value(), vsb->pageStep());
    graph::HScrollLimits(state_, hsb->value(), hsb->pageStep());
    Rescale();
    Paint(true, false);
    return true;
}

bool frmGraph::picGraph_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift is let through because many keyboards need it for the plus sign, and the keypad flag
    // for the keypad's own keys. With Ctrl or Alt held the key is left to others.
    if ((modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier)
        return false;
    if (key == Qt::Key_Plus || key == Qt::Key_Equal)
        return ZoomBy(2.0);
    if (key == Qt::Key_Minus)
        return ZoomBy(0.5);
    // The zoomed window moves as the scroll bars move it: an arrow a small step, a page key a
    // window's height, Home and End to the file's start and end.
    const auto move = [](QScrollBar* bar, int to) {
        // A hidden bar means the key is not taken. With a visible bar it counts as taken even when
        // the bar already stands at its end.
        if (!bar->isVisible())
            return false;
        bar->setValue(std::clamp(to, bar->minimum(), bar->maximum()));
        return true;
    };
    switch (key) {
    case Qt::Key_Left: return move(hsb, hsb->value() - hsb->singleStep());
    case Qt::Key_Right: return move(hsb, hsb->value() + hsb->singleStep());
    case Qt::Key_Up: return move(vsb, vsb->value() - vsb->singleStep());
    case Qt::Key_Down: return move(vsb, vsb->value() + vsb->singleStep());
    case Qt::Key_PageUp: return move(vsb, vsb->value() - vsb->pageStep());
    case Qt::Key_PageDown: return move(vsb, vsb->value() + vsb->pageStep());
    case Qt::Key_Home: return move(hsb, hsb->minimum());
    case Qt::Key_End: return move(hsb, hsb->maximum());
    default: return false;
    }
}

void frmGraph::showScrollBars()
{
    mbZoomedOut = false;
    ArrangeControls(true);
    vsb->show();
    hsb->show();
    lblHScroll->setText(graph::RecordLabel(state_.firstRecord, state_.recordCount));
    lblHScroll->setToolTip(Utils::FormatDateTime(state_.lower(0)));
    lblHScroll->show();
    picGraph->setToolTip(graph::ZoomTooltip(hsb->pageStep(), vsb->pageStep()));
}

// ---- Scroll bars -------------------------------------------------------------------------------------

graph::ScrollBarState frmGraph::hScroll() const
{
    // The values are matched by position, so their order must follow the fields of ScrollBarState:
    // max, largeChange, smallChange, value.
    return {hsb->maximum(), hsb->pageStep(), hsb->singleStep(), hsb->value()};
}

graph::ScrollBarState frmGraph::vScroll() const
{
    return {vsb->maximum(), vsb->pageStep(), vsb->singleStep(), vsb->value()};
}

void frmGraph::setScroll(QScrollBar* bar, const graph::ScrollBarState& s)
{
    // The maximum goes before the value, because a value above the old maximum would be cut off.
    // Each step may raise a change, so callers hold redrawing back with settingBars_ or a visible
    // shpZoom.
    bar->setMaximum(s.max);
    bar->setPageStep(s.largeChange);
    bar->setSingleStep(s.smallChange);
    bar->setValue(s.value);
}

bool frmGraph::picGraph_Wheel(QPoint angleDelta, bool shift)
{
    const auto canScroll = [](const QScrollBar* bar) { return bar->isVisible() && bar->maximum() > bar->minimum(); };
    const bool sideways = std::abs(angleDelta.x()) > std::abs(angleDelta.y());
    // A plain vertical wheel falls back to the horizontal bar when the vertical one has nowhere to
    // go.
    QScrollBar* bar = (sideways || shift || !canScroll(vsb)) ? hsb : vsb;
    if (!canScroll(bar))
        return false;
    // A notch (120) moves as many steps as the desktop scrolls lines; a finer wheel adds up.
    wheelRest_ += sideways ? angleDelta.x() : angleDelta.y();
    // Fractions carry over: a rest of 100 plus 50 makes 150, which gives one notch and leaves 30.
    // Division truncates towards zero, so -150 gives -1 and leaves -30.
    const int notches = wheelRest_ / 120;
    wheelRest_ %= 120;
    // A positive delta lowers the value: one notch at 3 lines and a single step of 10 moves the
    // bar by -30.
    if (notches != 0)
        bar->setValue(bar->value() - notches * QApplication::wheelScrollLines() * bar->singleStep());
    return true;
}

void frmGraph::hsb_Change()
{
    graph::HScrollLimits(state_, hsb->value(), hsb->pageStep());
    // The limits above follow the bar in any case. Rescaling and painting are skipped while
    // ZoomAllOut, ZoomBy or picGraph_MouseUp moves the bars, as these finish the work themselves.
    if (!shpZoom->isVisible() && !zoomingOut_ && !settingBars_) {
        Rescale();
        Paint(true, false);
    }
    lblStartTime->hide();
}

void frmGraph::hsb_Scroll()
{
    graph::HScrollLimits(state_, hsb->value(), hsb->pageStep());
    Rescale();
    // Painting comes before the label is placed, because its position uses the plot edge of this
    // very pass. The pass is fast when the range allows it, and the countdown in Paint brings the
    // full one later.
    Paint(true, true);
    lblStartTime->setText(Utils::FormatDateTime(state_.lower(0)));
    lblStartTime->adjustSize();
    const QPoint graphOrigin = picGraph->pos();
    // Centres the label under the plot's left edge: with the graph at 0, the edge at 80 and a
    // label 140 wide it starts at 10. With the edge at 60 it would start at -10 and is moved to 0,
    // except in test mode.
    int left = graphOrigin.x() + lastPass_.plotLeft - lblStartTime->width() / 2;
    if (left < 0 && !gMode.gbTestMode)
        left = 0;
    lblStartTime->move(left, graphOrigin.y() + picGraph->height() - lblStartTime->height());
    lblStartTime->show();
    lblStartTime->raise();
}

void frmGraph::vsb_Change()
{
    graph::VScrollLimits(state_, vsb->value(), vsb->pageStep());
    if (!shpZoom->isVisible() && !zoomingOut_ && !settingBars_) {
        Rescale();
        Paint(true, false);
    }
}

void frmGraph::vsb_Scroll()
{
    graph::VScrollLimits(state_, vsb->value(), vsb->pageStep());
    Rescale();
    Paint(true, true);
}

// ---- Zoom rectangle and reading line -------------------------------------------------------------

void frmGraph::picGraph_MouseDown(int x, int y)
{
    lnMarker->hide();
    if (buttons_.value(QStringLiteral("ZOOM"))->isChecked()) {
        // std::clamp requires its lower bound not to exceed the upper one. The std::max keeps that
        // true when the last pass left a plot without extent.
        x = std::clamp(x, lastPass_.plotLeft, std::max(lastPass_.plotLeft, lastPass_.plotRight));
        y = std::clamp(y, lastPass_.plotTop, std::max(lastPass_.plotTop, lastPass_.plotBottom));
        shpZoom->setGeometry(x, y, 0, 0);
        shpZoom->show();
        picGraph->setCursor(Qt::SizeAllCursor);
    }
    // In zoom mode these are the clamped values, so the fixed corner of the rectangle lies inside
    // the plot.
    mlZoomStartX = x;
    mlZoomStartY = y;
}

void frmGraph::picGraph_MouseMove(bool leftOnly, int x, int y)
{
    if (leftOnly) {
        lnMarker->hide();
        if (buttons_.value(QStringLiteral("ZOOM"))->isChecked() && shpZoom->isVisible()) {
            x = std::clamp(x, lastPass_.plotLeft, std::max(lastPass_.plotLeft, lastPass_.plotRight));
            y = std::clamp(y, lastPass_.plotTop, std::max(lastPass_.plotTop, lastPass_.plotBottom));
            // Taking the smaller coordinate and the absolute distance lets the drag go in any
            // direction: from 200 back to 150 gives a left edge of 150 and a width of 50.
            shpZoom->setGeometry(std::min(x, mlZoomStartX), std::min(y, mlZoomStartY), std::abs(x - mlZoomStartX),
                                 std::abs(y - mlZoomStartY));
        }
        return;
    }
    const bool inside = x >= 0 && x <= picGraph->width() && y >= 0 && y <= picGraph->height();
    // The reading line belongs to the strips left and right of the plot, at the plot's own height.
    // It is one pixel high and spans the whole picture, so a value can be followed across.
    const bool overAxes = y >= lastPass_.plotTop && y <= lastPass_.plotBottom &&
                          (x < lastPass_.plotLeft || x > lastPass_.plotRight);
    if (inside && overAxes && lastPass_.drawn) {
        lnMarker->setGeometry(0, y, picGraph->width(), 1);
        lnMarker->show();
    } else {
        lnMarker->hide();
    }
}

void frmGraph::picGraph_MouseUp()
{
    QAction* zoom = buttons_.value(QStringLiteral("ZOOM"));
    if (!zoom->isChecked() || !shpZoom->isVisible())
        return;
    zoom->setChecked(false);
    const QRect r = shpZoom->geometry();
    // The zoom is worked out on copies, so when either direction is refused neither bar has moved.
    graph::ScrollBarState v = vScroll();
    graph::ScrollBarState h = hScroll();
    // A plot of no width or height has nothing to zoom into.
    const bool zoomed = graph::ZoomScrollBar(v, r.top(), shpZoom->height(), lastPass_.plotTop, lastPass_.plotBottom) &&
                        graph::ZoomScrollBar(h, r.left(), shpZoom->width(), lastPass_.plotLeft, lastPass_.plotRight);
    if (zoomed) {
        // While the rectangle shows, the bars' own changes only move the limits.
        setScroll(vsb, v);
        setScroll(hsb, h);
        // A bar whose position did not change raised no change: the limits follow both bars here.
        graph::VScrollLimits(state_, vsb->value(), vsb->pageStep());
        graph::HScrollLimits(state_, hsb->value(), hsb->pageStep());
    }
    // Hidden only after both bars are set, since hsb_Change and vsb_Change hold back their repaint
    // while it is visible. The single repaint follows below.
    shpZoom->hide();
    if (zoomed) {
        Rescale();
        Paint(true, false);
    }
    picGraph->unsetCursor();
}
