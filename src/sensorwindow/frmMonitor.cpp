#include "sensorwindow/frmMonitor.h"

#include "link/ui/UtilsWidgets.h"
#include "sensor/CSensor.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
frmMonitor* gWindow = nullptr;
constexpr int kRows = 2;
constexpr int kColumnTwips[3] = {1300, 1400, 850};
constexpr int kBorderTwips = 160;
constexpr int kHeightTwips = 930;
constexpr int kStartTwips = 1500;
constexpr int kTreeGapTwips = 120;  // between the Sensor window's tree and the window beside it
// Room beside a cell's text: the grid's margins on both sides and its grid line.
constexpr int kCellPaddingTwips = 180;
constexpr char kNoChannels[] = "No channels to monitor: this instrument takes no readings.";

// The window's frame: as it stands once shown; before that the larger of the style's title bar
// and borders and its owner's frame (the window manager draws the main window's as it will draw
// this one's).
QMargins expectedFrame(const QWidget* w)
{
    const QMargins own = Utils::FrameMargins(w);
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (w->isVisible() || !owner || !owner->isVisible())
        return own;
    const QMargins o = Utils::FrameMargins(owner);
    return {std::max(own.left(), o.left()), std::max(own.top(), o.top()), std::max(own.right(), o.right()),
            std::max(own.bottom(), o.bottom())};
}

// Row r shows the instrument's r-th channel in use: its type beside the value, and its unit
// after it (a pressure and temperature instrument reads "Pressure" and "Temperature"; others
// show what they measure).
struct RowTexts {
    QString type, units;
};

RowTexts rowTexts(const CSensor& sensor, int r)
{
    const int channel = r < sensor.ChannelsUsedCount() ? sensor.ChannelMap(r) : -1;
    if (channel < 0)
        return {};
    return {sensor.ChannelTypeName(channel), sensor.ChannelUnitsText(channel)};
}

QTableWidgetItem* cell(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}
}  // namespace

void frmMonitor::Display(CSensor* Sensor)
{
    if (!Sensor)
        return;
    if (!gWindow)
        gWindow = new frmMonitor;
    frmMonitor* w = gWindow;
    w->follow(Sensor);

    w->showChannels();
    // At its start place within the main window's work area (over the screen when there is
    // none shown), below the main window's menus and toolbar. Where the Sensor window stands
    // there, the first place that covers none of it: just right of it, or just below it; where
    // neither fits within the work area, just right of its tree, so that no instrument's name
    // is hidden.
    QPoint start(look::Px(kStartTwips), look::Px(kStartTwips));
    const QRect work = Utils::OwnerWorkArea(w);
    const frmSensor* sensorWindow = frmSensor::Instance();
    const QRect sensor = sensorWindow ? sensorWindow->WindowOnScreen() : QRect();
    const QRect tree = sensorWindow ? sensorWindow->TreeOnScreen() : QRect();
    if (!work.isEmpty() && !sensor.isEmpty()) {
        const QSize outer = w->size().grownBy(expectedFrame(w));
        const int gap = look::Px(kTreeGapTwips);
        const auto at = [&](const QPoint& offset) { return QRect(work.topLeft() + offset, outer); };
        const QPoint beside(sensor.right() + 1 + gap - work.left(), start.y());
        const QPoint below(start.x(), sensor.bottom() + 1 + gap - work.top());
        const QPoint besideTree(tree.right() + 1 + gap - work.left(), start.y());
        if (at(start).intersects(sensor)) {
            if (work.contains(at(beside)))
                start = beside;
            else if (work.contains(at(below)))
                start = below;
            else if (!tree.isEmpty() && at(start).intersects(tree))
                start = besideTree;
        }
    }
    if (!Utils::PlaceInOwnerArea(w, start))
        w->move(start);
    // The frame's place is now the window's position. A platform that does not know the frame
    // yet (a window not shown before) puts the inner area there instead, and the title bar the
    // window manager then adds above it covers what lies above: below the Sensor window, that
    // window's last lines. So the inner area goes inside the frame the window will have.
    const QMargins frame = expectedFrame(w);
    w->setGeometry(QRect(w->pos() + QPoint(frame.left(), frame.top()), w->size()));
    Utils::ShowInFront(w);
}

// The labels and units of the instrument mSensor stands for, and the window's size for them.
void frmMonitor::showChannels()
{
    // Row r shows the instrument's r-th channel in use, as the reading's values come: its type
    // beside the value, and its unit after it (a pressure and temperature instrument reads
    // "Pressure" and "Temperature"; others show what they measure). An instrument without a
    // channel in use (a radio host) takes no readings: the window says so in place of the grid.
    const QFont font = look::SansFont(10);
    const int used = mSensor->ChannelsUsedCount();
    grid->setVisible(used > 0);
    lblNoChannels->setVisible(used == 0);
    for (int r = 0; r < kRows; ++r) {
        const RowTexts texts = rowTexts(*mSensor, r);
        cell(grid, r, 0)->setText(texts.type);
        cell(grid, r, 2)->setText(texts.units);
        for (int c = 0; c < 3; ++c)
            cell(grid, r, c)->setFont(font);
    }
    if (used == 0)
        for (int r = 0; r < kRows; ++r)
            cell(grid, r, 1)->setText(QString());

    // Each column as designed, or as wide as its texts need (a type name or unit in the
    // window's font may be wider than the design allows).
    const QFontMetrics metrics(font);
    // At least the margins the style draws a cell's text with, and the grid line.
    const int styleMargins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    const int padding = std::max(look::Px(kCellPaddingTwips), styleMargins);
    int width = 0;
    for (int c = 0; c < 3; ++c) {
        int column = look::Px(kColumnTwips[c]);
        for (int r = 0; r < kRows; ++r)
            column = std::max(column, metrics.horizontalAdvance(cell(grid, r, c)->text()) + padding);
        grid->setColumnWidth(c, column);
        width += column;
    }
    int height = look::Px(kHeightTwips);
    if (used == 0) {
        // The message on one line, with the room a cell's text has.
        const QFontMetrics message(lblNoChannels->font());
        width = message.horizontalAdvance(lblNoChannels->text()) + padding;
        height = std::max(message.height() + padding, look::Px(kHeightTwips) / 2);
    }
    resize(width + look::Px(kBorderTwips), height);
}

bool frmMonitor::channelsShown() const
{
    const int used = mSensor->ChannelsUsedCount();
    if (grid->isVisibleTo(this) != (used > 0))
        return false;
    for (int r = 0; r < kRows; ++r) {
        const RowTexts texts = rowTexts(*mSensor, r);
        const QTableWidgetItem* type = grid->item(r, 0);
        const QTableWidgetItem* units = grid->item(r, 2);
        if (!type || !units || type->text() != texts.type || units->text() != texts.units)
            return false;
    }
    return true;
}

frmMonitor* frmMonitor::Instance() { return gWindow; }

void frmMonitor::Unload()
{
    if (gWindow)
        gWindow->close();
}

frmMonitor::frmMonitor()
    : QWidget(services::mainWindow().Widget(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                    Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("Monitor"));
    setAttribute(Qt::WA_DeleteOnClose);
    grid = new QTableWidget(kRows, 3, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    grid->setTabKeyNavigation(false);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblNoChannels = new QLabel(QLatin1String(kNoChannels), this);
    lblNoChannels->setObjectName(QStringLiteral("lblNoChannels"));
    lblNoChannels->setFont(look::SansFont(10));
    lblNoChannels->setAlignment(Qt::AlignCenter);
    lblNoChannels->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    layout->addWidget(lblNoChannels);
}

frmMonitor::~frmMonitor()
{
    if (gWindow == this)
        gWindow = nullptr;
}

void frmMonitor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

CSensor* frmMonitor::sensor() const { return mSensor.data(); }

void frmMonitor::follow(CSensor* sensor)
{
    if (mSensor == sensor)
        return;
    if (mSensor)
        disconnect(mSensor, nullptr, this, nullptr);
    mSensor = sensor;
    connect(sensor, &CSensor::RealTimeReading, this, &frmMonitor::mSensor_RealTimeReading);
}

void frmMonitor::mSensor_RealTimeReading(StatusCode ResultCode)
{
    if (ResultCode != stsOK || !mSensor)
        return;
    // The Sensor window fills the one object it gives with whichever instrument is selected:
    // the labels and units follow the instrument the values come from.
    if (!channelsShown()) {
        showChannels();
        for (int r = 0; r < kRows; ++r)
            cell(grid, r, 1)->setText(QString());
    }
    const int channels = std::min<int>(mSensor->ChannelsUsedCount(), kRows);
    for (int r = 0; r < channels; ++r)
        cell(grid, r, 1)->setText(mSensor->ResultsFormatted(r, CSensor::Stage::Display));
}
