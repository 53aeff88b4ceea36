#include "sessions/SessionStart.h"

#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/DisplayNumber.h"
#include "sensor/InstrumentGate.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorTexts.h"
#include "sensor/UnitsTables.h"
#include "sensor/WriteOutcome.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace RM = RegisterMap;
using namespace SessionLayout;

namespace SessionStart {

namespace {

const QString kTitle = QStringLiteral("Start New Session");

void warn(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, kTitle, platform::Answer::OK);
}

// A time as the wall clock shows it, to the second, free of time zones and daylight saving.
QDateTime wallClock(const QDateTime& t)
{
    if (!t.isValid())
        return {};
    const QTime time = t.time();
    return QDateTime(t.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

QString shown(const QDateTime& t) { return Utils::FormatDateTime(DateTime::FromQDateTime(t)); }

quint32 records(const QString& text)
{
    const qint64 v = PhaseTable::RecordsValue(text);
    return v > 0 ? static_cast<quint32>(v) : 0;
}

}  // namespace

Modbus::CommandState StartShown(const CSensor& sensor)
{
    RegisterWords status(RM::Status::Words, 0);
    if (Modbus::ReadRegisters(sensor.ModbusAddress(), RM::Status::Start, RM::Status::Words, status,
                              QString::fromLatin1(RM::Status::OpRead)) != stsOK)
        return Modbus::CommandState::Unknown;
    const qint64 reported = qint64(status[RM::Status::FreePointer] & 0xFFFF) << 16 | (status[RM::Status::FreePointer + 1] & 0xFFFF);
    // Model 1 reports its free words plus one: a session it took has used some of them.
    const bool started = Models::Is(sensor.SensorCode(), Model::KP40) ? reported - 1 < sensor.FreeSpace()
                                                                      : reported > sensor.FreePointer();
    return started ? Modbus::CommandState::Taken : Modbus::CommandState::NotTaken;
}

namespace {
// The start command's words (one, or the old start block) as a command that is never sent twice.
StatusCode sendStart(const Modbus::WritePermit& permit, CSensor& sensor, const std::vector<double>& command,
                     bool* mayHaveStarted, bool raiseTimeout = true)
{
    const int savedTimeout = gComm.giTimeout;
    if (raiseTimeout)
        gComm.giTimeout = static_cast<int>(Numeric::RoundEvenInt(gComm.giTimeout * 1.5 + 150));
    if (mayHaveStarted)
        *mayHaveStarted = false;
    // Never sent twice: after a try whose reply did not come, the status block tells whether the
    // instrument took it, and only one that shows it did not gets it again.
    const WriteOutcome::Watch watch;
    const StatusCode rc = Modbus::WriteCommand(permit, RM::Command::Register, QString::fromLatin1(RM::Command::OpStart),
                                               command, [&sensor] { return StartShown(sensor); });
    if (mayHaveStarted && watch.mayHaveTaken(rc))
        *mayHaveStarted = true;
    gComm.giTimeout = savedTimeout;
    return rc;
}
}  // namespace

StatusCode SendStartCommand(const Modbus::WritePermit& permit, CSensor& sensor, quint16 startValue, bool* mayHaveStarted)
{
    return sendStart(permit, sensor, std::vector<double>{double(startValue)}, mayHaveStarted);
}

StatusCode SendLegacyStart(const Modbus::WritePermit& permit, CSensor& sensor, const RegisterWords& block,
                           bool raiseTimeout, bool* mayHaveStarted)
{
    std::vector<double> words;
    for (int i = 0; i < LegacyStartWords; ++i)
        words.push_back(double(block.at(static_cast<std::size_t>(i)) & 0xFFFF));
    return sendStart(permit, sensor, words, mayHaveStarted, raiseTimeout);
}

QDateTime DelayedStartMoment(const QDateTime& now, const QDateTime& start)
{
    const QDateTime n = wallClock(now);
    const QDateTime s = wallClock(start);
    if (!n.isValid() || !s.isValid() || s <= n)
        return {};
    const int day = s.date().day();
    const QDate month(n.date().year(), n.date().month(), 1);
    // A day of the month comes round at least every other month (the 31st skips the shorter
    // months, the 29th and 30th a February).
    for (int k = 0; k < 4; ++k) {
        const QDate m = month.addMonths(k);
        if (day > m.daysInMonth())
            continue;
        const QDateTime candidate(QDate(m.year(), m.month(), day), s.time(), Qt::UTC);
        if (candidate > n)
            return std::min(candidate, s);
    }
    return s;
}

QString DelayedStartRefusal(const QDateTime& clock, const QDateTime& start, const QString& clockName, const QString& again)
{
    // The header asks for Start; the instrument starts at its first match after Clock.
    const QDateTime asked = wallClock(start);
    const QDateTime moment = DelayedStartMoment(clock, asked);
    if (!moment.isValid() || moment == asked)
        return {};
    const QDateTime now = wallClock(clock);
    return QStringLiteral("Delayed Start ") + shown(start) + QStringLiteral(" is more than a month ahead of ") + clockName +
           QStringLiteral(" (") + shown(now) +
           QStringLiteral("). The sensor keeps only the day of the month and the time of a delayed start: it would "
                          "start this session on ") +
           shown(moment) + QStringLiteral(", the next time that day and time come round.\n\n") +
           QStringLiteral("No session was started. A delayed start can be set up to one month ahead, until ") +
           shown(now.addMonths(1)) + QStringLiteral(": change it and ") + again + QLatin1Char('.');
}

QString Grouped(qint64 value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);  // grouped, also under C
    return locale.toString(value);
}

QString ClockMayBeSetText()
{
    return QStringLiteral("No reply came after the computer's date and time were sent: the sensor's clock may or may "
                          "not have been set to them.\r\n\r\nThe session starts all the same, its delayed start "
                          "checked against the sensor's clock as read.");
}

QString EventDeltaText(double value, int decimals) { return DisplayNumber::Format(value, decimals); }

Header BuildHeader(const CSensor& sensor, const SessionStartInput& input)
{
    Header h;
    h.name = input.name;
    const bool legacy = StartPathFor(sensor.SensorCode(), sensor.FirmwareVersion()) == StartPath::Legacy;
    for (int i = 0; i < MaxPhases && input.table; ++i) {
        const PhaseTable::Row& row = input.table->rows[static_cast<std::size_t>(i)];
        Phase& p = h.phases[static_cast<std::size_t>(i)];
        if (PhaseTable::IsContinuous(row.period)) {
            // Model 4 samples at intervals only: its shortest, 2 seconds.
            if (Models::Is(sensor.SensorCode(), Model::MVQ) && !legacy)
                p.interval = {2, 0};
        } else {
            p.interval = IntervalFromText(row.period);
        }
        p.records = i < input.table->phaseCount ? records(row.records) : 0;
    }
    if (input.events) {
        const int channel = input.eventChannel;
        const qint32 param = sensor.ChannelCode(channel);
        const float unitsSlope = param >= 0 && param < gsngUnitsSlope.size() ? gsngUnitsSlope[param] : 1.0f;
        const float delta = static_cast<float>(PhaseTable::TypedValue(input.eventDelta)) / (unitsSlope != 0 ? unitsSlope : 1.0f) *
                            static_cast<float>(sensor.ChannelSlope(channel));
        h.eventParam = static_cast<quint16>(param);
        h.eventDelta = static_cast<qint16>(std::clamp<double>(Numeric::RoundEven(delta), -32768, 32767));
        if (input.eventPeriod != QLatin1String("Continuous"))
            h.eventInterval = IntervalFromText(input.eventPeriod);
        h.eventRecords = records(input.eventRecords);
    }
    if (input.delayed)
        h.setDelayedStart(input.startTime);
    return h;
}

namespace {

// A refusal of the start: the message, and the box of the window whose value was refused.
bool refuse(SessionStartInput& input, const QString& text, StartBox box = StartBox::None)
{
    warn(text);
    input.refusedBox = box;
    return false;
}

// Before anything is changed on the instrument: room in its session map, and a delayed start the
// header can hold. The computer's clock stands for the instrument's here (checked again once read),
// so a session the instrument still runs goes on after this refusal.
bool startPossible(CSensor& sensor, SessionStartInput& input)
{
    // The session list counted here and the channel table an event is set by are the
    // instrument's: read first where a read lost them, and nothing started without them.
    {
        std::optional<Modbus::ModbusOp> op;
        if (!gBusy.gbModbusOpActive)
            op.emplace(kTitle);
        SensorImage::Part failed = SensorImage::Part::Sessions;
        const StatusCode rc = sensor.ReadParts({SensorImage::Part::Sessions, SensorImage::Part::ChannelTable}, &failed);
        if (op)
            op->end();
        if (rc != stsOK) {
            STS::ShowStatusError(kTitle, rc,
                                 CSensor::PartNotReadText(failed, failed != SensorImage::Part::Configuration) +
                                     QStringLiteral(", so the session was not started: nothing was written to the "
                                                    "sensor."));
            return false;
        }
    }
    if (sensor.Sessions().size() >= MaxSessions)
        return refuse(input, QStringLiteral("This Sensor's Session Map is Full."));
    if (input.delayed) {
        const QString tooFar = DelayedStartRefusal(platform::clock().now(), input.startTime, QStringLiteral("the computer's clock"),
                                                   QStringLiteral("press Start again"));
        if (!tooFar.isEmpty())
            return refuse(input, tooFar, StartBox::DelayedStart);
    }
    return true;
}

// Whatever may still run ends here, without asking (the status block is read again); then the
// free records must hold the profile's.
bool endRunningSessionAndCheckRoom(const Modbus::WritePermit& permit, CSensor& sensor, SessionStartInput& input)
{
    // Its failure is told once, here, under the start's title.
    StatusCode rc = stsOK;
    WriteOutcome::Watch watch;
    {
        const CSensor::FailuresToldByCaller told(sensor);
        rc = sensor.SessionTerminate(permit, true);
    }
    watch.Ended();
    if (rc != stsOK) {
        if (watch.mayHaveTaken(rc) && !Modbus::LineLossJustTold()) {
            // The command went out and its reply was lost (on every try): a session that ran may
            // have ended all the same.
            warn(QStringLiteral("The command that ends any session running went out to the sensor, but no reply came: "
                                "the sensor may or may not have taken it, so a session that was running on it may have "
                                "ended.\r\nNothing else was sent: no new session was started.\r\n\r\nRescan Sensors "
                                "(F5) shows its sessions; then press Start again."));
            return false;
        }
        STS::ShowStatusError(kTitle, rc);
        return false;
    }
    if (sensor.FreeRecords() < 1)
        return refuse(input, QStringLiteral("No free records on sensor!\nMust erase sessions currently on sensor before proceeding."));
    const qint64 total = input.table ? input.table->totalRecords : 0;
    if (total > sensor.FreeRecords()) {
        QString text = QStringLiteral("This session asks for ") + Grouped(total) + QStringLiteral(" records. ");
        if (sensor.FreeSpace() / (sensor.ChannelCount() + 2) < 1)
            text += QStringLiteral("Sensor is full!");
        else
            text += QStringLiteral("There is only room on sensor for about ") + Grouped(sensor.FreeRecords()) + QStringLiteral("!");
        text += QStringLiteral("\n\nChange session to collect fewer records or erase the sessions currently on sensor.");
        return refuse(input, text, StartBox::Records);
    }
    return true;
}

// The instrument's clock as read (SensorTime) and as it runs on (Clock: as read, or the
// computer's once the user had it set to it). False when it could not be read or the user
// cancelled.
bool readSensorClock(const Modbus::WritePermit& permit, CSensor& sensor, double& sensorTime, double& clock,
                     WriteOutcome::Steps& done)
{
    {
        Modbus::ModbusOp op(QStringLiteral("Check Clock"));
        const StatusCode rc = sensor.QueryClock(sensorTime);
        if (rc != stsOK) {
            STS::ShowStatusError(QStringLiteral("Reading Sensor Clock"), rc);
            return false;
        }
    }
    clock = sensorTime;
    const double now = DateTime::Now();
    if (std::fabs(sensorTime - now) * 24 * 60 <= ClockToleranceMinutes)
        return true;
    const platform::Answer answer = platform::prompts().message(
        QStringLiteral("Sensor clock is more than 5 minutes off from pc clock!\nSensor: \t") + Utils::FormatDateTime(sensorTime) +
            QStringLiteral("\npc:     \t") + Utils::NowText() + QStringLiteral("\n\nSet clock to PC?"),
        platform::Icon::Warning, platform::Buttons::YesNoCancel, platform::appTitle(), platform::Answer::Yes);
    if (answer == platform::Answer::Cancel)
        return false;
    if (answer == platform::Answer::Yes) {
        const double pc = DateTime::Now();
        const WriteOutcome::Watch watch;
        StatusCode set = stsOK;
        {
            const Modbus::ChangeUnderWay change(QStringLiteral("the computer's date and time"));
            set = sensor.QueryClockWrite(permit, pc, pc);
        }
        // A write whose reply was lost may have set the clock: said so (unless the port died under
        // it, which the loss's box told), and the start goes on with the clock as read. A refusal,
        // or a reply that does not match, is told as it is.
        const QString title = QStringLiteral("Error writing Sensor Clock to sensor!");
        if (set == stsNotConfirmed) {
            // Another instrument answers now (or none): nothing more goes out, and one box says
            // what went out before, that the clock was not set, and who answers.
            WriteOutcome::NoteStep(done, QStringLiteral("the computer's date and time"), set, watch);
            done.notSent << QStringLiteral("the session header") << QStringLiteral("the start command");
            done.notSentNamed = true;
            warn(CutText(done, false, QString()) + QStringLiteral("\r\n\r\n") + Modbus::FailureText(set));
            return false;
        }
        if (set == stsOK)
            clock = pc;
        else if (watch.noReply(set))
            STS::ShowOutcomeUnknown(title, ClockMayBeSetText());
        else
            STS::ShowStatusError(title, set);
    }
    return true;
}

// A delayed start against the instrument's clock: at least a minute after it as read, and one the
// header (which holds no month) can ask for as it runs on.
bool delayedStartAfterSensorClock(SessionStartInput& input, double sensorTime, double clock)
{
    if (input.startTime <= DateTime::ToQDateTime(sensorTime).addSecs(60))
        return refuse(input, QStringLiteral("Delayed Start must be at least 1 minute later than current sensor time"),
                      StartBox::DelayedStart);
    const QString tooFar = DelayedStartRefusal(DateTime::ToQDateTime(clock), input.startTime, QStringLiteral("the sensor's clock"),
                                               QStringLiteral("press Start again"));
    if (!tooFar.isEmpty())
        return refuse(input, tooFar, StartBox::DelayedStart);
    return true;
}

// The header (or the old start block) and the start command, after the steps in Done; a
// failure (a port lost under them included) is told in one box: what went out, and whether a
// session may be running.
bool writeStart(const Modbus::WritePermit& permit, CSensor& sensor, SessionStartInput& input, WriteOutcome::Steps& done)
{
    Modbus::ModbusOp op(QStringLiteral("Start New Session"));
    const qint32 model = sensor.SensorCode();
    // The header holds the start as chosen, to the second shown.
    const quint16 startValue = input.delayed ? RM::Command::StartDelayed : RM::Command::StartNow;
    const Header header = BuildHeader(sensor, input);
    const StartPath path = StartPathFor(model, sensor.FirmwareVersion());

    StatusCode rc = stsOK;
    bool startMayRun = false;
    bool lost = false;
    {
        const Modbus::LineLossHold hold;
        if (path == StartPath::Legacy) {
            // Writing the block starts the session.
            RegisterWords block = EncodeLegacyStart(header);
            block[0] = startValue;
            const WriteOutcome::Watch watch;
            rc = SendLegacyStart(permit, sensor, block, false, &startMayRun);
            WriteOutcome::NoteStep(done, QStringLiteral("the session with its start command"), rc, watch, true);
        } else {
            const RegisterWords words = EncodeHeader(header);
            const WriteOutcome::Watch headerWatch;
            rc = WriteOutcome::NoteStep(done, QStringLiteral("the session header"),
                                        sensor.WriteFlashWords(permit, HeaderAddress(path, sensor.FreePointer()), HeaderWords,
                                                               words, QStringLiteral("SessionHeader "), true),
                                        headerWatch);
            if (rc == stsOK && sensor.NewInterface()) {
                const WriteOutcome::Watch markWatch;
                rc = WriteOutcome::NoteStep(done, QStringLiteral("the session's mark in the session map"),
                                            sensor.WriteFlashWords(permit, sensor.FreePointer(), MarkWords, EncodeMark(),
                                                                   QStringLiteral("Session Map10"), true),
                                            markWatch);
            }
            if (rc == stsOK) {
                WriteOutcome::Watch startWatch;
                rc = SendStartCommand(permit, sensor, startValue, &startMayRun);
                startWatch.Ended();
                WriteOutcome::NoteStep(done, QStringLiteral("the start command"), rc, startWatch, true);
                done.failedMayBeHeld = rc != stsOK && startMayRun;
            } else {
                done.notSent << QStringLiteral("the start command");
                done.notSentNamed = true;
            }
        }
        lost = hold.lost();
    }
    if (rc != stsOK) {
        op.end();
        if (rc != stsNotConfirmed || lost) {
            warn(CutText(done, startMayRun, lost ? Modbus::LineLostSentence(Modbus::LastLineLossPort()) : QString()));
            if (lost)
                Modbus::LineLossTold();
        } else {
            // Another instrument answered before a later step: the gate's words, with what went out.
            warn(CutText(done, false, QString()) + QStringLiteral("\r\n\r\n") + Modbus::FailureText(rc));
        }
        return false;
    }
    op.end();
    sensor.AppendSessionName(SensorTexts::TrimBlanks(input.name));
    sensor.QuerySessionMap();
    return true;
}

}  // namespace

bool Run(InstrumentGate& gate, CSensor& sensor, SessionStartInput& input)
{
    input.refusedBox = StartBox::None;
    if (!startPossible(sensor, input))
        return false;
    // Before the first write (the end of a session that may run): the instrument the window was
    // set up for, and no other that answers at its address now.
    if (!gate.ConfirmOrTell())
        return false;
    const Modbus::WritePermit& permit = gate.Permit();
    if (!endRunningSessionAndCheckRoom(permit, sensor, input))
        return false;
    WriteOutcome::Steps done;
    done.written << QStringLiteral("the end of any session running");
    double sensorTime = 0;
    double clock = 0;
    if (!readSensorClock(permit, sensor, sensorTime, clock, done))
        return false;
    if (clock != sensorTime)
        done.written << QStringLiteral("the computer's date and time to the sensor's clock");
    if (input.delayed && !delayedStartAfterSensorClock(input, sensorTime, clock))
        return false;
    return writeStart(permit, sensor, input, done);
}

QString CutText(const WriteOutcome::Steps& done, bool startMayRun, const QString& lost)
{
    const auto listed = [](const QStringList& items) {
        QString text = items.join(QStringLiteral(", "));
        if (items.size() > 1) {
            const qsizetype last = text.lastIndexOf(QStringLiteral(", "));
            text.replace(last, 2, QStringLiteral(" and "));
        }
        return text;
    };
    QString text = done.failedMayBeHeld
                       ? QStringLiteral("Writing %1 to the sensor failed after it was sent: the sensor may or may not "
                                        "hold it now.")
                             .arg(done.failed)
                       : QStringLiteral("Writing %1 to the sensor failed: it was not written.").arg(done.failed);
    if (!done.written.isEmpty())
        text += QStringLiteral("\r\nWritten before it: %1.").arg(listed(done.written));
    if (!done.notSent.isEmpty())
        text += QStringLiteral("\r\nNot sent: %1.").arg(listed(done.notSent));
    text += startMayRun ? QStringLiteral("\r\n\r\nThe start command may have reached the sensor: a session may be "
                                         "running on it now. Rescan Sensors (F5) shows its sessions.")
                        : QStringLiteral("\r\n\r\nNo session was started.");
    if (!lost.isEmpty())
        text += QStringLiteral("\r\n\r\n") + lost + QStringLiteral(" Rescan Sensors (F5) opens it again.");
    return text;
}

}  // namespace SessionStart
