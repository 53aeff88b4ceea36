#include "sessions/frmBatchStart.h"

#include "sessions/SessionProfileFile.h"
#include "sessions/frmBatchOperations.h"

#include "link/Globals.h"
#include "link/Numeric.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

const QString kStartTitle = QStringLiteral("Start New Session");
const QString kFilter = QStringLiteral("Quorvex Session Profiles (*.tvp)");
const QString kLegalNameCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_");
const QColor kLightYellow(0xFF, 0xFF, 0xC0);
constexpr int kMinimumContinuousSeconds = 10;

// Design measures in pixels.
constexpr int kTop = 104;
constexpr int kRowHeight = 28;
constexpr int kButtonLeft = 8;
constexpr int kButtonWidth = 40;
constexpr int kPeriodLeft = 56;
constexpr int kPeriodWidth = 130;
constexpr int kSamplesLeft = 194;
constexpr int kSamplesWidth = 70;
constexpr int kDurationLeft = 272;
constexpr int kDurationWidth = 110;
constexpr int kCommandLeft = 392;
constexpr int kCommandWidth = 74;
constexpr int kWindowTwips = 7110;

void setYellow(QLineEdit* box, bool yellow)
{
    QPalette p = box->palette();
    p.setColor(QPalette::Base, yellow ? kLightYellow : QApplication::palette().color(QPalette::Base));
    box->setPalette(p);
}

void warn(const QString& text, const QString& title)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, title, platform::Answer::OK);
}

}  // namespace

// ---- Display and load --------------------------------------------------------------------------------

void frmBatchStart::Display()
{
    frmBatchStart window(Main::instance());
    window.Form_Load();
    window.Form_Activate();
    window.exec();
}

frmBatchStart::frmBatchStart(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmBatchStart"));
    setWindowTitle(QStringLiteral("Batch Session Configuration"));
    buildControls();
    handOver = [](const sessions::BatchStartJob& job) { frmBatchOperations::DisplayStart(frmSensor::CurrentSensor(), job); };
}

frmBatchStart::~frmBatchStart()
{
    // The boxes lose their focus while they go: their handlers must not run any more.
    for (QObject* child : findChildren<QObject*>())
        child->removeEventFilter(this);
    Form_Unload();
}

void frmBatchStart::buildControls()
{
    setFont(look::SansFont(9.75));
    const auto place = [](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
        return w;
    };
    Label1 = new QLabel(QStringLiteral("Session &ID:"), this);
    place(Label1, "Label1", 8, 10, 80, 22);
    txtSessionID = new QLineEdit(QStringLiteral("New Session"), this);
    place(txtSessionID, "txtSessionID", 90, 8, 200, 24);
    txtSessionID->setMaxLength(20);
    txtSessionID->setToolTip(QStringLiteral("Session ID, up to 20 characters, will be recorded with the session data in the sensor"));
    Label1->setBuddy(txtSessionID);
    chkDelayed = new QCheckBox(QStringLiteral("De&layed Start"), this);
    place(chkDelayed, "chkDelayed", 8, 62, 120, 22);
    DTPicker1 = new QDateTimeEdit(this);
    place(DTPicker1, "DTPicker1", 130, 62, 200, 24);
    DTPicker1->setDisplayFormat(QStringLiteral("dd-MMM-yyyy  HH:mm:ss"));
    DTPicker1->setToolTip(QStringLiteral("Select Start Time for Delayed Start Session"));
    DTPicker1->setEnabled(false);

    const char* headingNames[] = {"Label5", "Label2", "Label4", "Label6"};
    const char* headingTexts[] = {"Phase", "Polling Interval dd/hh:mm:ss", "# Records", "Phase Duration dd/hh:mm:ss"};
    const int headingLeft[] = {kButtonLeft, kPeriodLeft, kSamplesLeft, kDurationLeft};
    const int headingWidth[] = {kButtonWidth, kPeriodWidth, kSamplesWidth, kDurationWidth};
    for (int i = 0; i < 4; ++i) {
        QLabel*& h = headings[static_cast<std::size_t>(i)];
        h = new QLabel(QString::fromLatin1(headingTexts[i]), this);
        h->setWordWrap(true);
        h->setAlignment(Qt::AlignCenter);
        place(h, headingNames[i], headingLeft[i], 86, headingWidth[i], 18);
    }

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const int y = kTop + 22 + i * kRowHeight;
        optPhase[k] = new QPushButton(QString::number(i + 1), this);
        place(optPhase[k], "optPhase", kButtonLeft, y, kButtonWidth, 24);
        look::SetIndex(optPhase[k], i);
        optPhase[k]->setCheckable(true);
        optPhase[k]->setAutoDefault(false);
        group->addButton(optPhase[k], i);
        connect(optPhase[k], &QPushButton::pressed, this, [this, i] {
            SelectPhase(i);
            UpdateDurations();
            focusPeriod(i);
        });
        txtPeriod[k] = new QLineEdit(QStringLiteral("00/00:01:00"), this);
        place(txtPeriod[k], "txtPeriod", kPeriodLeft, y, kPeriodWidth, 24);
        look::SetIndex(txtPeriod[k], i);
        txtPeriod[k]->setAlignment(Qt::AlignCenter);
        txtPeriod[k]->setToolTip(QStringLiteral("Polling interval for Phase %1, enter 'C' for continuous").arg(i + 1));
        txtPeriod[k]->installEventFilter(this);
        connect(txtPeriod[k], &QLineEdit::textChanged, this, [this, i] { txtPeriod_Change(i); });
        txtSamples[k] = new QLineEdit(QStringLiteral("100"), this);
        place(txtSamples[k], "txtSamples", kSamplesLeft, y, kSamplesWidth, 24);
        look::SetIndex(txtSamples[k], i);
        txtSamples[k]->setAlignment(Qt::AlignCenter);
        txtSamples[k]->setMaxLength(6);
        txtSamples[k]->setToolTip(QStringLiteral("Number of records to be recorded in Phase %1").arg(i + 1));
        txtSamples[k]->installEventFilter(this);
        txtPhaseDuration[k] = new QLineEdit(this);
        place(txtPhaseDuration[k], "txtPhaseDuration", kDurationLeft, y, kDurationWidth, 24);
        look::SetIndex(txtPhaseDuration[k], i);
        txtPhaseDuration[k]->setAlignment(Qt::AlignCenter);
        txtPhaseDuration[k]->setToolTip(QStringLiteral("Time duration for this phase"));
        txtPhaseDuration[k]->installEventFilter(this);
        setContinuousEditing(i, false);
    }
    const int below = kTop + 22 + 10 * kRowHeight + 6;
    lblTotalDuration = new QLabel(QStringLiteral("Session Duration:"), this);
    place(lblTotalDuration, "lblTotalDuration", kSamplesLeft - 60, below + 2, 130, 22);
    txtTotal = new QLineEdit(this);
    place(txtTotal, "txtTotal", kDurationLeft, below, kDurationWidth, 24);
    txtTotal->setReadOnly(true);
    txtTotal->setAlignment(Qt::AlignCenter);
    setYellow(txtTotal, true);

    const auto command = [&](QPushButton*& b, const char* name, const char* caption, const char* tip, int row) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        place(b, name, kCommandLeft, kTop + row * 34, kCommandWidth, 28);
        b->setToolTip(QString::fromLatin1(tip));
        b->setAutoDefault(false);
    };
    command(cmdStart, "cmdStart", "&Select Sensors", "Select sensors on which to start this session", 0);
    cmdStart->setDefault(true);
    command(cmdClear, "cmdClear", "&Clear", "Clear this session in the window", 1);
    command(cmdDelete, "cmdDelete", "&Delete", "Delete the selected Phase", 2);
    command(cmdOpen, "cmdOpen", "&Open", "Open a session profile from disk", 4);
    command(cmdSaveAs, "cmdSaveAs", "Save &As", "Save this session profile to disk", 5);
    chkSetClocks = new QCheckBox(QStringLiteral("Set Sensor Cloc&ks"), this);
    place(chkSetClocks, "chkSetClocks", kCommandLeft - 40, kTop + 7 * 34, kCommandWidth + 50, 22);
    chkSetClocks->setChecked(true);
    connect(cmdStart, &QPushButton::clicked, this, &frmBatchStart::cmdStart_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmBatchStart::cmdClear_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmBatchStart::DeletePhase);
    connect(cmdOpen, &QPushButton::clicked, this, &frmBatchStart::cmdOpen_Click);
    connect(cmdSaveAs, &QPushButton::clicked, this, &frmBatchStart::cmdSaveAs_Click);
    connect(chkDelayed, &QCheckBox::toggled, this, &frmBatchStart::chkDelayed_Click);

    for (int i = 0; i < 2; ++i) {
        QWidget*& p = picAdd[static_cast<std::size_t>(i)];
        p = new QWidget(this);
        p->setObjectName(QStringLiteral("picAdd"));
        look::SetIndex(p, i);
        p->setFocusPolicy(Qt::TabFocus);
        p->setAutoFillBackground(true);
        p->setGeometry(0, 0, 4, 4);
        p->installEventFilter(this);
    }
    txtSessionID->installEventFilter(this);

    // Tab order: name, delayed start, picker; row by row the interval, records and duration; the
    // first catcher; the phase buttons; the second catcher; the total; the commands; the clocks.
    QList<QWidget*> order{txtSessionID, chkDelayed, DTPicker1};
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        order << txtPeriod[k] << txtSamples[k] << txtPhaseDuration[k];
    }
    order << picAdd[0];
    for (QPushButton* b : optPhase)
        order << b;
    order << picAdd[1] << txtTotal << cmdStart << cmdOpen << cmdSaveAs << cmdClear << cmdDelete << chkSetClocks;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFixedSize(look::Px(kWindowTwips), below + 44);
}

void frmBatchStart::Form_Load()
{
    for (QWidget* p : picAdd)
        p->setPalette(palette());
    NewSession();
}

void frmBatchStart::Form_Activate()
{
    if (Main* main = Main::instance()) {
        main->ShowFontSize(static_cast<int>(font().pointSizeF()));
        if (QAction* open = main->button(QStringLiteral("Open"))) {
            open->setEnabled(true);
            open->setToolTip(QStringLiteral("Open a Saved Session Profile"));
        }
        for (const char* name : {"mnuFileSaveAs", "mnuFileSave", "mnuFileClose", "mnuFilePrint"})
            if (QAction* a = main->item(QString::fromLatin1(name)))
                a->setEnabled(true);
        if (QAction* a = main->item(QStringLiteral("mnuFileExport")))
            a->setEnabled(false);
        if (QAction* b = main->button(QStringLiteral("Save"))) {
            b->setEnabled(true);
            b->setToolTip(QStringLiteral("Save this Session Profile"));
        }
        if (QAction* b = main->button(QStringLiteral("Print"))) {
            b->setEnabled(true);
            b->setToolTip(QStringLiteral("Print Session Profile"));
        }
        if (QAction* b = main->button(QStringLiteral("Export")))
            b->setEnabled(false);
    }
    for (int i = 0; i < 10; ++i) {
        QLineEdit* period = txtPeriod[static_cast<std::size_t>(i)];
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

void frmBatchStart::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    if (Main* main = Main::instance()) {
        if (QAction* open = main->button(QStringLiteral("Open")))
            open->setToolTip(QStringLiteral("Open a Sensor Data File for Display"));
        for (const char* name : {"mnuFileSave", "mnuFileSaveAs", "mnuFilePrint"})
            if (QAction* a = main->item(QString::fromLatin1(name)))
                a->setEnabled(false);
        for (const char* key : {"Save", "Print"})
            if (QAction* b = main->button(QString::fromLatin1(key)))
                b->setEnabled(false);
        main->HideFontSize();
    }
}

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

void frmBatchStart::readTable()
{
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        PhaseTable::Row& row = table_.rows[k];
        row.period = txtPeriod[k]->text();
        row.records = txtSamples[k]->text();
        row.duration = txtPhaseDuration[k]->text();
    }
}

void frmBatchStart::showTable()
{
    const QScopedValueRollback<bool> quiet(layingOut_, true);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const PhaseTable::Row& row = table_.rows[k];
        if (txtPeriod[k]->text() != row.period)
            txtPeriod[k]->setText(row.period);
        if (txtSamples[k]->text() != row.records)
            txtSamples[k]->setText(row.records);
        if (txtPhaseDuration[k]->text() != row.duration)
            txtPhaseDuration[k]->setText(row.duration);
        txtPeriod[k]->setVisible(table_.rowVisible(i));
        txtSamples[k]->setVisible(table_.rowVisible(i));
        txtPhaseDuration[k]->setVisible(table_.rowVisible(i));
        optPhase[k]->setVisible(table_.buttonVisible(i));
    }
    txtTotal->setText(table_.total);
    cmdDelete->setEnabled(table_.deleteEnabled);
    if (table_.selected >= 0 && table_.selected < 10)
        optPhase[static_cast<std::size_t>(table_.selected)]->setChecked(true);
}

void frmBatchStart::setContinuousEditing(int row, bool continuous)
{
    const std::size_t k = static_cast<std::size_t>(row);
    QLineEdit* records = txtSamples[k];
    QLineEdit* duration = txtPhaseDuration[k];
    records->setReadOnly(continuous);
    setYellow(records, continuous);
    records->setFocusPolicy(continuous ? Qt::ClickFocus : Qt::StrongFocus);
    duration->setReadOnly(!continuous);
    setYellow(duration, !continuous);
    duration->setFocusPolicy(continuous ? Qt::StrongFocus : Qt::ClickFocus);
}

bool frmBatchStart::continuousEditing(int row) const { return txtSamples[static_cast<std::size_t>(row)]->isReadOnly(); }

void frmBatchStart::UpdateDurations()
{
    readTable();
    table_.UpdateDurations();
    showTable();
}

void frmBatchStart::ShowPhaseRows()
{
    readTable();
    table_.UpdateDurations();
    showTable();
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        txtPeriod[k]->setEnabled(true);
        txtSamples[k]->setEnabled(true);
        txtPhaseDuration[k]->setEnabled(true);
        optPhase[k]->setEnabled(true);
    }
    cmdDelete->setEnabled(table_.phaseCount > 1);
    setStartEnabled();
}

void frmBatchStart::setStartEnabled() { cmdStart->setEnabled(frmSensor::CurrentSensor() != nullptr); }

void frmBatchStart::focusPeriod(int row)
{
    if (row < 0 || row >= 10)
        return;
    QLineEdit* box = txtPeriod[static_cast<std::size_t>(row)];
    if (box->isVisible() && box->isEnabled())
        Utils::SelectAllText(box);
}

void frmBatchStart::SelectPhase(int index)
{
    readTable();
    const bool added = table_.SelectPhase(index);
    showTable();
    if (added) {
        setContinuousEditing(index, false);
        focusPeriod(index);
    }
}

void frmBatchStart::DeletePhase()
{
    cmdDelete->setEnabled(false);
    readTable();
    const int focus = table_.DeletePhase();
    {
        // The rows below the deleted one moved up: each keeps its own way of editing.
        const QScopedValueRollback<bool> quiet(layingOut_, true);
        showTable();
    }
    for (int i = 0; i < 10; ++i)
        setContinuousEditing(i, PhaseTable::IsContinuous(table_.rows[static_cast<std::size_t>(i)].period) && i < table_.phaseCount);
    platform::clock().processEvents();
    focusPeriod(focus);
}

// ---- The boxes of a row --------------------------------------------------------------------------------

void frmBatchStart::txtPeriod_Change(int row)
{
    const std::size_t k = static_cast<std::size_t>(row);
    const qint32 value = PhaseTable::ParsePeriod(txtPeriod[k]->text());
    if (value <= 0 && !continuousEditing(row)) {
        setContinuousEditing(row, true);
        txtSamples[k]->setText(QStringLiteral("TBD"));
    } else if (value > 0 && continuousEditing(row)) {
        txtSamples[k]->setText(QString::number(qint64(PhaseTable::ParsePeriod(txtPhaseDuration[k]->text())) * 2));
        setContinuousEditing(row, false);
    }
}

void frmBatchStart::txtPeriod_LostFocus(int row)
{
    QLineEdit* box = txtPeriod[static_cast<std::size_t>(row)];
    readTable();
    table_.PeriodLostFocus(row);
    showTable();
    box->selectAll();
}

bool frmBatchStart::txtSamples_Validate(int row)
{
    QLineEdit* box = txtSamples[static_cast<std::size_t>(row)];
    if (box->isReadOnly())
        return true;
    const qint64 n = PhaseTable::RecordsValue(box->text());
    if (n <= 0) {
        warn(QStringLiteral("Must take 1 or more samples."), platform::appTitle());
        box->setFocus();
        return false;
    }
    box->setText(QString::number(n));
    UpdateDurations();
    return true;
}

bool frmBatchStart::txtPhaseDuration_Validate(int row)
{
    QLineEdit* box = txtPhaseDuration[static_cast<std::size_t>(row)];
    if (box->isReadOnly())
        return true;
    const qint32 seconds = PhaseTable::ParsePeriod(box->text());
    if (seconds < kMinimumContinuousSeconds) {
        warn(QStringLiteral("Duration must be at least 10 seconds on continuous phases."), platform::appTitle());
        box->setFocus();
        return false;
    }
    box->setText(PhaseTable::FormatPeriod(seconds, PhaseTable::Kind::Batch));
    UpdateDurations();
    return true;
}

void frmBatchStart::picAdd_GotFocus(int index)
{
    if (index == 0) {
        if (table_.phaseCount >= 10) {
            if (cmdStart->isEnabled() && cmdStart->isVisible())
                cmdStart->setFocus();
            else
                cmdClear->setFocus();
        } else {
            SelectPhase(table_.phaseCount);
            UpdateDurations();
            focusPeriod(table_.phaseCount - 1);
        }
    } else {
        txtSamples[static_cast<std::size_t>(table_.phaseCount - 1)]->setFocus();
    }
    platform::clock().processEvents();
}

bool frmBatchStart::eventFilter(QObject* watched, QEvent* event)
{
    if (layingOut_)
        return QDialog::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    const int index = look::IndexOf(watched);
    const QString name = watched->objectName();
    if (event->type() == QEvent::KeyPress && name == QLatin1String("txtSamples")) {
        // Digits only; every other character (Backspace included) is dropped with a beep. Keys
        // without a character, such as Delete and the arrows, work as usual.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        static const int passed[] = {Qt::Key_Delete, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter};
        const bool navigation = std::find(std::begin(passed), std::end(passed), key->key()) != std::end(passed);
        const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
        if (!navigation && !text.isEmpty() && !digit) {
            platform::desktop().beep();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (name == QLatin1String("picAdd")) {
            picAdd_GotFocus(index);
        } else if (name == QLatin1String("txtSamples") || name == QLatin1String("txtPeriod") ||
                   name == QLatin1String("txtPhaseDuration")) {
            if (table_.rowVisible(index)) {
                qobject_cast<QLineEdit*>(w)->selectAll();
                SelectPhase(index);
            } else if (name != QLatin1String("txtSamples")) {
                const std::size_t last = static_cast<std::size_t>(std::max(table_.phaseCount - 1, 0));
                (name == QLatin1String("txtPeriod") ? txtPeriod[last] : txtPhaseDuration[last])->setFocus();
            }
        } else if (w == txtSessionID) {
            txtSessionID->selectAll();
        }
    } else if (event->type() == QEvent::FocusOut && index >= 0) {
        if (name == QLatin1String("txtPeriod"))
            txtPeriod_LostFocus(index);
        else if (name == QLatin1String("txtSamples"))
            txtSamples_Validate(index);
        else if (name == QLatin1String("txtPhaseDuration"))
            txtPhaseDuration_Validate(index);
    }
    return QDialog::eventFilter(watched, event);
}

// ---- A new profile, the name, the delayed start -------------------------------------------------------------

void frmBatchStart::NewSession()
{
    setWindowTitle(QStringLiteral("Create New Batch Session Profile"));
    {
        const QScopedValueRollback<bool> quiet(layingOut_, true);
        table_.NewSession();
        for (int i = 0; i < 10; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            txtPeriod[k]->setText(table_.rows[k].period);
            txtSamples[k]->setText(table_.rows[k].records);
            txtPhaseDuration[k]->clear();
            setContinuousEditing(i, false);
        }
    }
    ShowPhaseRows();
    chkDelayed->setChecked(false);
    UpdateDurations();
    txtSessionID->setReadOnly(false);
    txtSessionID->setText(QStringLiteral("New Session"));
    txtSessionID->selectAll();
    if (Main* main = Main::instance())
        if (QAction* a = main->item(QStringLiteral("mnuFileSaveAs")))
            a->setEnabled(true);
    profilePath_.clear();
    profileTitle_.clear();
    hasProfile_ = false;
    DTPicker1->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
    txtSessionID->setFocus();
}

void frmBatchStart::cmdClear_Click()
{
    NewSession();
    Form_Activate();
    ShowPhaseRows();
}

bool frmBatchStart::CheckSessionName()
{
    const QString name = txtSessionID->text();
    for (const QChar c : name) {
        if (!kLegalNameCharacters.contains(c)) {
            warn(QStringLiteral("Illegal Character in Session Name: ") + c, kStartTitle);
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

void frmBatchStart::chkDelayed_Click()
{
    if (!chkDelayed->isChecked()) {
        DTPicker1->setEnabled(false);
        return;
    }
    DTPicker1->setEnabled(true);
    const QDateTime now = platform::clock().now();
    int year = now.date().year();
    // The instrument keeps the year as year - 2000 in one byte of its clock.
    if (year < 2000 || year > 2099) {
        warn(QStringLiteral("*** WARNING - Your system clock appears to be inoperable or set improperly.\n"
                            "Quorvex will be unable to use the system clock to assist you in configuring "
                            "delayed-Start sessions."),
             kStartTitle);
        year = 2000;
    }
    QDate date(year, now.date().month(), now.date().day());
    if (!date.isValid())
        date = QDate(year, now.date().month(), 28);
    DTPicker1->setDateTime(QDateTime(date, QTime(now.time().hour(), now.time().minute(), now.time().second())));
}

// ---- Select Sensors ------------------------------------------------------------------------------------------

void frmBatchStart::cmdStart_Click()
{
    if (!frmSensor::Loaded())
        return;
    if (!CheckSessionName())
        return;
    if (txtSessionID->text().isEmpty()) {
        warn(QStringLiteral("Session ID is Blank. Please Enter a Session ID in the Space Provided"), kStartTitle);
        txtSessionID->setFocus();
        return;
    }
    cmdStart->setEnabled(false);
    platform::Desktop& desktop = platform::desktop();
    desktop.setPointer(platform::Pointer::Hourglass);
    UpdateDurations();
    const sessions::BatchStartJob job = sessions::MakeBatchStartJob(txtSessionID->text(), table_, chkDelayed->isChecked(),
                                                                    DTPicker1->dateTime(), chkSetClocks->isChecked());
    desktop.setPointer(platform::Pointer::Default);
    hide();
    if (handOver)
        handOver(job);
    done(QDialog::Accepted);
}

// ---- Profile files ---------------------------------------------------------------------------------------

bool frmBatchStart::SaveProfile()
{
    readTable();
    table_.UpdateDurations();
    SessionProfileData data;
    data.name = txtSessionID->text();
    data.phaseCount = table_.phaseCount;
    data.eventFlag = 0;
    data.delayedFlag = chkDelayed->isChecked() ? 1 : 0;
    const QDateTime t = DTPicker1->dateTime();
    data.second = t.time().second();
    data.minute = t.time().minute();
    data.hour = t.time().hour();
    data.day = t.date().day();
    data.month = t.date().month();
    data.year = t.date().year();
    SessionProfileFile::PhasesFromBatchTable(table_, data);
    QString error;
    if (!SessionProfileFile::Write(profilePath_, data, &error)) {
        warn(QStringLiteral("The session profile could not be saved:\n") + profilePath_ + QStringLiteral("\n") + error,
             QStringLiteral("Save Session Profile"));
        return false;
    }
    setWindowTitle(QStringLiteral("Editing Batch Session Profile - ") + profileTitle_);
    return true;
}

void frmBatchStart::cmdSaveAs_Click()
{
    if (!CheckSessionName())
        return;
    const QString chosen = platform::prompts().getSaveFileName(QStringLiteral("Save Session Profile"), gsDefaultPath,
                                                               txtSessionID->text(), kFilter);
    if (chosen.isEmpty())
        return;
    const QString oldPath = profilePath_, oldTitle = profileTitle_;
    const bool hadProfile = hasProfile_;
    profilePath_ = chosen;
    profileTitle_ = QFileInfo(chosen).fileName();
    hasProfile_ = true;
    if (!SaveProfile()) {
        // The window keeps the profile file it had.
        profilePath_ = oldPath;
        profileTitle_ = oldTitle;
        hasProfile_ = hadProfile;
        return;
    }
    if (table_.selected >= table_.phaseCount)
        SelectPhase(0);
    focusPeriod(table_.selected);
    ShowPhaseRows();
    Form_Activate();
}

void frmBatchStart::cmdOpen_Click()
{
    const QString chosen = platform::prompts().getOpenFileName(QStringLiteral("Open a Saved Session Profile"), gsDefaultPath,
                                                               QStringLiteral("*.tvp"), kFilter);
    if (chosen.isEmpty()) {
        Form_Activate();
        return;
    }
    profilePath_ = chosen;
    profileTitle_ = QFileInfo(chosen).fileName();
    hasProfile_ = true;
    setWindowTitle(QStringLiteral("Editing Batch Session Profile - ") + profileTitle_);
    SessionProfileData data;
    const SessionProfileFile::ReadResult r = SessionProfileFile::Read(chosen, data);
    using SessionProfileFile::Stage;
    if (r.stage >= Stage::Name)
        txtSessionID->setText(data.name);
    if (r.stage >= Stage::Flags) {
        readTable();
        table_.phaseCount = data.phaseCount;
        chkDelayed->setChecked(data.delayedFlag != 0);
    }
    if (r.stage >= Stage::StartTime)
        DTPicker1->setDateTime(QDateTime(QDate(data.year, data.month, data.day), QTime(data.hour, data.minute, data.second)));
    for (int i = 0; i < r.phasesRead; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const SessionProfileData::PhaseLine& line = data.phases[k];
        if (line.period.startsWith(QLatin1Char('C'), Qt::CaseInsensitive)) {
            // A continuous phase keeps twice its seconds as its records.
            const qint64 seconds =
                std::max<qint64>(Numeric::RoundEvenInt(PhaseTable::Value(line.records) / 2), kMinimumContinuousSeconds);
            txtPeriod[k]->setText(QStringLiteral("Continuous"));
            txtSamples[k]->setText(QStringLiteral("TBD"));
            txtPhaseDuration[k]->setText(PhaseTable::FormatPeriod(seconds, PhaseTable::Kind::Batch));
        } else {
            txtPeriod[k]->setText(line.period);
            txtSamples[k]->setText(line.records);
        }
    }
    if (!r.ok) {
        profilePath_.clear();
        profileTitle_.clear();
        hasProfile_ = false;
        readTable();
        showTable();
        warn(QStringLiteral("Error Reading Profile"), QStringLiteral("Open Saved Session Profile"));
        Form_Activate();
        return;
    }
    ShowPhaseRows();
    SelectPhase(0);
    UpdateDurations();
    Form_Activate();
}
