/*
 * Builds, places and runs the controls that the session windows have in common: the session name,
 * the delayed start, ten phase rows and the profile file. The build functions come first, then
 * placeColumns, whose widths placeRows, placeTotal and rightEdge use. Texts go from the boxes to
 * the PhaseTable in readTable and back in showTable, so an edit has to be read before the table is
 * shown again or it is overwritten. What differs between windows comes in as options, and
 * selecting a phase or updating durations goes out through callbacks.
 */
#include "sessions/ui/SessionProfileForm.h"

#include "link/Globals.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/DateBoxes.h"
#include "shell/MenuRules.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

const QString kStartTitle = QStringLiteral("Start New Session");
const QString kSaveTitle = QStringLiteral("Save Session Profile");
const QString kFilter = QStringLiteral("Quorvex Session Profiles (*.tvp)");
// The search is case-sensitive, so both cases are listed; accented letters and punctuation such as
// a dot are refused.
const QString kLegalNameCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_");
const QColor kLightYellow(0xFF, 0xFF, 0xC0);

// A refused box is taking the focus back (Refuse).
bool gRefusing = false;

QWidget* place(QWidget* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

}  // namespace

// Creates no control. The other members use the boxes and buttons without testing them first, so
// the build functions have to run before those are called.
SessionProfileForm::SessionProfileForm(QWidget* window, PhaseTable& table, Options options, Calls calls)
    : window_(window), table_(table), options_(std::move(options)), calls_(std::move(calls))
{
}

// ---- Building ----------------------------------------------------------------------------------------

void SessionProfileForm::buildHeader()
{
    // Set before the controls are made: they inherit the window's font, and buildCommands measures
    // its captions with it.
    window_->setFont(look::SansFont(9.75));
    Label1 = new QLabel(QStringLiteral("Session &ID:"), window_);
    place(Label1, "Label1", 8, 10, 80, 22);
    txtSessionID = new QLineEdit(QStringLiteral("New Session"), window_);
    place(txtSessionID, "txtSessionID", 90, 8, 200, 24);
    // The limit holds for setText as well, so a longer name from a profile file is cut to 20
    // characters.
    txtSessionID->setMaxLength(20);
    txtSessionID->setToolTip(QStringLiteral("Session ID, up to 20 characters, will be recorded with the session data in the sensor"));
    // The window, not this class, filters the events of the boxes, which is how it learns that one
    // gains or loses the focus.
    txtSessionID->installEventFilter(window_);
    Label1->setBuddy(txtSessionID);
    chkDelayed = new QCheckBox(QStringLiteral("De&layed Start"), window_);
    place(chkDelayed, "chkDelayed", 8, 62, 120, 22);
    // toggled also fires when code changes the check mark, so newProfile and showProfileHeader run
    // chkDelayed_Click too whenever their setChecked changes the state.
    QObject::connect(chkDelayed, &QCheckBox::toggled, window_, [this] { chkDelayed_Click(); });
    DTPicker1 = new widgets::DateTimeBox(window_);
    place(DTPicker1, "DTPicker1", 130, 62, 200, 24);
    DTPicker1->setDisplayFormat(QStringLiteral("dd-MMM-yyyy  HH:mm:ss"));
    DTPicker1->setToolTip(QStringLiteral("Select Start Time for Delayed Start Session"));
    DTPicker1->setEnabled(false);

    // In column order, left to right; placeColumns pairs the headings with its positions by the
    // same index.
    const char* headingNames[] = {"Label5", "Label2", "Label4", "Label6"};
    const char* headingTexts[] = {"Phase", "Polling Interval dd/hh:mm:ss", "# Records", "Phase Duration dd/hh:mm:ss"};
    for (int i = 0; i < 4; ++i) {
        QLabel*& h = headings[static_cast<std::size_t>(i)];
        h = new QLabel(QString::fromLatin1(headingTexts[i]), window_);
        h->setObjectName(QLatin1String(headingNames[i]));
        h->setWordWrap(true);
        h->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
}

// Makes all ten rows once; showTable later hides those not in use. Rows count from 0 while
// captions count from 1, so the button "3" carries index 2. The boxes of a column share one object
// name and are told apart by that index.
void SessionProfileForm::buildRows()
{
    auto* group = new QButtonGroup(window_);
    group->setExclusive(true);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        QPushButton*& button = optPhase[k];
        button = new QPushButton(QString::number(i + 1), window_);
        button->setObjectName(QStringLiteral("optPhase"));
        look::SetIndex(button, i);
        button->setCheckable(true);
        if (options_.boldPhaseButtons) {
            QFont f = button->font();
            f.setBold(true);
            button->setFont(f);
        }
        group->addButton(button, i);
        // Acts on the press, before the button is released. focusPeriod comes last because it
        // passes over a hidden or disabled box, so the row has to be on screen by then.
        QObject::connect(button, &QPushButton::pressed, window_, [this, i] {
            calls_.selectPhase(i);
            calls_.updateDurations();
            focusPeriod(i);
        });

        const auto box = [&](QLineEdit*& e, const QString& text, const QString& name, const QString& tip) {
            e = new QLineEdit(text, window_);
            e->setObjectName(name);
            look::SetIndex(e, i);
            e->setAlignment(Qt::AlignCenter);
            e->setToolTip(tip);
            e->installEventFilter(window_);
        };
        box(txtPeriod[k], options_.periodText, QStringLiteral("txtPeriod"),
            QStringLiteral("Polling interval for Phase %1, enter 'C' for continuous").arg(i + 1));
        box(txtSamples[k], QStringLiteral("100"), QStringLiteral("txtSamples"),
            QStringLiteral("Number of records to be recorded in Phase %1").arg(i + 1));
        // Up to 999999 records; placeColumns sizes the column for the same six digits.
        txtSamples[k]->setMaxLength(6);
        box(durations[k], QString(), typedDurations() ? QStringLiteral("txtPhaseDuration") : QStringLiteral("txtIntervalDuration"),
            QStringLiteral("Time duration for this phase"));
        // Durations are either typed by the user or calculated. Calculated ones are read-only and
        // yellow, and readTable does not read them back.
        if (!typedDurations()) {
            durations[k]->setReadOnly(true);
            SetYellow(durations[k], true);
        }
    }
    lblTotalDuration = new QLabel(QStringLiteral("Session Duration:"), window_);
    lblTotalDuration->setObjectName(QStringLiteral("lblTotalDuration"));
    txtTotal = new QLineEdit(window_);
    txtTotal->setObjectName(QStringLiteral("txtTotal"));
    txtTotal->setReadOnly(true);
    txtTotal->setAlignment(Qt::AlignCenter);
    SetYellow(txtTotal, true);
}

void SessionProfileForm::buildCommands()
{
    // As wide as the widest caption needs (the captions are the same whatever the font size).
    commandWidth_ = options_.commandWidth;
    for (const QString& caption : {options_.startCaption, QStringLiteral("&Clear"), QStringLiteral("&Delete"),
                                   QStringLiteral("&Open"), QStringLiteral("Save &As")}) {
        // A button without a parent that is never shown, made just to measure its caption in the
        // window's font.
        QPushButton probe(caption);
        probe.setFont(window_->font());
        commandWidth_ = std::max(commandWidth_, probe.sizeHint().width());
    }
    const auto command = [&](QPushButton*& b, const char* name, const QString& caption, const QString& tip) {
        b = new QPushButton(caption, window_);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
    };
    command(cmdStart, "cmdStart", options_.startCaption, options_.startTip);
    cmdStart->setDefault(true);
    command(cmdClear, "cmdClear", QStringLiteral("&Clear"), QStringLiteral("Clear this session in the window"));
    command(cmdDelete, "cmdDelete", QStringLiteral("&Delete"), QStringLiteral("Delete the selected Phase"));
    command(cmdOpen, "cmdOpen", QStringLiteral("&Open"), QStringLiteral("Open a session profile from disk"));
    command(cmdSaveAs, "cmdSaveAs", QStringLiteral("Save &As"), QStringLiteral("Save this session profile to disk"));
}

// These two small widgets turn a Tab past the end of the rows into an action: when one gets the
// focus, picAdd_GotFocus decides where it goes next.
void SessionProfileForm::buildCatchers()
{
    // Out of sight, reached only by Tab: the first after the last row's boxes, the second after
    // the phase buttons.
    for (int i = 0; i < 2; ++i) {
        QWidget*& p = picAdd[static_cast<std::size_t>(i)];
        p = new QWidget(window_);
        p->setObjectName(QStringLiteral("picAdd"));
        look::SetIndex(p, i);
        // Tab focus only, so a mouse click cannot set off what picAdd_GotFocus does.
        p->setFocusPolicy(Qt::TabFocus);
        p->setAutoFillBackground(true);
        p->setGeometry(0, 0, 4, 4);
        p->installEventFilter(window_);
    }
}

// Typed durations stand within their row, calculated ones at the very end, after the total; either
// way the list has 46 entries. Qt skips hidden boxes, so with three phases Tab goes from the last
// box of row 2 straight to picAdd[0]. The command buttons are not in the list.
QList<QWidget*> SessionProfileForm::tabOrder() const
{
    QList<QWidget*> order{txtSessionID, chkDelayed, DTPicker1};
    for (std::size_t k = 0; k < 10; ++k) {
        order << txtPeriod[k] << txtSamples[k];
        if (typedDurations())
            order << durations[k];
    }
    order << picAdd[0];
    for (QPushButton* b : optPhase)
        order << b;
    order << picAdd[1] << txtTotal;
    if (!typedDurations())
        for (QLineEdit* d : durations)
            order << d;
    return order;
}

// Links neighbours pair by pair from the front, as QWidget::setTabOrder needs for a chain. A list
// of fewer than two widgets changes nothing.
void SessionProfileForm::SetTabOrder(const QList<QWidget*>& order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Has to run again after a change of font, and before placeRows, placeTotal and rightEdge. Each
// column starts where the one before it ends, so the widths are worked out from left to right.
void SessionProfileForm::placeColumns()
{
    // Each column as wide as the longest text its boxes show in the rows' font.
    const QFontMetrics rows = txtPeriod[0]->fontMetrics();
    // The design width is the least a column gets; a text needs its own width plus 12 pixels. With
    // a design width of 70 and a longest text of 80 the column becomes 92 wide.
    const auto fits = [&rows](int design, std::initializer_list<const char*> texts) {
        int need = design;
        for (const char* t : texts)
            need = std::max(need, rows.horizontalAdvance(QLatin1String(t)) + 12);
        return need;
    };
    Columns& c = columns_;
    c.buttonWidth = fits(ButtonWidth, {"10"});
    c.periodLeft = ButtonLeft + c.buttonWidth + ColumnGap;
    c.periodWidth = fits(PeriodWidth, {"00/00:00:00", "Continuous (4/s)"});
    c.samplesLeft = c.periodLeft + c.periodWidth + ColumnGap;
    c.samplesWidth = fits(SamplesWidth, {"000000"});
    c.durationLeft = c.samplesLeft + c.samplesWidth + ColumnGap;
    c.durationWidth = fits(DurationWidth, {"00/00:00:00"});
    c.commandLeft = c.durationLeft + c.durationWidth + CommandGap;

    // The headings wrap within their columns ("Polling Interval" over "dd/hh:mm:ss"), all as high
    // as the one with the most lines, standing on the first row.
    const int lefts[] = {ButtonLeft, c.periodLeft, c.samplesLeft, c.durationLeft};
    const int widths[] = {c.buttonWidth, c.periodWidth, c.samplesWidth, c.durationWidth};
    int headingHeight = 0;
    for (int i = 0; i < 4; ++i) {
        const QLabel* h = headings[static_cast<std::size_t>(i)];
        // The rectangle is 65536 pixels high, so only the column's width limits the text and the
        // height that comes back is that of the wrapped lines.
        const QRect need = h->fontMetrics().boundingRect(QRect(0, 0, widths[i], 1 << 16), Qt::AlignCenter | Qt::TextWordWrap, h->text());
        headingHeight = std::max(headingHeight, need.height());
    }
    for (int i = 0; i < 4; ++i)
        headings[static_cast<std::size_t>(i)]->setGeometry(lefts[i], HeadingTop, widths[i], headingHeight);
    top_ = HeadingTop + headingHeight + 2;

    // The second number is a slot of 34 pixels, 28 for the button and 6 between buttons. Slot 3
    // stays empty and sets the file commands apart: Open is at top_ + 136. A button the window
    // does not have is passed over.
    const std::pair<QPushButton*, int> commands[] = {{cmdStart, 0}, {cmdClear, 1}, {cmdDelete, 2}, {cmdOpen, 4}, {cmdSaveAs, 5}};
    for (const auto& [button, row] : commands)
        if (button)
            button->setGeometry(c.commandLeft, top_ + row * 34, commandWidth_, 28);
}

// Row i starts at top + i * pitch: with top 60 and pitch 26, row 3 is at 138. The pitch has to be
// at least the height or rows overlap. Hidden rows are placed too, so they are in position when
// shown.
void SessionProfileForm::placeRows(int top, int pitch, int height)
{
    const Columns& c = columns_;
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const int y = top + i * pitch;
        optPhase[k]->setGeometry(ButtonLeft, y, c.buttonWidth, height);
        txtPeriod[k]->setGeometry(c.periodLeft, y, c.periodWidth, height);
        txtSamples[k]->setGeometry(c.samplesLeft, y, c.samplesWidth, height);
        durations[k]->setGeometry(c.durationLeft, y, c.durationWidth, height);
    }
}

// The width the window needs: the end of the command buttons plus a margin equal to the one on the
// left.
int SessionProfileForm::rightEdge() const { return columns_.commandLeft + commandWidth_ + ButtonLeft; }

// The total stands under the duration column. Its label ends one column gap before it and is moved
// right to 0 when a large font would start it outside the window.
void SessionProfileForm::placeTotal(int top, int height)
{
    const Columns& c = columns_;
    txtTotal->setGeometry(c.durationLeft, top, c.durationWidth, height);
    const int width = lblTotalDuration->fontMetrics().horizontalAdvance(lblTotalDuration->text()) + 4;
    lblTotalDuration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTotalDuration->setGeometry(std::max(0, c.durationLeft - ColumnGap - width), top, width, height);
}

// Switching yellow off takes the application's base colour, not a fixed white, so the box fits the
// colour scheme in use.
void SessionProfileForm::SetYellow(QLineEdit* box, bool yellow)
{
    QPalette p = box->palette();
    p.setColor(QPalette::Base, yellow ? kLightYellow : QApplication::palette().color(QPalette::Base));
    box->setPalette(p);
}

void SessionProfileForm::Warn(const QString& text, const QString& title)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, title, platform::Answer::OK);
}

// True means refused; an empty text means the value was accepted and nothing happens. The message
// and setFocus both move the focus, and without gRefusing the box left that way would be checked
// in turn and could raise a second message. The flag is shared by all forms and goes back to its
// former value on return.
bool SessionProfileForm::Refuse(QLineEdit* box, const QString& refusal)
{
    if (refusal.isEmpty())
        return false;
    const QScopedValueRollback<bool> back(gRefusing, true);
    Warn(refusal, platform::appTitle());
    box->setFocus();
    box->selectAll();
    return true;
}

// Shows no message and returns false in every case, so that a failed check can end with one return
// statement.
bool SessionProfileForm::StopAt(QLineEdit* box)
{
    box->setFocus();
    box->selectAll();
    return false;
}

// Tells whether losing the focus counts as the user leaving the box. Switching to another window
// or opening a popup does not, as the focus comes back to the box. A mouse click on Start does not
// either, while reaching Start by Tab does; Qt has already set the new focus widget when the old
// one gets this event.
bool SessionProfileForm::checksLeaving(const QEvent* focusOut) const
{
    // A window being closed drops what its boxes hold: nothing is checked as it goes.
    if (focusOut->type() != QEvent::FocusOut || gRefusing || !window_->isVisible())
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(focusOut)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    return !(reason == Qt::MouseFocusReason && QApplication::focusWidget() == cmdStart);
}

// ---- The table on screen ------------------------------------------------------------------------------

void SessionProfileForm::readTable()
{
    for (std::size_t k = 0; k < 10; ++k) {
        PhaseTable::Row& row = table_.rows[k];
        row.period = txtPeriod[k]->text();
        row.records = txtSamples[k]->text();
        if (typedDurations())
            row.duration = durations[k]->text();
    }
}

// Writes the table over the boxes. Period and records are set only where the text differs, since
// setText would move the cursor and drop the selection in a box being edited.
void SessionProfileForm::showTable()
{
    // Hiding a row moves the keyboard focus on by itself; that is not the user tabbing.
    const QScopedValueRollback<bool> quiet(layingOut_, true);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const PhaseTable::Row& row = table_.rows[k];
        if (txtPeriod[k]->text() != row.period)
            txtPeriod[k]->setText(row.period);
        if (txtSamples[k]->text() != row.records)
            txtSamples[k]->setText(row.records);
        // A typed duration keeps the cursor where the user left it.
        if (!typedDurations() || durations[k]->text() != row.duration)
            durations[k]->setText(row.duration);
        txtPeriod[k]->setVisible(table_.rowVisible(i));
        txtSamples[k]->setVisible(table_.rowVisible(i));
        durations[k]->setVisible(table_.rowVisible(i));
        optPhase[k]->setVisible(table_.buttonVisible(i));
    }
    txtTotal->setText(table_.total);
    cmdDelete->setEnabled(table_.deleteEnabled);
    // Checking one button unchecks the others through the exclusive group. In examine mode, or
    // with a selection outside 0 to 9, the buttons are left as they are.
    if (!table_.examine && table_.selected >= 0 && table_.selected < 10)
        optPhase[static_cast<std::size_t>(table_.selected)]->setChecked(true);
}

// The duration boxes are not touched.
void SessionProfileForm::enableRows(bool enabled)
{
    for (std::size_t k = 0; k < 10; ++k) {
        txtPeriod[k]->setEnabled(enabled);
        txtSamples[k]->setEnabled(enabled);
        optPhase[k]->setEnabled(enabled);
    }
}

// A row outside 0 to 9 is ignored, as is a box that cannot take the focus, so callers need not
// test first.
void SessionProfileForm::focusPeriod(int row)
{
    if (row < 0 || row >= 10)
        return;
    QLineEdit* box = txtPeriod[static_cast<std::size_t>(row)];
    if (box->isVisible() && box->isEnabled())
        Utils::SelectAllText(box);
}

// Catcher 0 is reached by tabbing out of the last row and opens the next phase. With three phases,
// rows 0 to 2, it selects row 3; phaseCount is read again after the callbacks, so once it is 4 the
// focus goes to row 3. With ten phases it moves on to Start, or to Clear when Start cannot take
// the focus. Catcher 1 leads back to the last phase's records box, which needs at least one phase.
void SessionProfileForm::picAdd_GotFocus(int index)
{
    if (table_.examine)
        return;
    if (index == 0) {
        if (table_.phaseCount >= 10) {
            if (cmdStart->isEnabled() && cmdStart->isVisible())
                cmdStart->setFocus();
            else
                cmdClear->setFocus();
        } else {
            calls_.selectPhase(table_.phaseCount);
            calls_.updateDurations();
            focusPeriod(table_.phaseCount - 1);
        }
    } else {
        txtSamples[static_cast<std::size_t>(table_.phaseCount - 1)]->setFocus();
    }
    platform::clock().processEvents();
}

// ---- Name and delayed start -------------------------------------------------------------------------

bool SessionProfileForm::CheckSessionName(NameFor purpose)
{
    // Stops at the first character that is not allowed: "Run#1" is refused for its "#". Otherwise
    // trailing blanks go, "Run 1  " becoming "Run 1", and the box is rewritten so that later
    // readers get the trimmed name. An empty name passes here.
    const QString name = txtSessionID->text();
    for (const QChar c : name) {
        if (!kLegalNameCharacters.contains(c)) {
            Warn(QStringLiteral("Illegal Character in Session Name: ") + c,
                 purpose == NameFor::Save ? kSaveTitle : kStartTitle);
            txtSessionID->setFocus();
            return false;
        }
    }
    QString trimmed = name;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    txtSessionID->setText(trimmed);
    return true;
}

// The check comes first because it trims: a name of blanks only is empty afterwards and is refused
// here.
bool SessionProfileForm::nameReady()
{
    if (!CheckSessionName())
        return false;
    if (txtSessionID->text().isEmpty()) {
        Warn(QStringLiteral("Session ID is Blank. Please Enter a Session ID in the Space Provided"), kStartTitle);
        txtSessionID->setFocus();
        return false;
    }
    return true;
}

void SessionProfileForm::chkDelayed_Click()
{
    if (!chkDelayed->isChecked()) {
        DTPicker1->setEnabled(false);
        return;
    }
    DTPicker1->setEnabled(true);
    // Ticking the box proposes the current time, which replaces whatever the picker showed.
    const QDateTime now = platform::clock().now();
    int year = now.date().year();
    // The instrument keeps the year as year - 2000 in one byte of its clock.
    if (year < 2000 || year > 2099) {
        Warn(QStringLiteral("*** WARNING - Your system clock appears to be inoperable or set improperly.\n"
                            "Quorvex will be unable to use the system clock to assist you in configuring "
                            "delayed-Start sessions."),
             kStartTitle);
        // Only the year is replaced; month, day and time stay. A clock at 5 March 2150 gives 5
        // March 2000.
        year = 2000;
    }
    QDate date(year, now.date().month(), now.date().day());
    if (!date.isValid())
        date = QDate(year, now.date().month(), 28);
    // Built from hour, minute and second, which drops the milliseconds that the picker does not
    // show.
    DTPicker1->setDateTime(QDateTime(date, QTime(now.time().hour(), now.time().minute(), now.time().second())));
}

// Resets the name, the delayed start, the File menu and the profile file; the phase table is left
// to the caller. The name is selected so that typing replaces it.
void SessionProfileForm::newProfile()
{
    chkDelayed->setChecked(false);
    txtSessionID->setReadOnly(false);
    txtSessionID->setText(QStringLiteral("New Session"));
    txtSessionID->selectAll();
    services::mainWindow().ApplyMenuState(MenuRules::SessionWindowMenus(MenuRules::SessionWindowStep::ProfileShown));
    clearProfile();
    // Comes after the check mark is removed, and gives the disabled picker a fixed date instead of
    // one left from an earlier profile.
    DTPicker1->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
}

// ---- The profile file -----------------------------------------------------------------------------------

void SessionProfileForm::setProfile(const QString& path)
{
    profilePath_ = path;
    profileTitle_ = QFileInfo(path).fileName();
    hasProfile_ = true;
}

// Besides the file's name this drops the content kept from it, so a new profile does not carry
// over another one's data.
void SessionProfileForm::clearProfile()
{
    profilePath_.clear();
    profileTitle_.clear();
    hasProfile_ = false;
    forgetReadContent();
}

// These two hold what a read file contained beyond the header shown in the boxes; profileData puts
// them into the next file written.
void SessionProfileForm::forgetReadContent()
{
    readEventFlag_ = 0;
    readRest_.clear();
}

bool SessionProfileForm::saveAs(const std::function<bool()>& save)
{
    if (!CheckSessionName(NameFor::Save))
        return false;
    const QString chosen = platform::prompts().getSaveFileName(kSaveTitle, gPrefs.gsDefaultPath,
                                                               txtSessionID->text(), kFilter,
                                                               platform::ExistingFile::DialogAsks, {}, QStringLiteral("tvp"));
    if (chosen.isEmpty())
        return false;
    // writeProfile writes to profilePath_, so the chosen path has to be in place before save()
    // runs. The old values are kept to be put back if it fails; otherwise a later Save would go to
    // a file that was never written.
    const QString oldPath = profilePath_, oldTitle = profileTitle_;
    const bool hadProfile = hasProfile_;
    setProfile(chosen);
    if (!save()) {
        // The window keeps the profile file it had.
        profilePath_ = oldPath;
        profileTitle_ = oldTitle;
        hasProfile_ = hadProfile;
        return false;
    }
    return true;
}

QString SessionProfileForm::ChooseProfileToOpen()
{
    return platform::prompts().getOpenFileName(QStringLiteral("Open a Saved Session Profile"), gPrefs.gsDefaultPath,
                                               QStringLiteral("*.tvp"), kFilter);
}

// Reads the boxes and updates the table first, so the header gets the phase count that matches the
// screen. The phase rows themselves are not put into data here.
SessionProfileData SessionProfileForm::profileData()
{
    readTable();
    table_.UpdateDurations();
    SessionProfileData data;
    SessionProfileFile::SetHeader(data, txtSessionID->text(), table_.phaseCount, chkDelayed->isChecked(), DTPicker1->dateTime());
    data.eventFlag = readEventFlag_;
    data.rest = readRest_;
    return data;
}

// A failure is reported to the user here with the path and the reason; the caller only has to pass
// the false on.
bool SessionProfileForm::writeProfile(const SessionProfileData& data) const
{
    QString error;
    if (SessionProfileFile::Write(profilePath_, data, &error))
        return true;
    Warn(QStringLiteral("The session profile could not be saved:\n") + profilePath_ + QStringLiteral("\n") + error,
         QStringLiteral("Save Session Profile"));
    return false;
}

// Shows as much as could be read. The stages are ordered, so a file that broke off after the name
// changes the name and leaves the phase count, the check mark and the start time alone. The
// remaining content is kept only from a file read completely.
void SessionProfileForm::showProfileHeader(const SessionProfileData& data, const SessionProfileFile::ReadResult& read)
{
    using SessionProfileFile::Stage;
    readEventFlag_ = read.stage >= Stage::Flags ? data.eventFlag : 0;
    readRest_ = read.ok ? data.rest : QByteArray();
    if (read.stage >= Stage::Name)
        txtSessionID->setText(data.name);
    if (read.stage >= Stage::Flags) {
        // Saves the texts in the boxes to the table before the count changes, so the next
        // showTable does not bring back older ones.
        readTable();
        table_.phaseCount = data.phaseCount;
        chkDelayed->setChecked(data.delayedFlag != 0);
    }
    // Has to follow setChecked above: ticking the box runs chkDelayed_Click, which sets the
    // current time and would overwrite the stored one.
    if (read.stage >= Stage::StartTime)
        DTPicker1->setDateTime(SessionProfileFile::StartTime(data));
}

// The window lets go of the file, so it no longer names one that could not be read. readTable
// comes before showTable so that the texts on screen survive the redraw.
void SessionProfileForm::profileUnreadable()
{
    clearProfile();
    readTable();
    showTable();
    Warn(QStringLiteral("Error Reading Profile"), QStringLiteral("Open Saved Session Profile"));
}

// ---- The main window's File menu ------------------------------------------------------------------------

void SessionProfileForm::ShowFileCommands()
{
    services::mainWindow().ApplyMenuState(MenuRules::SessionWindowMenus(MenuRules::SessionWindowStep::Activated));
}

// Counterpart of ShowFileCommands: gives the File menu back when the window lets go of it, and
// hides the font size display as well.
void SessionProfileForm::ReleaseFileCommands()
{
    services::MainWindow& main = services::mainWindow();
    main.ApplyMenuState(MenuRules::SessionWindowMenus(MenuRules::SessionWindowStep::Released));
    main.HideFontSize();
}
