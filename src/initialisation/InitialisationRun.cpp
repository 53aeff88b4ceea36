#include "initialisation/InitialisationRun.h"

#include "Version.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "platform/Desktop.h"
#include "platform/Platform.h"
#include "platform/Prompts.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/InstrumentIdentity.h"
#include "sensor/RegisterMap.h"
#include "sensor/WriteOutcome.h"
#include "shell/Services.h"

namespace SensorInit {

namespace {

const QString kInitializing = QStringLiteral("Initializing sensor");

// Once the first write went out, a line lost under the rest leaves the instrument with part of
// the map (or the map without its last settings): only a whole new run puts it right.
const QString kNotCompleted = QStringLiteral(
    "The initialisation was not completed: the sensor now holds part of it. Rescan Sensors (F5) opens the port "
    "again; then run Utilities > Advanced Utilities > Initialize Sensor... again.");

// A write of the plan as the box names it: the header with the serial number it carries, the
// name, the blocks; the signature (the header's last two words, written last).
QString stepName(const Write& w, bool first)
{
    namespace M = RegisterMap::MemoryMap;
    if (first && w.start == M::Base && w.words.size() > 5)
        return QStringLiteral("the configuration header with serial number %1")
            .arg(InstrumentIdentity::SerialText(static_cast<quint32>(w.words[4]) | static_cast<quint32>(w.words[5]) << 16));
    if (w.start == M::Base + M::Magic)
        return QStringLiteral("the signature that marks the configuration as complete");
    const QString caption = w.caption.toLower();
    if (caption == QLatin1String("sensordescription"))
        return QStringLiteral("the name");
    if (caption == QLatin1String("parameter table"))
        return QStringLiteral("the parameter table");
    if (caption.startsWith(QLatin1String("advanced cal")))
        return QStringLiteral("the default advanced calibration");
    if (caption == QLatin1String("field cal"))
        return QStringLiteral("the default field calibration");
    if (caption == QLatin1String("sessionmap"))
        return QStringLiteral("the empty session map");
    if (caption == QLatin1String("comments"))
        return QStringLiteral("the channel comments");
    if (caption == QLatin1String("user units"))
        return QStringLiteral("the user units");
    if (caption == QLatin1String("kxr gain"))
        return QStringLiteral("the gain registers");
    if (caption == QLatin1String("measurement delay"))
        return QStringLiteral("the measurement delay");
    if (caption == QLatin1String("filtering level"))
        return QStringLiteral("the filtering level");
    return QStringLiteral("the channel descriptions");
}

// Notes a step; a run of writes of one kind (the channel descriptions) is one step.
StatusCode noteStep(WriteOutcome::Steps& steps, const QString& what, StatusCode rc, const WriteOutcome::Watch& watch)
{
    if (rc == stsOK && !steps.written.isEmpty() && steps.written.last() == what)
        return rc;
    return WriteOutcome::NoteStep(steps, what, rc, watch);
}

// The one box of an initialisation that stopped at a failed step (the dialog stays open with its
// entries): what went out, what the instrument may hold now, and what to do. Signed: the
// signature had gone out before the step. A line lost under it was told in its own box, with
// what the instrument holds. The Sensor window no longer shows the instrument as it read it.
StatusCode failed(const CSensor& sensor, const WriteOutcome::Steps& steps, StatusCode rc, bool bracketOpen, bool isSigned)
{
    if (bracketOpen)
        Modbus::EndModbusOp();
    const bool anythingHeld = !steps.written.isEmpty() || steps.failedMayBeHeld;
    if (anythingHeld && rc != stsNotConfirmed)
        hooks::sensorWindow().NotAsRead(sensor.ModbusAddress(), sensor.SensorCode(),
                                        InstrumentIdentity::ModelText(sensor.SensorCode()) +
                                            QStringLiteral(": initialisation not completed, not read"));
    if (Modbus::LineLossJustTold())
        return rc;
    WriteOutcome::PortAfterWrites port;
    port.closed = !platform::serial().isOpen();
    port.reopens = false;
    QString text = WriteOutcome::StepsText(steps, port);
    QString holds;
    if (isSigned)
        holds = QStringLiteral("The sensor holds its new configuration with the signature: it is initialised, and what was "
                               "not written keeps what it held before.");
    else if (anythingHeld)
        holds = QStringLiteral("The sensor now holds part of a new configuration without its signature: it is not "
                               "initialised, and it may already answer with the new serial number. Until OK has written "
                               "the whole initialisation, its readings and sessions cannot be relied on.");
    if (rc == stsNotConfirmed)
        holds += (holds.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + Modbus::FailureText(rc);
    if (!holds.isEmpty()) {
        const qsizetype at = text.lastIndexOf(QStringLiteral("\r\n\r\n"));
        text.insert(at < 0 ? text.size() : at, QStringLiteral("\r\n\r\n") + holds);
    }
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(text, platform::appTitle() + QStringLiteral(" - ") + kInitializing);
    return rc;
}

}  // namespace

StatusCode SendWrite(const Modbus::WritePermit& permit, const Write& w, bool silent)
{
    switch (w.kind) {
    case Write::Kind::Words: {
        const RegisterWords words(w.words.begin(), w.words.end());
        return Modbus::WriteWords(permit, w.start, static_cast<qint32>(words.size()), words, w.caption, silent);
    }
    case Write::Kind::Text: {
        QByteArray data = w.text;
        int count = static_cast<int>(data.size());
        return Modbus::WriteBlock(permit, w.start, data, count, w.caption, silent);
    }
    case Write::Kind::Register: {
        std::vector<double> values;
        for (const std::uint16_t v : w.words)
            values.push_back(v);
        return Modbus::WriteRegisters(permit, w.start, w.caption, values);
    }
    }
    return stsUnknownError;
}

StatusCode RunPlan(CSensor& sensor, const Modbus::WritePermit& permit, const Plan& plan)
{
    if (!plan.refusal.isEmpty()) {
        platform::prompts().message(plan.refusal, platform::Icon::Critical, platform::Buttons::OK,
                                    platform::appTitle(), platform::Answer::OK);
        return stsUnknownError;
    }
    // Every step's outcome is told in one box at the end, where one fails.
    WriteOutcome::Steps steps;
    Modbus::BeginModbusOp(QStringLiteral("Initialize Sensor"));
    for (std::size_t i = 0; i < plan.writes.size(); ++i) {
        const Write& w = plan.writes[i];
        const WriteOutcome::Watch watch;
        const StatusCode rc = noteStep(steps, stepName(w, i == 0), SendWrite(permit, w, true), watch);
        if (rc != stsOK)
            return failed(sensor, steps, rc, true, false);
    }
    Modbus::EndModbusOp();

    // The map is signed: what follows leaves a complete map whatever happens.
    StatusCode rc = stsOK;
    {
        const CSensor::FailuresToldByCaller quiet(sensor);
        WriteOutcome::Watch erase;
        rc = noteStep(steps, QStringLiteral("the erase of its sessions"), sensor.QuerySessionEraseWrite(permit, false, &erase),
                      erase);
        if (rc == stsOK) {
            const WriteOutcome::Watch interval;
            rc = noteStep(steps, QStringLiteral("the continuous interval"),
                          sensor.QueryContinousIntervalWrite(permit, plan.intervalMs), interval);
        }
        if (rc == stsOK && plan.measurementDelay) {
            const WriteOutcome::Watch delay;
            rc = noteStep(steps, stepName(*plan.measurementDelay, false), SendWrite(permit, *plan.measurementDelay, true),
                          delay);
        }
    }
    if (rc != stsOK)
        return failed(sensor, steps, rc, false, true);
    if (plan.sdiDescriptors) {
        // A failure here has been shown by the link; the initialisation stands.
        const std::vector<qint16> masks(plan.sdiDescriptors->begin(), plan.sdiDescriptors->end());
        sensor.QueryKXR_SDI_DescriptorsWrite(permit, masks);
    }
    if (plan.filterLevel) {
        const WriteOutcome::Watch filter;
        rc = noteStep(steps, stepName(*plan.filterLevel, false), SendWrite(permit, *plan.filterLevel, true), filter);
        if (rc != stsOK)
            return failed(sensor, steps, rc, false, true);
    }
    return stsOK;
}

StatusCode ReadFirmware(CSensor& sensor)
{
    if (sensor.Initialized())
        return stsOK;
    const int losses = Modbus::LineLosses();
    const StatusCode rc = sensor.QuerySensorStatus();
    // A line lost under the read has been told: there is nothing to go on with.
    if (rc == stsOK || Modbus::LineLosses() != losses)
        return rc;
    // The instrument that identifies and then answers no read is the one to initialise: the
    // user may go on with the firmware word the program holds for it.
    const QString question =
        QStringLiteral("The firmware version of the sensor could not be read from its status block:\n%1\n\n"
                       "Initialize it for firmware %2.%3 all the same?")
            .arg(STS::StatusText(rc))
            .arg((sensor.FirmwareVersion() >> 8) & 0xFF)
            .arg(sensor.FirmwareVersion() & 0xFF);
    return platform::prompts().askYesNo(question, QStringLiteral("Accessing Sensor"), platform::Icon::Warning,
                                        platform::Answer::No)
               ? stsOK
               : rc;
}

void RescanAfterInitialisation()
{
    if (hooks::sensorWindow().Loaded())
        services::sensorWindow().Display(0, 999);
}

StatusCode Initialise(CSensor& sensor, InstrumentGate& gate, Input input, const std::function<void()>& unload)
{
    // A line lost on the way closes the dialog: nothing in it works until Rescan Sensors (F5)
    // has opened the port again, which the dialog would keep out of reach.
    const int losses = Modbus::LineLosses();
    const auto lineLost = [&](StatusCode rc) {
        if (Modbus::LineLosses() != losses && unload)
            unload();
        return rc;
    };
    // Before anything is read for the plan or written: the instrument the dialog was opened for,
    // and no other that answers at its address now (a lost line is told there, nothing sent).
    if (!gate.ConfirmOrTell())
        return lineLost(stsNotConfirmed);
    // The model is always the instrument's own, and so is its firmware word: a new or wiped
    // instrument has no map to tell it, its status block does.
    if (const StatusCode read = ReadFirmware(sensor); read != stsOK)
        return lineLost(read);
    input.model = sensor.SensorCode();
    input.firmware = sensor.FirmwareVersion() & 0xFFFF;
    input.now = DateTime::Now();
    input.initVersion = version::Major * 256 + version::Minor;
    input.initRevision = version::Revision;
    StatusCode rc;
    {
        // The header it writes first carries the serial number typed: once a try of it went out,
        // an instrument holding it is still the one being initialised; before, one holding it is
        // another instrument.
        gate.MayHoldSerialOnceSent(static_cast<quint32>(input.serial));
        const Modbus::ChangeUnderWay change(QStringLiteral("the initialisation"), kNotCompleted);
        rc = RunPlan(sensor, gate.Permit(), MakePlan(input));
    }
    if (rc != stsOK)
        return lineLost(rc);
    if (unload)
        unload();
    platform::clock().processEvents();
    RescanAfterInitialisation();
    return stsOK;
}

bool Clear(InstrumentGate& gate, const std::function<void()>& unload)
{
    const QString question = QStringLiteral(
        "WARNING! This will completely un-initialize the sensor!\r\n\r\n"
        "After doing this, you MUST remove power before trying to reinitialize.\r\n\r\n"
        "Are you sure you want to proceed?");
    if (platform::prompts().message(question, platform::Icon::Warning, platform::Buttons::YesNo,
                                    platform::appTitle(), platform::Answer::No) != platform::Answer::Yes)
        return false;
    // The instrument the dialog was opened for, and no other that answers at its address now.
    if (!gate.ConfirmOrTell())
        return false;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    platform::clock().processEvents();
    // Every stretch is tried; a failure has been shown by the link. A line lost on the way is
    // told with what the instrument may hold, and nothing more can be written or read. The
    // erase blanks the serial number too: once a stretch went out, an instrument without one is
    // still this one.
    gate.MayHoldSerialOnceSent(0xFFFFFFFFu);
    const int losses = Modbus::LineLosses();
    {
        const Modbus::ChangeUnderWay change(QStringLiteral("the erase of its configuration"));
        for (const Write& w : EraseWrites()) {
            SendWrite(gate.Permit(), w, false);
            if (Modbus::LineLosses() != losses)
                break;
        }
    }
    if (unload)
        unload();
    platform::desktop().setPointer(platform::Pointer::Default);
    if (Modbus::LineLosses() != losses)
        return true;
    platform::clock().processEvents();
    platform::prompts().warning(QStringLiteral("Remove power to the sensor before re-initializing."),
                                platform::appTitle());
    RescanAfterInitialisation();
    return true;
}

}  // namespace SensorInit
