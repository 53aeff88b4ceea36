#include "link/frmStatistics.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/StatisticsView.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("ModbusStatistics");
constexpr qint64 kDesignWidth = 4770;   // twips
constexpr qint64 kDesignHeight = 1950;  // twips
constexpr qint64 kSmallestHeight = 2000;  // twips, the window's outer height
constexpr int kBarPixels = 200;         // the red bar's width when every request failed
constexpr int kStripHeight = 420;       // twips above the grid

frmStatistics* gInstance = nullptr;

}  // namespace

int frmStatistics::twipsX(double twips) const
{
    return Utils::TwipsToPixels(twips, Utils::DotsPerInchX(this));
}

int frmStatistics::twipsY(double twips) const
{
    return Utils::TwipsToPixels(twips, Utils::DotsPerInchY(this));
}

frmStatistics::frmStatistics()
    : QMainWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmStatistics"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Modbus Statistics"));
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSizeF(9.75);
    setFont(font);

    mnuClear = menuBar()->addAction(QStringLiteral("Clear!"));
    mnuClear->setObjectName(QStringLiteral("mnuClear"));
    connect(mnuClear, &QAction::triggered, this, &frmStatistics::Clear);
    Utils::CloseByWindowKeys(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The top strip, placed as designed (twips from its top left corner).
    auto* strip = new QWidget(central);
    strip->setFixedHeight(twipsY(kStripHeight));
    lblThroughput = new QLabel(QStringLiteral("Throughput:"), strip);
    lblThroughput->setObjectName(QStringLiteral("lblThroughput"));
    lblThroughput->setGeometry(twipsX(60), twipsY(60), twipsX(1155), twipsY(315));

    picThroughput = new QFrame(strip);
    picThroughput->setObjectName(QStringLiteral("picThroughput"));
    picThroughput->setFrameShape(QFrame::Box);
    picThroughput->setLineWidth(1);
    picThroughput->setAutoFillBackground(true);
    QPalette green = picThroughput->palette();
    green.setColor(QPalette::Window, Utils::ToQColor(Colors::RGB(0, 128, 0)));
    picThroughput->setPalette(green);
    picThroughput->setGeometry(twipsX(1320), twipsY(60), twipsX(3060), twipsY(315));

    shpErrors = new QFrame(strip);
    shpErrors->setObjectName(QStringLiteral("shpErrors"));
    shpErrors->setAutoFillBackground(true);
    QPalette red = shpErrors->palette();
    red.setColor(QPalette::Window, Utils::ToQColor(Colors::RGB(255, 0, 0)));
    shpErrors->setPalette(red);
    shpErrors->setGeometry(twipsX(1350), twipsY(90), 0, twipsY(255));
    shpErrors->hide();

    lblPercent = new QLabel(strip);
    lblPercent->setObjectName(QStringLiteral("lblPercent"));
    lblPercent->setAlignment(Qt::AlignCenter);
    lblPercent->setAttribute(Qt::WA_TranslucentBackground);
    QPalette white = lblPercent->palette();
    white.setColor(QPalette::WindowText, Utils::ToQColor(Colors::RGB(255, 255, 255)));
    lblPercent->setPalette(white);
    lblPercent->setGeometry(twipsX(2100), twipsY(90), twipsX(1455), twipsY(255));
    lblPercent->raise();
    // Where the font is wider than the design's, the bar moves right so the caption stays whole.
    const int shift = qMax(0, lblThroughput->sizeHint().width() - lblThroughput->width());
    for (QWidget* w : {static_cast<QWidget*>(picThroughput), static_cast<QWidget*>(shpErrors),
                       static_cast<QWidget*>(lblPercent)}) {
        w->move(w->x() + shift, w->y());
    }
    if (shift > 0)
        lblThroughput->resize(lblThroughput->sizeHint().width(), lblThroughput->height());

    grid = new QTableWidget(central);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    grid->setTabKeyNavigation(false);
    const auto columns = StatisticsView::ParseGridFormat(StatisticsView::kGridFormat);
    grid->setColumnCount(static_cast<int>(columns.size()));
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const auto& column = columns[static_cast<std::size_t>(c)];
        auto* header = new QTableWidgetItem(column.Title);
        header->setTextAlignment((column.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        grid->setHorizontalHeaderItem(c, header);
        grid->setColumnWidth(c, metrics.horizontalAdvance(column.Text) + 2 * metrics.averageCharWidth());
    }
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { refreshBar(); });

    layout->addWidget(strip);
    layout->addWidget(grid, 1);
    setCentralWidget(central);

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(2000);
    connect(tmrUpdate, &QTimer::timeout, this, [] { frmStatistics::Update(); });

    // Load: the position of the last run, by default at the bottom left of the screen, at the
    // design size or as wide as every column of the grid needs where its font is wider.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    const qint64 screenTwips = Utils::PixelsToTwips(screenHeight, Utils::DotsPerInchY(this));
    const qint64 width = std::max(kDesignWidth, Utils::PixelsToTwips(gridWidth(), Utils::DotsPerInchX(this)));
    const bool remembered = Utils::HasFormPosition(kSection);
    Utils::RestoreFormPosition(this, kSection, 0, screenTwips - kDesignHeight, width, kDesignHeight);
    // Not over the main window's progress bar, dial-out banner and status bar.
    if (!remembered)
        Utils::KeepClearOfMainBand(this);
    gInstance = this;
    tmrUpdate->start();
}

int frmStatistics::gridWidth() const
{
    // The columns side by side, the vertical scroll bar beside them (the design height shows
    // fewer rows than a scan finds) and the grid's frame around both.
    const int frame = 2 * grid->frameWidth();
    const int bar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    int columns = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns += grid->columnWidth(c);
    const int strip = picThroughput->geometry().right() + twipsX(60);
    return std::max(columns + bar + frame, strip);
}

void frmStatistics::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

frmStatistics::~frmStatistics()
{
    if (gInstance == this)
        gInstance = nullptr;
}

void frmStatistics::closeEvent(QCloseEvent* event)
{
    // Unload: the counters stay with the link; the next Display shows them again.
    tmrUpdate->stop();
    Utils::SaveFormPosition(this, kSection);
    if (gInstance == this)
        gInstance = nullptr;
    event->accept();
}

void frmStatistics::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized())
        return;
    const int extra = frameGeometry().height() - height();
    const double dpi = Utils::DotsPerInchY(this);
    if (Utils::PixelsToTwips(frameGeometry().height(), dpi) < kSmallestHeight) {
        // Snaps back; the layout follows with the next resize.
        resize(width(), static_cast<int>(std::ceil(kSmallestHeight * dpi / 1440.0)) - extra);
    }
}

void frmStatistics::Display()
{
    if (!gInstance)
        new frmStatistics;
    Scanned();
    Utils::ShowInFront(gInstance);
}

void frmStatistics::Scanned()
{
    if (gInstance)
        gInstance->rebuildRows();
}

void frmStatistics::Update()
{
    if (gInstance)
        gInstance->refreshCounters();
}

bool frmStatistics::Loaded()
{
    return gInstance != nullptr;
}

frmStatistics* frmStatistics::Instance()
{
    return gInstance;
}

void frmStatistics::Clear()
{
    StatisticsView::ClearCounters();
    Scanned();
}

void frmStatistics::rebuildRows()
{
    const std::vector<int> addresses = StatisticsView::RowAddresses();
    const auto columns = StatisticsView::ParseGridFormat(StatisticsView::kGridFormat);
    const QBrush fixed = palette().brush(QPalette::Button);
    grid->blockSignals(true);
    grid->clearContents();
    grid->setRowCount(static_cast<int>(addresses.size()));
    for (int row = 0; row < static_cast<int>(addresses.size()); ++row) {
        const int address = addresses[static_cast<std::size_t>(row)];
        // The first column is fixed: it names the row's address and carries it as row data.
        auto* addressItem = new QTableWidgetItem(QString::number(address));
        addressItem->setData(Qt::UserRole, address);
        addressItem->setFlags(Qt::ItemIsEnabled);
        addressItem->setBackground(fixed);
        addressItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(row, 0, addressItem);
        for (int c = 1; c < grid->columnCount(); ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment((columns[static_cast<std::size_t>(c)].RightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
            grid->setItem(row, c, item);
        }
    }
    // As a rebuilt grid does, the selection starts on the first data row.
    grid->setCurrentCell(0, 1);
    grid->blockSignals(false);
    refreshCounters();
}

void frmStatistics::refreshCounters()
{
    grid->setUpdatesEnabled(false);
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* addressItem = grid->item(row, 0);
        if (!addressItem)
            continue;
        const int address = addressItem->data(Qt::UserRole).toInt();
        if (address < 0 || address > 255)
            continue;
        const auto texts = StatisticsView::CounterTexts(gAddress.gtModbusStats[static_cast<std::size_t>(address)]);
        for (int c = 1; c < grid->columnCount() && c <= static_cast<int>(texts.size()); ++c)
            if (QTableWidgetItem* item = grid->item(row, c))
                item->setText(texts[static_cast<std::size_t>(c - 1)]);
    }
    grid->setUpdatesEnabled(true);
    refreshBar();
}

void frmStatistics::refreshBar()
{
    const int row = grid->currentRow();
    const QTableWidgetItem* addressItem = row >= 0 ? grid->item(row, 0) : nullptr;
    const int address = addressItem ? addressItem->data(Qt::UserRole).toInt() : 0;
    if (address < 0 || address > 255)
        return;
    const double scale = Utils::DotsPerInchX(this) / 96.0;
    const auto t = StatisticsView::ThroughputOf(gAddress.gtModbusStats[static_cast<std::size_t>(address)],
                                                static_cast<int>(std::lround(kBarPixels * scale)));
    lblPercent->setText(t.Label);
    if (t.ErrorWidth)
        shpErrors->resize(*t.ErrorWidth, shpErrors->height());
    shpErrors->setVisible(t.ShowErrors);
}
