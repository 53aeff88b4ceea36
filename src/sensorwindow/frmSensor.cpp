// The Sensor window: construction, the frame (load, activate, layout, splitter, closing,
// printing, font size) and the program-wide entry points.

#include "sensorwindow/frmSensor.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/UtilsHelpers.h"
#include "link/UtilsPositions.h"
#include "link/frmStatistics.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorUtils.h"
#include "sensorwindow/ui/ModelPictures.h"
#include "shell/CommPorts.h"
#include "shell/MenuRules.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// The one Sensor window, or null while there is none. Display sets it; Form_Unload and the
// destructor clear it, each after checking that it still points to their own object, so a late
// destructor cannot wipe out a newer window's entry.
frmSensor* gWindow = nullptr;

// The link's and the shell's way into the window, whether it exists or not.
class SensorWindowService : public services::SensorWindow {
public:
    bool Loaded() override { return frmSensor::Loaded(); }
    void TakeReadings() override
    {
        // The forwarders look the window up on each call and keep no pointer of their own, so a
        // call made before the window opens or after it has unloaded simply does nothing.
        if (frmSensor* w = frmSensor::Instance())
            w->TakeReadings();
    }
    void Unload() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->CloseWindow();
    }
    void LineLost() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->LineLost();
    }
    bool RefuseOnClosedLine() override
    {
        // Without a window the answer is false, so the caller is not refused on its account.
        frmSensor* w = frmSensor::Instance();
        return w && w->RefuseOnClosedLine();
    }
    bool LineClosed() override
    {
        frmSensor* w = frmSensor::Instance();
        return w && w->LineClosed();
    }
    bool ReopenLine() override
    {
        frmSensor* w = frmSensor::Instance();
        return w && w->ReopenLine();
    }
    bool ReopenLineQuietly(QString& error) override
    {
        // Cleared before the lookup, so that without a window the caller gets false and an empty
        // text, not a message left from an earlier attempt.
        error.clear();
        frmSensor* w = frmSensor::Instance();
        return w && w->ReopenLine(&error);
    }
    bool LineReopens() override
    {
        frmSensor* w = frmSensor::Instance();
        return w && w->LineReopens();
    }
    void NotAsRead(int address, qint32 model, const QString& found) override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->NotAsRead(address, model, found);
    }
    void FoundAsRead(int address) override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->FoundAsRead(address);
    }
    void Display(int startAt, int endAt) override
    {
        // The window takes 16-bit addresses. Clamping keeps an oversized number at the end of the
        // range: 40000 becomes 32767, where a bare cast would turn it into -25536.
        frmSensor::Display(static_cast<qint16>(std::clamp(startAt, -32768, 32767)),
                           static_cast<qint16>(std::clamp(endAt, -32768, 32767)));
    }
    void Rescan(int first, int last) override
    {
        frmSensor::Rescan(static_cast<qint16>(std::clamp(first, -32768, 32767)),
                          static_cast<qint16>(std::clamp(last, -32768, 32767)));
    }
    void RefreshSelectedSensor() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->RefreshSelectedSensor();
    }
    void SetFocus() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->BringToFront();
    }
    void FocusTree() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->FocusTree();
    }
    CSensor* CurrentSensor() override { return frmSensor::CurrentSensor(); }
    int CurrentSessionIndex() override { return frmSensor::CurrentSessionIndex(); }
    QString CurrentSessionName() override { return frmSensor::CurrentSessionName(); }
    void SetManualSwitching(bool enabled) override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->SetManualSwitching(enabled);
    }
    void RefreshSensorStatus() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->RefreshSensorStatus();
    }
    void DisplayStatus() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->DisplayStatus();
    }
    void GridInit() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->GridInit();
    }
    void Clear() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->Clear();
    }
    void SessionsChanged() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->SessionsChanged();
    }
    void ShowReadFailed(const CSensor* sensor) override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->ShowReadFailed(sensor);
    }
    void StopLiveReadings() override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->StopLiveReadings();
    }
    void SetTreeEnabled(bool enabled) override
    {
        if (frmSensor* w = frmSensor::Instance())
            w->SetTreeEnabled(enabled);
    }
    SensorTree* Tree() override
    {
        frmSensor* w = frmSensor::Instance();
        // Points to the tree that the window itself hands out, so it must not be kept beyond the
        // window's life.
        return w ? &w->tree() : nullptr;
    }
};
// Holds no state, so one static object serves every window that opens and closes while the program
// runs. Install registers it.
SensorWindowService gService;

// The window's font when it opens, in points.
constexpr double kDesignPoints = 9.75;
// Design measures, in twips. They hold at the platform's smaller font sizes; a larger font
// grows them (frmSensor::measures).
constexpr int kSplitHeight = 75;
// The least distance of the bar from the window's top, in twips. Like the sizes below it is a
// floor: measures takes the larger of it and what the current font needs.
constexpr int kSplitMinTop = 1500;
// Counted from the bar's top edge down to the window's lower edge. At the other floors the
// readings frame needs 120 + 240 + 3 * 375 + 2 * 60 + 60 = 1665, so three stacked buttons just
// fit.
constexpr int kSplitBottomRoom = 1700;
constexpr int kMinWidth = 4500;
constexpr int kMinHeight = 4800;
// The least width of the column at the right of the upper frame, where the status panels stand.
constexpr int kExtraWidth = 3600;
constexpr int kFrameTop = 240;  // first control inside a frame, below its caption
constexpr int kButtonWidth = 1000;
constexpr int kButtonHeight = 375;
constexpr int kDropWidth = 420;
// The window's size when it has none stored, in twips, at the least.
constexpr int kDefaultWidth = 6100;
constexpr int kDefaultHeight = 5300;
// Rows of readings the grid shows below its headings in a window sized to its contents.
constexpr int kShownRows = 5;

// The width a push button needs to show its whole text, in pixels.
int buttonTextWidth(const QPushButton* b)
{
    // The ampersand that marks an access key takes no room on the button, so "S&tart" is measured
    // as "Start".
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    const int margins = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
        + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    return b->fontMetrics().horizontalAdvance(text) + margins + 2;
}

// The palette comes in by value, so the caller's own stays as it was until the result is set on a
// widget.
QPalette withBackground(QPalette palette, const QColor& colour)
{
    palette.setColor(QPalette::Window, colour);
    return palette;
}

}  // namespace

// ---- The program's Sensor window --------------------------------------------------------------

void frmSensor::Install() { services::setSensorWindow(&gService); }

// Gives the window from the moment Display has created it, even while it is still loading. Loaded
// asks for loaded_ as well, which Form_Unload clears before its other clean-up steps.
frmSensor* frmSensor::Instance() { return gWindow; }

bool frmSensor::Loaded() { return gWindow && gWindow->loaded_; }

void frmSensor::Display(qint16 StartAt, qint16 EndAt)
{
    if (!gWindow) {
        // Loaded, not shown yet.
        auto* w = new frmSensor;
        // Set before AddChild and Form_Load, so that whatever those steps call finds this window
        // through Instance, and a nested Display does not create a second one.
        gWindow = w;
        // Comes before Form_Load, which looks for the surrounding frame through subWindow: the
        // stored position, the smallest size and the fit to the contents are all applied to that
        // frame.
        services::mainWindow().AddChild(w, look::ToolbarIcon(QStringLiteral("SensorWin")), [w] { w->Form_Activate(); },
                                        [w] { w->Form_Deactivate(); }, {});
        w->Form_Load();
    }
    gWindow->display(StartAt, EndAt);
}

CSensor* frmSensor::CurrentSensor()
{
    // mSensor exists from construction on, so its presence says nothing about an instrument having
    // been found. An empty tree therefore gives null too, and callers must be ready for it.
    if (!Loaded() || gWindow->tree_.empty())
        return nullptr;
    return gWindow->mSensor;
}

// 0 stands for no session. It is also the answer without a loaded window, and Form_Unload sets the
// index back to it.
qint32 frmSensor::CurrentSessionIndex() { return Loaded() ? gWindow->sessionIndex_ : 0; }

QString frmSensor::CurrentSessionName()
{
    if (!Loaded())
        return {};
    // The name comes from the selected node and only when its key is a session's; with nothing
    // selected, or a node of another kind, the result is empty.
    const SensorTreeNode* node = gWindow->tree_.selected();
    return node && SensorTree::IsSessionKey(node->key) ? node->text : QString();
}

// ---- Construction -----------------------------------------------------------------------------

frmSensor::frmSensor() : mSensor(new CSensor(this)), scan_(*mSensor, tree_, *this)
{
    // The controls are built before the tree's signals are connected, so no drawing slot can run
    // while the widgets are still missing. tree_ holds the nodes and the Tree widget shows them;
    // the two signals carry changes from the first to the second.
    buildControls();
    connect(&tree_, &SensorTree::changed, this, &frmSensor::drawTree);
    connect(&tree_, &SensorTree::selectionChanged, this, &frmSensor::drawSelection);
}

frmSensor::~frmSensor()
{
    // After an ordinary close Form_Unload has cleared the pointer already, and by now Display may
    // have set it to a new window. The test leaves that one alone.
    if (gWindow == this)
        gWindow = nullptr;
}

// Fills one image list with two kinds of keys: those BusScan::ImageKey makes from the model codes,
// and "@0" to "@3" for the session states. A new state needs its colour in the array and a higher
// loop limit.
void frmSensor::buildImages()
{
    // The model pictures, one for each model code's key.
    for (int code = Models::Code(Models::First); code <= Models::UnknownCode; ++code)
        ImageList1.insert(BusScan::ImageKey(code), ModelPictures::Picture(code));
    // Session states: complete, pending, paused, active.
    const QColor states[] = {QColor(150, 150, 150), QColor(230, 200, 0), QColor(230, 130, 0), QColor(0, 170, 60)};
    for (int s = 0; s < 4; ++s) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(states[s].darker(150));
        p.setBrush(states[s]);
        // Nine pixels across with 3.5 on either side makes 16, so the disc sits in the middle of
        // the pixmap.
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        ImageList1.insert(QLatin1Char('@') + QString::number(s), QIcon(pm));
    }
}

void frmSensor::buildControls()
{
    setObjectName(QStringLiteral("frmSensor"));
    setWindowTitle(QStringLiteral("Sensors"));
    // Set before any control is made, so the children inherit it and sizeSwitchButtons below
    // measures the texts in the font that is really shown.
    setFont(look::SansFont(kDesignPoints));
    setAutoFillBackground(true);
    buildImages();
    buildInfoFrame();
    buildExtraPanel();
    buildSensorPanel();
    buildRadioPanel();
    // Needs the On and Off buttons, so it has to follow buildRadioPanel.
    sizeSwitchButtons();

    picSplit = new QFrame(this);
    picSplit->setObjectName(QStringLiteral("picSplit"));
    picSplit->setCursor(Qt::SplitVCursor);
    picSplit->setAutoFillBackground(true);
    // The bar has no mouse code of its own; eventFilter does the dragging.
    picSplit->installEventFilter(this);

    buildReadingsFrame();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Both timers are only set up here, with their intervals and slots; nothing in this method
    // starts them, and Form_Unload stops both.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &frmSensor::Timer1_Timer);
    timerRealTime = new QTimer(this);
    timerRealTime->setObjectName(QStringLiteral("timerRealTime"));
    timerRealTime->setInterval(100);
    connect(timerRealTime, &QTimer::timeout, this, &frmSensor::timerRealTime_Timer);
}

void frmSensor::buildInfoFrame()
{
    InfoFrame = new QGroupBox(this);
    InfoFrame->setObjectName(QStringLiteral("InfoFrame"));

    Tree = new QTreeWidget(InfoFrame);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->setColumnCount(1);
    // A node's text is never cut: the column is as wide as the widest text, and the tree
    // scrolls sideways when that is wider than the tree.
    Tree->setTextElideMode(Qt::ElideNone);
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Tree->setMouseTracking(true);
    Tree->viewport()->setMouseTracking(true);
    // Mouse events in a scrolling widget arrive at its viewport, while keys arrive at the widget
    // itself. That is why both get the filter, and why eventFilter treats the two separately.
    Tree->viewport()->installEventFilter(this);
    Tree->installEventFilter(this);  // the pop-up menu's keys
    // Each item carries its node's key as user data. The key, not the item, goes to
    // Tree_NodeClick, so the code behind it does not depend on the widget's items.
    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        Tree_NodeClick(item->data(0, Qt::UserRole).toString());
    });
    // Moving the selection with the keys clicks the node too.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A mouse press moves the current item while the button is still down, and itemClicked
        // reports that click on its own. Without this test one click would run Tree_NodeClick
        // twice. A null item, as when the tree is emptied, is skipped.
        if (item && QGuiApplication::mouseButtons() == Qt::NoButton)
            Tree_NodeClick(item->data(0, Qt::UserRole).toString());
    });
    connect(Tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        const QString key = item->data(0, Qt::UserRole).toString();
        // The widget already shows the node expanded; the model merely takes note of it. With its
        // signals blocked the update cannot call drawTree while the widget is still busy with the
        // expansion. The collapse below works the same way.
        const QSignalBlocker block(&tree_);
        tree_.update(key, [](SensorTreeNode& n) { n.expanded = true; });
    });
    connect(Tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        const QString key = item->data(0, Qt::UserRole).toString();
        const QSignalBlocker block(&tree_);
        tree_.update(key, [](SensorTreeNode& n) { n.expanded = false; });
    });

    cmdRefresh = new QPushButton(QStringLiteral("Refresh Selected Sensor"), InfoFrame);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    connect(cmdRefresh, &QPushButton::clicked, this, &frmSensor::cmdRefresh_Click);

    chkDrop = new QPushButton(QStringLiteral("..."), InfoFrame);
    chkDrop->setObjectName(QStringLiteral("chkDrop"));
    chkDrop->setCheckable(true);
    // Only the weight is set, so the button's family and size still follow the window's font.
    // measures reads this button's own metrics because bold text can be taller and wider.
    QFont bold;
    bold.setBold(true);
    chkDrop->setFont(bold);
    chkDrop->setToolTip(QStringLiteral("Click here for more sensor information."));
    // toggled also comes when the program changes the state, as eventFilter does when the tree is
    // pressed. chkDrop_Click therefore has to go by whether the button is down and not assume that
    // the user clicked it.
    connect(chkDrop, &QPushButton::toggled, this, [this] { chkDrop_Click(); });

    lblSensorRange1 = new QLabel(InfoFrame);
    lblSensorRange1->setObjectName(QStringLiteral("lblSensorRange1"));
    lblSensorRange1->setFrameShape(QFrame::Box);
    lblSensorRange1->setAlignment(Qt::AlignCenter);
    lblSensorRange1->setTextFormat(Qt::PlainText);  // the channel's type and range names
    lblSensorRange1->setToolTip(QStringLiteral("Click on the \"") + chkDrop->text() +
                                QStringLiteral("\" for more sensor information."));

    lblNoSensor = new QLabel(QStringLiteral("No Sensor Selected"), InfoFrame);
    lblNoSensor->setObjectName(QStringLiteral("lblNoSensor"));
    lblNoSensor->setAlignment(Qt::AlignCenter);
    lblNoSensor->setWordWrap(true);
    // With the size set here, the label stays at 17.25 points when SetFontSize changes the
    // window's font; the family is still inherited.
    QFont big;
    big.setPointSizeF(17.25);
    lblNoSensor->setFont(big);
    QPalette red = lblNoSensor->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblNoSensor->setPalette(red);
}

namespace {
// The panels' captions and values show the instrument's names as they stand.
QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// An index of -1 means the label stands alone and gets none. Labels that share an object name need
// an index, because eventFilter finds the handler by the name and passes the index on to it.
QLabel* valueLabel(const QString& name, QWidget* parent, int index = -1)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAutoFillBackground(true);
    if (index >= 0)
        look::SetIndex(l, index);
    return l;
}

// A battery gauge: a sunken box with a coloured bar as wide as the level in pixels.
QFrame* gauge(const QString& name, const QString& barName, QFrame*& bar, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::Panel);
    box->setFrameShadow(QFrame::Sunken);
    // The bar starts 2 pixels in, and 2 + 100 + 2 = 104, so a level of 100 just fills the box. The
    // bar begins with no width, which shows an empty gauge until a level is set.
    box->setFixedSize(104, 16);
    box->setAutoFillBackground(true);
    bar = new QFrame(box);
    bar->setObjectName(barName);
    bar->setAutoFillBackground(true);
    bar->setGeometry(2, 2, 0, 12);
    return box;
}
}  // namespace

void frmSensor::buildExtraPanel()
{
    // A drop-down over the window: it may reach below the upper frame.
    picPanelExtra = new QFrame(this);
    picPanelExtra->setObjectName(QStringLiteral("picPanelExtra"));
    picPanelExtra->setFrameShape(QFrame::Box);
    picPanelExtra->setAutoFillBackground(true);
    picPanelExtra->hide();
    const char* rows[] = {"Sensor Desc:", "Sensor Type:", "Modbus Address:", "Serial Number:", "Firmware Revision:"};
    for (int i = 0; i < 5; ++i) {
        auto* caption = rowLabel(QString::fromLatin1(rows[i]), picPanelExtra);
        caption->setObjectName(QStringLiteral("lblExtraCaption"));
        look::SetIndex(caption, i);
        lblSensorData[static_cast<std::size_t>(i)] = valueLabel(QStringLiteral("lblSensorData"), picPanelExtra, i);
    }
    // The description and the address react to a click. The filter sends the release of the left
    // button to lblSensorData_Click with the row's index, 0 or 2; the other rows have no filter
    // and stay plain text.
    for (const int i : {0, 2}) {
        lblSensorData[static_cast<std::size_t>(i)]->setCursor(Qt::PointingHandCursor);
        lblSensorData[static_cast<std::size_t>(i)]->installEventFilter(this);
    }
    lnRangesBar = new QFrame(picPanelExtra);
    lnRangesBar->setObjectName(QStringLiteral("lnRangesBar"));
    lnRangesBar->setFrameShape(QFrame::HLine);
    txtRanges0 = new QLabel(picPanelExtra);
    txtRanges0->setObjectName(QStringLiteral("txtRanges"));
    look::SetIndex(txtRanges0, 0);
    txtRanges0->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtRanges0->setTextFormat(Qt::PlainText);  // the channels' descriptions
    txtRanges0->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shares its object name with the label above and differs from it by index 1. It starts
    // hidden, so the label is the one seen first.
    txtRanges1 = new QPlainTextEdit(picPanelExtra);
    txtRanges1->setObjectName(QStringLiteral("txtRanges"));
    look::SetIndex(txtRanges1, 1);
    txtRanges1->setReadOnly(true);
    txtRanges1->setFrameShape(QFrame::NoFrame);
    txtRanges1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtRanges1->setLineWrapMode(QPlainTextEdit::NoWrap);  // long lines scroll sideways
    txtRanges1->hide();
}

void frmSensor::buildSensorPanel()
{
    picPanelSensor = new QFrame(InfoFrame);
    picPanelSensor->setObjectName(QStringLiteral("picPanelSensor"));
    picPanelSensor->setAutoFillBackground(true);
    picPanelSensor->hide();
    // Lets eventFilter notice when the rows come to need more width than the column has, which
    // leads to a new layout of the window.
    picPanelSensor->installEventFilter(this);
    auto* grid = new QGridLayout(picPanelSensor);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    lblStatus = valueLabel(QStringLiteral("lblStatus"), picPanelSensor);
    lblSessions = valueLabel(QStringLiteral("lblSessions"), picPanelSensor);
    lblPwrSource = valueLabel(QStringLiteral("lblPwrSource"), picPanelSensor);
    lblFreeRecords = valueLabel(QStringLiteral("lblFreeRecords"), picPanelSensor);
    picBattery = gauge(QStringLiteral("picBattery"), QStringLiteral("shpBattery"), shpBattery, picPanelSensor);
    lblPwrLevel = valueLabel(QStringLiteral("lblPwrLevel"), picPanelSensor);
    lblTempCompLabel = rowLabel(QStringLiteral("Temp Comp:"), picPanelSensor);
    lblTempCompLabel->setObjectName(QStringLiteral("lblTempCompLabel"));
    lblTempComp = valueLabel(QStringLiteral("lblTempComp"), picPanelSensor);
    lblSessionRecordsLabel = rowLabel(QStringLiteral("Records:"), picPanelSensor);
    lblSessionRecordsLabel->setObjectName(QStringLiteral("lblSessionRecordsLabel"));
    lblSessionRecords = valueLabel(QStringLiteral("lblSessionRecords"), picPanelSensor);
    // Caption and value are hidden together. A grid layout gives no height to a row whose widgets
    // are all hidden, so the panel does not show a gap for it.
    lblSessionRecordsLabel->hide();
    lblSessionRecords->hide();

    int row = 0;
    // Puts a caption and its value on the next free row, so the order of the calls below is the
    // order on the screen.
    const auto add = [&](QWidget* caption, QWidget* value) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    };
    add(rowLabel(QStringLiteral("Status:"), picPanelSensor), lblStatus);
    add(rowLabel(QStringLiteral("Sessions:"), picPanelSensor), lblSessions);
    add(rowLabel(QStringLiteral("Power Source:"), picPanelSensor), lblPwrSource);
    add(rowLabel(QStringLiteral("Free Records:"), picPanelSensor), lblFreeRecords);
    auto* battery = new QWidget(picPanelSensor);
    auto* h = new QHBoxLayout(battery);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(picBattery);
    h->addWidget(lblPwrLevel, 1);
    add(rowLabel(QStringLiteral("Battery"), picPanelSensor), battery);
    add(lblTempCompLabel, lblTempComp);
    add(lblSessionRecordsLabel, lblSessionRecords);
    // After seven rows, 0 to 6, this is the empty row 7. It takes up the spare height, so the rows
    // above stay together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

void frmSensor::buildRadioPanel()
{
    picPanelKoro = new QFrame(InfoFrame);
    picPanelKoro->setObjectName(QStringLiteral("picPanelKoro"));
    picPanelKoro->setAutoFillBackground(true);
    picPanelKoro->hide();
    picPanelKoro->installEventFilter(this);
    auto* grid = new QGridLayout(picPanelKoro);
    grid->setContentsMargins(2, 4, 2, 4);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(4);

    // The index is stored twice: as the key in lblStatusLabel, for finding the caption again, and
    // on the label itself, from where eventFilter passes it to lblStatusLabel_Click.
    const auto caption = [this](int index, const QString& text) {
        QLabel* l = rowLabel(text, picPanelKoro);
        l->setObjectName(QStringLiteral("lblStatusLabel"));
        look::SetIndex(l, index);
        lblStatusLabel.insert(index, l);
        return l;
    };
    // Labels are made for these indexes alone. 2, 3 and 5 get none here, so code that walks the
    // array must allow for the gaps.
    for (const int i : {0, 1, 4, 6, 7, 8})
        lblStatusData2[static_cast<std::size_t>(i)] = valueLabel(QStringLiteral("lblStatusData2"), picPanelKoro, i);

    for (int s = 0; s < 2; ++s) {
        // One pass for each switch. s is 0 or 1 and serves as array index, as control index and as
        // the argument of the handlers, while the captions on the screen say 1 and 2.
        const auto us = static_cast<std::size_t>(s);
        framPower[us] = new QFrame(picPanelKoro);
        framPower[us]->setObjectName(s == 0 ? QStringLiteral("framPower1") : QStringLiteral("framPower2"));
        framPower[us]->setToolTip(QStringLiteral("Enable manual control from Utilities | Advanced menu "));
        auto* h = new QHBoxLayout(framPower[us]);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        optPowerOn[us] = new QPushButton(QStringLiteral("On"), framPower[us]);
        optPowerOn[us]->setObjectName(QStringLiteral("optPowerOn"));
        look::SetIndex(optPowerOn[us], s);
        optPowerOn[us]->setCheckable(true);
        optPowerOn[us]->setToolTip(QStringLiteral("Turn Switch ON"));
        cmdPowerOff[us] = new QPushButton(QStringLiteral("Off"), framPower[us]);
        cmdPowerOff[us]->setObjectName(QStringLiteral("cmdPowerOff"));
        look::SetIndex(cmdPowerOff[us], s);
        cmdPowerOff[us]->setToolTip(s == 0 ? QStringLiteral("Turn Switch OFF") : QStringLiteral(" "));
        cmdPowerOff[us]->hide();
        for (QPushButton* b : {optPowerOn[us], cmdPowerOff[us]})
            h->addWidget(b);
        // The switch acts when the button goes down, not when it is let go; the clicked handler
        // below only looks after the button's appearance and the focus.
        connect(optPowerOn[us], &QPushButton::pressed, this, [this, s] { optPowerOn_MouseDown(s); });
        // Once pressed the "On" button stays down until the program releases it.
        connect(optPowerOn[us], &QPushButton::clicked, this, [this, s] {
            // A checkable button flips at each click, so a click on one that is already down would
            // release it; this sets it down again. The focus then moves to the tree, so the next
            // Space key does not press the switch again.
            optPowerOn[static_cast<std::size_t>(s)]->setChecked(true);
            Tree->setFocus();
        });
        connect(cmdPowerOff[us], &QPushButton::clicked, this, [this, s] { cmdPowerOff_Click(s); });
    }
    lblKoroPwrSource = valueLabel(QStringLiteral("lblKoroPwrSource"), picPanelKoro);
    lblAuxPowerKoro = valueLabel(QStringLiteral("lblAuxPowerKoro"), picPanelKoro);
    lblBatteryLabel2 = rowLabel(QStringLiteral("Battery:"), picPanelKoro);
    lblBatteryLabel2->setObjectName(QStringLiteral("lblBatteryLabel"));
    look::SetIndex(lblBatteryLabel2, 2);
    picKOROBattery = gauge(QStringLiteral("picKOROBattery"), QStringLiteral("shpBatteryKoro"), shpBatteryKoro, picPanelKoro);

    grid->addWidget(caption(21, QStringLiteral("Switch 1:")), 0, 0);
    grid->addWidget(lblStatusData2[0], 0, 1);
    grid->addWidget(framPower[0], 0, 2);
    grid->addWidget(caption(22, QStringLiteral("Switch 2:")), 1, 0);
    grid->addWidget(lblStatusData2[1], 1, 1);
    grid->addWidget(framPower[1], 1, 2);
    grid->addWidget(caption(23, QStringLiteral("Power Source:")), 2, 0);
    grid->addWidget(lblKoroPwrSource, 2, 1, 1, 2);
    grid->addWidget(caption(7, QStringLiteral("Aux Power:")), 3, 0);
    grid->addWidget(lblAuxPowerKoro, 3, 1, 1, 2);
    grid->addWidget(lblBatteryLabel2, 4, 0);
    auto* battery = new QWidget(picPanelKoro);
    auto* h = new QHBoxLayout(battery);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(picKOROBattery);
    h->addWidget(lblStatusData2[4], 1);
    grid->addWidget(battery, 4, 1, 1, 2);
    // The three timeout rows run in step: for i = 1 the caption has index 26, the value index 7,
    // and both stand in grid row 6. Caption and value alike open the dialog, so each gets the tip,
    // the cursor and the filter.
    const int timeoutCaptions[] = {25, 26, 27};
    const char* timeoutTexts[] = {"Radio Timeout:", "Switch 1 Timeout:", "Switch 2 Timeout:"};
    for (int i = 0; i < 3; ++i) {
        QLabel* c = caption(timeoutCaptions[i], QString::fromLatin1(timeoutTexts[i]));
        QLabel* v = lblStatusData2[static_cast<std::size_t>(6 + i)];
        for (QLabel* l : {c, v}) {
            l->setToolTip(QStringLiteral("Click to open edit dialog."));
            l->setCursor(Qt::PointingHandCursor);
            l->installEventFilter(this);
        }
        grid->addWidget(c, 5 + i, 0);
        grid->addWidget(v, 5 + i, 1, 1, 2);
    }
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
}

void frmSensor::buildReadingsFrame()
{
    RTFrame = new QGroupBox(QStringLiteral("Real Time Data"), this);
    RTFrame->setObjectName(QStringLiteral("RTFrame"));

    gridData = new QTableWidget(RTFrame);
    gridData->setObjectName(QStringLiteral("gridData"));
    gridData->verticalHeader()->hide();
    gridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridData->setSelectionMode(QAbstractItemView::NoSelection);
    gridData->horizontalHeader()->setHighlightSections(false);
    // The grid only shows readings: Tab moves on to the buttons beside it rather than from cell to
    // cell, so the keyboard reaches Start, Single and Clear (and Ctrl+Tab is the main window's
    // key for the next child window).
    gridData->setTabKeyNavigation(false);

    // Lies in exactly the same place as the grid, since Form_Resize gives it the grid's geometry;
    // it starts hidden with the grid in view.
    rtfLog = new QTextEdit(RTFrame);
    rtfLog->setObjectName(QStringLiteral("rtfLog"));
    rtfLog->setReadOnly(true);
    rtfLog->hide();

    const auto button = [this](const QString& name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, RTFrame);
        b->setObjectName(name);
        b->setToolTip(tip);
        return b;
    };
    // Access keys that no menu of the main window's menu bar claims (F, V, O, S, C, U, D, W, H):
    // Alt+T Start, Alt+I Single, Alt+P Stop, Alt+L Clear.
    cmdStart = button(QStringLiteral("cmdStart"), QStringLiteral("S&tart"), QStringLiteral("Start Continuous Sensor Readings"));
    cmdSingle = button(QStringLiteral("cmdSingle"), QStringLiteral("S&ingle"), QStringLiteral("Take a Single Sensor Reading"));
    cmdStop = button(QStringLiteral("cmdStop"), QStringLiteral("Sto&p"), QStringLiteral("Stop Continuous Sensor Readings"));
    cmdClear = button(QStringLiteral("cmdClear"), QStringLiteral("C&lear"), QString());
    // There is nothing to read yet, so Start and Single begin disabled. Stop shares the place of
    // Start and begins hidden, so that only one of the two is seen.
    cmdStart->setEnabled(false);
    cmdSingle->setEnabled(false);
    cmdStop->hide();
    connect(cmdStart, &QPushButton::clicked, this, &frmSensor::cmdStart_Click);
    connect(cmdSingle, &QPushButton::clicked, this, &frmSensor::cmdSingle_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmSensor::cmdStop_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmSensor::cmdClear_Click);
}

// ---- Load, activation, layout ----------------------------------------------------------------

QMdiSubWindow* frmSensor::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void frmSensor::Form_Load()
{
    // The position and size belong to the frame inside the main window's area when there is one,
    // and otherwise to the window itself. Form_Unload picks the widget in the same way before it
    // saves, so both speak of the same rectangle.
    QWidget* frame = subWindow() ? static_cast<QWidget*>(subWindow()) : static_cast<QWidget*>(this);
    const bool stored = Utils::HasFormPosition(QStringLiteral("Sensor"));
    Utils::RestoreFormPosition(frame, QStringLiteral("Sensor"), 0, 0, kDefaultWidth, kDefaultHeight);
    // In twips, like all split positions here, and 2800 when none is stored. It is only a wish at
    // this point: the lines below may move it down for the panels, and Form_Resize limits it to
    // the window's height.
    splitTop_ = Utils::LeadingNumber(
        AppSettings::GetText(QStringLiteral("Sensor"), QStringLiteral("Split"), QStringLiteral("2800")));
    const QColor background = palette().color(QPalette::Window);
    for (QWidget* w : {static_cast<QWidget*>(picPanelKoro), static_cast<QWidget*>(picPanelSensor),
                       static_cast<QWidget*>(picSplit)})
        w->setPalette(withBackground(w->palette(), background));
    // The font shown is 9.75 points but the size reported is a whole number, so the window opens
    // with 10. The font itself is not changed until SetFontSize is called.
    fontPoints_ = static_cast<int>(std::lround(font().pointSizeF()));
    showFontSize();
    splitTop_ = std::max(splitTop_, measures().panelSplit);
    // A window that was never closed in its place opens at the size its contents want.
    if (QMdiSubWindow* sub = subWindow(); sub && !stored) {
        // From here on the window follows its contents until the user sizes it. fittedSize_ holds
        // the last size the program gave the frame; eventFilter compares each later resize with it
        // to tell the two apart, so it must be set before the filter is installed.
        fitsContents_ = true;
        fittedSize_ = sub->size();
        sub->installEventFilter(this);
        fitToContents();
    }
    // Called outright, because restoring a size equal to the present one brings no resize event
    // and the controls would be left unplaced.
    Form_Resize();
}

void frmSensor::showFontSize() { services::mainWindow().ShowFontSize(fontPoints_); }

void frmSensor::configureMenus(bool realTimeRunning) { services::mainWindow().ConfigureMenus(mSensor, realTimeRunning); }

void frmSensor::setCaption(const QString& text) { setWindowTitle(widgets::LiteralTitle(text)); }

void frmSensor::Form_Activate()
{
    services::MainWindow& main = services::mainWindow();
    // The main window keeps this setting, and it may have changed while this window was not the
    // active one, so it is fetched at each activation.
    SetManualSwitching(main.ManualSwitching());
    main.ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::Activated));
    cmdStop->move(cmdStart->x(), cmdStop->y());
    ShowPanels(false);
    SessionSelected();
    configureMenus(ReadingsRunning());
    showFontSize();
    platform::clock().processEvents();
    update();
}

void frmSensor::Form_Deactivate() { services::mainWindow().HideFontSize(); }

void frmSensor::BringToFront()
{
    if (QMdiSubWindow* frame = subWindow()) {
        // A minimised window comes back; a maximised one stays maximised.
        if (frame->isMinimized())
            frame->showNormal();
        else
            frame->show();
        frame->raise();
        // Raising the frame changes its place in the stack; making it the active child goes
        // through the main window. The keyboard focus comes last, so that it ends up in this
        // window.
        services::mainWindow().SetActiveChild(frame);
    }
    setFocus();
}

void frmSensor::FocusTree()
{
    BringToFront();
    // A hidden or disabled tree cannot take the focus, which then stays on the window, where
    // BringToFront has put it.
    if (Tree->isVisible() && Tree->isEnabled())
        Tree->setFocus(Qt::OtherFocusReason);
}

void frmSensor::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    // The grid paints on its viewport, so that has to be asked for a repaint separately.
    gridData->viewport()->update();
}

void frmSensor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Works out every size the layout needs, in twips, from the current font, the button texts and the
// panels now shown. Nothing is stored, so each caller gets figures that fit the present state. The
// margins are those of Form_Resize solved the other way round; a distance changed in one of the
// two must be changed in the other.
frmSensor::Measures frmSensor::measures() const
{
    const auto tw = [](int px) { return look::Tw(px); };
    const QFontMetrics fm = fontMetrics();
    Measures m;
    // Buttons as wide as their texts and as high as a line of text with the button's margins.
    const auto needs = [](const QPushButton* b) { return buttonTextWidth(b); };
    int widest = 0;
    for (const QPushButton* b : {cmdStart, cmdStop, cmdSingle, cmdClear})
        widest = std::max(widest, needs(b));
    // The drop button is bold and may be taller than the plain text; all buttons share the greater
    // height so that they line up.
    const int lineHeight = std::max(fm.height(), chkDrop->fontMetrics().height());
    m.buttonWidth = std::max(kButtonWidth, tw(widest));
    m.buttonHeight = std::max(kButtonHeight, tw(lineHeight + 8));
    m.dropWidth = std::max(kDropWidth, tw(needs(chkDrop)));
    m.frameTop = std::max(kFrameTop, tw(fm.height()));

    // The status panels shown hold their rows; the panel column is as wide as they need.
    int panelWidth = 0;
    // Both stay 0 while no panel is shown, and kExtraWidth then decides the column's width.
    int panelHeight = 0;
    for (const QFrame* panel : {picPanelKoro, picPanelSensor}) {
        // Asks whether the panel would be seen if this window were. A plain visibility test would
        // fail for each panel while the window is not yet on the screen, as during Form_Load.
        if (!panel->isVisibleTo(this))
            continue;
        const QSize hint = panel->minimumSizeHint();
        panelWidth = std::max(panelWidth, hint.width());
        panelHeight = std::max(panelHeight, hint.height());
    }
    m.panelWidth = std::max(kExtraWidth, tw(panelWidth + 1));  // a pixel spare for twips rounding

    // Above the bar the tree keeps room for two lines of text above its button; where the bar
    // stands the panels beside it show all their rows (the font's size moves it down to there).
    const int extraTop = m.frameTop - 60 + m.buttonHeight + 2;
    // Form_Resize ends the panels 120 above the bar, so the bar must stand at the panels' top plus
    // their height plus 120. With frameTop 240 and buttons of 375 the top is 240 - 60 + 375 + 2 =
    // 557, and the bar belongs 677 twips below the window's top plus the panels' height.
    m.panelSplit = extraTop + tw(panelHeight) + 120;
    // Form_Resize leaves the tree the split less frameTop, the button's height and 180. Adding
    // these to two lines of text and 8 pixels gives the highest place for the bar.
    m.smallestSplit = std::max(kSplitMinTop, m.frameTop + tw(2 * fm.height() + 8) + m.buttonHeight + 180);
    // Below it: the readings frame with its three buttons.
    m.bottomRoom = std::max(kSplitBottomRoom, 120 + m.frameTop + 3 * m.buttonHeight + 2 * 60 + 60);

    // The tree's column is at least as wide as "Refresh Selected Sensor" needs; the grid
    // beside the buttons keeps that width too.
    const int treeWidth = tw(needs(cmdRefresh) + 1);
    // What the frame adds around the window, its border and title bar. The smallest sizes are
    // applied to the frame, so this has to be part of them; without a frame it stays 0.
    int frameExtraW = 0;
    int frameExtraH = 0;
    if (const QMdiSubWindow* frame = subWindow()) {
        frameExtraW = frame->frameGeometry().width() - width();
        frameExtraH = frame->frameGeometry().height() - height();
    }
    // The width the upper half needs: 60 on either side of the frame, 60 left of the tree, 60
    // between tree and panels, and 60 at the right. The line below does the same for the grid and
    // its buttons, and the wider half decides.
    const int upper = 120 + treeWidth + 180 + m.panelWidth;
    const int lower = 120 + treeWidth + 240 + m.buttonWidth;
    m.smallestWidth = std::max(kMinWidth, std::max(upper, lower) + tw(frameExtraW));
    // Takes the lower of the two bar positions, so that even at its smallest height the window can
    // show all the rows of the panels above the bar and the three buttons below it.
    m.smallestHeight = std::max(kMinHeight, std::max(m.smallestSplit, m.panelSplit) + m.bottomRoom + tw(frameExtraH));
    return m;
}

// Gives the outer size, in pixels, at which the grid shows all its columns and some rows without
// scrolling. It depends on splitTop_ and on the present column widths, so it has to be asked again
// after either has changed.
QSize frmSensor::contentsFrameSize() const
{
    const Measures m = measures();
    const auto px = [](int twips) { return look::Px(twips); };
    // The grid: every column, its frame, and the scroll bar that a run's rows bring; below its
    // headings a few rows and the sideways scroll bar of a grid cut to the main window's area.
    int columns = 0;
    for (int c = 0; c < gridData->columnCount(); ++c)
        columns += gridData->columnWidth(c);
    // Room for a scroll bar is counted even when none is shown, so the columns are not squeezed
    // once the rows of a run bring one.
    const int scrollBar = gridData->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, gridData);
    const int gridWidth = columns + 2 * gridData->frameWidth() + scrollBar;
    const int gridHeight = gridData->horizontalHeader()->sizeHint().height() +
                           kShownRows * gridData->verticalHeader()->defaultSectionSize() + 2 * gridData->frameWidth() +
                           scrollBar;
    // Around it as Form_Resize lays the window out, with a pixel spare for the twips' rounding.
    const int innerWidth = px(2 * 60 + 240 + m.buttonWidth) + gridWidth + 1;
    // Form_Resize solved for the window's height: the bar's position, 120 around the readings
    // frame, the room for its caption and 60 below the grid. With the bar at 2800 and frameTop 240
    // that is 3220 twips plus the grid.
    const int innerHeight = px(splitTop_ + 120 + m.frameTop + 60) + gridHeight + 1;
    QMargins border;
    if (const QMdiSubWindow* frame = subWindow())
        border = frame->contentsMargins();
    // The greatest of three sizes counts, each in its own direction: the smallest allowed, the
    // default and what the contents need. A grid with few columns therefore does not shrink the
    // window below its default size.
    return {std::max({px(m.smallestWidth), px(kDefaultWidth), innerWidth + border.left() + border.right()}),
            std::max({px(m.smallestHeight), px(kDefaultHeight), innerHeight + border.top() + border.bottom()})};
}

// Enlarges the frame to what contentsFrameSize asks, as far as the main window's area allows. It
// does nothing once the user has sized the window, nor while the frame is minimised or maximised,
// where a new geometry would upset that state.
void frmSensor::fitToContents()
{
    QMdiSubWindow* frame = subWindow();
    if (!fitsContents_ || !frame || !frame->mdiArea() || frame->isMinimized() || frame->isMaximized())
        return;
    const QRect room = frame->mdiArea()->viewport()->rect();
    // Expanding the present size means the frame is never made smaller here, so a run that needs
    // fewer columns leaves it as it is. The wish is cut to the area first.
    const QSize size = frame->size().expandedTo(contentsFrameSize().boundedTo(room.size()));
    if (size == frame->size())
        return;
    // Grown to the right and downwards; moved left or up as far as the area needs.
    const QPoint at(std::max(0, std::min(frame->x(), room.width() - size.width())),
                    std::max(0, std::min(frame->y(), room.height() - size.height())));
    // Marks the resize as the program's own; without it eventFilter would take it for the user's
    // and stop the fitting. The earlier value is put back, not plain false, because Form_Resize
    // runs inside this call and uses the same flag.
    const bool sizing = std::exchange(sizingFrame_, true);
    frame->setGeometry(QRect(at, size));
    sizingFrame_ = sizing;
    // Read back from the frame, since the smallest size enforced inside setGeometry may have
    // changed what was asked for.
    fittedSize_ = frame->size();
}

void frmSensor::Form_Resize()
{
    const Measures m = measures();
    if (QMdiSubWindow* frame = subWindow()) {
        // (This runs inside the frame's own resize, before the frame's event filter sees it.)
        const QSize before = frame->size();
        // Enforcing the smallest size may resize the frame, which is not the user's doing either,
        // so it runs under the same flag.
        const bool sizing = std::exchange(sizingFrame_, true);
        const bool laidOut = Utils::EnforceMinSize(frame, m.smallestWidth, m.smallestHeight);
        sizingFrame_ = sizing;
        // Takes over a size changed by the minimum as the fitted one. The event filter sees the
        // outer resize only after this and would otherwise count the difference as the user's.
        if (fitsContents_ && frame->size() != before)
            fittedSize_ = frame->size();
        if (!laidOut)
            return;
    }
    const int innerHeight = look::Tw(height());
    const int innerWidth = look::Tw(width());
    const auto px = [](int twips) { return look::Px(twips); };

    // In a window too low for both limits the upper one wins: with a height of 3000 and 1700 kept
    // below, 2800 drops to 1300 and is then lifted to 1500. The result is stored, so a bar pushed
    // up by a low window does not come down by itself when the window grows again.
    splitTop_ = std::max(std::min(splitTop_, innerHeight - m.bottomRoom), m.smallestSplit);
    const int s = splitTop_;
    picSplit->setGeometry(0, px(s), width(), px(kSplitHeight));

    // The readings frame below the bar, its buttons in one column right of the grid.
    const int frameWidth = innerWidth - 2 * 60;
    const int frameHeight = innerHeight - s - 120;
    RTFrame->setGeometry(px(60), px(s + 60), px(frameWidth), px(frameHeight));
    // The 240 are 60 left of the grid, 90 between grid and buttons and 90 to the right of them.
    const int gridWidth = frameWidth - m.buttonWidth - 240;
    const int gridHeight = frameHeight - m.frameTop - 60;
    gridData->setGeometry(px(60), px(m.frameTop), px(gridWidth), px(gridHeight));
    rtfLog->setGeometry(gridData->geometry());
    const int buttonsLeft = 60 + gridWidth + 90;
    int top = m.frameTop;
    // Stop is left out because it adds no row of its own; it is laid over Start below, once Start
    // has its place.
    for (QPushButton* b : {cmdStart, cmdSingle, cmdClear}) {
        b->setGeometry(px(buttonsLeft), px(top), px(m.buttonWidth), px(m.buttonHeight));
        top += m.buttonHeight + 60;
    }
    cmdStop->setGeometry(px(buttonsLeft), cmdStart->y(), px(m.buttonWidth), px(m.buttonHeight));

    // The upper frame: the tree and its button, the title row and the panels on the right.
    const int infoHeight = s - 60;
    InfoFrame->setGeometry(px(60), 0, px(frameWidth), px(infoHeight));
    const int g = frameWidth - m.panelWidth - 60;
    chkDrop->setGeometry(px(g + m.panelWidth - m.dropWidth), px(m.frameTop - 60), px(m.dropWidth), px(m.buttonHeight));
    // The label's width is worked out from the button's pixel position, not from twips, so that
    // rounding leaves neither a gap nor an overlap between them.
    lblSensorRange1->setGeometry(px(g), chkDrop->y(), chkDrop->x() - px(g), chkDrop->height());
    const int extraTop = look::Tw(chkDrop->y() + chkDrop->height()) + 2;
    const int treeTop = m.frameTop;
    const int treeWidth = g + 60 - 180;
    const int treeHeight = infoHeight - treeTop - m.buttonHeight - 120;
    // In a very small window the sums can fall below zero; a control then gets no size instead of
    // a negative one.
    Tree->setGeometry(px(60), px(treeTop), px(std::max(treeWidth, 0)), px(std::max(treeHeight, 0)));
    cmdRefresh->setGeometry(px(60), px(treeTop + treeHeight + 60), Tree->width(), px(m.buttonHeight));
    // Taken from the button's pixels after it has been placed, so that the panels end level with
    // it.
    const int panelBottom = cmdRefresh->y() + cmdRefresh->height();
    lblNoSensor->setGeometry(px(g + 60), px(extraTop), px(m.panelWidth), std::max(panelBottom - px(extraTop), 0));
    for (QFrame* panel : {picPanelKoro, picPanelSensor})
        panel->setGeometry(px(g), px(extraTop), px(m.panelWidth), std::max(panelBottom - px(extraTop), 0));
    // The drop-down is a child of the window while g is counted inside InfoFrame, which starts 60
    // further right. The frame starts at height 0, so the vertical position needs no such step.
    extraLeft_ = px(g + 60);
    extraTop_ = px(extraTop);
    extraColumn_ = px(m.panelWidth);
    placeExtraPanel();
}

void frmSensor::sizeSwitchButtons()
{
    // "On" and "Off" side by side, each as narrow as the wider text allows.
    for (std::size_t s = 0; s < 2; ++s) {
        // The wider text limits both buttons, so they come out alike. The widths depend on the
        // font and must be set again when it changes, as SetFontSize does.
        const int width = std::max(buttonTextWidth(optPowerOn[s]), buttonTextWidth(cmdPowerOff[s]));
        optPowerOn[s]->setMaximumWidth(width);
        cmdPowerOff[s]->setMaximumWidth(width);
    }
}

void frmSensor::MoveSplitter(int top)
{
    // While the bar is dragged only the bar and splitTop_ change; the frames above and below keep
    // their places until the button is let go and eventFilter calls Form_Resize.
    const Measures m = measures();
    const int innerHeight = look::Tw(height());
    top = std::min(top, innerHeight - m.bottomRoom);
    top = std::max(top, m.smallestSplit);  // the upper limit wins in a window too small for both
    splitTop_ = top;
    picSplit->move(0, look::Px(top));
}

// Takes the events of the frame, the status panels, the tree, its viewport, the bar and the labels
// that can be clicked, each in a block of its own. Returning true keeps an event from the widget
// it was meant for. The order matters: mouse events are told apart only after the other kinds have
// been dealt with, and the cast to a mouse event relies on that.
bool frmSensor::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // The frame sized by the user (its border dragged, maximised, the windows tiled): from then
    // on the window keeps the size it is given.
    if (type == QEvent::Resize && watched == subWindow()) {
        // A resize under sizingFrame_, or one that arrives at the size last fitted, comes from the
        // program. Any other one ends the fitting for the rest of this window's life.
        if (!sizingFrame_ && static_cast<QResizeEvent*>(event)->size() != fittedSize_)
            fitsContents_ = false;
        return QWidget::eventFilter(watched, event);
    }
    // A status panel whose rows came to need more width than the column gives (a font or texts
    // changed after the column was measured): the column is measured again once the panel's
    // layout has run.
    if (type == QEvent::LayoutRequest && (watched == picPanelKoro || watched == picPanelSensor)) {
        // Put off until the event loop runs again, because the panel has not yet handled its
        // layout request at this point. The window is the timer's context, so the call is dropped
        // if the window is destroyed first. Once the column is wide enough the test fails, so the
        // new layout does not start a loop.
        QTimer::singleShot(0, this, [this, panel = static_cast<QWidget*>(watched)] {
            if (panel->isVisible() && panel->width() < panel->minimumSizeHint().width())
                Form_Resize();
        });
        return QWidget::eventFilter(watched, event);
    }
    if (watched == Tree && (type == QEvent::KeyPress || type == QEvent::ContextMenu)) {
        // The pop-up menu from the keyboard: Shift+F10 or the Menu key. Some platforms follow the
        // Menu key's press with a context-menu event of their own; that one is the same request.
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keys of the numeric pad carry a modifier of their own, which must not spoil the
            // comparisons below.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            const bool menuKey = key->key() == Qt::Key_Menu && mods == Qt::NoModifier;
            // Remembers whether the latest key press was the Menu key alone. Any other key pressed
            // in the tree sets it back, so a later context-menu request is not swallowed by
            // mistake.
            menuKeyServed_ = menuKey;
            if (menuKey || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                Tree_ContextKey();
                return true;
            }
            return QWidget::eventFilter(watched, event);
        }
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            // Reads the mark and clears it in one step: the event that follows a served Menu key
            // is dropped once, and the next one opens the menu again. In both cases the event is
            // kept from the tree.
            if (!std::exchange(menuKeyServed_, false))
                Tree_ContextKey();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!mouse)
        return QWidget::eventFilter(watched, event);
    auto* m = static_cast<QMouseEvent*>(event);
    if (watched == picSplit) {
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            splitDragging_ = true;
            picSplit->setPalette(withBackground(picSplit->palette(), palette().color(QPalette::Highlight)));
            picSplit->raise();
            return true;
        }
        // Moves count only after a press of the left button on the bar and while it is still held,
        // so passing over the bar does nothing.
        if (type == QEvent::MouseMove && splitDragging_ && (m->buttons() & Qt::LeftButton)) {
            // The pointer's position is relative to the bar, which moves along, so each move adds
            // only the distance still missing. At 15 twips to the pixel, a bar at 2800 with the
            // pointer 10 pixels below its top goes to 2800 + 150 - 2 = 2948.
            MoveSplitter(splitTop_ + look::Tw(static_cast<int>(m->position().y())) - 2);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && splitDragging_) {
            splitDragging_ = false;
            if (m->button() == Qt::LeftButton)
                Form_Resize();
            picSplit->setPalette(withBackground(picSplit->palette(), palette().color(QPalette::Window)));
            return true;
        }
        return false;
    }
    if (watched == Tree->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            // A press in the tree closes the drop-down panel. The button's toggled signal does the
            // work, and if it is not down nothing happens.
            chkDrop->setChecked(false);
            // A right click does not move the selection: the pop-up acts on the selected node.
            if (m->button() == Qt::RightButton)
                return true;
        } else if (type == QEvent::MouseMove) {
            Tree_MouseMove(m->position().toPoint());
        } else {
            // Other modifiers, such as the keypad's, are masked out first. The flag handed on is
            // true for Alt alone; Ctrl+Alt gives false.
            const Qt::KeyboardModifiers mods = m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            Tree_MouseUp(m->button(), mods == Qt::AltModifier, m->position().toPoint());
            // The press of the right button was kept from the tree above, so its release is kept
            // from it too.
            if (m->button() == Qt::RightButton)
                return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
        // Only labels on which a build method installed this filter get here. Their object names
        // choose the handler and their indexes tell it which row was clicked, so renaming one of
        // these labels silently cuts off its click.
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            const int index = look::IndexOf(label);
            if (label->objectName() == QLatin1String("lblSensorData"))
                lblSensorData_Click(index);
            else if (label->objectName() == QLatin1String("lblStatusData2"))
                lblStatusData2_Click(index);
            else if (label->objectName() == QLatin1String("lblStatusLabel"))
                lblStatusLabel_Click(index);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Closing ----------------------------------------------------------------------------------

bool frmSensor::CloseWindow()
{
    if (QMdiSubWindow* frame = subWindow())
        frame->close();
    else
        close();
    // closeEvent may refuse, and loaded_ then stays true. A false result tells the caller that the
    // window is still open and that whatever was to follow must wait.
    return !loaded_;
}

void frmSensor::closeEvent(QCloseEvent* event)
{
    // Never under a running connection, scan or refresh.
    if (busy_) {
        event->ignore();
        return;
    }
    // Comes before Form_Unload, which closes the port; afterwards no command could reach the
    // instrument any more.
    if (mSensor)
        mSensor->PowerDown(InstrumentGate(*mSensor).Permit());
    Form_Unload();
    event->accept();
}

void frmSensor::Form_Unload()
{
    services::MainWindow& main = services::mainWindow();
    // Cleared first, so that Loaded, CurrentSensor and the session queries already answer as if
    // there were no window when the steps below call into the rest of the program.
    loaded_ = false;
    lineClosed_ = false;
    main.ShowDialout(false);
    sessionIndex_ = 0;
    // The timers stop before the instrument is cleared, so no tick can ask for a reading from an
    // object that has just been emptied.
    timerRealTime->stop();
    Timer1->stop();
    if (mSensor)
        mSensor->Clear(true);
    configureMenus(false);
    ShowPanels(false);
    SessionSelected();
    // The port may be missing or closed already, for example after the line was lost, so both are
    // checked.
    if (CommControl* port = main.Port(); port && port->PortOpen())
        port->Close();
    gAccess.gbConnected = false;
    // The menus are set a second time because the port has been closed and gbConnected cleared
    // since the first call.
    configureMenus(false);
    main.ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::Unloaded));
    QWidget* frame = subWindow() ? static_cast<QWidget*>(subWindow()) : static_cast<QWidget*>(this);
    // Saved under the name that Form_Load asks for. Once a position is stored, the next window
    // opens at it and no longer fits itself to its contents.
    Utils::SaveFormPosition(frame, QStringLiteral("Sensor"));
    AppSettings::SaveText(QStringLiteral("Sensor"), QStringLiteral("Split"), QString::number(splitTop_));
    platform::desktop().setPointer(platform::Pointer::Default);
    // Cleared here and not left to the destructor, which may run later: a Display in between must
    // create a new window and not revive this one.
    if (gWindow == this)
        gWindow = nullptr;
    // Inside a frame the window is the frame's child and goes when the frame is destroyed. On its
    // own it has to see to its deletion, and it does so later because closeEvent is still running
    // on it.
    if (!subWindow())
        deleteLater();
}

// ---- The main window's commands on its active child ------------------------------------------------

bool frmSensor::mnuFilePrint()
{
    Utils::PrintWindowImage(*this, QStringLiteral("Print Sensor Window"));
    return true;
}

bool frmSensor::mnuFileClose()
{
    // The result does not carry the outcome of the close: it is true even when closeEvent refused
    // because the window is busy.
    CloseWindow();
    return true;
}

bool frmSensor::SetFontSize(int Size)
{
    fontPoints_ = Size;
    QFont f = font();
    f.setPointSizeF(Size);
    setFont(f);
    // The switch buttons come before measures, because their greatest widths are part of the width
    // the status panel asks for.
    sizeSwitchButtons();
    // A larger font may push the bar down so that the panels keep their rows; a smaller one leaves
    // it where it is.
    splitTop_ = std::max(splitTop_, measures().panelSplit);
    Form_Resize();
    Clear();
    return true;
}

bool frmSensor::Dump()
{
    if (mSensor)
        services::diagnostics().Dump(*mSensor, QString());
    return true;
}

bool frmSensor::DebugParams()
{
    services::diagnostics().DebugMath(mSensor);
    services::diagnostics().DebugMathToFront();
    return true;
}

QRect frmSensor::TreeOnScreen() const
{
    // An empty rectangle means that no tree is to be seen, so callers must test for that before
    // placing anything by it. Otherwise the result is in screen pixels.
    if (!loaded_ || !Tree->isVisible())
        return {};
    return QRect(Tree->mapToGlobal(QPoint(0, 0)), Tree->size());
}

QRect frmSensor::WindowOnScreen() const
{
    if (!loaded_ || !isVisible())
        return {};
    // The frame is measured when there is one, so the rectangle takes in its border and title bar
    // as well.
    const QWidget* frame = subWindow() ? static_cast<const QWidget*>(subWindow()) : this;
    return QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
}

// ---- What the scan shows on the main window ----------------------------------------------------

bool frmSensor::WindowLoaded() { return loaded_; }

void frmSensor::ProgressStart(int maximum)
{
    services::MainWindow& main = services::mainWindow();
    // A scan with nothing to count still gets one step, so the bar's range is never empty.
    const int steps = std::max(maximum, 1);
    if (callMaximum_ > 0) {
        // After a call: the bar counts in units of a call step times a scan step, so that it
        // starts exactly where the call left it and the last address fills it (a call answered
        // in its last second left it full, and full it stays).
        scanSteps_ = steps;
        // With a call that stopped at 20 of 60 and a scan of 10 steps, the bar runs to 600 and
        // starts at 200, a third of the way, just where the call left it.
        main.SetProgressMaximum(callMaximum_ * steps);
        main.SetProgressValue(callProgress_ * steps);
    } else {
        // 0 tells ProgressValue that no call came before, so it shows the scan's steps as they
        // are.
        scanSteps_ = 0;
        main.SetProgressMaximum(steps);
        main.SetProgressValue(0);
    }
    main.ShowProgress(true);
}

void frmSensor::ProgressValue(int value)
{
    services::MainWindow& main = services::mainWindow();
    // The scan shares out what the call left over. In the example of 20 of 60 and 10 steps, each
    // step adds 40 to the 200: step 1 shows 240 and step 10 shows 600, the full bar.
    const int shown = scanSteps_ > 0 ? callProgress_ * scanSteps_ + value * (callMaximum_ - callProgress_) : value;
    main.SetProgressValue(std::min(shown, main.ProgressMaximum()));
}

void frmSensor::ProgressEnd()
{
    // Reset before the main window is checked, so that the figures of this call do not distort the
    // next scan even when the method returns early.
    callProgress_ = 0;
    callMaximum_ = 0;
    scanSteps_ = 0;
    services::MainWindow& main = services::mainWindow();
    if (!main.Loaded())
        return;
    main.ShowProgress(false);
    main.SetProgressMaximum(100);
}

void frmSensor::DisableConfigMenu()
{
    // Which menus a scan turns off is decided in MenuRules, as for the steps Activated and
    // Unloaded, so a change to them belongs there and not in this window.
    services::mainWindow().ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::ScanStarted));
}

void frmSensor::StatisticsScanned() { frmStatistics::Scanned(); }
