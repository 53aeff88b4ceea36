#include "sensorwindow/frmMonitor.h"

#include "sensor/CSensor.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
frmMonitor* gWindow = nullptr;
constexpr int kRows = 2;
constexpr int kColumnTwips[3] = {1300, 1400, 850};
constexpr int kBorderTwips = 160;
constexpr int kHeightTwips = 930;
constexpr int kStartTwips = 1500;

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

    // Row r shows the instrument's r-th channel in use, as the reading's values come: its type
    // beside the value, and its unit after it (a pressure and temperature instrument reads
    // "Pressure" and "Temperature"; others show what they measure).
    const QFont font = look::SansFont(10);
    const int used = Sensor->ChannelsUsedCount();
    for (int r = 0; r < kRows; ++r) {
        const int channel = r < used ? Sensor->ChannelMap(r) : -1;
        const QString texts[2] = {channel >= 0 ? Sensor->ChannelTypeName(channel) : QString(),
                                  channel >= 0 ? Sensor->ChannelUnitsText(channel) : QString()};
        for (int k = 0; k < 2; ++k) {
            QTableWidgetItem* item = cell(w->grid, r, k == 0 ? 0 : 2);
            item->setText(texts[k]);
            item->setFont(font);
        }
    }
    // Each column its design width, or as wide as its names need (with the margins the style
    // draws a cell's text with and the grid line); the window as wide as its columns.
    const QFontMetricsF metrics(font);
    const int margins = 2 * (w->grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->grid) + 1) + 1;
    int width = look::Px(kBorderTwips);
    for (int c = 0; c < 3; ++c) {
        int column = look::Px(kColumnTwips[c]);
        for (int r = 0; r < kRows; ++r)
            if (const QTableWidgetItem* item = w->grid->item(r, c))
                column = std::max(column, static_cast<int>(std::ceil(metrics.horizontalAdvance(item->text()))) + margins);
        w->grid->setColumnWidth(c, column);
        width += column;
    }
    w->resize(width, look::Px(kHeightTwips));
    w->move(look::Px(kStartTwips), look::Px(kStartTwips));
    w->show();
    w->raise();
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
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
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
    const int channels = std::min<int>(mSensor->ChannelsUsedCount(), kRows);
    for (int r = 0; r < channels; ++r)
        cell(grid, r, 1)->setText(mSensor->ResultsFormatted(r, CSensor::Stage::Display));
}
