// CSensor: the sessions logged on the instrument: the session map and the names, record counts,
// the session commands, the erase, and the batch operations' set-up reads. The requests are its
// register client's (SensorRegisters); the questions, the hourglass, the boxes and the events are
// here.

#include "sensor/CSensor.h"

#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/Numeric.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorRegisters.h"

namespace RM = RegisterMap;

// ---- Session map and names ---------------------------------------------------------------------------

void CSensor::ClearSessionFields()
{
    image_.sessions = QStringList();
    image_.sessionAddress.fill(0);
    image_.sessionCount = 0;
    image_.sessionListFailed = false;
}

StatusCode CSensor::QuerySessions()
{
    bool skipped = false;
    image_.markRead(SensorImage::Part::Sessions, false);
    const StatusCode rc = Registers().ReadSessions(skipped);
    image_.sessionListFailed = rc != stsOK;
    // Nothing to read counts as read once the configuration says so (a radio unit, no channel
    // logged); not when there are no channels because the configuration was never read.
    if (rc == stsOK && (!skipped || image_.wasRead(SensorImage::Part::Configuration)))
        image_.markRead(SensorImage::Part::Sessions);
    if (skipped || rc != stsOK)
        return rc;
    emit SessionsChanged();
    return stsOK;
}

StatusCode CSensor::QuerySessionMap()
{
    bool skipped = false;
    return Registers().ReadSessionMap(skipped);
}

qint32 SensorData::SessionAddress(int SessionIndex) const
{
    if (SessionIndex < 1 || SessionIndex > static_cast<int>(image_.sessionAddress.size()))
        return 0;
    return image_.sessionAddress[static_cast<std::size_t>(SessionIndex - 1)];
}

QString SensorData::SessionName() const
{
    QString name = QString::fromLatin1(image_.sessionHeaderString.left(RM::Session::NameBytes));
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

qint32 SensorData::RecordsInSession(int SessionNumber) const
{
    const qint64 address = SessionAddress(SessionNumber);
    // No such session, or no record size to count with.
    if (address == 0 || image_.recordSize <= 0)
        return 0;
    // An earlier session runs up to the next one's start; the last (or any, while the names are
    // not known) up to the free pointer.
    const qint64 words = SessionNumber < image_.sessions.size()
                             ? qint64(SessionAddress(SessionNumber + 1)) - address - RM::Session::RecordsOffset
                             : image_.freePointer - address - (RM::Session::RecordsOffset + 1);
    return static_cast<qint32>(Numeric::RoundEvenInt(double(words) / image_.recordSize));
}

// ---- Session commands -----------------------------------------------------------------------------------

StatusCode CSensor::SessionCommand(const Modbus::WritePermit& Permit, quint16 Command, const char* Operation)
{
    platform::Desktop& desktop = platform::desktop();
    const platform::Pointer pointer = desktop.pointer();
    desktop.setPointer(platform::Pointer::Hourglass);
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(Op(Operation));
        rc = Registers().SessionCommandWrite(Permit, Command, Op(Operation));
        // The state the command left, whatever its outcome; nothing to read when another
        // instrument answers (nothing was sent).
        if (rc != stsNotConfirmed)
            QuerySensorStatus();
    }
    desktop.setPointer(pointer);
    if (rc != stsOK && !WritesSilent())
        STS::ShowStatusError(Op(Operation), rc);
    return rc;
}

StatusCode CSensor::SessionPause(const Modbus::WritePermit& Permit) { return SessionCommand(Permit, RM::Command::Pause, RM::Command::OpPause); }

StatusCode CSensor::SessionResume(const Modbus::WritePermit& Permit) { return SessionCommand(Permit, RM::Command::Resume, RM::Command::OpResume); }

StatusCode CSensor::SessionTerminate(const Modbus::WritePermit& Permit, bool NoQuery)
{
    if (!NoQuery &&
        platform::prompts().message(QStringLiteral("Do You Want to Terminate this Session?"), platform::Icon::Question,
                                    platform::Buttons::YesNo, Op(RM::Command::OpTerminate),
                                    platform::Answer::Yes) != platform::Answer::Yes)
        return stsUnknownError;
    return SessionCommand(Permit, RM::Command::Terminate, RM::Command::OpTerminate);
}

StatusCode CSensor::QuerySessionEraseWrite(const Modbus::WritePermit& Permit, bool Confirm, WriteOutcome::Watch* Watch)
{
    if (Confirm &&
        platform::prompts().message(QStringLiteral("Do You Want to Erase All Session Data from this Sensor?\n") +
                                        image_.description,
                                    platform::Icon::Question, platform::Buttons::YesNo,
                                    QStringLiteral("Erase Session Data"), platform::Answer::No) != platform::Answer::Yes)
        return stsUnknownError;

    hooks::mainWindow().SetEnabled(false);
    // The erase command and its guard word in one write, with its own bracket and hourglass; its
    // failure is told below (none while the caller tells failures).
    StatusCode rc;
    WriteOutcome::Watch watch;
    {
        const Modbus::ChangeUnderWay change(QStringLiteral("the erase of its sessions"));
        rc = Registers().SessionEraseWrite(Permit, true);
    }
    watch.Ended();
    if (Watch)
        Watch->Ended();
    const bool mayHaveTaken = rc != stsOK && watch.mayHaveTaken(rc);
    if (rc == stsOK) {
        ClearSessionFields();
        emit SessionsChanged();
    } else if (rc != stsNotConfirmed || mayHaveTaken) {
        // What is left on the instrument is not known: read the list again.
        QuerySessions();
    }
    // Nothing to read when another instrument answers: nothing was sent.
    if (rc != stsNotConfirmed || mayHaveTaken)
        QuerySensorStatus();
    hooks::mainWindow().SetEnabled(true);
    platform::desktop().setPointer(platform::Pointer::Default);
    if (rc != stsOK && !WritesSilent()) {
        // A command that went out and whose reply was lost may have erased them: said so, with
        // what the list read after it shows. Any other failure (a refusal, a reply to another
        // request) is told as it is.
        if (watch.noReply(rc))
            STS::ShowOutcomeUnknown(Op(RM::Command::OpErase), EraseMayHaveGoneThroughText());
        else
            STS::ShowStatusError(Op(RM::Command::OpErase), rc);
    }
    return rc;
}

QString CSensor::EraseMayHaveGoneThroughText() const
{
    QString text = QStringLiteral("The erase of all sessions went out to the sensor, but no reply came: the sensor may "
                                  "or may not have erased them.");
    if (!SessionsKnown())
        text += QStringLiteral("\r\n\r\nIts session list could not be read after it either: Refresh Selected Sensor "
                               "shows what it holds.");
    else if (image_.sessions.isEmpty())
        text += QStringLiteral("\r\n\r\nRead again after it, the sensor holds no sessions: the erase went through.");
    else
        text += QStringLiteral("\r\n\r\nRead again after it, the sensor still holds %1 session(s): the erase did not go "
                               "through. Choose Erase All Sessions again to erase them.")
                    .arg(image_.sessions.size());
    return text;
}

// ---- Set-up reads of the batch operations -------------------------------------------------------------

void CSensor::SessionMapFromHeader()
{
    namespace M = RM::MemoryMap;
    const quint32 relative = static_cast<quint32>(image_.memoryMap[M::SessionMapAddr] & 0xFFFF) |
                             static_cast<quint32>(image_.memoryMap[M::SessionMapAddr + 1] & 0xFFFF) << 16;
    image_.sessionMapAddr = static_cast<qint32>(relative + M::Base);
}

void CSensor::BeginBatchRead(int SensorAddress, qint32 SensorCode, const QString& SensorDescription)
{
    Clear(true);
    image_.modbusAddress = static_cast<qint16>(SensorAddress);
    image_.sensorCode = SensorCode;
    image_.description = SensorDescription;
    image_.newInterface = !Models::Is(SensorCode, Model::KP40);
    if (Models::Is(SensorCode, Model::KP40)) {
        namespace L = RM::Legacy;
        SetAllChannelsUsed(L::Model1Channels);
        image_.totalConfigSize = L::Model1ConfigSize;
        image_.sessionMapAddr = L::SessionMap;
        // The name area is at its fixed place, so the name can be read (QueryDescription).
        image_.descriptionAddr = L::Name;
        image_.descriptionSize = L::NameWords;
    }
}

StatusCode CSensor::QueryBatchSessionUploadInfo(int SensorAddress, qint32 SensorCode, const QString& SensorDescription)
{
    BeginBatchRead(SensorAddress, SensorCode, SensorDescription);
    StatusCode rc = stsOK;
    if (Models::Is(SensorCode, Model::KP40)) {
        rc = ReadOldSerialNumber();
        // The last session's records run up to this instrument's own free pointer, which only
        // its status block gives.
        if (rc == stsOK)
            rc = QuerySensorStatus();
    } else {
        rc = QuerySensorStatus();
        if (rc == stsOK)
            rc = QuerySensorMap();
        if (rc == stsOK)
            rc = QueryChannelInfoBlock();
        if (rc == stsOK) {
            BuildChannelMap();
            SessionMapFromHeader();
        }
    }
    if (rc != stsOK)
        return rc;

    rc = QuerySessionMap();
    if (rc == stsOK && image_.sessionCount > 0) {
        // Only the last session's name.
        QString name;
        rc = Registers().ReadSessionName(image_.sessionAddress[static_cast<std::size_t>(image_.sessionCount - 1)], name);
        if (rc == stsOK)
            image_.sessions = QStringList{name};
    }
    return rc;
}

StatusCode CSensor::QueryBatchSessionStartInfo(int SensorAddress, qint32 SensorCode, const QString& SensorDescription)
{
    BeginBatchRead(SensorAddress, SensorCode, SensorDescription);
    StatusCode rc = stsOK;
    if (Models::Is(SensorCode, Model::KP40)) {
        rc = QuerySessionMap();
        if (rc == stsOK)
            rc = QueryContinuousInterval();
    } else {
        rc = QuerySensorStatus();
        if (rc == stsOK)
            rc = QuerySensorMap();
        if (rc == stsOK) {
            BuildChannelMap();
            SessionMapFromHeader();
            rc = QuerySessionMap();
        }
    }
    return rc;
}
