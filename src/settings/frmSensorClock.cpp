#include "settings/frmSensorClock.h"

#include "link/DateTime.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "settings/IdentitySettings.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QTimeEdit>
#include <QVBoxLayout>

frmSensorClock::frmSensorClock(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmSensorClock"), QLatin1String(SensorClock::kCaption), parent)
{
    auto* row = new QHBoxLayout;
    DTPicker1 = new QDateEdit(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDateRange(SensorClock::FirstPickable().date(), SensorClock::LastPickable().date());
    DTPicker2 = new QTimeEdit(this);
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
    DTPicker1->setDate(shown.date());
    DTPicker2->setTime(shown.time());
    ticking_ = false;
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
    const StatusCode rc = Sensor()->QueryClockWrite(date, time);
    if (Failed(QLatin1String(SensorClock::kWriteOperation), rc))
        return;  // the dialog stays open with the values shown
    accept();
}

void frmSensorClock::cmdSet_Click()
{
    if (!Sensor())
        return;
    write(DateTime::FromQDateTime(QDateTime(DTPicker1->date(), QTime(0, 0))),
          DateTime::FromQDateTime(QDateTime(QDate(2000, 1, 1), DTPicker2->time())));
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
