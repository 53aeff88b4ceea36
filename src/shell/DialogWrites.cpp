#include "shell/DialogWrites.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"

namespace DialogWrites {

namespace {

// The line for a dialog's writes: true when it is open, or the Sensor window opened it again;
// otherwise false, with Port saying how it stays closed.
bool lineOpened(WriteOutcome::PortAfterWrites& port, const QString& button, const QString& cancel)
{
    if (platform::serial().isOpen())
        return true;
    services::SensorWindow& window = services::sensorWindow();
    bool lostNow = false;
    QString error;
    if (window.LineReopens()) {
        // A port that failed while nothing was sent has closed itself, keeping its reason, and
        // the Sensor window does not know it yet: that is the loss of the line, noted now as a
        // loss under a request is (the window takes its line for closed) and told in the
        // dialog's one box.
        if (!window.LineClosed()) {
            const Modbus::LineLossHold hold;
            Modbus::LineLost(platform::serial().errorString());
            lostNow = hold.lost();
        }
        if (window.ReopenLineQuietly(error))
            return true;
    }
    port = PortAfter(lostNow, lostNow ? QString() : error, button, cancel);
    return false;
}

}  // namespace

std::unique_ptr<InstrumentGate> OpenedFor(CSensor& sensor) { return std::make_unique<InstrumentGate>(sensor); }

bool LineForWriting(InstrumentGate& gate, const QString& button, const QString& cancel)
{
    WriteOutcome::PortAfterWrites port;
    if (!lineOpened(port, button, cancel)) {
        Tell({}, port);
        return false;
    }
    gate.SetPurpose(InstrumentGate::Purpose::Dialog(button, cancel));
    {
        const Modbus::LineLossHold hold;
        gate.Confirm();
        if (hold.lost()) {
            Tell({}, PortAfter(true, {}, button, cancel));
            return false;
        }
    }
    if (gate.LastVerdict() == InstrumentIdentity::Verdict::Same)
        return true;
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(gate.RefusalText(), platform::appTitle());
    return false;
}

WriteOutcome::PortAfterWrites PortAfter(bool lineLost, const QString& openError, const QString& button,
                                        const QString& cancel)
{
    WriteOutcome::PortAfterWrites port;
    port.closed = !platform::serial().isOpen();
    port.reopens = port.closed && services::sensorWindow().LineReopens();
    if (lineLost)
        port.lost = Modbus::LineLostSentence(Modbus::LastLineLossPort());
    port.openError = openError;
    port.button = button;
    port.cancel = cancel;
    return port;
}

void Tell(const WriteOutcome::Steps& steps, const WriteOutcome::PortAfterWrites& port, const QString& title,
          const QString& headline)
{
    platform::desktop().setPointer(platform::Pointer::Default);
    QString text = WriteOutcome::StepsText(steps, port);
    if (!headline.isEmpty())
        text = headline + QStringLiteral("\r\n\r\n") + text;
    platform::prompts().warning(text, title.isEmpty() ? platform::appTitle() : title);
    if (!port.lost.isEmpty())
        Modbus::LineLossTold();
}

QString ChangeNote(const QString& change, const QString& button)
{
    const QString may = QStringLiteral("The sensor may or may not have taken %1. ").arg(change);
    if (services::sensorWindow().LineReopens())
        return may + QStringLiteral("The values are still in this dialog: once the port is back, %1 opens it again "
                                    "and writes them; Cancel closes this dialog without them, and Rescan Sensors (F5) "
                                    "then shows what the sensor holds.")
                         .arg(button);
    return may + QStringLiteral("Nothing more can be written now: Cancel closes this dialog without its values, and "
                                "Rescan Sensors (F5) opens the port again and shows what the sensor holds.");
}

}  // namespace DialogWrites
