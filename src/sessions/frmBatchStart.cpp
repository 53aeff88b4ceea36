/*
 * Edits a batch profile on screen and turns it into the job for the instruments. The boxes and
 * table_ hold the same phases: most operations read the boxes into the table, let PhaseTable apply
 * its rules and show the result, so typed text has to be read before the table is shown again. A
 * row's way of editing, timed or continuous, follows from its interval text and is held in the
 * read-only state of its boxes. eventFilter checks a box as the focus leaves it, and Select
 * Sensors runs the same checks before the job is built. Form_Load must precede Form_Activate, and
 * Form_Unload releases the file commands once.
 */
#include "sessions/frmBatchStart.h"

#include "sessions/SessionProfileFile.h"
#include "sessions/SessionStart.h"
#include "sessions/frmBatchOperations.h"

#include "link/Numeric.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

using Form = SessionProfileForm;

// The shortest duration of a continuous phase: txtPhaseDuration_Validate refuses 9 seconds and
// takes 10, and cmdOpen_Click raises a shorter phase from a file to it. The refusal's text spells
// the number out, so the two have to change together.
constexpr int kMinimumContinuousSeconds = 10;

// Design measures in pixels: the rows start this far below the commands' top.
constexpr int kRowsBelowTop = 22;
constexpr int kRowHeight = 28;
constexpr int kCommandWidth = 74;
// In twips, unlike the measures above, so it goes through look::Px before it is compared with
// widths in pixels.
constexpr int kWindowTwips = 7110;

}  // namespace

// ---- Display and load --------------------------------------------------------------------------------

void frmBatchStart::Display()
{
    // The window lives on the stack and is destroyed once exec has returned. Form_Activate comes
    // second because it sets each row's editing from the interval texts that Form_Load has put
    // into the boxes.
    frmBatchStart window(services::mainWindow().Widget());
    window.Form_Load();
    window.Form_Activate();
    window.exec();
}

// form_ is given table_, which is declared before it in the class and so is already constructed
// here; the two members must keep that order. The callbacks lead from the shared controls back to
// this window's own SelectPhase and UpdateDurations.
frmBatchStart::frmBatchStart(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      form_(this, table_,
            {.durations = Form::Durations::Typed,
             .periodText = QStringLiteral("00/00:01:00"),
             .startCaption = QStringLiteral("&Select Sensors"),
             .startTip = QStringLiteral("Select sensors on which to start this session"),
             .commandWidth = kCommandWidth},
            {.selectPhase = [this](int index) { SelectPhase(index); }, .updateDurations = [this] { UpdateDurations(); }})
{
    setObjectName(QStringLiteral("frmBatchStart"));
    setWindowTitle(QStringLiteral("Batch Session Configuration"));
    buildControls();
    // The current instrument is looked up when the job is handed over, not when the window is
    // built. cmdStart_Click skips an empty function.
    handOver = [](const sessions::BatchStartJob& job) { frmBatchOperations::DisplayStart(services::sensorWindow().CurrentSensor(), job); };
}

frmBatchStart::~frmBatchStart()
{
    // The boxes lose their focus while they go: their handlers must not run any more.
    for (QObject* child : findChildren<QObject*>())
        child->removeEventFilter(this);
    // For a window that goes without having been closed or finished; after either of those the
    // call does nothing.
    Form_Unload();
}

// The steps depend on each other: the rows must exist before their signals are connected, and the
// columns must be placed before the clocks box takes its left edge from them. The tab order and
// the fixed size come last because they need every control in place.
void frmBatchStart::buildControls()
{
    form_.buildHeader();
    form_.buildRows();
    for (int i = 0; i < 10; ++i) {
        // textChanged also fires when the program sets a different text, so txtPeriod_Change runs
        // while a profile is opened or the table is shown, not just on typing. Setting the same
        // text again fires nothing.
        connect(form_.txtPeriod[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this, [this, i] { txtPeriod_Change(i); });
        setContinuousEditing(i, false);
    }
    form_.buildCommands();
    form_.placeColumns();
    const int rowsTop = form_.top() + kRowsBelowTop;
    form_.placeRows(rowsTop, kRowHeight, 24);
    // Ten rows of 28 and a gap of 6 put the total 286 pixels below the first row. With the 22
    // above the rows that is 308 below the commands' top, and the window ends 44 further down, at
    // 352.
    const int below = rowsTop + 10 * kRowHeight + 6;
    form_.placeTotal(below, 24);

    chkSetClocks = new QCheckBox(QStringLiteral("Set Sensor Cloc&ks"), this);
    chkSetClocks->setObjectName(QStringLiteral("chkSetClocks"));
    chkSetClocks->setGeometry(form_.columns().commandLeft - 40, form_.top() + 7 * 34, chkSetClocks->sizeHint().width(), 22);
    chkSetClocks->setChecked(true);
    connect(form_.cmdStart, &QPushButton::clicked, this, &frmBatchStart::cmdStart_Click);
    connect(form_.cmdClear, &QPushButton::clicked, this, &frmBatchStart::cmdClear_Click);
    connect(form_.cmdDelete, &QPushButton::clicked, this, &frmBatchStart::DeletePhase);
    connect(form_.cmdOpen, &QPushButton::clicked, this, &frmBatchStart::cmdOpen_Click);
    connect(form_.cmdSaveAs, &QPushButton::clicked, this, &frmBatchStart::cmdSaveAs_Click);
    form_.buildCatchers();

    // Tab order: name, delayed start, picker; row by row the interval, records and duration; the
    // first catcher; the phase buttons; the second catcher; the total; the commands; the clocks.
    Form::SetTabOrder(form_.tabOrder() << form_.cmdStart << form_.cmdOpen << form_.cmdSaveAs << form_.cmdClear
                                        << form_.cmdDelete << chkSetClocks);
    // The design width, or more where the font's captions need it.
    const int width = std::max({look::Px(kWindowTwips), form_.rightEdge(), chkSetClocks->geometry().right() + 1 + Form::ButtonLeft});
    setFixedSize(width, below + 44);
}

void frmBatchStart::Form_Load()
{
    for (QWidget* p : form_.picAdd)
        p->setPalette(palette());
    NewSession();
}

// Brings the window in line with its texts; it runs after loading, clearing, opening and saving as
// well. An interval starting with C in either case is written out as "Continuous". The editing is
// set explicitly for each row, because a text that does not change raises no signal and
// txtPeriod_Change would then leave the row as it was.
void frmBatchStart::Form_Activate()
{
    services::mainWindow().ShowFontSize(static_cast<int>(font().pointSizeF()));
    Form::ShowFileCommands();
    for (int i = 0; i < 10; ++i) {
        QLineEdit* period = form_.txtPeriod[static_cast<std::size_t>(i)];
        if (period->text().startsWith(QLatin1Char('C'), Qt::CaseInsensitive)) {
            period->setText(QStringLiteral("Continuous"));
            setContinuousEditing(i, true);
        } else {
            setContinuousEditing(i, false);
        }
        period->setReadOnly(false);
    }
    setStartEnabled();
}

// Reached from closeEvent, done and the destructor, often more than once for the same window;
// unloaded_ lets the file commands be released a single time.
void frmBatchStart::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    Form::ReleaseFileCommands();
}

// QDialog::closeEvent rejects a visible dialog, which leads into done and so to a second
// Form_Unload.
void frmBatchStart::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmBatchStart::done(int result)
{
    Form_Unload();
    QDialog::done(result);
}

// ---- The table on screen ------------------------------------------------------------------------------

void frmBatchStart::setContinuousEditing(int row, bool continuous)
{
    // One of the two boxes takes input and the other is computed: records in a timed row, duration
    // in a continuous one. The computed box is read-only, yellow and reached by a click but not by
    // Tab. continuousEditing and both validators rely on these read-only flags, so they must not
    // be set for another purpose.
    const std::size_t k = static_cast<std::size_t>(row);
    QLineEdit* records = form_.txtSamples[k];
    QLineEdit* duration = form_.durations[k];
    records->setReadOnly(continuous);
    Form::SetYellow(records, continuous);
    records->setFocusPolicy(continuous ? Qt::ClickFocus : Qt::StrongFocus);
    duration->setReadOnly(!continuous);
    Form::SetYellow(duration, !continuous);
    duration->setFocusPolicy(continuous ? Qt::StrongFocus : Qt::ClickFocus);
}

bool frmBatchStart::continuousEditing(int row) const { return form_.txtSamples[static_cast<std::size_t>(row)]->isReadOnly(); }

// Reading comes first: showing the table before it has taken the boxes' texts would replace what
// the user typed with the older values.
void frmBatchStart::UpdateDurations()
{
    form_.readTable();
    table_.UpdateDurations();
    form_.showTable();
}

// Delete is offered from two phases up, so that a profile keeps at least one.
void frmBatchStart::ShowPhaseRows()
{
    UpdateDurations();
    form_.enableRows(true);
    form_.cmdDelete->setEnabled(table_.phaseCount > 1);
    setStartEnabled();
}

void frmBatchStart::setStartEnabled() { form_.cmdStart->setEnabled(services::sensorWindow().CurrentSensor() != nullptr); }

// The table decides whether index picks an existing phase or adds one. An added phase starts as a
// timed row with the focus in its interval, whatever editing its boxes had before.
void frmBatchStart::SelectPhase(int index)
{
    form_.readTable();
    const bool added = table_.SelectPhase(index);
    form_.showTable();
    if (added) {
        setContinuousEditing(index, false);
        form_.focusPeriod(index);
    }
}

// The texts are read before the phase goes, so that typing in the other rows moves along with
// them. The table returns the row that gets the focus.
void frmBatchStart::DeletePhase()
{
    form_.cmdDelete->setEnabled(false);
    form_.readTable();
    const int focus = table_.DeletePhase();
    {
        // The rows below the deleted one moved up: each keeps its own way of editing.
        const QScopedValueRollback<bool> quiet(form_.layingOutFlag(), true);
        form_.showTable();
    }
    // The read-only flags belong to the boxes and do not move up with the phases, so they are set
    // again from the table for all ten rows. Rows past the last phase go back to timed editing
    // even if an old "Continuous" is left in them.
    for (int i = 0; i < 10; ++i)
        setContinuousEditing(i, PhaseTable::IsContinuous(table_.rows[static_cast<std::size_t>(i)].period) && i < table_.phaseCount);
    platform::clock().processEvents();
    form_.focusPeriod(focus);
}

// ---- The boxes of a row --------------------------------------------------------------------------------

void frmBatchStart::txtPeriod_Change(int row)
{
    // Acts only when the text crosses between timed and continuous; a change from one interval to
    // another leaves the records alone.
    const std::size_t k = static_cast<std::size_t>(row);
    QString two;
    const qint32 value = PhaseTable::ParsePeriod(form_.txtPeriod[k]->text(), &two);
    // A field with two readings is no interval yet: the row keeps its way of editing.
    if (!two.isEmpty())
        return;
    if (value <= 0 && !continuousEditing(row)) {
        setContinuousEditing(row, true);
        form_.txtSamples[k]->setText(QStringLiteral("TBD"));
    } else if (value > 0 && continuousEditing(row)) {
        // The duration the user gave is carried over as records, two for each second: 00/00:01:00
        // is 60 seconds and becomes 120. The product is taken in 64 bits, since doubling a long
        // duration could overflow 32.
        form_.txtSamples[k]->setText(QString::number(qint64(PhaseTable::ParsePeriod(form_.durations[k]->text())) * 2));
        setContinuousEditing(row, false);
    }
}

bool frmBatchStart::txtPeriod_LostFocus(int row)
{
    QLineEdit* box = form_.txtPeriod[static_cast<std::size_t>(row)];
    // A field with two readings keeps the box as typed until it is typed with one.
    if (Form::Refuse(box, PhaseTable::PeriodRefusal(PhaseTable::PeriodCaption, box->text())))
        return false;
    // The table applies its own rule for a finished interval, and the box then shows what the
    // table made of it, which may differ from what was typed.
    form_.readTable();
    table_.PeriodLostFocus(row);
    form_.showTable();
    box->selectAll();
    return true;
}

bool frmBatchStart::txtSamples_Validate(int row)
{
    QLineEdit* box = form_.txtSamples[static_cast<std::size_t>(row)];
    // In a continuous row this box holds a placeholder such as "TBD", which would fail the checks
    // below.
    if (box->isReadOnly())
        return true;
    // A fraction (from a profile or pasted) is never rounded into a count of records.
    if (Form::Refuse(box, PhaseTable::WholeRefusal(PhaseTable::RecordsCaption, box->text())))
        return false;
    const qint64 n = PhaseTable::RecordsValue(box->text());
    if (n <= 0) {
        Form::Refuse(box, QStringLiteral("Must take 1 or more samples."));
        return false;
    }
    // The tidied text goes into the box first, because UpdateDurations reads the boxes again and
    // computes from them.
    box->setText(PhaseTable::RecordsText(n));
    UpdateDurations();
    return true;
}

bool frmBatchStart::txtPhaseDuration_Validate(int row)
{
    QLineEdit* box = form_.durations[static_cast<std::size_t>(row)];
    // A timed row's duration is computed from its interval and records, so there is nothing typed
    // to check.
    if (box->isReadOnly())
        return true;
    if (Form::Refuse(box, PhaseTable::PeriodRefusal(PhaseTable::DurationCaption, box->text())))
        return false;
    const qint32 seconds = PhaseTable::ParsePeriod(box->text());
    if (seconds < kMinimumContinuousSeconds) {
        Form::Refuse(box, QStringLiteral("Duration must be at least 10 seconds on continuous phases."));
        return false;
    }
    box->setText(PhaseTable::FormatPeriod(seconds, PhaseTable::Kind::Batch));
    UpdateDurations();
    return true;
}

bool frmBatchStart::checkBoxes()
{
    // Each box of the phases as leaving it checks it, row by row: the interval, then the records
    // of a timed row or the duration of a continuous one. The first that refuses keeps the focus.
    // Moving the focus to a refused box is no leaving of the box that had it: that box is
    // checked in its turn, the next time.
    const QScopedValueRollback<bool> quiet(checking_, true);
    // Both the records and the duration check are called for each row; the one whose box is
    // read-only returns true at once, so no test of the row's kind is needed.
    for (int i = 0; i < table_.phaseCount && i < PhaseTable::MaxPhases; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (!txtPeriod_LostFocus(i))
            return Form::StopAt(form_.txtPeriod[k]);
        if (!txtSamples_Validate(i))
            return Form::StopAt(form_.txtSamples[k]);
        if (!txtPhaseDuration_Validate(i))
            return Form::StopAt(form_.durations[k]);
    }
    return true;
}

bool frmBatchStart::eventFilter(QObject* watched, QEvent* event)
{
    // While the form is laid out or filled by the program, focus changes are not the user's and
    // must neither select a phase nor start a check.
    if (form_.layingOut())
        return QDialog::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    const int index = look::IndexOf(watched);
    const QString name = watched->objectName();
    if (event->type() == QEvent::KeyPress && name == QLatin1String("txtSamples")) {
        // Digits only; every other character (Backspace included) is dropped with a beep. Keys
        // without a character, such as Delete and the arrows, work as usual.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Some of these keys carry a control character as their text, Tab and Return among them,
        // and would otherwise be dropped as non-digits.
        static const int passed[] = {Qt::Key_Delete, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter};
        const bool navigation = std::find(std::begin(passed), std::end(passed), key->key()) != std::end(passed);
        const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
        if (!navigation && !text.isEmpty() && !digit) {
            platform::desktop().beep();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (name == QLatin1String("picAdd")) {
            form_.picAdd_GotFocus(index);
        } else if (name == QLatin1String("txtSamples") || name == QLatin1String("txtPeriod") ||
                   name == QLatin1String("txtPhaseDuration")) {
            if (table_.rowVisible(index)) {
                qobject_cast<QLineEdit*>(w)->selectAll();
                SelectPhase(index);
            } else if (name != QLatin1String("txtSamples")) {
                // The row is not in use, so the focus goes to the same column of the last phase:
                // with three phases, to row index 2. The lower bound of 0 keeps the index valid
                // when there is no phase.
                const std::size_t last = static_cast<std::size_t>(std::max(table_.phaseCount - 1, 0));
                (name == QLatin1String("txtPeriod") ? form_.txtPeriod[last] : form_.durations[last])->setFocus();
            }
        } else if (w == form_.txtSessionID) {
            form_.txtSessionID->selectAll();
        }
    } else if (event->type() == QEvent::FocusOut && index >= 0 && !checking_ && form_.checksLeaving(event)) {
        // The results are not needed here, since a refusal is shown inside the check itself;
        // checkBoxes uses them to stop at the first one.
        if (name == QLatin1String("txtPeriod"))
            txtPeriod_LostFocus(index);
        else if (name == QLatin1String("txtSamples"))
            txtSamples_Validate(index);
        else if (name == QLatin1String("txtPhaseDuration"))
            txtPhaseDuration_Validate(index);
    }
    return QDialog::eventFilter(watched, event);
}

// ---- A new profile -------------------------------------------------------------------------------------------

void frmBatchStart::NewSession()
{
    setWindowTitle(QStringLiteral("Create New Batch Session Profile"));
    {
        // The flag holds back eventFilter but not txtPeriod_Change, which still runs for each
        // interval that changes.
        const QScopedValueRollback<bool> quiet(form_.layingOutFlag(), true);
        table_.NewSession();
        for (int i = 0; i < 10; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            // The interval is set before the records: turning a continuous row into a timed one
            // makes txtPeriod_Change write records of its own, which the next line then replaces
            // with the table's.
            form_.txtPeriod[k]->setText(table_.rows[k].period);
            form_.txtSamples[k]->setText(table_.rows[k].records);
            form_.durations[k]->clear();
            setContinuousEditing(i, false);
        }
    }
    ShowPhaseRows();
    UpdateDurations();
    form_.newProfile();
    form_.txtSessionID->setFocus();
}

void frmBatchStart::cmdClear_Click()
{
    NewSession();
    Form_Activate();
    ShowPhaseRows();
}

// ---- Select Sensors ------------------------------------------------------------------------------------------

void frmBatchStart::cmdStart_Click()
{
    // The button's state dates from the last setStartEnabled, so the Sensor window is asked again.
    if (!services::sensorWindow().Loaded())
        return;
    // Select Sensors may come by Enter or its key while a box still holds what the user typed:
    // the boxes check their texts first, as leaving them would, and the header is built from
    // what the window then shows.
    if (!checkBoxes())
        return;
    if (!form_.nameReady())
        return;
    if (form_.chkDelayed->isChecked()) {
        // The instruments' clocks are the computer's (or set to it at the start).
        const QString tooFar =
            SessionStart::DelayedStartRefusal(platform::clock().now(), form_.DTPicker1->dateTime(),
                                              QStringLiteral("the computer's clock"), QStringLiteral("press Select Sensors again"));
        if (!tooFar.isEmpty()) {
            Form::Warn(tooFar, QStringLiteral("Start New Session"));
            form_.DTPicker1->setFocus();
            return;
        }
    }
    // From here on nothing is refused: the button is off against a second press, and the durations
    // are brought up to date before the job takes its values from the table.
    form_.cmdStart->setEnabled(false);
    platform::Desktop& desktop = platform::desktop();
    desktop.setPointer(platform::Pointer::Hourglass);
    UpdateDurations();
    const sessions::BatchStartJob job = sessions::MakeBatchStartJob(form_.txtSessionID->text(), table_, form_.chkDelayed->isChecked(),
                                                                    form_.DTPicker1->dateTime(), chkSetClocks->isChecked());
    desktop.setPointer(platform::Pointer::Default);
    // The window is out of sight while the next one works, but it stays alive until handOver
    // returns. done comes last, as it releases the file commands and ends the display.
    hide();
    if (handOver)
        handOver(job);
    done(QDialog::Accepted);
}

// ---- Profile files ---------------------------------------------------------------------------------------

bool frmBatchStart::SaveProfile()
{
    // The header comes from the form and the phases from the table, both into one record. The
    // title changes only once the file is written, so a failed save leaves the old one standing.
    SessionProfileData data = form_.profileData();
    SessionProfileFile::PhasesFromBatchTable(table_, data);
    if (!form_.writeProfile(data))
        return false;
    setWindowTitle(widgets::LiteralTitle(QStringLiteral("Editing Batch Session Profile - ") + form_.profileTitle()));
    return true;
}

void frmBatchStart::cmdSaveAs_Click()
{
    if (!form_.saveAs([this] { return SaveProfile(); }))
        return;
    // The selection can lie past the last phase; it is brought back to the first before its
    // interval box gets the focus.
    if (table_.selected >= table_.phaseCount)
        SelectPhase(0);
    form_.focusPeriod(table_.selected);
    ShowPhaseRows();
    Form_Activate();
}

void frmBatchStart::cmdOpen_Click()
{
    const QString chosen = Form::ChooseProfileToOpen();
    if (chosen.isEmpty()) {
        Form_Activate();
        return;
    }
    form_.setProfile(chosen);
    setWindowTitle(widgets::LiteralTitle(QStringLiteral("Editing Batch Session Profile - ") + form_.profileTitle()));
    SessionProfileData data;
    const SessionProfileFile::ReadResult r = SessionProfileFile::Read(chosen, data);
    form_.showProfileHeader(data, r);
    for (int i = 0; i < r.phasesRead; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const SessionProfileData::PhaseLine& line = data.phases[k];
        // A file with 120 records gives a continuous phase of 60 seconds; one with 8 would give 4
        // and is raised to 10.
        if (line.period.startsWith(QLatin1Char('C'), Qt::CaseInsensitive)) {
            // A continuous phase keeps twice its seconds as its records.
            const qint64 seconds =
                std::max<qint64>(Numeric::RoundEvenInt(PhaseTable::TypedValue(line.records) / 2), kMinimumContinuousSeconds);
            form_.txtPeriod[k]->setText(QStringLiteral("Continuous"));
            form_.txtSamples[k]->setText(QStringLiteral("TBD"));
            form_.durations[k]->setText(PhaseTable::FormatPeriod(seconds, PhaseTable::Kind::Batch));
        } else {
            // Interval before records, as in NewSession: the change handler may fill in records
            // when the row was continuous, and the file's count must be the one that stays.
            form_.txtPeriod[k]->setText(line.period);
            form_.txtSamples[k]->setText(line.records);
        }
    }
    // The phases read before the failure are already in the boxes, but the steps that recount and
    // select phases are skipped.
    if (!r.ok) {
        form_.profileUnreadable();
        Form_Activate();
        return;
    }
    // Takes the new texts into the table before a phase is selected. Form_Activate ends the
    // sequence by setting each row's editing from its interval.
    ShowPhaseRows();
    SelectPhase(0);
    UpdateDurations();
    Form_Activate();
}
