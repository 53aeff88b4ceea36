// The Debug Channel Math window: creation, the build of its grid from the core's MathGrid, the
// per-channel boxes and their layout, keys, activation, live readings and forced values, and
// the menu commands (print, font size, copy, wide/narrow, sample).

#include "diagnostics/frmDebugMath.h"

#include "diagnostics/frmDebugMathPopup.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/TypedNumber.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "platform/widgets/PrintDialog.h"
#include "platform/widgets/PrintOutput.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

frmDebugMath* gWindow = nullptr;

const QString kSection = QStringLiteral("DebugParams");
const int kFontSizes[] = {8, 9, 10, 11, 12, 14};

// Design measures in twips, below the menu bar.
constexpr int kFieldTop = 120;
constexpr int kForceTop = 540;
constexpr int kBoxHeight = 285;
constexpr int kButtonWidth = 255;
constexpr int kGridTop = 900;
constexpr int kValueWidth = 1400;
constexpr int kSeparatorHeight = 30;

// The height of a forcing or field box: the design height, or a line of its font with room.
int boxHeight(const QWidget* box) { return std::max(look::Px(kBoxHeight), box->fontMetrics().height() + 6); }

// The room above the grid, in pixels below the menu bar: the design room, or more where a
// larger font makes the forcing boxes taller.
int headerHeight(const QWidget* forceBox)
{
    return std::max(look::Px(kGridTop), look::Px(kForceTop) + boxHeight(forceBox) + look::Px(60));
}

// The separators' colour: red 1, green 0, blue 0.
const QColor kSeparatorColour(1, 0, 0);
const QColor kWarningColour(255, 255, 0);

QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }

// What the window shows for an instrument without a channel in use (a radio host or box).
constexpr char kNoChannels[] = "No channels to show: this instrument takes no readings.";
// The message's margin in twips.
constexpr int kMessageMargin = 120;

// The width a cell of Grid needs for Text (each of its lines, as laid out to the fraction of a
// pixel) in Font: the text, the margins the style draws a cell's text with and the grid line.
int cellWidth(const QTableWidget* grid, const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(QString(line).remove(QLatin1Char('\r'))));
    return static_cast<int>(std::ceil(widest)) + 2 * margin + 1;
}

}  // namespace

// ---- Opening and closing --------------------------------------------------------------------------

frmDebugMath* frmDebugMath::Instance() { return gWindow; }
bool frmDebugMath::Loaded() { return gWindow != nullptr; }
CSensor* frmDebugMath::CurrentSensor() { return gWindow ? gWindow->mSensor.data() : nullptr; }
int frmDebugMath::FieldOffset() { return gWindow ? gWindow->model_.fieldOffset : 0; }
int frmDebugMath::Channel() { return gWindow ? gWindow->channel_ : 0; }

frmDebugMath::frmDebugMath() : QWidget(services::mainWindow().Widget(), Qt::Tool)
{
    setObjectName(QStringLiteral("frmDebugMath"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Debug Channel Math"));
    setFont(look::SansFont(8.25));

    menuBar_ = new QMenuBar(this);
    mnuPrint_ = menuBar_->addAction(QStringLiteral("Print!"));
    mnuPrint_->setObjectName(QStringLiteral("mnuPrint"));
    connect(mnuPrint_, &QAction::triggered, this, [this] { mnuPrint_Click(); });
    mnuFont_ = menuBar_->addMenu(QStringLiteral("FontSize"));
    mnuFont_->setObjectName(QStringLiteral("mnuFont"));
    for (int i = 0; i < 6; ++i) {
        QAction* a = mnuFont_->addAction(QString::number(kFontSizes[i]));
        a->setObjectName(QStringLiteral("mnuFontSize"));
        a->setProperty("index", i);
        a->setCheckable(true);
        a->setChecked(i == 0);
        connect(a, &QAction::triggered, this, [this, i] { mnuFontSize_Click(i); });
        mnuFontSize_.push_back(a);
    }
    mnuCopy_ = menuBar_->addAction(QStringLiteral("Copy!"));
    mnuCopy_->setObjectName(QStringLiteral("mnuCopy"));
    connect(mnuCopy_, &QAction::triggered, this, [this] { mnuCopy_Click(); });
    mnuWide_ = menuBar_->addAction(mbWide ? QStringLiteral("Narrow!") : QStringLiteral("Wide!"));
    mnuWide_->setObjectName(QStringLiteral("mnuWide"));
    connect(mnuWide_, &QAction::triggered, this, [this] { mnuWide_Click(); });
    mnuSample_ = menuBar_->addAction(QStringLiteral("Sample!"));
    mnuSample_->setObjectName(QStringLiteral("mnuSample"));
    connect(mnuSample_, &QAction::triggered, this, [this] { mnuSample_Click(); });

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFrameShape(QFrame::NoFrame);
    label1_ = new QLabel(QStringLiteral("Field:"), frame1_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label1_->setFont(look::SansFont(9.75));
    lblSensor_ = new QLabel(this);
    lblSensor_->setObjectName(QStringLiteral("lblSensor"));
    lblSensor_->setTextFormat(Qt::PlainText);  // the instrument's description as it stands
    lblSensor_->hide();
    lblNoChannels_ = new QLabel(QLatin1String(kNoChannels), this);
    lblNoChannels_->setObjectName(QStringLiteral("lblNoChannels"));
    lblNoChannels_->setWordWrap(true);
    lblNoChannels_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNoChannels_->hide();

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setMinimumSectionSize(0);
    grid_->setWordWrap(true);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    grid_->setTabKeyNavigation(false);
    grid_->setMouseTracking(true);
    grid_->viewport()->setMouseTracking(true);
    grid_->viewport()->installEventFilter(this);
    connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Form_Resize(); });

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(250);
    connect(timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    installEventFilter(this);
    grid_->installEventFilter(this);
    MakeControls(1);
    widgets::FitTitle(this);  // the frame shows the whole title, the instrument's name with it
}

frmDebugMath::~frmDebugMath()
{
    if (gWindow == this)
        gWindow = nullptr;
}

void frmDebugMath::Form_Load()
{
    placedInWorkArea_ = Utils::RestoreFormPosition(this, kSection, 0, 0, 11445, 3225);
}

void frmDebugMath::closeEvent(QCloseEvent* event)
{
    ConnectSensor(nullptr);
    Utils::SaveFormPosition(this, kSection);
    if (gWindow == this)
        gWindow = nullptr;
    frmDebugMathPopup::Close();
    QWidget::closeEvent(event);
}

void frmDebugMath::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            timer1_->start();
        else
            timer1_->stop();
    }
    QWidget::changeEvent(event);
}

void frmDebugMath::ConnectSensor(CSensor* sensor)
{
    if (mSensor == sensor)
        return;
    if (mSensor)
        disconnect(mSensor, nullptr, this, nullptr);
    mSensor = sensor;
    if (sensor) {
        connect(sensor, &CSensor::RealTimeReadingsAquired, this,
                [this](StatusCode& code, RegisterWords& data) { mSensor_RealTimeReadingsAquired(code, data); },
                Qt::DirectConnection);
        connect(sensor, &CSensor::RealTimeReading, this, [this](StatusCode code) { mSensor_RealTimeReading(code); },
                Qt::DirectConnection);
    }
}

void frmDebugMath::Display(CSensor* Sensor)
{
    if (!gWindow) {
        // Without an instrument there is nothing to open.
        if (!Sensor)
            return;
        const CSensor::DialogStart start = Sensor->StandardDialogState();
        if (start.refuse) {
            platform::desktop().beep();
            return;
        }
        gWindow = new frmDebugMath;
        gWindow->Form_Load();
        gWindow->lblSensor_->setText(start.title);
        gWindow->ConnectSensor(Sensor);
    } else if (Sensor) {
        gWindow->ConnectSensor(Sensor);
    } else if (!gWindow->mSensor) {
        return;
    } else {
        // The rebuild the display units' command asks for: what the instrument holds of its units
        // was taken from the tables at its last read, so it takes the units chosen now first.
        gWindow->mSensor->ApplyDisplayUnits();
    }
    gWindow->Build();
}

void frmDebugMath::BringToFront()
{
    if (gWindow && gWindow->isVisible())
        Utils::ShowInFront(gWindow);
}

// ---- The build ------------------------------------------------------------------------------------

QLineEdit* frmDebugMath::ForceBox(int position) const
{
    return position >= 0 && position < int(txtForce_.size()) ? txtForce_[std::size_t(position)] : nullptr;
}
QLineEdit* frmDebugMath::StageBox(int position) const
{
    return position >= 0 && position < int(txtField_.size()) ? txtField_[std::size_t(position)] : nullptr;
}
QToolButton* frmDebugMath::StageButton(int position) const
{
    return position >= 0 && position < int(chkFieldDrop_.size()) ? chkFieldDrop_[std::size_t(position)] : nullptr;
}

int frmDebugMath::StageOf(int position) const
{
    if (!gMode.gbTestMode)
        return diagnostics::Stage::Counts;
    const QToolButton* button = StageButton(position);
    if (!button)
        return diagnostics::Stage::Counts;
    return std::clamp(button->property(Utils::kTagProperty).toString().toInt() - 1, 0, 5);
}

void frmDebugMath::MakeControls(int count)
{
    count = std::max(count, 1);
    // Element 0 always stays; the others follow the used channels.
    while (int(txtForce_.size()) > count) {
        delete txtForce_.back();
        txtForce_.pop_back();
        delete txtField_.back();
        txtField_.pop_back();
        delete chkFieldDrop_.back();
        chkFieldDrop_.pop_back();
    }
    while (int(txtForce_.size()) < count) {
        const int i = int(txtForce_.size());
        auto* force = new QLineEdit(this);
        force->setObjectName(QStringLiteral("txtForce"));
        force->setAlignment(Qt::AlignRight);
        look::SetIndex(force, i);
        force->installEventFilter(this);
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("txtField"));
        field->setAlignment(Qt::AlignRight);
        field->setReadOnly(true);
        look::SetIndex(field, i);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this, i] { SetForceWarning(i); });
        auto* drop = new QToolButton(this);
        drop->setObjectName(QStringLiteral("chkFieldDrop"));
        drop->setCheckable(true);
        drop->setArrowType(Qt::DownArrow);
        drop->setProperty(Utils::kTagProperty, QStringLiteral("1"));
        look::SetIndex(drop, i);
        drop->installEventFilter(this);
        drop->setVisible(false);
        connect(drop, &QToolButton::clicked, this, [this, i] { chkFieldDrop_Click(i); });
        txtForce_.push_back(force);
        txtField_.push_back(field);
        chkFieldDrop_.push_back(drop);
    }
    // The force boxes first in the tab order, then the stage boxes.
    QWidget* previous = nullptr;
    for (QWidget* w : txtForce_) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    for (QWidget* w : txtField_) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void frmDebugMath::Build()
{
    CSensor& s = *mSensor;
    const QString title = QStringLiteral("Debug Channel Math - ") + s.SensorTypeText() + QLatin1Char(':') + s.Description();
    setWindowTitle(widgets::LiteralTitle(title));
    const int used = std::max(0, int(s.ChannelsUsedCount()));
    MakeControls(used);
    for (int i = int(txtField_.size()) - 1; i >= 0; --i) {
        // A rebuild starts every channel again at counts, its stage button's choice included.
        chkFieldDrop_[std::size_t(i)]->setProperty(Utils::kTagProperty, QStringLiteral("1"));
        txtField_[std::size_t(i)]->setText(QStringLiteral("Counts"));
        txtField_[std::size_t(i)]->setVisible(used > 0);
        txtForce_[std::size_t(i)]->setVisible(used > 0);
        chkFieldDrop_[std::size_t(i)]->setVisible(used > 0 && gMode.gbTestMode);
    }
    // A window that showed only the no-channels message is sized afresh for a grid.
    const bool sizeAfresh = !shownOnce_ || (used > 0 && !HasChannels());
    model_ = diagnostics::BuildMathGrid(s, mbWide);
    // An instrument without a channel in use has no channel math: the window says so in place of
    // the boxes and the grid, and takes no readings.
    frame1_->setVisible(HasChannels());
    grid_->setVisible(HasChannels());
    lblNoChannels_->setVisible(!HasChannels());
    mnuSample_->setVisible(Samples());
    for (QAction* command : {mnuPrint_, mnuCopy_, mnuWide_})
        command->setEnabled(HasChannels());
    if (!HasChannels())
        frmDebugMathPopup::Close();
    ShowModel();

    if (sizeAfresh) {
        const bool first = !shownOnce_;
        shownOnce_ = true;
        resize(fittingSize());
        // Opened at the top left of the main window's work area, it stays there at its new size
        // where it can.
        if (!first || !placedInWorkArea_ || !Utils::PlaceInOwnerArea(this, QPoint()))
            keepInRoom();
    }
    Form_Resize();
    show();
    raise();
    QCoreApplication::processEvents();
    if (mSensor && Samples())
        Modbus::RequestReadings();
}

void frmDebugMath::ShowModel()
{
    const diagnostics::MathGrid& g = model_;
    grid_->setUpdatesEnabled(false);
    grid_->clearSpans();
    grid_->setRowCount(g.rows);
    grid_->setColumnCount(g.columns);
    const QFontMetrics windowMetrics(font());
    const QFontMetrics gridMetrics(grid_->font());
    const int labelWidth = gridMetrics.horizontalAdvance(Blanks(26));
    const int rowHeight = gridMetrics.height() + 6;
    const QBrush fixed = palette().button();
    const QBrush greyText = palette().brush(QPalette::Disabled, QPalette::Text);
    const QBrush text = palette().text();
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            auto* item = new QTableWidgetItem(g.text(r, c));
            const bool label = g.isLabelColumn(c);
            if (label || r == 0) {
                if (c == 0 || r > 0 || !g.wide)
                    item->setBackground(fixed);
            }
            item->setTextAlignment((label ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
            if (!label && g.grey[std::size_t(r)][std::size_t(c)])
                item->setForeground(greyText);
            else
                item->setForeground(text);
            grid_->setItem(r, c, item);
        }
        grid_->setRowHidden(r, false);
        grid_->setRowHeight(r, rowHeight);
    }
    for (const int r : g.separators) {
        if (r < 0 || r >= g.rows)
            continue;
        grid_->setRowHeight(r, std::max(1, look::Px(kSeparatorHeight)));
        for (int c = 0; c < g.columns; ++c)
            grid_->item(r, c)->setBackground(kSeparatorColour);
    }
    // A data file has no stage values: its stage rows (and the two-line offset row) are hidden.
    for (int r = diagnostics::MathRow::FirstStage; r <= diagnostics::MathRow::LastStage; ++r)
        grid_->setRowHidden(r, !g.live);
    if (g.twoLineRow >= 0) {
        grid_->setRowHeight(g.twoLineRow, 2 * rowHeight);
        grid_->setRowHidden(g.twoLineRow, !g.live);
    }
    // Every column as wide as its longest text needs: a value column at least the design width
    // or its header with two blanks, the label columns as wide as 26 blanks or their longest
    // label; every wide layout's label column as wide as the first.
    const auto widest = [&](int column) {
        int width = 0;
        for (int r = 0; r < g.rows; ++r)
            if (!grid_->isRowHidden(r))
                width = std::max(width, cellWidth(grid_, grid_->font(), g.text(r, column)));
        return width;
    };
    int labels = labelWidth;
    for (int c = 0; c < g.columns; ++c)
        if (g.isLabelColumn(c))
            labels = std::max(labels, widest(c));
    naturalWidths_.assign(std::size_t(std::max(g.columns, 0)), labels);
    for (int p = 0; p < g.used; ++p) {
        const int v = diagnostics::ValueColumn(g.wide, p);
        if (v < 0 || v >= g.columns)
            continue;
        naturalWidths_[std::size_t(v)] = std::max({look::Px(kValueWidth),
                                                   windowMetrics.horizontalAdvance(g.text(0, v) + Blanks(2)), widest(v)});
    }
    for (int c = 0; c < g.columns; ++c)
        grid_->setColumnWidth(c, naturalWidths_[std::size_t(c)]);
    grid_->setUpdatesEnabled(true);
    grid_->viewport()->update();
}

QSize frmDebugMath::fittingSize() const
{
    // Every column and every row with a little room, and the title in the frame; within the
    // room the screen leaves below the main window's menus, title bar and borders included (the
    // grid scrolls). Without channels: the message on one line where the room allows.
    const int menu = menuBar_->sizeHint().height();
    const QSize room = Utils::WindowRoom(this).size().shrunkBy(Utils::FrameMargins(this));
    int w = 0;
    int h = 0;
    if (HasChannels()) {
        int columns = 0;
        for (const int width : naturalWidths_)
            columns += width;
        w = std::max(columns + look::Px(400), widgets::TitleWidth(this));
        int rowsHeight = 0;
        for (int r = 0; r < grid_->rowCount(); ++r)
            rowsHeight += grid_->isRowHidden(r) ? 0 : grid_->rowHeight(r);
        h = menu + headerHeight(txtForce_[0]) + rowsHeight + look::Px(100);
    } else {
        const int margin = look::Px(kMessageMargin);
        w = std::max(lblNoChannels_->fontMetrics().horizontalAdvance(lblNoChannels_->text()) + 2 * margin + 1,
                     widgets::TitleWidth(this));
        w = std::min(w, room.width());
        h = menu + lblNoChannels_->heightForWidth(w - 2 * margin) + 2 * margin;
    }
    if (!room.isEmpty()) {
        w = std::min(w, room.width());
        h = std::min(h, room.height());
    }
    return {std::max(w, 100), std::max(h, 100)};
}

void frmDebugMath::growToFit(int wantedWidth)
{
    // Wider columns (the wide layout, a larger font) widen the window as far as the screen
    // allows; a window the user made larger keeps its size, unless a width is asked for.
    const QSize fit = fittingSize();
    int w = std::max(fit.width(), width());
    if (wantedWidth > 0) {
        const int roomWidth = Utils::WindowRoom(this).width() - Utils::FrameMargins(this).left() -
                              Utils::FrameMargins(this).right();
        w = std::max(fit.width(), std::min(wantedWidth, roomWidth));
    }
    const int h = std::max(fit.height(), height());
    if (w != width() || h != height())
        resize(w, h);
    keepInRoom();
}

void frmDebugMath::keepInRoom()
{
    // Wholly on the screen, moved left and up only as far as needed; a window below the main
    // window's menus stays below them.
    const QScreen* screen = this->screen();
    if (!screen || !isWindow())
        return;
    const QRect frame(pos(), size().grownBy(Utils::FrameMargins(this)));
    QRect area = Utils::WindowRoom(this);
    if (frame.top() < area.top())
        area = screen->availableGeometry();
    QPoint at = pos();
    if (frame.right() > area.right())
        at.rx() -= std::min(frame.right() - area.right(), std::max(0, frame.left() - area.left()));
    if (frame.bottom() > area.bottom())
        at.ry() -= std::min(frame.bottom() - area.bottom(), std::max(0, frame.top() - area.top()));
    if (at != pos())
        move(at);
}

int frmDebugMath::labelColumnsWidth() const
{
    int width = 0;
    for (int c = 0; c < int(naturalWidths_.size()); ++c)
        if (model_.isLabelColumn(c))
            width += naturalWidths_[std::size_t(c)];
    return width;
}

// ---- Layout, keys, timer ----------------------------------------------------------------------------

void frmDebugMath::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmDebugMath::Form_Resize()
{
    const int menu = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), menu);
    const int margin = look::Px(kMessageMargin);
    lblNoChannels_->setGeometry(margin, menu + margin, std::max(0, width() - 2 * margin),
                                std::max(0, height() - menu - 2 * margin));
    // The boxes and the label grow with a larger font; the grid moves down below the boxes.
    const int boxHeight = ::boxHeight(txtForce_[0]);
    const int labelHeight = std::max(look::Px(kBoxHeight), label1_->fontMetrics().height());
    const int header = headerHeight(txtForce_[0]);
    const int top = menu + header;
    grid_->setGeometry(0, top, width(), std::max(0, height() - top));
    stretchColumns();
    const int col0 = grid_->columnWidth(0);
    frame1_->setGeometry(0, menu, col0, header);
    label1_->setGeometry(0, look::Px(kFieldTop), std::max(0, col0 - look::Px(30)), labelHeight);
    for (int i = 0; i < int(txtForce_.size()); ++i) {
        const int v = diagnostics::ValueColumn(model_.wide, i);
        const int left = grid_->x() + grid_->columnViewportPosition(v) + look::Px(150);
        const int button = look::Px(kButtonWidth);
        // Wide enough for the stage name in the field box (beside its button in test mode).
        QLineEdit* field = txtField_[std::size_t(i)];
        const int fieldNeeds = field->fontMetrics().horizontalAdvance(field->text()) + 12 + (gMode.gbTestMode ? button : 0);
        const int width = std::max({look::Px(300), grid_->columnWidth(v) - look::Px(300), fieldNeeds});
        txtForce_[std::size_t(i)]->setGeometry(left, menu + look::Px(kForceTop), width, boxHeight);
        if (gMode.gbTestMode) {
            chkFieldDrop_[std::size_t(i)]->setGeometry(left + width - button, menu + look::Px(kFieldTop), button,
                                                       boxHeight);
            txtField_[std::size_t(i)]->setGeometry(left, menu + look::Px(kFieldTop), std::max(0, width - button),
                                                   boxHeight);
        } else {
            txtField_[std::size_t(i)]->setGeometry(left, menu + look::Px(kFieldTop), width, boxHeight);
        }
    }
    frmDebugMathPopup::MoveTo(mapToGlobal(QPoint(look::Px(90), menu + look::Px(kForceTop))));
}

void frmDebugMath::stretchColumns()
{
    // A window wider than the columns need gives the room over to the value columns, shared
    // evenly; narrower, the columns keep what their texts need and the grid scrolls.
    if (stretching_ || int(naturalWidths_.size()) != grid_->columnCount())
        return;
    stretching_ = true;
    int rowsHeight = 0;
    for (int r = 0; r < grid_->rowCount(); ++r)
        rowsHeight += grid_->isRowHidden(r) ? 0 : grid_->rowHeight(r);
    const int frame = 2 * grid_->frameWidth();
    const bool scrollsDown = rowsHeight > grid_->height() - frame;
    const int room = grid_->width() - frame - (scrollsDown ? grid_->verticalScrollBar()->sizeHint().width() : 0);
    int needed = 0;
    for (const int width : naturalWidths_)
        needed += width;
    std::vector<int> values;
    for (int c = 0; c < grid_->columnCount(); ++c)
        if (!model_.isLabelColumn(c))
            values.push_back(c);
    const int extra = values.empty() ? 0 : std::max(0, room - needed);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int share = extra / int(values.size()) + (i + 1 == values.size() ? extra % int(values.size()) : 0);
        grid_->setColumnWidth(values[i], naturalWidths_[std::size_t(values[i])] + share);
    }
    stretching_ = false;
}

void frmDebugMath::Timer1_Timer()
{
    if (grid_->hasFocus())
        Form_Resize();
}

bool frmDebugMath::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // F5 and Enter are this window's own keys, not the main window's shortcuts.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F5 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc closes the window, as it closes the monitor.
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_F5 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A reading now (of an instrument that takes readings); Enter never reaches a box.
            if (Samples())
                Modbus::RequestReadings();
            return true;
        }
        break;
    }
    case QEvent::FocusIn: {
        const int index = look::IndexOf(watched);
        if (watched->objectName() == QLatin1String("txtForce") && index >= 0)
            ForceGotFocus(index);
        else if (watched->objectName() == QLatin1String("txtField") && index >= 0)
            channel_ = index;
        break;
    }
    case QEvent::MouseMove:
        if (watched == grid_->viewport()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            UpdateTooltip(grid_->rowAt(at.y()), grid_->columnAt(at.x()));
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmDebugMath::ForceGotFocus(int position)
{
    channel_ = position;
    const int v = model_.wide ? 2 * position : position + 1;
    if (v < grid_->columnCount())
        grid_->scrollToItem(grid_->item(0, v), QAbstractItemView::EnsureVisible);
    Form_Resize();
    if (QLineEdit* box = ForceBox(position))
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
}

void frmDebugMath::UpdateTooltip(int row, int column)
{
    QString tip;
    if (mSensor)
        tip = widgets::LiteralTip(diagnostics::MathTooltip(*mSensor, model_, row, column));
    if (tip != grid_->toolTip())
        grid_->setToolTip(tip);
}

// ---- Calibration dialogs' cells ------------------------------------------------------------------

void frmDebugMath::DisplayValue(int Param, int Index, double Value, int Places)
{
    if (!gWindow)
        return;
    frmDebugMath* w = gWindow;
    if (w->model_.wide && Param < 0)
        return;
    const int column = w->model_.wide ? 2 * Param + 1 : Param + 1;
    if (Index < 0 || Index >= w->model_.rows || column < 0 || column >= w->model_.columns)
        return;
    DisplayText(Param, Index, diagnostics::FormatGroupedValue(Value, Places));
}

bool frmDebugMath::DisplayText(int Param, int Index, const QString& Text)
{
    if (!gWindow)
        return true;
    frmDebugMath* w = gWindow;
    const int column = w->model_.wide ? 2 * Param + 1 : Param + 1;
    if (Index < 0 || Index >= w->model_.rows || column < 0 || column >= w->model_.columns)
        return false;
    w->model_.set(Index, column, Text);
    if (QTableWidgetItem* item = w->grid_->item(Index, column))
        item->setText(Text);
    return true;
}

// ---- Live readings and forced values ------------------------------------------------------------

void frmDebugMath::ResetForceColours()
{
    for (QLineEdit* box : txtForce_) {
        box->setPalette(palette());
        box->setToolTip(QString());
    }
}

void frmDebugMath::SetForceWarning(int position)
{
    // A new stage is forced exactly from the next reading on; until then the box looks as usual.
    if (QLineEdit* box = ForceBox(position)) {
        box->setPalette(palette());
        box->setToolTip(QString());
    }
}

void frmDebugMath::mSensor_RealTimeReadingsAquired(StatusCode& ResultCode, RegisterWords& Data)
{
    if (ResultCode != stsOK || !mSensor)
        return;
    ResetForceColours();
    std::vector<diagnostics::ForceRequest> forces;
    for (int k = 0; k < int(txtForce_.size()); ++k)
        forces.push_back({txtForce_[std::size_t(k)]->text(), StageOf(k)});
    const auto outcomes = diagnostics::ApplyForcedValues(*mSensor, ResultCode, Data, forces);
    for (int k = 0; k < int(outcomes.size()) && k < int(txtForce_.size()); ++k) {
        QLineEdit* box = txtForce_[std::size_t(k)];
        if (outcomes[std::size_t(k)] == diagnostics::ForceOutcome::NoValue) {
            box->setToolTip(QStringLiteral("No counts give this value: not forced"));
        } else if (outcomes[std::size_t(k)] == diagnostics::ForceOutcome::NotNumber) {
            QPalette p = palette();
            p.setColor(QPalette::Base, kWarningColour);
            box->setPalette(p);
            const QString two = TypedNumber::TwoReadings(box->text());
            box->setToolTip(two.isEmpty() ? QStringLiteral("Not a number: not forced") : two + QStringLiteral(" Not forced."));
        } else if (outcomes[std::size_t(k)] == diagnostics::ForceOutcome::Nearest) {
            QPalette p = palette();
            p.setColor(QPalette::Base, kWarningColour);
            box->setPalette(p);
            box->setToolTip(QStringLiteral("No counts give this value: forced to the nearest the channel reaches"));
        }
    }
}

void frmDebugMath::mSensor_RealTimeReading(StatusCode ResultCode)
{
    if (ResultCode != stsOK || !mSensor)
        return;
    bool widened = false;
    for (int p = 0; p < model_.used && p < mSensor->ChannelsUsedCount(); ++p) {
        const int v = diagnostics::ValueColumn(model_.wide, p);
        const QStringList texts = diagnostics::StageTexts(*mSensor, p);
        for (int s = 0; s < 6; ++s) {
            model_.set(1 + s, v, texts.at(s));
            if (QTableWidgetItem* item = grid_->item(1 + s, v))
                item->setText(texts.at(s));
            // A reading wider than its column widens the column.
            if (v < int(naturalWidths_.size())) {
                const int need = cellWidth(grid_, grid_->font(), texts.at(s));
                if (need > naturalWidths_[std::size_t(v)]) {
                    naturalWidths_[std::size_t(v)] = need;
                    grid_->setColumnWidth(v, need);
                    widened = true;
                }
            }
        }
    }
    if (widened)
        Form_Resize();
}

// ---- Stage buttons and the picker -----------------------------------------------------------------

void frmDebugMath::chkFieldDrop_Click(int Index)
{
    QToolButton* button = StageButton(Index);
    if (!button || !mSensor)
        return;
    channel_ = Index;
    if (!button->isChecked()) {
        frmDebugMathPopup::Close();
        return;
    }
    for (int i = 0; i < int(chkFieldDrop_.size()); ++i)
        if (i != Index)
            chkFieldDrop_[std::size_t(i)]->setChecked(false);
    QStringList texts;
    const int v = diagnostics::ValueColumn(model_.wide, Index);
    for (int r = 1; r <= 6; ++r)
        texts << model_.text(r, v);
    QLineEdit* field = StageBox(Index);
    const QPoint below = field->mapToGlobal(QPoint(0, field->height()));
    frmDebugMathPopup::Display(*mSensor, mSensor->ChannelMap(Index), texts, below.x(), below.y());
}

void frmDebugMath::ChooseStage(int Row, const QString& Label, const QString& Value)
{
    const int k = channel_;
    QToolButton* button = StageButton(k);
    if (!button)
        return;
    button->setProperty(Utils::kTagProperty, QString::number(Row));
    StageBox(k)->setText(Label);
    ForceBox(k)->setText(diagnostics::ForceText(Value));
    SetForceWarning(k);
}

void frmDebugMath::UncheckStageButton(int Position)
{
    if (QToolButton* button = StageButton(Position))
        button->setChecked(false);
}

// ---- Commands --------------------------------------------------------------------------------------

void frmDebugMath::mnuSample_Click()
{
    if (Samples())
        Modbus::RequestReadings();
}

void frmDebugMath::mnuWide_Click()
{
    mbWide = !mbWide;
    mnuWide_->setText(mbWide ? QStringLiteral("Narrow!") : QStringLiteral("Wide!"));
    if (mSensor) {
        // The value columns keep their width: the window grows by the label columns that come
        // (and shrinks by those that go), as far as the screen allows.
        const int before = width() - labelColumnsWidth();
        Display(mSensor);
        growToFit(before + labelColumnsWidth());
    }
}

void frmDebugMath::mnuFontSize_Click(int Index)
{
    if (Index < 0 || Index >= int(mnuFontSize_.size()))
        return;
    const int size = kFontSizes[Index];
    for (int i = 0; i < int(mnuFontSize_.size()); ++i)
        mnuFontSize_[std::size_t(i)]->setChecked(i == Index);
    fontSize_ = size;
    QFont f = font();
    f.setPointSizeF(size);
    setFont(f);
    grid_->setFont(f);
    QFont labelFont = label1_->font();
    labelFont.setPointSizeF(size);
    label1_->setFont(labelFont);
    for (std::size_t i = 0; i < txtForce_.size(); ++i) {
        txtForce_[i]->setFont(f);
        txtField_[i]->setFont(f);
    }
    Form_Resize();
    if (mSensor) {
        Display(mSensor);
        growToFit();
    }
}

void frmDebugMath::mnuCopy_Click()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(diagnostics::MathCopyText(model_));
    }
}

void frmDebugMath::mnuPrint_Click()
{
    QPrinter printer;
    Utils::ProposePrinter(printer);
    if (!platform::printDialog().choose(printer, QStringLiteral("Print Channel Math")))
        return;
    Utils::KeepChosenPrinter(printer);
    update();
    // A printout into a file replaces the chosen file only when it is complete.
    platform::PrintOutput output(printer);
    QString error;
    if (!output.open(error)) {
        platform::prompts().warning(error, platform::appTitle());
        return;
    }
    const QString printerFailure = QStringLiteral("The grid could not be printed: the printer reported a failure.");
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::prompts().warning(output.failure(printerFailure), platform::appTitle());
        return;
    }
    const double dpi = printer.resolution();
    auto px = [dpi](double twips) { return twips * dpi / 1440.0; };
    auto tw = [dpi](double pixels) { return pixels * 1440.0 / dpi; };
    painter.setFont(font());
    const QFontMetricsF metrics(painter.font(), &printer);
    const double h = 1.5 * tw(metrics.height());
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double printable = tw(page.width());
    const double columns = std::max(1, model_.columns);
    const double w = (printable - 144) / columns;
    const double bottom = tw(page.height()) - h - 72;
    // A cell of two lines (the field offset in units and in its own) takes two print lines.
    const auto lines = [this](int r, int c) { return model_.text(r, c).split(QStringLiteral("\r\n")); };
    struct PrintLine {
        int row;
        int part;
    };
    std::vector<PrintLine> printLines;
    for (int r = 0; r < model_.rows; ++r) {
        qsizetype parts = 1;
        for (int c = 1; c < model_.columns; ++c)
            parts = std::max(parts, lines(r, c).size());
        for (int part = 0; part < parts; ++part)
            printLines.push_back({r, part});
    }
    const std::vector<diagnostics::PrintPage> pages =
        diagnostics::PaginateRows(static_cast<int>(printLines.size()), 1440, h, bottom);
    bool first = true;
    bool refused = false;
    for (const diagnostics::PrintPage& p : pages) {
        if (!first && !printer.newPage()) {
            refused = true;
            break;
        }
        first = false;
        double y = 1440;
        for (const int index : p.rows) {
            const PrintLine& line = printLines[static_cast<std::size_t>(index)];
            const int r = line.row;
            if (line.part == 0) {
                painter.drawLine(QPointF(0, px(y - 72)), QPointF(px(printable - 144), px(y - 72)));
                painter.drawText(QPointF(px(72), px(y) + metrics.ascent()), lines(r, 0).first());
            }
            for (int c = 1; c < model_.columns; ++c) {
                const QString text = lines(r, c).value(line.part);
                const double centre = (c + 0.5) * w;
                painter.drawText(QPointF(px(centre) - metrics.horizontalAdvance(text) / 2, px(y) + metrics.ascent()), text);
            }
            y += h;
        }
        painter.drawLine(QPointF(0, px(y - 72)), QPointF(px(printable - 144), px(y - 72)));
        for (int c = 0; c <= model_.columns; ++c)
            painter.drawLine(QPointF(px(c * w), px(1368)), QPointF(px(c * w), px(y - 72)));
    }
    const bool ended = painter.end();
    if (const QString failure = output.finish(ended && !refused, printerFailure); !failure.isEmpty())
        platform::prompts().warning(failure, platform::appTitle());
}
