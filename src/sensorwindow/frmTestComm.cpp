/*
 * Runs repeated Modbus read, write or blink tests against one sensor address and shows their
 * counts, errors and result rows in a modal dialog. Display gets the port open and holds the
 * global retry count at zero while the dialog is up. The boxes' texts are copied into tester_,
 * which judges them and does the tests; setRun starts and stops it and locks the controls to
 * match, and each Timer1 timeout asks it for one tick. showState and showGrid then copy its
 * counters and rows back to the window. An event filter on the window and its controls turns keys
 * and focus changes into the same calls, so a run can be ended from inside a tick that is still
 * waiting for a reply.
 */
#include "sensorwindow/frmTestComm.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/Named.h"
#include "platform/widgets/WaitGate.h"
#include "sensorwindow/ui/OwnPort.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Set only while Display's exec() is running. It is null again before the window is deleted, so
// Instance() cannot hand out a window that is being destroyed.
frmTestComm* gWindow = nullptr;

// Height of the coloured area alone. The frame adds one pixel on each side, so the whole bar is 18
// + 2 = 20 pixels high.
constexpr int kBarHeight = 18;

// The grid's header alignment, column by column.
const Qt::Alignment kColumnAlign[CommTest::GridColumns] = {
    Qt::AlignLeft,  Qt::AlignLeft,  Qt::AlignRight, Qt::AlignLeft,
    Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight};

// Makes a right-aligned caption. The parent owns it, so callers that never refer to it again can
// drop the pointer.
QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

// Blocks until the window is closed. The caller's retry count is put back on both ways out, after
// a failed opening of the port as well as after the dialog.
void frmTestComm::Display(qint32 ModbusAddress)
{
    const int savedRetries = gComm.giRetries;
    gComm.giRetries = 0;

    QString error;
    const OwnPort::Result port = OwnPort::OpenIfClosed(error);
    if (port == OwnPort::Result::Failed) {
        // Nothing could be tested: say why instead of showing a window whose every test fails.
        OwnPort::ShowOpenError(error);
        gComm.giRetries = savedRetries;
        return;
    }

    auto* window = new frmTestComm(ModbusAddress);
    gWindow = window;
    window->exec();
    gWindow = nullptr;
    // The window goes before the port is closed: its timer is a child and dies with it, so no tick
    // can reach a closed port.
    delete window;
    // A port that was already open when the window was asked for stays open for whoever opened it.
    OwnPort::CloseIfOpenedHere(port == OwnPort::Result::OpenedHere);
    gComm.giRetries = savedRetries;
}

frmTestComm* frmTestComm::Instance() { return gWindow; }

// The order of the calls matters beyond the tab chain. buildBottomPanel places chkRun, which
// buildBoxes makes; layOut needs the finished controls; connectControls uses the timer and menu
// from buildPopupMenu, and puts the event filter only on widgets that exist by then.
frmTestComm::frmTestComm(qint32 address)
    : QDialog(services::mainWindow().Widget(), Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTestComm"));
    setWindowTitle(QLatin1String(CommTest::Caption) + QString::number(address));
    setSizeGripEnabled(true);

    // The controls in the order of the tab chain: the warning, the boxes, the bar, the results,
    // the pages, then the bottom row.
    QLabel* warning = buildWarning();
    buildBoxes();
    QWidget* bar = buildBar();
    buildResults();
    QWidget* pages = buildPages();
    buildBottomPanel();
    layOut(warning, bar, pages);
    buildPopupMenu();
    connectControls();

    // Load: the address, the first test kind, no results yet.
    txtAddr->setText(CommTest::AddressText(address));
    // Setting the index in code does not emit activated, so cboTest_Click does not run and
    // applyTestKind has to be called by hand.
    cboTest->setCurrentIndex(0);
    applyTestKind();  // Run is off: nothing to switch off yet
    showState();
}

QLabel* frmTestComm::buildWarning()
{
    auto* warning = widgets::named<QLabel>(this, "lblWarning",
                                           QStringLiteral("WARNING! Do not run \"Write\" tests on sensors that contain "
                                                          "session data. Data may be erased or corrupted."));
    warning->setWordWrap(true);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    warning->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    return warning;
}

void frmTestComm::buildBoxes()
{
    cboTest = widgets::named<QComboBox>(this, "cboTest");
    cboTest->addItems({QStringLiteral("Read"), QStringLiteral("Write"), QStringLiteral("Blink")});
    txtAddr = widgets::named<QLineEdit>(this, "txtAddr");
    txtAddr->setAlignment(Qt::AlignRight);
    txtTries = widgets::named<QLineEdit>(this, "txtTries", QStringLiteral("0"));
    txtTries->setAlignment(Qt::AlignRight);
    cboRate = widgets::named<QComboBox>(this, "cboRate");
    cboRate->setEditable(true);
    cboRate->addItems({QStringLiteral("1000"), QStringLiteral("120"), QStringLiteral("60"), QStringLiteral("30"),
                       QStringLiteral("15"), QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("1")});
    cboRate->setEditText(QStringLiteral("1000"));
    lblRate = label(QStringLiteral("Tests/Min:"), this);
    lblRate->setObjectName(QStringLiteral("lblRate"));
    cboSize = widgets::named<QComboBox>(this, "cboSize");
    cboSize->setEditable(true);
    cboSize->addItems({QStringLiteral("2"), QStringLiteral("16"), QStringLiteral("40"), QStringLiteral("55"),
                       QStringLiteral("128"), QStringLiteral("245"), QLatin1String(CommTest::RampEntry)});
    cboSize->setEditText(QStringLiteral("40"));
    lblSize = label(QStringLiteral("Size (Bytes):"), this);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    // Without this, pressing Enter in an editable box would add the typed text to its list.
    for (QComboBox* box : {cboRate, cboSize})
        box->setInsertPolicy(QComboBox::NoInsert);

    chkRun = widgets::named<QPushButton>(this, "chkRun", QStringLiteral("Run"));
    chkRun->setCheckable(true);
}

QWidget* frmTestComm::buildBar()
{
    // The throughput bar: a green bar, a red bar over its left end, the text over both.
    auto* bar = new QWidget(this);
    bar->setFixedSize(CommTest::BarWidthPixels + 2, kBarHeight + 2);
    // Siblings are painted in the order they were made, so index 0 (green) lies at the bottom, 1
    // (red) above it and 2 (the text) on top. Changing the order would hide the text or the red
    // part.
    for (int i = 0; i < 3; ++i) {
        auto* l = widgets::named<QLabel>(bar, "lblPercent");
        look::SetIndex(l, i);
        lblPercent[static_cast<std::size_t>(i)] = l;
    }
    lblPercent[0]->setGeometry(0, 0, CommTest::BarWidthPixels + 2, kBarHeight + 2);
    lblPercent[0]->setFrameShape(QFrame::Box);
    // Starts with no width and hidden; showState sets the width from the counters.
    lblPercent[1]->setGeometry(1, 1, 0, kBarHeight);
    lblPercent[1]->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
    lblPercent[1]->hide();
    lblPercent[2]->setGeometry(1, 1, CommTest::BarWidthPixels, kBarHeight);
    lblPercent[2]->setAlignment(Qt::AlignCenter);
    lblPercent[2]->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); background: transparent;"));
    return bar;
}

void frmTestComm::buildResults()
{
    for (int i = 0; i < 2; ++i) {
        auto* l = widgets::named<QLabel>(this, "lblResults");
        look::SetIndex(l, i);
        lblResults[static_cast<std::size_t>(i)] = l;
    }
}

QWidget* frmTestComm::buildPages()
{
    TabStrip1 = widgets::named<QTabBar>(this, "TabStrip1");
    TabStrip1->addTab(QStringLiteral("Errors"));
    TabStrip1->addTab(QStringLiteral("Results"));
    txtErrors = widgets::named<QPlainTextEdit>(this, "txtErrors");
    txtErrors->setReadOnly(true);
    txtErrors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid = widgets::named<QTableWidget>(this, "grid", 1, CommTest::GridColumns);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The pop-up menu is opened by eventFilter instead, on the release of the right button or from
    // the keyboard.
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    const QStringList headers = CommTest::Headers();
    // The same index serves the header texts and kColumnAlign, so both need an entry for each of
    // the GridColumns columns.
    for (int c = 0; c < CommTest::GridColumns; ++c) {
        auto* item = new QTableWidgetItem(headers[c]);
        item->setTextAlignment(kColumnAlign[c] | Qt::AlignVCenter);
        grid->setHorizontalHeaderItem(c, item);
    }
    // QTabBar made tab 0 current when it was added, before TabStrip1_Click was connected, so the
    // matching page state is set by hand here.
    grid->hide();
    auto* pages = widgets::named<QWidget>(this, "tabPages");
    auto* pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(8, 8, 8, 8);
    pagesLayout->addWidget(txtErrors);
    pagesLayout->addWidget(grid);
    pages->setAutoFillBackground(false);
    return pages;
}

void frmTestComm::buildBottomPanel()
{
    bottomPanel_ = new QWidget(this);
    auto* idleLabel = new QLabel(QStringLiteral("Bytes recieved while idle:"), bottomPanel_);
    lblIdle = widgets::named<QLabel>(bottomPanel_, "lblIdle", QStringLiteral("0"));
    cmdCancel = widgets::named<QPushButton>(bottomPanel_, "cmdCancel", QStringLiteral("Close"));
    auto* bottom = new QHBoxLayout(bottomPanel_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(idleLabel);
    bottom->addWidget(lblIdle);
    bottom->addStretch(1);
    // Adding the button to this layout makes bottomPanel_ its parent, although buildBoxes created
    // it under the window.
    bottom->addWidget(chkRun);
    bottom->addWidget(cmdCancel);
}

void frmTestComm::layOut(QLabel* warning, QWidget* bar, QWidget* pages)
{
    auto* top = new QGridLayout;
    top->addWidget(label(QStringLiteral("Test:"), this), 0, 0);
    top->addWidget(cboTest, 0, 1);
    top->addWidget(label(QStringLiteral("Address:"), this), 0, 2);
    top->addWidget(txtAddr, 0, 3);
    top->addWidget(label(QStringLiteral("Retries:"), this), 0, 4);
    top->addWidget(txtTries, 0, 5);
    top->addWidget(lblRate, 1, 0);
    top->addWidget(cboRate, 1, 1);
    top->addWidget(lblSize, 1, 2);
    top->addWidget(cboSize, 1, 3);
    top->addWidget(label(QStringLiteral("Throughput:"), this), 2, 0);
    // The bar and the two result lines span columns 1 to 5, all the width to the right of the
    // captions. Left alignment keeps the fixed-size bar next to its caption.
    top->addWidget(bar, 2, 1, 1, 5, Qt::AlignLeft);
    top->addWidget(label(QStringLiteral("Results:"), this), 3, 0, Qt::AlignTop);
    top->addWidget(lblResults[0], 3, 1, 1, 5);
    top->addWidget(lblResults[1], 4, 1, 1, 5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addLayout(top);
    layout->addWidget(TabStrip1);
    // The stretch factor gives the extra height of an enlarged window to the errors and the grid.
    layout->addWidget(pages, 1);
    layout->addWidget(bottomPanel_);
    resize(560, 480);
}

void frmTestComm::buildPopupMenu()
{
    // The timer is only prepared here. setRun starts it, with the period of the run.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(CommTest::IdlePeriodMs);

    mnuPopup = widgets::named<QMenu>(this, "mnuPopup");
    QAction* clear = mnuPopup->addAction(QStringLiteral("C&lear"));
    clear->setObjectName(QStringLiteral("mnuPopupClear"));
    QAction* copy = mnuPopup->addAction(QStringLiteral("&Copy"));
    copy->setObjectName(QStringLiteral("mnuPopupCopy"));
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    QAction* run = mnuPopup->addAction(QStringLiteral("&Run"));
    run->setObjectName(QStringLiteral("mnuRopupRun"));
    run->setShortcut(QKeySequence(QStringLiteral("F5")));
    connect(clear, &QAction::triggered, this, &frmTestComm::mnuPopupClear_Click);
    connect(copy, &QAction::triggered, this, [this] {
        mnuPopupCopy_Click();
        // After a copy from the menu the current cell goes to the first row in the same column.
        // currentColumn() is -1 when there is no current cell, and column 0 is taken then. Ctrl+C
        // pressed in the window calls mnuPopupCopy_Click directly and leaves the current cell
        // alone.
        grid->setCurrentCell(0, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
    });
    connect(run, &QAction::triggered, this, &frmTestComm::ToggleRun);
}

void frmTestComm::connectControls()
{
    // activated comes from the user's choice alone, and also when the entry already shown is
    // chosen again. Picking "Write" a second time therefore ends a run and shows the caution once
    // more.
    connect(cboTest, &QComboBox::activated, this, [this](int) { cboTest_Click(); });
    connect(chkRun, &QPushButton::clicked, this, [this](bool on) {
        // The button's state is the run's state; setRun decides.
        chkRun->setChecked(tester_.running());
        // setChecked does not emit clicked, so putting the button back does not call this handler
        // again.
        setRun(on);
    });
    connect(Timer1, &QTimer::timeout, this, &frmTestComm::Timer1_Timer);
    // A page shows once its tab is current, by a click or by the arrow keys on the tab bar.
    connect(TabStrip1, &QTabBar::currentChanged, this, &frmTestComm::TabStrip1_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTestComm::cmdCancel_Click);

    // Stop (and Esc, the window's closing) is taken while a test's request waits for its reply:
    // that request ends then, and is not counted.
    widgets::TakeStopWhileLineWaits(this, {chkRun});

    // The window sees keys before its controls, and the boxes' focus changes.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Mouse events over the cells arrive at the viewport, not at the grid itself, and eventFilter
    // looks for the right button there. Key events go to the grid.
    grid->viewport()->installEventFilter(this);
    installEventFilter(this);
}

// Events can still arrive while the members and child widgets are torn down. The flag makes
// eventFilter return before it touches any of them.
frmTestComm::~frmTestComm() { destroying_ = true; }

// Hands over the texts as typed; StartRun decides whether they can be used. This happens once at
// the start of a run, and after that only the retries text is read again.
void frmTestComm::readBoxes()
{
    tester_.testText = cboTest->currentText();
    tester_.addressText = txtAddr->text();
    tester_.retriesText = txtTries->text();
    tester_.rateText = cboRate->currentText();
    tester_.sizeText = cboSize->currentText();
}

void frmTestComm::cboTest_Click()
{
    // The run ends before the new kind is applied, so the caution for "Write" never waits for an
    // answer while tests of the former kind go on.
    setRun(false);
    platform::clock().processEvents();
    applyTestKind();
}

// A blink test has no data size, so the size box and its caption are hidden for it. The names
// compared here must match the entries that buildBoxes adds. The caution appears when "Write" is
// chosen, not when the run starts.
void frmTestComm::applyTestKind()
{
    const bool sized = cboTest->currentText() != QLatin1String("Blink");
    lblSize->setVisible(sized);
    cboSize->setVisible(sized);
    if (cboTest->currentText() == QLatin1String("Write"))
        platform::prompts().information(QLatin1String(CommTest::WriteCaution), platform::appTitle());
}

void frmTestComm::ToggleRun() { setRun(!tester_.running()); }

// Can be called at any time with either value. A request for the state the tester is already in
// starts and stops nothing, and only brings the controls and the button into line with it. Focus
// changes rely on this, since they ask for "off" whether or not a run is on.
void frmTestComm::setRun(bool on)
{
    if (on && !tester_.running()) {
        readBoxes();
        // Every result but Started returns from inside the switch, before a control is locked or
        // the timer started, so the boxes stay open for correction.
        switch (tester_.StartRun()) {
        case CommTester::Start::Started:
            break;
        case CommTester::Start::BroadcastAddress:
            platform::desktop().beep();
            platform::prompts().warning(QLatin1String(CommTest::BroadcastRefused), windowTitle());
            chkRun->setChecked(false);
            return;
        case CommTester::Start::Refused: {
            platform::desktop().beep();
            platform::prompts().warning(tester_.refusal(), windowTitle());
            chkRun->setChecked(false);
            // Back to the box whose text was refused, to be typed again.
            const char* refused = tester_.refusedBox();
            // The names are compared by address, not by their letters, so refusedBox() has to
            // return the CommTest constants themselves. Any other pointer leads to the rate box.
            QWidget* box = refused == CommTest::AddressBox ? static_cast<QWidget*>(txtAddr)
                           : refused == CommTest::RetriesBox ? static_cast<QWidget*>(txtTries)
                           : refused == CommTest::SizeBox    ? static_cast<QWidget*>(cboSize)
                                                             : static_cast<QWidget*>(cboRate);
            // Entering a box asks for setRun(false), which is harmless here because the run never
            // started.
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
        default:
            platform::desktop().beep();
            chkRun->setChecked(false);
            return;
        }
        // Shows the size as the tester holds it after StartRun, which may differ from what was
        // typed.
        cboSize->setEditText(tester_.sizeText);
        Utils::LockControl(cboTest, true);
        // txtTries is not locked: if the focus is there when F5 starts the run, it can still be
        // edited, and Timer1_Timer reads its text before each tick.
        txtAddr->setReadOnly(true);
        // A box about to be disabled hands its focus to Run (F5 pressed in it): left to Qt, the
        // focus would move on to the next box, whose entering switches the run off again. The
        // box is not checked on the way out: the run has taken its text as it stands.
        QWidget* focused = QApplication::focusWidget();
        // A focused child, such as the line edit inside an editable combo box, counts as the box
        // itself.
        if (focused && (focused == cboRate || focused == cboSize || cboRate->isAncestorOf(focused) ||
                        cboSize->isAncestorOf(focused))) {
            startingRun_ = true;
            chkRun->setFocus(Qt::OtherFocusReason);
            startingRun_ = false;
        }
        cboRate->setEnabled(false);
        cboSize->setEnabled(false);
        showGrid();
        Timer1->start(tester_.timerPeriodMs());
    } else if (!on && tester_.running()) {
        // The run is marked as ended before the waiting request is cancelled. When that request
        // returns into Tick, the tester already knows that it is stopped.
        tester_.StopRun();
        // A test whose request waits for its reply now ends at once.
        Modbus::CancelRun();
        // The last tests may not have been shown yet (a tick not due for a redraw): the totals and
        // the grid show the run as it ended, both with the same count.
        showState();
        showGrid();
    }
    if (!tester_.running()) {
        Utils::LockControl(cboTest, false);
        txtAddr->setReadOnly(false);
        cboRate->setEnabled(true);
        cboSize->setEnabled(true);
        if (tester_.timerEnabled() && Timer1->isActive())
            Timer1->setInterval(tester_.timerPeriodMs());
    }
    // The caption and the pressed look are taken from the tester, not from the argument, so they
    // stay right when a run ended by itself.
    chkRun->setChecked(tester_.running());
    chkRun->setText(tester_.running() ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

// Does one tick and shows what came of it. Events are handled while a request waits, so another
// timeout can arrive inside Tick; ticking_ drops it instead of starting a second request. A Stop
// in that time runs setRun(false) within this call, and the code after Tick has to cope with a run
// that is already over.
void frmTestComm::Timer1_Timer()
{
    if (ticking_ || closing_)
        return;
    ticking_ = true;
    const bool wasRunning = tester_.running();
    // Read on each tick, so a changed retry count takes effect without a new start.
    tester_.retriesText = txtTries->text();
    {
        // The guard spans Tick alone; the display work below runs outside it.
        const Modbus::CancellableRun run;
        tester_.Tick();
    }
    if (tester_.sizeText != cboSize->currentText())
        cboSize->setEditText(tester_.sizeText);
    // At a high rate a test is done every few milliseconds: the counters and the grid are shown
    // at a pace a person reads, and as they stand when the run ends or adds a row.
    const int rowsAdded = wasRunning ? tester_.takeRowsAdded() : 0;
    if (showPace_.due(!tester_.running() || rowsAdded > 0)) {
        showState();
        // Ticks outside a run refresh the counters and the idle bytes, but leave the grid alone.
        if (wasRunning) {
            showGrid();
            // Scrolling only when a row was added lets the user look at earlier rows between
            // additions.
            if (rowsAdded > 0)
                grid->scrollToBottom();
        }
    }
    // The run ended during Tick, by itself or by a Stop. The tester is already stopped, so this
    // call only unlocks the boxes and resets the button; the last figures were shown just above.
    if (wasRunning && !tester_.running())
        setRun(false);
    // Cleared before the events are handled, so a timeout delivered there does its tick instead of
    // being dropped. Nothing after that call uses the state of this tick.
    ticking_ = false;
    if (wasRunning)
        platform::clock().processEvents();
}

void frmTestComm::showState()
{
    const CommTest::Counters& c = tester_.counters();
    lblResults[0]->setText(tester_.resultLine0());
    lblResults[1]->setText(tester_.resultLine1());
    // Until a test has been counted there is no success rate to show, so the bar is left as it is.
    if (tester_.anyTest()) {
        lblPercent[0]->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0);"));
        const int red = CommTest::RedBarWidth(c);
        lblPercent[1]->setFixedWidth(red);
        lblPercent[1]->setVisible(c.errors > 0);
        lblPercent[2]->setText(CommTest::SuccessText(c));
    }
    lblIdle->setText(QString::number(tester_.idleBytes()));
    // Setting the text resets the cursor, the selection and the scroll position. It is therefore
    // done only when the text has changed, and the view then moves to the newest error at the end.
    if (txtErrors->toPlainText() != tester_.errorText()) {
        txtErrors->setPlainText(tester_.errorText());
        txtErrors->verticalScrollBar()->setValue(txtErrors->verticalScrollBar()->maximum());
    }
}

// Makes the table match the tester's rows cell by cell. Shrinking the row count deletes the
// surplus items, existing items are reused, and equal texts are not set again, which spares
// repainting at high test rates.
void frmTestComm::showGrid()
{
    const auto& rows = tester_.rows();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < CommTest::GridColumns; ++c) {
            const QString& text = rows[static_cast<std::size_t>(r)][c];
            QTableWidgetItem* item = grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(kColumnAlign[c] | Qt::AlignVCenter);
                grid->setItem(r, c, item);
            }
            if (item->text() != text)
                item->setText(text);
        }
}

// visualItemRect gives viewport coordinates, so the point is mapped from the viewport and not from
// the grid. With no current item the menu opens at the viewport's top left corner.
void frmTestComm::popupAtCurrentCell()
{
    const QTableWidgetItem* cell = grid->currentItem();
    const QPoint at = cell ? grid->visualItemRect(cell).center() : QPoint(0, 0);
    mnuPopup->popup(grid->viewport()->mapToGlobal(at));
}

void frmTestComm::mnuPopupClear_Click()
{
    // The run stops first, so that no later test adds a row to the emptied grid.
    setRun(false);
    tester_.ClearRows();
    showGrid();
}

// Copies the whole grid as the tester formats it, whatever cells are selected.
void frmTestComm::mnuPopupCopy_Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(tester_.GridText());
}

void frmTestComm::TabStrip1_Click(int tab)
{
    // QTabBar reports -1 when no tab is current.
    if (tab < 0)
        return;
    TabStrip1->setCurrentIndex(tab);
    txtErrors->setVisible(tab == 0);
    grid->setVisible(tab == 1);
}

// The flag is set first because processEvents below may deliver timeouts and focus changes:
// Timer1_Timer then does nothing, and a box with a wrong text does not hold the window open. It
// also makes a second Esc or click during the closing do nothing.
void frmTestComm::cmdCancel_Click()
{
    if (closing_)
        return;
    closing_ = true;
    // A test whose request waits for its reply ends at once.
    Modbus::CancelRun();
    Timer1->stop();
    platform::clock().processEvents();
    // This may run inside a Tick that was waiting for its reply. done() only asks the dialog's
    // event loop to end, so exec() returns, and Display deletes the window, after that Tick has
    // come back.
    done(QDialog::Rejected);
}

// QDialog calls this for the title bar's close button, so that way out also cancels the request
// and stops the timer.
void frmTestComm::reject() { cmdCancel_Click(); }

// Tells whether the focus may leave the box with its present text. A false result makes
// eventFilter bring the focus back. Some refusals show a message first; a bad address, retry count
// or rate that passes the whole-number check gets only the caller's beep.
bool frmTestComm::boxLeft(QWidget* box)
{
    // Every box takes whole numbers: a fraction or a number with two readings is refused under
    // the box's caption, in whichever box.
    const QString text = box == txtAddr   ? txtAddr->text()
                         : box == txtTries ? txtTries->text()
                         : box == cboSize  ? cboSize->currentText()
                         : box == cboRate  ? cboRate->currentText()
                                           : QString();
    const char* caption = box == txtAddr   ? CommTest::AddressBox
                          : box == txtTries ? CommTest::RetriesBox
                          : box == cboSize  ? CommTest::SizeBox
                                            : CommTest::RateBox;
    if (const QString refusal = CommTest::WholeRefusal(caption, text); !refusal.isEmpty()) {
        if (box == cboSize)  // the other boxes' refusals beep where they are left
            platform::desktop().beep();
        platform::prompts().warning(refusal, platform::appTitle());
        return false;
    }
    if (box == txtAddr)
        return CommTest::AddressTextOk(txtAddr->text());
    if (box == txtTries)
        return CommTest::RetriesTextOk(txtTries->text());
    if (box == cboSize) {
        const std::optional<QString> size = CommTest::CheckedSize(cboSize->currentText());
        if (!size) {
            platform::desktop().beep();
            platform::prompts().warning(QLatin1String(CommTest::SizeNotNumeric), platform::appTitle());
            return false;
        }
        // The checked form replaces what was typed, so the box shows the size that will be used.
        cboSize->setEditText(*size);
        return true;
    }
    // A rate from which no timer period can be made is refused.
    if (box == cboRate)
        return CommTest::PeriodMs(CommTest::TextValue(cboRate->currentText())).has_value();
    return true;
}

bool frmTestComm::eventFilter(QObject* watched, QEvent* event)
{
    if (destroying_)
        return false;
    switch (event->type()) {
    // Qt sends ShortcutOverride before KeyPress for the same stroke. Accepting it keeps the key
    // from going to a shortcut, and acting only on KeyPress makes one stroke of F5 toggle the run
    // once, not twice.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // The open pop-up menu takes its own keys: Esc closes it (not the window), its items'
        // letters and shortcuts choose them.
        if (watched == mnuPopup)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            if (press)
                ToggleRun();
            return true;
        }
        // This takes the copy key in each filtered control, so it copies the grid even when text
        // is selected in a box or in the errors page.
        if (key->matches(QKeySequence::Copy)) {
            event->accept();
            if (press)
                mnuPopupCopy_Click();
            return true;
        }
        if (key->key() == Qt::Key_Escape && press) {
            cmdCancel_Click();
            return true;
        }
        // The grid's pop-up menu from the keyboard: the Menu key or Shift+F10.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (press && watched == grid &&
            ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
             (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))) {
            popupAtCurrentCell();
            return true;
        }
        break;
    }
    case QEvent::ContextMenu:
        // Some platforms follow a Menu key the grid did not take with a request of their own.
        if (watched == grid && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            // If the key press has already opened the menu, the request that follows must not open
            // it again. Requests caused by the mouse are left out, since the release of the right
            // button serves them.
            if (!mnuPopup->isVisible())
                popupAtCurrentCell();
            return true;
        }
        break;
    case QEvent::FocusIn: {
        QWidget* w = qobject_cast<QWidget*>(watched);
        // An editable combo box's line edit stands for the box.
        if (w && w->parentWidget() && (w->parentWidget() == cboSize || w->parentWidget() == cboRate))
            w = w->parentWidget();
        // Entering the address, retries or size box ends a run, for whatever reason the focus
        // came, including a return to this window from another one.
        if (w == cboSize || w == txtAddr || w == txtTries)
            setRun(false);
        // With the whole text selected, typing replaces the old value.
        if (w == txtAddr || w == txtTries)
            Utils::SelectAllText(w);
        break;
    }
    case QEvent::FocusOut: {
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (w && w->parentWidget() && (w->parentWidget() == cboSize || w->parentWidget() == cboRate))
            w = w->parentWidget();
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a pop-up, such as a combo box's own list, does
        // not count as leaving the box, so a half-typed text is not refused then.
        if (closing_ || startingRun_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        if ((w == txtAddr || w == txtTries || w == cboSize || w == cboRate) && !boxLeft(w)) {
            // The size box has already beeped in boxLeft.
            if (w != cboSize)
                platform::desktop().beep();
            // The focus is still on its way to the next widget, so it is fetched back only once
            // the event loop runs again. Passing w as the context drops the call if the box is
            // gone by then.
            QTimer::singleShot(0, w, [w] { w->setFocus(); });
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (watched == grid->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            mnuPopup->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    default:
        break;
    }
    // Whatever was not consumed above goes on to the control as usual.
    return QDialog::eventFilter(watched, event);
}
