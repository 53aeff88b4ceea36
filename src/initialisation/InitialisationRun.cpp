#include "initialisation/InitialisationRun.h"

#include "Version.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "platform/Desktop.h"
#include "platform/Platform.h"
#include "platform/Prompts.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "shell/Services.h"

namespace SensorInit {

namespace {

const QString kInitializing = QStringLiteral("Initializing sensor");

// Once the first write went out, a line lost under the rest leaves the instrument with part of
// the map (or the map without its last settings): only a whole new run puts it right.
const QString kNotCompleted = QStringLiteral(
    "The initialisation was not completed: the sensor now holds part of it. Rescan Sensors (F5) opens the port "
    "again; then run Utilities > Advanced Utilities > Initialize Sensor... again.");

// The common end of a failed step: its own title box, the bracket closed, the closing box.
StatusCode fail(const QString& title, StatusCode rc, bool bracketOpen)
{
    if (!title.isEmpty())
        STS::ShowStatusError(title, rc);
    if (bracketOpen)
        Modbus::EndModbusOp();
    STS::ShowStatusError(kInitializing, rc);
    return rc;
}

}  // namespace

StatusCode SendWrite(const Modbus::WritePermit& permit, const Write& w)
{
    switch (w.kind) {
    case Write::Kind::Words: {
        const RegisterWords words(w.words.begin(), w.words.end());
        return Modbus::WriteWords(permit, w.start, static_cast<qint32>(words.size()), words, w.caption, false);
    }
    case Write::Kind::Text: {
        QByteArray data = w.text;
        int count = static_cast<int>(data.size());
        return Modbus::WriteBlock(permit, w.start, data, count, w.caption, false);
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
    Modbus::BeginModbusOp(QStringLiteral("Initialize Sensor"));
    for (const Write& w : plan.writes) {
        const StatusCode rc = SendWrite(permit, w);
        if (rc != stsOK)
            return fail(w.failureTitle, rc, true);
    }
    Modbus::EndModbusOp();

    // The map is signed: what follows leaves a complete map whatever happens.
    StatusCode rc = sensor.QuerySessionEraseWrite(permit, false);
    if (rc != stsOK)
        return fail(QStringLiteral("Erase Sessions"), rc, false);
    rc = sensor.QueryContinousIntervalWrite(permit, plan.intervalMs);
    if (rc != stsOK)
        return fail(QStringLiteral("Continuous Inverval"), rc, false);
    if (plan.measurementDelay) {
        rc = SendWrite(permit, *plan.measurementDelay);
        if (rc != stsOK)
            return fail(plan.measurementDelay->failureTitle, rc, false);
    }
    if (plan.sdiDescriptors) {
        // A failure here has been shown by the link; the initialisation stands.
        const std::vector<qint16> masks(plan.sdiDescriptors->begin(), plan.sdiDescriptors->end());
        sensor.QueryKXR_SDI_DescriptorsWrite(permit, masks);
    }
    if (plan.filterLevel) {
        rc = SendWrite(permit, *plan.filterLevel);
        if (rc != stsOK)
            return fail(plan.filterLevel->failureTitle, rc, false);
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
        // The header it writes first carries the serial number typed: once that went out, an
        // instrument holding it is still the one being initialised.
        gate.MayHoldSerial(static_cast<quint32>(input.serial));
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
    // erase blanks the serial number too: an instrument without one is still this one.
    gate.MayHoldSerial(0xFFFFFFFFu);
    const int losses = Modbus::LineLosses();
    {
        const Modbus::ChangeUnderWay change(QStringLiteral("the erase of its configuration"));
        for (const Write& w : EraseWrites()) {
            SendWrite(gate.Permit(), w);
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
