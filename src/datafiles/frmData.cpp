/*
 * Shows one data file at a time in a grid that holds only the current page of records. Display
 * creates or reuses the single window, LoadFile reads the file into mSensor and builds grid_,
 * GridInit fills the fixed rows, and DisplayScreen fills the record rows below them. Scroll bar,
 * keys and wheel all change the position of vsb, from which datafiles::paging derives mTopRecord.
 * Form_Resize works out how many records make a page and sets the scroll range to match. While
 * mBusy is set DisplayScreen draws nothing, which covers the times when file, grid and scroll
 * range do not yet agree.
 */
#include "datafiles/frmData.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsGuard.h"
#include "link/UtilsHelpers.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/FrozenColumnsTable.h"
#include "platform/widgets/LiteralText.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The one window in use: set by Display and cleared by Form_Unload, which may be some time before
// Qt deletes the widget. Code that finds it null must not expect that the old object is gone
// already.
frmData* gWindow = nullptr;

// Passes the shell's calls on to the current window. SetFocus, Unload and Export do nothing when
// there is none.
class DataWindowService : public services::DataWindow {
public:
    bool Loaded() override { return frmData::Loaded(); }
    bool Display(const QString& fileName) override { return frmData::Display(fileName); }
    // Only notes the wish; the next Display that ends with a file shown uses it and clears it.
    void SetMaximized() override { maximizeNext = true; }
    QString CurrentFile() override { return frmData::CurrentFile(); }
    void SetFocus() override
    {
        if (frmData* w = frmData::Instance())
            w->BringToFront();
    }
    void Unload() override
    {
        if (frmData* w = frmData::Instance())
            w->Unload();
    }
    void Export(const QString& fileName, int filterIndex) override
    {
        if (frmData* w = frmData::Instance())
            w->Export(fileName, filterIndex);
    }
    bool maximizeNext = false;
};
DataWindowService gService;

// The order must match the values that showHeader writes into lblData, since caption and value are
// paired by index.
const char* const kCaptions[] = {"Sensor SN", "Sensor Type", "Sensor Name", "Session", "Records"};
// Also compared with lastPanel1 in Form_Unload, to tell whether the status bar still shows this
// window's text.
const QString kReading = QStringLiteral("Reading Data File");
// Panel 1 once the file is shown, beside the time the reading took.
const QString kRead = QStringLiteral("Data File Read");
// Smallest frame size, in the units that Utils::EnforceMinSize takes.
constexpr int kMinWidth = 5500;
constexpr int kMinHeight = 5255;
// The records a newly opened window shows where the main window has room for them.
constexpr int kOpeningRecords = 15;
const QColor kWarningColour(196, 0, 0);

void statusBar(const QString& panel1, const QString& panel2) { hooks::mainWindow().StatusBar(panel1, panel2); }

QString lastPanel1;  // what this window last put into status panel 1

// A "-" is passed on but not remembered, so lastPanel1 still holds the reading text while the
// record counts go by, and Form_Unload can recognise it.
void setStatus(const QString& panel1, const QString& panel2)
{
    if (panel1 != QLatin1String("-"))
        lastPanel1 = panel1;
    statusBar(panel1, panel2);
}

}  // namespace

// ---- The program's File Display window -----------------------------------------------------------

void frmData::Install() { services::setDataWindow(&gService); }

frmData* frmData::Instance() { return gWindow; }

// False while Form_Load is still at work, although gWindow is already set by then.
bool frmData::Loaded() { return gWindow && gWindow->loaded_; }

QString frmData::CurrentFile()
{
    if (!gWindow || !gWindow->mSensor)
        return {};
    return gWindow->mSensor->Filename();
}

// Shows FileName, or lets the user choose when it is empty. True means that the window ends up
// with a file in it, which may be the one it had before if the choice was cancelled.
bool frmData::Display(const QString& fileName)
{
    // The Alt key is read at once, before a file dialog can give the user time to let go of it.
    const bool showRaw = platform::desktop().altDown();
    const bool created = !gWindow;
    if (!gWindow) {
        auto* w = new frmData;
        gWindow = w;
        services::mainWindow().AddChild(w, look::ToolbarIcon(QStringLiteral("DataWin")), [w] { w->Form_Activate(); },
                                        [w] { w->Form_Deactivate(); }, {});
        // Comes after AddChild because Form_Load restores the position of the frame that
        // subWindow() finds, and that frame is the window's parent.
        w->Form_Load();
    }
    frmData* w = gWindow;
    // Dialogs and messages during loading handle events, in which the window may be closed and
    // deleted. The guard is null then, and nothing of w may be touched.
    QPointer<frmData> guard(w);
    w->mShowRaw = showRaw;
    w->mScrollStep = 1;
    if (!fileName.isEmpty())
        w->LoadFile(fileName);
    else
        w->openDialog(false);
    if (!guard)
        return false;
    // LoadFile empties mFileName and mSensor when it fails, so this one test covers a cancelled
    // first choice, an unreadable file and an empty one.
    if (w->mFileName.isEmpty() || !w->mSensor || w->mSensor->Filename().isEmpty()) {
        w->Unload();
        return false;
    }
    QWidget* frame = w->subWindow() ? static_cast<QWidget*>(w->subWindow()) : static_cast<QWidget*>(w);
    if (gService.maximizeNext || w->maximized_) {
        // Both wishes count for one showing only; a later Display leaves the window's state to the
        // user.
        gService.maximizeNext = w->maximized_ = false;
        frame->showMaximized();
    } else if (frame->isMinimized()) {
        frame->showNormal();
    } else {
        frame->show();
    }
    w->show();
    // From here on Form_Unload stores the window's position; a window that never appeared leaves
    // the stored one alone.
    w->shown_ = true;
    // Only a new window is grown, so opening another file keeps the size that the user gave it.
    if (created)
        w->growToContents();
    w->BringToFront();
    return true;
}

// ---- Construction ----------------------------------------------------------------------------------

frmData::frmData() { buildControls(); }

frmData::~frmData()
{
    // The comparison matters: Form_Unload may have cleared gWindow and a newer window may have
    // taken its place before this one is deleted.
    if (gWindow == this)
        gWindow = nullptr;
}

// Null when the window has no MDI frame around it; the callers then work on the window itself.
QMdiSubWindow* frmData::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

// True when the MDI area's current child is some other window. Loading and unloading then leave
// the shared menus and the font size box alone, since these belong to that child.
bool frmData::behindAnotherChild() const
{
    QMdiSubWindow* frame = subWindow();
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    QMdiSubWindow* current = area ? area->currentSubWindow() : nullptr;
    return current && current != frame;
}

void frmData::buildControls()
{
    setObjectName(QStringLiteral("frmData"));
    setFont(look::SansFont(9.75));
    setWindowTitle(QStringLiteral("File Display"));
    widgets::FitTitle(this);  // the frame shows the file's name whole
    // Only the grid takes dropped files; eventFilter handles the drag events for it.
    setAcceptDrops(false);

    framInfo = new QFrame(this);
    framInfo->setObjectName(QStringLiteral("framInfo"));
    for (int i = 0; i < 5; ++i) {
        lblInfo[i] = new QLabel(QString::fromLatin1(kCaptions[i]), framInfo);
        lblInfo[i]->setObjectName(QStringLiteral("lblInfo_%1").arg(i));
        lblInfo[i]->setAlignment(Qt::AlignCenter);
        lblData[i] = new QLabel(QStringLiteral("..."), framInfo);
        lblData[i]->setObjectName(QStringLiteral("lblData_%1").arg(i));
        lblData[i]->setAlignment(Qt::AlignCenter);
        lblData[i]->setFrameShape(QFrame::Box);
        lblData[i]->setTextFormat(Qt::PlainText);  // the file's names as they stand
    }
    chkStatistics = new QCheckBox(QStringLiteral("Statistics"), framInfo);
    chkStatistics->setObjectName(QStringLiteral("chkStatistics"));
    chkStatistics->setToolTip(QStringLiteral("Show file statistics"));
    // Checked before the signal is connected, so the handler does not run while the grid and the
    // scroll bar are still to be created.
    chkStatistics->setChecked(true);
    connect(chkStatistics, &QCheckBox::toggled, this, [this] { chkStatistics_Click(); });

    gridData = new widgets::FrozenColumnsTable(this);
    gridData->setObjectName(QStringLiteral("gridData"));
    // The first two columns stay in place while the others scroll sideways.
    gridData->setFrozenColumns(2);
    gridData->horizontalHeader()->hide();
    gridData->verticalHeader()->hide();
    gridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid never holds more than a page, so a bar of its own would be of no use; vsb stands
    // for the whole file.
    gridData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridData->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridData->setWordWrap(false);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    gridData->setTabKeyNavigation(false);
    gridData->viewport()->setAcceptDrops(true);
    gridData->setAcceptDrops(true);
    gridData->viewport()->installEventFilter(this);
    gridData->installEventFilter(this);
    // After a click the focus moves to picFocus, so the arrow keys page through the file from
    // there. Without a scroll bar the grid keeps the focus and its cursor.
    connect(gridData, &QTableWidget::cellClicked, this, [this] {
        if (vsb->isVisible() && vsb->isEnabled())
            picFocus->setFocus();
    });

    vsb = new QScrollBar(Qt::Vertical, this);
    vsb->setObjectName(QStringLiteral("vsb"));
    vsb->setMinimum(1);
    vsb->setMaximum(1);
    // During a drag the value changes as well; those changes are left to sliderMoved, which also
    // shows the record number. The release then ends in vsb_Change, which hides that number.
    connect(vsb, &QScrollBar::valueChanged, this, [this] {
        if (!vsb->isSliderDown())
            vsb_Change();
    });
    connect(vsb, &QScrollBar::sliderMoved, this, [this] { vsb_Scroll(); });
    connect(vsb, &QScrollBar::sliderReleased, this, [this] { vsb_Change(); });

    txtScroll = new QLineEdit(this);
    txtScroll->setObjectName(QStringLiteral("txtScroll"));
    txtScroll->setAlignment(Qt::AlignCenter);
    txtScroll->setReadOnly(true);
    txtScroll->setFocusPolicy(Qt::NoFocus);
    txtScroll->setStyleSheet(QStringLiteral("background: #ffffe1; color: black;"));
    txtScroll->hide();

    picFocus = new QWidget(this);
    picFocus->setObjectName(QStringLiteral("picFocus"));
    picFocus->setFocusPolicy(Qt::StrongFocus);
    // One pixel large: it is there to hold the keyboard focus, and its key presses reach
    // eventFilter.
    picFocus->resize(1, 1);
    picFocus->installEventFilter(this);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

// ---- Load, activation, unload ----------------------------------------------------------------------

int frmData::fontPoints() const { return static_cast<int>(std::lround(font().pointSizeF())); }

void frmData::configureFileMenus(bool fileOpen) { services::mainWindow().ConfigureFileMenus(fileOpen); }

void frmData::Form_Load()
{
    // Stays set until LoadFile has built a grid, so the layouts run from here calculate but draw
    // nothing.
    mBusy = true;
    // Never below 1, because the number of lines on a page is found by dividing by it.
    mRowHeight = std::max(look::Tw(gridData->verticalHeader()->defaultSectionSize()), 1);
    QWidget* frame = subWindow() ? static_cast<QWidget*>(subWindow()) : static_cast<QWidget*>(this);
    Utils::RestoreFormPosition(frame, QStringLiteral("Data"), 0, 0, 6100, 5100);
    mTopRecord = -1;
    mRecordCount = 0;
    gridData->hide();
    framInfo->hide();
    setWindowTitle(QStringLiteral("File Display"));
    // The menus and the font size box show the state of the current child, so a window opened
    // behind another one leaves them as they are.
    if (!behindAnotherChild()) {
        configureFileMenus(false);
        services::mainWindow().ShowFontSize(fontPoints());
    }
    SetFontSize(fontPoints());
    Timer1->start();
    // Set last, so the SetFontSize call above does not yet try to rebuild a grid.
    loaded_ = true;
}

void frmData::Form_Activate()
{
    services::MainWindow& main = services::mainWindow();
    main.ShowFontSize(fontPoints());
    // The file menus are switched by the record count, so a window without a file does not offer
    // them.
    main.ConfigureFileMenus(mRecordCount > 0);
}

void frmData::Form_Deactivate()
{
    services::MainWindow& main = services::mainWindow();
    main.HideFontSize();
    main.ConfigureFileMenus(false);
}

// Brings a minimised frame back first, then makes it the active child. The focus ends on picFocus,
// so the paging keys work at once.
void frmData::BringToFront()
{
    if (QMdiSubWindow* frame = subWindow()) {
        if (frame->isMinimized())
            frame->showNormal();
        frame->raise();
        services::mainWindow().SetActiveChild(frame);
    }
    picFocus->setFocus();
}

void frmData::Unload()
{
    if (unloading_)
        return;
    // Runs before the frame is closed, while its geometry can still be stored. The closeEvent that
    // follows calls it again and returns at once, because unloading_ is set.
    Form_Unload();
    if (QMdiSubWindow* frame = subWindow())
        frame->close();
    else
        deleteLater();
}

void frmData::closeEvent(QCloseEvent* event)
{
    // Covers a window closed by its frame's own button, which does not pass through Unload.
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmData::Form_Unload()
{
    if (unloading_)
        return;
    unloading_ = true;
    mBusy = true;
    Timer1->stop();
    mSensor.reset();
    mTopRecord = -1;
    mRecordCount = 0;
    // Asked once and kept, so the menus and the font size box are both treated by the same answer.
    const bool behind = behindAnotherChild();
    if (!behind)
        configureFileMenus(false);
    loaded_ = false;
    QWidget* frame = subWindow() ? static_cast<QWidget*>(subWindow()) : static_cast<QWidget*>(this);
    if (shown_)
        Utils::SaveFormPosition(frame, QStringLiteral("Data"));
    // Clears the panel only if the last text this window put there is one of its own two; other
    // texts stay.
    if (lastPanel1 == kReading || lastPanel1 == kRead)
        setStatus(QString(), QString());
    if (!behind)
        services::mainWindow().HideFontSize();
    // Cleared at once rather than at deletion, so a Display called in between makes a new window
    // instead of using one that is closing.
    if (gWindow == this)
        gWindow = nullptr;
}

// ---- Opening a file ----------------------------------------------------------------------------------

bool frmData::mnuFileOpen()
{
    mShowRaw = platform::desktop().altDown();
    openDialog(true);
    return true;
}

// With UnloadWhenEmpty the window closes itself when it is left without a file. Display passes
// false, because it makes that check itself after its guard.
void frmData::openDialog(bool unloadWhenEmpty)
{
    // Text that is no number converts to 0 and is raised to 1, the first filter; larger numbers
    // become 2, the second and last one.
    const int index = std::clamp(AppSettings::GetText(QStringLiteral("Data"), QStringLiteral("FileIndex"),
                                                       QStringLiteral("1"))
                                     .toInt(),
                                 1, 2);
    const auto choice = platform::prompts().getOpenFileNames(
        QStringLiteral("Open a Data File for Display"), gPrefs.gsDefaultPath, QString(),
        QStringLiteral("Quorvex Data Files (*.tvd);;Quorvex Compensated Files (*.tvb)"), index, false);
    if (choice.files.isEmpty()) {
        // A cancelled choice keeps the file that is already displayed; only a window without one
        // is closed.
        if (unloadWhenEmpty && !(mSensor && !mSensor->Filename().isEmpty()))
            Unload();
        return;
    }
    AppSettings::SaveText(QStringLiteral("Data"), QStringLiteral("FileIndex"), QString::number(choice.filterIndex));
    if (!LoadFile(choice.files.constFirst()) && unloadWhenEmpty)
        Unload();
}

// Reads FileName, builds its grid and draws the first page, or the page of the first corrupt
// record. On failure it returns false with mFileName and mSensor empty, the sign by which Display
// and openDialog know that no file is left.
bool frmData::LoadFile(const QString& fileName)
{
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    setWindowTitle(widgets::LiteralTitle(QStringLiteral("File Display - ") + Utils::FileNameOf(fileName)));
    // The kind of file is told by its last four letters, in either case: "a.tvb" and "A.TVB" are
    // both compensated files.
    mIsCompensated = fileName.right(4).toUpper() == QLatin1String(".TVB");
    const qint64 start = platform::clock().ms();
    setStatus(kReading, QString());
    gridData->hide();
    framInfo->hide();
    // Nothing is drawn from here until the new file's grid is built.
    mBusy = true;

    mSensor = std::make_shared<CSensor>();
    // Connected before ReadFile, which reports while it reads. The direct connection lets
    // onProgress fill the header during the reading.
    connect(mSensor.get(), &CSensor::Progress, this, &frmData::onProgress, Qt::DirectConnection);
    mFileName = fileName;
    // An empty grid keeps the layouts that run during the reading from measuring the columns of
    // the previous file.
    grid_ = datafiles::RecordGrid();
    const bool ok = mSensor->ReadFile(fileName);
    if (!ok) {
        platform::desktop().setPointer(platform::Pointer::Default);
        mFileName.clear();
        mSensor.reset();
        ProgressBar1->hide();
        return false;
    }
    // A file can be read without error and still hold no record; it is treated as a failure, since
    // a page needs a first record.
    if (mSensor->RecordCount() < 1) {
        mFileName.clear();
        mSensor.reset();
        ProgressBar1->hide();
        platform::desktop().setPointer(platform::Pointer::Default);
        platform::prompts().critical(QStringLiteral("Empty file!"), platform::appTitle());
        return false;
    }
    if (mIsCompensated) {
        // Held in a local pointer first, so mSensorBaro is replaced only when the barometric data
        // was read completely.
        auto baro = std::make_shared<CSensor>();
        if (!baro->ExtractBaroData(fileName)) {
            platform::desktop().setPointer(platform::Pointer::Default);
            mFileName.clear();
            mSensor.reset();
            ProgressBar1->hide();
            return false;
        }
        mSensorBaro = std::move(baro);
    }
    mRecordCount = mSensor->RecordCount();
    mChannelCount = mSensor->ChannelsUsedCount();

    mBusy = true;
    GridInit();
    ProgressBar1->hide();
    gridData->show();
    chkStatistics->setChecked(true);
    mTopRecord = 1;
    // Zero differs from every page size that Form_Resize can find, since that is at least 1.
    // Without it, a new file in a window of the same height would keep the old file's scroll
    // range, because setScrollRange skips an unchanged page size.
    mPageLines = 0;
    mScrollStep = datafiles::paging::ScrollStep(mRecordCount);
    vsb->setMinimum(1);
    Form_Resize();
    // The layout took the top record from the scroll bar, which still stood where the file before
    // was left: the position 1 gives the new file's top record back (nothing is drawn while busy).
    vsb->setValue(1);
    mBusy = false;

    // Zero means that no corrupt record was found; other values are the number of the first one.
    const qint32 corrupt = mSensor->CorruptAt();
    if (corrupt != 0) {
        mTopRecord = corrupt;
        const qint64 position =
            datafiles::paging::PositionOfRecord(corrupt, mRecordCount, mScrollStep, vsb->maximum());
        {
            // Without the blocker setValue would run vsb_Change, which would draw a page before
            // the top record is settled.
            const QSignalBlocker block(vsb);
            vsb->setValue(static_cast<int>(position));
        }
        mTopRecord = datafiles::paging::TopFromPosition(position, mRecordCount, mPageLines, mScrollStep);
        // For smaller files the corrupt record itself becomes the top, but not beyond the last
        // full page: with 500 records, 20 lines and record 495 corrupt the page starts at 481 and
        // shows it further down.
        if (mRecordCount <= datafiles::paging::kStepAbove)
            mTopRecord = std::min<qint64>(corrupt, std::max<qint64>(1, mRecordCount - mPageLines + 1));
        DisplayScreen(mTopRecord, mPageLines);
        platform::prompts().warning(
            QStringLiteral("One or more records possibly corrupt. First instance near record # %1").arg(corrupt),
            platform::appTitle());
    } else {
        DisplayScreen(mTopRecord, mPageLines);
    }
    setStatus(kRead, QStringLiteral("took %1 ms.").arg(platform::clock().ms() - start));
    configureFileMenus(true);
    platform::desktop().setPointer(platform::Pointer::Default);
    return true;
}

void frmData::onProgress(qint32 record, bool&)
{
    // Report 0 is taken as the start of the file: the header is filled and the display pace starts
    // anew.
    if (record == 0) {
        showHeader();
        readPace_.reset();
    }
    // The reader reports every 100 records: shown at a pace a person reads, and the last one.
    if (!readPace_.due(record >= mSensor->RecordCount()))
        return;
    setStatus(QStringLiteral("-"), QStringLiteral("Record %1 of  %2").arg(record).arg(mSensor->RecordCount()));
    // One step for every 100 records. With 2550 records the range ends at 26, and record 2500
    // stands at 25.
    ProgressBar1->setValue(std::min(record / 100, ProgressBar1->maximum()));
}

// Called from onProgress while ReadFile is still running, so the user sees the sensor's data and
// the progress bar before the records are in.
void frmData::showHeader()
{
    const CSensor& s = *mSensor;
    // Taken before Form_Resize below, which compares the page with the record count to decide
    // whether a scroll bar is needed.
    mRecordCount = s.RecordCount();
    mChannelCount = s.ChannelsUsedCount();
    lblData[0]->setText(QString::number(s.SerialNo()));
    lblData[1]->setText(s.SensorTypeText());
    lblData[2]->setText(s.Description());
    lblData[3]->setText(s.SessionName());
    lblData[4]->setText(QLocale().toString(qint64(s.RecordCount())));
    ProgressBar1->setRange(0, s.RecordCount() / 100 + 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(look::Px(300), look::Px(1000), std::max(10, width() - look::Px(800)),
                              look::Px(375));
    ProgressBar1->show();
    framInfo->show();
    Form_Resize();
    update();
}

// ---- The grid ---------------------------------------------------------------------------------------

void frmData::GridInit()
{
    grid_.Build(*mSensor, mShowRaw, mIsCompensated);
    mFixedRows = datafiles::RecordGrid::FixedRows;
    gridData->clear();
    gridData->setColumnCount(grid_.columnCount());
    // Leaves the fixed rows only, so every caller has to draw the record rows again with
    // DisplayScreen.
    gridData->setRowCount(mFixedRows);
    for (int r = 0; r < mFixedRows; ++r) {
        for (int c = 0; c < grid_.columnCount(); ++c) {
            auto* item = new QTableWidgetItem(datafiles::ShownText(grid_.fixedCell(r, c)));
            // The first row, the title row and the first two columns get the button colour, which
            // sets them off from the values.
            const bool fixedLook = r == 0 || r == datafiles::RecordGrid::TitleRow || c <= 1;
            if (fixedLook)
                item->setBackground(palette().color(QPalette::Button));
            const bool centred = grid_.columns()[std::size_t(c)].centred || (c == 1 && r >= 1);
            item->setTextAlignment(centred ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
            gridData->setItem(r, c, item);
        }
    }
    applyGridColumns();
    // Ends one short of the fixed rows, so the last of them stays visible without the statistics.
    // Form_Resize counts on this when it takes off a single row.
    for (int r = 0; r < mFixedRows - 1; ++r)
        gridData->setRowHidden(r, !chkStatistics->isChecked());
}

// A column with a sample text is as wide as that text plus its width value, used as a margin;
// without a sample the value is the width itself. The sums are made in look::Tw units and
// converted to pixels at the end.
void frmData::applyGridColumns()
{
    const QFontMetrics metrics(gridData->font());
    for (int c = 0; c < grid_.columnCount(); ++c) {
        const datafiles::GridColumn& col = grid_.columns()[std::size_t(c)];
        int width = col.sample.isEmpty() ? col.width : look::Tw(metrics.horizontalAdvance(col.sample)) + col.width;
        // Widened to the widest text of the statistics block.
        for (int r = 0; r < mFixedRows - 1; ++r) {
            const int text = look::Tw(metrics.horizontalAdvance(datafiles::ShownText(grid_.fixedCell(r, c))));
            // The 150 is room around the text: a column of 900 with a statistics text of 800
            // becomes 950 wide.
            if (text + 150 > width)
                width = text + 150;
        }
        gridData->setColumnWidth(c, look::Px(width));
    }
}

// Fills the record rows from TopRecord on. A negative argument stands for the current top record
// or page size, and the call does nothing while busy or without a built grid.
void frmData::DisplayScreen(qint64 topRecord, qint64 lines)
{
    if (mBusy || !mSensor || !grid_.built())
        return;
    if (mTopRecord < 1)
        mTopRecord = 1;
    if (lines < 0)
        lines = mPageLines;
    if (topRecord < 0)
        topRecord = mTopRecord;
    const qint64 count = std::min(lines, mRecordCount);
    const QString point = QLocale().decimalPoint();
    // Drawn once, when all rows are in. Only the grid's own switch is put back: a parent that
    // stops drawing for a moment (the MDI area while it shows another window maximised) starts
    // it again itself, while switching the grid off here for good would leave it blank.
    const bool switchedOff = gridData->testAttribute(Qt::WA_ForceUpdatesDisabled);
    gridData->setUpdatesEnabled(false);
    qint64 shown = 0;
    // Counts the records that exist from the top on, so the last page may be short: with 100
    // records, 20 lines and top record 95 it comes to 6 rows.
    for (qint64 r = topRecord; r < topRecord + count && r <= mRecordCount; ++r)
        ++shown;
    // Rows beyond a short page are removed, so no record of the previous page stays below it.
    gridData->setRowCount(static_cast<int>(mFixedRows + shown));
    for (qint64 line = 0; line < shown; ++line) {
        const qint32 record = static_cast<qint32>(topRecord + line);
        const datafiles::RecordGrid::Row row = grid_.RecordRow(record);
        const int gridRow = static_cast<int>(mFixedRows + line);
        for (int c = 0; c < grid_.columnCount(); ++c) {
            const datafiles::Cell empty;
            // A record with fewer cells than the grid has columns gets empty ones, which also
            // clears what a reused item showed before.
            const datafiles::Cell& cell = c < static_cast<int>(row.cells.size()) ? row.cells[std::size_t(c)] : empty;
            QTableWidgetItem* item = gridData->item(gridRow, c);
            // Items are made once and then reused from page to page, so text, tip, colour and
            // alignment must all be set again for every record.
            if (!item) {
                item = new QTableWidgetItem;
                gridData->setItem(gridRow, c, item);
            }
            item->setText(datafiles::ShownText(cell, point));
            item->setToolTip(row.tip);
            item->setForeground(cell.warning ? QBrush(kWarningColour) : palette().brush(QPalette::WindowText));
            if (c == 0)
                item->setBackground(palette().color(QPalette::Button));
            const bool centred = grid_.columns()[std::size_t(c)].centred;
            item->setTextAlignment(centred ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        }
        // Tips are kept for grid rows up to 100 only, the same limit that RowTip checks before it
        // reads.
        if (gridRow <= 100)
            mRowTips[std::size_t(gridRow)] = row.tip;
    }
    if (!switchedOff)
        gridData->setUpdatesEnabled(true);
}

QString frmData::RowTip(int gridRow) const
{
    if (gridRow < mFixedRows || gridRow > 100)
        return {};
    return mRowTips[std::size_t(gridRow)];
}

// ---- Paging -----------------------------------------------------------------------------------------

void frmData::vsb_Change()
{
    txtScroll->hide();
    if (mSensor)
        mTopRecord = datafiles::paging::TopFromPosition(vsb->value(), mRecordCount, mPageLines, mScrollStep);
    // While busy only the top record follows the bar; whoever set mBusy draws when it is done.
    if (!mBusy)
        DisplayScreen(mTopRecord, mPageLines);
}

// Follows the slider while it is dragged: the page moves along, and txtScroll shows the top
// record's number beside the bar.
void frmData::vsb_Scroll()
{
    const int v = vsb->sliderPosition();
    if (mSensor)
        mTopRecord = datafiles::paging::TopFromPosition(v, mRecordCount, mPageLines, mScrollStep);
    const QString text = QString::number(mTopRecord);
    txtScroll->setText(text);
    const int w = picFocus->fontMetrics().horizontalAdvance(text) + look::Px(300);
    const double barWidth = vsb->width();
    // Places the number at the height of the slider, which travels the bar's height less three bar
    // widths. With a height of 330, a width of 10, a maximum of 101 and position 51 this gives 300
    // * 50 / 101 + 10, about 158.5 below the bar's top.
    const double y = (vsb->height() - 3 * barWidth) * (v - 1) / std::max(1, vsb->maximum()) + barWidth + vsb->y();
    const int h = txtScroll->sizeHint().height();
    txtScroll->setGeometry(vsb->x() - look::Px(30) - w, static_cast<int>(std::lround(y)) - h / 2, w, h);
    txtScroll->show();
    txtScroll->raise();
    DisplayScreen(mTopRecord, mPageLines);
}

// Fits the scroll bar to the page size that Form_Resize has just found. PreviousPageLines is the
// size before that, and an equal one leaves range and page alone.
void frmData::setScrollRange(qint64 previousPageLines)
{
    // One less than a page, so a line of the old page stays in view as a guide: 20 lines give a
    // step of 19.
    vsb->setPageStep(static_cast<int>(std::max<qint64>(1, mPageLines - 1)));
    if (mPageLines == previousPageLines)
        return;
    // A smaller maximum can push the bar's value down, which calls vsb_Change at once. Busy keeps
    // that from drawing; the call at the end draws once, unless the caller was busy itself.
    const bool busy = mBusy;
    mBusy = true;
    if (mPageLines < mRecordCount) {
        // The scroll bar counts in int, so the 64-bit maximum is capped rather than cut off.
        vsb->setMaximum(static_cast<int>(std::min<qint64>(
            datafiles::paging::ScrollMaximum(mRecordCount, mPageLines, mScrollStep), std::numeric_limits<int>::max())));
        vsb->setEnabled(true);
    } else {
        // The whole file fits on one page, and the bar has only position 1 left.
        vsb->setMaximum(1);
    }
    mBusy = busy;
    vsb_Change();
}

// ---- Layout -------------------------------------------------------------------------------------------

void frmData::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

bool frmData::gridScrollsSideways() const
{
    if (grid_.columnCount() == 0)
        return false;
    const int last = grid_.columnCount() - 1;
    const int right = gridData->columnViewportPosition(last) + gridData->columnWidth(last);
    // Either the grid has been scrolled past its two frozen columns already, or its last column
    // ends beyond the visible width.
    return gridData->firstScrolledColumn() > 2 || look::Tw(gridData->width()) - 105 < look::Tw(right);
}

// Lays out header, grid and scroll bar for the current size and font, and derives mPageLines from
// the height that is left. Resizing, a new font, the statistics box and the loading of a file all
// come through here.
void frmData::Form_Resize()
{
    statusBar(QStringLiteral("-"), QString());
    if (QMdiSubWindow* frame = subWindow()) {
        const bool sized = Utils::EnforceMinSize(frame, kMinWidth, kMinHeight);
        // A window made larger than the place it was given (a tile of many windows) moves back
        // within the main window's area rather than running past its edge.
        if (QMdiArea* area = frame->mdiArea(); area && !frame->isMaximized() && !frame->isMinimized()) {
            const QRect inside = area->viewport()->rect();
            QRect g = frame->geometry();
            if (g.right() > inside.right())
                g.moveRight(std::max(inside.right(), g.width() - 1));
            if (g.bottom() > inside.bottom())
                g.moveBottom(std::max(inside.bottom(), g.height() - 1));
            if (g.topLeft() != frame->pos())
                frame->move(g.topLeft());
        }
        if (!sized)
            return;
    }
    const qint64 previous = mPageLines;
    const int a = fontPoints();
    // A pair of header labels is shown only when it ends left of the statistics box where this
    // layout puts it (at the right edge), so that none is hidden after the window grows and none
    // runs under the box when it shrinks.
    const QSize box = chkStatistics->sizeHint();
    const int boxLeft = look::Tw(width() - box.width() - 4);
    int x = 120;
    for (int i = 0; i < 5; ++i) {
        const int w = std::max(look::Tw(lblData[i]->fontMetrics().horizontalAdvance(lblData[i]->text())),
                               look::Tw(lblInfo[i]->fontMetrics().horizontalAdvance(lblInfo[i]->text())));
        lblInfo[i]->setGeometry(look::Px(x), look::Px(60), look::Px(w + 90), look::Px(a * 24 + 60));
        lblData[i]->setGeometry(look::Px(x), look::Px(a * 24 + 75), look::Px(w + 90), look::Px(a * 24 + 60));
        x += w + 150;
        // By now x is already past this pair and its gap, so the test asks whether the whole pair
        // ends left of the box.
        const bool visible = boxLeft > x;
        lblInfo[i]->setVisible(visible);
        lblData[i]->setVisible(visible);
    }
    const int headerHeight = look::Tw(lblData[0]->height()) + look::Tw(lblData[0]->y()) + 45;
    const int d = look::Tw(height()) - headerHeight;
    // Lines that fit below the header, less the fixed rows that are visible. With 5190 units of
    // height, rows of 300 and no statistics: (5190 - 90) / 300 - 1 = 16 records.
    mPageLines = (d - 90) / std::max(1, mRowHeight) - (chkStatistics->isChecked() ? mFixedRows : 1);
    // A page always has room for one record.
    mPageLines = std::max<qint64>(1, mPageLines);
    const int scrollWidth = vsb->sizeHint().width();
    // The grid gives up the scroll bar's width only when the file is longer than a page.
    const int gridWidth = width() - (mPageLines < mRecordCount ? scrollWidth : 0);
    gridData->setGeometry(0, look::Px(headerHeight), std::max(0, gridWidth), look::Px(d));
    framInfo->setGeometry(0, 0, width(), look::Px(headerHeight));
    vsb->setGeometry(gridWidth, look::Px(headerHeight), scrollWidth, look::Px(d));
    vsb->setVisible(mPageLines < mRecordCount);
    // The grid's own sideways bar takes its place at the bottom, so vsb ends above it.
    if (gridScrollsSideways())
        vsb->resize(vsb->width(), std::max(0, gridData->height() - scrollWidth - look::Px(90)));
    chkStatistics->setGeometry(width() - box.width() - 4, look::Px(headerHeight) - box.height(), box.width(),
                               box.height());
    if (grid_.columnCount() > 0) {
        const int last = grid_.columnCount() - 1;
        const int right = gridData->columnViewportPosition(last) + gridData->columnWidth(last);
        // Checked after the grid has its new geometry, on which this depends. The sideways bar
        // covers about a line, so the page loses one, but never its last.
        if (look::Tw(gridData->width()) - 75 <= look::Tw(right) && mPageLines > 1)
            --mPageLines;
    }
    setScrollRange(previous);
}

void frmData::growToContents()
{
    // Opened in the main window, the window shows its whole header (every pair of labels left
    // of the statistics box), the grid's columns and a screenful of records, as far as the
    // main window's area allows; a window left larger keeps its size.
    QMdiSubWindow* frame = subWindow();
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!frame || !area || frame->isMaximized() || frame->isMinimized())
        return;
    // Adds up the label pairs with the same start and gaps as Form_Resize; the two must change
    // together.
    int header = 120;
    for (int i = 0; i < 5; ++i)
        header += std::max(look::Tw(lblData[i]->fontMetrics().horizontalAdvance(lblData[i]->text())),
                           look::Tw(lblInfo[i]->fontMetrics().horizontalAdvance(lblInfo[i]->text()))) +
                  150;
    int columns = 0;
    for (int c = 0; c < gridData->columnCount(); ++c)
        columns += gridData->columnWidth(c);
    const int scrollWidth = vsb->sizeHint().width();
    // The 8 pixels matter for the last pair: Form_Resize puts the box 4 pixels from the right
    // edge, which leaves it 4 pixels beyond the labels, and a pair shows only when the box starts
    // after its end.
    const int width = std::max({look::Px(header) + chkStatistics->sizeHint().width() + 8, columns + scrollWidth + 4,
                                widgets::TitleWidth(this)});
    const int a = fontPoints();
    // The header height that Form_Resize arrives at, from the same numbers: at 10 points 315 + 300
    // + 45 = 660.
    const int headerHeight = (a * 24 + 75) + (a * 24 + 60) + 45;
    const int rows = kOpeningRecords + (chkStatistics->isChecked() ? mFixedRows : 1) + 1;  // and a sideways bar
    const int height = look::Px(headerHeight + 90 + rows * std::max(1, mRowHeight));
    // What the frame adds around the window with its borders and title; it is needed because the
    // wish is for the contents while the frame is what gets resized.
    const QSize extra = frame->size() - size();
    const QSize room = area->viewport()->size();
    const QSize want = QSize(width, height).grownBy(QMargins(0, 0, extra.width(), extra.height())).boundedTo(room);
    // Takes the larger of both sizes in each direction, so the frame never shrinks here.
    const QSize grown = frame->size().expandedTo(want);
    if (grown == frame->size())
        return;
    QRect g(frame->pos(), grown);
    // A frame grown past the area's edge moves back left and up, but not beyond the area's top
    // left corner.
    if (g.right() >= room.width())
        g.moveRight(std::max(room.width() - 1, g.width() - 1));
    if (g.bottom() >= room.height())
        g.moveBottom(std::max(room.height() - 1, g.height() - 1));
    frame->setGeometry(g);
}

// Scrolling sideways can change the answer of gridScrollsSideways without any resize event, so the
// bar's height is checked again four times a second and changed only when it differs.
void frmData::Timer1_Timer()
{
    const int target = gridScrollsSideways()
                           ? std::max(0, gridData->height() - vsb->width() - look::Px(90))
                           : gridData->height();
    if (vsb->height() != target)
        vsb->resize(vsb->width(), target);
}

void frmData::chkStatistics_Click()
{
    if (mBusy)
        return;
    picFocus->setFocus();
    for (int r = 0; r < mFixedRows - 1; ++r)
        gridData->setRowHidden(r, !chkStatistics->isChecked());
    // The rows shown or hidden change the number of records on a page, so the layout comes before
    // the drawing.
    Form_Resize();
    DisplayScreen(mTopRecord, mPageLines);
}

// The order matters: the fonts give the row height, the row height gives the page size in
// Form_Resize, and only then is the grid filled.
bool frmData::SetFontSize(int points)
{
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
    for (int i = 0; i < 5; ++i) {
        lblInfo[i]->setFont(f);
        lblData[i]->setFont(f);
    }
    gridData->setFont(f);
    // The text's height plus 8 pixels of space. It is kept in look::Tw units like the other layout
    // sums and converted back for the grid.
    mRowHeight = std::max(1, look::Tw(QFontMetrics(f).height() + 8));
    gridData->verticalHeader()->setDefaultSectionSize(look::Px(mRowHeight));
    Form_Resize();
    if (loaded_ && mSensor && grid_.built()) {
        // The column widths depend on the font, so the grid is set up again; that removes the
        // record rows, which DisplayScreen then brings back.
        GridInit();
        DisplayScreen(mTopRecord, mPageLines);
    }
    return true;
}

// ---- Dropping a file on the grid ---------------------------------------------------------------------

bool frmData::dropAccepted(const QMimeData* data) const
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return true;  // offered, but a drop of several files does nothing
    // A URL that is no local file gives an empty path, which has neither ending and is refused.
    const QString ext = urls.constFirst().toLocalFile().right(4).toUpper();
    return ext == QLatin1String(".TVD") || ext == QLatin1String(".TVB");
}

// Turns a key into a move of the scroll bar. False means that the key was not used and goes on to
// the widget that has the focus.
bool frmData::PageByKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!vsb->isEnabled() || mRecordCount <= 0)
        return false;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (key) {
    case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
    case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
    // At the file's end (or start) Down (or Up) is left to the grid, whose cursor moves on
    // through the page (or up into the column titles).
    case Qt::Key_Down:
        action = vsb->value() < vsb->maximum() ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderNoAction;
        break;
    case Qt::Key_Up:
        action = vsb->value() > vsb->minimum() ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderNoAction;
        break;
    // End and Home go to the ends of the file only with Ctrl; alone they stay with the grid.
    case Qt::Key_End: action = ctrl ? QAbstractSlider::SliderToMaximum : QAbstractSlider::SliderNoAction; break;
    case Qt::Key_Home: action = ctrl ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderNoAction; break;
    default: break;
    }
    if (action == QAbstractSlider::SliderNoAction)
        return false;
    // Moving the bar is enough, since its value change runs vsb_Change, which draws the page.
    vsb->triggerAction(action);
    return true;
}

void frmData::PageByWheel(int angleDelta)
{
    if (!vsb->isEnabled() || mRecordCount <= 0)
        return;
    // Notches of 120; a finer wheel adds up until a notch is full. Each notch moves the lines
    // the system sets for a wheel step.
    wheelRest_ += angleDelta;
    // The division drops the fraction towards zero, so both directions behave alike: three turns
    // of -40 add up to -120, one notch down. A turn of 300 gives two notches and leaves 60 for the
    // next.
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    // A positive notch means towards the start of the file, hence the minus; the scroll bar itself
    // stops the value at its ends.
    if (notches != 0)
        vsb->setValue(vsb->value() - notches * std::max(1, QApplication::wheelScrollLines()));
}

// Watches the grid, its viewport and picFocus, on which buildControls installed it. Returning true
// ends the event here; whatever is not used goes to the widget as usual.
bool frmData::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel and the paging keys page through the file as the scroll bar does.
    if (event->type() == QEvent::Wheel && (watched == gridData->viewport() || watched == gridData)) {
        auto* e = static_cast<QWheelEvent*>(event);
        // A purely sideways turn is left to the grid, which scrolls its columns.
        if (e->angleDelta().y() != 0) {
            PageByWheel(e->angleDelta().y());
            return true;
        }
    }
    // The grid's cursor starts on the first record, where the keys page from.
    if (event->type() == QEvent::FocusIn && watched == gridData && !gridData->currentIndex().isValid()
        && gridData->rowCount() > mFixedRows)
        gridData->setCurrentCell(mFixedRows, 0);
    if (event->type() == QEvent::KeyPress && (watched == gridData || watched == picFocus)) {
        auto* e = static_cast<QKeyEvent*>(event);
        // In the fixed rows Up and Down move the grid's cursor from row to row, and Down from
        // the column titles into the records.
        const bool inFixedRows = watched == gridData && gridData->currentIndex().isValid()
                                 && gridData->currentRow() < mFixedRows;
        const bool rowKey = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
        // Keys that PageByKey does not use fall through, so the grid's cursor can still move
        // within the page.
        if (!(inFixedRows && rowKey) && PageByKey(e->key(), e->modifiers()))
            return true;
    }
    if (watched == gridData->viewport() || watched == gridData) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter event is a kind of move event in Qt, so one cast serves both cases.
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (dropAccepted(e->mimeData())) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const bool opened = DropFiles(e->mimeData() ? e->mimeData()->urls() : QList<QUrl>());
            // Reports back whether the drop was taken, so the program that the file came from does
            // not count a refused one as copied.
            e->setDropAction(opened ? Qt::CopyAction : Qt::IgnoreAction);
            e->setAccepted(opened);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmData::DropFiles(const QList<QUrl>& urls)
{
    // The count is tested first, so BeginCommand is called only for a single file. Once it has let
    // the command through, every way out has to call EndCommand.
    if (urls.size() != 1 || Utils::BeginCommand(QStringLiteral("Form_OLEDragDrop")))
        return false;
    const QString file = urls.constFirst().toLocalFile();
    const QString ext = file.right(4).toUpper();
    if (ext != QLatin1String(".TVD") && ext != QLatin1String(".TVB")) {
        Utils::EndCommand();
        return false;
    }
    // The drop's own event ends before the file is read.
    QTimer::singleShot(0, [file] {
        // Uses the static Display and captures only the path, because this window may be gone by
        // the time the timer fires. True from DropFiles therefore means that the file was
        // accepted, not that it was read.
        frmData::Display(file);
        Utils::EndCommand();
    });
    return true;
}

// ---- The shell's members -------------------------------------------------------------------------------

bool frmData::mnuFileClose()
{
    Unload();
    return true;
}

// Answers true even when no file is loaded; there is simply nothing to write then.
bool frmData::Dump()
{
    if (mSensor)
        services::diagnostics().Dump(*mSensor, QString());
    return true;
}

bool frmData::DebugParams()
{
    // The pointer is null when no file is loaded.
    services::diagnostics().DebugMath(mSensor.get());
    services::diagnostics().DebugMathToFront();
    return true;
}
