#include "settings/frmSensorClock.h"

#include "link/DateTime.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "platform/widgets/DateBoxes.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"
#include "settings/IdentitySettings.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Where typing goes in a picker's text: the start of the selection, else the cursor.
int typingAt(const QLineEdit* edit) { return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition(); }

// The whole text of a picker is selected (Ctrl+A, or a double click that chose it all).
bool wholeTextSelected(const QLineEdit* edit) { return edit->hasSelectedText() && edit->selectedText() == edit->text(); }

// The time to the second shown, the fraction of a second dropped.
QTime wholeSecond(const QTime& t) { return QTime(t.hour(), t.minute(), t.second()); }

// Typing goes to the start of a field: the text's start or just after a ":".
bool atFieldStart(const QLineEdit* edit)
{
    const int at = typingAt(edit);
    return at == 0 || (at > 0 && at <= edit->text().size() && edit->text().at(at - 1) == QLatin1Char(':'));
}
}  // namespace

frmSensorClock::frmSensorClock(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmSensorClock"), QLatin1String(SensorClock::kCaption), parent)
{
    auto* row = new QHBoxLayout;
    DTPicker1 = new widgets::DateBox(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDateRange(SensorClock::FirstPickable().date(), SensorClock::LastPickable().date());
    DTPicker2 = new widgets::TimeBox(this);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    DTPicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    row->addWidget(DTPicker1);
    row->addWidget(DTPicker2);
    body()->addLayout(row);

    cmdSysTime = addButton(QStringLiteral("cmdSysTime"), QStringLiteral("&Set from System Clock"));
    cmdSysTime->setToolTip(QStringLiteral("Sets the Sensor clock to the current data and time of your computer's clock"));
    cmdSet = addButton(QStringLiteral("cmdSet"), QStringLiteral("Set Clock"));
    cmdSet->setToolTip(QStringLiteral("Set the Sensor clock to the time and date shownin the window above"));
    cmdSet->setDefault(true);
    connect(cmdSet, &QPushButton::clicked, this, &frmSensorClock::cmdSet_Click);
    connect(cmdSysTime, &QPushButton::clicked, this, &frmSensorClock::cmdSysTime_Click);
    const auto edited = [this] {
        if (!ticking_)
            edited_ = true;
    };
    connect(DTPicker1, &QDateEdit::dateChanged, this, edited);
    connect(DTPicker2, &QTimeEdit::timeChanged, this, edited);
    // The user going into the time box is about to set a time: from then on the box is the
    // user's. Ticking on would replace the text being typed before it forms a time.
    DTPicker2->installEventFilter(this);
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("tmrTick"));
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, &frmSensorClock::Tick);
    timer->start();
}

void frmSensorClock::Tick()
{
    if (edited_ || !read_.isValid())
        return;
    const QDateTime shown =
        SensorClock::ClampToPickers(read_.addMSecs(platform::clock().ms() - readMs_));
    ticking_ = true;
    // The date box is set only when the day changes, so a date being typed there is not replaced
    // every tick.
    if (DTPicker1->date() != shown.date())
        DTPicker1->setDate(shown.date());
    // The second it shows, and nothing below it: a field typed over later keeps no fraction
    // that would carry the time written into the next second.
    DTPicker2->setTime(wholeSecond(shown.time()));
    ticking_ = false;
}

bool frmSensorClock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DTPicker2 && event->type() == QEvent::FocusIn)
        edited_ = true;
    // A whole time typed into the box ("083000" from its start, or Ctrl+A and "08:30:00") lands
    // field by field: the box takes its text one field at a time, so a digit typed at the start
    // of a field (or over the whole text, at the hours) replaces that field, and a field filled
    // moves on to the next by itself, where a ":" typed after it is no further move.
    if (watched == DTPicker2 && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (const QLineEdit* edit = DTPicker2->findChild<QLineEdit*>()) {
            if (typed.size() == 1 && typed.at(0).isDigit()) {
                if (wholeTextSelected(edit))
                    DTPicker2->setSelectedSection(QDateTimeEdit::HourSection);
                else if (!edit->hasSelectedText() && atFieldStart(edit))
                    DTPicker2->setSelectedSection(DTPicker2->currentSection());
            }
            if (typed == QLatin1String(":") && DTPicker2->currentSectionIndex() > 0 && typingAt(edit) > 0 &&
                atFieldStart(edit))
                return true;
        }
    }
    return frmSettingsDialog::eventFilter(watched, event);
}

void frmSensorClock::Display(CSensor& sensor)
{
    frmSensorClock dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmSensorClock::Load(CSensor& sensor)
{
    if (!Start(sensor, cmdSet, Guard::BannerWithOverride))
        return false;
    if (!SensorClock::PcClockUsable(platform::clock().now())) {
        platform::prompts().message(SensorClock::PcClockWarning(), platform::Icon::Warning, platform::Buttons::OK,
                                    QLatin1String(SensorClock::kPcClockTitle), platform::Answer::OK);
        cmdSysTime->setEnabled(false);
    }
    double stamp = 0;
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(QLatin1String(SensorClock::kReadOperation));
        rc = sensor.QueryClock(stamp);
    }
    // Without the instrument's clock the pickers would only show a made-up time.
    if (Failed(QLatin1String(SensorClock::kReadOperation), rc))
        return false;
    read_ = DateTime::ToQDateTime(stamp);
    readMs_ = platform::clock().ms();
    edited_ = false;
    Tick();
    // Setting from the PC's clock is offered only where setting the clock is.
    cmdSysTime->setVisible(cmdSet->isEnabled());
    return true;
}

void frmSensorClock::write(double date, double time)
{
    // The boxes name Set Clock, which writes the date and time shown.
    if (!LineForWriting(cmdSet->text()))
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Writing writing(QStringLiteral("the new date and time"), cmdSet->text());
        rc = Sensor()->QueryClockWrite(Permit(), date, time);
    }
    // A date and time that went out and whose reply was lost may be in the instrument: said so,
    // unless the port died under it, which the link has told. A refusal, or a reply to another
    // request, is told as it is. Either way the dialog stays open with the values shown, for
    // another try.
    if (!Written(QLatin1String(SensorClock::kWriteOperation), rc, watch, SensorClock::MayBeSetText()))
        return;
    accept();
}

void frmSensorClock::cmdSet_Click()
{
    if (!Sensor())
        return;
    // The date and the second the boxes show: a time written with a fraction would be rounded
    // into the next second.
    write(DateTime::FromQDateTime(QDateTime(DTPicker1->date(), QTime(0, 0))),
          DateTime::FromQDateTime(QDateTime(QDate(2000, 1, 1), wholeSecond(DTPicker2->time()))));
}

void frmSensorClock::cmdSysTime_Click()
{
    if (!Sensor())
        return;
    const QDateTime now = platform::clock().now();
    if (!SensorClock::PcClockUsable(now))
        return;  // the PC's clock went out of the instrument's span while the dialog was open
    const double stamp = DateTime::FromQDateTime(now);
    write(stamp, stamp);
}
