/*
 * Edits a schedule of times of day with an action for each of two switches, and moves it between
 * the window, .sch files and the connected controller. The schedule lives in store_; the table is
 * only a picture of it, built anew by DisplaySched after each change, which also brings the
 * buttons and menu commands up to date. The flag changed_ marks a schedule not yet saved or
 * written, and decides whether the user is asked before it is replaced or the window closes. The
 * name in fileName_ is where Save writes; while it is empty, Save asks for one.
 */
#include "radio/frmPowerSched.h"

#include "link/Globals.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/Named.h"
#include "radio/RadioFiles.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDevice>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The one open window. It deletes itself on closing, and the QPointer then turns null by itself,
// so Display knows to build a new one.
QPointer<frmPowerSched> gWindow;

const QString kFilter = QStringLiteral("Switch Schedule (*.sch)");

// Asked anew on each use and not stored, because the selection in the Sensor window can change
// while this window is open. Null when no sensor is selected.
CSensor* selected() { return services::sensorWindow().CurrentSensor(); }

QString controllerText(const CSensor& s) { return s.SensorTypeText() + QLatin1Char(':') + s.Description(); }

QRadioButton* option(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = widgets::named<QRadioButton>(parent, name, text);
    b->setToolTip(tip);
    return b;
}

}  // namespace

frmPowerSched* frmPowerSched::Instance() { return gWindow; }

frmPowerSched* frmPowerSched::Display()
{
    // A window already open is brought to the front as it is, with its unsaved schedule; size and
    // position are set only for a new one.
    if (!gWindow) {
        gWindow = new frmPowerSched;
        gWindow->setAttribute(Qt::WA_DeleteOnClose);
        gWindow->adjustSize();
        Utils::CentreOnScreen(gWindow);
    }
    Utils::ShowInFront(gWindow);
    return gWindow;
}

frmPowerSched::frmPowerSched(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmPowerSched"));
    setWindowTitle(QStringLiteral("Switch Scheduling"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BuildMenu();

    auto* central = new QWidget(this);
    auto* top = new QHBoxLayout(central);
    setCentralWidget(central);
    top->addWidget(BuildSchedule(central));
    top->addWidget(BuildAction(central));
    BuildProgressPanel(central);
    // Connected only once the controls exist: UpdateAddButton reads both time boxes and all six
    // radio buttons, whichever of them raised the signal.
    ConnectControls();

    // Loading: an empty schedule, 00:00, no change on either switch.
    store_.ClearSched();
    cbHour->setCurrentIndex(0);
    cbMinute->setCurrentIndex(0);
    optS1NC->setChecked(true);
    optS2NC->setChecked(true);
    // Needed at the end: setChecked raises no clicked signal, so this call is what gives Add,
    // Delete and the controller commands their first state.
    DisplaySched();
}

void frmPowerSched::BuildMenu()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    const auto item = [this](const char* name, const QString& text, void (frmPowerSched::*slot)()) {
        QAction* a = mnuFile->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuFileNew = item("mnuFileNew", QStringLiteral("&New"), &frmPowerSched::mnuFileNew_Click);
    mnuFileOpen = item("mnuFileOpen", QStringLiteral("&Open"), &frmPowerSched::mnuFileOpen_Click);
    mnuFileSave = item("mnuFileSave", QStringLiteral("&Save"), &frmPowerSched::mnuFileSave_Click);
    mnuFileSave->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    mnuFileSaveAs = item("mnuFileSaveAs", QStringLiteral("Save &As"), &frmPowerSched::mnuFileSaveAs_Click);
    mnuFileSaveAs->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    mnuFile->addSeparator();
    mnuFileUpload = item("mnuFileUpload", QStringLiteral("&Read from Controller"), &frmPowerSched::mnuFileUpload_Click);
    mnuFileDownload =
        item("mnuFileDownload", QStringLiteral("&Write to Controller"), &frmPowerSched::mnuFileDownload_Click);
    mnuFile->addSeparator();
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    // Exit goes through close(), so closeEvent asks about an unsaved schedule here just as it does
    // for the window's close button.
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    Utils::CloseByWindowKeys(this);
    // The connection and the selected sensor can change while the window is open, so the two
    // controller commands are judged afresh each time the menu opens.
    connect(mnuFile, &QMenu::aboutToShow, this, &frmPowerSched::UpdateControllerCommands);
}

// The schedule's table: time and the two switches' actions, a row an entry.
QTableWidget* frmPowerSched::BuildSchedule(QWidget* central)
{
    fgSched = widgets::named<QTableWidget>(central, "fgSched", 0, 3);
    fgSched->setHorizontalHeaderLabels({QStringLiteral("Time (HH:MM)"), QStringLiteral("Switch 1"),
                                        QStringLiteral("Switch 2")});
    fgSched->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fgSched->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fgSched->verticalHeader()->hide();
    fgSched->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgSched->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Deleting works on one unbroken range from first to last row. A selection with gaps would
    // take the rows in between along.
    fgSched->setSelectionMode(QAbstractItemView::ContiguousSelection);
    fgSched->setColumnWidth(0, 100);
    fgSched->setColumnWidth(1, 110);
    fgSched->setColumnWidth(2, 110);
    fgSched->setMinimumWidth(340);
    fgSched->setMinimumHeight(300);
    // Lets eventFilter see the table's key presses, for the Delete key.
    fgSched->installEventFilter(this);
    return fgSched;
}

// The entry to add: its time, what each switch does, Add and Delete.
QGroupBox* frmPowerSched::BuildAction(QWidget* central)
{
    // Has to be set before BuildTime and BuildSwitches run, as both use it as the parent of their
    // controls.
    fraAction = widgets::named<QGroupBox>(central, "fraAction", QStringLiteral("Action"));
    auto* form = new QVBoxLayout(fraAction);
    form->addLayout(BuildTime());
    BuildSwitches();
    form->addWidget(frSW1);
    form->addWidget(frSW2);

    cmdAdd = widgets::named<QPushButton>(fraAction, "cmdAdd", QStringLiteral("&Add"));
    cmdAdd->setToolTip(QStringLiteral("Add the entries above to the schedule"));
    cmdDelete = widgets::named<QPushButton>(fraAction, "cmdDelete", QStringLiteral("&Delete"));
    cmdDelete->setToolTip(QStringLiteral("Delete the selected schedule entry"));
    form->addWidget(cmdAdd);
    form->addWidget(cmdDelete);
    form->addStretch();
    return fraAction;
}

QHBoxLayout* frmPowerSched::BuildTime()
{
    auto* time = new QHBoxLayout;
    const auto choice = [this](const char* name, const QString& tip, int count) {
        auto* box = widgets::named<QComboBox>(fraAction, name);
        // The user can type as well as pick, so the text need not be a number from the list.
        // UpdateAddButton and cmdAdd_Click therefore work from the text and not from the index.
        box->setEditable(true);
        box->setToolTip(tip);
        // Two digits with a leading zero, so 5 is listed as 05. Index and value agree, which is
        // why index 0 stands for 00 in the constructor.
        for (int v = 0; v < count; ++v)
            box->addItem(QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')));
        return box;
    };
    cbHour = choice("cbHour", QStringLiteral("Select hours"), 24);
    cbMinute = choice("cbMinute", QStringLiteral("Select minutes"), 60);
    auto* hh = new QLabel(QStringLiteral("&HH:"), fraAction);
    hh->setBuddy(cbHour);
    auto* mm = new QLabel(QStringLiteral("&MM:"), fraAction);
    mm->setBuddy(cbMinute);
    time->addWidget(hh);
    time->addWidget(cbHour);
    time->addWidget(mm);
    time->addWidget(cbMinute);
    return time;
}

void frmPowerSched::BuildSwitches()
{
    // Radio buttons exclude each other within one parent. A group box for each switch keeps the
    // choice for switch 1 from clearing the one for switch 2.
    const auto switchFrame = [this](const char* name, const QString& title) {
        auto* g = widgets::named<QGroupBox>(fraAction, name, title);
        // Given its parent, the layout installs itself, and frSW1->layout() finds it below.
        new QVBoxLayout(g);
        return g;
    };
    frSW1 = switchFrame("frSW1", QStringLiteral("Switch &1"));
    optS1On = option(frSW1, "optS1On", QStringLiteral("Turn ON"), QStringLiteral("Turn switch 1 on at the specified time"));
    optS1Off = option(frSW1, "optS1Off", QStringLiteral("Turn OFF"),
                      QStringLiteral("Turn switch 1 off at the specified time"));
    optS1NC = option(frSW1, "optS1NC", QStringLiteral("No Change"), QStringLiteral("Make no change on switch 1 "));
    frSW2 = switchFrame("frSW2", QStringLiteral("Switch &2"));
    optS2On = option(frSW2, "optS2On", QStringLiteral("Turn ON"), QStringLiteral("Turn switch 2 on at the specified time"));
    OptS2Off = option(frSW2, "OptS2Off", QStringLiteral("Turn OFF"),
                      QStringLiteral("Turn switch 2 off at the specified time"));
    optS2NC = option(frSW2, "optS2NC", QStringLiteral("No Change"), QStringLiteral("Make no change on switch 2"));
    for (QRadioButton* b : {optS1On, optS1Off, optS1NC})
        frSW1->layout()->addWidget(b);
    for (QRadioButton* b : {optS2On, OptS2Off, optS2NC})
        frSW2->layout()->addWidget(b);
}

// The progress panel over the middle of the window while the controller is read or written.
void frmPowerSched::BuildProgressPanel(QWidget* central)
{
    // In no layout, so that it can float over the table and the action group; showProgress sizes,
    // centres and raises it.
    picProgress = widgets::named<QFrame>(central, "picProgress");
    picProgress->setFrameStyle(QFrame::Box | QFrame::Plain);
    picProgress->setLineWidth(3);
    // Without a filled background the controls underneath would show through.
    picProgress->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(picProgress);
    lblProgress = widgets::named<QLabel>(picProgress, "Label1");
    // Both labels carry the same object name and are told apart by this index.
    look::SetIndex(lblProgress, 2);
    lblProgress->setTextFormat(Qt::PlainText);  // names the controller by its description
    auto* wait = widgets::named<QLabel>(picProgress, "Label1", QStringLiteral("Please wait..."));
    look::SetIndex(wait, 1);
    QFont bold = lblProgress->font();
    bold.setBold(true);
    lblProgress->setFont(bold);
    wait->setFont(bold);
    panel->addWidget(lblProgress);
    panel->addWidget(wait);
    picProgress->hide();
}

void frmPowerSched::ConnectControls()
{
    connect(cmdAdd, &QPushButton::clicked, this, &frmPowerSched::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmPowerSched::cmdDelete_Click);
    // Typing, picking and changes made by code all have to reach the button. One change may raise
    // several of these signals; a repeated call just works out the same state again.
    for (QComboBox* box : {cbHour, cbMinute}) {
        connect(box, &QComboBox::currentTextChanged, this, &frmPowerSched::UpdateAddButton);
        connect(box, &QComboBox::editTextChanged, this, &frmPowerSched::UpdateAddButton);
        connect(box, &QComboBox::activated, this, &frmPowerSched::UpdateAddButton);
    }
    for (QRadioButton* b : {optS1On, optS1Off, optS1NC, optS2On, OptS2Off, optS2NC})
        connect(b, &QRadioButton::clicked, this, &frmPowerSched::UpdateAddButton);
}

// Any number but 1 means switch 2. NoChange is also the answer while no button of the group is
// checked.
Schedule::Action frmPowerSched::action(int switchNo) const
{
    const QRadioButton* on = switchNo == 1 ? optS1On : optS2On;
    const QRadioButton* off = switchNo == 1 ? optS1Off : OptS2Off;
    if (on->isChecked())
        return Schedule::Action::On;
    if (off->isChecked())
        return Schedule::Action::Off;
    return Schedule::Action::NoChange;
}

void frmPowerSched::UpdateAddButton()
{
    // The number of entries goes in too, so the button has to be judged again whenever the store
    // changes, not only when the controls do; DisplaySched sees to that.
    cmdAdd->setEnabled(
        Schedule::AddAllowed(cbHour->currentText(), cbMinute->currentText(), action(1), action(2), store_.count));
}

void frmPowerSched::UpdateControllerCommands()
{
    // Both commands need a switch controller selected, an open connection and a sensor. The
    // enabled state set here also serves as the answer for other methods, which call this first
    // and then ask the menu item.
    const bool on = gRadioState.gbSwitchControllerSelected && gAccess.gbConnected && selected() != nullptr;
    mnuFileUpload->setEnabled(on);
    mnuFileDownload->setEnabled(on);
}

void frmPowerSched::DisplaySched()
{
    fgSched->clearContents();
    fgSched->setRowCount(0);
    const auto cell = [this](int row, int col, const QString& text) {
        auto* it = new QTableWidgetItem(text);
        if (col == 0)
            it->setTextAlignment(Qt::AlignCenter);
        fgSched->setItem(row, col, it);
        return it;
    };
    // An empty schedule shows one blank row without any items, so item(row, 0) is null there.
    if (store_.count == 0) {
        fgSched->setRowCount(1);
    } else {
        // Entries count from 1 and table rows from 0: entry 1 goes into row 0. An end tag stops
        // the list even when the count goes further.
        for (int i = 1; i <= store_.count && store_.entry(i) != Schedule::EndTag; ++i) {
            const qint32 e = store_.entry(i);
            const int row = fgSched->rowCount();
            fgSched->insertRow(row);
            // The minute is kept with the cell so that cmdAdd_Click can find the row without
            // reading the time text back.
            cell(row, 0, Schedule::TimeText(e))->setData(Qt::UserRole, Schedule::MinuteOf(e));
            cell(row, 1, Schedule::SwitchText(e, 1));
            cell(row, 2, Schedule::SwitchText(e, 2));
        }
    }
    cmdDelete->setEnabled(store_.count > 0);
    UpdateAddButton();
    UpdateControllerCommands();
}

void frmPowerSched::cmdAdd_Click()
{
    if (action(1) == Schedule::Action::NoChange && action(2) == Schedule::Action::NoChange)
        return;
    const int minute = Schedule::MinuteOfDay(cbHour->currentText(), cbMinute->currentText());
    // A negative minute means that the two texts make no time of day.
    if (minute < 0)
        return;
    const qint32 entry = Schedule::MakeEntry(minute, action(1), action(2));
    const Schedule::Store::AddResult r = store_.Add(entry);
    // In both cases the store has nothing new, so the table and changed_ stay as they are.
    if (r == Schedule::Store::AddResult::Unchanged || r == Schedule::Store::AddResult::Full)
        return;
    changed_ = true;
    DisplaySched();
    // The table has just been rebuilt, so the row of the new entry is not known and is looked up
    // by its minute.
    for (int row = 0; row < fgSched->rowCount(); ++row) {
        const QTableWidgetItem* it = fgSched->item(row, 0);
        if (it && it->data(Qt::UserRole).toInt() == minute) {
            fgSched->setCurrentCell(row, 0);
            // Moving the current cell changes the selection as well. Clearing it and then
            // selecting columns 0 to 2 leaves exactly this one row marked.
            fgSched->clearSelection();
            fgSched->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 2), true);
            fgSched->scrollToItem(it, QAbstractItemView::PositionAtTop);
            break;
        }
    }
}

void frmPowerSched::cmdDelete_Click()
{
    if (store_.count == 0)
        return;
    changed_ = true;
    const int current = fgSched->currentRow();
    // The range covers the current row and the selection together. Without a current row both
    // start at -1; the first selected row then replaces it, as a plain minimum would stay at -1.
    int first = current, last = current;
    for (const QTableWidgetSelectionRange& r : fgSched->selectedRanges()) {
        first = std::min(first < 0 ? r.topRow() : first, r.topRow());
        last = std::max(last, r.bottomRow());
    }
    if (first < 0)
        return;
    // The topmost visible row, noted before the rebuild so that the table can be scrolled back to
    // it.
    const int top = fgSched->rowAt(0);
    // From table rows to entries, which count from 1: rows 1 to 3 become entries 2 to 4. The cap
    // keeps the end within the schedule.
    store_.Delete(first + 1, std::min(last + 1, store_.count));
    DisplaySched();
    // The current row stays where it was or moves up to the new last row. With current row 4 and
    // three rows left, it becomes row 2. An empty schedule still has its blank row, which gives 0.
    const int row = std::min(std::max(current, 0), fgSched->rowCount() - 1);
    if (top >= 0 && top < fgSched->rowCount())
        fgSched->scrollToItem(fgSched->item(top, 0), QAbstractItemView::PositionAtTop);
    fgSched->setCurrentCell(row, 0);
    fgSched->clearSelection();
    fgSched->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 2), true);
}

// False only when the user cancels, and the caller then leaves everything as it is. No goes on
// without saving.
bool frmPowerSched::PromptSaveSched(const QString& title)
{
    if (!changed_)
        return true;
    // The menu may not have been opened since the connection last changed, so the state is
    // refreshed before it decides where the schedule would go: to the controller if one is ready,
    // otherwise to a file.
    UpdateControllerCommands();
    const bool toController = mnuFileDownload->isEnabled();
    const QString text = toController
                             ? QStringLiteral("The current schedule has changed. Do you want to write it to the controller?")
                             : QStringLiteral("The current schedule has changed. Do you want to save it to the computer?");
    const platform::Answer a = platform::prompts().message(text, platform::Icon::Question, platform::Buttons::YesNoCancel,
                                                           title, platform::Answer::Yes);
    // Redraws at once where the message box stood, as the work that follows may hold up normal
    // painting.
    repaint();
    if (a == platform::Answer::Cancel)
        return false;
    if (a == platform::Answer::Yes) {
        if (toController)
            mnuFileDownload_Click();
        else
            mnuFileSave_Click();
    }
    return true;
}

void frmPowerSched::mnuFileNew_Click()
{
    if (!PromptSaveSched(QStringLiteral("Create new schedule")))
        return;
    store_.ClearSched();
    DisplaySched();
    // Without a name the next Save asks for one and does not overwrite the file of the previous
    // schedule.
    fileName_.clear();
    changed_ = false;
}

void frmPowerSched::mnuFileOpen_Click()
{
    const QString title = QStringLiteral("Open Switch Schedule File");
    if (!PromptSaveSched(title))
        return;
    const QString path = platform::prompts().getOpenFileName(title, gPrefs.gsDefaultPath, QStringLiteral("*.sch"), kFilter);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    RadioFiles::FileError error;
    Schedule::FileVerdict verdict = Schedule::FileVerdict::Empty;
    if (RadioFiles::ReadWhole(path, RadioFiles::MaxFileBytes, bytes, error)) {
        // The file is parsed into a copy, so one that is refused leaves the schedule on screen
        // untouched.
        Schedule::Store read = store_;
        verdict = Schedule::ParseFile(bytes, read);
        if (verdict == Schedule::FileVerdict::Accepted) {
            store_ = read;
            fileName_ = path;
            store_.SortSched();
            DisplaySched();
            // With a controller ready, a schedule from a file counts as changed, because the
            // controller does not have it yet; otherwise it matches its file. Must follow
            // DisplaySched, which has just refreshed the menu item's state.
            changed_ = mnuFileDownload->isEnabled();
            return;
        }
        if (verdict == Schedule::FileVerdict::Corrupt) {
            platform::prompts().warning(
                QStringLiteral("Schedule File is Corrupt\r\n") + QDir::toNativeSeparators(path), title);
            return;
        }
        // A readable file without a schedule gets an error of its own here and then shares the
        // warning below with files that could not be read.
        error = {static_cast<int>(QFileDevice::ReadError),
                 RadioFiles::NamingFile(path, QStringLiteral("The file holds no schedule."))};
    }
    platform::prompts().warning(RadioFiles::ErrorText(QStringLiteral("Failed File Open"), error),
                                QStringLiteral("Open Schedule File"));
}

bool frmPowerSched::writeFile(const QString& path, const QString& prefix, const QString& title)
{
    RadioFiles::FileError error;
    if (!RadioFiles::WriteWhole(path, Schedule::ComposeFile(store_), error)) {
        platform::prompts().warning(RadioFiles::ErrorText(prefix, error), title);
        return false;
    }
    // Cleared only after a successful write; after a failure the user is still asked before the
    // schedule is lost.
    changed_ = false;
    return true;
}

void frmPowerSched::mnuFileSave_Click()
{
    if (fileName_.isEmpty()) {
        mnuFileSaveAs_Click();
        return;
    }
    writeFile(fileName_, QStringLiteral("Failed File Save"), QStringLiteral("Save Schedule File"));
}

void frmPowerSched::mnuFileSaveAs_Click()
{
    const QString title = QStringLiteral("Save Schedule to File");
    const QString path = platform::prompts().getSaveFileName(title, gPrefs.gsDefaultPath, QStringLiteral("*.sch"), kFilter,
                                                             platform::ExistingFile::DialogAsks, {}, QStringLiteral("sch"));
    if (path.isEmpty())
        return;
    fileName_ = path;
    writeFile(path, QStringLiteral("Failed File Save As"), title);
}

void frmPowerSched::showProgress(const QString& text)
{
    lblProgress->setText(text);
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // The whole window is disabled, so no second command can start during the transfer. Each call
    // needs its hideProgress, or the window stays locked under the hourglass.
    setEnabled(false);
    // Sized to the new text first, since centring uses the size: a panel 200 wide in an area 600
    // wide starts at 200.
    picProgress->adjustSize();
    picProgress->move((centralWidget()->width() - picProgress->width()) / 2,
                      (centralWidget()->height() - picProgress->height()) / 2);
    picProgress->show();
    picProgress->raise();
    // Draws the panel now; the transfer follows in the same call, before the event loop could
    // paint it.
    repaint();
}

void frmPowerSched::hideProgress()
{
    picProgress->hide();
    setEnabled(true);
    platform::desktop().setPointer(platform::Pointer::Default);
}

void frmPowerSched::mnuFileUpload_Click()
{
    UpdateControllerCommands();
    CSensor* sensor = selected();
    if (!sensor || !mnuFileUpload->isEnabled())
        return;
    // Asks by itself and not through PromptSaveSched, which would offer to write to the very
    // controller about to be read. Yes saves to a file here.
    if (changed_) {
        const platform::Answer a = platform::prompts().message(
            QStringLiteral("The current schedule has changed. Do you want to save it?"), platform::Icon::Question,
            platform::Buttons::YesNoCancel, QStringLiteral("Read schedule from controller"), platform::Answer::Yes);
        repaint();
        if (a == platform::Answer::Cancel)
            return;
        if (a == platform::Answer::Yes)
            mnuFileSave_Click();
    }
    // The Save may have let the selection change: take the instrument again.
    sensor = selected();
    if (!sensor)
        return;
    showProgress(QStringLiteral("Reading from controller - ") + controllerText(*sensor));
    // The upload fills store_ directly, so after a failure it is cleared and no half-read schedule
    // is shown.
    if (Schedule::UploadSched(sensor->ModbusAddress(), store_))
        store_.SortSched();
    else
        store_.ClearSched();
    DisplaySched();
    changed_ = false;
    // What is shown now comes from the controller and no longer from that file, so the next Save
    // asks for a name.
    fileName_.clear();
    hideProgress();
}

void frmPowerSched::mnuFileDownload_Click()
{
    // PromptSaveSched calls this method too, without the menu being opened, so the state is
    // checked again here.
    UpdateControllerCommands();
    CSensor* sensor = selected();
    if (!sensor || !mnuFileDownload->isEnabled())
        return;
    showProgress(QStringLiteral("Writing to controller - ") + controllerText(*sensor));
    // Into the controller the Sensor window read, and no other that answers at its address now.
    InstrumentGate gate(*sensor, InstrumentGate::Purpose::Command(QStringLiteral("File > Write to Controller")));
    // Nothing is sent unless the gate confirms. When it refuses or the write fails, changed_ stays
    // set and the question comes again later; the panel is taken away in either case.
    if (gate.ConfirmOrTell() && Schedule::DownloadSched(gate.Permit(), store_))
        changed_ = false;
    hideProgress();
}

void frmPowerSched::closeEvent(QCloseEvent* event)
{
    // Cancel keeps the window open with its schedule. An accepted close deletes the window, since
    // Display set it to delete itself.
    if (!PromptSaveSched(QStringLiteral("Exit Scheduler"))) {
        event->ignore();
        return;
    }
    event->accept();
}

bool frmPowerSched::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fgSched && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the plain key counts: with Shift, Ctrl or Alt it goes on to the table. The keypad's
        // own modifier is not among those tested, so its Del key works too. The key does not pass
        // through the button, so the button's enabled state is checked here.
        if (key->key() == Qt::Key_Delete && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            cmdDelete->isEnabled()) {
            cmdDelete_Click();
            // Handled, so the table does not see the key press as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
